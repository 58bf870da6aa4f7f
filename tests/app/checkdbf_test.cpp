// The data-folder check and seeding: folder choice, creation, the seven
// tables, the default chart, the counter repair, and the edge cases of a
// data folder changed by hand.
#include "app/checkdbf.h"
#include "app/oop000.h"
#include "app/oopmisc.h"
#include "kvx/source/kvx-dialogs.h"
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-msgbox.h"
#include "models/alunni.h"
#include "models/counters.h"
#include "models/movim.h"
#include "models/piacon.h"
#include "models/raccolta.h"
#include "models/table-classes.h"
#include "platform/engine/dbf_engine.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "q7ndbf/source/q7n-dbfield.h"
#include "tests/app/shell_test_support.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/helper_process.h"
#include "tests/support/table_fields.h"
#include "tests/support/test_budget.h"
#include "tests/support/wait.h"
#include "zbtlib/zbtops.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QProcess>
#include <QTemporaryDir>
#include <cctype>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

namespace {

using platform::Value;

const QStringList kTableFiles = {
    "alunni.dbf", "alunni.ntx", "alunniext.dbf", "alunniext.ntx", "counters.dbf", "counters.ntx", "movim.dbf",
    "movim.ntx",  "piacon.dbf", "piacon.ntx",    "raccolta.dbf",  "raccolta.ntx", "ripardet.dbf", "ripardet.ntx"};

using testsupport::fieldValue;

class CheckDbfTest : public ::testing::Test {
protected:
    void SetUp() override {
        shelltest::app();
        OOP000_INIT();
        platform::settings().durableCommit = false;
        ASSERT_TRUE(m_tmp.isValid());
        m_data = m_tmp.path() + QStringLiteral("/data");
        APP_CONFIG()->clear();
        APP_CONFIG()->hset(QStringLiteral("ProgramDir"), Value(m_tmp.path() + QLatin1Char('/')));
        APP_CONFIG()->hset(QStringLiteral("DataDir"), Value(m_data));
        Q7NDBS()->setDelay(Value(0));
        platform::setProgramDir(m_tmp.path());  // the error log
        kvx::setMessageBoxRunner([this](const kvx::MessageBoxRequest& r) {
            m_boxes << QString::number(r.icon) + QLatin1Char(':') + r.text;
            return 1024;
        });
    }
    void TearDown() override {
        kvx::setMessageBoxRunner({});
        kvx::setFileDialogRunner({});
        Q7NDBS()->close();
        Q7NDBS()->setDelay(Value());
        APP_CONFIG()->clear();
        platform::setProgramDir(QString());
    }

    QStringList files() const { return QDir(m_data).entryList(QDir::Files, QDir::Name); }
    QString dataFile(const QString& name) const { return m_data + QLatin1Char('/') + name; }
    QString errorLog() const { return QString::fromUtf8(shelltest::readFile(m_tmp.path() + "/kvxerror.log")); }
    bool checkAndSeed() { return checkdbf::New()->checkDbf() && checkdbf::New()->populateDB(); }

    // Appends records whose code field holds each of `codes`.
    template <class Table>
    void addCodes(std::shared_ptr<Table> t, const char* field, std::initializer_list<int> codes) {
        ASSERT_TRUE(t->open());
        for (int code : codes) {
            t->blank();
            t->setAt(Value(QString::fromLatin1(field)), Value(code));
            if (t->field(QStringLiteral("cognome"))) {
                t->setAt(Value(QStringLiteral("cognome")), Value(QStringLiteral("Rossi")));
                t->setAt(Value(QStringLiteral("nome")), Value(QStringLiteral("Anna")));
            }
            ASSERT_TRUE(t->write(true));
        }
    }
    void setCounter(const QString& code, int value) {
        auto c = COUNTERSMD(Q7NDBS());
        ASSERT_TRUE(c->open());
        c->findCode(code, true);
        c->setAt(Value(QStringLiteral("prgcodice")), Value(code));
        c->setAt(Value(QStringLiteral("prgdescri")), Value(QStringLiteral("a mano")));
        c->setAt(Value(QStringLiteral("prgbased8")), Value(value));
        ASSERT_TRUE(c->write(true));
    }
    // The counter's value and description; -1 when it has no record.
    std::pair<int64_t, QString> counter(const QString& code) {
        auto c = COUNTERSMD(Q7NDBS());
        if (!c->open()) return {-2, QString()};
        c->findCode(code);
        if (!c->exists()) return {-1, QString()};
        return {fieldValue(*c, "prgbased8").toInt(), fieldValue(*c, "prgdescri").toText()};
    }

    QTemporaryDir m_tmp;
    QString m_data;
    QStringList m_boxes;
};

TEST_F(CheckDbfTest, EmptyFolderGetsTheTablesAndTheDefaultChart) {
    ASSERT_TRUE(QDir().mkpath(m_data));
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    EXPECT_EQ(files(), kTableFiles);
    EXPECT_EQ(Q7NDBS()->path(), m_data);
    ASSERT_TRUE(checkdbf::New()->populateDB());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    auto chart = PIACONMD(Q7NDBS());
    ASSERT_TRUE(chart->open());
    QStringList rows;
    for (chart->dbGoTop(); !chart->eof(); chart->dbSkip(1)) {
        chart->read();
        rows << QStringLiteral("%1.%2 %3 %4 %5/%6")
                    .arg(fieldValue(*chart, "mc").toInt())
                    .arg(fieldValue(*chart, "ss").toInt())
                    .arg(fieldValue(*chart, "descr").toText(), fieldValue(*chart, "pe").toText(),
                         fieldValue(*chart, "dare").literal(), fieldValue(*chart, "avere").literal());
    }
    EXPECT_EQ(rows, QStringList({"101.0 Cassa generale P 0.00/0.00", "300.0 Fornitori P 0.00/0.00",
                                 "301.0 Scuola - Assicurazione P 0.00/0.00", "302.0 Scuola - Contributo vol P 0.00/0.00",
                                 "303.0 Scuola - gite/uscite P 0.00/0.00", QString::fromUtf8("500.0 Attività E 0.00/0.00"),
                                 "600.0 Spese E 0.00/0.00"}));
    // Empty tables: no counter is written.
    auto counters = COUNTERSMD(Q7NDBS());
    ASSERT_TRUE(counters->open());
    EXPECT_EQ(counters->lastrec(), 0);
    EXPECT_TRUE(m_boxes.isEmpty());
}

TEST_F(CheckDbfTest, MissingLastLevelIsCreatedAndAMissingParentIsNot) {
    EXPECT_TRUE(checkdbf::New()->checkDbf());
    EXPECT_EQ(files(), kTableFiles);

    const QString deep = m_tmp.path() + QStringLiteral("/no/such/data");
    APP_CONFIG()->hset(QStringLiteral("DataDir"), Value(deep));
    EXPECT_FALSE(checkdbf::New()->checkDbf());
    EXPECT_EQ(m_boxes, QStringList{"3:" + deep + " directory doesn't exist"});
    EXPECT_FALSE(QDir(m_tmp.path() + QStringLiteral("/no")).exists());
}

TEST_F(CheckDbfTest, NoDataDirAsksForAFolder) {
    APP_CONFIG()->hset(QStringLiteral("DataDir"), Value(QString()));
    kvx::FileDialogRequest asked;
    kvx::setFileDialogRunner([&](const kvx::FileDialogRequest& r) {
        asked = r;
        return kvx::FileDialogAnswer{1, {m_data}};
    });
    ASSERT_TRUE(QDir().mkpath(m_data));
    EXPECT_TRUE(checkdbf::New()->checkDbf());
    EXPECT_EQ(asked.title, QStringLiteral("Scelta cartella dati"));
    EXPECT_EQ(QDir::cleanPath(asked.directory), QDir::cleanPath(m_tmp.path()));
    EXPECT_EQ(asked.fileMode, 2);
    EXPECT_EQ(APP_CONFIG()->hget(QStringLiteral("DataDir")).toText(), m_data);
    EXPECT_EQ(files(), kTableFiles);

    // Cancelled: false, no message, nothing made.
    APP_CONFIG()->hset(QStringLiteral("DataDir"), Value(QString()));
    kvx::setFileDialogRunner([](const kvx::FileDialogRequest&) { return kvx::FileDialogAnswer{0, {}}; });
    EXPECT_FALSE(checkdbf::New()->checkDbf());
    EXPECT_TRUE(m_boxes.isEmpty());
}

struct RepairCase {
    const char* what;
    int counterBefore;  // 0: no record
    int64_t expected;
};
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.what; }


