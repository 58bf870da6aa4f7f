/*
 * Tests the KVX error system: the handler that KVXERRORSYS installs, the report it writes to
 * kvxerror.log, the box it asks a runner to show, and the record, message and argument-text
 * helpers. The ErrorSys fixture points the program folder at a temporary folder and fixes the
 * clock. It also swaps the box for a runner that records each request and the log text at that
 * moment, then answers from `answer` or a default rule. TearDown clears the runner, handler,
 * folder, clock and network flag, so tests without the fixture see the defaults. The ErrorSysEnd
 * tests run tests/kvx/errorsys_helper.cpp as a second process through runHelper and check its exit
 * code, printed lines and log.
 */
#include "kvx/source/kvx-errorsys.h"

#include "platform/date.h"
#include "platform/ordered_dict.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "tests/support/test_budget.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace platform;

namespace {

// One QApplication for the whole test program: the box needs one alive.
void ensureApplication() {
    // Static because QApplication keeps argc and argv for its whole life; the application is never
    // deleted, so every later test reuses it.
    static int argc = 1;
    static char arg0[] = "kvx_errorsys_tests";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// An unreadable or missing file reads as empty text, so a log that was never written compares
// equal to "".
QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// A TEST/1 record with the given generic code and recovery flags; os 0 means no OS error, and the
// box text then gets no "(DOS Error n)" line.
ErrorRecord record(int gen, bool retry, bool def, bool subst, int os = 0) {
    ErrorRecord e;
    e.genCode = gen;
    e.subSystem = "TEST";
    e.subCode = 1;
    e.canRetry = retry;
    e.canDefault = def;
    e.canSubstitute = subst;
    e.osCode = os;
    return e;
}

// Gives the object argument a class name, shown as "{ KVX_TEST Object }" in the arguments text.
class TestObject : public Object {
public:
    QString className() const override { return QStringLiteral("KVX_TEST"); }
};

// The handler installed, the log in a fresh folder, a fixed clock and a box
// runner that records what it was asked and answers `answer` (Ignore when
// offered, else Retry, by default).
class ErrorSys : public testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        // The log goes into this folder, as kvxerror.log, so each test starts without one.
        setProgramDir(dir.path());
        // Every report's time stamp is therefore 20240315102030045: date, then hours, minutes,
        // seconds and milliseconds.
        setClock([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30, 45)); });
        // Cleared because some settled errors set this flag and the tests check it.
        setNetErr(false);
        KVXERRORSYS();
        // Replaces the box: nothing is shown, and the runner's return value is taken as the
        // pressed button.
        kvx::setErrorBoxRunner([this](const kvx::ErrorBoxRequest& r) {
            requests.push_back(r);
            // Kept per box to prove the report is already in the log when the box comes up.
            logAtBox.push_back(readFile(kvx::errorLogPath()));
            if (onBox) onBox();
            if (answer != QMessageBox::NoButton) return answer;
            // The default answer is never Abort. For example, Abort|Retry gets Retry, so the
            // handler returns instead of ending the test program.
            return r.buttons.testFlag(QMessageBox::Ignore) ? QMessageBox::Ignore : QMessageBox::Retry;
        });
    }
    // The runner is cleared before the handler, and the folder and clock go back to their
    // defaults, so later tests, including those without the fixture, start clean.
    void TearDown() override {
        kvx::setErrorBoxRunner(nullptr);
        setErrorHandler(nullptr);
        setProgramDir(QString());
        setClock(nullptr);
        setNetErr(false);
    }
    QString log() const { return readFile(kvx::errorLogPath()); }

    // Removed with the fixture, together with any log written into it.
    QTemporaryDir dir;
    std::vector<kvx::ErrorBoxRequest> requests;
    // One entry per request, in the same order.
    std::vector<QString> logAtBox;
    // Runs inside the runner, before the answer is chosen, so it can raise further errors while a
    // box is up and can change `answer` for the outer box.
    std::function<void()> onBox;
    // NoButton selects the default rule in the runner.
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
};

