// Receipts from students, pay-outs of collections and split receipts: what
// each posts, the codes each passes up and what stays written when a step
// fails. The ledger is checked after each test.
#include "tests/models/receipts_fixture.h"

#include "tests/support/error_capture.h"

#include "zbtlib/zbtlib.h"
#include "zbtlib/zbtops-support.h"

#include "platform/runtime_error.h"
#include "platform/settings.h"
#include "platform/trace.h"

#include <cmath>
#include <limits>

using namespace opstest;
using platform::Value;
using namespace zbtrc;

namespace {

// Movements name each student by surname and given name cut to ten characters, as the expected
// rows show: "Verdi Marco" becomes "Verdi Marc", while "Rossi Anna" is already exactly ten.
const QString kRossi = QStringLiteral("Rossi Anna");
const QString kVerdi = QStringLiteral("Verdi Marc");
const QString kBianchi = QStringLiteral("Bianchi Lu");

// Wraps several values into one list Value, so that RICEVUTOSOLDI can be handed many student
// codes, or codes that are not whole numbers such as 2.5, in a single call.
Value codes(std::initializer_list<Value> items) { return Value::list(platform::Array(items)); }

// Accounts 101.0, 102.0, 300.0, 303.0, 600.0; students 1 Rossi Anna, 2 Verdi
// Marco, 3 Bianchi Luca with their accounts; collection 1 with shares of 15
// for students 1 and 3 (none for 2).
class ReceiptOpsTest : public ReceiptsTest {
protected:
    // Each test starts on a fresh fixture folder, so the student codes 1 to 3 and the collection
    // code 1 that the tests hard-code are the first ones handed out.
    void SetUp() override {
        ReceiptsTest::SetUp();
        for (int mc : {101, 102, 300, 303, 600}) ASSERT_EQ(ADDPIACON(mc, 0, QStringLiteral("Conto")), 0);
        ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
        ASSERT_EQ(ADDALUNNO(QStringLiteral("Verdi"), QStringLiteral("Marco")), 0);
        ASSERT_EQ(ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")), 0);
        // APRIRACCOLTA answers the new collection's code, which is 1 here because no collection
        // exists yet.
        ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita")), 1);
        ASSERT_EQ(ADDRIPAR2(1, 15, {1, 3}), 0);
    }
    // The ledger is checked even after a test has failed, so a failure that leaves the books
    // unbalanced shows up too.
    void TearDown() override {
        expectLedgerBalanced();
        // The streamed message is built only when the expectation fails, and it fails only when
        // notices is non-empty, so front() always has a row to read.
        EXPECT_TRUE(notices.empty() || expectNotices) << "unexpected notice: " << notices.front().toStdString();
        ReceiptsTest::TearDown();
    }
    // A test that expects REGISTROPAGOSCONTRINO to report failed students sets this flag, so that
    // its notices are allowed at tear-down.
    bool expectNotices = false;
};

// ---- RICEVUTOSOLDI

TEST_F(ReceiptOpsTest, ReceiptsAreLabelledByCashAccountOrCollection) {
    // With no cash account given, the receipt goes to 101, labelled "C.Gen.".
    EXPECT_EQ(RICEVUTOSOLDI(1, 20), 0);
    // With cash account 102, the label becomes "Cassa 102".
    EXPECT_EQ(RICEVUTOSOLDI(2, dec("7.5"), 102), 0);
    // Towards a collection, the label is "Racc 1" whatever cash account takes the money. Each
    // listed student gets a pair of postings in list order.
    EXPECT_EQ(RICEVUTOSOLDI(codes({1, 3}), 15, 102, 1), 0);
    // 0.005 is posted, and added to the share, as 0.01. With std::nullopt for the cash account, it
    // still lands on 101.
    EXPECT_EQ(RICEVUTOSOLDI(codes({3}), dec("0.005"), std::nullopt, 1), 0);
    // Each receipt posts two movements per student: a debit on the cash account, then a credit on
    // that student's account 200.ss.
    expectMovements(0, {
                           {101, 0, "20", "D", "Vers.to C.Gen.-" + kRossi},
                           {200, 1, "20", "A", "Vers.to " + kRossi + " su C.Gen."},
                           {102, 0, "7.50", "D", "Vers.to Cassa 102-" + kVerdi},
                           {200, 2, "7.50", "A", "Vers.to " + kVerdi + " su Cassa 102"},
                           {102, 0, "15", "D", "Vers.to Racc 1-" + kRossi},
                           {200, 1, "15", "A", "Vers.to " + kRossi + " su Racc 1"},
                           {102, 0, "15", "D", "Vers.to Racc 1-" + kBianchi},
                           {200, 3, "15", "A", "Vers.to " + kBianchi + " su Racc 1"},
                           {101, 0, "0.01", "D", "Vers.to Racc 1-" + kBianchi},
                           {200, 3, "0.01", "A", "Vers.to " + kBianchi + " su Racc 1"},
                       });
    // Only receipts towards the collection touch the shares, with the
    // amount as posted.
    EXPECT_EQ(share(1, 1)->sn, QStringLiteral("S"));
    // Student 1 paid 15 only towards the collection: the 20 into the general cash earlier did not
    // reach the share.
    EXPECT_EQ(share(1, 1)->incasso, dec("15"));
    // 15 + 0.01 from the two collection receipts for student 3.
    EXPECT_EQ(share(1, 3)->incasso, dec("15.01"));
    // Paying with no share for the collection creates no share row for student 2.
    EXPECT_FALSE(share(1, 2));
}

// Students are handled in list order, and for each one the cash and student postings are written
// before the share is looked up. Student 1 is fully recorded. Student 2's two postings stay
// written although the share lookup then fails. Student 3 is never reached.
TEST_F(ReceiptOpsTest, ReceiptStopsAtTheFirstFailureKeepingWhatWasRecorded) {
    // Student 2 has no share in collection 1.
    EXPECT_EQ(RICEVUTOSOLDI(codes({1, 2, 3}), 10, std::nullopt, 1), sharePayment::kNoShare);
    expectMovements(0, {
                           {101, 0, "10", "D", "Vers.to Racc 1-" + kRossi},
                           {200, 1, "10", "A", "Vers.to " + kRossi + " su Racc 1"},
                           {101, 0, "10", "D", "Vers.to Racc 1-" + kVerdi},
                           {200, 2, "10", "A", "Vers.to " + kVerdi + " su Racc 1"},
                       });
    // Only student 1's share took the 10. Student 3's share keeps its opening incasso of 0 and its
    // "N" mark.
    EXPECT_EQ(share(1, 1)->incasso, dec("10"));
    EXPECT_EQ(share(1, 3)->incasso, dec("0"));
    EXPECT_EQ(share(1, 3)->sn, QStringLiteral("N"));
}

// The cases run one after another on the same folder, so each one counts its own postings against
// the total taken just before it.
TEST_F(ReceiptOpsTest, ReceiptPassesUpTheCodesOfItsSteps) {
    struct Case {
        const char* name;
        std::function<int()> act;
        int code;
        size_t posted;  // movements written before the failure
    };
    // The cases show the order of checks. The student code is validated before any posting, so 0,
    // a string, a missing student, an unknown cash account and cash account 0 each write nothing.
    // The collection is checked only after the first student's two postings, so a missing
    // collection or collection 0 leaves 2 movements. An empty list answers 0.
    const std::vector<Case> cases = {
        {"no student", [] { return RICEVUTOSOLDI(0, 5); }, cashPayment::kMissingCode, 0},
        {"not a code", [] { return RICEVUTOSOLDI(Value(QStringLiteral("1")), 5); }, cashPayment::kMissingCode, 0},
        {"code with decimals after a good one", [] { return RICEVUTOSOLDI(codes({1, 2.5}), 5); },
         cashPayment::kMissingCode, 2},
        {"missing student", [] { return RICEVUTOSOLDI(9, 5); }, cashPayment::kNoStudent, 0},
        {"missing cash account", [] { return RICEVUTOSOLDI(1, 5, 150); }, posting::kNoAccount, 0},
        {"cash account 0", [] { return RICEVUTOSOLDI(1, 5, 0); }, cashPayment::kMissingCode, 0},
        {"missing collection", [] { return RICEVUTOSOLDI(1, 5, 101, 7); }, sharePayment::kNoCollection, 2},
        {"collection 0", [] { return RICEVUTOSOLDI(1, 5, 101, 0); }, sharePayment::kMissingCode, 2},
        {"no students", [] { return RICEVUTOSOLDI(codes({}), 5, 101, 1); }, 0, 0},
    };
    // No case here reaches the share step, so the incasso column must read the same before and
    // after each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = movements().size();
        // Built by a lambda that is called at once, so that the "before" list can be const.
        const QStringList shares = [] {
            QStringList rows;
            eachRecord(RIPARDETMD(Q7NDBS()), [&](q7n_dbtable& t) { rows << fieldValue(t, "incasso").literal(); });
            return rows;
        }();
        EXPECT_EQ(c.act(), c.code);
        EXPECT_EQ(movements().size(), before + c.posted);
        QStringList after;
        eachRecord(RIPARDETMD(Q7NDBS()), [&](q7n_dbtable& t) { after << fieldValue(t, "incasso").literal(); });
        EXPECT_EQ(after, shares);
    }
}

// ---- a sync the disk refuses

// Every write reaches the files (and every other process) but the disk does
// not confirm it: each operation goes on to its end and answers what it
// wrote; the refused sync is raised once per operation, as a write error
// naming it, never as the operation's answer.
TEST_F(ReceiptOpsTest, AnOperationWhoseWritesSucceededAnswersThemWhenTheSyncIsRefused) {
    // The operation field holds the name that the raised error carries. For PAGOFATTURA that name
    // is "PAGOFATTURADACASSA", not the function's own name.
    struct Case {
        const char* operation;  // the one the error names
        std::function<int()> act;
        size_t posted;
    };
    const std::vector<Case> cases = {
        {"INSERISCIMOVIMENTO", [] { return INSERISCIMOVIMENTO(101, 0, 5, QStringLiteral("D"), QStringLiteral("x")); },
         1},
        {"INSMOV", [] { return INSMOV(101, 20, 1, QStringLiteral("C.Gen.")); }, 2},
        {"DACASSAACASSA", [] { return DACASSAACASSA(1, 101, 0, 102, 0, 5); }, 2},
        {"PAGOFATTURADACASSA", [] { return PAGOFATTURA(303, 0, 50, QStringLiteral("Gita")); }, 2},
        {"RICEVUTOSOLDI",
         [] {
             // Two students towards collection 1, two postings each: 4 movements.
             return RICEVUTOSOLDI(codes({1, 3}), 15, std::nullopt, 1);
         },
         4},
        {"PAGORACCOLTA",
         [] {
             // Two student charges plus the three supplier and cash postings: 5 movements.
             return PAGORACCOLTA(1, QStringLiteral("Gita"), 1, 303, 200, {{1, 15}, {3, 15}});
         },
         5},
        {"REGISTROPAGOSCONTRINO",
         [] {
             // REGISTROPAGOSCONTRINO answers a bool, mapped here onto the 0 that every case must
             // answer. Two student postings plus three supplier and cash postings make 5.
             return REGISTROPAGOSCONTRINO(600, QStringLiteral("Bar"), 201, QStringLiteral("M"), 10,
                                          QStringLiteral("Pizza"), {{1, kRossi}, {3, kBianchi}}, Value())
                        ? 0
                        : -1;
         },
         5},
        {"AGGIORNAPIACON",
         [] {
             // Two raises that cancel out, so the books still agree.
             const int first = AGGIORNAPIACON(101, 0, 5, QStringLiteral("D"));
             // Each call raises its own refused sync, which is why this case expects two errors
             // instead of one.
             return first ? first : AGGIORNAPIACON(101, 0, -5, QStringLiteral("D"));
         },
         0},
        {"GETCOUNTER",
         [] {
             // The counter must come back as 2, one past the collection opened in SetUp.
             int64_t n = 0;
             return GETCOUNTER(QStringLiteral("IDRACCOL"), n) && n == 2 ? 0 : -1;
         },
         0},
    };
    // A durable commit makes each operation sync its writes, and failSync makes the fixture's file
    // system refuse every one of those syncs.
    platform::settings().durableCommit = true;
    fs.failSync = true;
    // The cases build on each other: the receipt fills collection 1's shares, then the pay-out
    // closes that same collection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const size_t before = movements().size();
        // Collects the errors raised while this case runs. A new capture per case keeps the counts
        // separate.
        testsupport::ErrorCapture errors;
        EXPECT_EQ(c.act(), 0);
        EXPECT_EQ(movements().size(), before + c.posted);
        // AGGIORNAPIACON is called twice in its case, and every other case runs one operation.
        const size_t expectedErrors = std::string(c.operation) == "AGGIORNAPIACON" ? 2 : 1;
        ASSERT_EQ(errors.errors.size(), expectedErrors);
        // Only the first error is inspected. It must be a write error from the ZBT subsystem for
        // the refused sync, offering a default but no retry.
        const platform::ErrorRecord& e = errors.errors.front();
        EXPECT_EQ(e.genCode, zbtops::kWriteError);
        EXPECT_EQ(e.subSystem, QStringLiteral("ZBT"));
        EXPECT_EQ(e.subCode, zbtops::kRefusedSync);
        EXPECT_EQ(e.operation, QString::fromLatin1(c.operation));
        EXPECT_TRUE(e.canDefault);
        EXPECT_FALSE(e.canRetry);
    }
    // Both switches are turned back before the share and collection reads below, so those reads
    // run with normal syncing.
    fs.failSync = false;
    platform::settings().durableCommit = false;
    // The receipt went on to the shares; the pay-out closed the collection.
    EXPECT_EQ(share(1, 1)->incasso, dec("15"));
    // The refused syncs did not stop the share updates: each share holds the 15 that the receipt
    // posted.
    EXPECT_EQ(share(1, 3)->incasso, dec("15"));
    EXPECT_EQ(collection(1)->pagata, QStringLiteral("S"));
}

