// Locks between work areas of this process and between processes (through
// the helper program, which prints a line once it holds what it was asked
// to hold), append locks, index locks, and concurrent appends.
#include "engine_test_support.h"

#include "platform/engine/dbf_file.h"
#include "tests/support/error_capture.h"
#include "tests/support/faulty_file_system.h"

#include <QElapsedTimer>
#include <QProcess>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace enginetest;

namespace {

// A helper process; the destructor lets it go and waits for it.
class Helper {
public:
    explicit Helper(const QStringList& args) {
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QStringLiteral(ENGINE_HELPER), args);
        m_proc.waitForStarted(10000);
    }
    ~Helper() {
        release();
        if (!m_proc.waitForFinished(10000)) m_proc.kill();
        m_proc.waitForFinished(2000);
    }
    // The next line the helper prints ("" when none comes within the time).
    QString line(int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!m_proc.canReadLine() && t.elapsed() < ms && m_proc.state() != QProcess::NotRunning)
            m_proc.waitForReadyRead(50);
        return m_proc.canReadLine() ? QString::fromUtf8(m_proc.readLine()).trimmed() : QString();
    }
    void send(const QByteArray& text) {
        m_proc.write(text);
        m_proc.waitForBytesWritten(2000);
    }
    void release() {
        if (m_proc.state() == QProcess::NotRunning) return;
        send("\n");
        m_proc.closeWriteChannel();
    }
    void finish() {
        release();
        m_proc.waitForFinished(10000);
    }

private:
    QProcess m_proc;
};

// A raw lock on a byte of a file, as another program would hold it.
struct RawLock {
    int fd;
    RawLock(const QString& file, int64_t byte) {
        fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = byte;
        fl.l_len = 1;
        ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
    }
    ~RawLock() {
        if (fd >= 0) ::close(fd);
    }
    bool ok = false;
};

class LockTest : public EngineTest {
protected:
    // A shared table with five records, open in the area "t".
    engine::WorkArea* table() {
        auto* a = makeMoves("t", true);
        for (int i = 1; i <= 5; ++i) add(a, i);
        a->unlockAll();
        a->commit();
        return a;
    }
    // The table g (seq and ss) with `records` records and the order BYSEQ in
    // the bag g.ntx, closed; false when any step failed.
    bool orderedTable(int records) {
        if (!engine::create(path("g.dbf"), {{"seq", 'N', 8, 0}, {"ss", 'N', 4, 0}}) ||
            !engine::open(true, path("g.dbf"), "g", false))
            return false;
        for (int i = 1; i <= records; ++i) add(engine::area("g"), i);
        const bool ordered = engine::area("g")->createOrder(path("g.ntx"), "BYSEQ", "seq");
        engine::closeAll();
        return ordered;
    }
    // Another process appends `count` records to g from the key `first`.
    static void appendElsewhere(const QString& table, const QString& bag, int first, int count) {
        Helper other({"append", table, bag, QString::number(first), QString::number(count)});
        ASSERT_EQ(other.line(), "READY");
        other.send("GO\n");
        EXPECT_EQ(other.line(), "DONE 0");
    }
    // Collects raised errors while the default handler answers them.
    struct Errors {
        std::vector<platform::ErrorRecord> seen;
        platform::ErrorHandler previous;
        Errors() {
            previous = platform::setErrorHandler([this](platform::ErrorRecord& e) {
                seen.push_back(e);
                return platform::defaultErrorHandler(e);
            });
        }
        ~Errors() { platform::setErrorHandler(previous); }
    };
};

TEST_F(LockTest, RecordLocksExcludeOtherWorkAreasOfThisProcess) {
    auto* a = table();
    ASSERT_TRUE(engine::open(true, path("t"), "b", true));
    auto* b = engine::area("b");
    EXPECT_TRUE(a->lockRecord(2));
    EXPECT_TRUE(a->lockRecord(4));
    EXPECT_TRUE(a->lockRecord(2)) << "already held";
    EXPECT_EQ(a->lockList(), (std::vector<int64_t>{2, 4}));
    EXPECT_FALSE(b->lockRecord(2));
    EXPECT_TRUE(b->lockRecord(3));
    EXPECT_FALSE(a->lockRecord(3));
    EXPECT_EQ(a->lockList(), (std::vector<int64_t>{2, 4})) << "a refused lock keeps the others";
    EXPECT_FALSE(a->lockRecord(0));
    EXPECT_FALSE(a->lockRecord(6));
    EXPECT_FALSE(a->unlockRecord(3)) << "not ours";
    EXPECT_TRUE(a->unlockRecord(2));
    EXPECT_TRUE(b->lockRecord(2));
    EXPECT_FALSE(b->lockFile()) << "a still holds record 4";
    a->unlockAll();
    EXPECT_TRUE(a->lockList().empty());
    EXPECT_TRUE(b->lockFile());
    EXPECT_FALSE(a->lockRecord(1)) << "the file lock covers every record";
    b->unlockAll();
    EXPECT_TRUE(a->lockRecord(1));
}

