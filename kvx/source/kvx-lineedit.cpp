/*
 * Installs a callback validator at construction whose validate and fix-up steps forward to the
 * stored callbacks. The destructor detaches it so it no longer calls back into a dying edit.
 */
#include "kvx/source/kvx-lineedit.h"

#include "kvx/source/kvx-validator.h"

using platform::Value;

kvx_lineEdit::kvx_lineEdit(kvx::ConstructKey key, QWidget* parent) : QLineEdit(parent), kvx_qobj(key) {
    // The lambdas reach the virtual hooks, so a subclass overriding __kvx_OnValidator or
    // __kvx_OnFixUp takes effect without replacing the validator.
    KvxQvalidator(new kvx::CallbackValidator(
        this, [this](QString& text, int& position) { return __kvx_OnValidator(text, position); },
        [this](QString& text) { __kvx_OnFixUp(text); }));
}

kvx_lineEdit::~kvx_lineEdit() {
    // m_validator is a QPointer, so a validator already destroyed is skipped here.
    if (m_validator) m_validator->detach();
}

const QValidator* kvx_lineEdit::KvxQvalidator(kvx::CallbackValidator* v) {
    // nullptr keeps the current validator and only reports it.
    if (v) {
        setValidator(v);
        m_validator = v;
    }
    return validator();
}

void kvx_lineEdit::__kvx_OnFixUp(QString& text) { kvx::callFixupCallback(bKvxOnFixUp.get(), text); }

bool kvx_lineEdit::__kvx_OnValidator(QString& text, int& position) {
    return kvx::callValidatorCallback(bKvxOnValidator.get(), text, position);
}

kvx_lineEdit* KVXLINEEDIT(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_lineEdit>(name, parent);
}