// The first report in a new log starts with the dashed heading; a report appended later starts
// with the +===+ line instead (kSecondReport).
const char* const kFirstReport =
    "--------------------- KVX Error Tracing ----------------------\n"
    "Error occurred at..: 20240315102030045\n"
    "Severity ..........: 2\n"
    "Generic code ......: 1000\n"
    "Subsystem Call ....: KVXERR\n"
    "System Code .......: 7003\n"
    "Recovery available.: .F.\n"
    "Retry available....: .F.\n"
    "Description .......: Control name already defined\n"
    "Operation .........: KVX_QOBJ:NEW\n"
    "Arguments .........:  [ 1] = Type: C Val: EDIT1\n"
    "Involved File .....: \n"
    "Dos Error Code ....: 0\n";

// Recovery available follows canDefault and Retry available follows canRetry: here .T. and .F.
const char* const kSecondReport =
    "+============================================================+\n"
    "Error occurred at..: 20240315102030045\n"
    "Severity ..........: 1\n"
    "Generic code ......: 21\n"
    "Subsystem Call ....: DBFNTX\n"
    "System Code .......: 1001\n"
    "Recovery available.: .T.\n"
    "Retry available....: .F.\n"
    "Description .......: Open error\n"
    "Operation .........: \n"
    "Arguments .........: \n"
    "Involved File .....: data/alunni.dbf\n"
    "Dos Error Code ....: 13\n";

}  // namespace

// Errors the handler settles itself: zero division that can substitute gets 0, a lock that can
// retry gets true, and a sharing-violation open or an append lock that can default gets false and
// sets netErr.
TEST_F(ErrorSys, SettledErrorsAnswerWithoutLogOrBox) {
    struct Case {
        ErrorRecord e;
        Value answer;
        bool netErr;
    } cases[] = {
        {record(gencode::kZeroDivision, false, false, true), Value(0), false},
        {record(gencode::kLock, true, false, false), Value(true), false},
        {record(gencode::kOpen, false, true, false, kOsSharingViolation), Value(false), true},
        {record(gencode::kAppendLock, false, true, false), Value(false), true},
    };
    for (auto& c : cases) {
        // Reset for each case, so the netErr check reflects that case alone.
        setNetErr(false);
        const Value got = callErrorHandler(c.e);
        // The kind is checked as well as equality, so the answer must be the same kind of value as
        // expected.
        EXPECT_TRUE(got.sameKind(c.answer) && got == c.answer) << c.e.genCode << " answered " << got.literal().toStdString();
        EXPECT_EQ(netErr(), c.netErr) << c.e.genCode;
    }
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(QFile::exists(kvx::errorLogPath()));
}

// The default runner answers these: Ignore (false) where canDefault offers it, else Retry (true),
// as in the last two cases.
TEST_F(ErrorSys, NearMissesGoToLogAndBox) {
    // Each lacks the one condition that would settle it quietly.
    struct Case {
        ErrorRecord e;
        Value answer;
    } cases[] = {
        {record(gencode::kZeroDivision, false, true, false), Value(false)},            // cannot substitute
        {record(gencode::kLock, false, true, false), Value(false)},                    // cannot retry
        {record(gencode::kOpen, false, true, false, 2), Value(false)},                 // not a sharing violation
        {record(gencode::kOpen, true, false, false, kOsSharingViolation), Value(true)},  // cannot default
        {record(gencode::kAppendLock, true, false, false), Value(true)},               // cannot default
    };
    int n = 0;
    for (auto& c : cases) {
        const Value got = callErrorHandler(c.e);
        ++n;
        EXPECT_TRUE(got.sameKind(c.answer) && got == c.answer) << c.e.genCode << " answered " << got.literal().toStdString();
        EXPECT_EQ(int(requests.size()), n) << c.e.genCode;
        // Reports are appended, so the count grows by one with each case.
        EXPECT_EQ(log().count("Error occurred at..: "), n) << c.e.genCode;
        EXPECT_FALSE(netErr()) << c.e.genCode;
    }
}

