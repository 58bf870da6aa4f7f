// Table object: two processes on one table (record locks, appends, a change
// made in one process read in the other under a lock). The second process is
// q7ndbf_dbtable_helper; the tests wait on the lines it prints.
#include "dbtable_fixture.h"

#include "tests/support/faulty_file_system.h"
#include "tests/support/helper_process.h"

#include <QElapsedTimer>

#include <set>

using platform::Array;
using platform::Value;

namespace {

class HelperProcess : public testsupport::HelperProcess {
public:
    explicit HelperProcess(const QStringList& args)
        : testsupport::HelperProcess(QStringLiteral(Q7N_DBTABLE_HELPER), args) {}
    QString line(int ms = 15000) { return testsupport::HelperProcess::line(ms); }
};

}  // namespace

class DbTableProcessTest : public DbTableTest {
protected:
    // The helper's table "shared" with the given names, one record each;
    // answers it open.
    std::shared_ptr<q7n_dbtable> sharedTable(const QStringList& names) {
        auto t = Q7NDBTABLENEW(cat);
        t->setName("shared");
        t->addField("CODE", "N", 8, 0);
        t->addField("NAME", "C", 20, 0);
        EXPECT_TRUE(t->dbCreate());
        EXPECT_TRUE(t->open());
        int code = 0;
        for (const QString& name : names) {
            t->blank();
            (*t)["CODE"] = ++code;
            (*t)["NAME"] = name;
            EXPECT_TRUE(t->write(true));
        }
        return t;
    }
    QStringList args(std::initializer_list<QString> rest) const {
        QStringList out{dir.path()};
        for (const QString& s : rest) out << s;
        return out;
    }
};

TEST_F(DbTableProcessTest, ALockHeldByAnotherProcessIsRespected) {
    auto t = sharedTable({"one", "two", "three"});
    {
        HelperProcess helper(args({"lock", "2"}));
        ASSERT_EQ(helper.line(), "held");

        t->dbGoTo(2);
        t->read(true);  // waits the delay, then fills the buffer without the lock
        EXPECT_EQ(value(*t, "NAME"), Value("two"));
        EXPECT_FALSE(t->isLock());
        EXPECT_FALSE(t->dbRlock(2));
        EXPECT_FALSE(t->flock());
        ASSERT_TRUE(t->dbRlock(1));
        EXPECT_FALSE(t->groupLock(1, 3));
        EXPECT_TRUE(t->dbRlockList().empty());
        EXPECT_FALSE(t->write());  // not locked: nothing written

        helper.send("release");
        ASSERT_EQ(helper.line(), "released");
        EXPECT_TRUE(t->dbRlock(2));
        t->dbRunLock();
    }
    {
        // The end of the process releases its locks.
        HelperProcess helper(args({"lock", "3"}));
        ASSERT_EQ(helper.line(), "held");
        EXPECT_FALSE(t->dbRlock(3));
        helper.finish();
        EXPECT_TRUE(t->dbRlock(3));
    }
}

// The append lock taken through the table object holds across calls until
// it is released, against another process.
TEST_F(DbTableProcessTest, AppendLockTakenByAnotherProcessHoldsUntilReleased) {
    auto t = sharedTable({"one"});
    t->setDelay(0);
    const int previousWait = engine::lockWaitMs();
    engine::setLockWaitMs(200);
    HelperProcess helper(args({"appendlock", "0"}));
    ASSERT_EQ(helper.line(), "held");
    EXPECT_FALSE(t->takeAppendLock());
    {
        platform::ErrorTrap trap;  // the refused append lock is raised
        EXPECT_FALSE(t->dbAppend());
    }
    EXPECT_EQ(t->lastrec(), 1);

    helper.send("release");
    ASSERT_EQ(helper.line(), "released");
    ASSERT_TRUE(t->takeAppendLock());
    // Held by this area now: the append does not wait for it, the helper's does.
    EXPECT_TRUE(t->dbAppend());
    t->releaseAppendLock();
    EXPECT_TRUE(t->takeAppendLock());
    t->close();                         // the lock goes with the work area
    EXPECT_FALSE(t->takeAppendLock());  // closed: nothing to lock
    engine::setLockWaitMs(previousWait);
}

TEST_F(DbTableProcessTest, AppendsFromTwoProcessesLoseNothing) {
    auto t = sharedTable({});
    t->setDelay(5);
    constexpr int kEach = 40;
    HelperProcess helper(args({"append", QString::number(kEach), "1000"}));
    ASSERT_EQ(helper.line(), "ready");
    helper.send("go");
    int written = 0;
    for (int i = 1; i <= kEach; ++i) {
        t->blank();
        (*t)["CODE"] = i;
        (*t)["NAME"] = QStringLiteral("test");
        if (t->write(true)) ++written;
    }
    EXPECT_EQ(written, kEach);
    ASSERT_EQ(helper.line(), QStringLiteral("appended %1").arg(kEach));
    helper.finish();

    EXPECT_EQ(t->lastrec(), 2 * kEach);
    std::multiset<int64_t> codes;
    for (t->dbGoTop(); !t->eof(); t->dbSkip()) {
        codes.insert(value(*t, "CODE").toInt());
        EXPECT_EQ(value(*t, "NAME"), Value(value(*t, "CODE").toInt() >= 1000 ? "helper" : "test"));
    }
    ASSERT_EQ(codes.size(), size_t(2 * kEach));
    for (int i = 1; i <= kEach; ++i) {
        EXPECT_EQ(codes.count(i), 1u) << i;
        EXPECT_EQ(codes.count(999 + i), 1u) << 999 + i;
    }
}

