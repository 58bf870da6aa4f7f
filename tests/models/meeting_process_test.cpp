// Copies meeting on one record: an operation waiting for a record a user
// holds open holds nothing the others need; a form's check made under the
// lock it depends on; a save told the truth; a refusal said as it is.
#include "tests/models/receipts_fixture.h"
#include "tests/support/helper_process.h"

#include "zbtlib/zbtops-support.h"

#include <QThread>
#include <algorithm>
#include <functional>
#include <memory>

using namespace opstest;
using namespace zbtrc;
using platform::Value;
using testsupport::HelperProcess;

// Named: its PrintTo overloads beside the other sources of the program.
namespace meetingtest {

// The record number of the key in the table's "byCode".
QString recnoOf(const char* table, const Value& key) {
    const std::shared_ptr<q7n_dbtable> t = models::tableClass(QString::fromLatin1(table))->make(Q7NDBS());
    t->open();
    t->ordSetFocus(Value(QStringLiteral("byCode")));
    EXPECT_TRUE(t->dbSeek(key, false)) << key.literal().toStdString();
    return QString::number(t->recno());
}

Value accountKey(int mc, int ss) { return Value(static_cast<long long>(mc) * 10000 + ss); }

// A models_helper holding the chart's row mc.ss until it is finished.
std::unique_ptr<HelperProcess> holdAccount(const QTemporaryDir& dir, int mc, int ss) {
    auto p = std::make_unique<HelperProcess>(QStringLiteral(MODELS_HELPER),
                                             QStringList{dir.path(), "lock", "piacon", recnoOf("piacon", accountKey(mc, ss))});
    EXPECT_EQ(p->line(), QStringLiteral("held"));
    return p;
}

// A receipts_helper started and told to go; "start" read.
std::unique_ptr<HelperProcess> startHelper(const QTemporaryDir& dir, const QStringList& args) {
    QStringList all{dir.path()};
    all << args;
    auto p = std::make_unique<HelperProcess>(QStringLiteral(RECEIPTS_HELPER), all);
    EXPECT_EQ(p->line(), QStringLiteral("ready"));
    p->send("go");
    EXPECT_EQ(p->line(), QStringLiteral("start"));
    return p;
}

// A helper's answer, past the "waiting <file>" it says when a lock was
// refused to it.
QString answerOf(HelperProcess& p, int ms = 60000) {
    QString line = p.line(ms);
    if (line.startsWith(QLatin1String("waiting "))) line = p.line(ms);
    return line;
}

// Four students, each with his share of 15 in collection 1.
class MeetingTest : public ReceiptsTest {
protected:
    void SetUp() override {
        ReceiptsTest::SetUp();
        addDefaultChart();
        for (const char* name : {"Rossi", "Verdi", "Bianchi", "Neri"})
            ASSERT_EQ(ADDALUNNO(QString::fromLatin1(name), QStringLiteral("A")), 0);
        ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita")), 1);
        ASSERT_EQ(ADDRIPAR2(1, 15, {1, 2, 3, 4}), 0);
    }
};

// An operation that waits for a record a user holds open in another copy
// (student 3's account in the chart editor, a counter in the counters
// editor; that copy's delay is long) holds nothing else meanwhile: this
// copy's operations that need what it would hold are made within this
// copy's short delay, none refused; let go, it is made.
struct WaitingCase {
    const char* name;
    const char* table;  // the record held, by its key
    Value key;
    QStringList args;  // the receipts_helper that waits
    std::function<int(int)> act;  // made meanwhile, the i-th time
};

void PrintTo(const WaitingCase& c, std::ostream* os) { *os << c.name; }

class WaitingForAHeldRecord : public MeetingTest, public ::testing::WithParamInterface<WaitingCase> {};

TEST_P(WaitingForAHeldRecord, HoldsUpNoOtherOperation) {
    const WaitingCase& c = GetParam();
    Q7NDBS()->close();
    HelperProcess holder(QStringLiteral(MODELS_HELPER), {dir.path(), "lock", c.table, recnoOf(c.table, c.key)});
    ASSERT_EQ(holder.line(), QStringLiteral("held"));
    const auto waiting = startHelper(dir, c.args);
    ASSERT_TRUE(waiting->line().startsWith(QLatin1String("waiting "))) << "the helper never met the held record";
    int made = 0;
    const QDeadlineTimer enough(1000);
    while (made < 5 || !enough.hasExpired()) {
        ASSERT_EQ(c.act(made), 0) << "made " << made;
        ++made;
    }
    EXPECT_EQ(waiting->line(200), QString()) << "still waiting";
    holder.finish();
    EXPECT_EQ(answerOf(*waiting), QStringLiteral("answer 0"));
    expectLedgerBalanced();
}

int receiptOfStudent4(int) { return RICEVUTOSOLDI(Value(4), 1); }

const WaitingCase kWaitingCases[] = {
    {"receipt", "piacon", accountKey(200, 3), {"receipt", "3", "0"}, receiptOfStudent4},
    {"receipt_into_collection", "piacon", accountKey(200, 3), {"receipt", "3", "1"}, receiptOfStudent4},
    {"payout", "piacon", accountKey(200, 3), {"payoutstored", "1", "303"}, receiptOfStudent4},
    {"student", "counters", Value(QStringLiteral("IDALUNNO")), {"student", "Gialli", "Ugo"},
     [](int i) { return ADDPIACON(700, i + 1, QStringLiteral("Conto")); }},
};

INSTANTIATE_TEST_SUITE_P(Meeting, WaitingForAHeldRecord, ::testing::ValuesIn(kWaitingCases),
                         [](const ::testing::TestParamInfo<WaitingCase>& info) { return std::string(info.param.name); });

// A share changed in another copy while the pay-out form's save waits for an
// account: the pay-out charges the share as stored once it holds the
// collection, so the student's charge and his share agree.
TEST_F(MeetingTest, APayOutChargesTheShareChangedWhileItWaited) {
    Q7NDBS()->close();
    auto holder = holdAccount(dir, 200, 1);
    const auto payout = startHelper(dir, {"payoutstored", "1", "303"});
    // The pay-out has read the shares and waits for the held account.
    ASSERT_EQ(payout->line(), QStringLiteral("waiting piacon.dbf"));
    EXPECT_EQ(zbtops::setOpenShare(1, 2, 70), kOk) << "the collection is not held while the pay-out waits";
    holder->finish();
    EXPECT_EQ(answerOf(*payout), QStringLiteral("answer 0"));
    EXPECT_EQ(share(1, 2)->value, dec("70.00"));
    EXPECT_EQ(account(200, 2)->dare, dec("70.00"));
    EXPECT_EQ(account(200, 1)->dare, dec("15.00"));
    EXPECT_EQ(account(303, 0)->avere, dec("115.00"));
    expectLedgerBalanced();
}

// A receipts_helper that stops before its first lock on one of `meet`
// ("locking <file>" read), for a copy to meet it there.
std::unique_ptr<HelperProcess> meetingHelper(const QTemporaryDir& dir, const QStringList& args, const char* meet) {
    qputenv("RECEIPTS_HELPER_MEET", meet);
    QStringList all{dir.path()};
    all << args;
    auto p = std::make_unique<HelperProcess>(QStringLiteral(RECEIPTS_HELPER), all);
    qunsetenv("RECEIPTS_HELPER_MEET");
    EXPECT_EQ(p->line(), QStringLiteral("ready"));
    p->send("go");
    EXPECT_EQ(p->line(), QStringLiteral("start"));
    EXPECT_TRUE(p->line().startsWith(QLatin1String("locking "))) << "it never came to the lock";
    return p;
}

// The pay-out and the share form's save in two copies, both stopped at their
// first lock after their looks (the pay-out has read the shares, the share
// form may have looked at the collection), then let go one after the other:
// the share is charged as stored, or the change is refused as paid.
class PayOutAndShareChange : public MeetingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PayOutAndShareChange, AgreeInEitherOrder) {
    const bool shareFirst = GetParam();
    Q7NDBS()->close();
    auto payout = meetingHelper(dir, {"payoutstored", "1", "303"}, "raccolta.dbf");
    auto change = meetingHelper(dir, {"share", "1", "2", "70"}, "ripardet.dbf,raccolta.dbf");
    HelperProcess& first = shareFirst ? *change : *payout;
    HelperProcess& second = shareFirst ? *payout : *change;
    first.send("go");
    const QString firstAnswer = answerOf(first);
    second.send("go");
    const QString secondAnswer = answerOf(second);
    const QString payoutAnswer = shareFirst ? secondAnswer : firstAnswer;
    const QString shareAnswer = shareFirst ? firstAnswer : secondAnswer;
    payout.reset();
    change.reset();
    EXPECT_EQ(payoutAnswer, QStringLiteral("answer 0"));
    const platform::Decimal stored = share(1, 2)->value;
    EXPECT_EQ(account(200, 2)->dare, stored) << "the student is charged his share as stored";
    if (shareFirst) {
        EXPECT_EQ(shareAnswer, QStringLiteral("answer 0"));
        EXPECT_EQ(stored, dec("70.00"));
    } else {
        EXPECT_EQ(shareAnswer, QStringLiteral("answer %1").arg(setShare::kCollectionPaid));
        EXPECT_EQ(stored, dec("15.00"));
    }
    expectLedgerBalanced();
}