// Abort is always offered, Retry only with canRetry and Ignore only with canDefault; Retry answers
// true, Ignore false, and Abort is the default button.
TEST_F(ErrorSys, BoxOffersTheButtonsTheErrorAllowsAndAnswersThem) {
    struct Case {
        bool retry, def;
        QMessageBox::StandardButton pressed;
        QMessageBox::StandardButtons buttons;
        Value answer;
    } cases[] = {
        {true, true, QMessageBox::Retry, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, Value(true)},
        {true, true, QMessageBox::Ignore, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, Value(false)},
        {true, false, QMessageBox::Retry, QMessageBox::Abort | QMessageBox::Retry, Value(true)},
        {false, true, QMessageBox::Ignore, QMessageBox::Abort | QMessageBox::Ignore, Value(false)},
    };
    for (auto& c : cases) {
        // Only requests is cleared: logAtBox keeps all four cases for the check after the loop.
        requests.clear();
        answer = c.pressed;
        ErrorRecord e = record(gencode::kCreate, c.retry, c.def, false, 5);
        e.description = "Create error";
        e.fileName = "x.dbf";
        const Value got = KVXDEFERROR(e);
        EXPECT_TRUE(got.isLogical() && got == c.answer);
        ASSERT_EQ(requests.size(), 1u);
        const kvx::ErrorBoxRequest& r = requests[0];
        EXPECT_EQ(r.title, "KVX error system");
        EXPECT_EQ(r.buttons, c.buttons);
        EXPECT_EQ(r.defaultButton, QMessageBox::Abort);
        // Layout: "Error ", subsystem/subcode, two blanks, the description, ": " and the file,
        // then "(DOS Error n)" on its own line for a nonzero OS code.
        EXPECT_EQ(r.text, "Error TEST/1  Create error: x.dbf\n(DOS Error 5)");
        EXPECT_EQ(r.detailedText, "");
    }
    // The report is written before the box shows, also when the user then
    // retries or ignores.
    for (const QString& atBox : logAtBox) EXPECT_TRUE(atBox.endsWith("Dos Error Code ....: 5\n")) << atBox.toStdString();
}

// With no OS code, description, file or operation, only the heading and its two blanks are left.
TEST_F(ErrorSys, NoOsErrorLineWithoutOsCode) {
    ErrorRecord e = record(gencode::kCreate, false, true, false);
    KVXDEFERROR(e);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "Error TEST/1  ");  // an empty description keeps its two blanks
}

TEST_F(ErrorSys, LogTextOfFirstAndSecondReport) {
    // KVXERRORNEW fills in the description, subsystem KVXERR, generic code 1000 and severity 2 for
    // code 7003.
    ErrorRecord first = KVXERRORNEW(7003, "KVX_QOBJ:NEW", Value::list({"EDIT1"}));
    ASSERT_TRUE(KVXERRORLOG(first));
    EXPECT_EQ(log(), QString(kFirstReport));

    // canDefault is true and canRetry false, so the two availability lines read .T. and .F.
    ErrorRecord second = record(gencode::kOpen, false, true, false, 13);  // Recovery and Retry differ
    second.severity = 1;
    second.subSystem = "DBFNTX";
    second.subCode = 1001;
    second.description = "Open error";
    second.fileName = "data/alunni.dbf";
    ASSERT_TRUE(KVXERRORLOG(second));
    EXPECT_EQ(log(), QString(kFirstReport) + kSecondReport);
}

// With a folder named kvxerror.log in the log's place, KVXERRORLOG fails and returns false.
// KVXDEFERROR still asks for the box, and the default runner answers Ignore, which gives false.
TEST_F(ErrorSys, LogThatCannotBeWrittenStillShowsTheBox) {
    // A folder in the log file's place: it can be neither opened nor created.
    ASSERT_TRUE(QDir(dir.path()).mkdir("kvxerror.log"));
    ErrorRecord e = record(gencode::kCreate, false, true, false);
    EXPECT_FALSE(KVXERRORLOG(e));
    EXPECT_EQ(KVXDEFERROR(e), Value(false));
    EXPECT_EQ(requests.size(), 1u);
}

// Errors raised from inside the box are still settled without a box. The request count stays at 1,
// and the append lock still sets netErr.
TEST_F(ErrorSys, SettledErrorsStillAnswerWhileTheBoxIsUp) {
    std::vector<Value> inner;
    onBox = [&inner] {
        ErrorRecord zero = record(gencode::kZeroDivision, false, false, true);
        ErrorRecord lock = record(gencode::kLock, true, false, false);
        ErrorRecord append = record(gencode::kAppendLock, false, true, false);
        inner = {callErrorHandler(zero), callErrorHandler(lock), callErrorHandler(append)};
    };
    ErrorRecord e = record(gencode::kCreate, false, true, false);
    EXPECT_EQ(callErrorHandler(e), Value(false));
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner[0], Value(0));
    EXPECT_EQ(inner[1], Value(true));
    EXPECT_EQ(inner[2], Value(false));
    EXPECT_TRUE(netErr());
    EXPECT_EQ(requests.size(), 1u);
}

