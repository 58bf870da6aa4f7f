/*
 * The installed handler lives in a function-local static, and raiseError turns its answer into an
 * ErrorOutcome. g_trapDepth counts live ErrorTrap objects, so any error raised inside a trap takes
 * the default outcome. Exit hooks collect in another static and run once through endProgram,
 * before the exit.
 */
#include "platform/runtime_error.h"

#include "platform/settings.h"
#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

ErrorHandler& installed() {
    static ErrorHandler h;
    return h;
}

// Counts nested traps; while it is above zero, raiseError never ends the program.
int g_trapDepth = 0;

struct ExitHooks {
    std::vector<std::function<void()>> hooks;
    bool ran = false;
    bool running = false;
};

ExitHooks& exitHooks() {
    static ExitHooks h;
    return h;
}

}  // namespace

ErrorHandler setErrorHandler(ErrorHandler handler) {
    ErrorHandler old = installed();
    installed() = std::move(handler);
    return old;
}

ErrorHandler errorHandler() { return installed(); }

Value callErrorHandler(ErrorRecord& e) {
    // Copy: the handler may install another one while it runs.
    ErrorHandler h = installed();
    return h ? h(e) : defaultErrorHandler(e);
}

ErrorOutcome raiseError(ErrorRecord& e) {
    const Value answer = callErrorHandler(e);
    ErrorOutcome out;
    if (answer.isLogical()) {
        // Example: a true answer for a record that cannot retry falls through. Outside a trap it
        // then ends the program, because a logical answer is never taken as a substitute.
        if (answer.toBool() && e.canRetry) {
            ++e.tries;
            out.action = ErrorOutcome::Action::Retry;
            return out;
        }
        if (!answer.toBool() && (e.canDefault || g_trapDepth > 0)) {
            out.action = ErrorOutcome::Action::Default;
            return out;
        }
    }
    if (g_trapDepth > 0) {
        out.action = ErrorOutcome::Action::Default;
        return out;
    }
    if (e.canSubstitute && !answer.isLogical()) {
        out.action = ErrorOutcome::Action::Substitute;
        out.value = answer;
        return out;
    }
    const QString line = "unrecoverable error: " + describeError(e);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    trace::write(trace::Level::Error, line);
    endProgram(1);
}

Value raiseMemberError(Object* self, const QString& member, bool assignment) {
    ErrorRecord e;
    e.genCode = assignment ? gencode::kNoVariable : gencode::kNoMethod;
    e.subSystem = QStringLiteral("BASE");
    e.subCode = assignment ? 1005 : 1004;
    e.description = assignment ? QStringLiteral("No exported variable") : QStringLiteral("No exported method");
    e.operation = (self ? self->className().toUpper() : QString()) + ':' + member.toUpper();
    e.canSubstitute = true;
    e.args = Value::list({Value::object(self)});
    const ErrorOutcome out = raiseError(e);
    // Inside a trap the outcome is Default, so the member access answers no value.
    return out.action == ErrorOutcome::Action::Substitute ? out.value : Value();
}

QString describeError(const ErrorRecord& e) {
    // Example: severity 2, subsystem "BASE", subcode 1004, description "No exported method",
    // operation "X:Y" and generic 13 give "Error BASE/1004  No exported method: X:Y (generic 13)".
    QString s = QString("%1 %2/%3")
                    .arg(e.severity > 1 ? "Error" : "Warning")
                    .arg(e.subSystem.isEmpty() ? QStringLiteral("???") : e.subSystem)
                    .arg(e.subCode);
    if (!e.description.isEmpty()) s += "  " + e.description;
    if (!e.fileName.isEmpty())
        s += ": " + e.fileName;
    else if (!e.operation.isEmpty())
        s += ": " + e.operation;
    s += QString(" (generic %1").arg(e.genCode);
    if (e.osCode) s += QString(", OS %1").arg(e.osCode);
    s += ')';
    return s;
}

Value defaultErrorHandler(ErrorRecord& e) {
    // Each special case needs its capability flag; without it, the record falls through to ending
    // the program.
    if (e.genCode == gencode::kZeroDivision && e.canSubstitute) return Value(0);
    if (e.genCode == gencode::kLock && e.canRetry) return Value(true);
    if ((e.genCode == gencode::kOpen && e.osCode == kOsSharingViolation && e.canDefault) ||
        (e.genCode == gencode::kAppendLock && e.canDefault)) {
        setNetErr(true);
        return Value(false);
    }
    const QString line = describeError(e);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    trace::write(trace::Level::Error, line);
    endProgram(1);
}

ErrorTrap::ErrorTrap() {
    ++g_trapDepth;
    // The handler records the last error and answers false. Because the depth is already raised,
    // raiseError takes Default even for a record that cannot default.
    m_previous = setErrorHandler([this](ErrorRecord& e) {
        m_caught = true;
        m_last = e;
        return Value(false);
    });
}

ErrorTrap::~ErrorTrap() {
    // Restoring the saved handler lets nested traps unwind in reverse order.
    setErrorHandler(m_previous);
    --g_trapDepth;
}

bool insideErrorTrap() { return g_trapDepth > 0; }

void addExitHook(std::function<void()> hook) { exitHooks().hooks.push_back(std::move(hook)); }

void runExitHooks() {
    ExitHooks& h = exitHooks();
    // running stops a hook that ends the program from running the hooks a second time.
    if (h.ran || h.running) return;
    h.running = true;
    // Index loop: a hook may add another hook, which then runs too.
    for (size_t i = 0; i < h.hooks.size(); ++i) {
        // The hook is copied because a hook that adds another hook may grow the vector and
        // reallocate it.
        auto hook = h.hooks[i];
        if (hook) hook();
    }
    h.running = false;
    h.ran = true;
}

void endProgram(int exitCode) {
    runExitHooks();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(exitCode);
}

void resetExitHooksForTest() {
    exitHooks().hooks.clear();
    exitHooks().ran = false;
}

}  // namespace platform
