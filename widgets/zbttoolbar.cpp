/*
 * Sets up a fixed, icon-only tool bar with 48 by 48 icons and, after the base bindings, gives each
 * polished child tool button the bar's icon size.
 */
#include "widgets/zbttoolbar.h"

#include <QChildEvent>
#include <QToolButton>

zbt_Toolbar::zbt_Toolbar(kvx::ConstructKey key, QWidget* parent) : kvx_toolBar(key, parent) {
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(48, 48));
    KvxClosable(false);
    setFloatable(false);
    setMovable(false);
}

bool zbt_Toolbar::__kvxConnect() {
    // A failed base binding skips the polish hook.
    if (!kvx_toolBar::__kvxConnect()) return false;
    kvxBinder().bindEvent(QEvent::ChildPolished, [this](QEvent* e) {
        if (auto* button = qobject_cast<QToolButton*>(static_cast<QChildEvent*>(e)->child()))
            button->setIconSize(iconSize());
        return false;
    });
    return true;
}

zbt_Toolbar* ZBTTOOLBAR(const platform::Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<zbt_Toolbar>(name, parent);
}