// An error raised while the box of another is up gets a box of its own; each
// answer goes to its own error.
TEST_F(ErrorSys, AnErrorWhileABoxIsUpGetsABoxOfItsOwn) {
    // Trace: the first box pushes request 1 and runs onBox, which sets Ignore and raises TEST/2.
    // That pushes request 2; onBox returns at once, Ignore gives false. Retry is then restored, so
    // the first error gets true.
    Value inner;
    onBox = [&] {
        if (requests.size() != 1) return;
        answer = QMessageBox::Ignore;
        ErrorRecord second = record(gencode::kCreate, true, true, false);
        second.subCode = 2;
        inner = callErrorHandler(second);
        answer = QMessageBox::Retry;
    };
    ErrorRecord first = record(gencode::kCreate, true, true, false);
    EXPECT_EQ(callErrorHandler(first), Value(true));
    EXPECT_EQ(inner, Value(false));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].text.startsWith("Error TEST/1")) << requests[0].text.toStdString();
    EXPECT_TRUE(requests[1].text.startsWith("Error TEST/2")) << requests[1].text.toStdString();
    EXPECT_EQ(log().count("Error occurred at..: "), 2);
}

// No runner: the handler shows a real QMessageBox, and the poll timer answers it from within the
// box's own event loop.
TEST_F(ErrorSys, RealModalBoxIsAnsweredByItsButton) {
    kvx::setErrorBoxRunner(nullptr);
    struct Seen {
        bool found = false;
        QString title, text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton def = QMessageBox::NoButton;
        QMessageBox::Icon icon = QMessageBox::Warning;
        Qt::TextFormat format = Qt::AutoText;
    } seen;
    // Answers the box once it is up; stops looking at the test's deadline.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        // If several boxes are visible, the last one found is the one answered.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        if (!box) {
            // Gives up at the test's deadline so the timer does not keep running;
            // ASSERT_TRUE(seen.found) then fails the test.
            if (testsupport::testDeadline().hasExpired()) poll.stop();
            return;
        }
        poll.stop();
        seen.found = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.buttons = box->standardButtons();
        // Maps the default push button back to its StandardButton value.
        seen.def = box->standardButton(box->defaultButton());
        seen.icon = box->icon();
        seen.format = box->textFormat();
        box->button(QMessageBox::Ignore)->click();
    });
    poll.start();

    ErrorRecord e = record(gencode::kCreate, true, true, false, 5);
    // Markup that has to come out unchanged, because the box uses plain text.
    e.description = "<b>not bold</b>";
    EXPECT_EQ(KVXDEFERROR(e), Value(false));
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.title, "KVX error system");
    EXPECT_EQ(seen.text, "Error TEST/1  <b>not bold</b>\n(DOS Error 5)");
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.buttons, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
    EXPECT_EQ(seen.def, QMessageBox::Abort);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    // topLevelWidgets also lists hidden widgets, so a count of 0 means the box no longer exists
    // once KVXDEFERROR returns.
    EXPECT_EQ(QApplication::topLevelWidgets().count(), 0);
}

// Codes 7000 to 7009 get fixed descriptions; only 7000 takes a description from the caller.
// Unknown codes such as 6999 and 7010 get an empty one. Every record gets KVXERR, 1000, severity 2
// and no recovery flags.
TEST(ErrorSysRecords, FrameworkErrorRecords) {
    struct Case {
        int code;
        QString description;
        QString expected;
    } cases[] = {
        {7000, "", "KVX generic error"},
        {7000, "Caller's text", "Caller's text"},
        {7001, "ignored", "KVX is not started"},
        {7002, "", "KVX already started"},
        {7003, "", "Control name already defined"},
        {7004, "", "Message not found"},
        {7005, "", "KVXMAINWINDOW already defined"},
        {7006, "", "KVXMAINWINDOW is NOT defined"},
        {7007, "", "Valid parent required"},
        {7008, "", "KVXWINDOW doesn't require parent"},
        {7009, "", "KVXCHILDWINDOW requires parent"},
        {7010, "ignored", ""},
        {6999, "", ""},
    };
    for (const auto& c : cases) {
        const ErrorRecord e = KVXERRORNEW(c.code, "OP", Value(), c.description);
        EXPECT_EQ(e.description, c.expected) << c.code;
        EXPECT_EQ(e.subCode, c.code);
        EXPECT_EQ(e.subSystem, "KVXERR");
        EXPECT_EQ(e.genCode, 1000);
        EXPECT_EQ(e.severity, 2);
        EXPECT_EQ(e.operation, "OP");
        EXPECT_FALSE(e.canRetry || e.canDefault || e.canSubstitute);
    }
    // With no arguments the record is the generic 7000 error.
    EXPECT_EQ(KVXERRORNEW().subCode, 7000);
    EXPECT_EQ(KVXERRORNEW().description, "KVX generic error");

    // Arguments: a list as it is, a text as a list of one, anything else left out.
    const Value list = Value::list({1, "a"});
    // A list is kept as it is, a single text becomes a one-item list, and a number gives nil.
    EXPECT_EQ(KVXERRORNEW(7003, "", list).args, list);
    const Value one = KVXERRORNEW(7003, "", "EDIT1").args;
    ASSERT_TRUE(one.isList());
    ASSERT_EQ(one.listPtr()->size(), 1u);
    EXPECT_EQ(one.listPtr()->at(0), Value("EDIT1"));
    EXPECT_TRUE(KVXERRORNEW(7003, "", 12).args.isNil());
}

