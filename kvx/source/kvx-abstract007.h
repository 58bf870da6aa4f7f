// kvx_abstract007: the input-field base of keyboard-driven data-entry forms.
// A mixin over kvx_qobj (no Qt class): the text, numeric and date inputs
// derive from QLineEdit first and from kvx_abstract007 second, so one object
// is the line edit and the field.
//
// An entry check (KvxWhen) decides whether the field may take the focus; a
// field that refuses is skipped in the direction of travel. An exit check
// (KvxValid) decides whether the user may leave it by keyboard (and by mouse
// with KvxHardPostValid). Enter and Down move on to the next field, Up to the
// previous one, through the same checks as Tab and Backtab: the field posts a
// Tab or Backtab key to itself through the application object, which handles
// it at once, so other fields' handlers may run before the poster returns.
// Keys with their exact modifiers can be bound to callbacks; typed and
// assigned text can be turned to upper or lower case; the validator and
// fix-up callbacks, the input colours and the text callbacks live here too.
//
// The checks and the focus-in, Enter and Tab callbacks work from construction
// on; function keys and the two text callbacks wait for the wake-up.
#pragma once

#include "kvx/source/kvx-functionkeys.h"
#include "kvx/source/kvx-qobj.h"

#include <QPointer>
#include <QString>

class QEvent;
class QLineEdit;
class QValidator;

namespace kvx {
class CallbackValidator;
}

class kvx_abstract007 : public kvx_qobj {
public:
    explicit kvx_abstract007(kvx::ConstructKey key) : kvx_qobj(key) {}
    ~kvx_abstract007() override;

    // The line edit's alignment AND 31; a number 1 to 8 (Qt's horizontal
    // flags and their sums) replaces the horizontal part and keeps Qt's
    // absolute flag and the vertical part.
    int KvxAlign() const;
    int KvxAlign(int horizontal);
    // 0 none, 1 upper case, 2 lower case (typed and assigned text).
    int KvxCaseLetter() const { return nKvxCaseLetter; }
    int KvxCaseLetter(int mode);
    // Empties the function-key table / removes the entry of that key and
    // those modifiers. Answers true.
    bool KvxClearFunctionKey();
    bool KvxClearFunctionKey(int key, int modifiers);
    // Moves the cursor to position 0; with the argument, first sets whether
    // every value assignment does so. Answers that setting.
    bool KvxCursorToInit();
    bool KvxCursorToInit(bool always);
    // Drops the function keys and the nine callbacks, then the base's.
    platform::Value KvxDestroyer() override;
    // Qt's echo modes 0 to 3.
    int KvxEchoMode() const;
    int KvxEchoMode(int mode);
    platform::Value KvxFixup() const { return bKvxOnFixUp.get(); }
    platform::Value KvxFixup(const platform::Value& callback) { return bKvxOnFixUp.set(callback); }
    bool KvxHardPostValid() const { return lKvxHardPostValid; }
    bool KvxHardPostValid(bool on);
    // The mask last set; here it is also the line edit's Qt input mask.
    QString KvxInputMask() const { return cKvxInputmask; }
    virtual QString KvxInputMask(const QString& mask);
    platform::Value KvxOnReturnPressed() const { return bKvxReturn.get(); }
    platform::Value KvxOnReturnPressed(const platform::Value& cb) { return bKvxReturn.set(cb); }
    platform::Value KvxOnTabPressed() const { return bKvxKeyTabPress.get(); }
    platform::Value KvxOnTabPressed(const platform::Value& cb) { return bKvxKeyTabPress.set(cb); }
    // The field and the new text, once the field is awake.
    KVX_CALLBACK(TextChanged, kvx::AfterWakeUp);
    KVX_CALLBACK(TextEdited, kvx::AfterWakeUp);

public:
    // The line edit's validator; a callback validator replaces it.
    const QValidator* KvxQvalidator() const;
    const QValidator* KvxQvalidator(kvx::CallbackValidator* validator);
    bool KvxReturnNext() const { return lKvxReturnNext; }
    bool KvxReturnNext(bool on);
    // Focus with that Qt focus reason (7: other), then the whole text
    // selected. Answers the field.
    kvx_abstract007* KvxSetFocus(int reason = 7);
    // The callback bound to the key, or no value (changes nothing).
    platform::Value KvxSetFunctionKey(int key, int modifiers) const;
    // Binds (a callback), rebinds, or unbinds (no value; with no entry an
    // inert one is appended); anything else changes nothing. Answers the
    // key's previous callback.
    platform::Value KvxSetFunctionKey(int key, int modifiers, const platform::Value& callback);
    platform::Value KvxValid() const { return bKvxValid.get(); }
    platform::Value KvxValid(const platform::Value& callback) { return bKvxValid.set(callback); }
    // The validator callback: text and cursor position by reference
    // (kvx::byRef); only an explicit false refuses the keystroke.
    platform::Value KvxValidator() const { return bKvxOnValidator.get(); }
    platform::Value KvxValidator(const platform::Value& callback) { return bKvxOnValidator.set(callback); }
    platform::Value KvxWhen() const { return bKvxWhen.get(); }
    platform::Value KvxWhen(const platform::Value& callback) { return bKvxWhen.set(callback); }

