// Processes paying at once: four recording receipts into the general cash,
// two paying out one collection, a receipt waiting for a share beside other
// postings.
#include "tests/models/helpers_log.h"
#include "tests/models/ops_fixture.h"

#include "tests/support/helper_process.h"

#include <QElapsedTimer>
#include <algorithm>
#include <map>
#include <set>

using namespace opstest;
using testsupport::HelperProcess;

namespace {

class ReceiptsProcessTest : public OpsTest {};

TEST_F(ReceiptsProcessTest, FourProcessesRecordingReceiptsKeepNumbersUniqueAndTotalsExact) {
    constexpr int kProcesses = 4, kStudentsEach = 5, kReceipts = 100;
    addDefaultChart();
    for (int i = 0; i < kProcesses * kStudentsEach; ++i)
        ASSERT_EQ(ADDALUNNO(QStringLiteral("Alunno"), QString::number(i + 1)), 0);
    Q7NDBS()->close();

    std::vector<std::unique_ptr<HelperProcess>> helpers;
    for (int k = 0; k < kProcesses; ++k) {
        helpers.push_back(std::make_unique<HelperProcess>(
            QStringLiteral(RECEIPTS_HELPER), QStringList{dir.path(), QString::number(k * kStudentsEach + 1),
                                                         QString::number(kStudentsEach), QString::number(kReceipts)}));
        ASSERT_EQ(helpers.back()->line(), QStringLiteral("ready"));
    }
    // Every "go" is flushed as it is sent: all start before any finishes.
    for (auto& p : helpers) p->send("go");
    for (auto& p : helpers) EXPECT_EQ(p->line(120000), QStringLiteral("done"));
    helpers.clear();

    const auto all = movements();
    constexpr size_t kMovements = 2 * kProcesses * kReceipts;
    ASSERT_EQ(all.size(), kMovements);
    std::set<int64_t> numbers;
    std::map<int, platform::Decimal> paidBy;
    platform::Decimal cash;
    for (const Movement& m : all) {
        numbers.insert(m.seq);
        if (m.mc == 200) paidBy[m.ss] = *paidBy[m.ss].add(m.imp);
        if (m.mc == 101) cash = *cash.add(m.imp);
    }
    EXPECT_TRUE(helperslog::allStartedBeforeAnyEnded(dir.path(), kProcesses))
        << "all had started before any was through";
    EXPECT_EQ(numbers.size(), kMovements);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), int64_t(kMovements));
    EXPECT_EQ(counter("IDMOVIM"), int64_t(kMovements));

    // What each helper paid in, computed as it does.
    platform::Decimal expectedCash;
    for (int k = 0; k < kProcesses; ++k)
        for (int i = 1; i <= kReceipts; ++i) {
            const int student = k * kStudentsEach + 1 + (i - 1) % kStudentsEach;
            expectedCash = *expectedCash.add(platform::Decimal::fromParts((student * 131 + i * 37) % 999 + 1, 2));
        }
    EXPECT_EQ(cash, expectedCash);
    EXPECT_EQ(account(101, 0)->dare, expectedCash);
    EXPECT_EQ(paidBy.size(), size_t(kProcesses * kStudentsEach));
    for (const auto& [student, sum] : paidBy) EXPECT_EQ(account(200, student)->avere, sum) << student;
    expectLedgerBalanced();
}

// Two copies saving the pay-out of one collection at the same moment: one
// pays it, the other is refused and writes nothing. They meet before the
// collection's lock: each is held there until both are.
TEST_F(ReceiptsProcessTest, TwoProcessesPayingOutOneCollectionPayItOnce) {
    addDefaultChart();
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Verdi"), QStringLiteral("Luca")), 0);
    ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita")), 1);
    ASSERT_EQ(ADDRIPAR2(1, 15, {1, 2}), 0);
    Q7NDBS()->close();

    std::vector<std::unique_ptr<HelperProcess>> helpers;
    for (int k = 0; k < 2; ++k) {
        helpers.push_back(std::make_unique<HelperProcess>(QStringLiteral(RECEIPTS_HELPER),
                                                          QStringList{dir.path(), "payout", "1", "2"}));
        ASSERT_EQ(helpers.back()->line(), QStringLiteral("ready"));
    }
    for (auto& p : helpers) p->send("go");
    for (auto& p : helpers) ASSERT_EQ(p->line(), QStringLiteral("locking raccolta.dbf"));
    for (auto& p : helpers) p->send("on");
    std::vector<QString> answers;
    for (auto& p : helpers) answers.push_back(p->line(60000));
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<QString>{QStringLiteral("answer 0"),
                                             QStringLiteral("answer %1").arg(zbtrc::payOut::kAlreadyPaid)}));
    helpers.clear();

    EXPECT_EQ(movements().size(), 5u);
    EXPECT_EQ(account(200, 1)->dare, dec("15.00"));
    EXPECT_EQ(account(200, 2)->dare, dec("15.00"));
    EXPECT_EQ(account(101, 0)->avere, dec("30.00"));
    EXPECT_EQ(collection(1)->pagata, QStringLiteral("S"));
    expectLedgerBalanced();
}

// A receipt waiting for a share another copy holds takes nothing every
// posting needs meanwhile: postings of a third copy on another account are
// made, none refused, while it waits (it was refused the share before the
// first and had not answered after the last).
TEST_F(ReceiptsProcessTest, AReceiptWaitingForAShareHoldsUpNoOtherPosting) {
    addDefaultChart();
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
    ASSERT_EQ(ADDPIACON(102, 0, QStringLiteral("Cassa 2")), 0);
    ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita")), 1);
    ASSERT_EQ(ADDRIPAR2(1, 20, {1}), 0);
    ASSERT_EQ(INSERISCIMOVIMENTO(102, 0, 1, QStringLiteral("D"), QStringLiteral("x")), 0);
    Q7NDBS()->close();

    HelperProcess holder(QStringLiteral(MODELS_HELPER), {dir.path(), "lock", "ripardet", "1"});
    ASSERT_EQ(holder.line(), QStringLiteral("held"));
    HelperProcess receipt(QStringLiteral(RECEIPTS_HELPER), {dir.path(), "receipt", "1", "1"});
    ASSERT_EQ(receipt.line(), QStringLiteral("ready"));
    receipt.send("go");
    ASSERT_EQ(receipt.line(), QStringLiteral("start"));
    ASSERT_EQ(receipt.line(), QStringLiteral("waiting ripardet.dbf"));

    // Postings for a second and at least five times, each of them within
    // the short delay of this process (a refusal answers 803 or 804).
    QElapsedTimer clock;
    clock.start();
    int made = 0;
    while (made < 5 || clock.elapsed() < 1000) {
        ASSERT_EQ(INSERISCIMOVIMENTO(102, 0, 1, QStringLiteral("D"), QStringLiteral("x")), 0) << "posting " << made;
        ++made;
    }
    // The receipt was still waiting all along; let go, it is recorded.
    EXPECT_EQ(receipt.line(200), QString());
    holder.finish();
    EXPECT_EQ(receipt.line(60000), QStringLiteral("answer 0"));
    EXPECT_EQ(share(1, 1)->incasso, dec("10.00"));
    EXPECT_EQ(account(102, 0)->dare, *platform::Decimal::parse(QStringLiteral("%1.00").arg(made + 1)));
}

}  // namespace