// Severity 2 or more reads "Error", lower reads "Warning". After ": " comes the file if there is
// one, else the operation, else nothing.
TEST(ErrorSysRecords, Message) {
    auto make = [](int severity, const QString& sub, const QString& desc, const QString& file, const QString& op) {
        ErrorRecord e;
        e.severity = severity;
        e.subSystem = sub;
        e.subCode = 21;
        e.description = desc;
        e.fileName = file;
        e.operation = op;
        return e;
    };
    struct Case {
        ErrorRecord e;
        QString expected;
    } cases[] = {
        {KVXERRORNEW(7003, "KVX_QOBJ:NEW"), "Error KVXERR/7003  Control name already defined: KVX_QOBJ:NEW"},
        {make(3, "DBFNTX", "Open error", "a.dbf", "DBUSEAREA"), "Error DBFNTX/21  Open error: a.dbf"},
        {make(2, "DBFNTX", "Open error", "", "DBUSEAREA"), "Error DBFNTX/21  Open error: DBUSEAREA"},
        {make(1, "BASE", "Note", "", ""), "Warning BASE/21  Note"},
        {make(0, "", "", "", ""), "Warning ?\?\?/21  "},
        {KVXERRORNEW(7010, "OP"), "Error KVXERR/7010  : OP"},  // no description: the blanks stay
    };
    for (const auto& c : cases) EXPECT_EQ(KVXERRORMESSAGE(c.e), c.expected);
}

// Each item reads " [n] = Type: X Val: v", with the index padded to two places. Integers are
// padded to ten characters: 1 gets nine blanks, and 1234567890123 is longer, so it stays as is.
// For -1.25 the integer part is padded. Nil shows only "Type: U".
TEST(ErrorSysRecords, ArgumentsText) {
    auto obj = std::make_shared<TestObject>();
    Array ten;
    // Ten items, so the last index fills both places: "[10]".
    for (int i = 1; i <= 10; ++i) ten.push_back(i);
    const Value dict = Value::dict();
    dict.dictPtr()->set("a", 1);
    struct Case {
        Value args;
        QString expected;
    } cases[] = {
        {Value::list({"abc", 12, Value()}), " [ 1] = Type: C Val: abc [ 2] = Type: N Val:         12 [ 3] = Type: U"},
        {Value(), ""},
        {Value("abc"), ""},
        {Value::list(), ""},
        {Value::list({true, false}), " [ 1] = Type: L Val: .T. [ 2] = Type: L Val: .F."},
        {Value::list({Value(Decimal::fromParts(-125, 2)), 1234567890123LL}),
         " [ 1] = Type: N Val:         -1.25 [ 2] = Type: N Val: 1234567890123"},
        {Value::list({Date::fromYmd(2024, 3, 5), Date()}), " [ 1] = Type: D Val: 0d20240305 [ 2] = Type: D Val: 0d00000000"},
        {Value::list({Value::list({1, 2}), dict}),
         " [ 1] = Type: A Val: { Array of 2 Items } [ 2] = Type: H Val: { Hash of 1 Items }"},
        {Value::list({Value::object(obj), Value::block([](const Array&) { return Value(); })}),
         " [ 1] = Type: O Val: { KVX_TEST Object } [ 2] = Type: B Val: {|| ... }"},
        {Value::list({Value::pointer(nullptr), Value::symbol("MAIN")}), " [ 1] = Type: P Val: <pointer> [ 2] = Type: S Val: @MAIN()"},
        {Value::list(ten), " [ 1] = Type: N Val:          1 [ 2] = Type: N Val:          2 [ 3] = Type: N Val:          3"
                           " [ 4] = Type: N Val:          4 [ 5] = Type: N Val:          5 [ 6] = Type: N Val:          6"
                           " [ 7] = Type: N Val:          7 [ 8] = Type: N Val:          8 [ 9] = Type: N Val:          9"
                           " [10] = Type: N Val:         10"},
    };
    for (const auto& c : cases) {
        ErrorRecord e;
        e.args = c.args;
        // Only args is set; the rest of the record plays no part in this text.
        EXPECT_EQ(KVXERRARG2STRING(e), c.expected) << c.args.literal().toStdString();
    }
}

