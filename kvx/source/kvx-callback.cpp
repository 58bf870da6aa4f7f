/*
 * Implements the callback member: it registers with its owner for as long as it lives, applies the
 * store rules, and makes a guarded call that reports whether the owner survived.
 */
#include "kvx/source/kvx-callback.h"

#include "kvx/source/kvx-qobj.h"

#include <QPointer>

namespace kvx {

platform::Value objectArgument(QObject* object) {
    if (!object) return platform::Value();
    // A framework object is passed as an object value; any other Qt object only as a pointer
    // value.
    if (kvx_qobj* k = frameworkObject(object)) return platform::Value::object(k);
    return platform::Value::pointer(object);
}

Callback::Callback(kvx_qobj* owner, unsigned options) : m_owner(owner), m_options(options) {
    m_owner->kvxRegisterCallback(this, true);
}

Callback::~Callback() { m_owner->kvxRegisterCallback(this, false); }

platform::Value Callback::set(const platform::Value& callback) {
    if (callback.isBlock() || callback.isNil()) m_callable = callback;
    return m_callable;
}

void Callback::release() {
    if (!(m_options & KeptByDestroyer)) m_callable = platform::Value();
}

bool Callback::call(platform::Array args, platform::Value* answer) {
    if (answer) *answer = platform::Value();
    // An unset callback or an owner not yet awake returns true, with *answer left as no value.
    if (!isSet() || (!(m_options & AnyTime) && !m_owner->KvxIsWakeUp())) return true;
    const platform::Value copy = m_callable;
    // The guard watches the owner's Qt object; the copy keeps the callable alive if the call
    // clears or replaces m_callable.
    QPointer<QObject> guard(m_owner->qtObject());
    if (!(m_options & WithoutObject)) args.insert(args.begin(), platform::Value::object(m_owner));
    const platform::Value result = copy.call(args);
    if (answer) *answer = result;
    return !guard.isNull();
}

Binder& Callback::binder() { return m_owner->kvxBinder(); }

}  // namespace kvx
