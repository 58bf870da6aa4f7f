// Start-up: the run-time settings, the settings table with its keys, the
// command line, and the exit procedure.
#include "app/oop000.h"
#include "app/oopmisc.h"
#include "app/zmo.h"
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-msgbox.h"
#include "models/table-class.h"
#include "models/alunni.h"
#include "models/counters.h"
#include "models/movim.h"
#include "models/piacon.h"
#include "models/raccolta.h"
#include "models/ripardet.h"
#include "models/table-classes.h"
#include "platform/engine/file_io.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "tests/app/shell_test_support.h"
#include "tests/support/faulty_file_system.h"
#include "zbtlib/zbtlib.h"
#include "zbtlib/zbtops.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <map>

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

// The program's error handler, its box answered by a runner and its log in
// the program folder, over a data folder with the general cash, a supplier
// and two students; the file system is the test's, to refuse syncs or
// fill the disk.
class BookkeepingErrorsTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        OOP000_INIT();
        Q7NDBS()->setPath(Value(m_dir + QStringLiteral("/data")));
        ASSERT_TRUE(models::buildAll(Q7NDBS()));
        ASSERT_EQ(ADDPIACON(Value(101), 0, QStringLiteral("Cassa")), 0);
        ASSERT_EQ(ADDPIACON(Value(303), 0, QStringLiteral("Gite")), 0);
        ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
        ASSERT_EQ(ADDALUNNO(QStringLiteral("Verdi"), QStringLiteral("Carlo")), 0);
        m_previousHandler = platform::errorHandler();
        KVXERRORSYS();
        m_previousErrorBox = kvx::setErrorBoxRunner([this](const kvx::ErrorBoxRequest& r) {
            errorBoxes << r.text;
            return QMessageBox::Ignore;
        });
        m_previousBox = kvx::setMessageBoxRunner([this](const kvx::MessageBoxRequest& r) {
            boxes << r.text;
            return int(QMessageBox::Ok);
        });
        engine::setFileSystem(&fs);
        platform::settings().durableCommit = true;
    }
    void TearDown() override {
        platform::settings().durableCommit = false;
        engine::setFileSystem(nullptr);
        kvx::setMessageBoxRunner(m_previousBox);
        kvx::setErrorBoxRunner(m_previousErrorBox);
        platform::setErrorHandler(m_previousHandler);
        zbtops::setNoticeHook({});
        zbtops::setFailureLogHook({});
        Q7NDBS()->close();
        StartupTest::TearDown();
    }
    // The reports in the error log, each one's "Operation" line.
    static QStringList loggedOperations() {
        const QString log = QString::fromUtf8(shelltest::readFile(kvx::errorLogPath()));
        QStringList operations;
        for (const QString& line : log.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Operation .........: "))) operations << line.mid(21);
        return operations;
    }

    testsupport::FaultyFileSystem fs;
    QStringList errorBoxes;
    QStringList boxes;

private:
    platform::ErrorHandler m_previousHandler;
    kvx::ErrorBoxRunner m_previousErrorBox;
    kvx::MessageBoxRunner m_previousBox;
};

