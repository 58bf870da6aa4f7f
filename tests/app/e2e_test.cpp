// End to end: the real executable under Xvfb. Boxes are answered as a
// person would, by xdotool pressing Enter on them from this (separate)
// process; then the exit code and what was or was not written are checked.
// Screenshots of what the program shows are saved as build artefacts.
#include "tests/app/shell_test_support.h"

#include "app/oop000.h"
#include "models/alunni.h"
#include "models/movim.h"
#include "models/piacon.h"
#include "models/raccolta.h"
#include "models/ripardet.h"
#include "models/table-classes.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "tests/support/test_budget.h"
#include "zbtlib/zbtops.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace {

const QString kBin = QStringLiteral(FONDO_BIN_DIR);
const QString kArtefacts = QStringLiteral(FONDO_ARTEFACT_DIR);

using testsupport::stepDeadline;

// The longest one step waits (a window to come up, a key run), or less when
// the test's own deadline comes first: it only bounds a failing run. A test
// may set a shorter one for itself.
qint64 gStepMs = 60000;

// Failures are printed as they come, not lost in a buffer when ctest stops
// a test at its timeout.
const bool kLineBuffered = [] { return std::setvbuf(stdout, nullptr, _IOLBF, 0) == 0; }();

// A private X server of the given size, on a display number it picks itself.
class Xvfb {
public:
    explicit Xvfb(const QString& size) {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        const QDeadlineTimer deadline = stepDeadline(15000);
        while (!m_server.canReadLine() && !deadline.hasExpired() && m_server.state() != QProcess::NotRunning)
            m_server.waitForReadyRead(200);
        const QByteArray line = m_server.readLine().trimmed();
        if (!line.isEmpty()) m_display = QStringLiteral(":") + QString::fromLatin1(line);
    }
    ~Xvfb() {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    QString display() const { return m_display; }

    // Runs a tool against this display; answers its standard output, and
    // in `ok` whether it ran to its end with exit code 0.
    QByteArray tool(const QString& program, const QStringList& args, int timeoutMs = 10000, bool* ok = nullptr) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
        p.start(program, args);
        const bool finished = p.waitForFinished(timeoutMs);
        if (!finished) {
            p.kill();
            p.waitForFinished(2000);
        }
        if (ok) *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        return p.readAllStandardOutput();
    }
    // Runs xdotool to send keys or type; a run that fails or does not end
    // (its window gone, the focus never given) fails the test, never drops
    // the keys in silence.
    void input(const QStringList& args, int keys) const {
        bool ok = false;
        tool(QStringLiteral("xdotool"), args, int(stepDeadline(gStepMs + 200 * keys).remainingTime()), &ok);
        if (!ok) ADD_FAILURE() << "xdotool " << args.join(QLatin1Char(' ')).toStdString() << ": not done";
    }
    // The program's visible windows.
    QStringList windows() const {
        const QByteArray out = tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                               QStringLiteral("--class"), QStringLiteral("fondolino")});
        return QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The window that has the keyboard focus.
    QString focused() const {
        return QString::fromLatin1(tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed());
    }
    QRect geometry(const QString& window) const {
        const QByteArray out =
            tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        QRect r;
        for (const QByteArray& line : out.split('\n')) {
            if (line.startsWith("X=")) r.moveLeft(line.mid(2).toInt());
            if (line.startsWith("Y=")) r.moveTop(line.mid(2).toInt());
            if (line.startsWith("WIDTH=")) r.setWidth(line.mid(6).toInt());
            if (line.startsWith("HEIGHT=")) r.setHeight(line.mid(7).toInt());
        }
        return r;
    }
    QString name(const QString& window) const {
        return QString::fromUtf8(tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}).trimmed());
    }
    void pressEnter(const QString& window) const {
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window, QStringLiteral("key"), QStringLiteral("Return")});
    }
    // Key presses (xdotool names) sent to the window, one after the other.
    void keys(const QString& window, const QStringList& names) const {
        QStringList steps;
        for (const QString& k : names) steps << QLatin1Char('[') + k + QLatin1Char(']');
        send(window, steps);
    }
    // Key presses sent to whichever window has the focus, as a keyboard
    // sends them (no window is given the focus first).
    void press(const QStringList& names) const { keys(QString(), names); }
    // Steps sent to the window (to the focused one when none is given):
    // a key name in brackets, or a text typed. Keys and characters go 40 ms
    // apart, in order through the X server, as a keyboard sends them. One
    // xdotool run takes them all (bar texts that are not only letters,
    // digits and spaces, typed by a run of their own): on a busy machine a
    // run costs more than the keys it sends.
    void send(const QString& window, const QStringList& steps) const {
        QStringList args;
        int keys = 0;
        const auto flush = [&] {
            if (!args.isEmpty()) input(args, keys);
            args.clear();
            keys = 0;
        };
        for (const QString& step : steps) {
            const bool isKey = step.startsWith(QLatin1Char('[')) && step.endsWith(QLatin1Char(']'));
            if (step.isEmpty()) continue;
            bool plain = true;
            for (const QChar c : step)
                if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == QLatin1Char(' '))) plain = false;
            if (!isKey && !plain) {
                flush();
                QStringList type;
                if (!window.isEmpty()) type << QStringLiteral("windowfocus") << QStringLiteral("--sync") << window;
                type << QStringLiteral("type") << QStringLiteral("--delay") << QStringLiteral("40") << step;
                input(type, int(step.size()));
                continue;
            }
            if (args.isEmpty() && !window.isEmpty())
                args << QStringLiteral("windowfocus") << QStringLiteral("--sync") << window;
            args << QStringLiteral("key") << QStringLiteral("--delay") << QStringLiteral("40");
            if (isKey) {
                args << step.mid(1, step.size() - 2);
                ++keys;
            } else {
                for (const QChar c : step) args << (c == QLatin1Char(' ') ? QStringLiteral("space") : QString(c));
                keys += step.size();
            }
        }
        flush();
    }
    bool screenshot(const QString& file) const {
        QDir().mkpath(QFileInfo(file).path());
        tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        return QFileInfo(file).size() > 0;
    }

