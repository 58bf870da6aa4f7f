// kvx::Binder: the signal and event bindings of one framework object, kept
// together so that all of them can be removed at once.
//
// Events: binding a handler to a Qt event type installs the binder as an
// event filter on its target; the handler's answer is the filter's answer
// (true consumes the event; so does every event whose target died during
// the handler, so that Qt stops delivering it). A bound Close event (19) is always consumed: the
// handler decides by accepting or ignoring it whether the window closes.
//
// Signals: by signature ("valueChanged(int)"), looked up with QMetaObject and
// connected to a handler that receives the arguments as plain values (numbers,
// logicals, texts; Qt objects as their framework object, or as a plain
// pointer value when they have none; other kinds as no value); or by
// function pointer (&QSlider::valueChanged) to a typed handler. One binding
// per signal and per event type: a new one replaces the old.
//
// Every handler runs through dispatch(): the binder counts the handlers
// running (busy(): KVX_DELETE then defers the deletion until the outermost
// has returned), and an exception
// that escapes a handler is handed to the run-time error handler instead of
// unwinding through Qt.
#pragma once

#include "platform/value.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <type_traits>
#include <vector>

class QEvent;

namespace kvx {

class Binder : public QObject {
    // No Q_OBJECT: signals bound by signature arrive through qt_metacall as
    // dynamic slots whose number is the signal's method index.
public:
    using EventHandler = std::function<bool(QEvent*)>;
    using SignalHandler = std::function<void(const platform::Array&)>;

    // `target` is not owned; the binder watches it.
    explicit Binder(QObject* target);
    ~Binder() override;

    QObject* target() const { return m_target.data(); }

    void bindEvent(int type, EventHandler handler);
    bool hasEvent(int type) const { return m_events.count(type) != 0; }
    void unbindEvent(int type);

    // False when the target has no such signal or Qt refuses the connection.
    bool bindSignal(const QString& signature, SignalHandler handler);
    // Typed form; `fn` takes the signal's own arguments.
    template <class Signal, class Fn, std::enable_if_t<std::is_member_function_pointer<Signal>::value, int> = 0>
    bool bindSignal(Signal signal, Fn fn);
    bool hasSignal(const QString& signature) const;
    // A connection the object made on another sender (its timers); removed
    // with the other bindings.
    void keep(const QMetaObject::Connection& c);

    // Removes every binding: the event filter, every connection.
    void unbindAll();

    // Whether a handler of this binder is running now.
    bool busy() const { return m_depth > 0; }
    // The target died while a handler ran: the binder deletes itself once
    // its outermost handler has returned.
    void releaseWhenIdle() { m_releaseWhenIdle = true; }
    // Runs `fn` as a handler (counted, exceptions reported).
    void dispatch(const std::function<void()>& fn);

    bool eventFilter(QObject* watched, QEvent* event) override;
    int qt_metacall(QMetaObject::Call call, int id, void** args) override;

private:
    template <class Fn, class List>
    struct Guarded;
    template <class Fn, class... Args>
    struct Guarded<Fn, QtPrivate::List<Args...>> {
        QPointer<Binder> binder;
        Fn fn;
        void operator()(Args... args) {
            if (binder) binder->dispatch([&] { fn(args...); });
        }
    };

    struct SignalBinding {
        QMetaObject::Connection connection;
        QMetaMethod method;     // signature bindings only
        SignalHandler handler;  // signature bindings only
    };

    void dropSignal(int index);
    void updateFilter();

    QPointer<QObject> m_target;
    std::map<int, EventHandler> m_events;
    std::map<int, SignalBinding> m_signals;  // by the signal's method index
    std::vector<QMetaObject::Connection> m_kept;
    bool m_filterInstalled = false;
    bool m_releaseWhenIdle = false;
    int m_depth = 0;
};

template <class Signal, class Fn, std::enable_if_t<std::is_member_function_pointer<Signal>::value, int>>
bool Binder::bindSignal(Signal signal, Fn fn) {
    using Sender = typename QtPrivate::FunctionPointer<Signal>::Object;
    using Args = typename QtPrivate::FunctionPointer<Signal>::Arguments;
    auto* sender = dynamic_cast<Sender*>(m_target.data());
    if (!sender) return false;
    const int index = QMetaMethod::fromSignal(signal).methodIndex();
    dropSignal(index);
    SignalBinding b;
    b.connection = QObject::connect(sender, signal, this, Guarded<Fn, Args>{QPointer<Binder>(this), std::move(fn)});
    if (!b.connection) return false;
    m_signals[index] = std::move(b);
    return true;
}

// Held while framework code runs that Qt code (or a handler) may be under:
// every handler's dispatch, the error handler called for a framework error,
// and the framework's own calls into Qt that send events or pump them
// (showing a window, arranging sub-windows, a progress dialog's value).
// KVX_DELETE meanwhile only hides and detaches its object; the outermost
// guard posts the deletions when it ends.
class DeletionGuard {
public:
    DeletionGuard();
    ~DeletionGuard();
    DeletionGuard(const DeletionGuard&) = delete;
    DeletionGuard& operator=(const DeletionGuard&) = delete;
};

// Whether a DeletionGuard is held.
bool deletionsDeferred();
// Marks `object` as inside a Qt call of its own that pumps events (a progress
// dialog's setValue), called from within that call: a KVX_DELETE of it, or of
// an object that owns it, from anywhere, only hides and detaches it until the
// Qt code under the call's caller has returned.
void deferDeletionUntilReturn(QObject* object);
// Whether KVX_DELETE was asked for the object and deferred it: true until
// the object is destroyed.
bool deletionPending(const QObject* object);

// Hands an exception that escaped a handler to the run-time error handler
// (framework error 7000 with the exception's text).
void reportHandlerException(const QString& what);

// Converts one signal argument of the given meta type to a plain value.
platform::Value signalArgument(int type, void* arg);

}  // namespace kvx
