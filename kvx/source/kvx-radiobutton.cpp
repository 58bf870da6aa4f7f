/*
 * Wires the radio button into the framework: construction via kvx::construct, a toggled binding,
 * and a logical value behind KvxValue.
 */
#include "kvx/source/kvx-radiobutton.h"

using platform::Value;

kvx_radioButton::kvx_radioButton(kvx::ConstructKey key, QWidget* parent) : QRadioButton(parent), kvx_qobj(key) {}

bool kvx_radioButton::__kvxConnect() {
    return kvx_qobj::__kvxConnect() &&
           kvxBinder().bindSignal(&QRadioButton::toggled, [this](bool) { bKvxToggled.call(); });
}

Value kvx_radioButton::__kvxValueGet() { return Value(isChecked()); }

Value kvx_radioButton::__kvxValueSet(const Value& v) {
    // Any value that is not a logical is ignored, and the answer is always an empty value.
    if (v.isLogical()) setChecked(v.toBool());
    return Value();
}

kvx_radioButton* KVXRADIOBUTTON(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_radioButton>(name, parent);
}
