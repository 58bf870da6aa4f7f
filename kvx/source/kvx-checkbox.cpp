/*
 * Wraps a Qt check box in the object model, with the numeric check state as its value and the
 * state-changed signal bound to its callback.
 */
#include "kvx/source/kvx-checkbox.h"

using platform::Value;

kvx_checkBox::kvx_checkBox(kvx::ConstructKey key, QWidget* parent) : QCheckBox(parent), kvx_qobj(key) {}

bool kvx_checkBox::__kvxConnect() {
    return kvx_qobj::__kvxConnect() && bKvxStateChanged.bind(&QCheckBox::stateChanged);
}

Value kvx_checkBox::__kvxValueGet() { return Value(static_cast<int>(checkState())); }

Value kvx_checkBox::__kvxValueSet(const Value& v) {
    // Non-integers and numbers outside 0 to 2 are ignored; for example, 3 or 1.5 leaves the box
    // unchanged.
    if (v.isNumber() && v.toNumber().isInteger() && v.toInt() >= 0 && v.toInt() <= 2)
        setCheckState(static_cast<Qt::CheckState>(v.toInt()));
    return Value();
}

kvx_checkBox* KVXCHECKBOX(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_checkBox>(name, parent);
}
