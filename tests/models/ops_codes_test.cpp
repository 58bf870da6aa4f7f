// Every result code of the bookkeeping operations, with what each leaves
// written and not written.
#include "tests/models/ops_fixture.h"

#include <functional>

using namespace opstest;
using platform::Value;
using namespace zbtrc;

namespace {

using Holder = std::shared_ptr<q7n_dbtable>;

class OpsCodeTest;

struct CodeCase {
    const char* name;
    std::function<Holder(OpsCodeTest&)> arrange;  // may answer an object holding a lock during the call
    std::function<int()> act;
    int code;
    // Checks what was written; none: nothing at all was written.
    std::function<void(const QStringList& before)> check;
    // False where a total moves without a movement by design.
    bool balanced = true;
};

// gtest prints a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

// The fixture for the code table: OpsTest supplies the set-up, the file system whose writes can be
// refused and the snapshot and ledger checks, while GetParam hands each test one CodeCase from
// kCases.
class OpsCodeTest : public OpsTest, public ::testing::WithParamInterface<CodeCase> {
protected:
    // Accounts 101.0, 102.0, 303.0; student 1 Rossi Anna with 200.1;
    // collection 1 with student 1's share of 15; student 1 paid 20 in cash
    // (movements 1 and 2).
    void SetUp() override {
        // The base set-up runs first so the tables below are created in the folder it prepares.
        OpsTest::SetUp();
        // ADDPIACON answers 0 when the account is added; each account here is a cash or supplier
        // account that later cases post to.
        ASSERT_EQ(ADDPIACON(101, 0, QStringLiteral("Cassa")), 0);
        ASSERT_EQ(ADDPIACON(102, 0, QStringLiteral("Cassa 2")), 0);
        ASSERT_EQ(ADDPIACON(303, 0, QStringLiteral("Fornitore")), 0);
        // Adding the student also issues IDALUNNO number 1 and creates account 200.1, which
        // payment_second_leg_locked locks and student_write_refused counts on (its lost number is
        // 2).
        ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
        // APRIRACCOLTA answers the new collection's number, 1 here, which is why collection_opened
        // expects 2 and collection_write_refused loses number 2.
        ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita")), 1);
        ASSERT_EQ(ADDRIPAR2(1, 15, {1}), 0);
        // The cash payment writes two movements, drawing IDMOVIM numbers 1 and 2, so the next draw
        // issues 3 and account 101 has 20 in dare.
        ASSERT_EQ(INSMOV(101, 20, 1, QStringLiteral("C.Gen.")), 0);
    }

public:
    // Opens a chart object of its own and locks account mc.ss; the returned holder keeps that lock
    // for as long as the test keeps it, so the operation in act finds the record locked.
    Holder lockAccount(int mc, int ss) {
        auto t = PIACONMD(Q7NDBS());
        EXPECT_TRUE(t->open());
        EXPECT_TRUE(t->findCode(mc, ss, true).existsAndLock());
        return t;
    }
    // Locks a counter's record so the operation cannot draw a number from it; answered like
    // lockAccount so the lock outlives this call.
    Holder lockCounter(const char* code) {
        auto t = COUNTERSMD(Q7NDBS());
        EXPECT_TRUE(t->open());
        EXPECT_TRUE(t->findCode(QString::fromLatin1(code), true).existsAndLock());
        return t;
    }
    // Locks the share of student in collection, so setting or paying that share meets a locked
    // record.
    Holder lockShare(int collection, int student) {
        auto t = RIPARDETMD(Q7NDBS());
        EXPECT_TRUE(t->open());
        EXPECT_TRUE(t->findCode(collection, student, true).existsAndLock());
        return t;
    }
    // Locks the collection's record, which CHIUDIRACCOLTA answers with kNotLocked.
    Holder lockCollection(int collection) {
        auto t = RACCOLTAMD(Q7NDBS());
        EXPECT_TRUE(t->open());
        EXPECT_TRUE(t->findCode(collection, true).existsAndLock());
        return t;
    }
    // Deletes the table's files so the operation cannot open it; nothing needs holding, so the
    // answer is null.
    Holder remove(const char* table) {
        removeTable(table);
        return nullptr;
    }
    // Makes the fault-injecting file system refuse writes to that one file; the test lifts the
    // refusal around the snapshot and again after act.
    Holder refuseWrites(const char* file) {
        fs.refuseWritesTo = QString::fromLatin1(file);
        return nullptr;
    }
    // Student 2, Bianchi Luca, with neither account nor share.
    Holder studentWithoutAccount() {
        // Writes the row straight through the table class instead of ADDALUNNO, so student 2
        // exists with no account 200.2 and no share in collection 1.
        auto t = ALUNNIMD(Q7NDBS());
        EXPECT_TRUE(t->open());
        // Starts from a blank buffer, so every field not set below is written empty.
        t->blank();
        t->field(QStringLiteral("seq"))->value(2);
        t->field(QStringLiteral("cognome"))->value(QStringLiteral("Bianchi"));
        t->field(QStringLiteral("nome"))->value(QStringLiteral("Luca"));
        // EXPECT rather than ASSERT because this runs inside a lambda that must still answer a
        // holder; a failed write shows up in the case that needs it.
        EXPECT_TRUE(t->write(true));
        return nullptr;
    }
};

// Arrangement for the cases that need nothing beyond SetUp.
Holder none(OpsCodeTest&) { return nullptr; }

// Only the counter moved: a number was issued for a record that was not written.
std::function<void(const QStringList&)> numberLost(const char* code, int64_t value) {
    // Only the counter is checked: because a check is given, the full snapshot comparison is
    // skipped, so the counter's move is allowed. With IDALUNNO at 1 after SetUp, a refused student
    // write still leaves it at 2.
    return [=](const QStringList&) { EXPECT_EQ(counter(code), value); };
}

// Each name becomes a test name through the generator at the instantiation, so names must be
// unique and made only of letters, digits and underscores.
const CodeCase kCases[] = {
    // ---- postings
    {"post_no_mastro", none, [] { return INSERISCIMOVIMENTO(0, 0, 10); }, posting::kNoMastro, {}},
    {"post_missing_account", none, [] { return INSERISCIMOVIMENTO(999, 0, 10); }, posting::kNoAccount, {}},
    {"post_counter_locked", [](OpsCodeTest& f) { return f.lockCounter("IDMOVIM"); },
     [] { return INSERISCIMOVIMENTO(101, 0, 10); }, posting::kNoNumber, {}},
    {"post_movim_missing", [](OpsCodeTest& f) { return f.remove("movim"); },
     [] { return INSERISCIMOVIMENTO(101, 0, 10); }, posting::kNotWritten, {}},
    {"post_chart_missing", [](OpsCodeTest& f) { return f.remove("piacon"); },
     [] { return INSERISCIMOVIMENTO(101, 0, 10); }, posting::kNotWritten, {}},
    {"post_description_not_storable", none,
     [] { return INSERISCIMOVIMENTO(101, 0, 10, QStringLiteral("D"), QStringLiteral("caff\u00e8 \u03a9")); },
     posting::kNotWritten, {}},
    {"post_amount_too_wide", none, [] { return INSERISCIMOVIMENTO(101, 0, dec("10000000.00")); },
     posting::kNotWritten, {}},
    {"post_movement_write_refused", [](OpsCodeTest& f) { return f.refuseWrites("movim.dbf"); },
     [] { return INSERISCIMOVIMENTO(101, 0, 10); }, posting::kNotWritten,
     [](const QStringList&) {
         // The counter went from 2 to 3: the number was drawn before the movement write was
         // refused, and it is lost.
         EXPECT_EQ(counter("IDMOVIM"), 3);
         // Only the two movements from SetUp remain.
         EXPECT_EQ(movements().size(), 2u);
         // Account 101 keeps the 20 of SetUp; the total is not touched when the movement fails.
         EXPECT_EQ(account(101, 0)->dare, dec("20"));
     }},
    {"post_account_locked", [](OpsCodeTest& f) { return f.lockAccount(101, 0); },
     [] { return INSERISCIMOVIMENTO(101, 0, 10); }, accountTotal::kNotUpdated, {}},
    {"post_total_too_wide",
     [](OpsCodeTest&) {
         // The first posting fills account 102's total to 9999999.99, which still fits, so adding
         // 0.01 in act overflows the field. The snapshot is taken after arrange, so this posting
         // counts as already there.
         EXPECT_EQ(INSERISCIMOVIMENTO(102, 0, dec("9999999.99")), 0);
         return Holder();
     },
     [] { return INSERISCIMOVIMENTO(102, 0, dec("0.01")); }, accountTotal::kNotUpdated, {}},
    {"post_negative_total_too_wide",
     [](OpsCodeTest&) {
         // The same on the negative side: -999999.99 fits with the sign taking one place, so -0.01
         // more no longer fits.
         EXPECT_EQ(INSERISCIMOVIMENTO(102, 0, dec("-999999.99"), QStringLiteral("A")), 0);
         return Holder();
     },
     [] { return INSERISCIMOVIMENTO(102, 0, dec("-0.01"), QStringLiteral("A")); }, accountTotal::kNotUpdated, {}},
    {"post_total_write_refused", [](OpsCodeTest& f) { return f.refuseWrites("piacon.dbf"); },
     [] { return INSERISCIMOVIMENTO(101, 0, 10); }, accountTotal::kNotUpdated,
     [](const QStringList&) {
         // The movement stays; the total does not move.
         ASSERT_EQ(movements().size(), 3u);
         // The third movement is the one just posted, with its 10.
         EXPECT_EQ(movements()[2].imp, dec("10"));
         // The total still shows SetUp's 20, so movements and totals disagree; the case is marked
         // unbalanced for that reason.
         EXPECT_EQ(account(101, 0)->dare, dec("20"));
     },
     false},

    {"total_no_mastro", none, [] { return AGGIORNAPIACON(0, 0, 5); }, accountTotal::kNoMastro, {}},
    {"total_missing_account", none, [] { return AGGIORNAPIACON(999, 0, 5); }, accountTotal::kNotUpdated, {}},
    {"total_chart_missing", [](OpsCodeTest& f) { return f.remove("piacon"); }, [] { return AGGIORNAPIACON(101, 0, 5); },
     accountTotal::kNotUpdated, {}},
    {"total_locked", [](OpsCodeTest& f) { return f.lockAccount(101, 0); }, [] { return AGGIORNAPIACON(101, 0, 5); }, accountTotal::kNotUpdated,
     {}},
    {"total_too_wide", none, [] { return AGGIORNAPIACON(101, 0, dec("9999999.99")); }, accountTotal::kNotUpdated, {}},
    {"total_alone", none, [] { return AGGIORNAPIACON(101, 0, dec("0.5"), QStringLiteral("A")); }, 0,
     [](const QStringList&) {
         // AGGIORNAPIACON with "A" moves avere by 0.5, read back as 0.50, and writes no movement,
         // so the ledger is left unbalanced on purpose.
         EXPECT_EQ(account(101, 0)->avere, dec("0.50"));
         EXPECT_EQ(movements().size(), 2u);
     },
     false},

    {"payment_no_cash", none, [] { return INSMOV(0, 10, 1); }, cashPayment::kMissingCode, {}},
    {"payment_no_student", none, [] { return INSMOV(101, 10, 0); }, cashPayment::kMissingCode, {}},
    {"payment_unknown_student", none, [] { return INSMOV(101, 10, 99); }, cashPayment::kNoStudent, {}},
    {"payment_students_missing", [](OpsCodeTest& f) { return f.remove("alunni"); }, [] { return INSMOV(101, 10, 1); }, cashPayment::kNotOpen,
     {}},
    {"payment_cash_missing", none, [] { return INSMOV(999, 10, 1); }, posting::kNoAccount, {}},
    {"payment_student_account_missing", [](OpsCodeTest& f) { return f.studentWithoutAccount(); },
     [] { return INSMOV(101, 10, 2); }, posting::kNoAccount, {}},
    // The two-leg pre-check answers what the first leg would: the movements
    // table is opened before any account is looked up.
    {"payment_movim_missing_cash_missing", [](OpsCodeTest& f) { return f.remove("movim"); },
     [] { return INSMOV(999, 10, 1); }, posting::kNotWritten, {}},
    // Both accounts are locked before the first leg: nothing is written.
    {"payment_second_leg_locked", [](OpsCodeTest& f) { return f.lockAccount(200, 1); },
     [] { return INSMOV(101, 10, 1, QStringLiteral("C.Gen.")); }, accountTotal::kNotUpdated, {}},

    {"transfer_flag_zero", none, [] { return DACASSAACASSA(0, 101, 0, 102, 0, 5); }, transfer::kMissingArgument, {}},
    {"transfer_from_zero", none, [] { return DACASSAACASSA(1, 0, 0, 102, 0, 5); }, transfer::kMissingArgument, {}},
    {"transfer_to_zero", none, [] { return DACASSAACASSA(1, 101, 0, 0, 0, 5); }, transfer::kMissingArgument, {}},
    {"transfer_from_missing", none, [] { return DACASSAACASSA(1, 999, 0, 102, 0, 5); }, posting::kNoAccount, {}},
    {"transfer_to_missing", none, [] { return DACASSAACASSA(1, 101, 0, 999, 0, 5); }, posting::kNoAccount, {}},
    {"transfer_movim_missing_from_missing", [](OpsCodeTest& f) { return f.remove("movim"); },
     [] { return DACASSAACASSA(1, 999, 0, 102, 0, 5); }, posting::kNotWritten, {}},

    {"bill_no_mastro", none, [] { return PAGOFATTURADACASSA(0, 0, 101, 0, 5, QStringLiteral("x")); },
     posting::kNoMastro, {}},
    {"bill_cash_mastro_zero", none, [] { return PAGOFATTURADACASSA(303, 0, 0, 0, 5, QStringLiteral("x")); },
     posting::kNoMastro, {}},
    {"bill_cash_missing", none, [] { return PAGOFATTURADACASSA(303, 0, 999, 0, 5, QStringLiteral("x")); },
     posting::kNoAccount, {}},
    {"bill_supplier_missing", none, [] { return PAGOFATTURA(999, 0, 5, QStringLiteral("x")); },
     posting::kNoAccount, {}},
    {"bill_movim_missing_cash_mastro_zero", [](OpsCodeTest& f) { return f.remove("movim"); },
     [] { return PAGOFATTURADACASSA(303, 0, 0, 0, 5, QStringLiteral("x")); }, posting::kNotWritten, {}},

    // ---- students and accounts
    {"student_blank_name", none, [] { return ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("   ")); },
     addAlunno::kBlankName, {}},
    {"student_no_surname", none, [] { return ADDALUNNO(QString(), QStringLiteral("Anna")); },
     addAlunno::kBlankName, {}},
    // Texts the code page cannot hold: refused before a number is issued.
    {"student_name_not_storable", none, [] { return ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("\u03a9")); },
     addAlunno::kNotWritten, {}},
    {"student_surname_not_storable", none,
     [] { return ADDALUNNO(QStringLiteral("\u20ac\u0141"), QStringLiteral("Anna")); }, addAlunno::kNotWritten, {}},
    {"student_sex_not_storable", none,
     [] { return ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna"), QStringLiteral("\u03a9")); },
     addAlunno::kNotWritten, {}},
    {"student_counter_locked", [](OpsCodeTest& f) { return f.lockCounter("IDALUNNO"); },
     [] { return ADDALUNNO(QStringLiteral("Verdi"), QStringLiteral("Ugo")); }, addAlunno::kNoCode, {}},
    // Tables open before a number is issued: none is lost.
    {"student_table_missing", [](OpsCodeTest& f) { return f.remove("alunni"); },
     [] { return ADDALUNNO(QStringLiteral("Verdi"), QStringLiteral("Ugo")); }, addAlunno::kNotWritten, {}},
    {"student_write_refused", [](OpsCodeTest& f) { return f.refuseWrites("alunni.dbf"); },
     [] { return ADDALUNNO(QStringLiteral("Verdi"), QStringLiteral("Ugo")); },
     addAlunno::kNotWritten, numberLost("IDALUNNO", 2)},
    // The chart is open before the student is written: no student without his account.
    {"student_chart_missing", [](OpsCodeTest& f) { return f.remove("piacon"); },
     [] { return ADDALUNNO(QStringLiteral("Verdi"), QStringLiteral("Ugo")); }, addPiacon::kNotWritten, {}},
    // Not the account's row: the student stays without an account.
    {"student_account_not_written", [](OpsCodeTest& f) { return f.refuseWrites("piacon.dbf"); },
     [] { return ADDALUNNO(QStringLiteral("Verdi"), QStringLiteral("Ugo")); }, addPiacon::kNotWritten,
     [](const QStringList&) {
         // The student row is written before the account fails, so student 2 stays, with number 2
         // issued.
         auto t = ALUNNIMD(Q7NDBS());
         ASSERT_TRUE(t->open());
         EXPECT_TRUE(t->findCode(2).exists());
         EXPECT_EQ(counter("IDALUNNO"), 2);
     }},

    {"account_no_arguments", none, [] { return ADDPIACON(); }, addPiacon::kBadCode, {}},
    {"account_mastro_zero", none, [] { return ADDPIACON(0); }, addPiacon::kBadCode, {}},
    {"account_mastro_negative", none, [] { return ADDPIACON(-3); }, addPiacon::kBadCode, {}},
    {"account_mastro_text", none, [] { return ADDPIACON(QStringLiteral("5")); }, addPiacon::kBadCode, {}},
    {"account_mastro_fraction", none, [] { return ADDPIACON(1.5); }, addPiacon::kBadCode, {}},
    {"account_conto_negative", none, [] { return ADDPIACON(5, -1); }, addPiacon::kBadCode, {}},
    {"account_mastro_row_too_wide", none, [] { return ADDPIACON(10000, 5, QStringLiteral("X")); },
     addPiacon::kMastroNotWritten, {}},
    {"account_mastro_row_refused", [](OpsCodeTest& f) { return f.refuseWrites("piacon.dbf"); },
     [] { return ADDPIACON(700, 5, QStringLiteral("X")); }, addPiacon::kMastroNotWritten, {}},
    {"account_chart_missing", [](OpsCodeTest& f) { return f.remove("piacon"); }, [] { return ADDPIACON(700); },
     addPiacon::kNotWritten, {}},
    {"account_row_not_storable", none, [] { return ADDPIACON(101, 5, QStringLiteral("\u03a9")); },
     addPiacon::kNotWritten, {}},
    {"account_opening_total_too_wide", none, [] { return ADDPIACON(700, 0, QStringLiteral("X"), std::nullopt, dec("100000000")); },
     addPiacon::kNotWritten, {}},
    {"account_exists_unchanged", none,
     [] { return ADDPIACON(101, 0, QStringLiteral("Altro"), QStringLiteral("E"), 5, 5); }, 0, {}},

    // ---- collections and shares
    {"collection_opened", none, [] { return APRIRACCOLTA(QStringLiteral("Museo")); }, 2,
     [](const QStringList&) {
         // The new collection is number 2, with its description, ra_tipori 1 and an empty chiusa.
         auto t = RACCOLTAMD(Q7NDBS());
         ASSERT_TRUE(t->open());
         ASSERT_TRUE(t->findCode(2).exists());
         EXPECT_EQ(fieldValue(*t, "ra_descr").toText(), QStringLiteral("Museo"));
         EXPECT_EQ(fieldValue(*t, "ra_tipori").toInt(), 1);
         EXPECT_EQ(fieldValue(*t, "chiusa").toText(), QString());
     }},
    {"collection_table_missing", [](OpsCodeTest& f) { return f.remove("raccolta"); },
     [] { return APRIRACCOLTA(QStringLiteral("Museo")); }, 0, {}},
    {"collection_counter_locked", [](OpsCodeTest& f) { return f.lockCounter("IDRACCOL"); },
     [] { return APRIRACCOLTA(QStringLiteral("Museo")); }, 0, {}},
    {"collection_write_refused", [](OpsCodeTest& f) { return f.refuseWrites("raccolta.dbf"); },
     [] { return APRIRACCOLTA(QStringLiteral("Museo")); }, 0, numberLost("IDRACCOL", 2)},

    {"shares_no_collection", none, [] { return ADDRIPAR2(0, 15, {2}); }, addShares::kNoCollectionCode, {}},
    {"shares_unknown_collection", none, [] { return ADDRIPAR2(9, 15, {2}); }, addShares::kNoCollection, {}},
    {"shares_table_missing", [](OpsCodeTest& f) { return f.remove("ripardet"); }, [] { return ADDRIPAR2(1, 15, {2}); },
     addShares::kNotWritten, {}},
    {"shares_collections_missing", [](OpsCodeTest& f) { return f.remove("raccolta"); },
     [] { return ADDRIPAR2(1, 15, {2}); }, addShares::kNotWritten, {}},
    {"shares_value_too_wide", none,
     [] { return ADDRIPAR2(1, Value::list({5, dec("1000000"), 7}), {2, 3, 4}); }, addShares::kNotWritten,
     [](const QStringList&) {
         // The share before the failing one stays, none after it is added.
         auto t = RIPARDETMD(Q7NDBS());
         // Shares are written one by one: 5 for student 2 is stored, 1000000 for student 3 does
         // not fit and stops the call, and student 4 is never tried.
         ASSERT_TRUE(t->open());
         ASSERT_TRUE(t->findCode(1, 2).exists());
         // The stored value is exactly the 5 given, not changed by the failure that follows.
         EXPECT_EQ(decimalField(*t, "value"), dec("5"));
         // Neither the failing share nor the one after it leaves a row behind.
         EXPECT_TRUE(t->findCode(1, 3).notExists());
         EXPECT_TRUE(t->findCode(1, 4).notExists());
     }},

    {"owed_no_collection", none, [] { return SETRIPAR2(0, 1, 30); }, setShare::kMissingCode, {}},
    {"owed_no_student", none, [] { return SETRIPAR2(1, 0, 30); }, setShare::kMissingCode, {}},
    {"owed_unknown_collection", none, [] { return SETRIPAR2(9, 1, 30); }, setShare::kNoCollection, {}},
    {"owed_unknown_student", none, [] { return SETRIPAR2(1, 9, 30); }, setShare::kNoStudent, {}},
    {"owed_shares_missing", [](OpsCodeTest& f) { return f.remove("ripardet"); }, [] { return SETRIPAR2(1, 1, 30); },
     setShare::kNotWritten, {}},
    {"owed_students_missing", [](OpsCodeTest& f) { return f.remove("alunni"); }, [] { return SETRIPAR2(1, 1, 30); },
     setShare::kNotWritten, {}},
    {"owed_too_wide", none, [] { return SETRIPAR2(1, 1, dec("100000")); }, setShare::kNotWritten, {}},
    {"owed_write_refused", [](OpsCodeTest& f) { return f.refuseWrites("ripardet.dbf"); },
     [] { return SETRIPAR2(1, 1, 30); }, setShare::kNotWritten, {}},
    {"owed_no_share", [](OpsCodeTest& f) { return f.studentWithoutAccount(); }, [] { return SETRIPAR2(1, 2, 30); }, setShare::kNoShare,
     {}},
    {"owed_share_locked", [](OpsCodeTest& f) { return f.lockShare(1, 1); }, [] { return SETRIPAR2(1, 1, 30); },
     setShare::kNoShare, {}},
    {"owed_set", none, [] { return SETRIPAR2(1, 1, dec("30.125")); }, 0,
     [](const QStringList&) {
         // The share of student 1 in collection 1 was already there from SetUp, so the call
         // changes it rather than adding a row.
         auto t = RIPARDETMD(Q7NDBS());
         ASSERT_TRUE(t->open());
         ASSERT_TRUE(t->findCode(1, 1).exists());
         // 30.125 is stored with two decimals as 30.13: the half rounds up.
         EXPECT_EQ(decimalField(*t, "value"), dec("30.13"));
     }},

    {"paid_no_collection", none, [] { return PAGATORACCOLTA(0, 1, std::nullopt, 10); }, sharePayment::kMissingCode, {}},
    {"paid_no_student", none, [] { return PAGATORACCOLTA(1, 0, std::nullopt, 10); }, sharePayment::kMissingCode, {}},
    {"paid_unknown_collection", none, [] { return PAGATORACCOLTA(9, 1, std::nullopt, 10); },
     sharePayment::kNoCollection, {}},
    {"paid_unknown_student", none, [] { return PAGATORACCOLTA(1, 9, std::nullopt, 10); }, sharePayment::kNoStudent, {}},
    {"paid_collections_missing", [](OpsCodeTest& f) { return f.remove("raccolta"); },
     [] { return PAGATORACCOLTA(1, 1, std::nullopt, 10); }, sharePayment::kNotWritten, {}},
    {"paid_too_wide", none, [] { return PAGATORACCOLTA(1, 1, std::nullopt, dec("100000")); },
     sharePayment::kNotWritten, {}},
    {"paid_write_refused", [](OpsCodeTest& f) { return f.refuseWrites("ripardet.dbf"); },
     [] { return PAGATORACCOLTA(1, 1, std::nullopt, 10); }, sharePayment::kNotWritten, {}},
    {"paid_no_share", [](OpsCodeTest& f) { return f.studentWithoutAccount(); },
     [] { return PAGATORACCOLTA(1, 2, std::nullopt, 10); }, sharePayment::kNoShare, {}},
    {"paid_share_locked", [](OpsCodeTest& f) { return f.lockShare(1, 1); },
     [] { return PAGATORACCOLTA(1, 1, std::nullopt, 10); }, sharePayment::kNoShare, {}},

    {"close_no_collection", none, [] { return CHIUDIRACCOLTA(0); }, closeCollection::kNoCode, {}},
    {"close_unknown_collection", none, [] { return CHIUDIRACCOLTA(9); }, closeCollection::kNotLocked, {}},
    {"close_table_missing", [](OpsCodeTest& f) { return f.remove("raccolta"); }, [] { return CHIUDIRACCOLTA(1); },
     closeCollection::kNotLocked, {}},
    {"close_locked", [](OpsCodeTest& f) { return f.lockCollection(1); }, [] { return CHIUDIRACCOLTA(1); },
     closeCollection::kNotLocked, {}},
    {"close_write_refused", [](OpsCodeTest& f) { return f.refuseWrites("raccolta.dbf"); },
     [] { return CHIUDIRACCOLTA(1); }, closeCollection::kNotWritten, {}},
};