// Checks that raiseFrameworkError calls the installed handler and returns once it answers.
TEST(ErrorSysRecords, RaiserContinuesAfterTheHandler) {
    std::vector<ErrorRecord> seen;
    // setErrorHandler returns the previous handler, which is put back right after the raise.
    auto previous = setErrorHandler([&seen](ErrorRecord& e) {
        seen.push_back(e);
        return Value(true);
    });
    kvx::raiseFrameworkError(7007, "KVX_STATUSBAR:NEW", Value::list({Value()}));
    setErrorHandler(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].subCode, 7007);
    EXPECT_EQ(seen[0].operation, "KVX_STATUSBAR:NEW");
    // The one nil argument shows as its type alone.
    EXPECT_EQ(KVXERRARG2STRING(seen[0]), " [ 1] = Type: U");
}

// The end of the program, in a second process (tests/kvx/errorsys_helper.cpp).
namespace {
// What one helper run left behind, read after it ended.
struct HelperRun {
    // -1 means the helper was killed at the deadline; -2 means it did not exit normally.
    int exitCode = -1;
    QString out;  // the helper's own lines (standard output)
    QString err;  // Qt's and X's warnings, apart so they never split those lines
    QString log;
    // Both streams, for failure messages.
    std::string both() const { return (out + QStringLiteral("--- stderr ---\n") + err).toStdString(); }
};

// The helper's watchdog ends it, saying so, a little before the test's
// deadline: a helper that is only slow to start (a loaded machine, the
// sanitizers) is waited for.
HelperRun runHelper(const QString& mode) {
    // The helper's program folder: its kvxerror.log lands here and is read before the folder is
    // removed on return.
    QTemporaryDir dir;
    HelperRun run;
    QProcess p;
    const QDeadlineTimer deadline = testsupport::testDeadline();
    const qint64 left = deadline.remainingTime();
    // Example: with 60000 ms left the watchdog gets 55000, with 8000 it gets 6000, and with 1000
    // it gets 750, raised to the 1000 floor.
    const qint64 watchdog = std::max<qint64>(1000, left - std::min<qint64>(left / 4, 5000));
    // Arguments: mode, program folder, watchdog in milliseconds.
    p.start(QStringLiteral(KVX_ERRORSYS_HELPER), {mode, dir.path(), QString::number(watchdog)});
    // A helper still running at the deadline is killed and the run comes back with exit code -1
    // and no output.
    if (!p.waitForFinished(int(deadline.remainingTime()))) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    run.log = readFile(dir.filePath("kvxerror.log"));
    return run;
}
}  // namespace

TEST(ErrorSysEnd, UnhandledFrameworkErrorAbortsWithExitCode1) {
    // A real box answered with Abort from the event loop.
    const HelperRun run = runHelper("abort");
    EXPECT_EQ(run.exitCode, 1) << run.both();
    // The framework error 7003 that the helper raised is in the report.
    EXPECT_TRUE(run.log.contains("System Code .......: 7003\n"));
    EXPECT_TRUE(run.log.contains("Subsystem Call ....: KVXERR\n"));
    EXPECT_TRUE(run.out.contains("box: Abort only\n")) << run.both();
    // Windows close first, then the exit hooks run; the raiser never goes on.
    const int closed = run.out.indexOf("window closed");
    // The window's close line must come before the exit hook's.
    const int hook = run.out.indexOf("exit hook");
    EXPECT_TRUE(closed >= 0 && hook > closed) << run.both();
    EXPECT_FALSE(run.out.contains("continued"));
}

