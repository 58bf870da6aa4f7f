#include "kvx/source/kvx-errorsys.h"

#include "kvx/source/kvx-abstractwin.h"

#include "platform/date.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThread>

#include <unistd.h>

using platform::ErrorRecord;
using platform::Value;

namespace {

const QString kSubsystem = QStringLiteral("KVXERR");
const QString kBoxTitle = QStringLiteral("KVX error system");
const char* const kLineEnd = "\n";

kvx::ErrorBoxRunner& boxRunner() {
    static kvx::ErrorBoxRunner r;
    return r;
}

// Boxes up, one inside the other: an error raised while a box is up gets a
// box of its own, up to a bound; past it (an error raised on every event
// pass) the error is logged and ends the program.
int g_boxesShowing = 0;
constexpr int kBoxesAtMost = 8;
// True once the program is on its way out (windows being closed).
bool g_ending = false;

// The QApplication, when one is alive and this is its thread (widgets live
// on that thread only).
QApplication* liveApplication() {
    if (QCoreApplication::closingDown()) return nullptr;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread() ? app : nullptr;
}

// Closes every window, tells the event loop to exit with code 1, then ends
// the program in order (exit hooks, exit code 1). An error raised while the
// windows close goes straight to the end.
[[noreturn]] void abortProgram() {
    if (!g_ending) {
        g_ending = true;
        if (liveApplication()) {
            QApplication::closeAllWindows();
            QCoreApplication::exit(1);
        }
    }
    platform::endProgram(1);
}

QString yesNo(bool b) { return b ? QStringLiteral(".T.") : QStringLiteral(".F."); }

QMessageBox::StandardButton runRealBox(const kvx::ErrorBoxRequest& request) {
    // The focus goes back once the box is gone (see FocusReturn).
    const kvx::FocusReturn focusReturn(nullptr);
    // On the heap and watched: the box may be deleted while its loop runs.
    QPointer<QMessageBox> box = new QMessageBox;
    box->setWindowTitle(request.title);
    box->setIcon(QMessageBox::NoIcon);
    // Descriptions and file names come from data: never rich text.
    box->setTextFormat(Qt::PlainText);
    box->setText(request.text);
    box->setDetailedText(request.detailedText);
    box->setStandardButtons(request.buttons);
    box->setDefaultButton(request.defaultButton);
    // Its closing is no last window closing: that would run the shut-down
    // procedure again, whose error brought the box up.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    int answer = 0;
    // A quit meanwhile is no answer: the box waits for its button.
    const bool ran =
        kvx::runNestedLoop([&box, &answer] { answer = box->exec(); },
                           [&box] { return box.isNull() || !box->isVisible(); }, box.data(), kvx::QuitEnds::NotTheWait);
    if (!box) return QMessageBox::Abort;
    // Hidden by its show, Qt refused a nested loop or a quit ended it: what
    // it was finished with.
    if (!ran) answer = box->result();
    delete box.data();
    switch (answer) {
    case QMessageBox::Retry: return QMessageBox::Retry;
    case QMessageBox::Ignore: return QMessageBox::Ignore;
    default: return QMessageBox::Abort;
    }
}

}  // namespace

void KVXERRORSYS() { platform::setErrorHandler(&KVXDEFERROR); }

Value KVXDEFERROR(ErrorRecord& e) {
    using namespace platform::gencode;
    if (e.genCode == kZeroDivision && e.canSubstitute) return Value(0);
    if (e.genCode == kLock && e.canRetry) return Value(true);
    if ((e.genCode == kOpen && e.osCode == platform::kOsSharingViolation && e.canDefault) ||
        (e.genCode == kAppendLock && e.canDefault)) {
        platform::setNetErr(true);
        return Value(false);
    }

    const QString message = KVXERRORMESSAGE(e);
    const QString osText = e.osCode != 0 ? QStringLiteral("(DOS Error %1)").arg(e.osCode) : QString();
    KVXERRORLOG(e);

    if (g_boxesShowing >= kBoxesAtMost || g_ending) abortProgram();
    if (liveApplication()) {
        ++g_boxesShowing;
        const QMessageBox::StandardButton button = KVXERRORSHOWBOX(message, osText, e);
        --g_boxesShowing;
        if (button == QMessageBox::Retry && e.canRetry) return Value(true);
        if (button == QMessageBox::Ignore && e.canDefault) return Value(false);
    }
    abortProgram();
}

ErrorRecord KVXERRORNEW(int subCode, const QString& operation, const Value& args, const QString& description) {
    ErrorRecord e;
    e.severity = 2;
    e.genCode = platform::gencode::kFramework;
    e.subSystem = kSubsystem;
    e.subCode = subCode;
    if (subCode == kvx::errcode::kGeneric)
        e.description = description.isEmpty() ? kvx::frameworkErrorDescription(kvx::errcode::kGeneric) : description;
    else
        e.description = kvx::frameworkErrorDescription(subCode);
    e.operation = operation;
    if (args.isList())
        e.args = args;
    else if (args.isText())
        e.args = Value::list({args});
    e.canRetry = false;
    e.canDefault = false;
    e.canSubstitute = false;
    return e;
}