class CounterRepairTest : public CheckDbfTest, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(CounterRepairTest, RaisedToTheHighestCodeNeverLowered) {
    const RepairCase& c = GetParam();
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    addCodes(ALUNNIMD(Q7NDBS()), "seq", {3, 1, 12, 7, 2});
    addCodes(MOVIMMD(Q7NDBS()), "seq", {4, 9});
    addCodes(RACCOLTAMD(Q7NDBS()), "ra_id", {5});
    if (c.counterBefore) setCounter(QStringLiteral("IDALUNNO"), c.counterBefore);
    ASSERT_TRUE(checkdbf::New()->populateDB());
    EXPECT_EQ(counter(QStringLiteral("IDALUNNO")), std::make_pair(c.expected, QStringLiteral("contatore alunni")));
    EXPECT_EQ(counter(QStringLiteral("IDMOVIM")), std::make_pair(int64_t{9}, QStringLiteral("contatore movimenti")));
    EXPECT_EQ(counter(QStringLiteral("IDRACCOL")), std::make_pair(int64_t{5}, QStringLiteral("contatore raccolte")));
    EXPECT_TRUE(m_boxes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CounterRepairTest,
                         ::testing::Values(RepairCase{"behind", 5, 12}, RepairCase{"ahead", 20, 20},
                                           RepairCase{"equal", 12, 12}, RepairCase{"missing", 0, 12}),
                         [](const ::testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.what); });

TEST_F(CheckDbfTest, DeletedRecordsDoNotCount) {
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    addCodes(ALUNNIMD(Q7NDBS()), "seq", {1, 30});
    auto students = ALUNNIMD(Q7NDBS());
    ASSERT_TRUE(students->open());
    students->findCode(30, true);
    ASSERT_TRUE(students->existsAndLock());
    students->dbDelete(true);
    students.reset();
    ASSERT_TRUE(checkdbf::New()->populateDB());
    EXPECT_EQ(counter(QStringLiteral("IDALUNNO")).first, 1);
}

TEST_F(CheckDbfTest, ChartChangedByHandKeepsItsDescription) {
    ASSERT_TRUE(checkAndSeed());
    {
        auto chart = PIACONMD(Q7NDBS());
        ASSERT_TRUE(chart->open());
        chart->findCode(101, 0, true);
        ASSERT_TRUE(chart->existsAndLock());
        chart->setAt(Value(QStringLiteral("descr")), Value(QStringLiteral("Cassa di classe")));
        ASSERT_TRUE(chart->write(true));
    }
    ASSERT_TRUE(checkAndSeed());
    auto chart = PIACONMD(Q7NDBS());
    ASSERT_TRUE(chart->open());
    EXPECT_EQ(chart->lastrec(), 7);
    chart->findCode(101, 0);
    EXPECT_EQ(fieldValue(*chart, "descr").toText(), QStringLiteral("Cassa di classe"));
}

// The key field of the classes that refuse a record whose key is 0 or empty.
const std::map<QString, const char*> kRefusedBlank = {
    {"counters", "prgcodice"}, {"alunni", "seq"}, {"alunniext", "seq"}, {"piacon", "mc"}, {"movim", "seq"}};

// The live records whose key field is 0 or empty (their class never writes
// one), walked in natural order with no index.
std::vector<int64_t> blankLiveRecords(const QString& file, const char* keyField) {
    std::vector<int64_t> blank;
    const QString alias = QStringLiteral("blankcheck");
    if (!engine::open(true, file, alias, true)) return {-1};
    engine::WorkArea* a = engine::area(alias);
    for (a->goTop(); !a->eof(); a->skip()) {
        const Value v = a->get(QString::fromLatin1(keyField));
        if (!a->deleted() && (v.isText() ? v.toText().trimmed().isEmpty() : v.toNumber().isZero()))
            blank.push_back(a->recno());
    }
    engine::close(engine::select(alias));
    return blank;
}

// Every order of every table walks its live records exactly; no live record
// is one its class never writes; past the last record the file holds the
// end-of-file mark alone.
void expectTablesSound() {
    for (const models::TableClass& c : models::tableClasses()) {
        SCOPED_TRACE(c.table);
        const auto t = c.make(Q7NDBS());
        if (const auto key = kRefusedBlank.find(QString::fromLatin1(c.table)); key != kRefusedBlank.end()) {
            EXPECT_EQ(blankLiveRecords(t->fileName(), key->second), std::vector<int64_t>());
        }
        ASSERT_TRUE(t->open());
        t->ordSetFocus(Value(QString()));
        int64_t live = 0;
        for (t->dbGoTop(); !t->eof(); t->dbSkip(1)) live += !t->deleted();
        for (const models::OrderDef& o : c.orders) {
            t->ordSetFocus(Value(QString::fromLatin1(o.name)));
            int64_t walked = 0;
            for (t->dbGoTop(); !t->eof() && walked <= live; t->dbSkip(1)) ++walked;
            EXPECT_EQ(walked, live) << o.name;
        }
        const int64_t end = t->dbInfo(engine::InfoItem::HeaderLength).toInt() +
                            t->lastrec() * t->dbInfo(engine::InfoItem::RecordLength).toInt();
        const QByteArray bytes = shelltest::readFile(t->fileName());
        EXPECT_EQ(bytes.size(), end + 1);
        EXPECT_EQ(bytes.right(1), QByteArray(1, char(0x1A)));
    }
}

// The error log beside a program folder of the test's own.
struct ErrorLogHere {
    explicit ErrorLogHere(const QString& dir) { platform::setProgramDir(dir + QLatin1Char('/')); }
    ~ErrorLogHere() { platform::setProgramDir(QString()); }
    QString text() const { return QString::fromUtf8(shelltest::readFile(kvx::errorLogPath())); }
};

// What a writer cut short leaves is repaired by the start check and named
// in the error log: a record appended by another process killed (kill -9)
// before its values came (a movement numbered 0, a student with no name) is
// marked deleted, never removed; a record torn past the header's count, over
// the end-of-file mark, is cut away. The orders then walk the live records.
TEST_F(CheckDbfTest, WhatAWriterCutShortLeftIsRepairedAtStartAndLogged) {
    ErrorLogHere log(m_tmp.path());
    ASSERT_TRUE(checkAndSeed());
    addCodes(ALUNNIMD(Q7NDBS()), "seq", {1, 2});
    addCodes(MOVIMMD(Q7NDBS()), "seq", {1});
    Q7NDBS()->close();
    const QString data = m_data;
    const auto killedAfterItsAppend = [data](const char* table) {
        QProcess writer;
        writer.start(QStringLiteral(FONDO_OPS_HELPER), {data, QStringLiteral("append"), QString::fromLatin1(table)});
        ASSERT_TRUE(writer.waitForReadyRead(30000));
        ASSERT_EQ(writer.readLine().trimmed(), QByteArray("appended"));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(30000));
    };
    const struct {
        const char* what;
        const char* table;
        std::function<void()> damage;
        const char* logged;
        int64_t deleted;  // the record marked deleted, 0 for none
    } cases[] = {
        {"a movement appended, its writer killed", "movim", [&] { killedAfterItsAppend("movim"); },
         "record 2 marked deleted", 2},
        {"a student appended, its writer killed", "alunni", [&] { killedAfterItsAppend("alunni"); },
         "record 3 marked deleted", 3},
        // Blank, it would list as an open collection.
        {"a collection appended, its writer killed", "raccolta", [&] { killedAfterItsAppend("raccolta"); },
         "record 1 marked deleted", 1},
        {"a share appended, its writer killed", "ripardet", [&] { killedAfterItsAppend("ripardet"); },
         "record 1 marked deleted", 1},
        {"a movement torn past the count", "movim",
         [data] {
             QByteArray bytes = shelltest::readFile(data + QStringLiteral("/movim.dbf"));
             const int length = uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8;
             bytes.chop(1);  // the end-of-file mark
             bytes.append(bytes.right(length).left(length / 2));
             ASSERT_TRUE(shelltest::writeFile(data + QStringLiteral("/movim.dbf"), bytes));
         },
         "78 bytes past the last whole record cut away", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(kvx::errorLogPath());
        int64_t before = 0;
        {
            auto t = models::tableClass(QString::fromLatin1(c.table))->make(Q7NDBS());
            ASSERT_TRUE(t->open());
            before = t->lastrec();
        }
        c.damage();
        ASSERT_TRUE(checkdbf::New()->checkDbf());
        EXPECT_TRUE(log.text().contains(QString("Table %1 repaired at start: ").arg(c.table) + c.logged))
            << log.text().toStdString();
        auto t = models::tableClass(QString::fromLatin1(c.table))->make(Q7NDBS());
        ASSERT_TRUE(t->open());
        EXPECT_EQ(t->lastrec(), before + (c.deleted ? 1 : 0));
        if (c.deleted) {
            t->dbGoTo(c.deleted);
            EXPECT_TRUE(t->deleted());
        }
        t.reset();
        expectTablesSound();
        Q7NDBS()->close();
    }
}