INSTANTIATE_TEST_SUITE_P(Meeting, PayOutAndShareChange, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "share_first" : "payout_first");
                         });

// The share form's save on a paid collection is refused, nothing written;
// on an open one it sets the share.
TEST_F(MeetingTest, TheShareFormRefusesAPaidCollection) {
    EXPECT_EQ(zbtops::setOpenShare(1, 2, 40), kOk);
    EXPECT_EQ(share(1, 2)->value, dec("40.00"));
    ASSERT_EQ(zbtops::payOutStoredShares(1, QStringLiteral("Gita"), 303, 200), kOk);
    EXPECT_EQ(account(200, 2)->dare, dec("40.00"));
    const QStringList before = snapshot();
    EXPECT_EQ(zbtops::setOpenShare(1, 2, 70), setShare::kCollectionPaid);
    EXPECT_EQ(snapshot(), before);
    // Its other answers are SETRIPAR2's.
    EXPECT_EQ(zbtops::setOpenShare(0, 2, 70), setShare::kMissingCode);
    EXPECT_EQ(zbtops::setOpenShare(9, 2, 70), setShare::kNoCollection);
    EXPECT_EQ(zbtops::setOpenShare(1, 9, 70), setShare::kNoStudent);
}

// Two copies saving "Nuovo mastro" for one code at once, meeting at the
// chart's lock: one makes it, the other is told it exists and adds nothing;
// the chart holds one user's rows.
TEST_F(MeetingTest, TwoCopiesSavingOneMastroMakeItOnce) {
    Q7NDBS()->close();
    for (int round = 0; round < 4; ++round) {
        const QString code = QString::number(800 + round);
        // Both stop at their first lock on the chart, then go together.
        std::vector<std::unique_ptr<HelperProcess>> helpers;
        for (const char* user : {"A", "B"})
            helpers.push_back(meetingHelper(
                dir, {"mastro", code, QStringLiteral("Banca") + user, QStringLiteral("Conto ") + user}, "piacon.dbf"));
        for (auto& p : helpers) p->send("go");
        std::vector<QString> answers;
        for (auto& p : helpers) answers.push_back(answerOf(*p));
        helpers.clear();
        const bool aWon = answers[0] == QStringLiteral("answer 0");
        std::sort(answers.begin(), answers.end());
        EXPECT_EQ(answers, (std::vector<QString>{QStringLiteral("answer 0"),
                                                 QStringLiteral("answer %1").arg(addPiacon::kExists)}));
        const QString user = aWon ? QStringLiteral("A") : QStringLiteral("B");
        const int mc = 800 + round;
        ASSERT_TRUE(account(mc, 0));
        EXPECT_EQ(account(mc, 0)->descr.trimmed(), QStringLiteral("Banca") + user);
        ASSERT_TRUE(account(mc, 1));
        EXPECT_EQ(account(mc, 1)->descr.trimmed(), QStringLiteral("Banca%1-Conto %1").arg(user));
        EXPECT_FALSE(account(mc, 2));
        Q7NDBS()->close();
    }
}

