/*
 * Tests Q7NWAITING, a timed window that a number of seconds starts and that any other call only
 * tests, and Q7NFILLER, which pads or cuts a text to a length. The FakeClock fixture installs a
 * hand-driven time of day through q7n::setWaitClock. It ends any window before and after each
 * case, so no window carries from one case to the next. One case runs on the real clock instead,
 * with q7n::pauseBeforeRetry between tests.
 */
#include "q7ndbf/source/q7n-dbmisc.h"

#include <gtest/gtest.h>

#include <chrono>

using platform::Value;

namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMidnight = q7n::kMillisecondsPerDay;

// Drives the window's clock by hand, as a time of day in milliseconds.
class FakeClock : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads this fixture's now, so TearDown must put the real clock back before the
        // fixture goes.
        q7n::setWaitClock([this] { return now; });
        // A zero window is found ended by the next test, which leaves no window running.
        Q7NWAITING(0);
        Q7NWAITING();  // no window runs
    }
    void TearDown() override {
        Q7NWAITING(0);
        Q7NWAITING();
        q7n::setWaitClock(nullptr);
    }
    // 10:00 is 36,000,000 ms, far enough from midnight that windows of a few seconds do not wrap.
    int64_t now = 10 * 3600 * kSecond;
};

}  // namespace

TEST_F(FakeClock, WindowRunsForItsDelay) {
    EXPECT_FALSE(Q7NWAITING()) << "no window";
    EXPECT_TRUE(Q7NWAITING(3));
    // The window ends at exactly 3000 ms: at 2999 it still runs, at 3000 it has ended.
    now += 2999;
    EXPECT_TRUE(Q7NWAITING());
    EXPECT_TRUE(Q7NWAITING("any other argument only tests"));
    now += 1;
    EXPECT_FALSE(Q7NWAITING());
    EXPECT_FALSE(Q7NWAITING()) << "an ended window is forgotten";
    // Moving back 1000 ms does not revive the window, because the test at 3000 ms already dropped
    // it.
    now -= 1000;
    EXPECT_FALSE(Q7NWAITING()) << "and does not come back";
}

TEST_F(FakeClock, StartingReplacesTheRunningWindow) {
    Q7NWAITING(10);
    now += 5 * kSecond;
    // With 5 s left on the 10 s window, the new 1 s window replaces it, so one more second ends
    // it.
    EXPECT_TRUE(Q7NWAITING(1));
    now += 1 * kSecond;
    EXPECT_FALSE(Q7NWAITING()) << "the shorter window replaced the longer one";
}

TEST_F(FakeClock, WhatStartsAWindow) {
    struct Case {
        const char* what;
        Value arg;
        bool startsOne;
    } cases[] = {
        {"whole seconds", 5, true},
        {"fractions", 0.25, true},
        {"86399.999", 86399.999, true},
        {"86400", 86400, false},
        {"text", "5", false},
        {"logical", true, false},
        {"no value", Value(), false},
    };
    // Each case starts and ends with no window, so a case that starts one does not affect the
    // next.
    for (const Case& c : cases) {
        Q7NWAITING(0);
        Q7NWAITING();
        EXPECT_EQ(Q7NWAITING(c.arg), c.startsOne) << c.what;
        Q7NWAITING(0);
        Q7NWAITING();
    }
    EXPECT_FALSE(Q7NWAITING(0)) << "a zero window is found ended by its first test";
    EXPECT_FALSE(Q7NWAITING(-1));

    Q7NWAITING(0.25);
    // 0.25 s is 250 ms, so the window still runs at 249 ms and ends at 250 ms.
    now += 249;
    EXPECT_TRUE(Q7NWAITING()) << "measured to the millisecond";
    now += 1;
    EXPECT_FALSE(Q7NWAITING());
}

TEST_F(FakeClock, WindowAcrossMidnight) {
    // The window starts at 86,399,000 ms and runs 3000 ms, so it ends 2000 ms after the clock
    // wraps to 0.
    now = kMidnight - 1 * kSecond;
    EXPECT_TRUE(Q7NWAITING(3));
    now = kMidnight - 1;
    EXPECT_TRUE(Q7NWAITING());
    now = 0;
    EXPECT_TRUE(Q7NWAITING());
    now = 2 * kSecond - 1;
    EXPECT_TRUE(Q7NWAITING());
    now = 2 * kSecond;
    EXPECT_FALSE(Q7NWAITING());
}

TEST_F(FakeClock, ClockSetBackEndsTheWindowInsteadOfFreezing) {
    EXPECT_TRUE(Q7NWAITING(3));
    // From 36,000,000 back to 32,400,000 ms: the window counts as ended rather than waiting for
    // the clock to catch up.
    now -= 3600 * kSecond;
    EXPECT_FALSE(Q7NWAITING());
}

TEST(Q7nWaiting, RealClockEndsTheWindow) {
    using namespace std::chrono;
    const auto started = steady_clock::now();
    ASSERT_TRUE(Q7NWAITING(0.05));
    int attempts = 0;
    while (Q7NWAITING()) {
        ++attempts;
        q7n::pauseBeforeRetry();
        ASSERT_LT(steady_clock::now() - started, seconds(5)) << "the window never ended";
    }
    // 50 ms is checked as at least 49 ms on the steady clock, because the window counts whole
    // milliseconds.
    EXPECT_GE(steady_clock::now() - started, milliseconds(49));  // the window counts whole milliseconds
    EXPECT_GT(attempts, 0);
}

// These cases cover default space fill on the right; cutting that keeps the first characters even
// when padding left; use of only the first fill character; a space for an empty fill; the text
// unchanged when the length is no number; empty output for zero or negative lengths; 4.9 taken as
// 4; a non-text treated as empty; and accented letters counted as single characters.
TEST(Q7nFiller, PadsAndCuts) {
    struct Case {
        Value text, length, fill, left;
        QString expected;
    } cases[] = {
        {"abc", 5, Value(), Value(), "abc  "},
        {"abcdef", 3, Value(), Value(), "abc"},
        {"abcdef", 3, Value(), true, "abc"},
        {"7", 4, "0", true, "0007"},
        {"7", 4, "0", false, "7000"},
        {"7", 4, "0x", Value(), "7000"},
        {"7", 3, "", Value(), "7  "},
        {"abc", Value(), "*", Value(), "abc"},
        {"abc", "5", Value(), Value(), "abc"},
        {"abc", 0, Value(), Value(), ""},
        {"abc", -2, Value(), Value(), ""},
        {"abc", 4.9, Value(), Value(), "abc "},
        {Value(), 3, Value(), Value(), "   "},
        {12, 3, Value(), Value(), "   "},
        {Value(), Value(), Value(), Value(), ""},
        {"àè", 3, "ù", true, "ùàè"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Q7NFILLER(c.text, c.length, c.fill, c.left), c.expected)
            << c.text.literal().toStdString() << ", " << c.length.literal().toStdString();
    }
}