// A header whose count was lowered (another program's fault) leaves whole
// records past it: the start check cuts them, but keeps them first in a
// file beside the table, which the error log names and the removal of
// stray files leaves alone.
TEST_F(CheckDbfTest, RecordsPastALoweredCountAreSavedBesideTheTableAndNamed) {
    ErrorLogHere log(m_tmp.path());
    ASSERT_TRUE(checkAndSeed());
    addCodes(MOVIMMD(Q7NDBS()), "seq", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Q7NDBS()->close();
    const QString movim = dataFile(QStringLiteral("movim.dbf"));
    QByteArray bytes = shelltest::readFile(movim);
    const int header = uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8;
    const int length = uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8;
    bytes[4] = 2;  // the count, 12 before
    ASSERT_TRUE(shelltest::writeFile(movim, bytes));
    const QByteArray cut = bytes.mid(header + 2 * length);
    ASSERT_EQ(cut.size(), 10 * length + 1);

    QFile::remove(kvx::errorLogPath());
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    const QStringList saved = QDir(m_data).entryList({QStringLiteral("movim.dbf.*.cut")}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << files().join(' ').toStdString();
    EXPECT_EQ(shelltest::readFile(dataFile(saved.front())), cut);
    EXPECT_TRUE(log.text().contains(QString("Table movim repaired at start: %1 bytes past the last whole record cut "
                                            "away, saved in %2")
                                        .arg(cut.size())
                                        .arg(dataFile(saved.front()))))
        << log.text().toStdString();
    auto t = MOVIMMD(Q7NDBS());
    ASSERT_TRUE(t->open());
    EXPECT_EQ(t->lastrec(), 2);
    t.reset();
    expectTablesSound();
    Q7NDBS()->close();
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    EXPECT_TRUE(QFile::exists(dataFile(saved.front())));
}

// The kill test: round after round one writer posting movements is killed
// (kill -9) at its n-th write, at every write of its postings in turn, and
// another posting at the same time is killed wherever it is then. No
// movement is ever live and blank, and after the start check every table is
// sound.
// Ten write points a test, each run of points on a folder of its own, so
// that ctest runs them side by side; the last run must reach a point past
// the postings' last write.
class WritersKilledTest : public CheckDbfTest, public ::testing::WithParamInterface<int> {};

TEST_P(WritersKilledTest, WritersKilledAtEveryPointLeaveTablesTheStartCheckMakesSound) {
    ErrorLogHere log(m_tmp.path());
    ASSERT_TRUE(checkAndSeed());
    Q7NDBS()->close();
    const int first = 10 * GetParam() + 1;
    bool ranThrough = false;
    for (int n = first; n < first + 10 && !ranThrough; ++n) {
        SCOPED_TRACE(n);
        QProcess cut, other;
        cut.start(QStringLiteral(FONDO_OPS_HELPER), {m_data, "post", "3", "cut", QString::number(n)});
        other.start(QStringLiteral(FONDO_OPS_HELPER), {m_data, "post", "100000", "other"});
        for (QProcess* p : {&cut, &other}) {
            ASSERT_TRUE(p->waitForReadyRead(30000));
            ASSERT_EQ(p->readLine().trimmed(), QByteArray("ready"));
        }
        cut.write("go\n");
        other.write("go\n");
        ASSERT_TRUE(cut.waitForFinished(30000));
        ranThrough = cut.exitStatus() == QProcess::NormalExit;
        if (ranThrough) {
            ASSERT_EQ(cut.readAll().trimmed(), QByteArray("done"));
        }
        other.kill();
        ASSERT_TRUE(other.waitForFinished(30000));
        // A movement is never seen blank, not even before the check.
        EXPECT_EQ(blankLiveRecords(m_data + QStringLiteral("/movim.dbf"), "seq"), std::vector<int64_t>());
        ASSERT_TRUE(checkdbf::New()->checkDbf());
        expectTablesSound();
        Q7NDBS()->close();
        if (HasFailure()) break;
    }
    if (first + 10 > 80) {
        EXPECT_TRUE(ranThrough) << "the postings were killed at every write of the rounds run";
    }
}

INSTANTIATE_TEST_SUITE_P(Points, WritersKilledTest, ::testing::Range(0, 8),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "writes_" + std::to_string(10 * i.param + 1) + "_to_" + std::to_string(10 * i.param + 10);
                         });

// The live records of a table in natural order, read with no index, each as
// the values of the fields named.
std::vector<std::vector<Value>> liveRows(const QString& file, std::initializer_list<const char*> fields) {
    std::vector<std::vector<Value>> rows;
    const QString alias = QStringLiteral("liverows");
    if (!engine::open(true, file, alias, true)) return rows;
    engine::WorkArea* a = engine::area(alias);
    for (a->goTop(); !a->eof(); a->skip()) {
        if (a->deleted()) continue;
        std::vector<Value> row;
        for (const char* field : fields) row.push_back(a->get(QString::fromLatin1(field)));
        rows.push_back(row);
    }
    engine::close(engine::select(alias));
    return rows;
}

// Every account's totals are the sums of its movements.
void expectLedgerExact() {
    std::map<std::pair<int64_t, int64_t>, std::pair<platform::Number, platform::Number>> sums;
    for (const auto& m : liveRows(Q7NDBS()->path() + QStringLiteral("/movim.dbf"), {"mc", "ss", "imp", "da"})) {
        auto& s = sums[{m[0].toInt(), m[1].toInt()}];
        auto& side = m[3].toText() == QLatin1String("A") ? s.second : s.first;
        side = side + m[2].toNumber();
    }
    for (const auto& r : liveRows(Q7NDBS()->path() + QStringLiteral("/piacon.dbf"), {"mc", "ss", "dare", "avere"})) {
        const auto& s = sums[{r[0].toInt(), r[1].toInt()}];
        EXPECT_TRUE(r[2].toNumber() == s.first && r[3].toNumber() == s.second)
            << r[0].toInt() << "." << r[1].toInt() << ": " << r[2].literal().toStdString() << " "
            << r[3].literal().toStdString();
    }
}

// A writer killed (kill -9) at each write of ADDALUNNO in turn, adding
// "Rossi Anna" after one student already in: a live student it left without
// his account 200.<code> is named in the error log by the start check and
// gets the account ADDALUNNO makes, so a payment for him goes through and
// the books agree. The last case runs through.
constexpr int kAddStudentWrites = 9;

// ADDALUNNO ("Rossi Anna") in another process, killed (kill -9) at its n-th
// write; whether it was killed.
bool addStudentKilledAt(const QString& data, int write) {
    QProcess writer;
    writer.start(QStringLiteral(FONDO_OPS_HELPER), {data, "students", "1", "killed", QString::number(write)});
    if (!writer.waitForReadyRead(30000) || writer.readLine().trimmed() != QByteArray("ready")) {
        ADD_FAILURE() << "the writer did not start";
        return false;
    }
    writer.write("go\n");
    if (!writer.waitForFinished(30000)) ADD_FAILURE() << "the writer did not end";
    return writer.exitStatus() == QProcess::CrashExit;
}

// The live students (a code and a surname) and the codes of the students'
// accounts 200.<code>, by the records alone.
std::pair<std::set<int64_t>, std::set<int64_t>> studentsAndAccounts(const QString& data) {
    std::set<int64_t> students, accounts;
    for (const auto& r : liveRows(data + QStringLiteral("/alunni.dbf"), {"seq", "cognome"}))
        if (r[0].toInt() > 0 && !r[1].toText().trimmed().isEmpty()) students.insert(r[0].toInt());
    for (const auto& r : liveRows(data + QStringLiteral("/piacon.dbf"), {"mc", "ss"}))
        if (r[0].toInt() == 200) accounts.insert(r[1].toInt());
    return {students, accounts};
}

class StudentKilledTest : public CheckDbfTest, public ::testing::WithParamInterface<int> {};

TEST_P(StudentKilledTest, StartCheckMakesTheAccountALiveStudentLacks) {
    ErrorLogHere log(m_tmp.path());
    ASSERT_TRUE(checkAndSeed());
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")), 0);
    Q7NDBS()->close();
    EXPECT_EQ(addStudentKilledAt(m_data, GetParam()), GetParam() <= kAddStudentWrites);

    // Who is there before the check, by the records alone.
    const auto [students, accounts] = studentsAndAccounts(m_data);
    QFile::remove(kvx::errorLogPath());
    ASSERT_TRUE(checkdbf::New()->checkDbf());

    const QString logged = log.text();
    int lacking = 0;
    for (const int64_t code : students) {
        const bool lacked = !accounts.count(code);
        lacking += lacked;
        EXPECT_EQ(logged.contains(QString("Student %1 (Rossi Anna) had no account 200.%1: made as a new student's")
                                      .arg(code)),
                  lacked)
            << code << "\n" << logged.toStdString();
    }
    EXPECT_EQ(logged.count(QStringLiteral("had no account")), lacking) << logged.toStdString();
    auto alunni = ALUNNIMD(Q7NDBS());
    auto chart = PIACONMD(Q7NDBS());
    ASSERT_TRUE(alunni->open() && chart->open());
    for (const int64_t code : students) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(alunni->findCode(code).exists());
        ASSERT_TRUE(chart->findCode(200, code).exists());
        EXPECT_EQ(fieldValue(*chart, "descr").toText().trimmed(), alunni->nomeCompleto());
        EXPECT_EQ(fieldValue(*chart, "pe").toText(), QStringLiteral("P"));
    }
    alunni.reset();
    chart.reset();
    for (const int64_t code : students) EXPECT_EQ(RICEVUTOSOLDI(Value(static_cast<int>(code)), 10), 0) << code;
    expectLedgerExact();
    expectTablesSound();
}

