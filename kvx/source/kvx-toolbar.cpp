/*
 * Wraps a Qt tool bar for the framework. At wake-up (__kvxObjCustomization), a tool bar whose
 * parent is a QMainWindow docks into the area derived from its stored place. KvxAddButton creates
 * a tool button that adds itself to this bar through its own constructor. Each framework tool
 * button reads the stored button size later, at its own wake-up.
 */
#include "kvx/source/kvx-toolbar.h"

#include "kvx/source/kvx-shared.h"
#include "kvx/source/kvx-utils.h"

#include <QMainWindow>

using platform::Value;

namespace {

using kvx::logical;

// The Qt area of a stored place: Qt docks only left, right, top or bottom.
Qt::ToolBarArea dockArea(const Value& place) {
    // Anything other than the four Qt areas lands at the top: a non-number reads as 0, and a
    // stored 3 or 6 also falls to the default.
    switch (place.isNumber() ? place.toInt() : 0) {
    case Qt::LeftToolBarArea: return Qt::LeftToolBarArea;
    case Qt::RightToolBarArea: return Qt::RightToolBarArea;
    case Qt::BottomToolBarArea: return Qt::BottomToolBarArea;
    default: return Qt::TopToolBarArea;
    }
}

}  // namespace

kvx_toolBar::kvx_toolBar(kvx::ConstructKey key, QWidget* parent) : QToolBar(parent), kvx_qobj(key) {}

kvx_toolButton* kvx_toolBar::KvxAddButton(const Value& name, const Value& text, const Value& callback,
                                          const Value& icon, const Value& tooltip, const Value& width,
                                          const Value& height, const Value& tabStop, const Value& enabled) {
    // The button's constructor sees this bar as a QToolBar parent and adds itself as a widget, so
    // no addWidget call is needed here.
    kvx_toolButton* button = KVXTOOLBUTTON(name, this);
    if (!button) return nullptr;
    if (text.isText()) button->setText(text.toText());
    button->KvxOnClicked(callback);
    button->setIcon(KVXQICONRETURNED(icon));
    if (tooltip.isText()) button->setToolTip(tooltip.toText());
    button->setEnabled(logical(enabled, true));
    button->KvxTabstop(logical(tabStop, false));
    // The size is taken only when both values are numbers and both sides are at least 1. Otherwise
    // the button keeps no own size, and the bar's size applies at wake-up.
    button->KvxButtonSize(width, height);
    return button;
}

kvx_toolBar* kvx_toolBar::KvxAddToolBar(const Value& name) {
    kvx_toolBar* bar = KVXTOOLBAR(name, this);
    if (bar) addWidget(bar);
    return bar;
}

bool kvx_toolBar::KvxClosable() const { return contextMenuPolicy() != Qt::PreventContextMenu; }

bool kvx_toolBar::KvxClosable(bool closable) {
    setContextMenuPolicy(closable ? Qt::DefaultContextMenu : Qt::PreventContextMenu);
    return KvxClosable();
}

Value kvx_toolBar::KvxDestroyer() {
    oKvxButtonSize.clear();
    return kvx_qobj::KvxDestroyer();
}

Value kvx_toolBar::KvxPlace(const Value& place) {
    // A value of 2.5 or 9 is ignored; 3 is stored, even though dockArea then docks the bar at the
    // top.
    if (place.isNumber() && place.toNumber().isInteger() && place.toInt() >= 1 && place.toInt() <= 8)
        nKvxPlace = Value(static_cast<int>(place.toInt()));
    return nKvxPlace;
}

bool kvx_toolBar::__kvxConnect() {
    return kvx_qobj::__kvxConnect() && bKvxMovableChanged.bind(&QToolBar::movableChanged);
}

bool kvx_toolBar::__kvxObjCustomization() {
    if (auto* window = qobject_cast<QMainWindow*>(parentWidget())) window->addToolBar(dockArea(nKvxPlace), this);
    return true;
}

kvx_toolBar* KVXTOOLBAR(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_toolBar>(name, parent);
}
