/*
 * Implements the input-field mixin: accessors over the QLineEdit the object itself is, the entry
 * and exit checks, and the key and focus handlers that move between fields. Focus-in runs the
 * entry check and, on refusal, posts Tab or Backtab to skip on. A key press tries the function
 * keys first, then handles Enter, the arrows and Tab through the exit check; focus-out runs the
 * exit check only for a mouse exit under KvxHardPostValid. Handlers that call user code hold a
 * QPointer to the field and stop when it died meanwhile, and the skip-chain pointer is shared by
 * every field.
 */
#include "kvx/source/kvx-abstract007.h"

#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-validator.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

using platform::Value;

namespace {

// The skip chain now running: the field whose refusal started it. Each
// skip posts a Tab or Backtab that is handled before the poster returns, so
// a chain of refusing fields nests; one that comes back to its first field
// stops there.
QPointer<QObject> g_skipChainStart;

// Only a logical false is a refusal: no value, a number or a text all count as passing.
bool refused(const Value& answer) { return answer.isLogical() && !answer.toBool(); }

}  // namespace

kvx_abstract007::~kvx_abstract007() {
    if (m_validator) m_validator->detach();
}

// The cast across the sibling base finds the QLineEdit only when the concrete class also derives
// from QLineEdit and otherwise answers nullptr, which most accessors check before use.
QLineEdit* kvx_abstract007::lineEdit() const { return dynamic_cast<QLineEdit*>(const_cast<kvx_abstract007*>(this)); }

void kvx_abstract007::kvxInstallValidator() {
    QLineEdit* edit = lineEdit();
    if (!edit) return;
    auto* validator = new kvx::CallbackValidator(
        edit, [this](QString& text, int& position) { return __kvx_OnValidator(text, position); },
        [this](QString& text) { __kvx_OnFixUp(text); });
    KvxQvalidator(validator);
}

// ---------------------------------------------------------------- accessors

int kvx_abstract007::KvxAlign() const {
    const QLineEdit* edit = lineEdit();
    // Masking with 31 keeps the four horizontal flags and AlignAbsolute: right with vertical
    // centre (2 + 128 = 130) reads as 2.
    return edit ? int(edit->alignment()) & 31 : 0;
}

int kvx_abstract007::KvxAlign(int horizontal) {
    QLineEdit* edit = lineEdit();
    if (!edit || horizontal < 1 || horizontal > 8) return KvxAlign();
    const int current = int(edit->alignment());
    // Worked case: current 130 and horizontal 4 give (130 & 31 & AlignAbsolute) = 0, plus 4, plus
    // the vertical bits 130 & 224 = 128, so 132; a number outside 1 to 8 changes nothing.
    if ((current & 31) != horizontal)
        edit->setAlignment(Qt::Alignment((current & 31 & Qt::AlignAbsolute) | horizontal | (current & 224)));
    return KvxAlign();
}

int kvx_abstract007::KvxCaseLetter(int mode) {
    if (mode >= 0 && mode <= 2) nKvxCaseLetter = mode;
    return nKvxCaseLetter;
}

bool kvx_abstract007::KvxClearFunctionKey() {
    aFunctionKey.clear();
    return true;
}

bool kvx_abstract007::KvxClearFunctionKey(int key, int modifiers) {
    aFunctionKey.remove(key, modifiers);
    return true;
}

bool kvx_abstract007::KvxCursorToInit() {
    if (QLineEdit* edit = lineEdit()) edit->setCursorPosition(0);
    return lKvxCursorInit;
}

bool kvx_abstract007::KvxCursorToInit(bool always) {
    lKvxCursorInit = always;
    return KvxCursorToInit();
}

Value kvx_abstract007::KvxDestroyer() {
    aFunctionKey.clear();
    return kvx_qobj::KvxDestroyer();  // releases the callback members
}

int kvx_abstract007::KvxEchoMode() const {
    const QLineEdit* edit = lineEdit();
    return edit ? int(edit->echoMode()) : 0;
}

int kvx_abstract007::KvxEchoMode(int mode) {
    if (QLineEdit* edit = lineEdit(); edit && mode >= 0 && mode <= 3) edit->setEchoMode(QLineEdit::EchoMode(mode));
    return KvxEchoMode();
}

bool kvx_abstract007::KvxHardPostValid(bool on) {
    lKvxHardPostValid = on;
    return lKvxHardPostValid;
}

