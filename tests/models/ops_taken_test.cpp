// An operation that writes several records takes every table, record,
// counter and append lock it needs before it writes the first: with another
// process holding one of them past the delay it answers its refusal code and
// leaves every table as it was.
#include "tests/models/receipts_fixture.h"
#include "tests/support/helper_process.h"

#include <functional>
#include <memory>

using namespace opstest;
using namespace zbtrc;
using platform::Value;

namespace {

// What the second process holds: a record of a table (found by its code), a
// table in exclusive use, or a table's append lock.
struct Held {
    enum Kind { Record, Exclusive, AppendLock } kind;
    const char* table;
    int64_t key = 0;  // the record's key in "byCode"
};

struct TakenCase {
    const char* name;
    Held held;
    std::function<int()> act;
    int code;
};

void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

int64_t chartKey(int mc, int ss) { return int64_t(mc) * 10000 + ss; }

class TakenTest : public ReceiptsTest, public ::testing::WithParamInterface<TakenCase> {
protected:
    void SetUp() override {
        ReceiptsTest::SetUp();
        addDefaultChart();
        ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
        ASSERT_EQ(ADDPIACON(102, 0, QStringLiteral("Cassa 2")), 0);
        ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita")), 1);
        ASSERT_EQ(ADDRIPAR2(1, 20, {1}), 0);
        ASSERT_EQ(INSMOV(101, 5, 1, QStringLiteral("C.Gen.")), 0);
    }

    std::unique_ptr<testsupport::HelperProcess> hold(const Held& h) {
        const QString file = dir.filePath(QString::fromLatin1(h.table) + QStringLiteral(".dbf"));
        if (h.kind == Held::Record) {
            const models::TableClass* c = models::tableClass(QString::fromLatin1(h.table));
            const std::shared_ptr<q7n_dbtable> t = c->make(Q7NDBS());
            t->open();
            t->ordSetFocus(Value(QStringLiteral("byCode")));
            EXPECT_TRUE(t->dbSeek(Value(static_cast<long long>(h.key)), false)) << h.key;
            const QString recno = QString::number(t->recno());
            auto p = std::make_unique<testsupport::HelperProcess>(QStringLiteral(MODELS_HELPER),
                                                                  QStringList{dir.path(), "lock", h.table, recno});
            EXPECT_EQ(p->line(), "held");
            return p;
        }
        const char* how = h.kind == Held::Exclusive ? "open" : "appendlock";
        QStringList args{how, file};
        if (h.kind == Held::Exclusive) args << QStringLiteral("exclusive");
        auto p = std::make_unique<testsupport::HelperProcess>(QStringLiteral(ENGINE_HELPER), args);
        EXPECT_EQ(p->line(), "HELD");
        return p;
    }
};

TEST_P(TakenTest, ARefusalLeavesNothingWritten) {
    const TakenCase& c = GetParam();
    const QStringList before = snapshot();
    {
        const auto holder = hold(c.held);
        EXPECT_EQ(c.act(), c.code);
    }
    EXPECT_EQ(snapshot(), before) << "nothing written";
    expectLedgerBalanced();
}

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
};

INSTANTIATE_TEST_SUITE_P(Held, TakenTest, ::testing::ValuesIn(kTakenCases),
                         [](const ::testing::TestParamInfo<TakenCase>& info) { return std::string(info.param.name); });

// Two legs on the same account are written both, under one hold of its lock.
TEST_F(ReceiptsTest, TwoLegsOnOneAccountRaiseItOnce) {
    addDefaultChart();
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