INSTANTIATE_TEST_SUITE_P(AtEachWrite, StudentKilledTest, ::testing::Range(1, kAddStudentWrites + 2));

// A student whose account does not fit the chart (a code past 9999, after
// which ADDALUNNO answered 303) is named by the start check, and nothing
// more is written.
TEST_F(CheckDbfTest, AStudentWhoseAccountCannotBeMadeIsOnlyNamed) {
    ErrorLogHere log(m_tmp.path());
    ASSERT_TRUE(checkAndSeed());
    setCounter(QStringLiteral("IDALUNNO"), 10000);
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")), zbtrc::addPiacon::kNotWritten);
    Q7NDBS()->close();
    const QByteArray chart = shelltest::readFile(dataFile(QStringLiteral("piacon.dbf")));
    QFile::remove(kvx::errorLogPath());
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    EXPECT_TRUE(log.text().contains(QStringLiteral("Student 10001 (Bianchi Luca) had no account 200.10001: not made: ") +
                                    dataFile(QStringLiteral("piacon.dbf")) +
                                    QStringLiteral(": field SS (N 4,0) cannot hold 10001")))
        << log.text().toStdString();
    EXPECT_EQ(shelltest::readFile(dataFile(QStringLiteral("piacon.dbf"))), chart);
}

// While another copy of the program has the students table open, a student
// without his account may be one it is adding: the start check leaves him,
// and says so in the log.
TEST_F(CheckDbfTest, AStudentWithoutHisAccountIsLeftWhileTheTablesAreInUse) {
    ErrorLogHere log(m_tmp.path());
    ASSERT_TRUE(checkAndSeed());
    addCodes(ALUNNIMD(Q7NDBS()), "seq", {1});
    Q7NDBS()->close();
    {
        testsupport::HelperProcess holder(QStringLiteral(ENGINE_HELPER), {"open", dataFile("alunni.dbf"), "shared"});
        ASSERT_EQ(holder.line(), QStringLiteral("HELD"));
        QFile::remove(kvx::errorLogPath());
        ASSERT_TRUE(checkdbf::New()->checkDbf());
        EXPECT_FALSE(log.text().contains(QStringLiteral("had no account"))) << log.text().toStdString();
        EXPECT_TRUE(log.text().contains(QStringLiteral("Student 1 (Rossi Anna) has no account 200.1: left as it is, "
                                                       "as another copy of the program keeps the table open")))
            << log.text().toStdString();
        auto chart = PIACONMD(Q7NDBS());
        ASSERT_TRUE(chart->open());
        EXPECT_TRUE(chart->findCode(200, 1).notExists());
    }
    Q7NDBS()->close();
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    EXPECT_TRUE(log.text().contains(QStringLiteral("Student 1 (Rossi Anna) had no account 200.1: made")))
        << log.text().toStdString();
}

TEST_F(CheckDbfTest, IndexDeletedByHandIsRebuiltWithTheRecordsUntouched) {
    ASSERT_TRUE(checkAndSeed());
    addCodes(ALUNNIMD(Q7NDBS()), "seq", {3, 1, 2});
    addCodes(MOVIMMD(Q7NDBS()), "seq", {1});
    Q7NDBS()->close();
    const QByteArray students = shelltest::readFile(m_data + QStringLiteral("/alunni.dbf"));
    ASSERT_TRUE(QFile::remove(m_data + QStringLiteral("/alunni.ntx")));
    ASSERT_TRUE(QFile::remove(m_data + QStringLiteral("/movim.ntx")));

    ASSERT_TRUE(checkAndSeed());
    EXPECT_EQ(files(), kTableFiles);
    EXPECT_EQ(shelltest::readFile(m_data + QStringLiteral("/alunni.dbf")), students);
    auto a = ALUNNIMD(Q7NDBS());
    ASSERT_TRUE(a->open());
    for (int code : {1, 2, 3}) {
        a->findCode(code);
        EXPECT_TRUE(a->exists()) << code;
    }
    // Both orders of the movements' index are back.
    auto m = MOVIMMD(Q7NDBS());
    ASSERT_TRUE(m->open());
    EXPECT_EQ(m->ordSetFocus(Value(QStringLiteral("bySS"))).toUpper(), QStringLiteral("BYCODE"));
    EXPECT_EQ(m->ordSetFocus().toUpper(), QStringLiteral("BYSS"));
}

