// Two processes posting and adding records in one data folder at once.
#include "tests/models/helpers_log.h"
#include "tests/models/ops_fixture.h"
#include "tests/support/helper_process.h"

#include <set>

using namespace opstest;
using testsupport::HelperProcess;

namespace {

class OpsProcessTest : public OpsTest {
protected:
    // Starts two helpers, lets both go at once (each "go" flushed before the
    // other is sent) and waits until both are done.
    void runBoth(const QStringList& argsA, const QStringList& argsB) {
        HelperProcess a(QStringLiteral(OPS_HELPER), QStringList{dir.path()} + argsA);
        HelperProcess b(QStringLiteral(OPS_HELPER), QStringList{dir.path()} + argsB);
        ASSERT_EQ(a.line(), QStringLiteral("ready"));
        ASSERT_EQ(b.line(), QStringLiteral("ready"));
        a.send("go");
        b.send("go");
        EXPECT_EQ(a.line(120000), QStringLiteral("done"));
        EXPECT_EQ(b.line(120000), QStringLiteral("done"));
        EXPECT_TRUE(helperslog::allStartedBeforeAnyEnded(dir.path(), 2))
            << "both had started before either was through";
    }
};

TEST_F(OpsProcessTest, TwoProcessesPostingOnTheCashAccountKeepTheBooksInAgreement) {
    ASSERT_EQ(ADDPIACON(101, 0, QStringLiteral("Cassa")), 0);
    Q7NDBS()->close();
    runBoth({QStringLiteral("post"), QStringLiteral("200"), QStringLiteral("a")},
            {QStringLiteral("post"), QStringLiteral("200"), QStringLiteral("b")});

    const auto all = movements();
    ASSERT_EQ(all.size(), 400u);
    std::set<int64_t> numbers;
    for (const Movement& m : all) numbers.insert(m.seq);
    EXPECT_EQ(numbers.size(), 400u);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 400);
    EXPECT_EQ(counter("IDMOVIM"), 400);
    expectLedgerBalanced();
}

// Both add the same rows in the same order, so they meet on each one: only
// a look-up made under the append lock keeps a row from being added twice.
constexpr int kRows = 300;

TEST_F(OpsProcessTest, TwoProcessesAddingTheSameAccountsAddEachOnce) {
    runBoth({QStringLiteral("accounts"), QString::number(kRows), QStringLiteral("a")},
            {QStringLiteral("accounts"), QString::number(kRows), QStringLiteral("b")});
    std::multiset<int> accounts;
    eachRecord(PIACONMD(Q7NDBS()), [&](q7n_dbtable& t) { accounts.insert(int(fieldValue(t, "ss").toInt())); });
    EXPECT_EQ(accounts.size(), size_t(kRows + 1));  // 700.0 and 700.1 .. 700.<kRows>
    for (int i = 0; i <= kRows; ++i) EXPECT_EQ(accounts.count(i), 1u) << "700." << i;
}

TEST_F(OpsProcessTest, TwoProcessesAddingTheSameSharesAddEachOnce) {
    constexpr int kShares = 2000;  // in one call each: the two stay close
    ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita")), 1);
    Q7NDBS()->close();
    runBoth({QStringLiteral("shares"), QString::number(kShares), QStringLiteral("a")},
            {QStringLiteral("shares"), QString::number(kShares), QStringLiteral("b")});
    std::multiset<int> shares;
    eachRecord(RIPARDETMD(Q7NDBS()), [&](q7n_dbtable& t) { shares.insert(int(fieldValue(t, "alunno").toInt())); });
    EXPECT_EQ(shares.size(), size_t(kShares));
    for (int i = 1; i <= kShares; ++i) EXPECT_EQ(shares.count(i), 1u) << "share of " << i;
}

}  // namespace
