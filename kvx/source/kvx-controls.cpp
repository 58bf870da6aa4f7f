/*
 * Wraps simple Qt controls, an animation and an action in the object model, each created through
 * kvx::construct by its constructor function. Most classes only pair a Qt base with a framework
 * mixin. The LCD number maps its value to the shown number, and the action binds its triggered
 * signal to its callback. KVXBUTTON and KVXLCD forward to the longer-named functions, and the
 * property-animation overloads build on one another: first a target is added, then a property
 * name.
 */
#include "kvx/source/kvx-controls.h"

#include "kvx/source/kvx-utils.h"

#include <QEvent>

using platform::Value;

kvx_pushButton::kvx_pushButton(kvx::ConstructKey key, QWidget* parent) : QPushButton(parent), kvx_abstract002(key) {}
kvx_commandLinkButton::kvx_commandLinkButton(kvx::ConstructKey key, QWidget* parent) : QCommandLinkButton(parent), kvx_abstract002(key) {}
kvx_dial::kvx_dial(kvx::ConstructKey key, QWidget* parent) : QDial(parent), kvx_abstract001(key) {}
kvx_slider::kvx_slider(kvx::ConstructKey key, QWidget* parent) : QSlider(parent), kvx_abstract001(key) {}
kvx_spinBox::kvx_spinBox(kvx::ConstructKey key, QWidget* parent) : QSpinBox(parent), kvx_abstract001(key) {}
kvx_progressBar::kvx_progressBar(kvx::ConstructKey key, QWidget* parent) : QProgressBar(parent), kvx_abstract001(key) {}

// ---------------------------------------------------------------- LCD number

kvx_lcdNumber::kvx_lcdNumber(kvx::ConstructKey key, QWidget* parent) : QLCDNumber(parent), kvx_qobj(key) {}

// The base's bindings come first; if they fail, && skips KvxFakeConnect and the connect answers
// false.
bool kvx_lcdNumber::__kvxConnect() { return kvx_qobj::__kvxConnect() && KvxFakeConnect(); }

// intValue rounds the shown value, so 2.6 set through __kvxValueSet reads back as 3.
Value kvx_lcdNumber::__kvxValueGet() { return Value(intValue()); }

Value kvx_lcdNumber::__kvxValueSet(const Value& v) {
    // Non-numbers are ignored, and numbers are shown as doubles, so fractions appear on the
    // display.
    if (v.isNumber()) display(v.toDouble());
    return Value();
}

// ---------------------------------------------------------------- property animation

kvx_propertyAnimation::kvx_propertyAnimation(kvx::ConstructKey key, QObject* parent)
    : QPropertyAnimation(parent), kvx_qobj(key) {}

// ---------------------------------------------------------------- action

kvx_action::kvx_action(kvx::ConstructKey key, QObject* parent) : QAction(parent), kvx_abstract003(key) {}

bool kvx_action::__kvxConnect() {
    // The lambda drops the signal's checked flag and calls the callback with no arguments.
    return kvx_abstract003::__kvxConnect() &&
           kvxBinder().bindSignal(&QAction::triggered, [this](bool) { bKvxTriggered.call(); });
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
    // A null target leaves the animation without a target, and a nullptr from construction is
    // returned as it is.
    if (a && target) a->setTargetObject(target);
    return a;
}

kvx_propertyAnimation* KVXPROPERTYANIMATION(const Value& name, const kvx::ParentArg& parent, QObject* target,
                                            const Value& propertyName) {
    kvx_propertyAnimation* a = KVXPROPERTYANIMATION(name, parent, target);
    // The property name is set only from a wrapped QByteArray. A null answer from objectAs,
    // another wrapped type or a failed construction leaves the name unset.
    const auto* bytes = propertyName.objectAs<kvx::QtValueObject>();
    if (a && bytes && bytes->variant().userType() == QMetaType::QByteArray)
        a->setPropertyName(bytes->variant().toByteArray());
    return a;
}

kvx_action* KVXACTION(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_action>(name, parent);
}
