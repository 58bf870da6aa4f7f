// kvx_nofreeze: the event pump of a long loop on the GUI thread. The loop
// calls KvxCheck on every iteration; the application processes its pending
// events at most once per interval (or whenever forced), so the interface
// stays alive at the cost of one event pass per interval.
//
// Elapsed time is measured on a monotonic clock (kvx::setMonotonicClock), so
// a system clock set back never stops the pumping; KvxStartTime answers the
// wall-clock time of the last restart (platform::currentDateTime).
#pragma once

#include "kvx/source/kvx-bobj.h"

#include <functional>
#include <memory>

namespace kvx {
// The monotonic clock of the pump, in milliseconds from any fixed origin.
// Tests may replace it; an empty function restores the real one.
void setMonotonicClock(std::function<qint64()> clock);
qint64 monotonicMs();
}  // namespace kvx

class kvx_nofreeze : public kvx_bobj {
public:
    // Use KVXNOFREEZE. Before the framework has started, raises error 7001
    // and goes on.
    explicit kvx_nofreeze(const platform::Value& interval = platform::Value());

    QString className() const override { return QStringLiteral("KVX_NOFREEZE"); }
    bool isDerivedFrom(const QString& name) const override;

    // Processes pending events when the interval has passed since the last
    // pumping or restart, or when `force` is the logical true; answers
    // whether it did.
    bool KvxCheck(const platform::Value& force = platform::Value());
    // A number of at least 1000 becomes the interval (other values keep it);
    // the start and check times become now. Answers the check time (wall
    // clock, milliseconds since the epoch).
    qint64 KvxRestart(const platform::Value& interval = platform::Value());
    // Wall-clock time of the last restart, milliseconds since the epoch.
    qint64 KvxStartTime() const { return nStartTime; }
    // The interval in milliseconds.
    qint64 KvxInterval() const { return nMilliSecs; }

protected:
    qint64 nCheckTime = 0;  // wall clock of the last pumping or restart
    qint64 nMilliSecs = 1000;
    qint64 nStartTime = 0;  // wall clock of the last restart

private:
    qint64 m_lastPumpMonotonic = 0;  // what the interval is measured from
};

// A new pump with the interval in milliseconds (1000 when it is missing or
// under 1000).
std::shared_ptr<kvx_nofreeze> KVXNOFREEZE(const platform::Value& interval = platform::Value());
