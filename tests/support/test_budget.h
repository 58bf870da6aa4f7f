// The time a test may still take: the ctest timeout of the test
// (FONDO_TEST_TIMEOUT, in seconds, which fondo_add_test sets from the same
// value), counted from the start of the process (ctest runs each case in a
// process of its own), less a margin to report a failure and tidy up before
// ctest stops the process. A wait that only bounds a failing run (a start on
// a loaded machine) waits this long rather than a figure of its own.
#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>

namespace testsupport {

// Taken when the test executable loads.
inline const QElapsedTimer kProcessClock = [] {
    QElapsedTimer clock;
    clock.start();
    return clock;
}();

// Seconds since the process started.
inline double processSeconds() { return double(kProcessClock.elapsed()) / 1000; }

// The deadline of the test's own waits. Run by hand, with no timeout given,
// ctest's default for a test without one (1500 s) stands in.
inline QDeadlineTimer testDeadline() {
    bool ok = false;
    int timeout = qEnvironmentVariableIntValue("FONDO_TEST_TIMEOUT", &ok);
    if (!ok || timeout <= 0) timeout = 1500;
    const qint64 margin = std::min(30, timeout / 4);
    return QDeadlineTimer(std::max<qint64>(0, (timeout - margin) * 1000 - kProcessClock.elapsed()));
}

}  // namespace testsupport
