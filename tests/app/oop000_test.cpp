// Start-up: the run-time settings, the settings table with its keys, the
// command line, and the exit procedure.
#include "app/oop000.h"
#include "app/oopmisc.h"
#include "app/zmo.h"
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-msgbox.h"
#include "models/table-classes.h"
#include "platform/engine/file_io.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "tests/app/shell_test_support.h"
#include "tests/support/faulty_file_system.h"
#include "zbtlib/zbtops.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::Value;

QString dataDir() { return APP_CONFIG()->hget(QStringLiteral("DataDir")).toText(); }

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        shelltest::app();
        ASSERT_TRUE(m_program.isValid());
        m_dir = QDir::cleanPath(m_program.path());
        platform::setProgramDir(m_dir + QLatin1Char('/'));
        ASSERT_TRUE(QDir(m_dir).mkdir(QStringLiteral("data")));
        ASSERT_TRUE(QDir(m_dir).mkdir(QStringLiteral("--d")));
        ASSERT_TRUE(shelltest::writeFile(m_dir + QStringLiteral("/afile"), "x"));
        APP_CONFIG()->clear();
        ZMO_STARTUP();
    }
    void TearDown() override {
        APP_CONFIG()->clear();
        ZMO_STARTUP();
        platform::setProgramDir(QString());
    }
    QString appData() const {
        return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    }

    QTemporaryDir m_program;
    QString m_dir;
};

TEST_F(StartupTest, RunTimeSettings) {
    OOP000_INIT();
    const platform::RuntimeSettings& s = platform::settings();
    EXPECT_EQ(s.codePage, QStringLiteral("ITWIN"));
    EXPECT_EQ(s.consoleCodePage, QStringLiteral("ITWIN"));
    EXPECT_EQ(s.tableCodePage, QStringLiteral("ITWIN"));
    EXPECT_EQ(s.epoch, 2000);
    EXPECT_TRUE(s.century);
    EXPECT_FALSE(s.exclusive);
    EXPECT_FALSE(s.deletedHidden);
    EXPECT_EQ(s.dateFormat, QStringLiteral("dd/mm/yyyy"));
}

TEST_F(StartupTest, SettingsTableKeysInOrderAndEmptiedAtExit) {
    P000_STARTUP({});
    const QStringList buttons = {QStringLiteral("Exit"),   QStringLiteral("Clear"),   QStringLiteral("Filter"),
                                 QStringLiteral("Finder"), QStringLiteral("Import"),  QStringLiteral("RecAdd"),
                                 QStringLiteral("RecDel"), QStringLiteral("RecEdit"), QStringLiteral("RecSel"),
                                 QStringLiteral("Save"),   QStringLiteral("Find"),    QStringLiteral("Undo")};
    const QStringList captions = {"&Esce",     "&Pulisce",  "&Filtra",    "&Ricerca", "&Importa", "&Aggiunge",
                                  "&Cancella", "&Modifica", "&Seleziona", "&Salva",   "&Trova",   "&Abbandona"};
    const QStringList icons = {":EXIT",   ":CLEAR",   ":FILTER", ":FINDER", ":IMPORT", ":RECADD",
                               ":RECDEL", ":RECEDIT", ":RECSEL", ":SAVE",   ":SEARCH", ":UNDO"};
    QStringList expected = {QStringLiteral("ProgramDir"), QStringLiteral("DataDir")};
    for (const QString& b : buttons)
        expected << "bt" + b + "_Caption" << "bt" + b + "_Icon" << "bt" + b + "_Tooltip";
    auto config = APP_CONFIG();
    EXPECT_EQ(config->keys(), expected);
    for (int i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(buttons[i].toStdString());
        EXPECT_EQ(config->hget("bt" + buttons[i] + "_Caption").toText(), captions[i]);
        EXPECT_EQ(config->hget("bt" + buttons[i] + "_Icon").toText(), icons[i]);
        EXPECT_EQ(config->hget("bt" + buttons[i] + "_Tooltip").toText(), QString(captions[i]).remove('&'));
    }
    EXPECT_EQ(config->hget(QStringLiteral("programdir")).toText(), m_dir + QLatin1Char('/'));
    EXPECT_EQ(dataDir(), appData());
    EXPECT_TRUE(fondo::dataDirIsDefault());
    // The catalogue: code page and the program folder.
    EXPECT_EQ(Q7NDBS()->codePage(), QStringLiteral("ITWIN"));
    EXPECT_EQ(Q7NDBS()->path(), m_dir + QLatin1Char('/'));

    OOP000_EXIT();
    EXPECT_EQ(config->count(), 0);
}

