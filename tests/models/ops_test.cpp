// The bookkeeping operations at work: composed descriptions, exact money,
// students, accounts, shares and payments. The ledger is checked after each.
#include "tests/models/ops_fixture.h"
#include "tests/support/error_capture.h"

#include "platform/date.h"
#include "platform/engine/dbf_file.h"
#include "platform/number.h"

#include <fcntl.h>
#include <unistd.h>

using namespace opstest;
using platform::Value;

namespace {

// Every scenario starts with accounts 101 and 102 (described "Cassa") and 303 in the chart. Every
// scenario ends with the ledger check, so each test posts through real tables and must leave them
// balanced.
class OpsScenarioTest : public OpsTest {
protected:
    void SetUp() override {
        OpsTest::SetUp();
        // ADDPIACON answers 0 on success; an ASSERT here stops the test before any posting if the
        // chart cannot be set up.
        ASSERT_EQ(ADDPIACON(101, 0, QStringLiteral("Cassa")), 0);
        ASSERT_EQ(ADDPIACON(102, 0, QStringLiteral("Cassa 2")), 0);
        ASSERT_EQ(ADDPIACON(303, 0, QStringLiteral("Fornitore")), 0);
    }
    void TearDown() override {
        // The balance check runs before the base fixture's own TearDown, on every test, including
        // one that failed midway.
        expectLedgerBalanced();
        OpsTest::TearDown();
    }

