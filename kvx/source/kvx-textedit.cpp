/*
 * Binds an enabled-state change, which re-applies the input colours, and Qt's textChanged signal
 * to the callback; the base's connections must succeed first.
 */
#include "kvx/source/kvx-textedit.h"

#include <QEvent>

using platform::Value;

bool kvx_textEdit::__kvxConnect() {
    if (!kvx_qobj::__kvxConnect()) return false;
    kvxBinder().bindEvent(QEvent::EnabledChange, [this](QEvent* e) { return __kvx_QEnabledChange(e); });
    return bKvxTextChanged.bind(&QTextEdit::textChanged);
}

Value kvx_textEdit::__kvxValueSet(const Value& v) {
    if (v.isText()) setPlainText(v.toText());
    return Value();
}

bool kvx_textEdit::__kvx_QEnabledChange(QEvent* event) {
    event->accept();
    __kvxSetUpColor();
    return false;
}

kvx_textEdit* KVXTEXTEDIT(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_textEdit>(name, parent);
}
