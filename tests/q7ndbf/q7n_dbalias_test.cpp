// The alias functions and the catalogue's close, on real tables in a fresh
// folder. Retry loops run against locks held by another work area of this
// process and by a second process (q7ndbf_lockholder). The lock-wait
// window's clock is driven by hand: each reading advances it 250 ms, so a
// 3-second window ends after a dozen attempts without waiting 3 seconds.
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "q7ndbf/source/q7n-dbfield.h"
#include "q7ndbf/source/q7n-dbmisc.h"

#include "platform/engine/dbf_engine.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using platform::Array;
using platform::Value;
using Recnos = std::vector<int64_t>;

namespace {

// The second process: holds a lock until told to release it.
class LockHolder {
public:
    // Starts the helper program at Q7N_LOCKHOLDER with the table file and the lock request. held
    // is true only if the process starts within 10 seconds and prints "held" before a "failed"
    // line or its exit.
    LockHolder(const QString& file, const QStringList& what) {
        m_proc.setProgram(QStringLiteral(Q7N_LOCKHOLDER));
        m_proc.setArguments(QStringList{file} + what);
        // The helper's standard error goes straight to the test's, so only standard output carries
        // the line protocol.
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start();
        m_held = m_proc.waitForStarted(10000) && waitForLine("held");
    }
    // Closing standard input ends the helper's read loop, which closes its areas and exits; the
    // process is killed only if it is still running after 10 seconds.
    ~LockHolder() {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(10000)) {
            m_proc.kill();
            m_proc.waitForFinished(10000);
        }
    }
    bool held() const { return m_held; }
    QString lastLine() const { return m_last; }
    // Asks the helper to release its lock and waits for "released".
    bool release() {
        m_proc.write("release\n");
        return waitForLine("released");
    }

private:
    // Reads whole lines for up to 10 seconds and keeps the last one for failure messages. It
    // answers false on a "failed" line, or once no data came within 100 ms and the process has
    // stopped.
    bool waitForLine(const QByteArray& wanted) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            while (m_proc.canReadLine()) {
                const QByteArray line = m_proc.readLine().trimmed();
                m_last = QString::fromLocal8Bit(line);
                if (line == wanted) return true;
                if (line.startsWith("failed")) return false;
            }
            if (!m_proc.waitForReadyRead(100) && m_proc.state() == QProcess::NotRunning) return false;
        }
        return false;
    }

    QProcess m_proc;
    bool m_held = false;
    QString m_last;
};

class AliasFunctions : public ::testing::Test {
protected:
    // Builds students.dbf with three rows through the engine and closes every area, so each test
    // starts with none open.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::setErrorHandler(nullptr);
        platform::setNetErr(false);
        engine::setLockWaitMs(20);
        file = dir.filePath("students.dbf");
        ASSERT_TRUE(engine::create(file, {{"NAME", QChar('C'), 20, 0}, {"AMOUNT", QChar('N'), 10, 2}}));
        ASSERT_TRUE(engine::open(true, file, "seed"));
        engine::WorkArea* seed = engine::area("seed");
        for (const char* name : {"Anna", "Bruno", "Carla"}) {
            ASSERT_TRUE(seed->append());
            ASSERT_TRUE(seed->put("NAME", Value(name)));
        }
        engine::closeAll();
        // The wait clock counts its readings, lets a test act at the n-th one through onRead, and
        // moves time on 250 ms each time: the twelfth reading returns 3000.
        q7n::setWaitClock([this] {
            ++reads;
            if (onRead) onRead(reads);
            return now += 250;
        });
    }
    // Puts back the shared state that SetUp and the tests changed: the clock, the engine's lock
    // wait of 2000 ms, the network flag and the error handler.
    void TearDown() override {
        engine::closeAll();
        q7n::setWaitClock(nullptr);
        Q7NWAITING(0);
        Q7NWAITING();
        engine::setLockWaitMs(2000);
        platform::setNetErr(false);
        platform::setErrorHandler(nullptr);
    }
    // Answers the opened area, or nullptr when the open fails.
    engine::WorkArea* openShared(const QString& alias, bool readOnly = false) {
        return engine::open(true, file, alias, true, readOnly) ? engine::area(alias) : nullptr;
    }

    QTemporaryDir dir;
    QString file;
    // now is the hand-driven time in milliseconds, reads the number of clock readings, and onRead
    // an optional action run at each reading.
    int64_t now = 0;
    int reads = 0;
    std::function<void(int)> onRead;
};

}  // namespace