QString kvx_abstract007::KvxInputMask(const QString& mask) {
    cKvxInputmask = mask;
    if (QLineEdit* edit = lineEdit()) edit->setInputMask(mask);
    return cKvxInputmask;
}

const QValidator* kvx_abstract007::KvxQvalidator() const {
    const QLineEdit* edit = lineEdit();
    return edit ? edit->validator() : nullptr;
}

const QValidator* kvx_abstract007::KvxQvalidator(kvx::CallbackValidator* validator) {
    if (QLineEdit* edit = lineEdit(); edit && validator) {
        edit->setValidator(validator);
        m_validator = validator;
    }
    return KvxQvalidator();
}

bool kvx_abstract007::KvxReturnNext(bool on) {
    lKvxReturnNext = on;
    return lKvxReturnNext;
}

kvx_abstract007* kvx_abstract007::KvxSetFocus(int reason) {
    // The base's focus call can run handlers that delete the field; the guard keeps selectAll off
    // a dead object.
    QPointer<QObject> guard(qtObject());
    kvx_qobj::KvxSetFocus(reason);
    if (guard) lineEdit()->selectAll();
    return this;
}

Value kvx_abstract007::KvxSetFunctionKey(int key, int modifiers) const { return aFunctionKey.callbackOf(key, modifiers); }

Value kvx_abstract007::KvxSetFunctionKey(int key, int modifiers, const Value& callback) {
    return aFunctionKey.set(key, modifiers, callback);
}

// ---------------------------------------------------------------- hooks

bool kvx_abstract007::__kvxConnect() {
    if (!kvx_qobj::__kvxConnect()) return false;
    kvx::Binder& b = kvxBinder();
    b.bindEvent(QEvent::EnabledChange, [this](QEvent* e) { return __kvx_QEnabledChange(e); });
    b.bindEvent(QEvent::KeyPress, [this](QEvent* e) { return __kvx_QKeyPress(e); });
    b.bindEvent(QEvent::FocusIn, [this](QEvent* e) { return __kvx_QFocusIn(e); });
    b.bindEvent(QEvent::FocusOut, [this](QEvent* e) { return __kvx_QFocusOut(e); });
    return bKvxTextChanged.bind(&QLineEdit::textChanged) && bKvxTextEdited.bind(&QLineEdit::textEdited);
}

bool kvx_abstract007::__kvxObjCustomization() { return __kvxSetUpColor(); }

bool kvx_abstract007::__kvxPostValidate() {
    Value answer;
    bKvxValid.call({}, &answer);
    return !refused(answer);
}

bool kvx_abstract007::__kvxPreValidate() {
    Value answer;
    bKvxWhen.call({}, &answer);
    return !refused(answer);
}

QString kvx_abstract007::kvxCased(const QString& text) const {
    switch (nKvxCaseLetter) {
    case 1: return platform::codepage::upper(text);
    case 2: return platform::codepage::lower(text);
    default: return text;
    }
}

Value kvx_abstract007::__kvxValueGet() {
    const QLineEdit* edit = lineEdit();
    return edit ? Value(edit->text()) : Value();
}

Value kvx_abstract007::__kvxValueSet(const Value& v) {
    QLineEdit* edit = lineEdit();
    if (!edit || !v.isText()) return Value();
    const QString text = kvxCased(v.toText());
    edit->setText(text);
    // A blank result such as "   " also puts the cursor at 0, even when lKvxCursorInit is off.
    if (lKvxCursorInit || text.trimmed().isEmpty()) KvxCursorToInit();
    return Value();
}

void kvx_abstract007::__kvx_OnFixUp(QString& text) { kvx::callFixupCallback(bKvxOnFixUp.get(), text); }

bool kvx_abstract007::__kvx_OnValidator(QString& text, int& position) {
    // The conversion runs before the callback, so the callback sees the converted text and may
    // still change it.
    text = kvxCased(text);
    return kvx::callValidatorCallback(bKvxOnValidator.get(), text, position);
}

// ---------------------------------------------------------------- events

bool kvx_abstract007::kvxMoveOn(bool forward) {
    QObject* self = qtObject();
    QPointer<QObject> guard(self);
    // The guard is taken before posting because handling the key can run other fields' handlers
    // that delete this one; the answer is whether the field survived.
    auto* key = new QKeyEvent(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab, Qt::NoModifier);
    KVX_FRAMEWORK()->PostEvent(self, key, Qt::HighEventPriority);
    return !guard.isNull();
}

