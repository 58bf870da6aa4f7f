// An operation that writes several records takes every table, record,
// counter and append lock it needs before it writes the first: with another
// process holding one of them past the delay it answers its refusal code and
// leaves every table as it was.
#include "tests/models/receipts_fixture.h"
#include "tests/support/helper_process.h"

#include "zbtlib/zbtops-support.h"

#include <QElapsedTimer>
#include <functional>
#include <memory>

using namespace opstest;
using namespace zbtrc;
using platform::Value;

namespace {

// What the second process holds: a record of a table (found by its code), a
// table in exclusive use, or a table's append lock.
struct Held {
    // Kind picks the helper that holds: Record asks the models helper to lock one record by its
    // number, Exclusive and AppendLock ask the engine helper to open the file exclusively or to
    // take its append lock.
    enum Kind { Record, Exclusive, AppendLock } kind;
    const char* table;
    // Sought in the table's "byCode" order; for piacon it is chartKey(mc, ss).
    int64_t key = 0;             // the record's key in "byCode"
    // When set, this text is sought instead of key, exactly as written, trailing space included.
    const char* text = nullptr;  // or its text key
};

// One refusal case: name labels the test, act runs the operation while held is in place, and code
// is the answer act must give.
struct TakenCase {
    const char* name;
    Held held;
    std::function<int()> act;
    int code;
};

// Lets googletest print a case by its name.
void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

// Example: account 200.1 gives 200 * 10000 + 1 = 2000001, and 101.0 gives 1010000.
int64_t chartKey(int mc, int ss) { return int64_t(mc) * 10000 + ss; }

// Runs ARefusalLeavesNothingWritten once for each entry of kTakenCases.
class TakenTest : public ReceiptsTest, public ::testing::WithParamInterface<TakenCase> {
protected:
    // Every case starts from the default chart, student 1, cash account 102.0, collection 1 with a
    // share of 20 for student 1, and one INSMOV already posted, so each operation finds the
    // records it must lock.
    void SetUp() override {
        ReceiptsTest::SetUp();
        addDefaultChart();
        ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
        ASSERT_EQ(ADDPIACON(102, 0, QStringLiteral("Cassa 2")), 0);
        ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita")), 1);
        ASSERT_EQ(ADDRIPAR2(1, 20, {1}), 0);
        ASSERT_EQ(INSMOV(101, 5, 1, QStringLiteral("C.Gen.")), 0);
    }

