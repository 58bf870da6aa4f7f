// Damaged and truncated files, and I/O faults: a clear failure answer, never
// a crash or a hang, and no data half written.
#include "engine_test_support.h"

#include "tests/support/error_capture.h"
#include "tests/support/faulty_file_system.h"

#include "platform/engine/dbf_file.h"
#include "platform/engine/file_io.h"

#include <QFile>
#include <QProcess>
#include <random>

using namespace enginetest;

namespace {

class DamagedFileTest : public EngineTest {
protected:
    // A table "t" with a bag of two orders; both files' bytes.
    void makeFiles() {
        auto* a = makeMoves("t", false);
        for (int i = 1; i <= 300; ++i) add(a, (i * 37) % 301, QString("n%1").arg(i));
        ASSERT_TRUE(a->setOrderCondition("!DELETED()"));
        ASSERT_TRUE(a->createOrder(path("t"), "byCode", "seq"));
        ASSERT_TRUE(a->createOrder(path("t"), "byName", "UPPER(name)"));
        engine::closeAll();
        dbf = readAll(path("t.dbf"));
        ntx = readAll(path("t.ntx"));
    }
    static QByteArray readAll(const QString& p) {
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    static void writeAll(const QString& p, const QByteArray& b) {
        QFile f(p);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(b);
    }
    // Opens the table (and the bag) and uses it; answers whether it opened.
    // Whatever happens, it must come back.
    bool exercise(bool withBag) {
        platform::ErrorTrap trap;
        if (!engine::open(true, path("t"), "t", true)) {
            EXPECT_FALSE(engine::lastError().isEmpty());
            return false;
        }
        auto* a = engine::area("t");
        if (withBag && a->addBag(path("t"))) {
            for (const char* order : {"byCode", "byName"}) {
                a->setFocus(Value(order));
                a->keyCount();
                a->seek(Value(150));
                a->seek(Value("N1"), true);
                int steps = 0;
                for (a->goTop(); !a->eof() && steps < 1000; a->skip()) ++steps;
                for (a->goBottom(); !a->bof() && steps < 2000; a->skip(-1)) ++steps;
            }
        }
        a->setFocus(Value(0));
        int steps = 0;
        for (a->goTop(); !a->eof() && steps < 1000; a->skip(), ++steps)
            for (int f = 1; f <= a->fieldCount(); ++f) a->get(f);
        engine::closeAll();
        return true;
    }
    QByteArray dbf, ntx;
};

TEST_F(DamagedFileTest, DamagedTableHeadersFailToOpen) {
    makeFiles();
    const int hl = 32 + 5 * 32 + 1;
    const struct {
        int offset;
        char value;
        const char* what;
    } cases[] = {
        {0, 0x02, "version byte"},       {8, char(0xFF), "header length"},  {9, 0x7F, "header length high"},
        {10, 0x05, "record length"},     {7, 0x7F, "record count"},         {32 + 11, 'X', "field type"},
        {32 + 16, 0, "field length"},    {32 + 32 + 17, 9, "decimals of a text"}, {hl - 1, 'A', "end mark"},
        {32, '1', "field name"},
    };
    for (const auto& c : cases) {
        QByteArray b = dbf;
        b[c.offset] = c.value;
        writeAll(path("t.dbf"), b);
        std::vector<platform::ErrorRecord> seen;
        {
            platform::ErrorTrap trap;
            EXPECT_FALSE(engine::open(true, path("t"), "t", true)) << c.what;
            EXPECT_TRUE(trap.caught()) << c.what;
            EXPECT_EQ(trap.last().genCode, 21) << c.what;
            EXPECT_TRUE(trap.last().canDefault) << c.what;
            EXPECT_FALSE(trap.last().description.isEmpty()) << c.what;
        }
        EXPECT_EQ(engine::select("t"), 0);
    }
    for (int size : {0, 1, 31, 32, 64, hl - 1}) {
        writeAll(path("t.dbf"), dbf.left(size));
        EXPECT_FALSE(exercise(false)) << "truncated to " << size;
    }
    // Records cut off: the count no longer fits the file.
    writeAll(path("t.dbf"), dbf.left(dbf.size() - 100));
    EXPECT_FALSE(exercise(false));
}

TEST_F(DamagedFileTest, DamagedBagHeadersAreRefused) {
    makeFiles();
    for (int size : {0, 100, 1023, 1024, 2048}) {
        writeAll(path("t.ntx"), ntx.left(size));
        platform::ErrorTrap trap;
        ASSERT_TRUE(engine::open(true, path("t"), "t", true));
        EXPECT_FALSE(engine::area("t")->addBag(path("t"))) << "truncated to " << size;
        EXPECT_FALSE(engine::lastError().isEmpty());
        engine::closeAll();
    }
    const struct {
        int offset;
        char value;
        const char* what;
    } cases[] = {{0, 0x09, "signature"},     {4, 0x01, "root not on a page"}, {7, 0x40, "root past the end"},
                 {12, 0x01, "item size"},    {14, 0x09, "key size"},          {18, 0x7F, "max items"},
                 {22, 'Z', "key expression"}, {22, '(', "key does not compile"}, {768 + 8, 0x40, "directory count"}};
    for (const auto& c : cases) {
        QByteArray b = ntx;
        b[c.offset] = c.value;
        writeAll(path("t.ntx"), b);
        platform::ErrorTrap trap;
        ASSERT_TRUE(engine::open(true, path("t"), "t", true));
        EXPECT_FALSE(engine::area("t")->addBag(path("t"))) << c.what;
        engine::closeAll();
    }
}

// Random byte damage anywhere in either file: every open answers, every
// use of what opened comes back.
TEST_F(DamagedFileTest, RandomDamageNeverCrashes) {
    makeFiles();
    std::mt19937 rng(7);
    for (int round = 0; round < 150; ++round) {
        QByteArray d = dbf, n = ntx;
        const bool inBag = round % 2;
        QByteArray& target = inBag ? n : d;
        const int hits = 1 + int(rng() % 6);
        for (int h = 0; h < hits; ++h) {
            // Mostly the headers, sometimes anywhere.
            const int limit = rng() % 3 ? std::min(int(target.size()), inBag ? 1024 : 300) : int(target.size());
            target[int(rng() % uint32_t(limit))] = char(rng());
        }
        writeAll(path("t.dbf"), d);
        writeAll(path("t.ntx"), n);
        exercise(true);
    }
    // Pages damaged in the middle of the tree.
    for (int round = 0; round < 60; ++round) {
        QByteArray n = ntx;
        const int pages = n.size() / 1024;
        const int page = 2 + int(rng() % uint32_t(std::max(1, pages - 2)));
        for (int h = 0; h < 8; ++h) n[page * 1024 + int(rng() % 1024)] = char(rng());
        writeAll(path("t.dbf"), dbf);
        writeAll(path("t.ntx"), n);
        exercise(true);
    }
}

// A file system whose writes, syncs or locks fail on request.
using testsupport::FaultyFileSystem;

class FaultTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::setFileSystem(&faulty);
    }
    void TearDown() override {
        EngineTest::TearDown();
        engine::setFileSystem(nullptr);
    }
    // The moves table `name` with a bag of one order, byCode, open shared in
    // the area of that alias (every other area closed).
    engine::WorkArea* sharedWithBag(const char* name) {
        EXPECT_TRUE(makeMoves(name)->createOrder(path(name), "byCode", "seq"));
        engine::closeAll();
        EXPECT_TRUE(engine::open(true, path(name), name, true));
        engine::WorkArea* a = engine::area(name);
        EXPECT_TRUE(a && a->addBag(path(name)));
        return a;
    }
    FaultyFileSystem faulty;
};