// For an empty or unknown alias every function answers false or an empty list. The lock on record
// 1 and the record count stay as they were, the selected area does not change, and the clock is
// never read, so no retry was started.
TEST_F(AliasFunctions, UnknownAliasTouchesNothing) {
    engine::WorkArea* a = openShared("a");
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->lockRecord(1));
    const int current = engine::currentArea();
    for (const QString& alias : {QString(), QString("nosuch")}) {
        const std::string what = alias.toStdString();
        EXPECT_FALSE(Q7NDBAPPEND(alias)) << what;
        EXPECT_FALSE(Q7NDBCOMMIT(alias)) << what;
        EXPECT_FALSE(Q7NDBRISLOCK(alias, 1)) << what;
        EXPECT_FALSE(Q7NDBRLOCK(alias, 2)) << what;
        EXPECT_TRUE(Q7NDBRLOCKLIST(alias).empty()) << what;
        EXPECT_FALSE(Q7NDBRUNLOCK(alias)) << what;
        EXPECT_FALSE(Q7NDBRUNLOCK(alias, 1)) << what;
    }
    EXPECT_EQ(a->lastRec(), 3);
    EXPECT_EQ(a->lockList(), Recnos({1}));
    EXPECT_EQ(engine::currentArea(), current);
    EXPECT_EQ(reads, 0) << "no window was started";
}

TEST_F(AliasFunctions, RecordLocksOfOneArea) {
    engine::WorkArea* a = openShared("a");
    ASSERT_TRUE(a);
    ASSERT_TRUE(engine::selectArea(5));
    // Alias lookup ignores case, and a second lock on a record this area already holds answers
    // false.
    EXPECT_TRUE(Q7NDBRLOCK("A", 1)) << "aliases ignore case";
    EXPECT_FALSE(Q7NDBRLOCK("a", 1)) << "already held by this area";
    EXPECT_TRUE(Q7NDBRLOCK("a", 3));
    EXPECT_EQ(Q7NDBRLOCKLIST("a"), Recnos({1, 3}));

    struct Case {
        int64_t recno;
        bool isLock;
    } checks[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, false}, {-1, false}};
    for (const Case& c : checks) EXPECT_EQ(Q7NDBRISLOCK("a", c.recno), c.isLock) << c.recno;

    // Invalid record numbers are refused for both lock and unlock and release nothing.
    for (const int64_t bad : {int64_t(0), int64_t(4), int64_t(-2)}) {
        EXPECT_FALSE(Q7NDBRLOCK("a", bad)) << bad;
        EXPECT_FALSE(Q7NDBRUNLOCK("a", bad)) << bad;
    }
    EXPECT_EQ(Q7NDBRLOCKLIST("a"), Recnos({1, 3})) << "invalid numbers released nothing";
    EXPECT_TRUE(Q7NDBRUNLOCK("a", 2)) << "a valid record not held";
    EXPECT_TRUE(Q7NDBRUNLOCK("a", 1));
    EXPECT_EQ(Q7NDBRLOCKLIST("a"), Recnos({3}));
    EXPECT_TRUE(Q7NDBRLOCK("a", 2));
    // With no record number, unlock releases every lock of the area.
    EXPECT_TRUE(Q7NDBRUNLOCK("a"));
    EXPECT_TRUE(Q7NDBRLOCKLIST("a").empty());
    EXPECT_EQ(engine::currentArea(), 5) << "the selected work area is unchanged";
}

TEST_F(AliasFunctions, RlockRetriesWhileAnotherAreaHoldsTheRecord) {
    engine::WorkArea* mine = openShared("mine");
    engine::WorkArea* other = openShared("other");
    ASSERT_TRUE(mine && other);
    // Another work area of this process holds record 2, so each lock attempt from "mine"
    // conflicts.
    ASSERT_TRUE(other->lockRecord(2));

    EXPECT_FALSE(Q7NDBRLOCK("mine", 2));
    // Retries run until the window ends: 12 readings of 250 ms reach 3 seconds.
    EXPECT_GE(reads, 12) << "retried until the 3-second window ended";
    EXPECT_TRUE(Q7NDBRLOCKLIST("mine").empty());
    EXPECT_TRUE(other->isLocked(2));

    reads = 0;
    // The other area releases at the fifth reading, so the next attempt succeeds before the window
    // ends, and the other area can no longer take record 2.
    onRead = [&](int n) {
        if (n == 5) other->unlockRecord(2);
    };
    EXPECT_TRUE(Q7NDBRLOCK("mine", 2));
    EXPECT_LT(reads, 12) << "took the lock once it was released";
    EXPECT_EQ(Q7NDBRLOCKLIST("mine"), Recnos({2}));
    EXPECT_FALSE(other->lockRecord(2));
}

