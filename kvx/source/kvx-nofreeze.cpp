/*
 * Implements a rate-limited event pump. KvxCheck compares the monotonic time of the last pump
 * against the interval and calls the framework's ProcessEvents only once that interval has passed.
 * Wall-clock times are kept alongside for KvxStartTime and the check time, but only the monotonic
 * reading decides the pacing. The constructor calls KvxRestart, so every reference time is set
 * before the first check.
 */
#include "kvx/source/kvx-nofreeze.h"

#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-main.h"
#include "platform/date.h"

#include <QDateTime>
#include <QElapsedTimer>

using platform::Value;

namespace {

constexpr qint64 kMinimumIntervalMs = 1000;

std::function<qint64()>& monotonicClock() {
    // Empty until a test installs a clock; monotonicMs then falls back to a QElapsedTimer.
    static std::function<qint64()> clock;
    return clock;
}

qint64 wallClockMs() { return platform::currentDateTime().toMSecsSinceEpoch(); }

}  // namespace

void kvx::setMonotonicClock(std::function<qint64()> clock) { monotonicClock() = std::move(clock); }

qint64 kvx::monotonicMs() {
    if (monotonicClock()) return monotonicClock()();
    // Started on first use, so the origin is the first call rather than program start.
    static QElapsedTimer timer;
    if (!timer.isValid()) timer.start();
    return timer.elapsed();
}

kvx_nofreeze::kvx_nofreeze(const Value& interval) {
    if (!KVX_FRAMEWORK()->IsStarted())
        kvx::raiseFrameworkError(kvx::errcode::kNotStarted, QStringLiteral("KVX_NOFREEZE:INIT"));
    KvxRestart(interval);
}

bool kvx_nofreeze::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("KVX_NOFREEZE"), Qt::CaseInsensitive) == 0 || kvx_bobj::isDerivedFrom(name);
}

qint64 kvx_nofreeze::KvxRestart(const Value& interval) {
    if (interval.isNumber() && interval.toDouble() >= kMinimumIntervalMs) nMilliSecs = interval.toInt();
    nStartTime = nCheckTime = wallClockMs();
    m_lastPumpMonotonic = kvx::monotonicMs();
    return nCheckTime;
}

bool kvx_nofreeze::KvxCheck(const Value& force) {
    const bool forced = force.isLogical() && force.toBool();
    // A difference of two monotonic readings, so a jump in the wall clock cannot affect it. With
    // interval 1000, a last pump at 5000 and now 5800, nothing happens.
    if (!forced && kvx::monotonicMs() - m_lastPumpMonotonic < nMilliSecs) return false;
    KVX_FRAMEWORK()->ProcessEvents();
    nCheckTime = wallClockMs();
    // Read after ProcessEvents, so time spent handling events does not count toward the next
    // interval.
    m_lastPumpMonotonic = kvx::monotonicMs();
    return true;
}

std::shared_ptr<kvx_nofreeze> KVXNOFREEZE(const Value& interval) { return std::make_shared<kvx_nofreeze>(interval); }
