// Simple widget wrappers: one Qt control each under the object model, with
// nothing but the callbacks of its framework base.
//
// | class                    | Qt base            | callback (from)                    |
// | kvx_pushButton           | QPushButton        | clicked: the object (mixin 002)    |
// | kvx_commandLinkButton    | QCommandLinkButton | clicked: the object (mixin 002)    |
// | kvx_dial, kvx_slider,    | QDial, QSlider,    | value changed: the object and the  |
// | kvx_spinBox,             | QSpinBox,          | new integer value (mixin 001)      |
// | kvx_progressBar          | QProgressBar       |                                    |
// | kvx_lcdNumber            | QLCDNumber         | none; KvxValue is the shown number |
// | kvx_propertyAnimation    | QPropertyAnimation | none; never wakes up               |
// | kvx_action               | QAction            | triggered: the object, at any time |
//
// Every callback but the action's waits for the wake-up.
#pragma once

#include "kvx/source/kvx-abstract.h"

#include <QAction>
#include <QCommandLinkButton>
#include <QDial>
#include <QLCDNumber>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

class kvx_pushButton : public QPushButton, public kvx_abstract002 {
    Q_OBJECT
public:
    // Use KVXPUSHBUTTON (or KVXBUTTON).
    kvx_pushButton(kvx::ConstructKey key, QWidget* parent);
};

class kvx_commandLinkButton : public QCommandLinkButton, public kvx_abstract002 {
    Q_OBJECT
public:
    // Use KVXCOMMANDLINKBUTTON.
    kvx_commandLinkButton(kvx::ConstructKey key, QWidget* parent);
};

class kvx_dial : public QDial, public kvx_abstract001 {
    Q_OBJECT
public:
    // Use KVXDIAL.
    kvx_dial(kvx::ConstructKey key, QWidget* parent);
};

class kvx_slider : public QSlider, public kvx_abstract001 {
    Q_OBJECT
public:
    // Use KVXSLIDER.
    kvx_slider(kvx::ConstructKey key, QWidget* parent);
};

class kvx_spinBox : public QSpinBox, public kvx_abstract001 {
    Q_OBJECT
public:
    // Use KVXSPINBOX.
    kvx_spinBox(kvx::ConstructKey key, QWidget* parent);
};

class kvx_progressBar : public QProgressBar, public kvx_abstract001 {
    Q_OBJECT
public:
    // Use KVXPROGRESSBAR.
    kvx_progressBar(kvx::ConstructKey key, QWidget* parent);
};

class kvx_lcdNumber : public QLCDNumber, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXLCDNUMBER (or KVXLCD).
    kvx_lcdNumber(kvx::ConstructKey key, QWidget* parent);

protected:
    // The widget base's bindings, then the do-nothing focus-in handler.
    bool __kvxConnect() override;
    // The shown value as an integer; a number is shown, anything else ignored.
    platform::Value __kvxValueGet() override;
    platform::Value __kvxValueSet(const platform::Value& v) override;
};

class kvx_propertyAnimation : public QPropertyAnimation, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXPROPERTYANIMATION.
    kvx_propertyAnimation(kvx::ConstructKey key, QObject* parent);

protected:
    // The animation has no text: no value, and setting one does nothing.
    platform::Value __kvxValueGet() override { return platform::Value(); }
    platform::Value __kvxValueSet(const platform::Value&) override { return platform::Value(); }
    // No wake-up timer: the animation never wakes up (it has no callback).
    kvx_qobj* __kvxSsCall() override { return this; }
};

class kvx_action : public QAction, public kvx_abstract003 {
    Q_OBJECT
public:
    // Use KVXACTION.
    kvx_action(kvx::ConstructKey key, QObject* parent);

    // The triggered callback: the object alone (the signal's logical is not
    // passed on), also before the wake-up. KvxDestroyer (the widget base's:
    // every binding removed) leaves it stored.
    KVX_CALLBACK(Triggered, kvx::AnyTime | kvx::KeptByDestroyer);

protected:
    // The widget base's bindings, then "triggered(bool)".
    bool __kvxConnect() override;
};

// Each makes its control named `name` under `parent` (see kvx::ParentArg);
// nullptr when the name is already used below the parent. Owned by the
// parent, or by the caller when it has none.
kvx_pushButton* KVXPUSHBUTTON(const platform::Value& name = platform::Value(),
                              const kvx::ParentArg& parent = kvx::ParentArg());
kvx_pushButton* KVXBUTTON(const platform::Value& name = platform::Value(),
                          const kvx::ParentArg& parent = kvx::ParentArg());
kvx_commandLinkButton* KVXCOMMANDLINKBUTTON(const platform::Value& name = platform::Value(),
                                            const kvx::ParentArg& parent = kvx::ParentArg());
kvx_dial* KVXDIAL(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
kvx_slider* KVXSLIDER(const platform::Value& name = platform::Value(),
                      const kvx::ParentArg& parent = kvx::ParentArg());
kvx_spinBox* KVXSPINBOX(const platform::Value& name = platform::Value(),
                        const kvx::ParentArg& parent = kvx::ParentArg());
kvx_progressBar* KVXPROGRESSBAR(const platform::Value& name = platform::Value(),
                                const kvx::ParentArg& parent = kvx::ParentArg());
kvx_lcdNumber* KVXLCDNUMBER(const platform::Value& name = platform::Value(),
                            const kvx::ParentArg& parent = kvx::ParentArg());
kvx_lcdNumber* KVXLCD(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
// With a target (an object, else ignored) it animates that object; the
// property name is taken only in byte-array form (a kvx::QtValueObject
// holding a QByteArray, as KVXQV2QVL answers one); a text is ignored.
kvx_propertyAnimation* KVXPROPERTYANIMATION(const platform::Value& name = platform::Value(),
                                            const kvx::ParentArg& parent = kvx::ParentArg());
kvx_propertyAnimation* KVXPROPERTYANIMATION(const platform::Value& name, const kvx::ParentArg& parent,
                                            QObject* target);
kvx_propertyAnimation* KVXPROPERTYANIMATION(const platform::Value& name, const kvx::ParentArg& parent,
                                            QObject* target, const platform::Value& propertyName);
kvx_action* KVXACTION(const platform::Value& name = platform::Value(),
                      const kvx::ParentArg& parent = kvx::ParentArg());