    // The line edit this field is.
    QLineEdit* lineEdit() const;

protected:
    QStringList kvxMixinNames() const override {
        return kvx_qobj::kvxMixinNames() << QStringLiteral("KVX_ABSTRACT007");
    }
    // Installs the callback validator over __kvx_OnValidator and
    // __kvx_OnFixUp (the inputs' constructors call it).
    void kvxInstallValidator();

    // The base's bindings, then EnabledChange, KeyPress, FocusIn, FocusOut
    // and the textChanged and textEdited signals.
    bool __kvxConnect() override;
    // The input colours.
    bool __kvxObjCustomization() override;
    // The exit and entry checks: false only when the callback answered
    // false.
    virtual bool __kvxPostValidate();
    virtual bool __kvxPreValidate();
    // The text; a text is assigned in the field's case, the cursor at 0 when
    // asked or when the text is blank.
    platform::Value __kvxValueGet() override;
    platform::Value __kvxValueSet(const platform::Value& v) override;
    // Fix-up: the fix-up callback with the text by reference.
    virtual void __kvx_OnFixUp(QString& text);
    // Validation: the case conversion, then the validator callback. Answers
    // the verdict; `text` and `position` are what the line edit then holds.
    virtual bool __kvx_OnValidator(QString& text, int& position);
    bool __kvx_QEnabledChange(QEvent* event) override;
    bool __kvx_QFocusIn(QEvent* event) override;
    virtual bool __kvx_QFocusOut(QEvent* event);
    virtual bool __kvx_QKeyPress(QEvent* event);

    // The text in the field's case (one character for one: the cursor
    // position stays valid).
    QString kvxCased(const QString& text) const;
    // Posts Tab (or Backtab) to the field; answers false when the field died
    // while the key was handled.
    bool kvxMoveOn(bool forward);

    kvx::FunctionKeyTable aFunctionKey;
    int nKvxCaseLetter = 0;
    bool lKvxCursorInit = false;
    // bKvxFocusIn is the base's focus-in callback.
    bool lKvxFocusinUser = false;
    bool lKvxHardPostValid = false;
    QString cKvxInputmask;
    kvx::Callback bKvxKeyTabPress{this, kvx::AnyTime};
    kvx::Callback bKvxOnFixUp{this, kvx::AnyTime | kvx::WithoutObject};
    kvx::Callback bKvxOnValidator{this, kvx::AnyTime | kvx::WithoutObject};
    kvx::Callback bKvxReturn{this, kvx::AnyTime};
    bool lKvxReturnNext = true;
    bool lKvxReturnFlag = false;
    kvx::Callback bKvxValid{this, kvx::AnyTime};
    kvx::Callback bKvxWhen{this, kvx::AnyTime};

private:
    QPointer<kvx::CallbackValidator> m_validator;
};
