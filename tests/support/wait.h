// Waiting on a condition with a deadline, events processed meanwhile; never
// a fixed sleep. Needs Qt Test (QTest::qWaitFor).
#pragma once

#include <QTest>
#include <functional>

namespace testsupport {

// True once the condition holds, false when the deadline passed first.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 5000) { return QTest::qWaitFor(condition, ms); }

}  // namespace testsupport