// ---- PAGORACCOLTA

TEST_F(ReceiptOpsTest, PayOutClosesTheCollectionChargesTheStudentsAndPaysTheSupplier) {
    // The amounts are rounded to cents before they are posted: 7.335 becomes 7.34, and the
    // supplier and cash take the sum of the rounded amounts, 15 + 7.34 = 22.34.
    EXPECT_EQ(PAGORACCOLTA(1, QStringLiteral("Gita"), 1, 303, 200, {{1, 15}, {3, dec("7.335")}}), 0);
    // A pay-out both closes the collection and marks it paid.
    EXPECT_EQ(collection(1)->chiusa, QStringLiteral("S"));
    EXPECT_EQ(collection(1)->pagata, QStringLiteral("S"));
    // The total is the sum of the amounts as posted.
    expectMovements(0, {
                           {200, 1, "15", "D", QStringLiteral("Gita")},
                           {200, 3, "7.34", "D", QStringLiteral("Gita")},
                           {303, 0, "22.34", "A", QStringLiteral("Gita")},
                           {303, 0, "22.34", "D", QStringLiteral("Pag. ?? (da cassa 101.0)")},
                           {101, 0, "22.34", "A", QStringLiteral("Pag. ?? (303.0)")},
                       });
    // The supplier is credited and then debited by the same total, so it nets to zero, while the
    // cash pays the 22.34.
    EXPECT_EQ(account(303, 0)->dare, dec("22.34"));
    EXPECT_EQ(account(303, 0)->avere, dec("22.34"));
    EXPECT_EQ(account(101, 0)->avere, dec("22.34"));
    // The shares table is not what is charged: it stays as it was.
    EXPECT_EQ(share(1, 1)->incasso, dec("0"));
}

