// End to end: the real executable under Xvfb. Boxes are answered as a
// person would, by xdotool pressing Enter on them from this (separate)
// process; then the exit code and what was or was not written are checked.
// Screenshots of what the program shows are saved as build artefacts.
#include "tests/app/shell_test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString kBin = QStringLiteral(FONDO_BIN_DIR);
const QString kArtefacts = QStringLiteral(FONDO_ARTEFACT_DIR);

// A private X server of the given size, on a display number it picks itself.
class Xvfb {
public:
    explicit Xvfb(const QString& size) {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        QDeadlineTimer deadline(15000);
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

    // Runs a tool against this display; answers its standard output.
    QByteArray tool(const QString& program, const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(2000);
        }
        return p.readAllStandardOutput();
    }
    // The program's visible windows.
    QStringList windows() const {
        const QByteArray out = tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                               QStringLiteral("--class"), QStringLiteral("fondolino")});
        return QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    int width(const QString& window) const {
        const QByteArray out = tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("WIDTH=")) return line.mid(6).toInt();
        return 0;
    }
    void pressEnter(const QString& window) const {
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window, QStringLiteral("key"), QStringLiteral("Return")});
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
        program.start(exe, QStringList());
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // Waits for the program to end, answering every window it shows with
    // Enter when `answer` is set (after a screenshot of each new one when a
    // name is given: the last one stays). Answers the number of windows seen.
    int finish(QProcess& program, const Xvfb& x, bool answer, const QString& shot = QString()) {
        QDeadlineTimer deadline(60000);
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
            program.kill();
            program.waitForFinished(5000);
            ADD_FAILURE() << "the program did not end";
        }
        return answered.size();
    }

    QTemporaryDir m_tmp;
    QString m_home;
    QString m_dataDir;
    QString m_report;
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
        EXPECT_EQ(program.exitCode(), 1);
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
    QDeadlineTimer deadline(60000);
    while (mainWindow.isEmpty() && !deadline.hasExpired() && program.state() == QProcess::Running) {
        for (const QString& w : x.windows())
            if (x.width(w) >= 940) mainWindow = w;
        if (mainWindow.isEmpty()) QThread::msleep(200);
    }
    ASSERT_FALSE(mainWindow.isEmpty()) << program.readAllStandardError().constData();
    QThread::msleep(500);  // let it paint
    const QString shot = kArtefacts + QStringLiteral("/fondolino-main-window.png");
    ASSERT_TRUE(x.screenshot(shot));
    const QImage image(shot);
    EXPECT_EQ(image.size(), QSize(1280, 1024));
    EXPECT_NE(image.pixelColor(640, 512), QColor(Qt::black));  // the window covers the middle
    // The exit button has the focus: Enter closes the window and the program.
    finish(program, x, true);
    EXPECT_EQ(program.exitCode(), 0);
}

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