private:
    QProcess m_server;
    QString m_display;
};

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_home = m_tmp.path() + QStringLiteral("/home");
        m_dataDir = m_home + QStringLiteral("/.local/share/fondolino");
        m_report = m_tmp.path() + QStringLiteral("/report.txt");
    }

    // The program installed in a folder of its own: the executable, the
    // splash and the given main form in zmo/.
    QString install(const QString& mainForm) {
        const QString prog = m_tmp.path() + QStringLiteral("/prog");
        EXPECT_TRUE(QDir().mkpath(prog + QStringLiteral("/zmo")));
        EXPECT_TRUE(QFile::copy(kBin + QStringLiteral("/fondolino"), prog + QStringLiteral("/fondolino")));
        EXPECT_TRUE(QFile::copy(kBin + QStringLiteral("/zmo/splash.zmo"), prog + QStringLiteral("/zmo/splash.zmo")));
        if (!mainForm.isEmpty()) {
            EXPECT_TRUE(QFile::copy(mainForm, prog + QStringLiteral("/zmo/oop001.zmo")));
        }
        return prog + QStringLiteral("/fondolino");
    }

    void start(QProcess& program, const Xvfb& x, const QString& exe) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), m_home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_tmp.path());
        env.insert(QStringLiteral("FONDO_TEST_REPORT"), m_report);
        const QString libs = env.value(QStringLiteral("LD_LIBRARY_PATH"));
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), libs.isEmpty() ? kBin : kBin + QLatin1Char(':') + libs);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(m_tmp.path());
        m_stages.clear();
        m_startClock.start();
        program.start(exe, QStringList());
        ASSERT_TRUE(program.waitForStarted(int(testsupport::testDeadline().remainingTime())))
            << program.errorString().toStdString();
        reached(QStringLiteral("process started"));
    }

    // A stage of the program's start, seen from outside, with the seconds
    // since it was started (the first time only).
    void reached(const QString& stage) {
        for (const auto& s : m_stages)
            if (s.first == stage) return;
        m_stages.append({stage, double(m_startClock.elapsed()) / 1000});
    }
    // How far the start got, for the message of a wait that failed: the
    // stages reached, the windows up, the data folder, whether the program
    // still runs, its standard error.
    std::string startReport(QProcess& program, const Xvfb& x) {
        QStringList stages;
        for (const auto& [stage, at] : m_stages)
            stages << QStringLiteral("%1 (%2 s)").arg(stage, QString::number(at, 'f', 1));
        QStringList windows;
        for (const QString& w : x.windows()) {
            const QRect g = x.geometry(w);
            windows << QStringLiteral("%1x%2 \"%3\"").arg(g.width()).arg(g.height()).arg(x.name(w));
        }
        const QString folder = QFileInfo::exists(m_dataDir)
                                   ? QStringLiteral("%1 files").arg(QDir(m_dataDir).entryList(QDir::Files).size())
                                   : QStringLiteral("not made");
        QString report =
            QStringLiteral("after %1 s the start got as far as: %2; windows up: %3; data folder: %4; ")
                .arg(QString::number(double(m_startClock.elapsed()) / 1000, 'f', 1),
                     stages.isEmpty() ? QStringLiteral("nothing") : stages.join(QStringLiteral(", ")),
                     windows.isEmpty() ? QStringLiteral("none") : windows.join(QStringLiteral(", ")), folder);
        if (program.state() != QProcess::NotRunning)
            report += QStringLiteral("the program is still running");
        else if (program.exitStatus() == QProcess::CrashExit)
            report += QStringLiteral("the program crashed");
        else
            report += QStringLiteral("the program ended with code %1").arg(program.exitCode());
        const QByteArray errors = program.readAllStandardError();
        if (!errors.isEmpty()) report += QStringLiteral("; its standard error:\n") + QString::fromLocal8Bit(errors);
        return report.toStdString();
    }
    // Waits for the program's main window (at least 940 wide) until the
    // deadline, by default as long as the test's timeout allows: a loaded
    // machine may hold the start up for minutes. Notes the stages on the way.
    ::testing::AssertionResult waitForMainWindow(QProcess& program, const Xvfb& x, QString& main,
                                                 const QDeadlineTimer& deadline = testsupport::testDeadline()) {
        while (!deadline.hasExpired() && program.state() == QProcess::Running) {
            for (const QString& w : x.windows()) {
                const QRect g = x.geometry(w);
                if (g.width() >= 940) {
                    reached(QStringLiteral("main window mapped"));
                    main = w;
                    return ::testing::AssertionSuccess();
                }
                reached(QStringLiteral("a %1x%2 window shown").arg(g.width()).arg(g.height()));
            }
            if (QFileInfo::exists(m_dataDir)) reached(QStringLiteral("data folder made"));
            QThread::msleep(200);
        }
        return ::testing::AssertionFailure() << "no main window: " << startReport(program, x);
    }

    // Waits for the program to end, answering every window it shows with
    // Enter when `answer` is set (after a screenshot of each new one when a
    // name is given: the last one stays). Answers the number of windows seen.
    int finish(QProcess& program, const Xvfb& x, bool answer, const QString& shot = QString()) {
        const QDeadlineTimer deadline = testsupport::testDeadline();
        QStringList answered;
        while (!program.waitForFinished(250) && !deadline.hasExpired()) {
            if (!answer) continue;
            for (const QString& w : x.windows()) {
                if (!answered.contains(w)) {
                    answered << w;
                    // The latest window that came up, once it has painted.
                    if (!shot.isEmpty()) {
                        QThread::msleep(400);
                        x.screenshot(shot);
                    }
                }
                x.pressEnter(w);
            }
        }
        if (program.state() != QProcess::NotRunning) {
            const std::string report = startReport(program, x);
            program.kill();
            program.waitForFinished(5000);
            ADD_FAILURE() << "the program did not end: " << report;
        }
        return answered.size();
    }

    QTemporaryDir m_tmp;
    QString m_home;
    QString m_dataDir;
    QString m_report;
    QElapsedTimer m_startClock;
    QList<std::pair<QString, double>> m_stages;
};