// With no amounts, the collection still closes and the three supplier and cash postings are
// written with 0. No student posting is made.
TEST_F(ReceiptOpsTest, PayOutWithNoSharesPostsZeroOnSupplierAndCash) {
    EXPECT_EQ(PAGORACCOLTA(1, QStringLiteral("Gita"), 1, 303, 200, {}), 0);
    EXPECT_EQ(collection(1)->chiusa, QStringLiteral("S"));
    expectMovements(0, {
                           {303, 0, "0", "A", QStringLiteral("Gita")},
                           {303, 0, "0", "D", QStringLiteral("Pag. ?? (da cassa 101.0)")},
                           {101, 0, "0", "A", QStringLiteral("Pag. ?? (303.0)")},
                       });
}

// Each case opens a new collection and passes its code in, so that a collection closed by an
// earlier case cannot change a later answer.
TEST_F(ReceiptOpsTest, PayOutPassesUpTheCodesOfItsSteps) {
    struct Case {
        const char* name;
        std::function<int(int collection)> act;  // on a new open collection
        int code;
        bool closed;    // that collection closed afterwards
        size_t posted;  // movements written before the failure
    };
    const QString d = QStringLiteral("Gita");
    // The three 1001 cases and the missing collection fail before anything is written. In the
    // other three cases the collection is closed and student 1's charge is posted before the
    // failing step: student 8's missing account, supplier 0 or the missing supplier 304.
    const std::vector<Case> cases = {
        {"no collection", [&](int) { return PAGORACCOLTA(0, d, 1, 303, 200, {{1, 15}}); }, 1001, false, 0},
        {"flag 0", [&](int c) { return PAGORACCOLTA(c, d, 0, 303, 200, {{1, 15}}); }, 1001, false, 0},
        {"mastro 0", [&](int c) { return PAGORACCOLTA(c, d, 1, 303, 0, {{1, 15}}); }, 1001, false, 0},
        {"missing collection", [&](int) { return PAGORACCOLTA(99, d, 1, 303, 200, {{1, 15}}); }, 603, false, 0},
        // From here on the collection stays closed whatever fails.
        {"missing student account",
         [&](int c) { return PAGORACCOLTA(c, d, 1, 303, 200, {{1, 15}, {8, 5}}); }, 802, true, 1},
        {"supplier 0", [&](int c) { return PAGORACCOLTA(c, d, 1, 0, 200, {{1, 15}}); }, 801, true, 1},
        {"missing supplier", [&](int c) { return PAGORACCOLTA(c, d, 1, 304, 200, {{1, 15}}); }, 802, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int code = APRIRACCOLTA(d);
        ASSERT_GT(code, 0);
        const size_t before = movements().size();
        EXPECT_EQ(c.act(code), c.code);
        EXPECT_EQ(movements().size(), before + c.posted);
        // A collection that was never closed reads back an empty chiusa, not "N".
        EXPECT_EQ(collection(code)->chiusa, c.closed ? QStringLiteral("S") : QString());
    }
}

// A collection paid out is not paid again, however the pay-out failed
// after closing it: the second answers its own code and writes nothing.
TEST_F(ReceiptOpsTest, APaidCollectionIsNotPaidAgain) {
    // A collection value of 0 means that the case opens a new collection. Collection 1 from SetUp
    // serves only the plain paid-out case.
    const QString d = QStringLiteral("Gita");
    const struct {
        const char* name;
        int collection;
        std::function<void(int collection)> first;
    } cases[] = {
        {"paid out", 1, [&](int c) { EXPECT_EQ(PAGORACCOLTA(c, d, 1, 303, 200, {{1, 15}}), 0); }},
        {"closed by a pay-out that failed after",
         0, [&](int c) { EXPECT_EQ(PAGORACCOLTA(c, d, 1, 304, 200, {{1, 15}}), 802); }},
        {"closed", 0, [](int c) { EXPECT_EQ(CHIUDIRACCOLTA(c), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening a new collection keeps the two failing or closing cases apart from collection 1,
        // which the first case has already paid out.
        const int code = c.collection ? c.collection : APRIRACCOLTA(d);
        ASSERT_GT(code, 0);
        c.first(code);
        // The snapshot covers the written data, so any row the refused pay-out added or changed
        // would show up here.
        const QStringList before = snapshot();
        EXPECT_EQ(PAGORACCOLTA(code, d, 1, 303, 200, {{1, 15}}), zbtrc::payOut::kAlreadyPaid);
        EXPECT_EQ(snapshot(), before) << "nothing written";
    }
}

// ---- REGISTROPAGOSCONTRINO

struct SplitCase {
    // The name also becomes the test name, through the lambda given to the instantiation.
    const char* name;
    // The total as passed in, before any rounding to cents.
    platform::Number total;
    int students;
    // Each student's expected debit, in student order.
    std::vector<const char*> shares;
    const char* posted;  // the total as the supplier and the cash take it
};
// Makes gtest print a case by its name instead of by the bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// Runs the split test once per SplitCase on top of the full ReceiptOpsTest setup, so its tear-down
// still checks the ledger.
class SplitTest : public ReceiptOpsTest, public ::testing::WithParamInterface<SplitCase> {};

// Each student gets a debit on 600.i with the item and supplier name. The supplier 300 is credited
// and then debited by the whole total, and the general cash 101 pays it.
TEST_P(SplitTest, SharesAreWholeCentsAddingUpToTheTotal) {
    const SplitCase& c = GetParam();
    std::vector<std::pair<int, QString>> students;
    for (int i = 1; i <= c.students; ++i) students.emplace_back(i, QStringLiteral("Alunno %1").arg(i));
    EXPECT_TRUE(REGISTROPAGOSCONTRINO(300, QStringLiteral("Bar"), 600, QStringLiteral("Merenda"), c.total,
                                      QStringLiteral("Pizza"), students));
    std::vector<MovementRow> expected;
    for (int i = 0; i < c.students; ++i)
        expected.push_back({600, i + 1, c.shares[size_t(i)], "D", QStringLiteral("Pizza da Bar")});
    expected.push_back({300, 0, c.posted, "A", QStringLiteral("Pizza")});
    expected.push_back({300, 0, c.posted, "D", QStringLiteral("Pag. Bar (Merenda)")});
    expected.push_back({101, 0, c.posted, "A", QStringLiteral("Pag. Pizza a Bar per Pizza")});
    expectMovements(0, expected);
}

// The cases trace the split. 10 over 3 gives 3.33 each, with the cent left over going to student
// 1, so 3.34. For 0.02 over 3 the base is 0, and the two leftover cents go to students 1 and 2.
// For -10 the extra -0.01 also falls on student 1. 10.005 is rounded to 10.01 once, before the
// split, and then 5.01 and 5. The double 0.1 splits as 0.10. With no students only the three
// supplier and cash postings remain.
INSTANTIATE_TEST_SUITE_P(
    Receipts, SplitTest,
    ::testing::Values(SplitCase{"ten_over_three", 10, 3, {"3.34", "3.33", "3.33"}, "10"},
                      SplitCase{"even", dec("9.99"), 3, {"3.33", "3.33", "3.33"}, "9.99"},
                      SplitCase{"two_cents_over_three", dec("0.02"), 3, {"0.01", "0.01", "0"}, "0.02"},
                      SplitCase{"negative", -10, 3, {"-3.34", "-3.33", "-3.33"}, "-10"},
                      SplitCase{"rounded_once_first", dec("10.005"), 2, {"5.01", "5"}, "10.01"},
                      SplitCase{"double_as_read", 0.1, 3, {"0.04", "0.03", "0.03"}, "0.1"},
                      SplitCase{"one_student", dec("12.34"), 1, {"12.34"}, "12.34"},
                      SplitCase{"no_students", 10, 0, {}, "10"}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Account 600.2 already exists, so the split keeps its description and its "P". Only the missing
// 600.1 is added, named after the mastro description and the student, with "E".
TEST_F(ReceiptOpsTest, SplitReceiptAddsMissingAccountsAndTrimsItsDescriptions) {
    ASSERT_EQ(ADDPIACON(600, 2, QStringLiteral("Già qui"), QStringLiteral("P")), 0);
    // The supplier name keeps its two leading blanks in the supplier and cash descriptions but
    // loses them in the students' "Quaderni da Cartoleria". The final Value has no visible effect.
    EXPECT_TRUE(REGISTROPAGOSCONTRINO(300, QStringLiteral("  Cartoleria"), 600, QStringLiteral("Cancelleria"), 10,
                                      QStringLiteral(" Quaderni"),
                                      {{1, QStringLiteral("Rossi Anna")}, {2, QStringLiteral("Verdi Marco")}},
                                      Value(QStringLiteral("ignored"))));
    EXPECT_EQ(account(600, 1)->descr, QStringLiteral("Cancelleria-Rossi Anna"));
    EXPECT_EQ(account(600, 1)->pe, QStringLiteral("E"));
    EXPECT_EQ(account(600, 2)->descr, QStringLiteral("Già qui"));
    EXPECT_EQ(account(600, 2)->pe, QStringLiteral("P"));
    expectMovements(0, {
                           {600, 1, "5", "D", QStringLiteral("Quaderni da Cartoleria")},
                           {600, 2, "5", "D", QStringLiteral("Quaderni da Cartoleria")},
                           // The field reads back without the leading blank.
                           {300, 0, "10", "A", QStringLiteral("Quaderni")},
                           {300, 0, "10", "D", QStringLiteral("Pag.   Cartoleria (Cancelleria)")},
                           {101, 0, "10", "A", QStringLiteral("Pag.  Quaderni a   Cartoleria per Quaderni")},
                       });
}

// Every failed student produces one notice and the function goes on with the rest, but its answer
// turns false.
TEST_F(ReceiptOpsTest, SplitReceiptReportsEachFailedStudentGoesOnAndAnswersFalse) {
    expectNotices = true;
    // Mastro 0: no student account can exist.
    EXPECT_FALSE(REGISTROPAGOSCONTRINO(300, QStringLiteral("Bar"), 0, QStringLiteral("M"), 10, QStringLiteral("P"),
                                       {{15, QStringLiteral("A")}, {16, QStringLiteral("B")}}));
    // Each notice carries the error code, the student's position in the list, the mastro and the
    // student code.
    EXPECT_EQ(notices, QStringList({QStringLiteral("Errore=801i=1MC=0 alunno=15"),
                                    QStringLiteral("Errore=801i=2MC=0 alunno=16")}));
    // With mastro 0 no student posting is made, yet the supplier and cash postings for the full 10
    // are written.
    expectMovements(0, {
                           {300, 0, "10", "A", QStringLiteral("P")},
                           {300, 0, "10", "D", QStringLiteral("Pag. Bar (M)")},
                           {101, 0, "10", "A", QStringLiteral("Pag. P a Bar per P")},
                       });

    // A code the chart cannot hold: the account is not added, the next
    // student is charged all the same.
    notices.clear();
    // The total is split over both listed students, so student 1 still takes only 5 after student
    // 10000 fails. The failed student's half is not passed on to anyone.
    EXPECT_FALSE(REGISTROPAGOSCONTRINO(300, QStringLiteral("Bar"), 600, QStringLiteral("M"), 10, QStringLiteral("P"),
                                       {{10000, QStringLiteral("A")}, {1, QStringLiteral("B")}}));
    EXPECT_EQ(notices, QStringList({QStringLiteral("Errore=802i=1MC=600 alunno=10000")}));
    // The 3 movements from the first call, plus student 1's charge and three supplier and cash
    // postings from this one.
    EXPECT_EQ(movements().size(), 3u + 4u);
    EXPECT_EQ(account(600, 1)->dare, dec("5"));

    // A missing supplier fails the last postings but the cash one, without
    // a notice.
    notices.clear();
    // Supplier 399 does not exist, so both supplier postings fail, while student 1 is charged the
    // full 10 and the cash still pays it.
    EXPECT_FALSE(REGISTROPAGOSCONTRINO(399, QStringLiteral("Bar"), 600, QStringLiteral("M"), 10, QStringLiteral("P"),
                                       {{1, QStringLiteral("B")}}));
    EXPECT_TRUE(notices.empty());
    // The check starts after the 7 movements written earlier, so only this call's rows are
    // compared.
    expectMovements(7, {
                           {600, 1, "10", "D", QStringLiteral("P da Bar")},
                           {101, 0, "10", "A", QStringLiteral("Pag. P a Bar per P")},
                       });
}

// A total that has no value in cents stops the split before anything at all is written, including
// student accounts and postings.
TEST_F(ReceiptOpsTest, SplitReceiptOfATotalWithNoCentsWritesNothing) {
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        const QStringList before = snapshot();
        EXPECT_FALSE(REGISTROPAGOSCONTRINO(300, QStringLiteral("Bar"), 600, QStringLiteral("M"), bad,
                                           QStringLiteral("P"), {{1, QStringLiteral("B")}}));
        EXPECT_EQ(snapshot(), before);
    }
}

}  // namespace

namespace {

// With no hook installed, a notice is a line of the trace.
TEST(NoticeHook, DefaultWritesTheTrace) {
    // Every trace line is routed into this list, so the test can read what the notice wrote.
    std::vector<std::pair<platform::trace::Level, QString>> lines;
    platform::trace::toFunction([&](platform::trace::Level level, const QString& line) {
        lines.push_back({level, line});
    });
    // Installing an empty hook leaves notices on their default path. The hook that was in place is
    // kept, to be put back.
    const zbtops::NoticeHook previous = zbtops::setNoticeHook({});
    zbtops::notice(QStringLiteral("Errore=801i=1MC=0 alunno=15"));
    // The hook and the trace are both restored before any ASSERT, since a failing ASSERT returns
    // at once and would otherwise leave them set for later tests.
    zbtops::setNoticeHook(previous);
    platform::trace::off();
    ASSERT_EQ(lines.size(), 1u);
    // A notice written by default becomes one Info line with the text unchanged.
    EXPECT_EQ(lines[0].first, platform::trace::Level::Info);
    EXPECT_EQ(lines[0].second, QStringLiteral("Errore=801i=1MC=0 alunno=15"));
}

}  // namespace
