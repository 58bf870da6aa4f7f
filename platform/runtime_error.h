// Run-time errors: the error record, the installed handler and the protocol
// between a raiser and the handler, the scoped trap, and the one orderly end
// of the program.
//
// Protocol: the raiser hands the record to the installed handler and acts on
// the answer: true retries (only when the record can retry), false takes the
// default outcome (only when it can default), any other value is the
// operation's result (only when it can substitute). A raiser that can do
// none of these ends the program with exit code 1.
//
// Until the framework installs its own handler, the platform's default
// handler is in force (see defaultErrorHandler). No C++ exception is used:
// errors never unwind through Qt.
#pragma once

#include "platform/value.h"

#include <QString>
#include <functional>

namespace platform {

// Generic codes the program distinguishes.
namespace gencode {
constexpr int kArgument = 1;
constexpr int kZeroDivision = 5;
constexpr int kNoMethod = 13;
constexpr int kNoVariable = 16;
constexpr int kOpen = 21;
constexpr int kWrite = 19;
constexpr int kCreate = 20;
constexpr int kCorruption = 32;
constexpr int kAppendLock = 40;
constexpr int kLock = 41;
constexpr int kFramework = 1000;
}  // namespace gencode

// The operating system's sharing violation code, as tables report it.
constexpr int kOsSharingViolation = 32;

struct ErrorRecord {
    int severity = 2;         // 0 negligible, 1 warning, 2 error, 3 catastrophic
    int genCode = 0;          // kind of failure
    QString subSystem;        // who raised it
    int subCode = 0;          // the raiser's own code
    QString description;
    QString operation;
    QString fileName;
    int osCode = 0;
    bool canRetry = false;
    bool canDefault = false;
    bool canSubstitute = false;
    Value args;               // a list of the operands, or no value
    int tries = 0;            // how many times the raiser has retried
};

using ErrorHandler = std::function<Value(ErrorRecord&)>;

// Installs a handler and answers the one it replaces. An empty handler
// restores the platform's default handler.
ErrorHandler setErrorHandler(ErrorHandler handler);
ErrorHandler errorHandler();

// Calls the installed handler and answers what it answered, without acting
// on it (framework errors: the raiser continues as if nothing happened).
Value callErrorHandler(ErrorRecord& e);

struct ErrorOutcome {
    enum class Action { Retry, Default, Substitute };
    Action action = Action::Default;
    Value value;  // the substitute
    bool retry() const { return action == Action::Retry; }
    bool failed() const { return action == Action::Default; }
};

// Raises the error under the protocol. Never returns when the handler's answer
// cannot be acted upon; inside a trap every error takes the default outcome.
ErrorOutcome raiseError(ErrorRecord& e);

// Raises the error of a member name that an object neither declares nor
// resolves: subsystem "BASE", generic 13 / subcode 1004 ("No exported
// method") on a read, 16 / 1005 ("No exported variable") on an assignment,
// operation "CLASS:MEMBER" in capitals, the object as the one argument. A
// substitute answer is the access's result; otherwise no value.
Value raiseMemberError(Object* self, const QString& member, bool assignment);

// The platform's default handler: division by zero answers 0; a lock failure
// that can retry is retried; an open refused with OS code 32 and a failed
// append lock that can default raise the network-error flag and answer
// false; anything else is written to the trace and standard error and ends
// the program with exit code 1.
Value defaultErrorHandler(ErrorRecord& e);

// One line describing the record (for standard error and the trace).
QString describeError(const ErrorRecord& e);

// "Any run-time error answers false" for the life of the object: swaps the
// handler in and restores the previous one on every path.
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    bool caught() const { return m_caught; }
    const ErrorRecord& last() const { return m_last; }

private:
    ErrorHandler m_previous;
    bool m_caught = false;
    ErrorRecord m_last;
};

bool insideErrorTrap();

// Exit hooks run once, in the order they were added, when the program ends.
void addExitHook(std::function<void()> hook);
// Runs the exit hooks (once per process); safe to call more than once.
void runExitHooks();
// Ends the program in order: exit hooks, then the exit code.
[[noreturn]] void endProgram(int exitCode);
// For tests: forget the hooks already run so that another sequence can run.
void resetExitHooksForTest();

}  // namespace platform
