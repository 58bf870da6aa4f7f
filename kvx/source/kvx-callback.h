// kvx::Callback: one callback of a framework object, the member behind a
// "KvxOn..." accessor pair. It stores the callable (a callable or no value is
// taken, anything else ignored), is cleared by the owner's KvxDestroyer,
// stays silent until the owner's wake-up unless made AnyTime, and binds a Qt
// signal of its owner in one line:
//
//   KVX_CALLBACK(ValueChanged, kvx::AfterWakeUp);         // in the class
//   bKvxValueChanged.bind(&QAbstractSlider::valueChanged); // in __kvxConnect
//
// The callable receives the owner first and then the signal's arguments as
// plain values (numbers, logicals, texts; Qt objects as their framework
// object, else a plain pointer value; other kinds as no value). With
// OneBased every integer argument is a Qt index and arrives 1-based; with
// WithoutObject the owner is left out. It is always invoked through a copy:
// callbacks often close their own window.
#pragma once

#include "kvx/source/kvx-binder.h"
#include "platform/value.h"

#include <QObject>
#include <QString>
#include <type_traits>

class kvx_qobj;

namespace kvx {

enum CallbackOption : unsigned {
    AfterWakeUp = 0,      // the rule: silent until the owner's wake-up
    AnyTime = 1,          // the exceptions: focus-in, entry and exit checks, validators, post-activation, triggered
    OneBased = 2,         // integer signal arguments are Qt indexes (rows, columns, pages ...)
    WithoutObject = 4,    // the callable receives only the arguments
    KeptByDestroyer = 8,  // KvxDestroyer leaves it stored (the action's triggered callback)
};

// A signal argument as a plain value; integers shifted by one when
// `oneBased`.
platform::Value objectArgument(QObject* object);
template <class A>
platform::Value callbackArgument(const A& a, bool oneBased) {
    using T = std::decay_t<A>;
    if constexpr (std::is_same<T, bool>::value) {
        return platform::Value(a);
    } else if constexpr (std::is_enum<T>::value) {
        return platform::Value(static_cast<long long>(a));
    } else if constexpr (std::is_integral<T>::value) {
        return platform::Value(static_cast<long long>(a) + (oneBased ? 1 : 0));
    } else if constexpr (std::is_floating_point<T>::value) {
        return platform::Value(static_cast<double>(a));
    } else if constexpr (std::is_convertible<T, QString>::value) {
        return platform::Value(QString(a));
    } else if constexpr (std::is_pointer<T>::value && std::is_base_of<QObject, std::remove_pointer_t<T>>::value) {
        return objectArgument(const_cast<QObject*>(static_cast<const QObject*>(a)));
    } else {
        return platform::Value();
    }
}

class Callback {
public:
    // `owner` is the object this callback is a member of.
    explicit Callback(kvx_qobj* owner, unsigned options = AfterWakeUp);
    ~Callback();
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;

    const platform::Value& get() const { return m_callable; }
    // The accessor with one argument: stores a callable or no value (which
    // clears); anything else changes nothing. Answers the stored callback.
    platform::Value set(const platform::Value& callback);
    bool isSet() const { return m_callable.isBlock(); }
    unsigned options() const { return m_options; }
    // KvxDestroyer: forgets the callable unless KeptByDestroyer.
    void release();

    // Calls a copy of the callable with the owner (unless WithoutObject) and
    // `args`, when one is set and the owner is awake (or AnyTime); the
    // callable's answer goes to *answer (no value when it was not called).
    // Answers false when the owner was destroyed during the call.
    bool call(platform::Array args = {}, platform::Value* answer = nullptr);

    // Binds a signal of the owner (&QSlider::valueChanged) to call(); a new
    // binding of the same signal replaces the old. False when the owner has
    // no such signal.
    template <class Signal>
    bool bind(Signal signal) {
        return bindArgs(signal, typename QtPrivate::FunctionPointer<Signal>::Arguments());
    }

private:
    template <class Signal, class... A>
    bool bindArgs(Signal signal, QtPrivate::List<A...>) {
        return binder().bindSignal(signal, [this](A... a) {
            call({callbackArgument(a, (m_options & OneBased) != 0)...});
        });
    }
    Binder& binder();

    kvx_qobj* m_owner;
    unsigned m_options;
    platform::Value m_callable;
};

}  // namespace kvx

// Declares the callback member bKvx<Event> (a kvx::Callback with `options`)
// and its accessors KvxOn<Event>() and KvxOn<Event>(callable or no value).
// It leaves the class in its protected section, as the member is protected.
#define KVX_CALLBACK(Event, options)                                                                            \
public:                                                                                                         \
    platform::Value KvxOn##Event() const { return bKvx##Event.get(); }                                         \
    platform::Value KvxOn##Event(const platform::Value& callback) { return bKvx##Event.set(callback); }        \
                                                                                                                \
protected:                                                                                                      \
    kvx::Callback bKvx##Event { this, options }