TEST_F(CheckDbfTest, LockedCounterWarnsAndTheOthersAreRepaired) {
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    addCodes(ALUNNIMD(Q7NDBS()), "seq", {4});
    addCodes(MOVIMMD(Q7NDBS()), "seq", {6});
    setCounter(QStringLiteral("IDALUNNO"), 1);
    auto holder = COUNTERSMD(Q7NDBS());
    ASSERT_TRUE(holder->open());
    holder->findCode(QStringLiteral("IDALUNNO"), true);
    ASSERT_TRUE(holder->existsAndLock());

    EXPECT_TRUE(checkdbf::New()->populateDB());
    EXPECT_EQ(m_boxes, QStringList{QStringLiteral("2:Inizializzazione IDALUNNO fallita")});
    holder.reset();
    EXPECT_EQ(counter(QStringLiteral("IDALUNNO")).first, 1);
    EXPECT_EQ(counter(QStringLiteral("IDMOVIM")).first, 6);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(CheckDbfTest, PopulateFailsWhenATableDoesNotOpenAndRestoresTheCursor) {
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    Q7NDBS()->close();
    ASSERT_TRUE(QFile::remove(m_data + QStringLiteral("/raccolta.dbf")));
    EXPECT_FALSE(checkdbf::New()->populateDB());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A table the start cannot use stops it with one stop box naming the table,
// the data folder and the engine's reason (no error box of its own), and
// leaves every file of the folder as it was.
struct UnusableTableCase {
    const char* what;
    bool seeded;                                                                // the tables made before
    std::function<void(const QString&, testsupport::FaultyFileSystem&)> spoil;  // data folder, disk
    const char* box;                                                            // after "Table "
    const char* reason;                                                         // part of the reason
};
void PrintTo(const UnusableTableCase& c, std::ostream* os) { *os << c.what; }

const UnusableTableCase kUnusableTables[] = {
    {"students table replaced by garbage", true,
     [](const QString& data, testsupport::FaultyFileSystem&) {
         ASSERT_TRUE(shelltest::writeFile(data + "/alunni.dbf", QByteArray(700, 'x')));
     },
     "alunni in %1 could not be opened: ", "alunni.dbf"},
    {"read-only data folder", true, [](const QString&, testsupport::FaultyFileSystem& fs) { fs.readOnlyDisk = true; },
     "counters in %1 could not be opened: ", "counters.dbf"},
    {"read-only empty data folder", false,
     [](const QString&, testsupport::FaultyFileSystem& fs) { fs.readOnlyDisk = true; },
     "counters in %1 could not be built: ", "counters.dbf"},
    {"movements bag that cannot be built", true,
     [](const QString& data, testsupport::FaultyFileSystem& fs) {
         ASSERT_TRUE(QFile::remove(data + "/movim.ntx"));
         fs.refuseCreating = QStringLiteral("movim.ntx");
     },
     "movim in %1 could not be built: ", "movim.ntx"},
};

class UnusableTableTest : public CheckDbfTest, public ::testing::WithParamInterface<UnusableTableCase> {};

TEST_P(UnusableTableTest, StopsTheStartWithOneBoxAndKeepsTheFiles) {
    const UnusableTableCase& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(m_data));
    if (c.seeded) {
        ASSERT_TRUE(checkAndSeed());
        ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
        Q7NDBS()->close();
    }
    testsupport::FaultyFileSystem fs;
    c.spoil(m_data, fs);
    std::map<QString, QByteArray> before;
    for (const QString& f : files()) before[f] = shelltest::readFile(dataFile(f));
    engine::setFileSystem(&fs);
    const bool started = checkdbf::New()->checkDbf();
    engine::setFileSystem(nullptr);
    EXPECT_FALSE(started);
    ASSERT_EQ(m_boxes.size(), 1) << m_boxes.join('|').toStdString();
    const QString box = m_boxes.front();
    const QString expected = "3:Table " + QString::fromLatin1(c.box).arg(m_data);
    EXPECT_TRUE(box.startsWith(expected)) << box.toStdString();
    EXPECT_TRUE(box.mid(expected.size()).contains(QString::fromLatin1(c.reason))) << box.toStdString();
    std::map<QString, QByteArray> after;
    for (const QString& f : files()) after[f] = shelltest::readFile(dataFile(f));
    EXPECT_TRUE(after == before) << "the data folder changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableTableTest, ::testing::ValuesIn(kUnusableTables),
                         [](const ::testing::TestParamInfo<UnusableTableCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A bag damaged in its own order definitions, or holding orders its class
// does not define, is rebuilt by the check from the class's orders, and the
// error log names the bag and the reason.
struct DamagedBagCase {
    const char* what;
    const char* bag;
    void (*damage)(const QString& bagPath);
    const char* reason;
};
void PrintTo(const DamagedBagCase& c, std::ostream* os) { *os << c.what; }

void patchBag(const QString& bagPath, int at, uint32_t value, int bytes) {
    QByteArray b = shelltest::readFile(bagPath);
    for (int i = 0; i < bytes; ++i) b[at + i] = char((value >> (8 * i)) & 0xFF);
    ASSERT_TRUE(shelltest::writeFile(bagPath, b));
}

const DamagedBagCase kDamagedBags[] = {
    {"directory_claiming_200_orders", "movim.ntx", [](const QString& p) { patchBag(p, 776, 200, 2); },
     "damaged order directory"},
    {"unreadable_order_header", "movim.ntx", [](const QString& p) { patchBag(p, 784, 0x100000, 4); },
     "order header outside the file"},
    {"garbage_bytes", "alunni.ntx",
     [](const QString& p) {
         QByteArray b(5000, '\0');
         QRandomGenerator rng(42);
         for (char& c : b) c = char(rng.bounded(256));
         ASSERT_TRUE(shelltest::writeFile(p, b));
     },
     "not an NTX header"},
    {"cut_to_1_KB", "movim.ntx", [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 1024)); },
     "root page outside the file"},
    {"order_expression_differs_from_the_class", "movim.ntx",
     [](const QString& p) {
         // A sound bag, but its second order runs on another field.
         const QString table = QString(p).replace(".ntx", ".dbf");
         ASSERT_TRUE(QFile::remove(p));
         ASSERT_TRUE(engine::open(true, table, QStringLiteral("raw"), false));
         engine::WorkArea* raw = engine::area(QStringLiteral("raw"));
         for (const char* key : {"seq", "mc"}) {
             ASSERT_TRUE(raw->setOrderCondition(QStringLiteral("!DELETED()")));
             ASSERT_TRUE(raw->createOrder(p, key == QByteArray("seq") ? "byCode" : "bySS", QString::fromLatin1(key)));
         }
         engine::close(engine::select(QStringLiteral("raw")));
     },
     "order BYSS has the key \"mc\" where the table defines \"SS\""},
};

class DamagedBagTest : public CheckDbfTest, public ::testing::WithParamInterface<DamagedBagCase> {};

TEST_P(DamagedBagTest, RebuiltFromTheClassAndLogged) {
    const DamagedBagCase& c = GetParam();
    ASSERT_TRUE(checkAndSeed());
    addCodes(ALUNNIMD(Q7NDBS()), "seq", {3, 1, 2, 5});
    auto moves = MOVIMMD(Q7NDBS());
    ASSERT_TRUE(moves->open());
    for (int code = 1; code <= 6; ++code) {
        moves->blank();
        moves->setAt(Value(QStringLiteral("seq")), Value(code));
        moves->setAt(Value(QStringLiteral("mc")), Value(200));
        moves->setAt(Value(QStringLiteral("ss")), Value(7 - code));
        ASSERT_TRUE(moves->write(true));
    }
    moves->findCode(4, true);
    ASSERT_TRUE(moves->deleteRecord(true));
    moves.reset();
    Q7NDBS()->close();
    c.damage(dataFile(QString::fromLatin1(c.bag)));

    ASSERT_TRUE(checkdbf::New()->checkDbf());
    for (const models::TableClass& tc : models::tableClasses()) {
        SCOPED_TRACE(tc.table);
        auto t = tc.make(Q7NDBS());
        ASSERT_TRUE(t->open());
        t->ordSetFocus(Value(0));
        int64_t live = 0;
        for (t->dbGoTop(); !t->eof(); t->dbSkip(1)) live += !t->deleted();
        EXPECT_EQ(t->dbOrderInfo(engine::OrderInfoItem::Count).toInt(), int64_t(tc.orders.size()));
        for (size_t i = 0; i < tc.orders.size(); ++i) {
            const Value position(int64_t(i) + 1);
            EXPECT_EQ(t->dbOrderInfo(engine::OrderInfoItem::Name, position).toText(),
                      QString::fromLatin1(tc.orders[i].name).toUpper());
            EXPECT_EQ(t->dbOrderInfo(engine::OrderInfoItem::Expression, position).toText(),
                      QString::fromLatin1(tc.orders[i].key));
            EXPECT_EQ(t->dbOrderInfo(engine::OrderInfoItem::Condition, position).toText(),
                      QStringLiteral("!DELETED()"));
            t->ordSetFocus(position);
            int64_t walked = 0;
            for (t->dbGoTop(); !t->eof() && walked <= live; t->dbSkip(1)) ++walked;
            EXPECT_EQ(walked, live) << tc.orders[i].name;
        }
    }
    const QString log = errorLog();
    EXPECT_EQ(log.count(QStringLiteral("Index rebuilt")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("Involved File .....: " + dataFile(QString::fromLatin1(c.bag)))) << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromLatin1(c.reason))) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedBagTest, ::testing::ValuesIn(kDamagedBags),
                         [](const ::testing::TestParamInfo<DamagedBagCase>& info) {
                             return std::string(info.param.what);
                         });

// Files a pack or an index build killed part-way left beside a table go at
// the check when nobody else has the table open and nobody holds them as
// their maker; a file another process is writing, one that cannot be opened
// (a link that loops here; another user's file) and those of a table another
// process has open stay, each named in the log with its reason, and no
// other; other files of the folder stay.
TEST_F(CheckDbfTest, StrayTemporaryFilesGoOnlyWhenNothingMayBeWritingThem) {
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    Q7NDBS()->close();
    const QStringList dead = {"alunni.dbf.4242-1.tmp", "alunni.ntx.4242-2.tmp", "raccolta.ntx.4242-4.tmp"};
    const QStringList others = {"alunni.dbf.bak.tmp", "notes.4242-1.tmp"};
    for (const QString& name : dead + others + QStringList{"movim.dbf.77-3.tmp"})
        ASSERT_TRUE(shelltest::writeFile(dataFile(name), "x"));
    const QString looping = dataFile("piacon.dbf.4242-5.tmp");
    ASSERT_TRUE(QFile::link(looping, looping));
    QString live;
    {
        testsupport::HelperProcess holder(QStringLiteral(ENGINE_HELPER), {"open", dataFile("movim.dbf"), "shared"});
        ASSERT_EQ(holder.line(), QStringLiteral("HELD"));
        testsupport::HelperProcess maker(QStringLiteral(ENGINE_HELPER), {"make", dataFile("raccolta.dbf")});
        const QString writing = maker.line();
        ASSERT_TRUE(writing.startsWith(QStringLiteral("WRITING raccolta.dbf."))) << writing.toStdString();
        live = writing.section(QLatin1Char(' '), 1);
        ASSERT_TRUE(checkdbf::New()->checkDbf());
        for (const QString& name : dead) EXPECT_FALSE(QFile::exists(dataFile(name))) << name.toStdString();
        EXPECT_TRUE(QFile::exists(dataFile("movim.dbf.77-3.tmp")))
            << "removed while another process has the table open";
        EXPECT_TRUE(QFile::exists(dataFile(live))) << "removed while being written";
        EXPECT_TRUE(QFileInfo(looping).isSymLink()) << "removed without its maker asked";
        maker.send("go");
        EXPECT_TRUE(maker.line().startsWith(QStringLiteral("FAILED"))) << "the table is there: it makes none";
    }
    // Those kept are named in the log, each with its reason; nothing else is said.
    const QString logged = errorLog();
    for (const QString& line :
         {dataFile("movim.dbf.77-3.tmp") + QStringLiteral(": kept, as another work area or process has the table open"),
          dataFile(live) + QStringLiteral(": kept, as another process is writing it"),
          looping + QStringLiteral(": kept, as it cannot be opened (Too many levels of symbolic links): another "
                                   "user's process may be writing it")})
        EXPECT_EQ(logged.count(QStringLiteral("Temporary file ") + line), 1) << line.toStdString();
    EXPECT_EQ(logged.count(QStringLiteral("Temporary file")), 3) << logged.toStdString();
    for (const QString& name : dead) EXPECT_FALSE(logged.contains(name)) << name.toStdString();
    ASSERT_TRUE(QFile::remove(looping));
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    EXPECT_EQ(QDir(m_data).entryList({"*.tmp"}, QDir::Files | QDir::System), others);
    EXPECT_EQ(errorLog(), logged);
}

