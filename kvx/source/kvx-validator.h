// kvx::CallbackValidator: the Qt validator of the framework's inputs. Its
// validation and fix-up call the field's own hooks, which may change the
// text and the cursor position; the verdict is Acceptable or Invalid, never
// Intermediate, so a refused keystroke is undone by the line edit.
//
// The user's validator and fix-up callbacks receive their arguments "by
// reference": each argument is a one-element list shared with the caller,
// and what the callback stores in that element takes effect
// (kvx::byRef / kvx::fromRef).
#pragma once

#include "platform/value.h"

#include <QString>
#include <QValidator>
#include <functional>

namespace kvx {

class CallbackValidator : public QValidator {
public:
    // True accepts the (possibly changed) text and position.
    using Validate = std::function<bool(QString& text, int& position)>;
    using Fixup = std::function<void(QString& text)>;

    // `parent` owns the validator (normally the field that uses it).
    CallbackValidator(QObject* parent, Validate validate, Fixup fixup);

    State validate(QString& text, int& position) const override;
    void fixup(QString& text) const override;

    // Drops both hooks: the validator then accepts everything as it is (a
    // field detaches it while it is being destroyed).
    void detach();

private:
    Validate m_validate;
    Fixup m_fixup;
};

// An argument passed by reference to a callback: a one-element list.
platform::Value byRef(const platform::Value& v);
// The element of such a list (no value for anything else).
platform::Value fromRef(const platform::Value& ref);

// Calls a validator callback (text and position by reference) and answers
// its verdict: only an explicit false refuses. A text or number the callback
// stored in its argument replaces `text` or `position`. No callback: true.
bool callValidatorCallback(const platform::Value& callback, QString& text, int& position);
// Calls a fix-up callback with the text by reference; a text it stored
// replaces `text`.
void callFixupCallback(const platform::Value& callback, QString& text);

}  // namespace kvx