bool kvx_abstract007::__kvx_QEnabledChange(QEvent* event) {
    event->accept();
    __kvxSetUpColor();
    return false;
}

bool kvx_abstract007::__kvx_QFocusIn(QEvent* event) {
    event->accept();
    if (lKvxFocusinUser) {
        lKvxFocusinUser = false;
        return true;
    }
    QObject* self = qtObject();
    if (g_skipChainStart && g_skipChainStart == self) {
        // A chain of refusing fields came back to the field that started it:
        // the focus stays here.
        return false;
    }
    QPointer<QObject> guard(self);
    const bool passed = __kvxPreValidate();
    if (!guard) return true;
    if (!passed) {
        const int reason = static_cast<QFocusEvent*>(event)->reason();
        // Mouse and Tab focus carry on forward; Backtab and every other reason, such as a
        // programmatic one, step backward.
        const bool forward = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason;
        // Only the first refusing field of a chain marks itself and clears the mark afterwards;
        // nested refusals inside kvxMoveOn find it set and leave it alone.
        const bool starts = g_skipChainStart.isNull();
        if (starts) g_skipChainStart = self;
        kvxMoveOn(forward);
        if (starts) g_skipChainStart = nullptr;
        return true;
    }
    if (bKvxFocusIn.isSet()) {
        const QWidget* w = qtWidget();
        const QPointer<const QWidget> window(w ? w->window() : nullptr);
        lKvxFocusinUser = true;
        // When the call answers false, the event is reported handled and the flag stays set.
        if (!bKvxFocusIn.call()) return true;
        // The flag stays up only when the focus left the field's window
        // during the callback (a modal window became active): its return
        // arrives later and is consumed unchecked. Otherwise the next entry
        // runs the check and the callback again.
        if (!window || QApplication::activeWindow() == window.data()) lKvxFocusinUser = false;
    }
    return false;
}

bool kvx_abstract007::__kvx_QFocusOut(QEvent* event) {
    event->accept();
    // Only a mouse exit is checked here; keyboard exits are checked in the key handler.
    if (lKvxHardPostValid && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
        QPointer<QObject> guard(qtObject());
        const bool passed = __kvxPostValidate();
        if (!guard) return true;
        if (!passed) {
            KvxSetFocus();
            return true;
        }
    }
    return false;
}

bool kvx_abstract007::__kvx_QKeyPress(QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = key->key();
    const int modifiers = int(key->modifiers());
    event->accept();
    QPointer<QObject> guard(qtObject());

    if (const kvx::FunctionKeyTable::Entry* entry = aFunctionKey.find(code, modifiers);
        entry && entry->callback.isBlock() && lKvxWakeUpSignal) {
        kvxCallBack(entry->callback);
        return true;
    }
    switch (code) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        lKvxReturnFlag = false;
        const bool passed = __kvxPostValidate();
        if (!guard) return true;
        if (!passed) {
            lineEdit()->selectAll();
            return true;
        }
        if (!bKvxReturn.call()) return true;
        if (lKvxReturnNext) {
            // Set before posting so that the Tab handled inside kvxMoveOn skips a second exit
            // check, since Enter has already run it.
            lKvxReturnFlag = true;
            if (!kvxMoveOn(true)) return true;
        }
        return false;
    }
    // The posted Backtab or Tab carries the exit check; the arrow itself is answered handled only
    // when the field died meanwhile, otherwise Qt goes on with it.
    case Qt::Key_Up: return !kvxMoveOn(false);
    case Qt::Key_Down: return !kvxMoveOn(true);
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Skipped once right after Enter, whose own exit check already passed.
        if (!lKvxReturnFlag) {
            const bool passed = __kvxPostValidate();
            if (!guard) return true;
            if (!passed) {
                lineEdit()->selectAll();
                return true;
            }
        }
        lKvxReturnFlag = false;
        if (bKvxKeyTabPress.isSet()) {
            // A Tab callback takes over the move: the key is answered handled, so any movement is
            // left to the callback.
            bKvxKeyTabPress.call();
            return true;
        }
        return false;
    }
    default: return false;
    }
}