// Bytes past a table's count while another copy keeps that table open stay,
// and are named in the log; the same in a table nobody else has open are
// cut away; the next start alone mends the first.
TEST_F(CheckDbfTest, RecordsLeftWhileAnotherCopyKeepsTheTableOpenAreLogged) {
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    Q7NDBS()->close();
    for (const char* table : {"movim.dbf", "raccolta.dbf"}) {
        QFile f(dataFile(QString::fromLatin1(table)));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("torn");
    }
    const qint64 tornSize = QFileInfo(dataFile("movim.dbf")).size();
    {
        testsupport::HelperProcess holder(QStringLiteral(ENGINE_HELPER), {"open", dataFile("movim.dbf"), "shared"});
        ASSERT_EQ(holder.line(), QStringLiteral("HELD"));
        ASSERT_TRUE(checkdbf::New()->checkDbf());
        EXPECT_EQ(QFileInfo(dataFile("movim.dbf")).size(), tornSize) << "mended while open elsewhere";
    }
    const QString logged = errorLog();
    EXPECT_TRUE(logged.contains(QStringLiteral("Table movim not repaired at start: 5 bytes past the last whole record: "
                                               "left as it is, as another copy of the program keeps the table open; "
                                               "the next start with no other copy running mends it")))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("Table raccolta repaired at start: 5 bytes"))) << logged.toStdString();
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Table movim repaired at start: 5 bytes"))) << errorLog().toStdString();
    expectTablesSound();
}

// A killed copy that had this process's number (as in a container, where a
// program always gets the same one) left its temporary files, of tables and
// of indexes, under the names this start takes first: it starts all the
// same and leaves none of them.
TEST_F(CheckDbfTest, StrayFilesUnderThisProcesssNumberDoNotStopAStart) {
    ASSERT_TRUE(QDir().mkpath(m_data));
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (const QString& file : kTableFiles)
        for (int n = 1; n <= 16; ++n)
            ASSERT_TRUE(shelltest::writeFile(dataFile(QStringLiteral("%1.%2-%3.tmp").arg(file, pid).arg(n)), "x"));
    EXPECT_TRUE(checkdbf::New()->checkDbf());
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join('\n').toStdString();
    EXPECT_EQ(files(), kTableFiles);
}

}  // namespace