TEST_F(AliasFunctions, RlockRetriesWhileAnotherProcessHoldsTheRecord) {
    ASSERT_TRUE(openShared("mine"));
    LockHolder holder(file, {"record", "2"});
    ASSERT_TRUE(holder.held()) << holder.lastLine().toStdString();

    EXPECT_FALSE(Q7NDBRLOCK("mine", 2));
    EXPECT_GE(reads, 12);
    EXPECT_FALSE(Q7NDBRISLOCK("mine", 2));

    reads = 0;
    bool released = false;
    // release() waits for the helper's "released" line inside the clock reading, so the lock is
    // free before the next attempt.
    onRead = [&](int n) {
        if (n == 5) released = holder.release();
    };
    EXPECT_TRUE(Q7NDBRLOCK("mine", 2));
    EXPECT_TRUE(released);
    EXPECT_TRUE(Q7NDBRISLOCK("mine", 2));
}

TEST_F(AliasFunctions, AppendAddsACurrentLockedRecord) {
    engine::WorkArea* a = openShared("a");
    ASSERT_TRUE(a);
    ASSERT_TRUE(engine::selectArea(6));
    ASSERT_TRUE(a->lockRecord(1));
    // Append adds record 4, makes it current and locks it, releasing record 1 by default.
    EXPECT_TRUE(Q7NDBAPPEND("a"));
    EXPECT_EQ(a->lastRec(), 4);
    EXPECT_EQ(a->recno(), 4);
    EXPECT_EQ(a->lockList(), Recnos({4})) << "other locks released by default";
    // With false as the second argument the earlier locks stay, so 4 and 5 are both held.
    EXPECT_TRUE(Q7NDBAPPEND("a", false));
    EXPECT_EQ(a->lockList(), Recnos({4, 5}));
    EXPECT_FALSE(platform::netErr());
    EXPECT_EQ(engine::currentArea(), 6);
}

TEST_F(AliasFunctions, AppendRetriesWhileAnotherAreaHoldsTheAppendLock) {
    engine::WorkArea* mine = openShared("mine");
    engine::WorkArea* other = openShared("other");
    ASSERT_TRUE(mine && other);
    ASSERT_TRUE(other->takeAppendLock());

    // While the append lock is held elsewhere, append retries for the whole window, then raises
    // the network flag and adds no record.
    EXPECT_FALSE(Q7NDBAPPEND("mine"));
    EXPECT_GE(reads, 12);
    EXPECT_TRUE(platform::netErr());
    EXPECT_EQ(mine->lastRec(), 3) << "a failed append leaves nothing behind";

    reads = 0;
    // Released at the fifth reading, the append succeeds, clears the network flag and leaves only
    // the new record 4 locked.
    onRead = [&](int n) {
        if (n == 5) other->releaseAppendLock();
    };
    EXPECT_TRUE(Q7NDBAPPEND("mine"));
    EXPECT_FALSE(platform::netErr());
    EXPECT_EQ(mine->lastRec(), 4);
    EXPECT_EQ(mine->lockList(), Recnos({4}));
}

TEST_F(AliasFunctions, AppendRetriesWhileAnotherProcessHoldsTheAppendLock) {
    engine::WorkArea* mine = openShared("mine");
    ASSERT_TRUE(mine);
    // The second process holds the append lock, so the in-process retry must wait for another
    // process.
    LockHolder holder(file, {"append"});
    ASSERT_TRUE(holder.held()) << holder.lastLine().toStdString();

    EXPECT_FALSE(Q7NDBAPPEND("mine"));
    EXPECT_TRUE(platform::netErr());
    EXPECT_EQ(mine->lastRec(), 3);

    reads = 0;
    bool released = false;
    onRead = [&](int n) {
        if (n == 5) released = holder.release();
    };
    EXPECT_TRUE(Q7NDBAPPEND("mine"));
    EXPECT_TRUE(released);
    EXPECT_EQ(mine->lastRec(), 4);
}