// Each case runs the same steps: arrange, snapshot, act, release, check, then balance.
TEST_P(OpsCodeTest, AnswersItsCodeAndWritesOnlyWhatItShould) {
    const CodeCase& c = GetParam();
    // Arrange runs before the snapshot, so whatever it writes, such as the postings of the
    // too-wide cases, is part of the state the call must leave alone.
    Holder held = c.arrange(*this);
    // Read the tables with writes allowed, as they stand before the call.
    const QString refused = fs.refuseWritesTo;
    // The refusal is lifted only for the snapshot read and put back before act, so only the
    // operation under test meets it.
    fs.refuseWritesTo.clear();
    const QStringList before = snapshot();
    fs.refuseWritesTo = refused;

    // The answer must equal the case's code exactly; 0 and, for APRIRACCOLTA, the new collection's
    // number are the successful answers.
    EXPECT_EQ(c.act(), c.code);

    // Writes are allowed again and any lock is dropped before checking, so the checks can open and
    // read every table freely.
    fs.refuseWritesTo.clear();
    held.reset();
    // A given check replaces the full comparison; without one the tables must match the snapshot
    // exactly.
    if (c.check)
        c.check(before);
    else
        EXPECT_EQ(snapshot(), before);
    // Movements and account totals must agree afterwards, except in the cases marked unbalanced,
    // where a total moves without a movement or the other way round.
    if (c.balanced) expectLedgerBalanced();
}