    // One expected movement: the account code as mc/ss, the amount as decimal text read through
    // dec, the side letter and the full description.
    struct Posted {
        int mc, ss;
        const char* imp;
        const char* da;
        QString descr;
    };
    // The movements posted since `from` (0-based), in order, with numbers
    // following on and today's date.
    void expectPosted(size_t from, const std::vector<Posted>& expected) {
        const auto all = movements();
        // The count is exact: expecting four movements from 0 fails if a fifth was posted, so no
        // stray leg goes unnoticed.
        ASSERT_EQ(all.size(), from + expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const Movement& m = all[from + i];
            SCOPED_TRACE(m.descr.toStdString());
            // Numbers start at 1 and run without gaps: the movement at index from + i carries from
            // + i + 1, so index 2 is number 3.
            EXPECT_EQ(m.seq, static_cast<int64_t>(from + i + 1));
            EXPECT_EQ(m.day, platform::Date::today());
            EXPECT_EQ(m.mc, expected[i].mc);
            EXPECT_EQ(m.ss, expected[i].ss);
            // Both sides go through dec, so "7.50" and a stored 7.5 compare as equal amounts, not
            // as text.
            EXPECT_EQ(m.imp, dec(expected[i].imp));
            EXPECT_EQ(m.da, QString::fromLatin1(expected[i].da));
            EXPECT_EQ(m.descr, expected[i].descr);
        }
    }
};

// A durable posting gives up every lock before its files are synced, and
// syncs them in the order it wrote them: counter, movement, account. A sync
// the disk refuses is raised as an error; the posting answers what it wrote.
TEST_F(OpsScenarioTest, APostingSyncsInOrderAfterGivingUpItsLocks) {
    // The first posting makes the counter's record; this test is about the others.
    ASSERT_EQ(INSERISCIMOVIMENTO(101, 0, platform::Number(1), QStringLiteral("D"), QStringLiteral("Cassa")), 0);
    // The account's record number gives the byte of its record lock, kLockBase + recno, which is
    // probed below.
    auto chart = PIACONMD(Q7NDBS());
    ASSERT_TRUE(chart->open());
    ASSERT_TRUE(chart->findCode(101, 0).exists());
    const int64_t account = chart->recno();
    // The test's own table handle and catalog are let go so that the probes see only what the
    // posting holds.
    chart.reset();
    Q7NDBS()->close();
    // Another holder of the data folder tries the account's and the counter
    // table's locks at each sync (a raw lock, as another program takes it).
    auto lockFree = [this](const char* table, int64_t byte) {
        // Each probe opens a fresh descriptor; if the file cannot be opened, the byte counts as
        // held.
        const int fd = ::open(QFile::encodeName(dir.filePath(QString::fromLatin1(table))).constData(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = byte;
        fl.l_len = 1;
        // An open-file-description lock conflicts with any other lock on the byte, even one taken
        // in this same process, which a classic F_SETLK would not. F_OFD_SETLK does not wait, so a
        // held byte answers at once.
        const bool free = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
        // Closing the probe's descriptor drops the probe's own lock, so the probe never blocks the
        // posting.
        if (fd >= 0) ::close(fd);
        return free;
    };
    QStringList heldAtSync;
    // Runs at every sync: each of the three bytes still held is recorded together with the file
    // being synced, so a non-empty list names both the lock and the moment.
    fs.onSync = [&](const QString& file) {
        if (!lockFree("piacon.dbf", engine::kLockBase + account)) heldAtSync << "account at " + file;
        if (!lockFree("counters.dbf", engine::kFileLockStart)) heldAtSync << "a counter at " + file;
        if (!lockFree("movim.dbf", engine::kLockBase)) heldAtSync << "the append lock at " + file;
    };
    // Durable commit makes the posting sync its files; keepLog records each sync in fs.log.
    platform::settings().durableCommit = true;
    fs.keepLog = true;
    EXPECT_EQ(INSERISCIMOVIMENTO(101, 0, platform::Number(5), QStringLiteral("D"), QStringLiteral("Cassa")), 0);
    // movim.ntx is synced right after movim.dbf, between the movement and the account.
    EXPECT_EQ(fs.log, QStringList({"sync counters.dbf", "sync movim.dbf", "sync movim.ntx", "sync piacon.dbf"}));
    EXPECT_EQ(heldAtSync, QStringList());
    fs.onSync = nullptr;
    // From here each sync fails; the posting must still answer 0 and raise exactly one error,
    // which ErrorCapture collects within the block.
    fs.failSync = true;
    {
        testsupport::ErrorCapture errors;
        EXPECT_EQ(INSERISCIMOVIMENTO(101, 0, platform::Number(7), QStringLiteral("D"), QStringLiteral("Cassa")), 0);
        EXPECT_EQ(errors.errors.size(), 1u);
    }
    fs.failSync = false;
    platform::settings().durableCommit = false;
    // Three movements: the first posting's 1, then 5, then 7, whose sync failed.
    EXPECT_EQ(movements().size(), 3u) << "what was written stays written";
}

TEST_F(OpsScenarioTest, StudentPaymentDescribesBothLegsWithTheNameCutAtTen) {
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")), 0);
    EXPECT_EQ(INSMOV(101, 20, 1, QStringLiteral("C.Gen.")), 0);
    EXPECT_EQ(INSMOV(102, dec("7.5"), 2, QStringLiteral("Racc 3")), 0);
    // Each payment writes two legs: the cash debit, then the credit on student account
    // 200/<student>. The name is cut to ten characters: "Rossi Anna" fits exactly, and "Bianchi
    // Luca" becomes "Bianchi Lu". The amount 7.5 is stored as 7.50.
    expectPosted(0, {
                        {101, 0, "20", "D", QStringLiteral("Vers.to C.Gen.-Rossi Anna")},
                        {200, 1, "20", "A", QStringLiteral("Vers.to Rossi Anna su C.Gen.")},
                        {102, 0, "7.50", "D", QStringLiteral("Vers.to Racc 3-Bianchi Lu")},
                        {200, 2, "7.50", "A", QStringLiteral("Vers.to Bianchi Lu su Racc 3")},
                    });
}

TEST_F(OpsScenarioTest, TransferWritesEachAccountFromItsOwnSide) {
    ASSERT_EQ(ADDPIACON(1000, 0, QStringLiteral("Grande")), 0);
    ASSERT_EQ(ADDPIACON(102, 5, QStringLiteral("Cassa 2.5")), 0);
    ASSERT_EQ(ADDPIACON(7, 123, QStringLiteral("Piccolo")), 0);
    EXPECT_EQ(DACASSAACASSA(1, 101, 0, 102, 0, 5), 0);
    EXPECT_EQ(DACASSAACASSA(9, 1000, 0, 102, 5, 3), 0);
    EXPECT_EQ(DACASSAACASSA(1, 7, 123, 101, 0, 1), 0);
    // Each leg's description starts with its own account: mc is right-aligned in three places and
    // ss in two, so 7/123 reads "  7.12" and 1000, which is too wide, reads "***.00". The source
    // leg is credited (A) and the destination debited (D). The first argument shows in none of
    // these descriptions.
    expectPosted(0, {
                        {101, 0, "5", "A", QStringLiteral("Da 101.00 a 102.00")},
                        {102, 0, "5", "D", QStringLiteral("Da 102.00 a 101.00")},
                        {1000, 0, "3", "A", QStringLiteral("Da ***.00 a 102.05")},
                        {102, 5, "3", "D", QStringLiteral("Da 102.05 a ***.00")},
                        {7, 123, "1", "A", QStringLiteral("Da   7.12 a 101.00")},
                        {101, 0, "1", "D", QStringLiteral("Da 101.00 a   7.12")},
                    });
}

TEST_F(OpsScenarioTest, BillPaidFromCashNamesBothAccounts) {
    EXPECT_EQ(PAGOFATTURA(303, 0, 50, QStringLiteral("Gita")), 0);
    EXPECT_EQ(PAGOFATTURADACASSA(303, 0, 101, 0, 50, QStringLiteral("Gita")), 0);
    EXPECT_EQ(PAGOFATTURADACASSA(303, 0, 102, 0, 1, QString()), 0);
    // PAGOFATTURA posts the same two legs as paying from cash 101. Here ss shows in one place
    // ("101.0"), and an empty description leaves two spaces after "Pag.".
    expectPosted(0, {
                        {303, 0, "50", "D", QStringLiteral("Pag. Gita (da cassa 101.0)")},
                        {101, 0, "50", "A", QStringLiteral("Pag. Gita (303.0)")},
                        {303, 0, "50", "D", QStringLiteral("Pag. Gita (da cassa 101.0)")},
                        {101, 0, "50", "A", QStringLiteral("Pag. Gita (303.0)")},
                        {303, 0, "1", "D", QStringLiteral("Pag.  (da cassa 102.0)")},
                        {102, 0, "1", "A", QStringLiteral("Pag.  (303.0)")},
                    });
}

TEST_F(OpsScenarioTest, AmountsAreCentsFromEntryToTotal) {
    // Three tenths add up to exactly 0.30; a double counts as the decimal it
    // reads as (1.005 -> 1.01); a quotient is cut to cents once.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(INSERISCIMOVIMENTO(101, 0, 0.1), 0);
    EXPECT_EQ(INSERISCIMOVIMENTO(101, 0, 1.005), 0);
    EXPECT_EQ(INSERISCIMOVIMENTO(101, 0, *platform::Number(10).divide(platform::Number(3))), 0);
    EXPECT_EQ(INSERISCIMOVIMENTO(101, 0, dec("-2.345")), 0);
    EXPECT_EQ(INSERISCIMOVIMENTO(101, 0, 0), 0);
    // Debit total: 0.30 + 1.01 + 3.33 - 2.35 + 0 = 2.29. The amount -2.345 rounds away from zero
    // to -2.35.
    EXPECT_EQ(account(101, 0)->dare, dec("2.29"));
    const auto m = movements();
    // Seven movements: the zero amount is posted too.
    ASSERT_EQ(m.size(), 7u);
    EXPECT_EQ(m[3].imp, dec("1.01"));
    EXPECT_EQ(m[4].imp, dec("3.33"));
    EXPECT_EQ(m[5].imp, dec("-2.35"));
    // The largest total the field holds is reached exactly, and no further.
    EXPECT_EQ(INSERISCIMOVIMENTO(102, 0, dec("9999999.98")), 0);
    EXPECT_EQ(INSERISCIMOVIMENTO(102, 0, dec("0.01")), 0);
    EXPECT_EQ(INSERISCIMOVIMENTO(102, 0, dec("0.01")), zbtrc::accountTotal::kNotUpdated);
    EXPECT_EQ(account(102, 0)->dare, dec("9999999.99"));
}

TEST_F(OpsScenarioTest, TheSideAsStoredDecidesTheTotal) {
    // A case: the side passed in (nullopt for none), the side letter as stored, and whether the
    // amount lands on avere.
    struct Case {
        std::optional<QString> side;
        const char* stored;
        bool credit;
    };
    // Only a stored "A" credits. No side defaults to "D", and the side is trimmed and cut to its
    // first letter (" A" and "AB" store "A"). A lowercase "a" and an empty side are kept as given
    // and count as debit.
    const Case cases[] = {
        {std::nullopt, "D", false}, {QStringLiteral("D"), "D", false}, {QStringLiteral("A"), "A", true},
        {QStringLiteral("a"), "a", false}, {QString(), "", false},       {QStringLiteral("AB"), "A", true},
        {QStringLiteral(" A"), "A", true},  {QStringLiteral(" D"), "D", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // A copy of the account taken before posting, so each case checks its own 1 against the
        // running totals.
        const auto before = *account(101, 0);
        ASSERT_EQ(INSERISCIMOVIMENTO(101, 0, 1, c.side, QStringLiteral("x")), 0);
        EXPECT_EQ(movements().back().da, QString::fromLatin1(c.stored));
        const auto after = *account(101, 0);
        // Exactly one of the two totals grows by 1 in each case.
        EXPECT_EQ(after.avere, *before.avere.add(c.credit ? 1 : 0));
        EXPECT_EQ(after.dare, *before.dare.add(c.credit ? 0 : 1));
    }
}

TEST_F(OpsScenarioTest, LongDescriptionIsCutToTheField) {
    const QString longText(130, QLatin1Char('z'));
    EXPECT_EQ(INSERISCIMOVIMENTO(101, 0, 1, QStringLiteral("D"), longText), 0);
    // 130 characters are stored as the first 120.
    EXPECT_EQ(movements().back().descr, longText.left(120));
}

TEST_F(OpsScenarioTest, StudentGetsAnAccountNamedAfterTheStoredNames) {
    EXPECT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
    // Duplicate names are allowed: the second call adds a second student, code 2, with mf "F". The
    // first student, with none given, got "M".
    EXPECT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna"), QStringLiteral("F")), 0);
    auto students = ALUNNIMD(Q7NDBS());
    ASSERT_TRUE(students->open());
    ASSERT_TRUE(students->findCode(2).exists());
    EXPECT_EQ(fieldValue(*students, "mf").toText(), QStringLiteral("F"));
    ASSERT_TRUE(students->findCode(1).exists());
    EXPECT_EQ(fieldValue(*students, "mf").toText(), QStringLiteral("M"));

    // Adding students also created mastro 200/0, described "automatizzato".
    const auto mastro = account(200, 0);
    ASSERT_TRUE(mastro);
    EXPECT_EQ(mastro->descr, QStringLiteral("automatizzato"));
    EXPECT_EQ(mastro->pe, QStringLiteral("P"));
    for (int code : {1, 2}) {
        const auto a = account(200, code);
        ASSERT_TRUE(a) << code;
        // The account description is the surname padded to 30 characters, then a space and the
        // name. It matches nomeCompleto of the record last found, which is student 1.
        EXPECT_EQ(a->descr, QStringLiteral("Rossi") + QString(25, QLatin1Char(' ')) + QStringLiteral(" Anna"));
        EXPECT_EQ(a->descr, students->nomeCompleto());
        EXPECT_EQ(a->pe, QStringLiteral("P"));
        EXPECT_EQ(a->dare, dec("0"));
    }
    // The IDALUNNO counter ends at 2, one per student.
    EXPECT_EQ(counter("IDALUNNO"), 2);
}

TEST_F(OpsScenarioTest, AccountsAreAddedOnceWithTheirMastroRow) {
    EXPECT_EQ(ADDPIACON(700, 5, QStringLiteral("X")), 0);
    // A second call for 700/5 keeps the first description "X" and pe "P" rather than taking "Y"
    // and "E".
    EXPECT_EQ(ADDPIACON(700, 5, QStringLiteral("Y"), QStringLiteral("E")), 0);
    // An empty pe is stored as empty; when pe is left out, "P" is used.
    EXPECT_EQ(ADDPIACON(701, 0, QStringLiteral("Vuoto"), QString()), 0);
    EXPECT_EQ(account(700, 0)->descr, QStringLiteral("automatizzato"));
    EXPECT_EQ(account(700, 0)->pe, QStringLiteral("P"));
    EXPECT_EQ(account(700, 5)->descr, QStringLiteral("X"));
    EXPECT_EQ(account(700, 5)->pe, QStringLiteral("P"));
    EXPECT_EQ(account(701, 0)->pe, QString());
    int rows = 0;
    eachRecord(PIACONMD(Q7NDBS()), [&](q7n_dbtable&) { ++rows; });
    // Three rows from SetUp, plus 700/0, 700/5 and 701/0: the mastro row is added only once.
    EXPECT_EQ(rows, 3 + 3);
}

TEST_F(OpsScenarioTest, MastroWithSubAccounts) {
    using Subs = std::vector<std::pair<int, QString>>;
    // The mastro description is trimmed and put in front of each sub-account's description as
    // "<mastro>-<sub>".
    EXPECT_TRUE(ADDPIACONSUB(400, Value(), QStringLiteral(" Gite "), QStringLiteral("P"),
                             Subs{{1, QStringLiteral("Museo")}, {2, QStringLiteral("Teatro")}}));
    // A blank mastro description leaves the sub-account's description on its own; a missing pe
    // becomes "P".
    EXPECT_TRUE(ADDPIACONSUB(500, Value(), QStringLiteral("   "), std::nullopt, Subs{{3, QStringLiteral("Libri")}}));
    EXPECT_TRUE(ADDPIACONSUB(600, Value(), QStringLiteral("Solo"), QStringLiteral("E"), Subs{}));
    // Mastro 0 answers true but adds no sub-account.
    EXPECT_TRUE(ADDPIACONSUB(0, Value(), QStringLiteral("Nulla"), std::nullopt, Subs{{1, QStringLiteral("x")}}));
    EXPECT_EQ(account(400, 0)->descr, QStringLiteral("Gite"));
    EXPECT_EQ(account(400, 1)->descr, QStringLiteral("Gite-Museo"));
    EXPECT_EQ(account(400, 2)->descr, QStringLiteral("Gite-Teatro"));
    EXPECT_EQ(account(500, 3)->descr, QStringLiteral("Libri"));
    EXPECT_EQ(account(500, 3)->pe, QStringLiteral("P"));
    EXPECT_EQ(account(600, 0)->pe, QStringLiteral("E"));
    EXPECT_FALSE(account(600, 1));
    EXPECT_FALSE(account(0, 1));
}

TEST_F(OpsScenarioTest, SharesAreAddedOnceWithTheirAmounts) {
    // The answer is the new collection's id, 1.
    ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita al museo")), 1);
    EXPECT_EQ(ADDRIPAR2(1, 15, {3, 5, 9}), 0);
    // The same students again with 99: the existing shares keep 15.
    EXPECT_EQ(ADDRIPAR2(1, 99, {3, 5, 9}), 0);
    // Only student 11 is new; student 5 keeps its share.
    EXPECT_EQ(ADDRIPAR2(1, 15, {5, 11}), 0);
    // A list gives amounts by position: student 20 owes 10, and student 21 owes 20.005, rounded to
    // 20.01.
    EXPECT_EQ(ADDRIPAR2(1, Value::list({10, dec("20.005")}), {20, 21}), 0);
    EXPECT_EQ(ADDRIPAR2(1, Value::list({10}), {30, 31}), 0);  // past the list's end: 0
    // A non-numeric amount gives 0; an empty student list adds nothing.
    EXPECT_EQ(ADDRIPAR2(1, QStringLiteral("x"), {40}), 0);
    EXPECT_EQ(ADDRIPAR2(1, 15, {}), 0);
    const std::map<int, const char*> owed = {{3, "15"},  {5, "15"},    {9, "15"},  {11, "15"}, {20, "10"},
                                             {21, "20.01"}, {30, "10"}, {31, "0"}, {40, "0"}};
    std::map<int, platform::Decimal> found;
    // Every share starts with flag "N" and nothing collected; a student seen twice fails the test.
    eachRecord(RIPARDETMD(Q7NDBS()), [&](q7n_dbtable& t) {
        EXPECT_EQ(fieldValue(t, "ri_id").toInt(), 1);
        EXPECT_EQ(fieldValue(t, "sn").toText(), QStringLiteral("N"));
        EXPECT_EQ(decimalField(t, "incasso"), dec("0"));
        const int student = static_cast<int>(fieldValue(t, "alunno").toInt());
        EXPECT_FALSE(found.count(student)) << "two shares of student " << student;
        found[student] = decimalField(t, "value");
    });
    // Nine shares in all: students 3, 5, 9, 11, 20, 21, 30, 31 and 40.
    ASSERT_EQ(found.size(), owed.size());
    for (const auto& [student, value] : owed) EXPECT_EQ(found[student], dec(value)) << student;
}

TEST_F(OpsScenarioTest, PaymentsRaiseTheCollectedAmountAndSetTheFlag) {
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
    ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita"), 3), 1);
    ASSERT_EQ(ADDRIPAR2(1, 25, {1}), 0);
    // The lambda reopens the table and re-reads the share each time. It uses EXPECT because
    // gtest's ASSERT cannot be used in a lambda that returns a value.
    auto share = [] {
        auto t = RIPARDETMD(Q7NDBS());
        EXPECT_TRUE(t->open());
        EXPECT_TRUE(t->findCode(1, 1).exists());
        return std::make_pair(fieldValue(*t, "sn").toText(), decimalField(*t, "incasso"));
    };
    // Payments add up: 10 + 10.10 = 20.10. With no flag given, sn becomes "S".
    EXPECT_EQ(PAGATORACCOLTA(1, 1, std::nullopt, 10), 0);
    EXPECT_EQ(PAGATORACCOLTA(1, 1, std::nullopt, dec("10.10")), 0);
    EXPECT_EQ(share(), std::make_pair(QStringLiteral("S"), dec("20.10")));
    // A flag that is given is stored as is, even with a zero payment.
    EXPECT_EQ(PAGATORACCOLTA(1, 1, QStringLiteral("P"), 0), 0);
    EXPECT_EQ(share().first, QStringLiteral("P"));
    // SETRIPAR2 does not touch the collected amount: after 5 more it reads 20.10 + 5 = 25.10.
    EXPECT_EQ(SETRIPAR2(1, 1, 30), 0);
    // A closed collection still takes payments; closing again answers 0.
    EXPECT_EQ(CHIUDIRACCOLTA(1), 0);
    EXPECT_EQ(CHIUDIRACCOLTA(1), 0);
    // An empty flag is stored empty.
    EXPECT_EQ(PAGATORACCOLTA(1, 1, QString(), 5), 0);
    EXPECT_EQ(share(), std::make_pair(QString(), dec("25.10")));
    auto t = RACCOLTAMD(Q7NDBS());
    ASSERT_TRUE(t->open());
    ASSERT_TRUE(t->findCode(1).exists());
    EXPECT_EQ(fieldValue(*t, "chiusa").toText(), QStringLiteral("S"));
    EXPECT_EQ(fieldValue(*t, "pagata").toText(), QStringLiteral("S"));
    // tipori keeps the 3 passed to APRIRACCOLTA.
    EXPECT_EQ(fieldValue(*t, "ra_tipori").toInt(), 3);
    EXPECT_EQ(fieldValue(*t, "ra_descr").toText(), QStringLiteral("Gita"));
}

}  // namespace