TEST_F(DbTableProcessTest, AChangeMadeElsewhereIsReadAfterALock) {
    auto t = sharedTable({"old"});
    t->dbGoTo(1);
    ASSERT_EQ(value(*t, "NAME"), Value("old"));

    HelperProcess helper(args({"change", "1", "new"}));
    ASSERT_EQ(helper.line(), "changed");
    helper.finish();

    t->read(true);
    EXPECT_TRUE(t->existsAndLock());
    EXPECT_EQ(value(*t, "NAME"), Value("new"));
    (*t)["NAME"] = QStringLiteral("mine");
    ASSERT_TRUE(t->write(true));

    // And back: a fresh object sees the last write.
    auto reader = Q7NDBTABLENEW(cat);
    reader->setName("shared");
    reader->addField("NAME", "C", 20, 0);
    ASSERT_TRUE(reader->open());
    reader->dbGoTo(1);
    EXPECT_EQ(value(*reader, "NAME"), Value("mine"));
}

// An open that meets another process's exclusive use of the table, or of
// its index (rebuilt or removed there), waits within the delay: it succeeds
// when the other lets go meanwhile, and after the delay fails with the
// reason, the network-error flag raised. The holder lets go at the first
// refusal here, so an open that does not try again fails.
struct WaitedOpenCase {
    const char* holds;   // the helper's command
    const char* file;    // whose use lock it holds
    const char* reason;  // in the engine's reason after the delay
    friend void PrintTo(const WaitedOpenCase& c, std::ostream* os) { *os << c.holds; }
};

class WaitedOpenTest : public DbTableProcessTest, public ::testing::WithParamInterface<WaitedOpenCase> {
protected:
    std::shared_ptr<q7n_dbtable> sharedObject() {
        auto t = Q7NDBTABLENEW(cat);
        t->setName("shared");
        t->addField("CODE", "N", 8, 0);
        t->addField("NAME", "C", 20, 0);
        return t;
    }
    // Open with its index added.
    static bool openWithIndex(q7n_dbtable& t) {
        if (!t.open()) return false;
        t.ordListAdd(t.indexName());
        const Value pos = t.dbOrderInfo(engine::OrderInfoItem::Position, Value("BYCODE"));
        return pos.isNumber() && pos.toInt() > 0;
    }
};

TEST_P(WaitedOpenTest, AnOpenWaitsForAnotherProcessWithinTheDelay) {
    const WaitedOpenCase& c = GetParam();
    {
        auto t = sharedTable({"one", "two"});
        t->dbCloseArea();
        t->setShared(false);
        ASSERT_TRUE(t->open());
        t->ordCreate(t->indexName(), "BYCODE", "CODE");
    }
    testsupport::FaultyFileSystem fs;
    engine::setFileSystem(&fs);
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go within the delay" : "held past the delay");
        HelperProcess holder(args({c.holds, "0"}));
        ASSERT_EQ(holder.line(), "held");
        int refused = 0;
        fs.onUseLock = [&](const QString& name, engine::LockKind, bool had) {
            if (had || name != QLatin1String(c.file) || ++refused > 1 || !letGo) return;
            holder.send("release");
            EXPECT_EQ(holder.line(), "released");
        };
        platform::setNetErr(false);
        QElapsedTimer clock;
        clock.start();
        auto t = sharedObject();
        const bool opened = openWithIndex(*t);
        const qint64 took = clock.elapsed();
        fs.onUseLock = nullptr;
        EXPECT_GE(refused, 1) << "the open met the holder";
        if (letGo) {
            EXPECT_TRUE(opened) << engine::lastError().toStdString();
            EXPECT_FALSE(platform::netErr());
            t->dbGoTop();
            EXPECT_EQ(value(*t, "NAME"), Value("one"));
        } else {
            EXPECT_FALSE(opened);
            // The wait's own clock is coarse (it may end a few ms before
            // the test's reads 300); failing at once takes no time at all.
            EXPECT_GE(took, 250) << "failed before the delay";
            EXPECT_TRUE(platform::netErr());
            EXPECT_TRUE(engine::lastError().contains(QLatin1String(c.reason))) << engine::lastError().toStdString();
        }
    }
    engine::setFileSystem(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, WaitedOpenTest,
    ::testing::Values(WaitedOpenCase{"exclusive", "shared.dbf", "shared.dbf: opened exclusively elsewhere"},
                      WaitedOpenCase{"bagalone", "shared.ntx", "shared.ntx: being replaced or removed elsewhere"}));
