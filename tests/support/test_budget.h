// The time a test may still take: the ctest timeout of a case
// (FONDO_TEST_TIMEOUT, in seconds, which fondo_add_test sets from the same
// value), counted from the start of the case (tests/support/case_clock.cpp
// restarts the clock as each case starts; ctest runs a case alone or with a
// few others in one process), and no later than the timeout of the whole
// process (FONDO_TEST_PROCESS_TIMEOUT, set for a batch of cases; else the
// case timeout, as for a program run whole under Xvfb), each less a margin
// to report a failure and tidy up before the case is stopped. A wait that
// only bounds a failing run (a start on a loaded machine) waits this long
// rather than a figure of its own.
#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>

namespace testsupport {

// Started when the program loads, restarted as each case starts.
inline QElapsedTimer& caseClock() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock;
}
// Started when the program loads.
inline const QElapsedTimer kProcessClock = [] {
    QElapsedTimer c;
    c.start();
    return c;
}();
inline const bool kCaseClockStarted = caseClock().isValid();

// A timeout in seconds from the environment. Run by hand, with none given,
// ctest's default for a test without one (1500 s) stands in.
inline int timeoutFrom(const char* variable, int otherwise = 1500) {
    bool ok = false;
    const int timeout = qEnvironmentVariableIntValue(variable, &ok);
    return ok && timeout > 0 ? timeout : otherwise;
}
inline int caseTimeout() { return timeoutFrom("FONDO_TEST_TIMEOUT"); }

// The deadline of the case's own waits.
inline QDeadlineTimer testDeadline() {
    const auto left = [](int timeout, const QElapsedTimer& clock) {
        const qint64 margin = std::min(30, timeout / 4);
        return std::max<qint64>(0, (timeout - margin) * 1000 - clock.elapsed());
    };
    const int timeout = caseTimeout();
    return QDeadlineTimer(std::min(left(timeout, caseClock()),
                                   left(timeoutFrom("FONDO_TEST_PROCESS_TIMEOUT", timeout), kProcessClock)));
}

// A wait of `ms`, or less when the test's deadline comes first, so that a
// stuck step fails with its message before ctest stops the test.
inline QDeadlineTimer stepDeadline(qint64 ms) {
    const QDeadlineTimer test = testDeadline();
    return test.remainingTime() < ms ? test : QDeadlineTimer(ms);
}
inline int stepMs(qint64 ms) { return int(stepDeadline(ms).remainingTime()); }

// The rounds of a test that repeats to catch a race: `most`, fewer when the
// next round would end past the deadline (the test's, or a shorter one
// the test gives its rounds), judged by the slowest round so far, twice
// over; never fewer than `least`, the rounds that still catch the fault.
//   for (Rounds r(least, most); r.next();) { ... r.round() ... }
class Rounds {
public:
    Rounds(int least, int most, QDeadlineTimer deadline = testDeadline())
        : m_least(least), m_most(most), m_deadline(deadline) {}
    bool next() {
        if (m_round < 0)
            m_clock.start();
        else
            m_slowest = std::max(m_slowest, m_clock.restart());
        ++m_round;
        if (m_round >= m_most) return false;
        return m_round < m_least || m_deadline.remainingTime() > 2 * m_slowest;
    }
    // The round under way; after the loop, the rounds run.
    int round() const { return m_round; }

private:
    int m_least, m_most;
    QDeadlineTimer m_deadline;
    int m_round = -1;
    qint64 m_slowest = 0;
    QElapsedTimer m_clock;
};

}  // namespace testsupport