// ADDPIACON of rows that are there answers 0 at once beside a held append
// lock, nothing reported; a row that is missing still waits and is refused.
struct ExistingRowCase {
    const char* name;
    int mc, ss;
    int code;
    bool reported;
};

void PrintTo(const ExistingRowCase& c, std::ostream* os) { *os << c.name; }

class ExistingRowBesideAHeldAppendLock : public MeetingTest,
                                         public ::testing::WithParamInterface<ExistingRowCase> {};

TEST_P(ExistingRowBesideAHeldAppendLock, AnswersWithoutTheLock) {
    const ExistingRowCase& c = GetParam();
    const QStringList before = snapshot();
    std::vector<platform::ErrorRecord> logged;
    int held = 0;
    const zbtops::FailureLogHook previousLog =
        zbtops::setFailureLogHook([&logged](const platform::ErrorRecord& e) { logged.push_back(e); });
    // Counts every refusal met (the operations' hook, installed by the first
    // one, is called on).
    models::HeldHook previous;
    previous = models::setHeldHook([&](q7n_dbtable& table, const QString& what) {
        ++held;
        if (previous) previous(table, what);
    });
    int rc = -1;
    {
        HelperProcess holder(QStringLiteral(ENGINE_HELPER), {"appendlock", dir.filePath(QStringLiteral("piacon.dbf"))});
        ASSERT_EQ(holder.line(), QStringLiteral("HELD"));
        rc = ADDPIACON(c.mc, c.ss, QStringLiteral("Nuovo"));
    }
    models::setHeldHook(previous);
    zbtops::setFailureLogHook(previousLog);
    EXPECT_EQ(rc, c.code);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(held, c.reported ? 1 : 0);
    EXPECT_EQ(logged.size(), c.reported ? 1u : 0u);
}