TEST_F(AliasFunctions, AppendFailureWithoutConflictIsNotRetried) {
    // A read-only area fails to append without any lock conflict, so there is only one attempt and
    // no more than 3 clock readings.
    engine::WorkArea* ro = openShared("ro", true);
    ASSERT_TRUE(ro);
    EXPECT_FALSE(Q7NDBAPPEND("ro"));
    EXPECT_LE(reads, 3) << "one attempt";
    EXPECT_EQ(ro->lastRec(), 3);
}

TEST_F(AliasFunctions, CommitWritesThroughTheAlias) {
    engine::WorkArea* a = openShared("a");
    ASSERT_TRUE(a && a->goTo(2) && a->lockRecord(2));
    // 1250 with 2 decimals is 12.50, written to record 2 under its lock.
    ASSERT_TRUE(a->put("AMOUNT", Value(platform::Decimal::fromParts(1250, 2))));
    // The commit is seen by area b, opened afterwards on the same file.
    EXPECT_TRUE(Q7NDBCOMMIT("a"));
    engine::WorkArea* b = openShared("b");
    ASSERT_TRUE(b && b->goTo(2));
    EXPECT_EQ(b->get("AMOUNT"), Value(platform::Decimal::fromParts(1250, 2)));
}

TEST_F(AliasFunctions, UseAreaOpensUnderTheAlias) {
    struct Case {
        const char* what;
        bool newArea;
        QString driver, fileName, alias;
        bool readOnly;
        QString codePage;
        bool answer;
    } cases[] = {
        {"opens", true, "", "students.dbf", "u1", false, "", true},
        {"alias in use, other case", true, "", "students.dbf", "U1", false, "", false},
        {"empty alias", true, "", "students.dbf", "", false, "", false},
        {"missing file", true, "", "nosuch.dbf", "u2", false, "", false},
        {"unknown driver", true, "DBFCDX", "students.dbf", "u3", false, "", false},
        {"unknown code page: the engine's default", true, "", "students.dbf", "u4", false, "UTF8", true},
        {"named driver and code page, read-only", true, "DBFNTX", "students.dbf", "u5", true, "ITWIN", true},
    };
    // The cases run in order and their areas stay open, so "U1" fails because "u1" from the first
    // case is still open. The area count grows only when the call answers true, and no case raises
    // the network flag.
    for (const Case& c : cases) {
        const int before = static_cast<int>(engine::openAreas().size());
        EXPECT_EQ(Q7NDBUSEAREA(c.newArea, c.driver, dir.filePath(c.fileName), c.alias, true, c.readOnly, c.codePage),
                  c.answer)
            << c.what;
        EXPECT_EQ(static_cast<int>(engine::openAreas().size()), before + (c.answer ? 1 : 0)) << c.what;
        EXPECT_FALSE(platform::netErr()) << c.what;
    }
    ASSERT_TRUE(engine::area("u5"));
    EXPECT_TRUE(engine::area("u5")->readOnly());
    EXPECT_TRUE(engine::area("u5")->shared());

    // With newArea false the table opens in the selected work area, 9.
    ASSERT_TRUE(engine::selectArea(9));
    EXPECT_TRUE(Q7NDBUSEAREA(false, "", file, "cur"));
    EXPECT_EQ(engine::select("cur"), 9) << "opened in the current work area";
}

TEST_F(AliasFunctions, UseAreaRefusedByAnExclusiveHolder) {
    int handlerCalls = 0;
    // The handler counts its calls; a count of 0 below shows the refusals were trapped before
    // reaching it.
    platform::setErrorHandler([&](platform::ErrorRecord&) {
        ++handlerCalls;
        return Value(false);
    });
    // Held by another work area of this process, then by another process.
    ASSERT_TRUE(engine::open(true, file, "excl", false));
    EXPECT_FALSE(Q7NDBUSEAREA(true, "", file, "u"));
    EXPECT_TRUE(platform::netErr());
    EXPECT_EQ(engine::select("u"), 0);
    engine::closeAll();

    LockHolder holder(file, {"exclusive"});
    ASSERT_TRUE(holder.held()) << holder.lastLine().toStdString();
    // The flag is cleared so the second refusal must raise it again.
    platform::setNetErr(false);
    EXPECT_FALSE(Q7NDBUSEAREA(true, "", file, "u"));
    EXPECT_TRUE(platform::netErr());

    EXPECT_EQ(handlerCalls, 0) << "the error was trapped";
    // A direct call after the refusals reaches the counting handler once, so Q7NDBUSEAREA restored
    // the handler it replaced.
    platform::ErrorRecord probe;
    platform::callErrorHandler(probe);
    EXPECT_EQ(handlerCalls, 1) << "the previous handler is back";
}

