// kvx_textEdit: a Qt text edit under the object model whose framework value
// is its plain text (KvxValue neither answers nor accepts rich text), with
// a text-changed callback. The calculator's tape and the context-help
// window use it.
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QTextEdit>

class kvx_textEdit : public QTextEdit, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXTEXTEDIT: it runs the construction protocol around this constructor.
    kvx_textEdit(kvx::ConstructKey key, QWidget* parent) : QTextEdit(parent), kvx_qobj(key) {}

    // The callback receives the widget; silent until the wake-up.
    KVX_CALLBACK(TextChanged, kvx::AfterWakeUp);

protected:
    bool __kvxConnect() override;
    // The content as plain text.
    platform::Value __kvxValueGet() override { return toPlainText(); }
    // A text replaces the content as plain text; anything else is ignored.
    platform::Value __kvxValueSet(const platform::Value& v) override;
    // Re-applies the input colours.
    bool __kvx_QEnabledChange(QEvent* event) override;
};

// A new text edit named `name` under `parent` (see kvx::ParentArg); nullptr
// when the name is taken. Owned by its Qt parent (or the caller).
kvx_textEdit* KVXTEXTEDIT(const platform::Value& name = platform::Value(),
                          const kvx::ParentArg& parent = kvx::ParentArg());