// Every writing operation under a sync the disk refuses, its writes all
// made: it answers what it wrote, and the refusal reaches the error system
// once, as one box (Ignore goes on) and one report in the log naming it.
TEST_F(BookkeepingErrorsTest, EveryWritingOperationAnswersWhatItWroteUnderARefusedSync) {
    const auto account = [](int mc, int ss) {
        auto chart = PIACONMD(Q7NDBS());
        return chart->open() && chart->findCode(mc, ss).exists();
    };
    const auto shareField = [](int collection, int student, const char* field) {
        auto shares = RIPARDETMD(Q7NDBS());
        return shares->open() && shares->findCode(collection, student).exists()
                   ? shares->fieldGet(Value(QString::fromLatin1(field))).toNumber().toString()
                   : QString();
    };
    const auto closed = [](int collection) {
        auto collections = RACCOLTAMD(Q7NDBS());
        return collections->open() && collections->findCode(collection).exists() &&
               collections->fieldGet(Value(QStringLiteral("chiusa"))).toText() == QLatin1String("S");
    };
    struct Case {
        const char* operation;  // the one the box and the log name
        std::function<int()> act;
        int answer;
        std::function<bool()> written;
    };
    const std::vector<Case> cases = {
        {"ADDPIACON", [] { return ADDPIACON(Value(700), 5, QStringLiteral("X")); }, 0,
         [&] { return account(700, 0) && account(700, 5); }},
        {"ADDPIACONSUB",
         [] {
             return ADDPIACONSUB(Value(400), Value(), QStringLiteral("Gite"), std::nullopt,
                                 {{1, QStringLiteral("Museo")}})
                        ? 0
                        : -1;
         },
         0, [&] { return account(400, 0) && account(400, 1); }},
        {"ADDALUNNO", [] { return ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")); }, 0,
         [&] { return account(200, 3); }},
        {"APRIRACCOLTA", [] { return APRIRACCOLTA(QStringLiteral("Gita")); }, 1, [] { return true; }},
        {"ADDRIPAR2",
         [] {
             return ADDRIPAR2(1, Value(15), {1, 2});
         },
         0, [&] { return shareField(1, 2, "value") == QLatin1String("15.00"); }},
        {"SETRIPAR2", [] { return SETRIPAR2(1, 1, 20); }, 0,
         [&] { return shareField(1, 1, "value") == QLatin1String("20.00"); }},
        {"PAGATORACCOLTA", [] { return PAGATORACCOLTA(1, 1, std::nullopt, 10); }, 0,
         [&] { return shareField(1, 1, "incasso") == QLatin1String("10.00"); }},
        {"CHIUDIRACCOLTA", [] { return CHIUDIRACCOLTA(1); }, 0, [&] { return closed(1); }},
        {"APRIRACCOLTA", [] { return APRIRACCOLTA(QStringLiteral("Museo")); }, 2, [] { return true; }},
        {"PAGORACCOLTA",
         [] {
             return PAGORACCOLTA(2, QStringLiteral("Museo"), 1, 303, 200, {{1, 15}});
         },
         0, [&] { return closed(2); }},
        {"INSERISCIMOVIMENTO", [] { return INSERISCIMOVIMENTO(101, 0, 5, QStringLiteral("D"), QStringLiteral("x")); },
         0, [] { return true; }},
        {"AGGIORNAPIACON", [] { return AGGIORNAPIACON(700, 5, 1); }, 0,
         [] {
             auto chart = PIACONMD(Q7NDBS());
             return chart->open() && chart->findCode(700, 5).exists() &&
                    chart->fieldGet(Value(QStringLiteral("dare"))).toNumber().toString() == QLatin1String("1.00");
         }},
        {"INSMOV", [] { return INSMOV(101, 20, 1, QStringLiteral("C.Gen.")); }, 0, [] { return true; }},
        {"DACASSAACASSA", [] { return DACASSAACASSA(1, 101, 0, 303, 0, 5); }, 0, [] { return true; }},
        {"PAGOFATTURADACASSA", [] { return PAGOFATTURADACASSA(303, 0, 101, 0, 50, QStringLiteral("Gita")); }, 0,
         [] { return true; }},
        {"PAGOFATTURADACASSA", [] { return PAGOFATTURA(303, 0, 50, QStringLiteral("Gita")); }, 0, [] { return true; }},
        {"RICEVUTOSOLDI",
         [] {
             return RICEVUTOSOLDI(Value::list({1, 2}), 10);
         },
         0, [] { return true; }},
        {"REGISTROPAGOSCONTRINO",
         [] {
             return REGISTROPAGOSCONTRINO(303, QStringLiteral("Bar"), 201, QStringLiteral("M"), 10,
                                          QStringLiteral("Pizza"), {{1, QStringLiteral("Rossi")}})
                        ? 0
                        : -1;
         },
         0, [&] { return account(201, 1); }},
        {"GETCOUNTER",
         [] {
             int64_t n = 0;
             return GETCOUNTER(QStringLiteral("IDRACCOL"), n) ? int(n) : -1;
         },
         3, [] { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        errorBoxes.clear();
        boxes.clear();
        const int logged = loggedOperations().size();
        fs.failSync = true;
        const int answer = c.act();
        fs.failSync = false;
        EXPECT_EQ(answer, c.answer);
        EXPECT_TRUE(c.written());
        ASSERT_EQ(errorBoxes.size(), 1) << errorBoxes.join('\n').toStdString();
        EXPECT_TRUE(errorBoxes[0].contains(QStringLiteral("the data may not be kept: ") + c.operation))
            << errorBoxes[0].toStdString();
        EXPECT_EQ(boxes, QStringList());
        EXPECT_EQ(loggedOperations().mid(logged), QStringList{QString::fromLatin1(c.operation)});
    }
    // The general cash's debits are those of its movements.
    auto chart = PIACONMD(Q7NDBS());
    ASSERT_TRUE(chart->open());
    ASSERT_TRUE(chart->findCode(101, 0).exists());
    EXPECT_EQ(chart->fieldGet(Value(QStringLiteral("dare"))).toNumber().toString(), QStringLiteral("45.00"));
}

// A disk that is full: the posting is not written and the receipt answers
// 804, which the form shows in its own box; no box of the error system, and
// one report in the log naming the operation called, the one that failed,
// the table's file and the table library's reason.
TEST_F(BookkeepingErrorsTest, ARecordNotWrittenIsLoggedWithTheOperationAndTheReason) {
    const QString log = kvx::errorLogPath();
    // The movements' counter is there: only the movement needs room.
    int64_t number = 0;
    ASSERT_TRUE(GETCOUNTER(QStringLiteral("IDMOVIM"), number));
    fs.spaceLeft = 0;
    const int answer = RICEVUTOSOLDI(Value::list({1, 2}), 10);
    const QString reason = Q7NLASTERROR();
    fs.spaceLeft = -1;
    EXPECT_EQ(answer, zbtrc::posting::kNotWritten);
    EXPECT_EQ(errorBoxes, QStringList());
    EXPECT_EQ(boxes, QStringList());
    EXPECT_EQ(loggedOperations(), QStringList{QStringLiteral("RICEVUTOSOLDI")});
    const QString text = QString::fromUtf8(shelltest::readFile(log));
    EXPECT_TRUE(text.contains(QStringLiteral("Description .......: INSERISCIMOVIMENTO did not write its record: ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Involved File .....: .*movim\\.dbf\n"))))
        << text.toStdString();
    // The table library's reason, as it gave it.
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(text.contains(reason)) << text.toStdString() << reason.toStdString();
    // The engine's first error: the file and the system's own words.
    EXPECT_TRUE(reason.contains(QStringLiteral("movim.dbf")) && reason.contains(QStringLiteral("No space left on device")))
        << reason.toStdString();
    // Nothing of the failed posting stays: the movements table holds no live record.
    auto movim = MOVIMMD(Q7NDBS());
    ASSERT_TRUE(movim->open());
    int live = 0;
    for (movim->dbGoTop(); !movim->eof(); movim->dbSkip(1)) live += movim->deleted() ? 0 : 1;
    EXPECT_EQ(live, 0);
}

// The reports in the error log, each as its lines by label (the label's
// dots and colon left out).
std::vector<std::map<QString, QString>> loggedReports() {
    std::vector<std::map<QString, QString>> reports;
    const QString log = QString::fromUtf8(shelltest::readFile(kvx::errorLogPath()));
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('+')) || line.startsWith(QLatin1Char('-'))) reports.emplace_back();
        const int colon = line.indexOf(QStringLiteral(": "));
        if (colon < 0 || reports.empty()) continue;
        QString label = line.left(colon);
        while (label.endsWith(QLatin1Char('.')) || label.endsWith(QLatin1Char(' '))) label.chop(1);
        reports.back()[label] = line.mid(colon + 2);
    }
    return reports;
}