// Each mode ends with code 1 and the exit hook, and the raiser never goes on.
TEST(ErrorSysEnd, OtherWaysToTheEnd) {
    struct Case {
        const char* mode;
        int reports;
        int boxes;
    } cases[] = {
        {"noapp", 1, 0},    // no QApplication: no box, the program ends
        {"nested", 2, 2},   // an error while the box is up: its own box, Abort only
        {"deleted", 1, 1},  // the box deleted while its loop runs counts as Abort
        {"hidden", 1, 1},   // the box hidden by its own show: no loop waits, Abort
    };
    for (const auto& c : cases) {
        const HelperRun run = runHelper(c.mode);
        EXPECT_EQ(run.exitCode, 1) << c.mode << ": " << run.both();
        EXPECT_EQ(run.log.count("System Code .......: "), c.reports) << c.mode;
        EXPECT_TRUE(run.out.contains("exit hook")) << c.mode;
        EXPECT_FALSE(run.out.contains("continued")) << c.mode << ": " << run.both();
        // Counts every "box" substring: "box deleted" and "box hidden" count once each, nested
        // prints "box" twice, and noapp prints none.
        EXPECT_EQ(run.out.count("box"), c.boxes) << c.mode << ": " << run.both();
    }
}

// The shut-down procedure raises an error when the last window closes: one
// box and one report for it, however the box is answered, and the answer
// counts (Ignore: the program ends as a closed last window ends it).
TEST(ErrorSysEnd, AnErrorOfTheShutDownProcedureGetsOneBox) {
    // Ignore lets the raiser print "continued" and the program end with 0; Abort ends it with 1.
    struct Case {
        const char* mode;
        int exitCode;
        bool continued;
    } cases[] = {{"shutdown-ignore", 0, true}, {"shutdown-abort", 1, false}};
    for (const auto& c : cases) {
        const HelperRun run = runHelper(c.mode);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.mode << ": " << run.both();
        // "box\n" matches only the plain lines from answerEveryBox.
        EXPECT_EQ(run.out.count("box\n"), 1) << c.mode << ": " << run.both();
        EXPECT_EQ(run.out.count("shut-down procedure"), 1) << c.mode << ": " << run.both();
        EXPECT_EQ(run.log.count("System Code .......: "), 1) << c.mode;
        EXPECT_EQ(run.out.contains("continued"), c.continued) << c.mode << ": " << run.both();
    }
}

// A quit while the box is up answers nothing: the box waits for its button,
// and the quit then ends the loop with its own code. The last window closed
// by code meanwhile is the same quit (Qt's own, which would close every
// window, the box too).
TEST(ErrorSysEnd, AQuitWhileTheBoxIsUpLeavesItWaiting) {
    // Both modes end with 0 after the box is answered with Ignore.
    for (const char* mode : {"quit", "close"}) {
        const HelperRun run = runHelper(mode);
        EXPECT_EQ(run.exitCode, 0) << mode << ": " << run.both();
        // The order shows that the box outlived the quit, the Ignore let the raiser go on, and
        // only then did the loop end.
        EXPECT_TRUE(run.out.contains("box still up\ncontinued\nloop ended\n")) << mode << ": " << run.both();
        EXPECT_EQ(run.log.count("System Code .......: "), 1) << mode;
    }
}

// A plain box, or a window of its own, shown by the shut-down procedure:
// its closing is no new last window closing, so the procedure runs once and
// the program ends.
TEST(ErrorSysEnd, AWindowOfTheShutDownProcedureRunsItOnce) {
    // MSGINFO's box is answered with Ok and prints one "box"; the procedure's own window is no
    // QMessageBox, so it prints none.
    struct Case {
        const char* mode;
        int boxes;
    } cases[] = {{"shutdown-info", 1}, {"shutdown-window", 0}};
    for (const auto& c : cases) {
        const HelperRun run = runHelper(c.mode);
        EXPECT_EQ(run.exitCode, 0) << c.mode << ": " << run.both();
        EXPECT_EQ(run.out.count("shut-down procedure"), 1) << c.mode << ": " << run.both();
        EXPECT_EQ(run.out.count("box\n"), c.boxes) << c.mode << ": " << run.both();
        EXPECT_TRUE(run.out.contains("loop ended\n")) << c.mode << ": " << run.both();
    }
}
