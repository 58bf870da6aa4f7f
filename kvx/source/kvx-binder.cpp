/*
 * Routes the Qt signals and events of one watched object to framework handlers. Signature bindings
 * connect the signal's method index to a dynamic slot numbered after QObject's own methods, so
 * qt_metacall can recover the index and find the handler in m_signals; typed bindings connect a
 * Guarded functor instead. The binder stays installed as an event filter exactly while m_events is
 * non-empty. Both paths end in dispatch, which counts nesting in m_depth, holds a DeletionGuard
 * and reports exceptions that escape a handler.
 */
#include "kvx/source/kvx-binder.h"

#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-qobj.h"

#include <QEvent>
#include <QMetaType>
#include <exception>

namespace kvx {

namespace {

// Dynamic slot numbers start after QObject's own methods (as QSignalSpy does).
int dynamicSlotOffset() { return QObject::staticMetaObject.methodCount(); }

}  // namespace

Binder::Binder(QObject* target) : m_target(target) {}

Binder::~Binder() { unbindAll(); }

void Binder::bindEvent(int type, EventHandler handler) {
    // An empty handler means unbind, so m_events only ever holds callable handlers.
    if (!handler) {
        unbindEvent(type);
        return;
    }
    m_events[type] = std::move(handler);
    updateFilter();
}

void Binder::unbindEvent(int type) {
    m_events.erase(type);
    updateFilter();
}

void Binder::updateFilter() {
    // Without a live target there is nothing to filter, so only the flag is cleared.
    if (!m_target) {
        m_filterInstalled = false;
        return;
    }
    const bool wanted = !m_events.empty();
    // The filter is installed or removed only when the wanted state differs from the recorded one.
    if (wanted && !m_filterInstalled) m_target->installEventFilter(this);
    if (!wanted && m_filterInstalled) m_target->removeEventFilter(this);
    m_filterInstalled = wanted;
}

bool Binder::bindSignal(const QString& signature, SignalHandler handler) {
    if (!m_target || !handler) return false;
    const QByteArray normal = QMetaObject::normalizedSignature(signature.trimmed().toLatin1().constData());
    const QMetaObject* meta = m_target->metaObject();
    const int index = meta->indexOfSignal(normal.constData());
    if (index < 0) return false;
    // The old binding for this signal goes before the new connection is tried, so a refused
    // connection leaves the signal unbound.
    dropSignal(index);
    SignalBinding b;
    b.method = meta->method(index);
    b.handler = std::move(handler);
    // The slot number lies past QObject's own methods; qt_metacall subtracts them again to get the
    // signal index back.
    b.connection = QMetaObject::connect(m_target.data(), index, this, dynamicSlotOffset() + index, Qt::DirectConnection,
                                        nullptr);
    if (!b.connection) return false;
    m_signals[index] = std::move(b);
    return true;
}

bool Binder::hasSignal(const QString& signature) const {
    if (!m_target) return false;
    const QByteArray normal = QMetaObject::normalizedSignature(signature.trimmed().toLatin1().constData());
    return m_signals.count(m_target->metaObject()->indexOfSignal(normal.constData())) != 0;
}

void Binder::keep(const QMetaObject::Connection& c) {
    if (c) m_kept.push_back(c);
}

void Binder::dropSignal(int index) {
    auto it = m_signals.find(index);
    if (it == m_signals.end()) return;
    QObject::disconnect(it->second.connection);
    m_signals.erase(it);
}

void Binder::unbindAll() {
    for (auto& entry : m_signals) QObject::disconnect(entry.second.connection);
    m_signals.clear();
    for (const auto& c : m_kept) QObject::disconnect(c);
    m_kept.clear();
    m_events.clear();
    updateFilter();
}

void Binder::dispatch(const std::function<void()>& fn) {
    // self detects that fn deleted the binder, in which case m_depth must not be touched.
    QPointer<Binder> self(this);
    const DeletionGuard deferDeletes;
    ++m_depth;
    try {
        fn();
    } catch (const std::exception& e) {
        reportHandlerException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportHandlerException(QStringLiteral("unknown exception"));
    }
    if (!self) return;
    // Only the outermost handler acts on releaseWhenIdle, so a nested handler never deletes the
    // binder under one that is still running.
    if (--m_depth > 0) return;
    if (m_releaseWhenIdle) deleteLater();
}

bool Binder::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_target.data()) return false;
    const auto it = m_events.find(event->type());
    if (it == m_events.end()) return false;
    const EventHandler handler = it->second;  // the handler may unbind itself
    const bool close = event->type() == QEvent::Close;
    const QPointer<QObject> target(m_target);
    bool consumed = false;
    dispatch([&] { consumed = handler(event); });
    return consumed || close || !target;
}

int Binder::qt_metacall(QMetaObject::Call call, int id, void** args) {
    // The base call subtracts QObject's own method count from id; what remains is the signal's
    // method index, the key of m_signals.
    id = QObject::qt_metacall(call, id, args);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod) return id;
    const auto it = m_signals.find(id);
    if (it != m_signals.end() && it->second.handler) {
        const QMetaMethod method = it->second.method;
        const SignalHandler handler = it->second.handler;
        platform::Array values;
        for (int i = 0; i < method.parameterCount(); ++i)
            values.push_back(signalArgument(method.parameterType(i), args[i + 1]));
        dispatch([&] { handler(values); });
    }
    // Answering -1 tells Qt the call was handled.
    return -1;
}

void reportHandlerException(const QString& what) {
    platform::ErrorRecord e = KVXERRORNEW(errcode::kGeneric, QStringLiteral("KVX_QOBJ:HANDLER"),
                                          platform::Value(what), QStringLiteral("Unhandled exception in a handler"));
    platform::callErrorHandler(e);
}

platform::Value signalArgument(int type, void* arg) {
    using platform::Value;
    if (!arg) return Value();
    switch (type) {
    case QMetaType::Bool: return Value(*static_cast<bool*>(arg));
    case QMetaType::Int: return Value(*static_cast<int*>(arg));
    // Widening keeps unsigned values above the int range positive: 4000000000 stays 4000000000.
    case QMetaType::UInt: return Value(static_cast<long long>(*static_cast<uint*>(arg)));
    case QMetaType::Long: return Value(*static_cast<long*>(arg));
    case QMetaType::LongLong: return Value(*static_cast<qlonglong*>(arg));
    // Short, unsigned short and float become the wider int and double kinds.
    case QMetaType::Short: return Value(static_cast<int>(*static_cast<short*>(arg)));
    case QMetaType::UShort: return Value(static_cast<int>(*static_cast<ushort*>(arg)));
    case QMetaType::Double: return Value(*static_cast<double*>(arg));
    case QMetaType::Float: return Value(static_cast<double>(*static_cast<float*>(arg)));
    case QMetaType::QString: return Value(*static_cast<QString*>(arg));
    case QMetaType::QChar: return Value(QString(*static_cast<QChar*>(arg)));
    default: break;
    }
    // Any pointer-to-QObject type, not only QObject*, is read here through a QObject pointer.
    if (type != QMetaType::UnknownType && (QMetaType::typeFlags(type) & QMetaType::PointerToQObject)) {
        QObject* o = *static_cast<QObject**>(arg);
        if (!o) return Value();
        if (kvx_qobj* k = frameworkObject(o)) return Value::object(k);
        return Value::pointer(o);
    }
    return Value();
}

}  // namespace kvx