TEST_F(LockTest, ClosingOneWorkAreaKeepsAnothersLocks) {
    table();
    ASSERT_TRUE(engine::open(true, path("t"), "b", true));
    ASSERT_TRUE(engine::open(true, path("t"), "c", true));
    ASSERT_TRUE(engine::area("b")->lockRecord(1));
    ASSERT_TRUE(engine::area("c")->lockRecord(2));
    ASSERT_TRUE(engine::close(engine::select("b")));
    auto* a = engine::area("t");
    EXPECT_TRUE(a->lockRecord(1)) << "closing b released its lock";
    EXPECT_FALSE(a->lockRecord(2)) << "c still holds its lock";
}

TEST_F(LockTest, AppendLockHeldElsewhereFailsTheAppend) {
    auto* a = table();
    ASSERT_TRUE(engine::open(true, path("t"), "b", true));
    auto* b = engine::area("b");
    ASSERT_TRUE(a->takeAppendLock());
    EXPECT_TRUE(a->holdsAppendLock());
    Errors errors;
    engine::setLockWaitMs(50);
    EXPECT_FALSE(b->append());
    EXPECT_TRUE(platform::netErr());
    ASSERT_EQ(errors.seen.size(), 1u);
    EXPECT_EQ(errors.seen[0].genCode, 40);
    EXPECT_TRUE(errors.seen[0].canDefault);
    EXPECT_EQ(b->lastRec(), 5) << "nothing written";
    EXPECT_FALSE(b->takeAppendLock());
    // Look up, then append only if still missing, under the one lock.
    EXPECT_FALSE(a->seek(Value(9))) << "no order: nothing found";
    ASSERT_TRUE(a->append());
    EXPECT_FALSE(platform::netErr()) << "cleared at the start of the append";
    EXPECT_TRUE(a->holdsAppendLock()) << "an explicit append lock stays";
    a->put("seq", Value(9));
    a->releaseAppendLock();
    EXPECT_TRUE(b->append());
    EXPECT_EQ(b->recno(), 7);
    EXPECT_EQ(b->lockList(), (std::vector<int64_t>{7}));
}

TEST_F(LockTest, AppendKeepsOrReleasesOtherLocks) {
    auto* a = table();
    ASSERT_TRUE(a->lockRecord(1));
    ASSERT_TRUE(a->append(false));
    EXPECT_EQ(a->lockList(), (std::vector<int64_t>{1, 6}));
    ASSERT_TRUE(a->append(true));
    EXPECT_EQ(a->lockList(), (std::vector<int64_t>{7}));
}

TEST_F(LockTest, NewRecordLockedElsewhereWritesNothing) {
    auto* a = table();
    RawLock stray(path("t.dbf"), engine::kLockBase + 6);
    ASSERT_TRUE(stray.ok);
    Errors errors;
    const qint64 size = QFileInfo(path("t.dbf")).size();
    EXPECT_FALSE(a->append());
    EXPECT_TRUE(platform::netErr());
    EXPECT_EQ(a->lastRec(), 5);
    EXPECT_EQ(QFileInfo(path("t.dbf")).size(), size);
    EXPECT_FALSE(a->holdsAppendLock());
}