TEST_F(FaultTest, FailedCreateLeavesNoFile) {
    faulty.writesLeft = 0;
    EXPECT_FALSE(engine::create(path("t"), moveFields()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
    faulty.writesLeft = -1;
    platform::settings().durableCommit = true;
    faulty.failSync = true;
    EXPECT_FALSE(engine::create(path("t"), moveFields()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

TEST_F(FaultTest, FailedWritesAreAnswersAndKeepTheTableWhole) {
    auto* a = makeMoves("t", true);
    add(a, 1);
    ASSERT_TRUE(a->commit());
    faulty.writesLeft = 0;
    EXPECT_FALSE(a->append());
    EXPECT_EQ(a->lastRec(), 1);
    EXPECT_EQ(a->lockList(), (std::vector<int64_t>{}));
    faulty.writesLeft = -1;
    ASSERT_TRUE(a->goTo(1));
    ASSERT_TRUE(a->lockRecord(1));
    ASSERT_TRUE(a->put("seq", Value(2)));
    faulty.writesLeft = 0;
    EXPECT_FALSE(a->commit());
    EXPECT_FALSE(a->unlockRecord(1)) << "the change is not written: the lock stays";
    faulty.writesLeft = -1;
    EXPECT_TRUE(a->unlockRecord(1));
    a->goTo(1);
    EXPECT_EQ(a->get("seq"), Value(2));
    platform::settings().durableCommit = true;
    faulty.failSync = true;
    EXPECT_FALSE(a->commit());
    faulty.failSync = false;
    EXPECT_TRUE(a->commit());
}

TEST_F(FaultTest, RefusedLocksAreAnswers) {
    auto* a = makeMoves("t", true);
    add(a, 1);
    a->unlockAll();
    faulty.refuseLocks = true;
    EXPECT_FALSE(a->lockRecord(1));
    EXPECT_FALSE(a->lockFile());
    engine::setLockWaitMs(20);
    platform::ErrorTrap trap;
    EXPECT_FALSE(a->append());
    EXPECT_TRUE(trap.caught());
    EXPECT_EQ(trap.last().genCode, 40);
    EXPECT_EQ(a->lastRec(), 1);
}

// A durable commit syncs the files written since their last sync and no
// other; closing syncs what no commit synced.
TEST_F(FaultTest, SyncsFollowWrites) {
    platform::settings().durableCommit = true;
    auto* a = sharedWithBag("t");
    add(a, 1);
    faulty.keepLog = true;
    ASSERT_TRUE(a->commit());
    EXPECT_EQ(faulty.log, QStringList({"sync t.dbf", "sync t.ntx"}));
    faulty.log.clear();
    ASSERT_TRUE(a->commit());  // nothing written since
    a->goTop();
    a->skip();
    ASSERT_TRUE(a->commit());
    EXPECT_EQ(faulty.log, QStringList());
    a->goTop();
    ASSERT_TRUE(a->put("name", Value(QString("no key"))));  // the order keeps its entry
    ASSERT_TRUE(a->commit());
    EXPECT_EQ(faulty.log, QStringList({"sync t.dbf"}));
    faulty.log.clear();
    ASSERT_TRUE(a->put("seq", Value(int64_t(7))));
    ASSERT_TRUE(a->skip(0));  // written, not committed
    EXPECT_EQ(faulty.log, QStringList());
    ASSERT_TRUE(engine::close(a->number()));
    EXPECT_EQ(faulty.log, QStringList({"sync t.dbf", "sync t.ntx"}));
}

// In a sync batch commits write but do not sync; the end syncs every file
// written, in the order each was first written, also the files of a work
// area closed meanwhile, whose locks went at the close. Batches nest.
TEST_F(FaultTest, ABatchSyncsAtItsEndInTheOrderTheFilesWereFirstWritten) {
    platform::settings().durableCommit = true;
    ASSERT_TRUE(makeMoves("b")->createOrder(path("b"), "byCode", "seq"));
    engine::closeAll();
    makeMoves("a", true);
    ASSERT_TRUE(engine::open(true, path("b"), "b", true));
    auto* b = engine::area("b");
    ASSERT_TRUE(b->addBag(path("b")));
    faulty.keepLog = true;
    engine::beginSyncBatch();
    engine::beginSyncBatch();
    const int64_t r = add(b, 1);
    ASSERT_TRUE(b->commit());
    auto* a = engine::area("a");
    add(a, 1);
    ASSERT_TRUE(a->commit());
    EXPECT_TRUE(engine::endSyncBatch());  // the inner one
    ASSERT_TRUE(engine::close(b->number()));
    EXPECT_EQ(faulty.log, QStringList());
    // The record b's area held is free before the batch ends.
    ASSERT_TRUE(engine::open(true, path("b"), "c", true));
    EXPECT_TRUE(engine::area("c")->lockRecord(r));
    EXPECT_TRUE(engine::endSyncBatch());
    EXPECT_EQ(faulty.log, QStringList({"sync b.dbf", "sync b.ntx", "sync a.dbf"}));
    faulty.log.clear();
    ASSERT_TRUE(a->commit());
    EXPECT_EQ(faulty.log, QStringList()) << "synced by the batch";
}

// A sync refused at a batch's end: the answer is false, the files after it
// are not synced, and a file still open is synced by its next commit.
TEST_F(FaultTest, ARefusedSyncEndsTheBatchFalseAndLeavesTheLaterFiles) {
    platform::settings().durableCommit = true;
    auto* a = makeMoves("a", true);
    auto* b = makeMoves("b", true);
    faulty.keepLog = true;
    engine::beginSyncBatch();
    add(a, 1);
    ASSERT_TRUE(a->commit());
    add(b, 1);
    ASSERT_TRUE(b->commit());
    faulty.failSync = true;
    EXPECT_FALSE(engine::endSyncBatch());
    EXPECT_EQ(faulty.log, QStringList({"sync a.dbf"}));
    faulty.failSync = false;
    faulty.log.clear();
    ASSERT_TRUE(b->commit());
    ASSERT_TRUE(a->commit());
    EXPECT_EQ(faulty.log, QStringList({"sync b.dbf", "sync a.dbf"}));
}

// The last writes and syncs of a close are never dropped: a change not yet
// written, the header's date, a sync refused. The failure is raised (generic
// 19, naming the table) and the close answers false with the area gone and
// its locks free; a handler that mends the fault and retries gets the close
// done whole. Closing the bags is answered for the same way (no retry).
TEST_F(FaultTest, FailuresAtCloseAreRaised) {
    const struct {
        const char* what;
        const char* reason;
        void (*arrange)(engine::WorkArea* a, FaultyFileSystem& fs);
    } cases[] = {
        {"a change not yet written", "cannot write record 1",
         [](engine::WorkArea* a, FaultyFileSystem& fs) {
             ASSERT_TRUE(a->put("seq", Value(5)));
             fs.writesLeft = 0;
         }},
        {"the header's date", "the header's date",
         [](engine::WorkArea* a, FaultyFileSystem& fs) {
             ASSERT_TRUE(a->put("seq", Value(5)));
             ASSERT_TRUE(a->skip(0));  // written; the date is stamped at the close
             fs.refuseWritesTo = "t.dbf";
         }},
        {"a sync refused", "cannot sync",
         [](engine::WorkArea* a, FaultyFileSystem& fs) {
             platform::settings().durableCommit = true;
             ASSERT_TRUE(a->put("seq", Value(5)));
             ASSERT_TRUE(a->skip(0));  // written, not synced
             fs.failSync = true;
         }},
    };
    for (const auto& c : cases) {
        for (const bool retry : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (retry ? ", retried" : ""));
            platform::settings().durableCommit = false;
            auto* a = makeMoves("t", true);
            add(a, 1);
            engine::closeAll();
            {
                QFile f(path("t.dbf"));  // last written in 1999: the close stamps today
                ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(1) && f.putChar(char(99)));
            }
            ASSERT_TRUE(engine::open(true, path("t"), "t", true));
            a = engine::area("t");
            ASSERT_TRUE(a->goTo(1) && a->lockRecord(1));
            c.arrange(a, faulty);
            std::vector<platform::ErrorRecord> raised;
            const auto previous = platform::setErrorHandler([&](platform::ErrorRecord& e) {
                raised.push_back(e);
                if (!retry) return Value(false);
                faulty.writesLeft = -1;
                faulty.refuseWritesTo.clear();
                faulty.failSync = false;
                return Value(true);
            });
            const int number = a->number();
            const bool closed = engine::close(number);
            platform::setErrorHandler(previous);
            faulty.writesLeft = -1;
            faulty.refuseWritesTo.clear();
            faulty.failSync = false;
            EXPECT_EQ(closed, retry);
            EXPECT_EQ(engine::area(number), nullptr);
            ASSERT_EQ(raised.size(), size_t(1));
            EXPECT_EQ(raised[0].genCode, platform::gencode::kWrite);
            EXPECT_TRUE(raised[0].canRetry && raised[0].canDefault);
            EXPECT_TRUE(raised[0].fileName.endsWith("t.dbf")) << raised[0].fileName.toStdString();
            EXPECT_TRUE(raised[0].description.contains(c.reason)) << raised[0].description.toStdString();
            ASSERT_TRUE(engine::open(true, path("t"), "t", true));
            a = engine::area("t");
            EXPECT_TRUE(a->lockRecord(1)) << "the closed area kept its lock";
            if (retry) {
                EXPECT_EQ(a->get("seq"), Value(5));
                EXPECT_EQ(a->lastUpdate(), platform::Date::today());
            }
            engine::closeAll();
        }
    }
    platform::settings().durableCommit = true;
    auto* b = sharedWithBag("b");
    add(b, 1);
    ASSERT_TRUE(b->skip(0));
    faulty.failSync = true;
    testsupport::ErrorCapture errors;
    b->clearBags();
    faulty.failSync = false;
    ASSERT_EQ(errors.errors.size(), size_t(1));
    EXPECT_EQ(errors.errors[0].genCode, platform::gencode::kWrite);
    EXPECT_FALSE(errors.errors[0].canRetry);
    EXPECT_TRUE(errors.errors[0].description.contains("b.ntx: cannot sync"))
        << errors.errors[0].description.toStdString();
}

// A work area still open as its process ends closes after main: a failure
// of its last writes is told on standard error, not dropped.
TEST_F(FaultTest, AnAreaLeftOpenAtTheEndTellsAFailedClose) {
    add(makeMoves("t", true), 1);
    engine::closeAll();
    QProcess helper;
    helper.start(QStringLiteral(ENGINE_HELPER), {"exitopen", path("t.dbf"), "1"});
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.readAllStandardOutput().trimmed(), QByteArray("CHANGED"));
    const QByteArray told = helper.readAllStandardError();
    EXPECT_TRUE(told.contains("close of") && told.contains("t.dbf failed: ") && told.contains("cannot write record 1"))
        << told.toStdString();
}

// A pack and a bag build write a new file and, with durable commits, sync
// it before its name replaces the old one and the folder after; without
// them they sync nothing (a process killed part-way needs no sync to leave
// the old file or the new one whole).
TEST_F(FaultTest, ReplacedFilesAreSyncedBeforeTheRenameWhenDurable) {
    for (const bool durable : {true, false}) {
        SCOPED_TRACE(durable ? "durable" : "not durable");
        const char* table = durable ? "d" : "n";
        engine::closeAll();
        auto* a = makeMoves(table);
        ASSERT_TRUE(a->createOrder(path(table), "byCode", "seq"));
        for (int i = 1; i <= 3; ++i) add(a, i);
        a->goTo(2);
        ASSERT_TRUE(a->deleteRecord());
        ASSERT_TRUE(a->commit());
        platform::settings().durableCommit = durable;
        faulty.log.clear();
        faulty.keepLog = true;
        ASSERT_TRUE(a->pack());
        ASSERT_TRUE(a->createOrder(path(table), "byName", "name"));
        faulty.keepLog = false;
        const QString log = faulty.log.join(", ");
        int renames = 0;
        for (int i = 0; i < faulty.log.size(); ++i) {
            if (!faulty.log[i].startsWith("rename ")) continue;
            ++renames;
            const bool synced = faulty.log.mid(0, i).contains("sync " + faulty.log[i].mid(7));
            EXPECT_EQ(synced, durable) << log.toStdString();
            EXPECT_EQ(faulty.log.value(i + 1) == "syncdir", durable) << log.toStdString();
        }
        EXPECT_EQ(renames, 3);  // the table and the bag by the pack, the bag again
        if (!durable) {
            EXPECT_TRUE(faulty.log.filter("sync").isEmpty()) << log.toStdString();
        }
        EXPECT_EQ(walk(a), (std::vector<int64_t>{1, 2}));
        // With durable commits a refused sync keeps the old table.
        platform::settings().durableCommit = true;
        faulty.failSync = true;
        a->goTo(1);
        ASSERT_TRUE(a->deleteRecord());
        EXPECT_FALSE(a->pack());
        faulty.failSync = false;
        EXPECT_EQ(a->lastRec(), 2);
        platform::settings().durableCommit = false;
    }
}

}  // namespace