// An index that disagrees with its table (a key changed with no index
// upkeep, as a writer killed in between leaves it) and one in the older form
// are rebuilt by the check, so that the counter repair walks every student.
TEST_F(CheckDbfTest, IndexThatDisagreesWithItsTableOrIsInAnOlderFormIsRebuilt) {
    ASSERT_TRUE(checkAndSeed());
    addCodes(ALUNNIMD(Q7NDBS()), "seq", {1, 2, 3});
    addCodes(MOVIMMD(Q7NDBS()), "seq", {1, 2});
    Q7NDBS()->close();
    ASSERT_TRUE(engine::open(true, m_data + QStringLiteral("/alunni.dbf"), QStringLiteral("raw"), false));
    engine::WorkArea* raw = engine::area(QStringLiteral("raw"));
    ASSERT_TRUE(raw->goTo(2) && raw->put(QStringLiteral("seq"), Value(9)));
    engine::close(engine::select(QStringLiteral("raw")));
    QByteArray bag = shelltest::readFile(m_data + QStringLiteral("/movim.ntx"));
    bag.replace(768, 4, "Q7OD");
    {
        QFile f(m_data + QStringLiteral("/movim.ntx"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bag);
    }

    ASSERT_TRUE(checkdbf::New()->checkDbf()) << engine::lastError().toStdString();
    ASSERT_TRUE(checkdbf::New()->populateDB()) << engine::lastError().toStdString();
    EXPECT_EQ(counter(QStringLiteral("IDALUNNO")).first, 9);
    auto a = ALUNNIMD(Q7NDBS());
    ASSERT_TRUE(a->open());
    QList<int64_t> codes;
    for (a->dbGoTop(); !a->eof(); a->dbSkip(1)) codes << fieldValue(*a, "seq").toInt();
    EXPECT_EQ(codes, (QList<int64_t>{1, 3, 9}));
    auto m = MOVIMMD(Q7NDBS());
    ASSERT_TRUE(m->open());
    m->findCode(2);
    EXPECT_TRUE(m->exists());
}

// ---- copies of the program that start while others start or work

// The start check looks with the tables shared and takes a table alone
// only for a mend it found there: on a sound folder none; for a student
// without his account the students table and the chart; for bytes past a
// table's count, or a stray file beside it, that table.
struct AloneCase {
    const char* what;
    std::function<void(const QString& data)> damage;
    QStringList alone;  // the tables taken alone, sorted
};

class TakenAloneTest : public CheckDbfTest, public ::testing::WithParamInterface<AloneCase> {};

TEST_P(TakenAloneTest, OnlyWhatItMendsIsTakenAlone) {
    ASSERT_TRUE(checkAndSeed());
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")), 0);
    addCodes(MOVIMMD(Q7NDBS()), "seq", {1});
    Q7NDBS()->close();
    GetParam().damage(m_data);
    testsupport::FaultyFileSystem fs;
    std::set<QString> alone;
    fs.onUseLock = [&alone](const QString& file, engine::LockKind kind, bool had) {
        if (had && kind == engine::LockKind::Write && file.endsWith(QLatin1String(".dbf"))) alone.insert(file);
    };
    engine::setFileSystem(&fs);
    const bool checked = checkdbf::New()->checkDbf();
    engine::setFileSystem(nullptr);
    ASSERT_TRUE(checked);
    EXPECT_EQ(QStringList(alone.begin(), alone.end()), GetParam().alone);
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join('\n').toStdString();
    expectTablesSound();
    auto chart = PIACONMD(Q7NDBS());
    ASSERT_TRUE(chart->open());
    for (const auto& r : liveRows(dataFile(QStringLiteral("alunni.dbf")), {"seq"}))
        EXPECT_TRUE(chart->findCode(200, r[0].toInt()).exists()) << "the account of student " << r[0].toInt();
    EXPECT_TRUE(QDir(m_data).entryList({"*.tmp"}, QDir::Files).isEmpty());
}

namespace {

void leaveAsItIs(const QString&) {}

void addStudentWithoutAccount(const QString&) {
    auto students = ALUNNIMD(Q7NDBS());
    ASSERT_TRUE(students->open());
    students->blank();
    students->setAt(Value(QStringLiteral("seq")), Value(2));
    students->setAt(Value(QStringLiteral("cognome")), Value(QStringLiteral("Rossi")));
    students->setAt(Value(QStringLiteral("nome")), Value(QStringLiteral("Anna")));
    ASSERT_TRUE(students->write(true));
    students.reset();
    Q7NDBS()->close();
}

void tearPastTheCount(const QString& data) {
    QFile f(data + QStringLiteral("/movim.dbf"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("torn");
}

void leaveStrayFile(const QString& data) {
    ASSERT_TRUE(shelltest::writeFile(data + QStringLiteral("/raccolta.dbf.4242-1.tmp"), "x"));
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Folders, TakenAloneTest,
                         ::testing::Values(AloneCase{"sound", leaveAsItIs, {}},
                                           AloneCase{"a student without his account",
                                                     addStudentWithoutAccount,
                                                     {"alunni.dbf", "piacon.dbf"}},
                                           AloneCase{"bytes past the count", tearPastTheCount, {"movim.dbf"}},
                                           AloneCase{"a stray file", leaveStrayFile, {"raccolta.dbf"}}),
                         [](const ::testing::TestParamInfo<AloneCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// Another copy holding a table alone (its start check mending it, a pack)
// is waited for within the delay: the start goes on when it lets go, here
// at the first refusal of the table, so a check that does not wait stops.
// Held past the delay, the stop box names the table, as before.
class HeldAloneTest : public CheckDbfTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeldAloneTest, AStartWaitsForACopyHoldingATableAlone) {
    ASSERT_TRUE(checkAndSeed());
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")), 0);
    Q7NDBS()->close();
    const QString table = QString::fromLatin1(GetParam());
    testsupport::FaultyFileSystem fs;
    engine::setFileSystem(&fs);
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go within the delay" : "held past the delay");
        Q7NDBS()->setDelay(Value(letGo ? 5 : 0.5));
        m_boxes.clear();
        testsupport::HelperProcess holder(QStringLiteral(ENGINE_HELPER),
                                          {"open", dataFile(table + ".dbf"), "exclusive"});
        ASSERT_EQ(holder.line(), QStringLiteral("HELD"));
        int refused = 0;
        fs.onUseLock = [&](const QString& file, engine::LockKind kind, bool had) {
            if (had || kind != engine::LockKind::Read || file != table + ".dbf" || ++refused > 1 || !letGo) return;
            holder.finish();
        };
        const bool started = checkdbf::New()->checkDbf();
        fs.onUseLock = nullptr;
        EXPECT_GE(refused, 1) << "the check met the holder";
        if (letGo) {
            EXPECT_TRUE(started);
            EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join('\n').toStdString();
        } else {
            EXPECT_FALSE(started);
            ASSERT_EQ(m_boxes.size(), 1);
            EXPECT_TRUE(m_boxes.front().startsWith(
                QStringLiteral("3:Table %1 in %2 could not be opened: ").arg(table, QDir::toNativeSeparators(m_data))))
                << m_boxes.front().toStdString();
            EXPECT_TRUE(m_boxes.front().endsWith(QStringLiteral("opened exclusively elsewhere")))
                << m_boxes.front().toStdString();
        }
        Q7NDBS()->close();
    }
    engine::setFileSystem(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Tables, HeldAloneTest, ::testing::Values("counters", "alunni", "piacon", "ripardet"));

// Two copies of the program started at the same moment on one folder, sound,
// as a copy killed inside ADDALUNNO left it (at its n-th write), empty, or
// without one table and its index: both start, with no box and every table
// opening; a student left without his account gets it once, and the default
// chart and each counter are there once.
// A copy that takes a table alone keeps it until the other copy has been
// refused a table twice in a row (it is waiting for one this copy holds)
// or holds a table alone itself or has ended, so the two really meet.
// The folders other than a killed ADDALUNNO's (whose parameter is the write).
constexpr int kSound = 0;
constexpr int kEmpty = -1;
constexpr int kWithoutCounters = -2;

class DoubleStartTest : public CheckDbfTest, public ::testing::WithParamInterface<int> {
protected:
    struct Copy {
        explicit Copy(const QStringList& args) : process(QStringLiteral(CHECKDBF_HELPER), args) {}
        testsupport::HelperProcess process;
        QString alone;                   // the table it holds alone while it waits for a line
        std::map<QString, int> refused;  // shared uses refused in a row, by table
        QStringList boxes;
        QString result;  // "started" or "stopped" once it ended
    };
    // Reads what each copy says and lets a copy holding a table alone go on
    // as above, until both have ended or the test's deadline has come.
    static void runTogether(Copy& a, Copy& b) {
        const QDeadlineTimer deadline = testsupport::testDeadline();
        Copy* copies[] = {&a, &b};
        while ((a.result.isEmpty() || b.result.isEmpty()) && !deadline.hasExpired()) {
            for (Copy* c : copies) {
                if (!c->result.isEmpty()) continue;
                const QString line = c->process.line(20);
                if (line.startsWith(QLatin1String("alone ")))
                    c->alone = line.mid(6);
                else if (line.startsWith(QLatin1String("had ")))
                    c->refused.erase(line.mid(4));
                else if (line.startsWith(QLatin1String("refused ")))
                    ++c->refused[line.mid(8)];
                else if (line.startsWith(QLatin1String("box ")) || line.startsWith(QLatin1String("unopened ")))
                    c->boxes << line;
                else if (line == QLatin1String("started") || line == QLatin1String("stopped"))
                    c->result = line;
            }
            const auto letGo = [](const Copy& holding, const Copy& other) {
                const bool waiting = std::any_of(other.refused.begin(), other.refused.end(),
                                                 [](const std::pair<const QString, int>& r) { return r.second >= 2; });
                return !holding.alone.isEmpty() && (!other.result.isEmpty() || !other.alone.isEmpty() || waiting);
            };
            const bool goA = letGo(a, b), goB = letGo(b, a);
            for (auto [c, go] : {std::pair<Copy*, bool>{&a, goA}, {&b, goB}}) {
                if (!go) continue;
                c->alone.clear();
                c->process.send("on");
            }
        }
    }
};

TEST_P(DoubleStartTest, BothCopiesStartAndAMissingAccountIsMadeOnce) {
    ErrorLogHere log(m_tmp.path());
    ASSERT_TRUE(checkAndSeed());
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")), 0);
    Q7NDBS()->close();
    if (GetParam() > 0) {
        ASSERT_TRUE(addStudentKilledAt(m_data, GetParam()));
    }
    const QStringList gone = GetParam() == kEmpty             ? files()
                             : GetParam() == kWithoutCounters ? QStringList{"counters.dbf", "counters.ntx"}
                                                              : QStringList();
    for (const QString& file : gone) ASSERT_TRUE(QFile::remove(dataFile(file))) << file.toStdString();
    const auto [students, accounts] = studentsAndAccounts(m_data);
    QFile::remove(kvx::errorLogPath());

    const QStringList args{m_tmp.path() + QLatin1Char('/'), m_data};
    Copy a(args), b(args);
    ASSERT_EQ(a.process.line(), QStringLiteral("ready"));
    ASSERT_EQ(b.process.line(), QStringLiteral("ready"));
    a.process.send("go");
    b.process.send("go");
    runTogether(a, b);
    EXPECT_EQ(a.result, QStringLiteral("started")) << a.boxes.join('\n').toStdString();
    EXPECT_EQ(b.result, QStringLiteral("started")) << b.boxes.join('\n').toStdString();
    EXPECT_TRUE(a.boxes.isEmpty() && b.boxes.isEmpty());

    // Each student's account once; made by one copy where it lacked.
    std::map<int64_t, int> made;
    for (const auto& r : liveRows(dataFile(QStringLiteral("piacon.dbf")), {"mc", "ss"}))
        if (r[0].toInt() == 200) ++made[r[1].toInt()];
    const QString logged = log.text();
    for (const int64_t code : students) {
        EXPECT_EQ(made[code], 1) << code;
        EXPECT_EQ(logged.count(QString("Student %1 (Rossi Anna) had no account 200.%1: made").arg(code)),
                  accounts.count(code) ? 0 : 1)
            << code << "\n"
            << logged.toStdString();
    }

    // Every chart row once: the default chart seeded by one copy.
    std::map<std::pair<int64_t, int64_t>, int> rows;
    for (const auto& r : liveRows(dataFile(QStringLiteral("piacon.dbf")), {"mc", "ss"}))
        ++rows[{r[0].toInt(), r[1].toInt()}];
    for (const int64_t mc : {101, 300, 301, 302, 303, 500, 600})
        EXPECT_EQ(rows[std::make_pair(mc, int64_t(0))], 1) << mc;
    for (const auto& [code, count] : rows) EXPECT_EQ(count, 1) << code.first << "." << code.second;
    // Each counter once, at the highest code in use (ahead of it only when
    // a killed writer had taken a number); none where nothing is in use.
    std::map<QString, std::vector<int64_t>> counters;
    for (const auto& r : liveRows(dataFile(QStringLiteral("counters.dbf")), {"prgcodice", "prgbased8"}))
        counters[r[0].toText().trimmed()].push_back(r[1].toInt());
    const std::pair<const char*, std::pair<const char*, const char*>> sources[] = {
        {"IDALUNNO", {"alunni.dbf", "seq"}},
        {"IDMOVIM", {"movim.dbf", "seq"}},
        {"IDRACCOL", {"raccolta.dbf", "ra_id"}}};
    for (const auto& [code, source] : sources) {
        int64_t highest = 0;
        for (const auto& r : liveRows(dataFile(QString::fromLatin1(source.first)), {source.second}))
            highest = std::max(highest, r[0].toInt());
        const std::vector<int64_t>& values = counters[QString::fromLatin1(code)];
        if (highest == 0) {
            EXPECT_LE(values.size(), size_t(1)) << code;
            if (GetParam() < kSound) {
                EXPECT_TRUE(values.empty()) << code;
            }
            continue;
        }
        ASSERT_EQ(values.size(), size_t(1)) << code;
        if (GetParam() <= kSound)
            EXPECT_EQ(values.front(), highest) << code;
        else
            EXPECT_GE(values.front(), highest) << code;
    }
    expectLedgerExact();
    expectTablesSound();
}

INSTANTIATE_TEST_SUITE_P(Folders, DoubleStartTest, ::testing::Values(kSound, 5, 6, 7, 8, kEmpty, kWithoutCounters),
                         [](const ::testing::TestParamInfo<int>& i) {
                             switch (i.param) {
                             case kSound: return std::string("sound");
                             case kEmpty: return std::string("empty");
                             case kWithoutCounters: return std::string("without_counters");
                             default: return "addalunno_killed_at_write_" + std::to_string(i.param);
                             }
                         });

// Two copies starting on a folder whose counters table is gone while its
// students are there, round after round: both start, and the counter of
// the students comes back once between them, at the highest code. They
// meet on the counter every round: a copy about to take the counters
// table's append lock is held until the other is about to take it too, or
// waits for a lock or a table (the one held has it), or has ended; two
// copies that each look for the counter only before that lock both add it.
TEST_F(CheckDbfTest, CopiesStartingTogetherAddAMissingCounterOnce) {
    ASSERT_TRUE(checkAndSeed());
    for (const char* name : {"Bianchi", "Verdi", "Neri"})
        ASSERT_EQ(ADDALUNNO(QString::fromLatin1(name), QStringLiteral("Luca")), 0);
    Q7NDBS()->close();
    ASSERT_TRUE(QFile::remove(dataFile(QStringLiteral("counters.dbf"))));
    ASSERT_TRUE(QFile::remove(dataFile(QStringLiteral("counters.ntx"))));
    const QStringList kept = files();
    struct Copy {
        explicit Copy(const QStringList& args) : process(QStringLiteral(CHECKDBF_HELPER), args) {}
        testsupport::HelperProcess process;
        bool appending = false, waiting = false, letGo = false;  // appending: held before the lock
        QString result;
        QStringList said;
    };
    for (testsupport::Rounds rounds(5, 20, testsupport::stepDeadline(30000)); rounds.next();) {
        SCOPED_TRACE(rounds.round());
        const QString data = m_tmp.path() + QStringLiteral("/round%1").arg(rounds.round());
        ASSERT_TRUE(QDir().mkdir(data));
        for (const QString& f : kept) ASSERT_TRUE(QFile::copy(dataFile(f), data + QLatin1Char('/') + f));
        const QStringList args{m_tmp.path() + QLatin1Char('/'), data, QStringLiteral("counters")};
        Copy a(args), b(args);
        ASSERT_EQ(a.process.line(), QStringLiteral("ready"));
        ASSERT_EQ(b.process.line(), QStringLiteral("ready"));
        a.process.send("go");
        b.process.send("go");
        // The first copy let go met the other on the counters table.
        QString firstMet;
        const QDeadlineTimer deadline = testsupport::stepDeadline(60000);
        while ((a.result.isEmpty() || b.result.isEmpty()) && !deadline.hasExpired()) {
            for (Copy* c : {&a, &b}) {
                if (!c->result.isEmpty()) continue;
                const QString line = c->process.line(20);
                if (line == QLatin1String("appending counters.dbf")) {
                    c->appending = true;
                    c->waiting = false;
                } else if (line.startsWith(QLatin1String("waiting ")) || line.startsWith(QLatin1String("had "))) {
                    c->waiting = line.startsWith(QLatin1String("waiting "));
                } else if (line == QLatin1String("started") || line == QLatin1String("stopped")) {
                    c->result = line;
                } else if (!line.isEmpty()) {
                    c->said << line;
                } else if (!c->process.running()) {
                    c->result = QStringLiteral("ended without a word");
                }
            }
            // Both decided before either is let go: two copies held together go on together.
            const auto held = [](const Copy& c) { return c.appending && !c.letGo; };
            const auto met = [&held](const Copy& other) {
                return held(other)     ? QStringLiteral("appending")
                       : other.waiting ? QStringLiteral("waiting")
                                       : other.result;
            };
            const QString metA = held(a) ? met(b) : QString(), metB = held(b) ? met(a) : QString();
            for (auto [c, with] : {std::pair<Copy*, QString>{&a, metA}, {&b, metB}}) {
                if (with.isEmpty()) continue;
                if (firstMet.isEmpty()) firstMet = with;
                c->letGo = true;
                c->process.send("on");
            }
        }
        for (Copy* c : {&a, &b}) {
            EXPECT_EQ(c->result, QStringLiteral("started")) << c->said.join('\n').toStdString();
            EXPECT_TRUE(c->said.isEmpty()) << c->said.join('\n').toStdString();
        }
        EXPECT_TRUE(firstMet == QLatin1String("appending") || firstMet == QLatin1String("waiting"))
            << firstMet.toStdString();
        std::vector<int64_t> values;
        for (const auto& r : liveRows(data + QStringLiteral("/counters.dbf"), {"prgcodice", "prgbased8"}))
            if (r[0].toText().trimmed() == QLatin1String("IDALUNNO")) values.push_back(r[1].toInt());
        ASSERT_EQ(values, std::vector<int64_t>{3});
    }
}

// A copy starting again and again beside two copies that post (each call
// two legs, from one cash account to the other): no call is refused, and
// the books balance, movement for movement. The posting copies go on while
// the hold file is there, until three checks have run beside them.
TEST_F(CheckDbfTest, AStartCheckBesidePostingCopiesRefusesNoCall) {
    ASSERT_TRUE(checkAndSeed());
    ASSERT_EQ(ADDPIACON(Value(102), 0, QStringLiteral("Cassa due")), 0);
    Q7NDBS()->close();
    Q7NDBS()->setDelay(Value(3));
    constexpr int kCalls = 600;
    QFile hold(dataFile(QStringLiteral("helpers.hold")));
    ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
    hold.close();
    testsupport::HelperProcess first(QStringLiteral(FONDO_OPS_HELPER),
                                     {m_data, "transfer", QString::number(kCalls), "first"});
    testsupport::HelperProcess second(QStringLiteral(FONDO_OPS_HELPER),
                                      {m_data, "transfer", QString::number(kCalls), "second"});
    ASSERT_EQ(first.line(), QStringLiteral("ready"));
    ASSERT_EQ(second.line(), QStringLiteral("ready"));
    first.send("go");
    second.send("go");
    const QString log = dataFile(QStringLiteral("helpers.log"));
    const auto bothStarted = [&log] {
        const QByteArray said = shelltest::readFile(log);
        return said.contains("start first") && said.contains("start second");
    };
    ASSERT_TRUE(testsupport::waitUntil(bothStarted, 60000));
    int starts = 0;
    QStringList ends;
    const QDeadlineTimer deadline = testsupport::testDeadline();
    while (ends.size() < 2 && !deadline.hasExpired()) {
        ASSERT_TRUE(checkAndSeed()) << m_boxes.join('\n').toStdString();
        Q7NDBS()->close();
        if (++starts == 3) hold.remove();
        for (testsupport::HelperProcess* p : {&first, &second}) {
            const QString line = p->line(1);
            if (!line.isEmpty()) ends << line;
        }
    }
    hold.remove();
    ASSERT_EQ(ends.size(), 2) << ends.join('\n').toStdString();
    int calls = 0;
    for (const QString& end : ends) {
        EXPECT_TRUE(end.startsWith(QLatin1String("done "))) << end.toStdString();
        calls += end.mid(5).toInt();
    }
    EXPECT_GE(calls, 2 * kCalls);
    EXPECT_TRUE(m_boxes.isEmpty()) << m_boxes.join('\n').toStdString();
    EXPECT_GE(starts, 3) << "the checks ran beside the postings";
    const QString helpers = QString::fromUtf8(shelltest::readFile(log));
    EXPECT_LT(helpers.indexOf(QStringLiteral("start second")), helpers.indexOf(QStringLiteral("end first")))
        << "the two posted at the same time";
    EXPECT_EQ(liveRows(dataFile(QStringLiteral("movim.dbf")), {"seq"}).size(), size_t(2 * calls));
    platform::Number dare, avere;
    for (const auto& m : liveRows(dataFile(QStringLiteral("movim.dbf")), {"imp", "da"})) {
        platform::Number& side = m[1].toText() == QLatin1String("A") ? avere : dare;
        side = side + m[0].toNumber();
    }
    EXPECT_TRUE(dare == avere) << dare.toString().toStdString() << " " << avere.toString().toStdString();
    expectLedgerExact();
    expectTablesSound();
}
