// Four processes recording receipts into the general cash at once.
#include "tests/models/ops_fixture.h"

#include "tests/support/helper_process.h"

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
    // The students' credits appended in turns: the helpers really ran at once.
    int switches = 0, lastHelper = -1;
    for (const Movement& m : all) {
        if (m.mc != 200) continue;
        const int helper = (m.ss - 1) / kStudentsEach;
        if (lastHelper >= 0 && helper != lastHelper) ++switches;
        lastHelper = helper;
    }
    EXPECT_GT(switches, 2 * kProcesses);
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

}  // namespace
