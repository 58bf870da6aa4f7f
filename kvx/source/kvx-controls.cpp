#include "kvx/source/kvx-controls.h"

#include "kvx/source/kvx-utils.h"

#include <QEvent>

using platform::Value;

namespace {

QWidget* widgetParent(QObject* parent) { return qobject_cast<QWidget*>(parent); }

}  // namespace

kvx_pushButton::kvx_pushButton(QObject* parent) : QPushButton(widgetParent(parent)) {}
kvx_commandLinkButton::kvx_commandLinkButton(QObject* parent) : QCommandLinkButton(widgetParent(parent)) {}
kvx_dial::kvx_dial(QObject* parent) : QDial(widgetParent(parent)) {}
kvx_slider::kvx_slider(QObject* parent) : QSlider(widgetParent(parent)) {}
kvx_spinBox::kvx_spinBox(QObject* parent) : QSpinBox(widgetParent(parent)) {}
kvx_progressBar::kvx_progressBar(QObject* parent) : QProgressBar(widgetParent(parent)) {}

// ---------------------------------------------------------------- LCD number

kvx_lcdNumber::kvx_lcdNumber(QObject* parent) : QLCDNumber(widgetParent(parent)) {}

bool kvx_lcdNumber::__kvxConnect() { return kvx_qobj::__kvxConnect() && KvxFakeConnect(); }

Value kvx_lcdNumber::__kvxValueGet() { return Value(intValue()); }

Value kvx_lcdNumber::__kvxValueSet(const Value& v) {
    if (v.isNumber()) display(v.toDouble());
    return Value();
}

// ---------------------------------------------------------------- property animation

kvx_propertyAnimation::kvx_propertyAnimation(QObject* parent) : QPropertyAnimation(parent) {}

// ---------------------------------------------------------------- action

kvx_action::kvx_action(QObject* parent) : QAction(parent) {}

Value kvx_action::KvxDestroyer() { return kvx_abstract003::KvxDestroyer(); }

Value kvx_action::KvxOnTriggered(const Value& callback) {
    if (callback.isBlock() || callback.isNil()) bKvxTriggered = callback;
    return bKvxTriggered;
}

bool kvx_action::__kvxConnect() {
    if (!kvx_abstract003::__kvxConnect()) return false;
    kvxBinder().bindSignal(&QAction::triggered, [this](bool) { __kvx_Qtriggered(); });
    return true;
}

bool kvx_action::__kvx_Qtriggered() {
    if (bKvxTriggered.isBlock()) kvxCallBack(bKvxTriggered);
    return false;
}

// ---------------------------------------------------------------- constructor functions

kvx_pushButton* KVXPUSHBUTTON(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_pushButton>(name, parent);
}

kvx_pushButton* KVXBUTTON(const Value& name, const kvx::ParentArg& parent) { return KVXPUSHBUTTON(name, parent); }

kvx_commandLinkButton* KVXCOMMANDLINKBUTTON(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_commandLinkButton>(name, parent);
}

kvx_dial* KVXDIAL(const Value& name, const kvx::ParentArg& parent) { return kvx::construct<kvx_dial>(name, parent); }

kvx_slider* KVXSLIDER(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_slider>(name, parent);
}

kvx_spinBox* KVXSPINBOX(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_spinBox>(name, parent);
}

kvx_progressBar* KVXPROGRESSBAR(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_progressBar>(name, parent);
}

kvx_lcdNumber* KVXLCDNUMBER(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_lcdNumber>(name, parent);
}

kvx_lcdNumber* KVXLCD(const Value& name, const kvx::ParentArg& parent) { return KVXLCDNUMBER(name, parent); }

kvx_propertyAnimation* KVXPROPERTYANIMATION(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_propertyAnimation>(name, parent);
}

kvx_propertyAnimation* KVXPROPERTYANIMATION(const Value& name, const kvx::ParentArg& parent, QObject* target) {
    kvx_propertyAnimation* a = KVXPROPERTYANIMATION(name, parent);
    if (a && target) a->setTargetObject(target);
    return a;
}

kvx_propertyAnimation* KVXPROPERTYANIMATION(const Value& name, const kvx::ParentArg& parent, QObject* target,
                                            const Value& propertyName) {
    kvx_propertyAnimation* a = KVXPROPERTYANIMATION(name, parent, target);
    const auto* bytes = propertyName.objectAs<kvx::QtValueObject>();
    if (a && bytes && bytes->variant().userType() == QMetaType::QByteArray)
        a->setPropertyName(bytes->variant().toByteArray());
    return a;
}

kvx_action* KVXACTION(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_action>(name, parent);
}
