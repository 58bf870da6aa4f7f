// Two processes posting and adding records in one data folder at once.
#include "tests/models/ops_fixture.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <set>

using namespace opstest;

namespace {

class OpsProcessTest : public OpsTest {
protected:
    // Starts the helper and waits until it printed "ready".
    std::unique_ptr<QProcess> start(const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(OPS_HELPER), QStringList{dir.path()} + args);
        EXPECT_TRUE(p->waitForStarted(10000));
        EXPECT_EQ(readLine(*p), QStringLiteral("ready"));
        return p;
    }
    // The next line the helper prints, "" when none came within the deadline.
    static QString readLine(QProcess& p) {
        QDeadlineTimer deadline(60000);
        while (!p.canReadLine() && !deadline.hasExpired())
            if (!p.waitForReadyRead(int(deadline.remainingTime())) && p.state() == QProcess::NotRunning) break;
        return QString::fromLocal8Bit(p.readLine()).trimmed();
    }
    // Lets both go at once, then waits for both to finish.
    void runBoth(QProcess& a, QProcess& b) {
        a.write("go\n");
        b.write("go\n");
        a.closeWriteChannel();
        b.closeWriteChannel();
        EXPECT_EQ(readLine(a), QStringLiteral("done"));
        EXPECT_EQ(readLine(b), QStringLiteral("done"));
        EXPECT_TRUE(a.waitForFinished(60000));
        EXPECT_TRUE(b.waitForFinished(60000));
        EXPECT_EQ(a.exitCode(), 0);
        EXPECT_EQ(b.exitCode(), 0);
    }
};

TEST_F(OpsProcessTest, TwoProcessesPostingOnTheCashAccountKeepTheBooksInAgreement) {
    ASSERT_EQ(ADDPIACON(101, 0, QStringLiteral("Cassa")), 0);
    Q7NDBS()->close();
    auto a = start({QStringLiteral("post"), QStringLiteral("200"), QStringLiteral("a")});
    auto b = start({QStringLiteral("post"), QStringLiteral("200"), QStringLiteral("b")});
    runBoth(*a, *b);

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

TEST_F(OpsProcessTest, TwoProcessesAddingTheSameAccountsAndSharesAddEachOnce) {
    ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita")), 1);
    Q7NDBS()->close();
    auto a = start({QStringLiteral("add"), QStringLiteral("60")});
    auto b = start({QStringLiteral("add"), QStringLiteral("60")});
    runBoth(*a, *b);

    std::multiset<int> accounts, shares;
    eachRecord(PIACONMD(Q7NDBS()), [&](q7n_dbtable& t) { accounts.insert(int(fieldValue(t, "ss").toInt())); });
    eachRecord(RIPARDETMD(Q7NDBS()), [&](q7n_dbtable& t) { shares.insert(int(fieldValue(t, "alunno").toInt())); });
    EXPECT_EQ(accounts.size(), 61u);  // 700.0 and 700.1 .. 700.60
    EXPECT_EQ(shares.size(), 60u);
    for (int i = 0; i <= 60; ++i) EXPECT_EQ(accounts.count(i), 1u) << "700." << i;
    for (int i = 1; i <= 60; ++i) EXPECT_EQ(shares.count(i), 1u) << "share of " << i;
}

}  // namespace
