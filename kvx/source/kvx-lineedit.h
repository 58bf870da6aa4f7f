// kvx_lineEdit: the framework's plain one-line edit, without the checks of
// the input-field base. Its validation callback receives the text and the
// cursor position by reference (kvx::byRef) and refuses a keystroke only by
// answering false; the fix-up callback receives the text by reference. No
// case conversion. Its value is its text.
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QLineEdit>
#include <QPointer>

namespace kvx {
class CallbackValidator;
}

class kvx_lineEdit : public QLineEdit, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXLINEEDIT: it runs the construction protocol around this
    // constructor, which installs the callback validator.
    kvx_lineEdit(kvx::ConstructKey key, QWidget* parent);
    ~kvx_lineEdit() override;

    platform::Value KvxFixup() const { return bKvxOnFixUp.get(); }
    platform::Value KvxFixup(const platform::Value& callback) { return bKvxOnFixUp.set(callback); }
    // The line edit's validator; a callback validator replaces it.
    const QValidator* KvxQvalidator() const { return validator(); }
    const QValidator* KvxQvalidator(kvx::CallbackValidator* validator);
    platform::Value KvxValidator() const { return bKvxOnValidator.get(); }
    platform::Value KvxValidator(const platform::Value& callback) { return bKvxOnValidator.set(callback); }

protected:
    virtual void __kvx_OnFixUp(QString& text);
    virtual bool __kvx_OnValidator(QString& text, int& position);

    kvx::Callback bKvxOnFixUp{this, kvx::AnyTime | kvx::WithoutObject};
    kvx::Callback bKvxOnValidator{this, kvx::AnyTime | kvx::WithoutObject};

private:
    QPointer<kvx::CallbackValidator> m_validator;
};

// A new line edit named `name` under `parent` (see kvx::ParentArg); nullptr
// when the name is already used below the parent.
kvx_lineEdit* KVXLINEEDIT(const platform::Value& name = platform::Value(),
                          const kvx::ParentArg& parent = kvx::ParentArg());
