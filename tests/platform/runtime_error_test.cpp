/*
 * Tests the runtime error protocol. raiseError hands an ErrorRecord to the installed handler, or
 * settles it by default when no handler is set, and turns the answer into a retry, default,
 * substitute or failure outcome. When no allowed action fits, the program ends. The file also
 * covers exit hooks, ErrorTrap scopes and trace output. The handler, the net error flag and trace
 * are process-wide, so each test puts them back.
 */
#include "platform/runtime_error.h"
#include "platform/settings.h"
#include "platform/trace.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
// The three can-flags decide which actions an answer may pick. subSystem is fixed, and description
// and file name are left at their defaults.
ErrorRecord record(int gen, bool retry, bool def, bool subst, int os = 0) {
    ErrorRecord e;
    e.genCode = gen;
    e.canRetry = retry;
    e.canDefault = def;
    e.canSubstitute = subst;
    e.osCode = os;
    e.subSystem = "TEST";
    return e;
}
}  // namespace

TEST(RuntimeError, DefaultHandlerSettlesExpectedErrors) {
    // With no handler set, the default settles these known cases: division by zero substitutes 0,
    // a lock retries, and a sharing violation on open or an append lock takes the default and sets
    // the net error flag.
    setErrorHandler(nullptr);
    struct Case {
        ErrorRecord e;
        ErrorOutcome::Action action;
        bool netErr;
    } cases[] = {
        {record(gencode::kZeroDivision, false, false, true), ErrorOutcome::Action::Substitute, false},
        {record(gencode::kLock, true, true, false), ErrorOutcome::Action::Retry, false},
        {record(gencode::kOpen, false, true, false, kOsSharingViolation), ErrorOutcome::Action::Default, true},
        {record(gencode::kAppendLock, false, true, false), ErrorOutcome::Action::Default, true},
    };
    for (auto& c : cases) {
        // The net error flag is global, so it is cleared before each case to see whether that case
        // alone sets it.
        setNetErr(false);
        const ErrorOutcome out = raiseError(c.e);
        EXPECT_EQ(out.action, c.action) << c.e.genCode;
        EXPECT_EQ(netErr(), c.netErr) << c.e.genCode;
        if (out.action == ErrorOutcome::Action::Substitute) {
            EXPECT_EQ(out.value, Value(0));
        }
    }
    setNetErr(false);
}

TEST(RuntimeErrorDeathTest, OtherErrorsEndTheProgram) {
    // The threadsafe death test style runs the statement in a freshly started child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An open error that is not a sharing violation has no default settlement, so the program
    // prints the description and file name and exits with code 1.
    EXPECT_EXIT(
        {
            ErrorRecord e = record(gencode::kOpen, false, true, false, 2);  // not a sharing violation
            e.description = "Open error";
            e.fileName = "x.dbf";
            raiseError(e);
        },
        testing::ExitedWithCode(1), "Open error: x.dbf");
}

TEST(RuntimeErrorDeathTest, ExitHooksRunOnceInOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Hooks run in the order they were added. When the second hook calls endProgram(3), no hook
    // runs again and the exit code becomes 3 instead of 7.
    EXPECT_EXIT(
        {
            resetExitHooksForTest();
            addExitHook([] { fprintf(stderr, "first;"); });
            addExitHook([] {
                fprintf(stderr, "second;");
                endProgram(3);  // ending again from a hook runs nothing twice
            });
            endProgram(7);
        },
        testing::ExitedWithCode(3), "^first;second;$");
}

TEST(RuntimeErrorDeathTest, UnactionableAnswerEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The answer true asks for a retry, which this record does not allow, so raiseError ends the
    // program with an "unrecoverable" message.
    EXPECT_EXIT(
        {
            setErrorHandler([](ErrorRecord&) { return Value(true); });
            ErrorRecord e = record(99, false, true, false);  // cannot retry
            raiseError(e);
        },
        testing::ExitedWithCode(1), "unrecoverable");
}

TEST(RuntimeError, HandlerProtocol) {
    int calls = 0;
    // Retries error 1 while tries is below 2 and substitutes for anything else. The previous
    // handler is kept so it can be put back.
    auto prev = setErrorHandler([&](ErrorRecord& e) -> Value {
        ++calls;
        if (e.genCode == 1) return e.tries < 2 ? Value(true) : Value(false);
        return Value("substitute");
    });
    ErrorRecord retry = record(1, true, true, false);
    int attempts = 0;
    while (raiseError(retry).retry()) ++attempts;
    // The handler sees tries 0 and 1 and retries, then sees 2 and answers false, so the loop
    // retries twice.
    EXPECT_EQ(attempts, 2);
    ErrorRecord subst = record(2, false, false, true);
    const ErrorOutcome out = raiseError(subst);
    EXPECT_EQ(out.action, ErrorOutcome::Action::Substitute);
    EXPECT_EQ(out.value, Value("substitute"));
    // Three calls come from the retried error and one from the substitute.
    EXPECT_EQ(calls, 4);
    setErrorHandler(prev);
}

TEST(RuntimeError, TrapRestoresHandlerOnEveryPath) {
    int outer = 0;
    setErrorHandler([&](ErrorRecord&) {
        ++outer;
        return Value(true);
    });
    auto run = [](bool early) {
        // Inside the trap, errors are caught instead of going to the outer handler. Its destructor
        // puts the outer handler back on every return path.
        ErrorTrap trap;
        ErrorRecord e = record(99, false, false, false);  // could do nothing without the trap
        // The record allows no action, yet under the trap raiseError answers a failed outcome
        // instead of ending the program.
        const ErrorOutcome out = raiseError(e);
        EXPECT_TRUE(out.failed());
        EXPECT_TRUE(trap.caught());
        EXPECT_EQ(trap.last().genCode, 99);
        if (early) return 1;
        return 2;
    };
    EXPECT_EQ(run(true), 1);
    EXPECT_EQ(run(false), 2);
    // No trap is active after both runs, so error 41 reaches the outer handler, which has been
    // called only this once.
    EXPECT_FALSE(insideErrorTrap());
    ErrorRecord e = record(41, true, false, false);
    EXPECT_TRUE(raiseError(e).retry());
    EXPECT_EQ(outer, 1);
    setErrorHandler(nullptr);
}

TEST(Trace, OffByDefaultCapturedWhenOn) {
    // Tracing starts off, and lazy builds its text only when its level is enabled.
    EXPECT_FALSE(trace::enabled());
    int built = 0;
    trace::lazy(trace::Level::Info, [&] {
        ++built;
        return QString("x");
    });
    EXPECT_EQ(built, 0);
    QStringList lines;
    // Lines go to the callback. At level Info, Debug lines are dropped, and off() stops all
    // output.
    trace::toFunction([&](trace::Level, const QString& l) { lines << l; });
    trace::setLevel(trace::Level::Info);
    trace::write(trace::Level::Info, "one");
    trace::write(trace::Level::Debug, "hidden");
    trace::lazy(trace::Level::Error, [&] {
        ++built;
        return QString("two");
    });
    trace::off();
    trace::write(trace::Level::Error, "after");
    EXPECT_EQ(lines, QStringList({"one", "two"}));
    EXPECT_EQ(built, 1);
}
