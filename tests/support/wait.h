// Waiting on a condition with a deadline, events processed meanwhile; never
// a fixed sleep. Needs Qt Test (QTest::qWaitFor).
#pragma once

#include "tests/support/test_budget.h"

#include <QTest>
#include <functional>

namespace testsupport {

// True once the condition holds, false when `ms` or the test's deadline
// passed first.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 5000) {
    return QTest::qWaitFor(condition, stepMs(ms));
}

}  // namespace testsupport