QString KVXERRORMESSAGE(const ErrorRecord& e) {
    QString s = e.severity > 1 ? QStringLiteral("Error ") : QStringLiteral("Warning ");
    s += e.subSystem.isEmpty() ? QStringLiteral("???") : e.subSystem;
    s += '/' + QString::number(e.subCode);
    s += "  " + e.description;  // always a text, even an empty one
    if (!e.fileName.isEmpty())
        s += ": " + e.fileName;
    else if (!e.operation.isEmpty())
        s += ": " + e.operation;
    return s;
}

bool KVXERRORLOG(const ErrorRecord& e) {
    QFile file(kvx::errorLogPath());
    // Append mode: every write lands at the end, also with another process
    // writing to the same log.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) return false;

    QString text;
    auto line = [&text](const QString& s) { text += s + kLineEnd; };
    if (file.size() > 0)
        line('+' + QString(60, '=') + '+');
    else
        line(QString(21, '-') + QStringLiteral(" KVX Error Tracing ") + QString(22, '-'));
    line("Error occurred at..: " + platform::Timestamp::now().digits());
    line("Severity ..........: " + QString::number(e.severity));
    line("Generic code ......: " + QString::number(e.genCode));
    line("Subsystem Call ....: " + e.subSystem);
    line("System Code .......: " + QString::number(e.subCode));
    line("Recovery available.: " + yesNo(e.canDefault));
    line("Retry available....: " + yesNo(e.canRetry));
    line("Description .......: " + e.description);
    line("Operation .........: " + e.operation);
    line("Arguments .........: " + KVXERRARG2STRING(e));
    for (const QString& s : KVXERRORSTACK()) line(s);
    line("Involved File .....: " + e.fileName);
    line("Dos Error Code ....: " + QString::number(e.osCode));

    // One write, so that reports of two processes never interleave.
    const QByteArray bytes = text.toUtf8();
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (written) ::fsync(file.handle());
    file.close();
    return written;
}

QMessageBox::StandardButton KVXERRORSHOWBOX(const QString& message, const QString& osErrorText,
                                            const ErrorRecord& e) {
    kvx::ErrorBoxRequest request;
    request.title = kBoxTitle;
    for (const QString& s : KVXERRORSTACK()) request.detailedText += s + kLineEnd;
    request.text = message;
    if (!osErrorText.isEmpty()) request.text += kLineEnd + osErrorText;
    request.buttons = QMessageBox::Abort;
    if (e.canRetry) request.buttons |= QMessageBox::Retry;
    if (e.canDefault) request.buttons |= QMessageBox::Ignore;
    request.defaultButton = QMessageBox::Abort;

    // A copy: the runner may replace itself.
    const kvx::ErrorBoxRunner runner = boxRunner();
    const QMessageBox::StandardButton answer = runner ? runner(request) : runRealBox(request);
    // Only a button the box offered counts; anything else is Abort.
    if (answer != QMessageBox::Abort && request.buttons.testFlag(answer)) return answer;
    return QMessageBox::Abort;
}

QStringList KVXERRORSTACK() { return QStringList(); }

QString KVXERRARG2STRING(const ErrorRecord& e) {
    const auto list = e.args.isList() ? e.args.listRef() : nullptr;
    if (!list) return QString();
    QString s;
    int position = 0;
    for (const Value& v : *list) {
        s += " [" + QString::number(++position).rightJustified(2) + "] = Type: " + v.typeLetter();
        if (!v.isNil()) s += " Val: " + v.logText();
    }
    return s;
}

namespace kvx {

QString frameworkErrorDescription(int subCode) {
    switch (subCode) {
    case errcode::kGeneric: return QStringLiteral("KVX generic error");
    case errcode::kNotStarted: return QStringLiteral("KVX is not started");
    case errcode::kAlreadyStarted: return QStringLiteral("KVX already started");
    case errcode::kNameDefined: return QStringLiteral("Control name already defined");
    case errcode::kMessageNotFound: return QStringLiteral("Message not found");
    case errcode::kMainWindowDefined: return QStringLiteral("KVXMAINWINDOW already defined");
    case errcode::kMainWindowNotDefined: return QStringLiteral("KVXMAINWINDOW is NOT defined");
    case errcode::kParentRequired: return QStringLiteral("Valid parent required");
    case errcode::kWindowNoParent: return QStringLiteral("KVXWINDOW doesn't require parent");
    case errcode::kChildWindowNeedsParent: return QStringLiteral("KVXCHILDWINDOW requires parent");
    default: return QString();
    }
}

void raiseFrameworkError(int subCode, const QString& operation, const Value& args) {
    ErrorRecord e = KVXERRORNEW(subCode, operation, args);
    // A handler that shows a box runs callbacks in its loop: what they
    // delete goes once the raiser has seen the answer.
    const DeletionGuard deferDeletes;
    platform::callErrorHandler(e);
}

QString errorLogPath() { return platform::programDir() + QStringLiteral("kvxerror.log"); }

ErrorBoxRunner setErrorBoxRunner(ErrorBoxRunner runner) {
    ErrorBoxRunner old = boxRunner();
    boxRunner() = std::move(runner);
    return old;
}

}  // namespace kvx