    // The returned process keeps the hold until it is destroyed, so a caller keeps it alive across
    // the operation it tests.
    std::unique_ptr<testsupport::HelperProcess> hold(const Held& h) {
        const QString file = dir.filePath(QString::fromLatin1(h.table) + QStringLiteral(".dbf"));
        if (h.kind == Held::Record) {
            const models::TableClass* c = models::tableClass(QString::fromLatin1(h.table));
            const std::shared_ptr<q7n_dbtable> t = c->make(Q7NDBS());
            t->open();
            t->ordSetFocus(Value(QStringLiteral("byCode")));
            const Value key = h.text ? Value(QString::fromLatin1(h.text)) : Value(static_cast<long long>(h.key));
            // The seek runs in this process only to learn the record number that the helper will
            // lock; a failed seek is reported, yet the helper is still started with the current
            // recno.
            EXPECT_TRUE(t->dbSeek(key, false)) << key.literal().toStdString();
            const QString recno = QString::number(t->recno());
            auto p = std::make_unique<testsupport::HelperProcess>(QStringLiteral(MODELS_HELPER),
                                                                  QStringList{dir.path(), "lock", h.table, recno});
            // Waiting for "held" ensures the lock is taken before the operation starts.
            EXPECT_EQ(p->line(), "held");
            return p;
        }
        // Exclusive and AppendLock act on the .dbf path rather than a record.
        const char* how = h.kind == Held::Exclusive ? "open" : "appendlock";
        QStringList args{how, file};
        if (h.kind == Held::Exclusive) args << QStringLiteral("exclusive");
        auto p = std::make_unique<testsupport::HelperProcess>(QStringLiteral(ENGINE_HELPER), args);
        EXPECT_EQ(p->line(), "HELD");
        return p;
    }
};

// The end of the report's sentence: what was held, of which table, by whom.
QString heldSentence(const Held& h) {
    // Only the file name is used, the folder left out.
    const QString file = QString::fromLatin1(h.table) + QStringLiteral(".dbf");
    // Exclusive falls to the default branch.
    switch (h.kind) {
    // Starts with " of " so only the tail after whatever names the record is matched.
    case Held::Record: return QStringLiteral(" of ") + file + QStringLiteral(" is held by another copy");
    case Held::AppendLock: return QStringLiteral("the append lock of ") + file + QStringLiteral(" is held by another copy");
    default: return QStringLiteral("the table ") + file + QStringLiteral(" is in use alone by another copy");
    }
}

// Refused, it writes nothing and leaves one report in the failure log that
// names the table and says, in a sentence, that another copy holds what it
// needed.
TEST_P(TakenTest, ARefusalLeavesNothingWritten) {
    const TakenCase& c = GetParam();
    // Taken before the hold, so the comparison covers every table in full.
    const QStringList before = snapshot();
    std::vector<platform::ErrorRecord> logged;
    // The previous hook is kept so it can be put back after the operation.
    const zbtops::FailureLogHook previous =
        zbtops::setFailureLogHook([&logged](const platform::ErrorRecord& e) { logged.push_back(e); });
    {
        // The block ends the hold before the tables are compared.
        const auto holder = hold(c.held);
        EXPECT_EQ(c.act(), c.code);
    }
    zbtops::setFailureLogHook(previous);
    EXPECT_EQ(snapshot(), before) << "nothing written";
    expectLedgerBalanced();
    // Exactly one report: a refusal logged twice, or not at all, fails here.
    ASSERT_EQ(logged.size(), 1u);
    const platform::ErrorRecord& e = logged[0];
    EXPECT_EQ(e.subCode, zbtops::kHeldElsewhere);
    // The description must end with the sentence for the kind of hold.
    EXPECT_TRUE(e.description.endsWith(heldSentence(c.held))) << e.description.toStdString();
    const QString table = QString::fromLatin1(c.held.table);
    // "piacon." matches the table named with its extension, as in "piacon.dbf".
    EXPECT_TRUE(e.description.contains(table + QStringLiteral(".")) && e.fileName.contains(table))
        << e.description.toStdString() << " / " << e.fileName.toStdString();
    EXPECT_FALSE(e.operation.isEmpty());
}

// Where an operation answers a bool or a number rather than a code, act maps success to 1 and
// refusal to 0, so an expected 0 means refused.
const TakenCase kTakenCases[] = {
    {"payment_student_account",
     {Held::Record, "piacon", chartKey(200, 1)},
     [] { return INSMOV(101, 10, 1, "x"); },
     accountTotal::kNotUpdated},
    {"transfer_second_account",
     {Held::Record, "piacon", chartKey(102, 0)},
     [] { return DACASSAACASSA(1, 101, 0, 102, 0, 5); },
     accountTotal::kNotUpdated},
    {"bill_cash_account",
     {Held::Record, "piacon", chartKey(101, 0)},
     [] { return PAGOFATTURA(303, 0, 50, QStringLiteral("Gita")); },
     accountTotal::kNotUpdated},
    {"receipt_share_locked",
     {Held::Record, "ripardet", 100000001},
     [] { return RICEVUTOSOLDI(Value(1), 10, std::nullopt, 1); },
     sharePayment::kNoShare},
    {"receipt_shares_exclusive",
     {Held::Exclusive, "ripardet"},
     [] { return RICEVUTOSOLDI(Value(1), 10, std::nullopt, 1); },
     sharePayment::kNotWritten},
    {"payout_cash_account",
     {Held::Record, "piacon", chartKey(101, 0)},
     [] {
         // Pays out collection 1 charging student 1 a share of 15 while the cash account is
         // locked.
         return PAGORACCOLTA(1, QStringLiteral("Gita"), 1, 303, 200, {{1, 15}});
     },
     accountTotal::kNotUpdated},
    {"posting_movements_append",
     {Held::AppendLock, "movim"},
     [] { return INSERISCIMOVIMENTO(101, 0, 5, std::nullopt, QStringLiteral("x")); },
     posting::kNotWritten},
    {"student_chart_append",
     {Held::AppendLock, "piacon"},
     [] { return ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")); },
     addPiacon::kNotWritten},
    {"collection_append",
     {Held::AppendLock, "raccolta"},
     [] { return APRIRACCOLTA(QStringLiteral("Museo")) ? 1 : 0; },
     0},
    {"posting_counter_locked",
     {Held::Record, "counters", 0, "IDMOVIM "},
     [] { return INSERISCIMOVIMENTO(101, 0, 5, std::nullopt, QStringLiteral("x")); },
     posting::kNoNumber},
    {"posting_movements_exclusive",
     {Held::Exclusive, "movim"},
     [] { return INSERISCIMOVIMENTO(101, 0, 5, std::nullopt, QStringLiteral("x")); },
     posting::kNotWritten},
    {"payment_students_exclusive",
     {Held::Exclusive, "alunni"},
     [] { return INSMOV(101, 10, 1, "x"); },
     cashPayment::kNotOpen},
    {"total_account_locked",
     {Held::Record, "piacon", chartKey(102, 0)},
     [] { return AGGIORNAPIACON(102, 0, 5, std::nullopt); },
     accountTotal::kNotUpdated},
    {"close_collection_locked",
     {Held::Record, "raccolta", 1},
     [] { return CHIUDIRACCOLTA(1); },
     closeCollection::kNotLocked},
    {"payout_collection_locked",
     {Held::Record, "raccolta", 1},
     [] {
         // The same payout as with the cash account, now refused on the collection's own lock.
         return PAGORACCOLTA(1, QStringLiteral("Gita"), 1, 303, 200, {{1, 15}});
     },
     closeCollection::kNotLocked},
    {"share_payment_locked",
     {Held::Record, "ripardet", 100000001},
     [] { return PAGATORACCOLTA(1, 1, std::nullopt, 5); },
     sharePayment::kNoShare},
    {"set_share_locked",
     {Held::Record, "ripardet", 100000001},
     [] { return SETRIPAR2(1, 1, 30); },
     setShare::kNoShare},
    {"shares_append",
     {Held::AppendLock, "ripardet"},
     [] { return ADDRIPAR2(1, 20, {1, 2}); },
     addShares::kNotWritten},
    {"account_chart_append",
     {Held::AppendLock, "piacon"},
     [] { return ADDPIACON(104, 0, QStringLiteral("Cassa 4")); },
     addPiacon::kNotWritten},
    {"student_counter_locked",
     {Held::Record, "counters", 0, "IDALUNNO"},
     [] { return ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")); },
     addAlunno::kNoCode},
    {"student_students_append",
     {Held::AppendLock, "alunni"},
     [] { return ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")); },
     addAlunno::kNotWritten},
    // A split receipt whose students' accounts must be added: refused whole,
    // answered false.
    {"split_receipt_chart_append",
     {Held::AppendLock, "piacon"},
     [] {
         // Account 201 with two students, refused while the chart's append lock is held.
         return REGISTROPAGOSCONTRINO(300, QStringLiteral("Coop"), 201, QStringLiteral("Gita"), 30,
                                      QStringLiteral("Pranzo"), {{1, QStringLiteral("Rossi")}, {2, QStringLiteral("Verdi")}})
                    ? 1
                    : 0;
     },
     0},
    {"split_receipt_account_locked",
     {Held::Record, "piacon", chartKey(101, 0)},
     [] {
         // Account 200 and a single student, refused while cash account 101.0 is locked.
         return REGISTROPAGOSCONTRINO(300, QStringLiteral("Coop"), 200, QStringLiteral("Gita"), 30,
                                      QStringLiteral("Pranzo"), {{1, QStringLiteral("Rossi")}})
                    ? 1
                    : 0;
     },
     0},
};

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Held, TakenTest, ::testing::ValuesIn(kTakenCases),
                         [](const ::testing::TestParamInfo<TakenCase>& info) { return std::string(info.param.name); });

// A split receipt whose students' accounts the chart's append lock (held
// elsewhere) keeps out waits for it once, not once a student, and is
// refused whole: no account, no movement, the user told.
TEST_F(TakenTest, ASplitReceiptRefusedWaitsOneDelay) {
    constexpr double kDelay = 1.0;
    // A one-second delay makes any extra wait show in the elapsed time.
    Q7NDBS()->setDelay(kDelay);
    std::vector<std::pair<int, QString>> students;
    for (int i = 1; i <= 5; ++i) students.emplace_back(i, QStringLiteral("Alunno %1").arg(i));
    const QStringList before = snapshot();
    int waits = 0;
    // Declared before it is assigned so the lambda can chain to the hook it replaces through the
    // reference.
    models::HeldHook previous;
    previous = models::setHeldHook([&](q7n_dbtable& table, const QString& what) {
        // Counts each wait the models report on a held lock.
        ++waits;
        if (previous) previous(table, what);
    });
    QElapsedTimer clock;
    bool answer = true;
    {
        const auto holder = hold({Held::AppendLock, "piacon"});
        clock.start();
        // Five students whose accounts under 201 would need the chart's append lock.
        answer = REGISTROPAGOSCONTRINO(300, QStringLiteral("Coop"), 201, QStringLiteral("Gita"), 50,
                                       QStringLiteral("Pranzo"), students);
    }
    // Taken after the hold ends, so the time includes releasing it.
    const qint64 took = clock.elapsed();
    models::setHeldHook(previous);
    EXPECT_FALSE(answer);
    EXPECT_EQ(waits, 1);
    // One wait of 1 s plus the work stays well under 3 s; five waits, one per student, would take
    // at least 5 s.
    EXPECT_LT(took, qint64(3 * kDelay * 1000));
    EXPECT_EQ(snapshot(), before);
    // Exactly one message reaches the user, for the first student only.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Errore=303i=1MC=201 alunno=1"))) << notices[0].toStdString();
}

// Two legs on the same account are written both, under one hold of its lock.
TEST_F(ReceiptsTest, TwoLegsOnOneAccountRaiseItOnce) {
    addDefaultChart();
    // Both legs of 7 go to and from 101.0, so dare and avere each grow by 7.00 and the counter
    // issues two numbers.
    ASSERT_EQ(DACASSAACASSA(1, 101, 0, 101, 0, 7), 0);
    const auto cash = account(101, 0);
    ASSERT_TRUE(cash);
    EXPECT_EQ(cash->dare, dec("7.00"));
    EXPECT_EQ(cash->avere, dec("7.00"));
    EXPECT_EQ(movements().size(), 2u);
    EXPECT_EQ(counter("IDMOVIM"), 2);
    expectLedgerBalanced();
}

}  // namespace
