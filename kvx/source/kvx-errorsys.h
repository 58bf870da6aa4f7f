// The framework's error system: the program's handler of run-time errors.
//
// KVXERRORSYS() installs KVXDEFERROR as the handler. It settles the errors a
// running program expects (a division by zero answers 0, a retryable lock
// failure is retried, an open refused because another program holds the
// table and a failed append lock raise the network-error flag and answer
// false). Every other error is appended to "kvxerror.log" in the program
// folder and shown in the box "KVX error system": Retry answers true, Ignore
// false, Abort closes every window and ends the program with exit code 1.
//
// It also builds the records of the framework's own errors (subsystem
// "KVXERR", generic code 1000, subcodes 7000 to 7009); raiseFrameworkError
// hands one to the installed handler and lets the raiser continue.
#pragma once

#include "platform/runtime_error.h"
#include "platform/value.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

// Installs KVXDEFERROR as the run-time error handler.
void KVXERRORSYS();

// The handler; answers true (retry), false (take the default) or 0 (the
// result of a division by zero). Does not return when the error ends the
// program.
platform::Value KVXDEFERROR(platform::ErrorRecord& e);

// A framework error record (not raised). The description is the code's own
// text; for 7000 it is `description`, or "KVX generic error" when that is
// empty. Arguments: a list is taken as it is, a text as a list of one, any
// other kind is left out.
platform::ErrorRecord KVXERRORNEW(int subCode = 7000, const QString& operation = QString(),
                                  const platform::Value& args = platform::Value(),
                                  const QString& description = QString());

// "Error KVXERR/7003  Control name already defined: KVX_QOBJ:NEW"
QString KVXERRORMESSAGE(const platform::ErrorRecord& e);

// Appends the report to the log file; answers false when the file could not
// be opened, created or written.
bool KVXERRORLOG(const platform::ErrorRecord& e);

// Shows the box modally and answers the button chosen (Abort, Retry or
// Ignore; Abort when the box went away otherwise). `osErrorText` is shown on
// its own line under the message when not empty.
QMessageBox::StandardButton KVXERRORSHOWBOX(const QString& message, const QString& osErrorText,
                                            const platform::ErrorRecord& e);

// The call-stack lines of the report. Compiled code here has no procedure
// names or line numbers to give, so the list is empty.
QStringList KVXERRORSTACK();

// " [ 1] = Type: C Val: abc [ 2] = Type: N Val:         12 [ 3] = Type: U";
// empty when the arguments are not a list.
QString KVXERRARG2STRING(const platform::ErrorRecord& e);

namespace kvx {

// Subcodes of the framework's errors.
namespace errcode {
constexpr int kGeneric = 7000;
constexpr int kNotStarted = 7001;
constexpr int kAlreadyStarted = 7002;
constexpr int kNameDefined = 7003;
constexpr int kMessageNotFound = 7004;
constexpr int kMainWindowDefined = 7005;
constexpr int kMainWindowNotDefined = 7006;
constexpr int kParentRequired = 7007;
constexpr int kWindowNoParent = 7008;
constexpr int kChildWindowNeedsParent = 7009;
}  // namespace errcode

// The description of a framework subcode; empty for a code outside 7001..7009
// (7000 carries the caller's text).
QString frameworkErrorDescription(int subCode);

// Builds the record (KVXERRORNEW) and hands it to the installed handler; the
// caller then goes on as if nothing happened. `args` is normally a list
// holding the offending value.
void raiseFrameworkError(int subCode, const QString& operation, const platform::Value& args = platform::Value());

// Full path of the error log: "kvxerror.log" in the program folder.
QString errorLogPath();

// What the box shows; a runner shows it and answers the button chosen.
struct ErrorBoxRequest {
    QString title;
    QString text;
    QString detailedText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::Abort;
};
using ErrorBoxRunner = std::function<QMessageBox::StandardButton(const ErrorBoxRequest&)>;

// Replaces the runner of the box (tests answer it without a person) and
// answers the previous one; an empty runner restores the real modal box.
ErrorBoxRunner setErrorBoxRunner(ErrorBoxRunner runner);

}  // namespace kvx