// The name generator makes each case's name its test name, for instance
// Codes/OpsCodeTest.AnswersItsCodeAndWritesOnlyWhatItShould/post_no_mastro.
INSTANTIATE_TEST_SUITE_P(Codes, OpsCodeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The names stand for the numbers forms and modules compare with.
TEST(ResultCodes, KeepTheirNumbers) {
    // Each pair holds a named constant and the number it must keep; changing any constant's value
    // fails here.
    const std::pair<int, int> codes[] = {
        {addAlunno::kBlankName, 201},          {addAlunno::kNoCode, 202},
        {addAlunno::kNotWritten, 203},         {addPiacon::kBadCode, 301},
        {addPiacon::kMastroNotWritten, 302},   {addPiacon::kNotWritten, 303},
        {addShares::kNoCollectionCode, 401},   {addShares::kNoCollection, 402},
        {addShares::kNotWritten, 404},         {accountTotal::kNoMastro, 501},
        {accountTotal::kNotUpdated, 502},      {closeCollection::kNoCode, 601},
        {closeCollection::kNotLocked, 603},    {closeCollection::kNotWritten, 604},
        {transfer::kMissingArgument, 701},     {posting::kNoMastro, 801},
        {posting::kNoAccount, 802},            {posting::kNoNumber, 803},
        {posting::kNotWritten, 804},           {cashPayment::kMissingCode, 901},
        {cashPayment::kNoStudent, 902},        {cashPayment::kNotOpen, 903},
        {payOut::kMissingArgument, 1001},      {payOut::kNoCollection, 1002},
        {payOut::kNotOpen, 1003},              {sharePayment::kMissingCode, 1101},
        {sharePayment::kNoCollection, 1102},   {sharePayment::kNoStudent, 1103},
        {sharePayment::kNotWritten, 1104},     {sharePayment::kNoShare, 1105},
        {setShare::kMissingCode, 1201},        {setShare::kNoCollection, 1202},
        {setShare::kNoStudent, 1203},          {setShare::kNotWritten, 1204},
        {setShare::kNoShare, 1205},
    };
    // Structured binding takes each pair apart; a failure reports the named value next to its
    // expected number.
    for (const auto& [named, number] : codes) EXPECT_EQ(named, number);
}

}  // namespace
