/*
 * Connects Qt's validator interface to stored hooks and to script callbacks. validate and fixup
 * each run a local copy of their hook. The callback helpers wrap the text and position in
 * one-element lists, call the script block, and copy back whatever it stored in those lists.
 */
#include "kvx/source/kvx-validator.h"

using platform::Value;

namespace kvx {

CallbackValidator::CallbackValidator(QObject* parent, Validate validate, Fixup fixup)
    : QValidator(parent), m_validate(std::move(validate)), m_fixup(std::move(fixup)) {}

QValidator::State CallbackValidator::validate(QString& text, int& position) const {
    if (!m_validate) return Acceptable;
    const Validate hook = m_validate;  // the hook may replace the validator
    const bool ok = hook(text, position);
    // The hook may move the cursor anywhere, so it is clamped into the text: for text "ab" a
    // position of 9 becomes 2 and -1 becomes 0.
    position = qBound(0, position, static_cast<int>(text.size()));
    return ok ? Acceptable : Invalid;
}

void CallbackValidator::fixup(QString& text) const {
    if (!m_fixup) return;
    // The hook is copied for the same reason as in validate: it must stay alive through the call
    // even if the hook drops or replaces the stored one.
    const Fixup hook = m_fixup;
    hook(text);
}

void CallbackValidator::detach() {
    m_validate = nullptr;
    m_fixup = nullptr;
}

Value byRef(const Value& v) { return Value::list({v}); }

Value fromRef(const Value& ref) {
    const platform::Array* items = ref.isList() ? ref.listPtr() : nullptr;
    // A non-list or an empty list yields an empty Value, so the callers' type checks leave their
    // text or position untouched.
    return items && !items->empty() ? items->front() : Value();
}

bool callValidatorCallback(const Value& callback, QString& text, int& position) {
    if (!callback.isBlock()) return true;
    const Value textRef = byRef(text), positionRef = byRef(position);
    // The call runs on a local copy of the callback value, not on the caller's reference.
    const Value copy = callback;
    const Value verdict = copy.call({textRef, positionRef});
    const Value newText = fromRef(textRef), newPosition = fromRef(positionRef);
    if (newText.isText()) text = newText.toText();
    // Only a number is read back; any other stored value leaves the position as it was.
    if (newPosition.isNumber()) position = static_cast<int>(newPosition.toInt());
    // A missing or non-logical verdict, such as an empty Value, counts as acceptance.
    return !(verdict.isLogical() && !verdict.toBool());
}

void callFixupCallback(const Value& callback, QString& text) {
    if (!callback.isBlock()) return;
    const Value textRef = byRef(text);
    const Value copy = callback;
    copy.call({textRef});
    const Value newText = fromRef(textRef);
    if (newText.isText()) text = newText.toText();
}

}  // namespace kvx