TEST_F(AliasFunctions, CreateLeavesTheTableOpen) {
    const Array rows{Value::list({"CODE", "N", 4, 0}), Value::list({"DESCR", "c", 30, 0})};
    const QString f1 = dir.filePath("new1.dbf");
    ASSERT_TRUE(engine::selectArea(3));
    // The table is created and left open under n1 in a new work area; the lowercase type "c" is
    // stored as 'C'.
    EXPECT_TRUE(Q7NDBCREATE(f1, rows, "", true, "n1"));
    ASSERT_TRUE(engine::area("n1"));
    EXPECT_EQ(engine::area("n1")->fieldCount(), 2);
    EXPECT_EQ(engine::area("n1")->field(2).type, QChar('C'));
    EXPECT_EQ(engine::area("n1")->lastRec(), 0);
    EXPECT_NE(engine::select("n1"), 3) << "in a new work area";

    struct Refused {
        const char* what;
        Array rows;
        QString driver, alias;
    } refused[] = {
        {"alias in use", rows, "", "N1"},
        {"empty alias", rows, "", ""},
        {"short row", {Value::list({"X", "C", 10})}, "", "r1"},
        {"name not a text", {Value::list({1, "C", 10, 0})}, "", "r2"},
        {"type of two letters", {Value::list({"X", "CC", 10, 0})}, "", "r3"},
        {"length as text", {Value::list({"X", "C", "10", 0})}, "", "r4"},
        {"row not a list", {Value("X")}, "", "r5"},
        {"unknown driver", rows, "DBFCDX", "r6"},
    };
    // Each refused case must leave no file named after its alias.
    for (const Refused& c : refused) {
        const QString f = dir.filePath(QString("refused_%1.dbf").arg(c.alias));
        EXPECT_FALSE(Q7NDBCREATE(f, c.rows, c.driver, true, c.alias)) << c.what;
        EXPECT_FALSE(QFileInfo::exists(f)) << c.what;
    }

    // The row of a field object; an unknown code page falls back to the
    // engine's default; the current work area when no new one is asked for.
    auto mc = Q7NDBFIELDNEW();
    // A field object's full row has 7 items; the create accepts it, stores the name as "MC", and
    // opens in the selected area 7 since no new area is asked for.
    mc->setStructure(Array{"mc", "N", 4, 0, "mastro", "9999", false});
    ASSERT_TRUE(engine::selectArea(7));
    EXPECT_TRUE(Q7NDBCREATE(dir.filePath("new2"), {Value::list(mc->structure(true))}, "DBFNTX", false, "n7",
                            Value(), "UTF8"));
    EXPECT_EQ(engine::select("n7"), 7);
    ASSERT_TRUE(engine::area("n7"));
    EXPECT_EQ(engine::area("n7")->fieldName(1), "MC");

    // A table open elsewhere is not replaced.
    ASSERT_TRUE(openShared("busy"));
    // students.dbf is open under "busy", so the create is refused and its three rows stay.
    EXPECT_FALSE(Q7NDBCREATE(file, rows, "", true, "r7"));
    EXPECT_EQ(engine::area("busy")->lastRec(), 3);
}

// Area a holds an uncommitted change to record 1 under a lock.
TEST_F(AliasFunctions, CatalogueCloseCommitsAndClosesEveryArea) {
    engine::WorkArea* a = openShared("a");
    ASSERT_TRUE(a && openShared("b"));
    ASSERT_TRUE(a->goTo(1) && a->lockRecord(1));
    ASSERT_TRUE(a->put("NAME", Value("Alba")));
    auto cat = Q7NDBNEW();
    // The catalogue's close returns the catalogue, commits a's change and closes every area, b
    // included.
    EXPECT_EQ(&cat->close(), cat.get());
    EXPECT_TRUE(engine::openAreas().empty());

    engine::WorkArea* c = openShared("c");
    ASSERT_TRUE(c && c->goTo(1));
    // The name is trimmed because the 20-character field is padded.
    EXPECT_EQ(c->get("NAME").toText().trimmed(), "Alba");

    auto other = Q7NDBNEW();
    // Releasing a catalogue object also closes every area, even though it opened none.
    other.reset();
    EXPECT_TRUE(engine::openAreas().empty()) << "releasing a catalogue closes every area";
}