// A record refused is logged with its reason: a value its field cannot hold
// names the field and the value, a disk that refuses gives the system's
// error number.
TEST_F(BookkeepingErrorsTest, ARefusedRecordIsLoggedWithItsReason) {
    // The next student is 10001, whose account does not fit the chart's
    // 4-digit conto; the share of collection 1 holds 99999.99 collected.
    {
        auto counters = COUNTERSMD(Q7NDBS());
        ASSERT_TRUE(counters->open());
        ASSERT_TRUE(counters->findCode(QStringLiteral("IDALUNNO"), true).existsAndLock());
        counters->setAt(Value(QStringLiteral("prgbased8")), Value(10000));
        ASSERT_TRUE(counters->write(true));
    }
    ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita")), 1);
    ASSERT_EQ(ADDRIPAR2(1, Value(10), {1}), 0);
    const platform::Number most(*platform::Decimal::parse(QStringLiteral("99999.99")));
    ASSERT_EQ(PAGATORACCOLTA(1, 1, std::nullopt, most), 0);
    int64_t number = 0;
    ASSERT_TRUE(GETCOUNTER(QStringLiteral("IDMOVIM"), number));  // only the movement needs room
    const QString data = QDir::cleanPath(m_dir + QStringLiteral("/data"));
    const struct {
        const char* what;
        std::function<int()> act;
        int answer;
        QString description;
        int osCode;
    } cases[] = {
        {"an account whose conto does not fit", [] { return ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")); },
         zbtrc::addPiacon::kNotWritten,
         "ADDPIACON did not write its record: " + data + "/piacon.dbf: field SS (N 4,0) cannot hold 10001", 0},
        {"a collected amount that does not fit", [&] { return PAGATORACCOLTA(1, 1, std::nullopt, most); },
         zbtrc::sharePayment::kNotWritten,
         "PAGATORACCOLTA did not write its record: " + data + "/ripardet.dbf: field INCASSO (N 8,2) cannot hold 199999.98",
         0},
        {"a full disk",
         [this] {
             fs.spaceLeft = 0;
             const int answer = RICEVUTOSOLDI(Value(1), 10);
             fs.spaceLeft = -1;
             return answer;
         },
         zbtrc::posting::kNotWritten, QStringLiteral("INSERISCIMOVIMENTO did not write its record: "), ENOSPC},
        {"a sync the disk refuses",
         [this] {
             fs.failSync = true;
             const int answer = INSERISCIMOVIMENTO(101, 0, 1, QStringLiteral("D"), QStringLiteral("x"));
             fs.failSync = false;
             return answer;
         },
         zbtrc::kOk, QStringLiteral("the disk did not confirm the write"), EIO},
        // Refused by the posting's own checks, before anything is written.
        {"an amount the movement cannot hold",
         [] { return INSERISCIMOVIMENTO(101, 0, 100000000, QStringLiteral("D"), QStringLiteral("x")); },
         zbtrc::posting::kNotWritten,
         "INSERISCIMOVIMENTO did not write its record: " + data +
             "/movim.dbf: field IMP (N 10,2) cannot hold 100000000",
         0},
        {"a description the code page cannot hold",
         [] { return INSERISCIMOVIMENTO(101, 0, 1, QStringLiteral("D"), QStringLiteral("\u4e2d")); },
         zbtrc::posting::kNotWritten,
         "INSERISCIMOVIMENTO did not write its record: " + data + "/movim.dbf: field DESCR (C 120, code page ITWIN)",
         0},
        {"a total that would not fit",
         [] {
             EXPECT_EQ(INSERISCIMOVIMENTO(101, 0, 6000000, QStringLiteral("D"), QStringLiteral("x")), 0);
             return INSMOV(101, 6000000, 2, QStringLiteral("C.Gen."));
         },
         zbtrc::accountTotal::kNotUpdated,
         "INSERISCIMOVIMENTO did not write its record: " + data +
             "/piacon.dbf: field DARE (N 10,2) cannot hold 12000001",
         0},
        {"a read-only disk",
         [this] {
             engine::setFileSystem(&fs);  // files kept open are let go
             fs.readOnlyDisk = true;
             const int answer = INSERISCIMOVIMENTO(101, 0, 1, QStringLiteral("D"), QStringLiteral("x"));
             fs.readOnlyDisk = false;
             return answer;
         },
         zbtrc::posting::kNotWritten,
         "INSERISCIMOVIMENTO did not write its record: " + data + "/piacon.dbf: cannot open (Permission denied)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = loggedReports().size();
        EXPECT_EQ(c.act(), c.answer);
        const auto reports = loggedReports();
        ASSERT_EQ(reports.size(), before + 1);
        const auto& report = reports.back();
        EXPECT_TRUE(report.at(QStringLiteral("Description")).startsWith(c.description))
            << report.at(QStringLiteral("Description")).toStdString();
        EXPECT_EQ(report.at(QStringLiteral("Dos Error Code")), QString::number(c.osCode))
            << report.at(QStringLiteral("Description")).toStdString();
    }
}

// The data folder gone while the program runs (renamed away, or replaced by
// a folder without the tables): the first table that does not open says so
// in a box and in the log, naming the folder, once per operation and once
// for the look-ups between them; nothing is written anywhere. The folder
// back, the program goes on.
struct FolderGoneCase {
    const char* what;
    QStringList left;  // files of the folder put in its place; none: no folder
    bool replaced;
    const char* said;
    friend void PrintTo(const FolderGoneCase& c, std::ostream* os) { *os << c.what; }
};

class FolderGoneTest : public BookkeepingErrorsTest, public ::testing::WithParamInterface<FolderGoneCase> {};

TEST_P(FolderGoneTest, ItIsSaidAndNothingIsWritten) {
    const FolderGoneCase& c = GetParam();
    const QString data = QDir::cleanPath(m_dir + QStringLiteral("/data"));
    const QString away = QDir::cleanPath(m_dir + QStringLiteral("/away"));
    Q7NDBS()->close();
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(data).entryList(QDir::Files)) files[name] = shelltest::readFile(data + '/' + name);
    // A form's table stays open across the change.
    auto open = ALUNNIMD(Q7NDBS());
    ASSERT_TRUE(open->open());
    ASSERT_TRUE(QDir().rename(data, away));
    if (c.replaced) {
        ASSERT_TRUE(QDir().mkdir(data));
        for (const QString& name : c.left) shelltest::writeFile(data + '/' + name, "x");
    }

    EXPECT_FALSE(ALUNNIMD(Q7NDBS())->open());  // a form's look-ups
    EXPECT_FALSE(PIACONMD(Q7NDBS())->open());
    EXPECT_EQ(RICEVUTOSOLDI(Value(1), 10), zbtrc::cashPayment::kNotOpen);
    EXPECT_EQ(ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")), zbtrc::addAlunno::kNoCode);
    EXPECT_EQ(QDir(data).entryList(QDir::Files), c.left) << "nothing made in the folder put in its place";

    const QString said = QStringLiteral("The data folder %1 %2").arg(QDir::toNativeSeparators(data), c.said);
    // What a form says when its lists come up empty after that.
    EXPECT_EQ(models::folderFaultText(*ALUNNIMD(Q7NDBS())), said);
    ASSERT_EQ(errorBoxes.size(), 3) << errorBoxes.join('\n').toStdString();
    for (const QString& box : errorBoxes) EXPECT_TRUE(box.contains(said)) << box.toStdString();
    const auto reports = loggedReports();
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.at(QStringLiteral("Description")), said);
        EXPECT_EQ(report.at(QStringLiteral("Involved File")), data);
        EXPECT_EQ(report.at(QStringLiteral("Dos Error Code")), QString::number(ENOENT));
    }

    open.reset();
    if (c.replaced) {
        ASSERT_TRUE(QDir(data).removeRecursively());
    }
    ASSERT_TRUE(QDir().rename(away, data));
    std::map<QString, QByteArray> after;
    for (const QString& name : QDir(data).entryList(QDir::Files)) after[name] = shelltest::readFile(data + '/' + name);
    EXPECT_TRUE(after == files) << "nothing written";
    EXPECT_EQ(models::folderFaultText(*ALUNNIMD(Q7NDBS())), QString());
    EXPECT_EQ(ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")), zbtrc::kOk);
    EXPECT_EQ(errorBoxes.size(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FolderGoneTest,
    ::testing::Values(FolderGoneCase{"renamed_away", {}, false, "is no longer there"},
                      FolderGoneCase{"replaced_by_an_empty_folder", {}, true, "no longer holds its tables"},
                      FolderGoneCase{"replaced_by_a_folder_without_the_tables",
                                     {QStringLiteral("lettera.txt"), QStringLiteral("vecchio.ntx")},
                                     true,
                                     "no longer holds its tables"}),
    [](const ::testing::TestParamInfo<FolderGoneCase>& info) { return std::string(info.param.what); });

struct ArgsCase {
    const char* what;
    QStringList args;
    const char* dataDir;  // relative to the program folder; nullptr: the default
    bool developer;
    const char* missing = nullptr;  // the folder said to be missing, relative to the program folder
    // Found through its argument only, never by its name.
    friend void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.what; }
};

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