// A deferred append writes nothing until the area's next write, which puts
// the record with its values before the count that makes it live: another
// work area never sees it blank, and meanwhile the append lock keeps its
// number. A withdrawn one never reaches the file and frees its number.
TEST_F(LockTest, ADeferredAppendReachesTheFileWithItsValuesBeforeItsCount) {
    auto* a = table();
    ASSERT_TRUE(engine::open(true, path("t"), "b", true));
    auto* b = engine::area("b");
    const auto bytes = [this] {
        QFile f(path("t.dbf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray five = bytes();
    ASSERT_TRUE(a->appendDeferred());
    EXPECT_EQ(a->recno(), 6);
    EXPECT_EQ(a->lockList(), (std::vector<int64_t>{6}));
    ASSERT_TRUE(a->put("seq", Value(60)));
    EXPECT_EQ(bytes(), five) << "written before the commit";
    EXPECT_EQ(b->lastRec(), 5);
    engine::setLockWaitMs(50);
    EXPECT_FALSE(b->takeAppendLock()) << "the new record's number is not held";
    ASSERT_TRUE(a->commit());
    EXPECT_FALSE(a->holdsAppendLock());
    EXPECT_EQ(b->lastRec(), 6);
    ASSERT_TRUE(b->goTo(6));
    EXPECT_EQ(b->get("seq"), Value(60));

    const QByteArray six = bytes();
    ASSERT_TRUE(a->appendDeferred());
    ASSERT_TRUE(a->put("seq", Value(70)));
    EXPECT_TRUE(a->withdrawAppend());
    EXPECT_TRUE(a->eof());
    EXPECT_EQ(a->lastRec(), 6);
    EXPECT_TRUE(a->lockList().empty());
    EXPECT_FALSE(a->withdrawAppend()) << "nothing waits to be written";
    ASSERT_TRUE(a->commit());
    EXPECT_EQ(bytes(), six);
    ASSERT_TRUE(b->append());
    EXPECT_EQ(b->recno(), 7);
}

// Reads of an unchanged bag go without the index lock: a change another
// process committed is seen all the same at the next seek and skip, round
// after round.
TEST_F(LockTest, ChangesOfAnotherProcessAreSeenAtTheNextSeekAndSkip) {
    const int records = 300, rounds = 3000;
    auto* a = makeMoves("t", false);
    for (int i = 1; i <= records; ++i) add(a, i);
    ASSERT_TRUE(a->createOrder(path("t"), "byCode", "seq"));
    engine::closeAll();
    ASSERT_TRUE(engine::open(true, path("t"), "t", true));
    a = engine::area("t");
    ASSERT_TRUE(a->addBag(path("t")));
    Helper writer({"bump", path("t.dbf"), path("t.ntx"), QString::number(records)});
    ASSERT_EQ(writer.line(), "READY");
    int stale = 0;
    QString first;
    for (int round = 1; round <= rounds; ++round) {
        writer.send(QByteArray::number(round) + "\n");
        ASSERT_EQ(writer.line(), "DONE") << "round " << round;
        const int64_t key = 100000 + round;
        bool seen = a->seek(Value(key)) && a->recno() == 1 + round % records;
        if (round > 1 && seen) seen = a->seek(Value(key - 1)) && a->skip() && a->get("seq") == Value(key);
        if (!seen && stale++ == 0) first = QString("round %1: %2").arg(round).arg(engine::lastError());
    }
    EXPECT_EQ(stale, 0) << first.toStdString();
    writer.finish();
}

// A walk steps on from where its last move left it in the tree while the
// bag is unchanged; a change another process makes between two skips is
// seen at the next one (a key added just after or before the place, the
// neighbour moved away), and the rest of the walk is the order as it now is.
TEST_F(LockTest, ASkipAfterAnotherProcessChangedTheOrderSeesItAsItIsNow) {
    struct Case {
        const char* what;
        int64_t at;
        bool forward;
        int64_t add;                // a record with this seq appended (0: none)
        int64_t moveFrom, moveTo;  // a record's seq changed (0: none)
    };
    const Case cases[] = {
        {"a key added just after", 200, true, 205, 0, 0},
        {"the next key moved to the end", 300, true, 0, 310, 90001},
        {"a key added just before", 500, false, 495, 0, 0},
        {"the previous key moved to the end", 700, false, 0, 690, 90002},
        {"a key moved in just after", 1500, true, 0, 2500, 1505},
        {"the place's own key moved away", 2000, true, 0, 2000, 90003},
    };
    auto* a = makeMoves("t", false);
    std::set<int64_t> order;
    for (int64_t seq = 10; seq <= 3000; seq += 10) add(a, seq), order.insert(seq);
    ASSERT_TRUE(a->createOrder(path("t"), "byCode", "seq"));
    engine::closeAll();
    ASSERT_TRUE(engine::open(true, path("t"), "t", true));
    a = engine::area("t");
    ASSERT_TRUE(a->addBag(path("t")));
    Helper other({"edit", path("t.dbf"), path("t.ntx")});
    ASSERT_EQ(other.line(), "READY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A few moves first, so that the walk has a place kept in the tree.
        ASSERT_TRUE(a->seek(Value(c.at)));
        ASSERT_TRUE(a->skip(c.forward ? -2 : 2));
        ASSERT_TRUE(a->skip(c.forward ? 2 : -2));
        ASSERT_EQ(a->get("seq").toInt(), c.at);
        if (c.add) {
            other.send("add " + QByteArray::number(qlonglong(c.add)) + "\n");
            order.insert(c.add);
        } else {
            other.send("move " + QByteArray::number(qlonglong(c.moveFrom)) + " " + QByteArray::number(qlonglong(c.moveTo)) + "\n");
            order.erase(c.moveFrom);
            order.insert(c.moveTo);
        }
        ASSERT_EQ(other.line(), "DONE");
        auto it = order.lower_bound(c.at);
        if (*it == c.at || !c.forward) c.forward ? ++it : --it;  // the place itself may be gone
        ASSERT_TRUE(a->skip(c.forward ? 1 : -1)) << engine::lastError().toStdString();
        EXPECT_EQ(a->get("seq").toInt(), *it);
        std::vector<int64_t> rest, expected(it, order.end());
        for (; !a->eof(); a->skip()) rest.push_back(a->get("seq").toInt());
        EXPECT_EQ(rest, expected) << engine::lastError().toStdString();
    }
    other.finish();
}

TEST_F(LockTest, IndexLockHeldElsewhereFailsWithinItsWait) {
    auto* a = makeMoves("t", false);
    add(a, 1);
    ASSERT_TRUE(a->createOrder(path("t"), "byCode", "seq"));
    engine::closeAll();
    ASSERT_TRUE(engine::open(true, path("t"), "t", true));
    a = engine::area("t");
    ASSERT_TRUE(a->addBag(path("t")));
    ASSERT_TRUE(a->seek(Value(1)));
    ASSERT_TRUE(engine::open(true, path("t"), "c", true));
    auto* c = engine::area("c");
    ASSERT_TRUE(c->addBag(path("t")));  // no page of the tree read yet
    engine::setLockWaitMs(300, 100);
    {
        RawLock writer(path("t.ntx"), engine::kIndexLockByte);
        ASSERT_TRUE(writer.ok);
        // A page to read waits for the lock; an unchanged bag whose pages are
        // cached is read without it.
        EXPECT_FALSE(c->seek(Value(1)));
        EXPECT_TRUE(engine::lastError().contains("index lock")) << engine::lastError().toStdString();
        EXPECT_TRUE(a->seek(Value(1)));
    }
    engine::close(c->number());
    engine::selectArea(a->number());
    // A change waits for the index too: the lock on the record is kept
    // until it is written.
    ASSERT_TRUE(a->goTo(1));
    ASSERT_TRUE(a->lockRecord(1));
    ASSERT_TRUE(a->put("seq", Value(2)));
    {
        RawLock writer(path("t.ntx"), engine::kIndexLockByte);
        ASSERT_TRUE(writer.ok);
        EXPECT_FALSE(a->unlockRecord(1));
        EXPECT_EQ(a->lockList(), (std::vector<int64_t>{1}));
        ASSERT_TRUE(engine::open(true, path("t"), "b", true));
        engine::area("b")->goTo(1);
        EXPECT_EQ(engine::area("b")->get("seq"), Value(1)) << "nothing written without the index lock";
    }
    EXPECT_TRUE(a->unlockRecord(1));
    auto* b = engine::area("b");
    ASSERT_TRUE(b->addBag(path("t")));
    EXPECT_TRUE(b->seek(Value(2)));
    EXPECT_FALSE(b->seek(Value(1)));
}

TEST_F(LockTest, RecordLockedInAnotherProcess) {
    table();
    Helper h({"lock", path("t.dbf"), "3"});
    ASSERT_EQ(h.line(), "HELD");
    auto* a = engine::area("t");
    EXPECT_FALSE(a->lockRecord(3));
    EXPECT_TRUE(a->lockRecord(2));
    EXPECT_FALSE(a->lockFile());
    h.finish();
    EXPECT_TRUE(a->lockRecord(3)) << "released when the other process ended";
}

TEST_F(LockTest, ExclusiveAndSharedOpensAcrossProcesses) {
    table();
    engine::closeAll();
    Errors errors;
    {
        Helper h({"open", path("t.dbf"), "shared"});
        ASSERT_EQ(h.line(), "HELD");
        EXPECT_FALSE(engine::open(true, path("t"), "x", false));
        EXPECT_TRUE(platform::netErr());
        EXPECT_TRUE(engine::open(true, path("t"), "s", true));
        EXPECT_FALSE(engine::drop(path("t")));
        engine::closeAll();
    }
    {
        Helper h({"open", path("t.dbf"), "exclusive"});
        ASSERT_EQ(h.line(), "HELD");
        EXPECT_FALSE(engine::open(true, path("t"), "s", true));
        EXPECT_TRUE(platform::netErr());
        // And the other way round: the helper is refused while we hold it.
        ASSERT_EQ(errors.seen.size(), 2u);
        EXPECT_EQ(errors.seen[1].osCode, 32);
    }
    ASSERT_TRUE(engine::open(true, path("t"), "x", false));
    Helper refused({"open", path("t.dbf"), "shared"});
    EXPECT_EQ(refused.line(), "REFUSED");
}

// A table and its bag closed here are kept open for the next open, holding
// no lock: another process opens both exclusively in between, and what it
// did to them (records appended, the table packed into a new file, the
// table cut short) is what the next open here sees.
TEST_F(LockTest, ATableClosedHereIsSeenAsAnotherProcessLeftIt) {
    const QString table = path("g.dbf"), bag = path("g.ntx");
    ASSERT_TRUE(orderedTable(10)) << engine::lastError().toStdString();
    // Opened, used and closed here: kept.
    auto cycle = [&](const std::function<void(engine::WorkArea*)>& use) {
        ASSERT_TRUE(engine::open(true, table, "g", true)) << engine::lastError().toStdString();
        engine::WorkArea* a = engine::area("g");
        ASSERT_TRUE(a->addBag(bag)) << engine::lastError().toStdString();
        use(a);
        engine::closeAll();
    };
    cycle([](engine::WorkArea* a) { EXPECT_TRUE(a->seek(Value(5))); });
    {
        Helper other({"open", table, "exclusive", bag});
        EXPECT_EQ(other.line(), "HELD");
    }
    // Enough keys that the order's root splits: the root kept here is no
    // longer the root.
    cycle([](engine::WorkArea* a) { EXPECT_TRUE(a->seek(Value(10))); });
    appendElsewhere(table, bag, 11, 290);
    cycle([](engine::WorkArea* a) {
        EXPECT_EQ(a->lastRec(), 300);
        EXPECT_TRUE(a->seek(Value(250)));
        EXPECT_EQ(walk(a).size(), 300u);
    });
    cycle([](engine::WorkArea* a) {
        ASSERT_TRUE(a->seek(Value(1)));
        ASSERT_TRUE(a->lockRecord(a->recno()));
        ASSERT_TRUE(a->deleteRecord());
        ASSERT_TRUE(a->commit());
    });
    {
        Helper other({"pack", table, bag, "1000000"});
        EXPECT_EQ(other.line(), "DONE");
    }
    cycle([](engine::WorkArea* a) {
        EXPECT_EQ(a->lastRec(), 299);
        EXPECT_FALSE(a->seek(Value(1)));
        EXPECT_TRUE(a->seek(Value(2)));
        EXPECT_EQ(a->recno(), 1);
    });
    int64_t cutAt = 0;
    cycle([&](engine::WorkArea* a) {
        cutAt = a->info(engine::InfoItem::HeaderLength).toInt() + 100 * a->info(engine::InfoItem::RecordLength).toInt();
    });
    {
        Helper other({"cut", table, QString::number(cutAt)});
        EXPECT_EQ(other.line(), "DONE");
    }
    testsupport::ErrorCapture errors;
    EXPECT_FALSE(engine::open(true, table, "g", true));
    EXPECT_TRUE(engine::lastError().contains("damaged")) << engine::lastError().toStdString();
}

// A record number within the count this area last read needs no read of
// the header (a shared table only grows while open here); one past it reads
// the count again, so what another process appended is there at once for an
// area that stayed open, and the end is past it.
TEST_F(LockTest, RecordsAppendedElsewhereAreThereForAnAreaThatStayedOpen) {
    const QString table = path("g.dbf"), bag = path("g.ntx");
    ASSERT_TRUE(orderedTable(3)) << engine::lastError().toStdString();
    ASSERT_TRUE(engine::open(true, table, "g", true));
    engine::WorkArea* a = engine::area("g");
    EXPECT_TRUE(a->hasRecord(3));
    EXPECT_FALSE(a->hasRecord(4));
    appendElsewhere(table, bag, 4, 2);
    EXPECT_TRUE(a->hasRecord(4));
    EXPECT_TRUE(a->hasRecord(5));
    EXPECT_FALSE(a->hasRecord(6));
    EXPECT_TRUE(a->lockRecord(5)) << engine::lastError().toStdString();
    a->unlockAll();
    EXPECT_TRUE(a->goEnd());
    EXPECT_TRUE(a->eof());
    EXPECT_FALSE(a->bof());
    EXPECT_EQ(a->recno(), 6);
    engine::closeAll();
    // Again for the lock alone, and for the end alone, each the first to
    // look past the count.
    ASSERT_TRUE(engine::open(true, table, "g", true));
    a = engine::area("g");
    appendElsewhere(table, bag, 6, 1);
    EXPECT_TRUE(a->lockRecord(6)) << engine::lastError().toStdString();
    a->unlockAll();
    appendElsewhere(table, bag, 7, 1);
    EXPECT_TRUE(a->goEnd());
    EXPECT_EQ(a->recno(), 8);
}

// An ordered skip off the end, after another process appended records
// with smaller keys, ends past the last record there is now: going back to
// that saved position lands at the end again, not on a record.
TEST_F(LockTest, AnOrderedSkipOffTheEndCountsTheRecordsAppendedElsewhere) {
    const QString table = path("g.dbf"), bag = path("g.ntx");
    ASSERT_TRUE(orderedTable(3)) << engine::lastError().toStdString();
    ASSERT_TRUE(engine::open(true, table, "g", true));
    engine::WorkArea* a = engine::area("g");
    ASSERT_TRUE(a->addBag(bag));
    ASSERT_TRUE(a->goBottom());
    ASSERT_EQ(a->recno(), 3);
    appendElsewhere(table, bag, -5, 3);
    EXPECT_FALSE(a->skip());
    EXPECT_TRUE(a->eof());
    EXPECT_EQ(a->recno(), 7);
    a->goTo(a->recno());
    EXPECT_TRUE(a->eof()) << "landed on record " << a->recno();
}

// A child forked after a table was closed here opens it afresh: the file
// this process kept shares its locks with the parent's (a lock belongs to
// the open file), so a record the child locks would not exclude the parent.
TEST_F(LockTest, AChildForkedAfterACloseTakesNothingTheParentKept) {
    table();
    engine::closeAll();
    ASSERT_TRUE(engine::open(true, path("t"), "t", true));  // kept again at the close
    engine::closeAll();
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool held = engine::open(true, path("t"), "t", true) && engine::area("t")->lockRecord(2);
        const char said = held ? 'L' : 'R';
        if (::write(toParent[1], &said, 1) != 1) ::_exit(2);
        char c;
        while (::read(toChild[0], &c, 1) < 0) {
        }
        ::_exit(0);
    }
    char said = 0;
    ASSERT_EQ(::read(toParent[0], &said, 1), 1);
    EXPECT_EQ(said, 'L');
    ASSERT_TRUE(engine::open(true, path("t"), "t", true));
    EXPECT_FALSE(engine::area("t")->lockRecord(2)) << "the child's lock does not exclude this process";
    engine::closeAll();
    ASSERT_EQ(::write(toChild[1], "x", 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

TEST_F(LockTest, AppendLockHeldInAnotherProcess) {
    auto* a = table();
    Helper h({"appendlock", path("t.dbf")});
    ASSERT_EQ(h.line(), "HELD");
    Errors errors;
    engine::setLockWaitMs(50);
    EXPECT_FALSE(a->append());
    EXPECT_TRUE(platform::netErr());
    EXPECT_EQ(a->lastRec(), 5);
    h.finish();
    EXPECT_TRUE(a->append());
    EXPECT_FALSE(platform::netErr());
}

TEST_F(LockTest, TwoProcessesAppendingAtOnceKeepEveryKeyOnce) {
    ASSERT_TRUE(engine::create(path("movim"), {{"seq", 'N', 8, 0}, {"ss", 'N', 4, 0}, {"descr", 'C', 30, 0}}));
    ASSERT_TRUE(engine::open(true, path("movim"), "m", false));
    auto* a = engine::area("m");
    ASSERT_TRUE(a->setOrderCondition("!DELETED()"));
    ASSERT_TRUE(a->createOrder(path("movim"), "byCode", "seq"));
    ASSERT_TRUE(a->setOrderCondition("!DELETED()"));
    ASSERT_TRUE(a->createOrder(path("movim"), "bySS", "ss"));
    engine::closeAll();

    const int perProcess = 1000;
    Helper one({"append", path("movim.dbf"), path("movim.ntx"), "1", QString::number(perProcess)});
    Helper two({"append", path("movim.dbf"), path("movim.ntx"), QString::number(perProcess + 1),
                QString::number(perProcess)});
    ASSERT_EQ(one.line(), "READY");
    ASSERT_EQ(two.line(), "READY");
    one.send("GO\n");
    two.send("GO\n");
    EXPECT_EQ(one.line(60000), "DONE 0");
    EXPECT_EQ(two.line(60000), "DONE 0");
    one.finish();
    two.finish();

    ASSERT_TRUE(engine::open(true, path("movim"), "m", true));
    a = engine::area("m");
    ASSERT_TRUE(a->addBag(path("movim")));
    EXPECT_EQ(a->lastRec(), 2 * perProcess);
    EXPECT_EQ(a->keyCount(Value("byCode")), 2 * perProcess);
    EXPECT_EQ(a->keyCount(Value("bySS")), 2 * perProcess);
    std::vector<int64_t> seqs;
    std::set<int64_t> recnos;
    for (a->goTop(); !a->eof(); a->skip()) {
        seqs.push_back(a->get("seq").toInt());
        recnos.insert(a->recno());
    }
    std::vector<int64_t> expected(2 * perProcess);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(seqs, expected);
    EXPECT_EQ(recnos.size(), size_t(2 * perProcess));
    a->setFocus(Value("bySS"));
    recnos.clear();
    int64_t previous = -1;
    bool ordered = true;
    for (a->goTop(); !a->eof(); a->skip()) {
        const int64_t ss = a->get("ss").toInt();
        ordered = ordered && ss >= previous && ss == a->get("seq").toInt() % 97;
        previous = ss;
        recnos.insert(a->recno());
    }
    EXPECT_TRUE(ordered);
    EXPECT_EQ(recnos.size(), size_t(2 * perProcess));
}

// While another process uses t1 with its bag t1.ntx, the bag is neither
// removed nor replaced from here: not by a drop of its name, nor by an order
// created in it from another table held exclusively, nor by the check of
// another table against it. Each is refused with the reason, the bag stays
// as it was and every key is found in it; once the other process is gone
// the same step goes through.
TEST_F(LockTest, BagInUseElsewhereIsNeitherRemovedNorReplaced) {
    const auto makeTable = [this](const QString& name, int first) {
        ASSERT_TRUE(engine::create(path(name + ".dbf"), {{"seq", 'N', 8, 0}}));
        ASSERT_TRUE(engine::open(true, path(name + ".dbf"), name, false));
        for (int i = 0; i < 300; ++i) add(engine::area(name), first + i);
        ASSERT_TRUE(engine::area(name)->createOrder(path(name + ".ntx"), "BYSEQ", "seq"));
        engine::closeAll();
    };
    makeTable("t1", 1);
    makeTable("t2", 1001);
    const QByteArray bag = readAll(path("t1.ntx"));
    struct Case {
        const char* what;
        std::function<bool()> replace;
    };
    const Case cases[] = {
        {"dropped by name", [this] { return engine::drop(path("t1.ntx")); }},
        {"given an order from another table held exclusively",
         [this] {
             const bool done = engine::open(true, path("t2.dbf"), "t2", false) &&
                               engine::area("t2")->createOrder(path("t1.ntx"), "BYSEQ", "seq");
             engine::closeAll();
             return done;
         }},
        {"checked against another table",
         [this] { return engine::repairOrders(path("t2.dbf"), path("t1")) == engine::OrderCheck::Rebuilt;
         }},
    };
    const auto everyKeyFound = [this] {
        int found = 0;
        if (engine::open(true, path("t1.dbf"), "r", true) && engine::area("r")->addBag(path("t1.ntx")))
            for (int i = 1; i <= 300; ++i) found += engine::area("r")->seek(Value(i)) ? 1 : 0;
        engine::closeAll();
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Helper user({"open", path("t1.dbf"), "shared", path("t1.ntx")});
            ASSERT_EQ(user.line(), "HELD");
            EXPECT_FALSE(c.replace()) << "replaced under its user";
            EXPECT_TRUE(engine::lastError().contains("open elsewhere")) << engine::lastError().toStdString();
            EXPECT_TRUE(readAll(path("t1.ntx")) == bag) << "the bag changed";
            EXPECT_EQ(everyKeyFound(), 300);
        }
        EXPECT_TRUE(c.replace()) << "refused with nobody using it: " << engine::lastError().toStdString();
        if (!QFile::exists(path("t1.ntx"))) {
            ASSERT_TRUE(engine::open(true, path("t1.dbf"), "t1", false));
            ASSERT_TRUE(engine::area("t1")->createOrder(path("t1.ntx"), "BYSEQ", "seq"));
            engine::closeAll();
        }
        writeAll(path("t1.ntx"), bag);
    }
}

// A bag replaced under its name between its open and its use lock (a build
// or a drop elsewhere finished in between) is not the bag: the name is
// opened again, so what another area then writes through the name is seen.
TEST_F(LockTest, ABagReplacedWhileBeingOpenedIsOpenedAgain) {
    ASSERT_TRUE(orderedTable(5));
    testsupport::FaultyFileSystem fs;
    bool replaced = false;
    fs.onOpen = [&](const QString& p) {
        if (replaced || !p.endsWith("g.ntx")) return;
        replaced = true;
        writeAll(path("new.ntx"), readAll(path("g.ntx")));
        ::rename(QFile::encodeName(path("new.ntx")).constData(), QFile::encodeName(path("g.ntx")).constData());
    };
    InstalledFileSystem installed(&fs);
    ASSERT_TRUE(engine::open(true, path("g.dbf"), "g", true));
    ASSERT_TRUE(engine::area("g")->addBag(path("g.ntx"))) << engine::lastError().toStdString();
    ASSERT_TRUE(replaced);
    ASSERT_TRUE(engine::open(true, path("g.dbf"), "h", true));
    engine::WorkArea* h = engine::area("h");
    ASSERT_TRUE(h->addBag(path("g.ntx")));
    add(h, 99);
    ASSERT_TRUE(h->commit());
    h->unlockAll();
    EXPECT_TRUE(engine::area("g")->seek(Value(99))) << "the bag read is one no longer in place";
    EXPECT_EQ(engine::area("g")->recno(), 6);
}

// A pack that fails before it replaces the table leaves its bags in use as
// before: another table naming the same bag opens it at once.
TEST_F(LockTest, AFailedPackLeavesItsBagsOpenToOthers) {
    ASSERT_TRUE(orderedTable(5));
    ASSERT_TRUE(engine::open(true, path("g.dbf"), "g", false));
    ASSERT_TRUE(engine::area("g")->createOrder(path("s.ntx"), "BYSS", "ss"));
    engine::closeAll();
    ASSERT_TRUE(engine::create(path("o.dbf"), {{"seq", 'N', 8, 0}, {"ss", 'N', 4, 0}}));
    struct Case {
        const char* what;
        bool refuseWrites;  // else another bag is in use elsewhere
    };
    for (const Case& c :
         {Case{"the packed table's writes refused", true}, Case{"another bag in use elsewhere", false}}) {
        SCOPED_TRACE(c.what);
        testsupport::FaultyFileSystem fs;
        if (c.refuseWrites) fs.refuseWritesTo = ".tmp";
        std::unique_ptr<Helper> user;
        if (!c.refuseWrites) {
            user = std::make_unique<Helper>(QStringList{"open", path("o.dbf"), "shared", path("s.ntx")});
            ASSERT_EQ(user->line(), "HELD");
        }
        InstalledFileSystem installed(&fs);
        ASSERT_TRUE(engine::open(true, path("g.dbf"), "g", false));
        engine::WorkArea* g = engine::area("g");
        ASSERT_TRUE(g->addBag(path("g.ntx")) && g->addBag(path("s.ntx")));
        ASSERT_TRUE(g->goTo(2) && g->deleteRecord());
        EXPECT_FALSE(g->pack());
        Helper other({"open", path("o.dbf"), "shared", path("g.ntx")});
        EXPECT_EQ(other.line().toStdString(), "HELD") << "the bag stays held alone after the failed pack";
    }
}

}  // namespace
