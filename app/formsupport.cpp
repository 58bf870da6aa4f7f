#include "app/formsupport.h"

#include "app/oopmisc.h"
#include "kvx/source/kvx-layout.h"  // before the box, whose inline members need it
#include "kvx/source/custom/kvx-cwboxlabeled.h"
#include "kvx/source/kvx-abstract007.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-modalwindow.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-scope.h"
#include "kvx/source/kvx-toolbar.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-validator.h"
#include "platform/codepage.h"

#include <QPointer>
#include <QWidget>
#include <QSize>

using platform::Value;

namespace forms {

QString tr(const QString& text) {
    kvx_main* fw = KVX_FRAMEWORK();
    return fw ? fw->Tran(QStringLiteral("thisapp"), text) : text;
}

Value setting(const char* key) { return APP_CONFIG()->value(QString::fromLatin1(key)); }

bool refuse(kvx_abstract007* field, const QString& message) {
    QPointer<QObject> guard(field ? field->qtObject() : nullptr);
    MSGSTOP(Value(tr(message)));
    if (guard) field->KvxSetFocus();
    return false;
}

Value codePageValidator() {
    return Value::block([](const platform::Array& args) {
        const Value text = args.empty() ? Value() : kvx::fromRef(args.front());
        return Value(!text.isText() || platform::codepage::canEncode(text.toText()));
    });
}

kvx_cwBoxLabeled* makeBox(int kind, const char* name, QWidget* parent, const QRect& geometry, const QString& caption) {
    kvx_cwBoxLabeled* box = KVXCWBOXLABELED(kind, Value(QString::fromLatin1(name)), kvx::ParentArg(parent));
    if (!box) return nullptr;
    box->setGeometry(geometry);
    box->KvxCaption(tr(caption));
    if (kind == 2) editorOf(box)->KvxValidator(codePageValidator());
    return box;
}

void fitCentral(QWidget* central) {
    if (!central) return;
    const QRect boxes = central->childrenRect();
    central->setMinimumSize(boxes.right() + 1 + boxes.left(), boxes.bottom() + 1 + boxes.top());
}

kvx_abstract007* editorOf(kvx_cwBoxLabeled* box) { return box ? box->editAs<kvx_abstract007>() : nullptr; }

kvx_modalWindow* makeWindow(QWidget* parent, const QString& caption) {
    kvx_modalWindow* window = KVXMODALWINDOW(Value(), parent ? kvx::ParentArg(parent) : kvx::ParentArg(0));
    if (!window) return nullptr;
    if (const auto* size = setting("MinQSize").objectAs<kvx::QtValueObject>())
        window->setMaximumSize(size->variant().toSize());
    window->KvxCentered(true);
    window->KvxCaption(caption);
    return window;
}

kvx_toolButton* makeToolBar(kvx_modalWindow* window, const std::function<void()>& save) {
    kvx::ObjectScope scope(window);
    kvx_toolBar* bar = KVXTOOLBAR();
    if (!bar) return nullptr;
    QPointer<kvx_modalWindow> target(window);
    bar->KvxAddButton(Value(), Value(), Value::block([target](const platform::Array&) {
                          if (target) target->KvxRelease();
                          return Value(true);
                      }),
                      setting("btExit_Icon"), Value(tr(setting("btExit_Tooltip").toText())), Value(), Value(),
                      Value(false), Value(true));
    return bar->KvxAddButton(Value(QStringLiteral("btsave")), Value(), Value::block([save](const platform::Array&) {
                                 save();
                                 return Value(true);
                             }),
                             setting("btSave_Icon"), Value(tr(setting("btSave_Tooltip").toText())), Value(),
                             Value(), Value(false), Value(false));
}

Value callback(const std::function<bool()>& step) {
    return Value::block([step](const platform::Array&) { return Value(step()); });
}

}  // namespace forms