const ExistingRowCase kExistingRowCases[] = {
    {"mastro", 101, 0, kOk, false},
    {"student_account", 200, 1, kOk, false},
    {"missing_row", 200, 9, addPiacon::kNotWritten, true},
    {"missing_mastro", 777, 0, addPiacon::kNotWritten, true},
};

INSTANTIATE_TEST_SUITE_P(Meeting, ExistingRowBesideAHeldAppendLock, ::testing::ValuesIn(kExistingRowCases),
                         [](const ::testing::TestParamInfo<ExistingRowCase>& info) {
                             return std::string(info.param.name);
                         });

// An account locked by another work area of this process (as the chart
// editor locks it) refuses a posting: the report says where it is held.
TEST_F(MeetingTest, ALockOfThisCopyIsReportedAsSuch) {
    std::vector<platform::ErrorRecord> logged;
    const zbtops::FailureLogHook previous =
        zbtops::setFailureLogHook([&logged](const platform::ErrorRecord& e) { logged.push_back(e); });
    {
        auto editor = PIACONMD(Q7NDBS());
        ASSERT_TRUE(editor->open());
        ASSERT_TRUE(editor->findCode(101, 0, true).existsAndLock());
        EXPECT_EQ(INSERISCIMOVIMENTO(101, 0, 5, std::nullopt, QStringLiteral("x")), accountTotal::kNotUpdated);
    }
    zbtops::setFailureLogHook(previous);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].description.endsWith(QStringLiteral(" of piacon.dbf is held by another work area of this copy")))
        << logged[0].description.toStdString();
}

}  // namespace meetingtest