// The split receipt's failed posting reaches the screen through the notice
// hook that the start procedure installs: an information box, Ok, its text
// as the operation builds it.
TEST_F(StartupTest, BookkeepingNoticesAreInformationBoxes) {
    OOP000_INIT();
    std::vector<kvx::MessageBoxRequest> boxes;
    const kvx::MessageBoxRunner previous = kvx::setMessageBoxRunner([&](const kvx::MessageBoxRequest& r) {
        boxes.push_back(r);
        return int(QMessageBox::Ok);
    });
    // An empty data folder: mastro 0 fails the student's posting before any table is needed.
    Q7NDBS()->setPath(Value(m_dir + QStringLiteral("/data")));
    EXPECT_FALSE(REGISTROPAGOSCONTRINO(300, QStringLiteral("Bar"), 0, QStringLiteral("M"), 10, QStringLiteral("P"),
                                       {{15, QStringLiteral("A")}}));
    kvx::setMessageBoxRunner(previous);
    zbtops::setNoticeHook({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Errore=801i=1MC=0 alunno=15"));
    EXPECT_EQ(boxes[0].icon, int(QMessageBox::Information));
    EXPECT_EQ(boxes[0].buttons, int(QMessageBox::Ok));
    EXPECT_TRUE(boxes[0].title.isEmpty());
}

// A sync the disk refuses under a receipt whose writes all succeeded: the
// receipt answers what it wrote, and the error system logs the refusal and
// shows it in one box (Ignore goes on), not one per posting.
TEST_F(StartupTest, RefusedSyncIsLoggedAndShownOnceWhileTheReceiptAnswersWhatItWrote) {
    OOP000_INIT();
    Q7NDBS()->setPath(Value(m_dir + QStringLiteral("/data")));
    ASSERT_TRUE(models::buildAll(Q7NDBS()));
    ASSERT_EQ(ADDPIACON(Value(101), 0, QStringLiteral("Cassa")), 0);
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Verdi"), QStringLiteral("Carlo")), 0);
    const platform::ErrorHandler previousHandler = platform::errorHandler();
    KVXERRORSYS();
    std::vector<kvx::ErrorBoxRequest> boxes;
    const kvx::ErrorBoxRunner previousBox = kvx::setErrorBoxRunner([&](const kvx::ErrorBoxRequest& r) {
        boxes.push_back(r);
        return QMessageBox::Ignore;
    });
    testsupport::FaultyFileSystem fs;
    engine::setFileSystem(&fs);
    platform::settings().durableCommit = true;
    fs.failSync = true;
    const int answer = RICEVUTOSOLDI(Value::list({1, 2}), 10);
    fs.failSync = false;
    platform::settings().durableCommit = false;
    engine::setFileSystem(nullptr);
    kvx::setErrorBoxRunner(previousBox);
    platform::setErrorHandler(previousHandler);
    Q7NDBS()->close();

    EXPECT_EQ(answer, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("the data may not be kept: RICEVUTOSOLDI")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].buttons & QMessageBox::Ignore);
    const QString log = QString::fromUtf8(shelltest::readFile(kvx::errorLogPath()));
    EXPECT_EQ(log.count(QStringLiteral("Operation .........: RICEVUTOSOLDI")), 1) << log.toStdString();
}

struct ArgsCase {
    const char* what;
    QStringList args;
    const char* dataDir;  // relative to the program folder; nullptr: the default
    bool developer;
    const char* missing = nullptr;  // the folder said to be missing, relative to the program folder
};
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.what; }


class CommandLineTest : public StartupTest, public ::testing::WithParamInterface<ArgsCase> {};

TEST_P(CommandLineTest, DataDirAndDeveloperMode) {
    const ArgsCase& c = GetParam();
    QStringList args = c.args;
    args.replaceInStrings(QStringLiteral("$ABS"), m_dir + QStringLiteral("/data"));
    P000_STARTUP(args);
    EXPECT_EQ(dataDir(), c.dataDir ? m_dir + QLatin1Char('/') + QLatin1String(c.dataDir) : appData());
    EXPECT_EQ(fondo::dataDirIsDefault(), c.dataDir == nullptr);
    EXPECT_EQ(zmo::developerMode(), c.developer);
    // A named folder that does not exist is said once the framework runs,
    // with the folder used instead.
    const QString missing =
        c.missing ? QDir::cleanPath(m_dir + QLatin1Char('/') +
                                    QString::fromLatin1(c.missing).replace(QStringLiteral("$ABS"), m_dir + "/data"))
                  : QString();
    EXPECT_EQ(fondo::missingWorkdir(), missing);
    QStringList boxes;
    const kvx::MessageBoxRunner previous = kvx::setMessageBoxRunner([&](const kvx::MessageBoxRequest& r) {
        boxes << QString::number(r.icon) + QLatin1Char(':') + r.text;
        return int(QMessageBox::Ok);
    });
    fondo::warnMissingWorkdir();
    kvx::setMessageBoxRunner(previous);
    if (c.missing)
        EXPECT_EQ(boxes, QStringList{QStringLiteral("%1:%2 directory doesn't exist: the data folder is %3")
                                         .arg(int(QMessageBox::Warning))
                                         .arg(missing, dataDir())});
    else
        EXPECT_EQ(boxes, QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(ArgsCase{"none", {}, nullptr, false}, ArgsCase{"workdir", {"--workdir", "data"}, "data", false},
                      ArgsCase{"normalised", {"--workdir", "./x/../data//"}, "data", false},
                      ArgsCase{"absolute is joined and ignored", {"--workdir", "$ABS"}, nullptr, false, "$ABS"},
                      ArgsCase{"missing folder", {"--workdir", "nothere"}, nullptr, false, "nothere"},
                      ArgsCase{"a file", {"--workdir", "afile"}, nullptr, false, "afile"},
                      ArgsCase{"workdir last", {"--workdir"}, nullptr, false},
                      ArgsCase{"developer", {"x", "--d", "y"}, nullptr, true},
                      ArgsCase{"both", {"--d", "--workdir", "data"}, "data", true},
                      ArgsCase{"folder named --d", {"--workdir", "--d"}, "--d", true},
                      ArgsCase{"exact comparison", {"--D", "--WORKDIR", "data", "--workdir=data"}, nullptr, false}),
    [](const ::testing::TestParamInfo<ArgsCase>& info) {
        QString n = QString::fromLatin1(info.param.what);
        n.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return n.toStdString();
    });

TEST_F(StartupTest, WorkdirNamingTheFolderDashDWhenItIsMissing) {
    // "--d" after "--workdir" is the folder, and also turns developer mode on.
    QDir(m_dir).rmdir(QStringLiteral("--d"));
    P000_STARTUP({QStringLiteral("--workdir"), QStringLiteral("--d")});
    EXPECT_EQ(dataDir(), appData());
    EXPECT_TRUE(zmo::developerMode());
}

}  // namespace