TEST_F(EndToEndTest, FreshAccountIsSeededAndTheMainFormStarts) {
    Xvfb x(QStringLiteral("1280x1024"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess program;
    start(program, x, install(kBin + QStringLiteral("/zmo-test/oop001.zmo")));
    finish(program, x, false);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();

    const QStringList report = QString::fromUtf8(shelltest::readFile(m_report)).split('\n', Qt::SkipEmptyParts);
    QStringList keys = {"ProgramDir", "DataDir"};
    for (const char* b : {"Exit", "Clear", "Filter", "Finder", "Import", "RecAdd", "RecDel", "RecEdit", "RecSel", "Save",
                          "Find", "Undo"})
        keys << QStringLiteral("bt%1_Caption").arg(b) << QStringLiteral("bt%1_Icon").arg(b)
             << QStringLiteral("bt%1_Tooltip").arg(b);
    keys << "MinQSize";
    EXPECT_EQ(report.value(0), "keys=" + keys.join(','));
    EXPECT_EQ(report.value(1), "DataDir=" + m_dataDir);
    EXPECT_EQ(report.value(2), QStringLiteral("files=alunni.dbf,alunni.ntx,alunniext.dbf,alunniext.ntx,counters.dbf,"
                                              "counters.ntx,movim.dbf,movim.ntx,piacon.dbf,piacon.ntx,raccolta.dbf,"
                                              "raccolta.ntx,ripardet.dbf,ripardet.ntx"));
    EXPECT_EQ(report.mid(3), QStringList({"chart=101.0|Cassa generale|P", "chart=300.0|Fornitori|P",
                                          "chart=301.0|Scuola - Assicurazione|P", "chart=302.0|Scuola - Contributo vol|P",
                                          "chart=303.0|Scuola - gite/uscite|P", QString::fromUtf8("chart=500.0|Attività|E"),
                                          "chart=600.0|Spese|E", "closed"}));
}

// The free screen area must be larger than 940 x 705 in both directions.
struct ScreenCase {
    const char* size;
    bool runs;
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.size; }

class ScreenSizeTest : public EndToEndTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenSizeTest, OnlyALargeEnoughScreenRunsTheProgram) {
    const ScreenCase& c = GetParam();
    Xvfb x(QString::fromLatin1(c.size));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess program;
    start(program, x, install(kBin + QStringLiteral("/zmo-test/oop001.zmo")));
    if (c.runs) {
        finish(program, x, false);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
        EXPECT_TRUE(QFileInfo::exists(m_dataDir));
        EXPECT_TRUE(shelltest::readFile(m_report).endsWith("closed\n"));
    } else {
        const QString shot = QStringLiteral("%1/fondolino-screen-%2.png").arg(kArtefacts, QString::fromLatin1(c.size));
        EXPECT_GE(finish(program, x, true, shot), 1);
        EXPECT_EQ(program.exitCode(), 1) << program.readAllStandardError().constData();
        // The stop box, then the end: no table touched, no main form.
        EXPECT_FALSE(QFileInfo::exists(m_dataDir));
        EXPECT_FALSE(QFileInfo::exists(m_report));
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ScreenSizeTest,
                         ::testing::Values(ScreenCase{"940x705", false}, ScreenCase{"940x1000", false},
                                           ScreenCase{"1000x705", false}, ScreenCase{"941x706", true},
                                           ScreenCase{"1024x768", true}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.size); });

TEST_F(EndToEndTest, MissingMainFormEndsWithTheLoadersMessage) {
    Xvfb x(QStringLiteral("1280x1024"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess program;
    start(program, x, install(QString()));
    EXPECT_GE(finish(program, x, true, kArtefacts + QStringLiteral("/fondolino-missing-module.png")), 1);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    // The data folder was checked and seeded before the main form was due.
    EXPECT_EQ(QDir(m_dataDir).entryList(QDir::Files).size(), 14);
    EXPECT_FALSE(QFileInfo::exists(m_report));
}

TEST_F(EndToEndTest, MainFormModuleWithoutItsClassEndsWithCodeOne) {
    // The module loads; OOP001 is not in it, and the error box is ignored.
    Xvfb x(QStringLiteral("1280x1024"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess program;
    start(program, x, install(kBin + QStringLiteral("/zmo-test/noclass.zmo")));
    finish(program, x, false);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const QByteArray report = shelltest::readFile(m_report);
    EXPECT_TRUE(report.startsWith("box=") && report.contains("OOP001")) << report.constData();
    EXPECT_EQ(report.count("box="), 1);
}

TEST_F(EndToEndTest, ScreenshotOfTheRunningProgram) {
    // The program as built: bin/fondolino with its own modules in bin/zmo.
    Xvfb x(QStringLiteral("1280x1024"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess program;
    start(program, x, kBin + QStringLiteral("/fondolino"));
    QString mainWindow;
    ASSERT_TRUE(waitForMainWindow(program, x, mainWindow));
    QThread::msleep(500);  // let it paint
    const QString shot = kArtefacts + QStringLiteral("/fondolino-main-window.png");
    ASSERT_TRUE(x.screenshot(shot));
    const QImage image(shot);
    EXPECT_EQ(image.size(), QSize(1280, 1024));
    EXPECT_NE(image.pixelColor(640, 512), QColor(Qt::black));  // the window covers the middle
    // Alt+A opens "Archivio", whose "Esce" (E) closes the window and the program.
    x.keys(mainWindow, {QStringLiteral("alt+a"), QStringLiteral("e")});
    finish(program, x, false);
    EXPECT_EQ(program.exitCode(), 0);
}

// A loaded machine may hold the start up for longer than any figure a test
// could name: the program stopped as soon as it has started, for three
// times a step's longest wait (set short here), still has its main window
// waited for, as long as the test's timeout allows.
TEST_F(EndToEndTest, AStartHeldUpForLongIsWaitedFor) {
    Xvfb x(QStringLiteral("1280x1024"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess program;
    start(program, x, kBin + QStringLiteral("/fondolino"));
    const qint64 pid = program.processId();
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    const qint64 step = std::exchange(gStepMs, 3000);
    std::thread resume([pid, hold = 3 * gStepMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(hold));
        ::kill(pid_t(pid), SIGCONT);
    });
    QString mainWindow;
    const ::testing::AssertionResult shown = waitForMainWindow(program, x, mainWindow);
    resume.join();
    gStepMs = step;
    ASSERT_TRUE(shown);
    x.keys(mainWindow, {QStringLiteral("alt+a"), QStringLiteral("e")});
    finish(program, x, false);
    EXPECT_EQ(program.exitCode(), 0);
}

// A start that stops short of the main window is told stage by stage: on a
// screen too small the stop box comes up before any table is touched, and
// stays until it is answered.
TEST_F(EndToEndTest, AStartThatStopsShortSaysHowFarItGot) {
    Xvfb x(QStringLiteral("940x705"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess program;
    start(program, x, install(kBin + QStringLiteral("/zmo-test/oop001.zmo")));
    const QDeadlineTimer deadline = testsupport::testDeadline();
    while (x.windows().isEmpty() && !deadline.hasExpired() && program.state() == QProcess::Running)
        QThread::msleep(200);
    QString mainWindow;
    const ::testing::AssertionResult shown = waitForMainWindow(program, x, mainWindow, QDeadlineTimer(1000));
    ASSERT_FALSE(shown);
    const std::string said = shown.message();
    for (const char* part : {"no main window: after ", "the start got as far as: process started (", " window shown (",
                             "data folder: not made", "the program is still running"})
        EXPECT_NE(said.find(part), std::string::npos) << part << " not in: " << said;
    EXPECT_EQ(said.find("windows up: none"), std::string::npos) << said;
    EXPECT_TRUE(mainWindow.isEmpty());
    EXPECT_GE(finish(program, x, true), 1);
    EXPECT_EQ(program.exitCode(), 1);
}

// ---------------------------------------------------------------- the program as a user meets it

// The main form driven by keys only, as the fund's representative would:
// students, a collection, payments into it (one refused for want of a
// share), its pay-out, a bill, the two editors, exit. A screenshot after
// each step; then the tables hold exactly what the script made.
class UserSessionTest : public EndToEndTest {
protected:
    // A program window that was not in `before`, once it shows and has the
    // keyboard focus. A new window without the focus is passed over while
    // the deadline lasts: a menu opened by the keys that open the window is
    // up for a moment, and takes the keyboard by a grab. The deadlines only
    // bound a failing run: a loaded machine running the sanitizer build may
    // take seconds per step.
    QString newWindow(const Xvfb& x, const QStringList& before) {
        const QDeadlineTimer deadline = stepDeadline(gStepMs);
        while (!deadline.hasExpired()) {
            const QString focused = x.focused();
            if (!before.contains(focused) && x.windows().contains(focused)) return focused;
            QThread::msleep(50);
        }
        for (const QString& w : x.windows())
            if (!before.contains(w)) return w;
        return QString();
    }
    // A program window that was not in `before` once it shows, focus or not
    // (a list's popup takes the keyboard by a grab, not the focus).
    QString shown(const Xvfb& x, const QStringList& before) {
        const QDeadlineTimer deadline = stepDeadline(gStepMs);
        while (!deadline.hasExpired()) {
            for (const QString& w : x.windows())
                if (!before.contains(w)) return w;
            QThread::msleep(100);
        }
        return QString();
    }
    bool gone(const Xvfb& x, const QString& window) {
        const QDeadlineTimer deadline = stepDeadline(gStepMs);
        while (!deadline.hasExpired()) {
            if (!x.windows().contains(window)) return true;
            QThread::msleep(100);
        }
        return false;
    }
    // Whether the window has, or gets within the deadline, the keyboard focus.
    bool focusOn(const Xvfb& x, const QString& window) {
        const QDeadlineTimer deadline = stepDeadline(10000);
        while (x.focused() != window) {
            if (deadline.hasExpired()) return false;
            QThread::msleep(100);
        }
        return true;
    }
    // Opens the focused combo box's list with Alt+Down, once it shows presses
    // Escape, and waits for the list to go: Escape is sent to the open list,
    // never to the window before the list is up.
    void escapeFromTheList(const Xvfb& x, const QString& shotName) {
        const QStringList before = x.windows();
        x.press({"alt+Down"});
        const QString list = shown(x, before);
        ASSERT_FALSE(list.isEmpty()) << "the list did not open";
        shot(x, shotName);
        x.press({"Escape"});
        ASSERT_TRUE(gone(x, list)) << "Escape left the list open";
    }
    // Opens a window through the main window's keys; answers it.
    QString open(const Xvfb& x, const QStringList& keys) {
        const QStringList before = x.windows();
        x.keys(m_main, keys);
        return newWindow(x, before);
    }
    // Fills an action's boxes (text, or a key name in brackets) and saves.
    void fill(const Xvfb& x, const QString& w, const QStringList& steps) { x.send(w, steps); }
    void shot(const Xvfb& x, const QString& name) {
        QThread::msleep(300);
        x.screenshot(QStringLiteral("%1/fondolino-session-%2.png").arg(kArtefacts, name));
    }
    void save(const Xvfb& x, const QString& w, const QString& name) {
        shot(x, name);
        x.keys(w, {QStringLiteral("alt+s")});
        const bool down = gone(x, w);
        EXPECT_TRUE(down) << name.toStdString() << ": still up after Alt+S, windows up: "
                          << x.windows().join(QLatin1Char(' ')).toStdString();
        if (!down) shot(x, name + QStringLiteral("-still-up"));
    }

    // Alt+S on the window brings up a stop box, answered with Enter.
    void answerStopBox(const Xvfb& x, const QString& w, const QString& name) {
        const QStringList before = x.windows();
        x.keys(w, {QStringLiteral("alt+s")});
        const QString box = newWindow(x, before);
        ASSERT_FALSE(box.isEmpty()) << "no stop box: " << name.toStdString();
        shot(x, name);
        x.keys(box, {QStringLiteral("Return")});
        EXPECT_TRUE(gone(x, box));
    }
    // Starts the program as built and waits for its main window.
    ::testing::AssertionResult startMain(QProcess& program, const Xvfb& x) {
        start(program, x, kBin + QStringLiteral("/fondolino"));
        const ::testing::AssertionResult shown = waitForMainWindow(program, x, m_main);
        if (shown) QThread::msleep(500);
        return shown;
    }
    // The data folder's tables, through the table library.
    void useDataFolder() {
        OOP000_INIT();
        Q7NDBS()->setCodePage(platform::Value(QStringLiteral("ITWIN")));
        Q7NDBS()->setPath(platform::Value(m_dataDir));
    }
    static QString text(q7n_dbtable& t, const char* f) { return t.fieldGet(platform::Value(f)).toText().trimmed(); }
    static QString num(q7n_dbtable& t, const char* f) { return t.fieldGet(platform::Value(f)).toNumber().toString(); }
    // Every movement as "mc.ss|side|amount|description"; checks that each
    // account's totals are the sums of its movements and answers the
    // accounts of the chart, sorted.
    QStringList movements(QStringList& accounts) {
        auto movim = MOVIMMD(Q7NDBS());
        EXPECT_TRUE(movim->open());
        QStringList rows;
        QMap<QString, std::pair<platform::Number, platform::Number>> sums;
        for (movim->dbGoTop(); !movim->eof(); movim->dbSkip(1)) {
            const QString account = num(*movim, "mc") + '.' + num(*movim, "ss");
            const QString side = text(*movim, "da");
            rows << QStringList({account, side, num(*movim, "imp"), text(*movim, "descr")}).join('|');
            auto& sum = sums[account];
            const platform::Number imp = movim->fieldGet(platform::Value("imp")).toNumber();
            if (side == "A") sum.second = sum.second + imp;
            else sum.first = sum.first + imp;
        }
        auto chart = PIACONMD(Q7NDBS());
        EXPECT_TRUE(chart->open());
        for (chart->dbGoTop(); !chart->eof(); chart->dbSkip(1)) {
            const QString account = num(*chart, "mc") + '.' + num(*chart, "ss");
            accounts << account;
            const auto sum = sums.value(account);
            EXPECT_EQ(chart->fieldGet(platform::Value("dare")).toNumber(), sum.first) << account.toStdString();
            EXPECT_EQ(chart->fieldGet(platform::Value("avere")).toNumber(), sum.second) << account.toStdString();
        }
        accounts.sort();
        return rows;
    }

    QString m_main;
};

TEST_F(UserSessionTest, KeysOnlySessionLeavesExactlyItsRecords) {
    Xvfb x(QStringLiteral("1280x1024"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess program;
    ASSERT_TRUE(startMain(program, x));
    // The title names the data folder in use, then the program.
    EXPECT_EQ(x.name(m_main), m_dataDir + QString::fromUtf8(" \u2014 Fondolino"));
    shot(x, "01-start");
    const QString tab = QStringLiteral("[Tab]");
    const QString all = QStringLiteral("[ctrl+a]");

    // Two students.
    for (const auto& [surname, name, step] : {std::make_tuple("Rossi", "Anna", "02-student1"),
                                              std::make_tuple("Bianchi", "Luca", "03-student2")}) {
        const QString w = open(x, {"alt+a", "a"});
        ASSERT_FALSE(w.isEmpty()) << step;
        fill(x, w, {surname, tab, name, tab});
        save(x, w, step);
    }
    // A collection of 15.00 for each of them.
    QString w = open(x, {"alt+r", "a"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {"Gita al museo", tab, all, "15", tab});
    save(x, w, "04-collection");
    // Rossi pays into it.
    w = open(x, {"alt+r", "v"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {"R", tab, all, "15", tab});
    save(x, w, "05-payment");
    // A third student, who has no share: the payment is posted, the share
    // is not, and the stop box says so.
    w = open(x, {"alt+a", "a"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {"Verdi", tab, "Carlo", tab});
    save(x, w, "06-student3");
    w = open(x, {"alt+r", "v"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {"V", tab, all, "15", tab});
    shot(x, "07-payment3");
    answerStopBox(x, w, "08-code-1105");
    // A second collection, of 5.00 each; Bianchi pays into it, chosen by
    // keys among the open collections (the first is offered).
    w = open(x, {"alt+r", "a"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {"Cancelleria", tab, all, "5", tab});
    save(x, w, "08a-collection2");
    w = open(x, {"alt+r", "v"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {"B", tab, all, "5", tab, tab, "[Down]"});
    save(x, w, "08b-payment-collection2");
    // The pay-out to 303 with the recorded shares.
    w = open(x, {"alt+r", "p"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {tab, "Gita", tab});
    save(x, w, "09-payout");
    // A student's account in "Codice conto": code and name, trimmed.
    x.keys(m_main, {"alt+c", "c"});
    fill(x, m_main, {all, "200", tab, all, "1", tab});
    shot(x, "09a-student-account");
    // A bill of the insurance account 301.0, paid from the general cash.
    x.keys(m_main, {"alt+c", "c"});
    fill(x, m_main, {all, "301", tab, all, "0", tab});
    w = open(x, {"alt+c", "f"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {tab, tab, all, "20", tab, "Assicurazione", tab});
    save(x, w, "10-bill");
    // The counters editor on IDALUNNO, left with Escape.
    w = open(x, {"alt+a", "c"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {"IDALUNNO", tab});
    shot(x, "11-counters");
    x.keys(w, {"Escape"});
    EXPECT_TRUE(gone(x, w));
    // The chart editor on the account typed, 101.0.
    x.keys(m_main, {"alt+c", "c"});
    fill(x, m_main, {all, "101", tab, all, "0", tab});
    w = open(x, {"alt+a", "p"});
    ASSERT_FALSE(w.isEmpty());
    shot(x, "12-chart");
    x.keys(w, {"Escape"});
    EXPECT_TRUE(gone(x, w));
    shot(x, "13-end");
    x.keys(m_main, {"alt+a", "e"});
    finish(program, x, false);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();

    // What the tables hold, read through the table library.
    useDataFolder();
    auto students = ALUNNIMD(Q7NDBS());
    ASSERT_TRUE(students->open());
    QStringList rows;
    for (students->dbGoTop(); !students->eof(); students->dbSkip(1))
        rows << num(*students, "seq") + ' ' + text(*students, "cognome") + ' ' + text(*students, "nome");
    EXPECT_EQ(rows, QStringList({"1 Rossi Anna", "2 Bianchi Luca", "3 Verdi Carlo"}));

    auto collections = RACCOLTAMD(Q7NDBS());
    ASSERT_TRUE(collections->open());
    rows.clear();
    for (collections->dbGoTop(); !collections->eof(); collections->dbSkip(1))
        rows << num(*collections, "ra_id") + ' ' + text(*collections, "ra_descr") + ' ' + text(*collections, "chiusa") +
                    text(*collections, "pagata");
    EXPECT_EQ(rows, QStringList({"1 Gita al museo SS", "2 Cancelleria "}));

    auto shares = RIPARDETMD(Q7NDBS());
    ASSERT_TRUE(shares->open());
    rows.clear();
    for (shares->dbGoTop(); !shares->eof(); shares->dbSkip(1))
        rows << QStringList({num(*shares, "ri_id"), num(*shares, "alunno"), num(*shares, "value"), num(*shares, "incasso"),
                             text(*shares, "sn")})
                    .join(' ');
    EXPECT_EQ(rows, QStringList({"1 1 15.00 15.00 S", "1 2 15.00 0.00 N", "2 1 5.00 0.00 N", "2 2 5.00 5.00 S",
                                 "2 3 5.00 0.00 N"}));

    QStringList accounts;
    rows = movements(accounts);
    EXPECT_EQ(rows, QStringList({"101.0|D|15.00|Vers.to Racc 1-Rossi Anna",
                                 "200.1|A|15.00|Vers.to Rossi Anna su Racc 1",
                                 "101.0|D|15.00|Vers.to Racc 1-Verdi Carl",
                                 "200.3|A|15.00|Vers.to Verdi Carl su Racc 1",
                                 "101.0|D|5.00|Vers.to Racc 2-Bianchi Lu",
                                 "200.2|A|5.00|Vers.to Bianchi Lu su Racc 2",
                                 "200.1|D|15.00|Gita",
                                 "200.2|D|15.00|Gita",
                                 "303.0|A|30.00|Gita",
                                 "303.0|D|30.00|Pag. ?? (da cassa 101.0)",
                                 "101.0|A|30.00|Pag. ?? (303.0)",
                                 "301.0|D|20.00|Pag. Assicurazione (da cassa 101.0)",
                                 "101.0|A|20.00|Pag. Assicurazione (301.0)"}));

    // The chart holds the seeded accounts and the students' ones, nothing else.
    EXPECT_EQ(accounts, QStringList({"101.0", "200.0", "200.1", "200.2", "200.3", "300.0", "301.0", "302.0", "303.0",
                                     "500.0", "600.0"}));
    auto chart = PIACONMD(Q7NDBS());
    ASSERT_TRUE(chart->open());
    EXPECT_EQ(chart->findCode(101, 0).found() ? text(*chart, "descr") : QString(), "Cassa generale");
}

// On the smallest screen the start accepts, the main window lies wholly on
// it, with no students as with more than the students grid's 24 rows.
class SmallScreenTest : public UserSessionTest, public ::testing::WithParamInterface<int> {};

TEST_P(SmallScreenTest, MainWindowFitsTheScreen) {
    const int students = GetParam();
    if (students > 0) {
        ASSERT_TRUE(QDir().mkpath(m_dataDir));
        useDataFolder();
        ASSERT_TRUE(models::buildAll(Q7NDBS()));
        for (int i = 1; i <= students; ++i)
            ASSERT_EQ(ADDALUNNO(QStringLiteral("Alunno%1").arg(i), QStringLiteral("Nome")), 0);
        Q7NDBS()->close();
    }
    Xvfb x(QStringLiteral("941x706"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess program;
    ASSERT_TRUE(startMain(program, x));
    // The window fits itself once its students grid has woken up and taken
    // its size: waited for, with a deadline.
    const QRect screen(0, 0, 941, 706);
    QRect main = x.geometry(m_main);
    for (QDeadlineTimer deadline = stepDeadline(30000); !(screen.contains(main) && main.width() == 941) && !deadline.hasExpired();) {
        QThread::msleep(100);
        main = x.geometry(m_main);
    }
    EXPECT_TRUE(screen.contains(main))
        << main.x() << "," << main.y() << " " << main.width() << "x" << main.height();
    EXPECT_EQ(main.width(), 941);
    shot(x, QStringLiteral("941x706-%1-students").arg(students));
    x.keys(m_main, {"alt+a", "e"});
    finish(program, x, false);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, SmallScreenTest, ::testing::Values(0, 30));

TEST_F(UserSessionTest, TheOtherActionsByKeys) {
    Xvfb x(QStringLiteral("1280x1024"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess program;
    ASSERT_TRUE(startMain(program, x));
    const QString tab = QStringLiteral("[Tab]");
    const QString all = QStringLiteral("[ctrl+a]");

    // A student without a name is refused before anything is written: the
    // stop box, the window still open; Escape leaves it.
    QString w = open(x, {"alt+a", "a"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {"Rossi", tab, tab});
    answerStopBox(x, w, "20-refused");
    EXPECT_TRUE(x.windows().contains(w));
    x.keys(w, {"Escape"});
    EXPECT_TRUE(gone(x, w));
    w = open(x, {"alt+a", "a"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {"Rossi", tab, "Anna", tab});
    save(x, w, "21-student");
    // A mastro with two sub-accounts.
    w = open(x, {"alt+a", "m"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {all, "400", tab, "Gite", tab, tab, all, "1", tab, "Museo", tab, all, "2", tab, "Teatro", tab});
    save(x, w, "22-mastro");
    // A collection of 10.00, then the student's share changed to 12.00.
    w = open(x, {"alt+r", "a"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {"Teatro", tab, all, "10", tab});
    save(x, w, "23-collection");
    w = open(x, {"alt+r", "q"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {tab, tab, all, "12", tab});
    save(x, w, "24-share");
    // A transfer from the account of the window (101.0) to 400.1.
    w = open(x, {"alt+c", "g"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {all, "400", tab, all, "1", tab, all, "5", tab});
    save(x, w, "25-transfer");
    // A single posting on 400.2, on the credit side.
    x.keys(m_main, {"alt+c", "c"});
    fill(x, m_main, {all, "400", tab, all, "2", tab});
    w = open(x, {"alt+c", "m"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {all, "7", tab, "A", tab, "Biglietti", tab});
    save(x, w, "26-posting");
    // A purchase split over the students.
    w = open(x, {"alt+c", "s"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {tab, "Cartoleria", tab, tab, "Quaderni", tab, all, "9", tab, "Quaderni", tab});
    save(x, w, "27-receipt");
    // A payment into the general cash, towards no collection: "nessuna",
    // above the collection offered.
    w = open(x, {"alt+r", "v"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {tab, all, "3", tab, tab, "[Up]"});
    save(x, w, "28-payment");
    x.keys(m_main, {"alt+a", "e"});
    finish(program, x, false);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();

    useDataFolder();
    auto students = ALUNNIMD(Q7NDBS());
    ASSERT_TRUE(students->open());
    EXPECT_EQ(students->lastrec(), 1);
    auto shares = RIPARDETMD(Q7NDBS());
    ASSERT_TRUE(shares->open());
    QStringList rows;
    for (shares->dbGoTop(); !shares->eof(); shares->dbSkip(1))
        rows << QStringList({num(*shares, "ri_id"), num(*shares, "alunno"), num(*shares, "value"), text(*shares, "sn")})
                    .join(' ');
    EXPECT_EQ(rows, QStringList({"1 1 12.00 N"}));
    QStringList accounts;
    EXPECT_EQ(movements(accounts), QStringList({"101.0|A|5.00|Da 101.00 a 400.01", "400.1|D|5.00|Da 400.01 a 101.00",
                                                "400.2|A|7.00|Biglietti", "200.1|D|9.00|Quaderni da Cartoleria",
                                                "300.0|A|9.00|Quaderni", "300.0|D|9.00|Pag. Cartoleria (Quaderni)",
                                                "101.0|A|9.00|Pag. Quaderni a Cartoleria per Quaderni",
                                                "101.0|D|3.00|Vers.to C.Gen.-Rossi Anna",
                                                "200.1|A|3.00|Vers.to Rossi Anna su C.Gen."}));
    EXPECT_EQ(accounts, QStringList({"101.0", "200.0", "200.1", "300.0", "301.0", "302.0", "303.0", "400.0", "400.1",
                                     "400.2", "500.0", "600.0"}));
    auto chart = PIACONMD(Q7NDBS());
    ASSERT_TRUE(chart->open());
    rows.clear();
    for (int ss : {0, 1, 2})
        if (chart->findCode(400, ss).found()) rows << text(*chart, "descr") + '|' + text(*chart, "pe");
    EXPECT_EQ(rows, QStringList({"Gite|P", "Gite-Museo|P", "Gite-Teatro|P"}));
}

// Two copies of the program on one data folder, by keys: a share form left
// open in one while the other pays the collection out is refused at its
// save ("The collection is already paid", nothing written); of two "Nuovo
// mastro" forms for one code, the one saved second is told the account
// exists and adds nothing.
TEST_F(UserSessionTest, TwoCopiesMeetingOnOneRecordByKeys) {
    Xvfb x(QStringLiteral("1280x1024"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess first;
    ASSERT_TRUE(startMain(first, x));
    const QString mainA = m_main;
    const QString tab = QStringLiteral("[Tab]");
    const QString all = QStringLiteral("[ctrl+a]");
    QString w = open(x, {"alt+a", "a"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {"Rossi", tab, "Anna", tab});
    save(x, w, "40-student");
    w = open(x, {"alt+r", "a"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {"Gita", tab, all, "15", tab});
    save(x, w, "41-collection");

    // The second copy, its main window the new wide one.
    QProcess second;
    const QStringList before = x.windows();
    start(second, x, kBin + QStringLiteral("/fondolino"));
    QString mainB;
    const QDeadlineTimer deadline = testsupport::testDeadline();
    while (mainB.isEmpty() && !deadline.hasExpired() && second.state() == QProcess::Running) {
        for (const QString& win : x.windows())
            if (!before.contains(win) && x.geometry(win).width() >= 940) mainB = win;
        QThread::msleep(200);
    }
    ASSERT_FALSE(mainB.isEmpty()) << startReport(second, x);
    QThread::msleep(500);

    // B: the share of collection 1 set to 70, left open.
    m_main = mainB;
    const QString shareForm = open(x, {"alt+r", "q"});
    ASSERT_FALSE(shareForm.isEmpty());
    fill(x, shareForm, {tab, tab, all, "70", tab});
    shot(x, "42-share-open");
    // A: the pay-out.
    m_main = mainA;
    w = open(x, {"alt+r", "p"});
    ASSERT_FALSE(w.isEmpty());
    fill(x, w, {tab, "Gita", tab});
    save(x, w, "43-payout");
    // B saves the share: refused, the box answered, the form gone.
    answerStopBox(x, shareForm, "44-share-refused");
    EXPECT_TRUE(gone(x, shareForm));

    // Both open "Nuovo mastro" 800; A saves, then B.
    m_main = mainB;
    const QString mastroB = open(x, {"alt+a", "m"});
    ASSERT_FALSE(mastroB.isEmpty());
    fill(x, mastroB, {all, "800", tab, "BancaB", tab, tab, all, "1", tab, "Conto B", tab});
    m_main = mainA;
    const QString mastroA = open(x, {"alt+a", "m"});
    ASSERT_FALSE(mastroA.isEmpty());
    fill(x, mastroA, {all, "800", tab, "BancaA", tab, tab, all, "1", tab, "Conto A", tab});
    save(x, mastroA, "45-mastro-a");
    answerStopBox(x, mastroB, "46-mastro-b-exists");
    if (x.windows().contains(mastroB)) x.keys(mastroB, {"Escape"});
    EXPECT_TRUE(gone(x, mastroB));

    x.keys(mainB, {"alt+a", "e"});
    finish(second, x, false);
    x.keys(mainA, {"alt+a", "e"});
    finish(first, x, false);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().constData();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();

    useDataFolder();
    auto shares = RIPARDETMD(Q7NDBS());
    ASSERT_TRUE(shares->open());
    ASSERT_TRUE(shares->findCode(1, 1).found());
    EXPECT_EQ(num(*shares, "value"), QStringLiteral("15.00"));
    QStringList accounts;
    const QStringList rows = movements(accounts);
    EXPECT_TRUE(rows.contains(QStringLiteral("200.1|D|15.00|Gita"))) << rows.join(' ').toStdString();
    auto chart = PIACONMD(Q7NDBS());
    ASSERT_TRUE(chart->open());
    QStringList mastro;
    for (int ss : {0, 1})
        if (chart->findCode(800, ss).found()) mastro << text(*chart, "descr");
    EXPECT_EQ(mastro, QStringList({"BancaA", "BancaA-Conto A"}));
    EXPECT_EQ(accounts.filter(QRegularExpression(QStringLiteral("^800\\."))), QStringList({"800.0", "800.1"}));
}

// Three copies by keys: the chart editor of one holds Rossi's account
// open; a payment from Rossi saved in the second waits for it, holding
// nothing else, and is refused at the end of one delay with its stop box;
// a payment from Bianchi into the same cash saved in the third meanwhile
// is made at once, no box. The times are printed.
TEST_F(UserSessionTest, APaymentWaitingForAHeldAccountHoldsUpNoOtherCopy) {
    Xvfb x(QStringLiteral("1280x1024"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess first;
    ASSERT_TRUE(startMain(first, x));
    const QString tab = QStringLiteral("[Tab]");
    const QString all = QStringLiteral("[ctrl+a]");
    for (const char* surname : {"Rossi", "Bianchi"}) {
        const QString w = open(x, {"alt+a", "a"});
        ASSERT_FALSE(w.isEmpty());
        fill(x, w, {surname, tab, "Anna", tab});
        save(x, w, QStringLiteral("50-student-") + surname);
    }
    QProcess copies[2];
    QString mains[2];
    for (int i = 0; i < 2; ++i) {
        const QStringList before = x.windows();
        start(copies[i], x, kBin + QStringLiteral("/fondolino"));
        const QDeadlineTimer deadline = testsupport::testDeadline();
        while (mains[i].isEmpty() && !deadline.hasExpired() && copies[i].state() == QProcess::Running) {
            for (const QString& win : x.windows())
                if (!before.contains(win) && x.geometry(win).width() >= 940) mains[i] = win;
            QThread::msleep(200);
        }
        ASSERT_FALSE(mains[i].isEmpty()) << startReport(copies[i], x);
    }
    QThread::msleep(500);
    const QString mainA = m_main;
    // A: the chart editor on Rossi's account 200.1.
    x.keys(mainA, {"alt+c", "c"});
    fill(x, mainA, {all, "200", tab, all, "1", tab});
    const QString editor = open(x, {"alt+a", "p"});
    ASSERT_FALSE(editor.isEmpty());
    // B and C: the two payments, filled.
    m_main = mains[0];
    const QString waiting = open(x, {"alt+r", "v"});
    ASSERT_FALSE(waiting.isEmpty());
    fill(x, waiting, {"R", tab, all, "15", tab});
    m_main = mains[1];
    const QString other = open(x, {"alt+r", "v"});
    ASSERT_FALSE(other.isEmpty());
    fill(x, other, {"B", tab, all, "7", tab});
    // B saves and waits; C saves a moment later. The window closes before
    // the operation runs: C's payment is timed until its two movements are
    // in the table.
    useDataFolder();
    const auto movementsIn = [] {
        auto movim = MOVIMMD(Q7NDBS());
        return movim->open() ? movim->lastrec() : -1;
    };
    QElapsedTimer clock;
    clock.start();
    x.keys(waiting, {"alt+s"});
    QThread::msleep(300);
    const qint64 otherStart = clock.elapsed();
    const QStringList before = x.windows();
    x.keys(other, {"alt+s"});
    const QDeadlineTimer written = stepDeadline(gStepMs);
    while (movementsIn() < 2 && !written.hasExpired()) QThread::msleep(10);
    const qint64 otherTook = clock.elapsed() - otherStart;
    EXPECT_TRUE(gone(x, other));
    shot(x, "51-other-saved");
    const QString box = newWindow(x, before);
    const qint64 refusedAfter = clock.elapsed();
    ASSERT_FALSE(box.isEmpty()) << "no stop box for the waiting payment";
    shot(x, "52-waiting-refused");
    x.keys(box, {"Return"});
    EXPECT_TRUE(gone(x, box));
    std::cout << "[ times    ] the other copy's payment written in " << otherTook
              << " ms (with xdotool's keys); the waiting one's stop box after " << refusedAfter << " ms\n";
    x.keys(editor, {"Escape"});
    EXPECT_TRUE(gone(x, editor));
    for (int i = 0; i < 2; ++i) {
        x.keys(mains[i], {"alt+a", "e"});
        finish(copies[i], x, false);
        EXPECT_EQ(copies[i].exitCode(), 0);
    }
    x.keys(mainA, {"alt+a", "e"});
    finish(first, x, false);
    EXPECT_EQ(first.exitCode(), 0);

    QStringList accounts;
    EXPECT_EQ(movements(accounts), QStringList({"101.0|D|7.00|Vers.to C.Gen.-Bianchi An",
                                                "200.2|A|7.00|Vers.to Bianchi An su C.Gen."}));
}

// The keyboard alone, as a person has it with no window manager: keys go
// to the window that has the focus, none is given it by the test. After a
// failed action's stop box is answered, and after an action's window is
// left, the main window has the focus again and Alt+A, E ends the program.
TEST_F(UserSessionTest, TheKeyboardIsNeverLostAfterABoxOrAForm) {
    Xvfb x(QStringLiteral("1280x1024"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess program;
    ASSERT_TRUE(startMain(program, x));
    ASSERT_TRUE(focusOn(x, m_main));
    // Keys pressed on the window with the focus, opening a new window.
    const auto opened = [&](const QStringList& keys) {
        const QStringList before = x.windows();
        x.press(keys);
        return newWindow(x, before);
    };
    // A student, a collection with a share for that student, a second
    // student: each window saved, the focus back on the main window.
    const std::pair<QStringList, QStringList> saved[] = {
        {{"alt+a", "a"}, {"R", "Tab", "A", "Tab", "alt+s"}},
        {{"alt+r", "a"}, {"G", "Tab", "ctrl+a", "1", "5", "Tab", "alt+s"}},
        {{"alt+a", "a"}, {"V", "Tab", "C", "Tab", "alt+s"}},
    };
    QString w;
    for (const auto& [opening, filling] : saved) {
        w = opened(opening);
        ASSERT_FALSE(w.isEmpty()) << opening.join(' ').toStdString();
        x.press(filling);
        ASSERT_TRUE(gone(x, w));
        ASSERT_TRUE(focusOn(x, m_main)) << opening.join(' ').toStdString();
    }
    // The second student pays into the collection, where he has no share:
    // the window closes, the operation fails, its stop box comes up.
    w = opened({"alt+r", "v"});
    ASSERT_FALSE(w.isEmpty());
    const QStringList before = x.windows();
    x.press({"V", "Tab", "ctrl+a", "5", "Tab", "alt+s"});
    const QString box = newWindow(x, before);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_FALSE(x.windows().contains(w));
    shot(x, "30-stop-box");
    x.press({"Return"});
    ASSERT_TRUE(gone(x, box));
    EXPECT_TRUE(focusOn(x, m_main)) << "the focus is on " << x.focused().toStdString();
    // An action's window left with Escape.
    w = opened({"alt+r", "q"});
    ASSERT_FALSE(w.isEmpty());
    x.press({"Escape"});
    ASSERT_TRUE(gone(x, w));
    EXPECT_TRUE(focusOn(x, m_main)) << "the focus is on " << x.focused().toStdString();
    x.press({"alt+a", "e"});
    finish(program, x, false);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
}

// Escape on a drop-down list that is open closes the list only: the
// payment and the pay-out keep what was typed, and Alt+S saves it.
TEST_F(UserSessionTest, EscapeOnAnOpenListClosesTheListOnly) {
    ASSERT_TRUE(QDir().mkpath(m_dataDir));
    useDataFolder();
    ASSERT_TRUE(models::buildAll(Q7NDBS()));
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
    ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita")), 1);
    ASSERT_EQ(ADDRIPAR2(1, platform::Value(15), {1}), 0);
    Q7NDBS()->close();
    Xvfb x(QStringLiteral("1280x1024"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess program;
    ASSERT_TRUE(startMain(program, x));
    ASSERT_TRUE(focusOn(x, m_main));
    // The payment: an amount, Tab, Tab to the collections, the list opened
    // and closed again with Escape; the window stays, and saves.
    QString w = open(x, {"alt+r", "v"});
    ASSERT_FALSE(w.isEmpty());
    x.press({"Tab", "ctrl+a", "7", "Tab", "Tab"});
    ASSERT_NO_FATAL_FAILURE(escapeFromTheList(x, "31-list-open"));
    EXPECT_TRUE(x.windows().contains(w)) << "Escape closed the payment";
    save(x, w, "32-payment-after-escape");
    // The pay-out: a description, Tab, Tab to its supplier, back to the
    // collections, the list opened and closed with Escape.
    w = open(x, {"alt+r", "p"});
    ASSERT_FALSE(w.isEmpty());
    x.press({"Tab", "G", "i", "t", "a", "shift+Tab"});
    ASSERT_NO_FATAL_FAILURE(escapeFromTheList(x, "33-payout-list-open"));
    EXPECT_TRUE(x.windows().contains(w)) << "Escape closed the pay-out";
    save(x, w, "33-payout-after-escape");
    x.press({"alt+a", "e"});
    finish(program, x, false);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();

    useDataFolder();
    QStringList accounts;
    EXPECT_EQ(movements(accounts),
              QStringList({"101.0|D|7.00|Vers.to Racc 1-Rossi Anna", "200.1|A|7.00|Vers.to Rossi Anna su Racc 1",
                           "200.1|D|15.00|Gita", "303.0|A|15.00|Gita", "303.0|D|15.00|Pag. ?? (da cassa 101.0)",
                           "101.0|A|15.00|Pag. ?? (303.0)"}));
}

// Every form and editor of the three menus, opened over the main window, then
// a click through the server on a part of the main window it leaves free:
// the form keeps the keyboard (typed keys go to it) and Escape, pressed as a
// keyboard does, closes it; the main window has the keys again. With the
// window manager of the parameter running on the server (openbox), and
// without one.
class FormsOverTheMainWindowTest : public UserSessionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FormsOverTheMainWindowTest, AClickOnTheMainWindowLeavesTheFormInFrontWithTheKeys) {
    const QString wm = QString::fromLatin1(GetParam());
    ASSERT_TRUE(QDir().mkpath(m_dataDir));
    useDataFolder();
    ASSERT_TRUE(models::buildAll(Q7NDBS()));
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
    ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita")), 1);
    ASSERT_EQ(ADDRIPAR2(1, platform::Value(15), {1}), 0);
    Q7NDBS()->close();
    Xvfb x(QStringLiteral("1280x1024"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess manager;
    if (!wm.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display());
        manager.setProcessEnvironment(env);
        manager.start(wm, QStringList());
        ASSERT_TRUE(manager.waitForStarted()) << wm.toStdString() << " is not installed";
        const QDeadlineTimer deadline = stepDeadline(15000);
        while (!x.tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains("window id") &&
               !deadline.hasExpired())
            QThread::msleep(50);
    }
    QProcess program;
    ASSERT_TRUE(startMain(program, x));
    const QRect main = x.geometry(m_main);
    const QStringList forms[] = {{"alt+a", "a"}, {"alt+a", "m"}, {"alt+a", "c"}, {"alt+a", "p"},
                                 {"alt+r", "a"}, {"alt+r", "q"}, {"alt+r", "v"}, {"alt+r", "p"},
                                 {"alt+c", "f"}, {"alt+c", "g"}, {"alt+c", "s"}, {"alt+c", "m"}};
    for (const QStringList& keys : forms) {
        const std::string name = keys.join(' ').toStdString();
        ASSERT_TRUE(focusOn(x, m_main)) << name;
        const QStringList before = x.windows();
        x.press(keys);
        const QString w = newWindow(x, before);
        ASSERT_FALSE(w.isEmpty()) << name;
        // A point of the main window the form leaves free: a corner.
        const QRect form = x.geometry(w);
        QPoint at(main.left() + 15, main.bottom() - 15);
        if (form.contains(at)) at = QPoint(main.right() - 15, main.bottom() - 15);
        x.input({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("1")},
                1);
        QThread::msleep(300);
        EXPECT_TRUE(focusOn(x, w)) << name << ": the focus is on " << x.focused().toStdString();
        if (keys == forms[0]) shot(x, QStringLiteral("40-form-after-a-click-%1").arg(wm.isEmpty() ? "none" : wm));
        x.press({"Escape"});
        EXPECT_TRUE(gone(x, w)) << name << ": Escape left it open";
        if (x.windows().contains(w)) x.keys(w, {"Escape"});
    }
    x.press({"alt+a", "e"});
    finish(program, x, false);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
    if (manager.state() != QProcess::NotRunning) {
        manager.terminate();
        manager.waitForFinished(5000);
    }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, FormsOverTheMainWindowTest, ::testing::Values("", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? info.param : "NoWindowManager");
                         });

// A main form built from its source by compila.sh, against the program's
// headers and libraries, finds every name the program offers its modules;
// the report names each one it could not find, make or check.
TEST_F(EndToEndTest, ModuleBuiltByTheScriptReachesEveryOfferedName) {
    const QString work = m_tmp.path() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FONDO_SOURCE_DIR "/tests/app/offered-names-module.cpp"),
                            work + QStringLiteral("/oop001.kzr")));
    const QString exe = install(QString());
    QProcess build;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FONDO_PROGRAM_DIR"), m_tmp.path() + QStringLiteral("/prog"));
    env.insert(QStringLiteral("FONDO_SOURCE_DIR"), QStringLiteral(FONDO_SOURCE_DIR));
    env.insert(QStringLiteral("FONDO_LIB_DIR"), kBin);
    build.setProcessEnvironment(env);
    build.setWorkingDirectory(work);
    build.start(QStringLiteral("bash"), {QStringLiteral(FONDO_SOURCE_DIR "/compila.sh"), QStringLiteral("oop001")});
    ASSERT_TRUE(build.waitForFinished(150000));
    ASSERT_EQ(build.exitCode(), 0) << build.readAllStandardError().constData();

    Xvfb x(QStringLiteral("1280x1024"));
    ASSERT_FALSE(x.display().isEmpty());
    QProcess program;
    start(program, x, exe);
    finish(program, x, false);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
    const QStringList report = QString::fromUtf8(shelltest::readFile(m_report)).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(report.value(report.size() - 1), QStringLiteral("done"));
    for (const QString& line : report)
        if (!line.startsWith(QLatin1String("ok ")) && line != QLatin1String("done")) ADD_FAILURE() << line.toStdString();
}

}  // namespace
