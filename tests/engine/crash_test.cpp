// Damage and crashes: orders that disagree with their table are raised, never
// walked in a loop or ended in silence, and the check at start rebuilds them;
// a writer killed at random points and a pack killed part-way leave tables
// whose orders the check makes whole again.
#include "engine_test_support.h"
#include "tests/support/error_capture.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/helper_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace enginetest {
namespace {

using engine::OrderCheck;

constexpr const char* kCondition = "!DELETED()";

uint16_t le16(const QByteArray& b, int at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
void put16(QByteArray& b, int at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

class CrashTest : public EngineTest {
protected:
    // The moves table with n records (seq 1..n, name "N<n % 7>") and the bag
    // "moves.ntx" holding BYSEQ on seq and BYNAME on name, both !DELETED().
    void makeIndexed(int n) {
        auto* a = makeMoves("moves", false);
        for (int i = 1; i <= n; ++i) add(a, i, QString("N%1").arg(i % 7));
        ASSERT_TRUE(a->setOrderCondition(kCondition));
        ASSERT_TRUE(a->createOrder(path("moves"), "BYSEQ", "seq"));
        ASSERT_TRUE(a->setOrderCondition(kCondition));
        ASSERT_TRUE(a->createOrder(path("moves"), "BYNAME", "name"));
        engine::closeAll();
    }
    engine::WorkArea* openIndexed(bool shared = true) {
        EXPECT_TRUE(engine::open(true, path("moves"), "m", shared)) << engine::lastError().toStdString();
        engine::WorkArea* a = engine::area("m");
        EXPECT_TRUE(a && a->addBag(path("moves"))) << engine::lastError().toStdString();
        return a;
    }
    // Walks the focused order from the top, at most `limit` steps. `ended`
    // tells whether the walk reached the end by itself.
    static std::vector<int64_t> boundedWalk(engine::WorkArea* a, size_t limit, bool* ended) {
        std::vector<int64_t> seen;
        for (a->goTop(); !a->eof() && seen.size() < limit; a->skip()) seen.push_back(a->recno());
        *ended = a->eof();
        return seen;
    }
    // Every order walks each live record once, in key order, and nothing else.
    void expectOrdersWhole(const char* when) {
        testsupport::ErrorCapture errors;
        engine::WorkArea* a = openIndexed(true);
        ASSERT_TRUE(a);
        std::set<int64_t> live;
        a->setFocus(Value(0));
        for (a->goTop(); !a->eof(); a->skip())
            if (!a->deleted()) live.insert(a->recno());
        for (const char* order : {"BYSEQ", "BYNAME"}) {
            a->setFocus(Value(order));
            bool ended = false;
            std::vector<int64_t> seen;
            Value previous;
            for (a->goTop(); !a->eof() && seen.size() <= live.size(); a->skip()) {
                const Value key = a->orderInfo(engine::OrderInfoItem::KeyValue);
                if (!seen.empty()) {
                    EXPECT_FALSE(key < previous) << when << " " << order << " out of key order";
                }
                previous = key;
                seen.push_back(a->recno());
            }
            ended = a->eof();
            EXPECT_TRUE(ended) << when << " " << order << " walk did not end";
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(seen, std::vector<int64_t>(live.begin(), live.end())) << when << " " << order;
        }
        EXPECT_TRUE(errors.errors.empty()) << when << ": " << errors.errors.front().description.toStdString();
        engine::closeAll();
    }
    static QString helperProgram() { return QStringLiteral(ENGINE_HELPER); }
    // Each kind of write that makes a new file under a temporary name: a
    // create, an order build and a pack of the moves table.
    std::vector<std::pair<const char*, std::function<bool()>>> temporaryFileMakers() {
        return {
            {"create", [this] { return engine::create(path("t"), moveFields()); }},
            {"order build",
             [this] {
                 engine::WorkArea* a = openIndexed(false);
                 return a && a->createOrder(path("moves"), "BYDAY", "day");
             }},
            {"pack",
             [this] {
                 engine::WorkArea* a = openIndexed(false);
                 return a && a->pack();
             }},
        };
    }
};

// Hand-made damage: each kind is raised with the table and the order named,
// the walk ends, and the check rebuilds the bag so that walks are whole again.
TEST_F(CrashTest, DamagedOrderIsRaisedThenRebuiltByTheCheck) {
    const struct {
        const char* what;
        void (*damage)(const QString& dbf, const QString& ntx);
    } cases[] = {
        {"key changed in the table",
         [](const QString& dbf, const QString&) {
             QByteArray b = readAll(dbf);
             const int header = le16(b, 8), length = le16(b, 10);
             b.replace(header + 149 * length + 1, 8, "   99999");  // record 150's seq
             writeAll(dbf, b);
         }},
        {"item count of a page damaged",
         [](const QString&, const QString& ntx) {
             QByteArray b = readAll(ntx);
             put16(b, 2048, 0xFFFF);  // the first leaf of BYSEQ (pages follow the two headers)
             writeAll(ntx, b);
         }},
        {"record number past the last record",
         [](const QString&, const QString& ntx) {
             QByteArray b = readAll(ntx);
             const int slot = 2048 + le16(b, 2048 + 2 + 2 * 3);  // fourth item of the first leaf
             put32(b, slot + 4, 99999);
             writeAll(ntx, b);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeIndexed(300);
        c.damage(path("moves.dbf"), path("moves.ntx"));
        {
            testsupport::ErrorCapture errors;
            engine::WorkArea* a = openIndexed(true);
            ASSERT_TRUE(a);
            a->setFocus(Value("BYSEQ"));
            bool ended = false;
            const auto seen = boundedWalk(a, 1000, &ended);
            EXPECT_TRUE(ended);
            EXPECT_LT(seen.size(), size_t(300)) << "the walk went on past the damage";
            ASSERT_FALSE(errors.errors.empty()) << "the damage ended the walk in silence";
            const platform::ErrorRecord& e = errors.errors.front();
            EXPECT_EQ(e.genCode, platform::gencode::kCorruption);
            EXPECT_TRUE(e.description.contains("BYSEQ") && e.description.contains("moves.dbf"))
                << e.description.toStdString();
            engine::closeAll();
        }
        EXPECT_EQ(engine::repairOrders(path("moves.dbf"), path("moves.ntx")), OrderCheck::Rebuilt)
            << engine::lastError().toStdString();
        expectOrdersWhole(c.what);
        EXPECT_EQ(engine::repairOrders(path("moves.dbf"), path("moves.ntx")), OrderCheck::Consistent);
        engine::closeAll();
        QFile::remove(path("moves.dbf"));
        QFile::remove(path("moves.ntx"));
    }
}

// A record whose entry disagrees with it is refused a change (raised, nothing
// written) instead of gaining a second entry.
TEST_F(CrashTest, ChangeOfARecordWithoutItsEntryLeavesNoSecondEntry) {
    makeIndexed(300);
    QByteArray b = readAll(path("moves.dbf"));
    const int header = le16(b, 8), length = le16(b, 10);
    b.replace(header + 149 * length + 1, 8, "   99999");
    writeAll(path("moves.dbf"), b);
    {
        testsupport::ErrorCapture errors;
        engine::WorkArea* a = openIndexed(true);
        ASSERT_TRUE(a->goTo(150) && a->lockRecord(150));
        ASSERT_TRUE(a->put("seq", Value(777777)));
        EXPECT_FALSE(a->commit());
        ASSERT_EQ(errors.errors.size(), size_t(1));
        EXPECT_EQ(errors.errors.front().genCode, platform::gencode::kCorruption);
        a->unlockAll();
        a->setFocus(Value("BYSEQ"));
        EXPECT_FALSE(a->seek(Value(777777))) << "the refused change reached the order";
        engine::closeAll();
        EXPECT_EQ(errors.errors.size(), size_t(1)) << "the refused change was tried again";
    }
    EXPECT_EQ(readAll(path("moves.dbf")).mid(header + 149 * length + 1, 8), QByteArray("   99999"));
    EXPECT_EQ(engine::repairOrders(path("moves.dbf"), path("moves.ntx")), OrderCheck::Rebuilt);
    expectOrdersWhole("after the rebuild");
}

// The check needs exclusive use: while another process has the table open it
// leaves the bag alone; a bag it cannot read at all is a failure.
TEST_F(CrashTest, CheckLeavesATableInUseAlone) {
    makeIndexed(50);
    {
        QProcess other;
        other.start(helperProgram(), {"open", path("moves.dbf"), "shared"});
        ASSERT_TRUE(other.waitForReadyRead(30000));
        ASSERT_EQ(other.readLine().trimmed(), QByteArray("HELD"));
        EXPECT_EQ(engine::repairOrders(path("moves.dbf"), path("moves.ntx")), OrderCheck::InUse);
        other.closeWriteChannel();
        other.waitForFinished(10000);
    }
    writeAll(path("moves.ntx"), QByteArray(4096, '\0'));
    EXPECT_EQ(engine::repairOrders(path("moves.dbf"), path("moves.ntx")), OrderCheck::Failed);
}

// A writer doing appends, key changes and deletes is killed with SIGKILL at a
// random point, round after round. Before the check every walk ends (an
// error may be raised); after it every order holds each live record once.
// Five rounds a test, on a table of its own, which ctest runs side by side.
class KilledAtRandomTest : public CrashTest, public ::testing::WithParamInterface<int> {};

TEST_P(KilledAtRandomTest, WriterKilledAtRandomPointsLeavesOrdersTheCheckMakesWhole) {
    makeIndexed(200);
    QRandomGenerator rng(20 + GetParam());
    int rebuilt = 0;
    for (int round = 5 * GetParam(); round < 5 * GetParam() + 5; ++round) {
        SCOPED_TRACE(round);
        QProcess writer;
        writer.start(helperProgram(), {"churn", path("moves.dbf"), path("moves.ntx"), QString::number(round + 1)});
        ASSERT_TRUE(writer.waitForStarted(30000));
        const int ops = 5 + int(rng.bounded(400));
        int seen = 0;
        QByteArray line;
        QDeadlineTimer deadline(60000);
        while (seen < ops && !deadline.hasExpired()) {
            if (!writer.canReadLine() && !writer.waitForReadyRead(int(deadline.remainingTime()))) break;
            while (writer.canReadLine() && seen < ops) {
                line = writer.readLine();
                if (line.startsWith("OP ")) ++seen;
                else ASSERT_EQ(line.trimmed(), QByteArray("READY"));
            }
        }
        ASSERT_EQ(seen, ops) << "the writer stopped early: " << writer.exitCode() << " "
                             << writer.readAllStandardError().toStdString();
        writer.kill();  // SIGKILL, in the middle of whatever it does
        ASSERT_TRUE(writer.waitForFinished(30000));
        {
            testsupport::ErrorCapture errors;
            engine::WorkArea* a = openIndexed(true);
            ASSERT_TRUE(a);
            const size_t limit = size_t(a->lastRec()) + 10;
            for (const char* order : {"BYSEQ", "BYNAME"}) {
                a->setFocus(Value(order));
                bool ended = false;
                boundedWalk(a, limit, &ended);
                EXPECT_TRUE(ended) << order << ": the walk did not end";
            }
            engine::closeAll();
        }
        const OrderCheck found = engine::repairOrders(path("moves.dbf"), path("moves.ntx"));
        ASSERT_TRUE(found == OrderCheck::Consistent || found == OrderCheck::Rebuilt) << engine::lastError().toStdString();
        rebuilt += found == OrderCheck::Rebuilt;
        expectOrdersWhole("after the check");
    }
    RecordProperty("rebuilt", rebuilt);
}

INSTANTIATE_TEST_SUITE_P(Rounds, KilledAtRandomTest, ::testing::Range(0, 4), [](const ::testing::TestParamInfo<int>& i) {
    return "rounds_" + std::to_string(5 * i.param + 1) + "_to_" + std::to_string(5 * i.param + 5);
});

// Readers walk both orders while another process appends, changes keys and
// deletes without pause. A reader working from its cache meets records
// changed under it; none of that is taken for damage: no error is raised,
// every walk ends, and keys come in order.
TEST_F(CrashTest, ReadersWalkingWhileAnotherProcessWritesMeetNoDamage) {
    makeIndexed(300);
    QProcess writer;
    writer.start(helperProgram(), {"churn", path("moves.dbf"), path("moves.ntx"), "7"});
    ASSERT_TRUE(writer.waitForStarted(30000));
    ASSERT_TRUE(writer.waitForReadyRead(30000));
    testsupport::ErrorCapture errors;
    engine::WorkArea* a = openIndexed(true);
    ASSERT_TRUE(a);
    int walks = 0, outOfOrder = 0, unended = 0;
    for (; walks < 400 && errors.errors.empty(); ++walks) {
        const bool bySeq = walks % 2 == 0;
        a->setFocus(Value(bySeq ? "BYSEQ" : "BYNAME"));
        Value previous;
        size_t steps = 0;
        for (a->goTop(); !a->eof() && steps < 100000; a->skip(), ++steps) {
            const Value key = a->get(bySeq ? "seq" : "name");
            if (!previous.isNil() && key < previous) ++outOfOrder;
            previous = key;
        }
        unended += !a->eof();
    }
    writer.kill();
    writer.waitForFinished(30000);
    EXPECT_TRUE(errors.errors.empty()) << "walk " << walks << ": "
                                       << platform::describeError(errors.errors.front()).toStdString();
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(unended, 0);
}

// A table cut short by another program while it is mapped: reading a record
// past the new end is a failed read, not a crash.
TEST_F(CrashTest, TableCutShortUnderAMappedReadIsAFailedRead) {
    makeIndexed(2000);
    engine::WorkArea* a = openIndexed(true);
    ASSERT_TRUE(a);
    a->setFocus(Value(0));
    for (int r = 1; r <= 40; ++r) ASSERT_TRUE(a->goTo(r));  // mapped by now
    ASSERT_TRUE(a->goTo(2000));
    QFile f(path("moves.dbf"));
    ASSERT_TRUE(f.resize(4096));  // the header still counts 2000 records
    testsupport::ErrorCapture errors;
    EXPECT_FALSE(a->goTo(1999));
    EXPECT_TRUE(engine::lastError().contains("cannot read record 1999")) << engine::lastError().toStdString();
    EXPECT_TRUE(a->goTo(3));
    EXPECT_EQ(a->get("seq"), Value(3));
    QFile bag(path("moves.ntx"));
    ASSERT_TRUE(bag.resize(0));
    a->setFocus(Value("BYSEQ"));
    EXPECT_FALSE(a->seek(Value(5)));  // the mapped header is gone too
}

// A table cut short by another process inside its last page, while it is
// open here: the records the file no longer holds whole are failed reads,
// through the mapping as through pread, never records of NUL bytes; going
// to one, or the natural walk meeting the first of them, raises the damage
// of the table (as an ordered walk does) and leaves the reason. An
// exclusive table, cut against the rules, is read through the mapping too
// (what it read before the mapping is trusted: nobody else may write it).
TEST_F(CrashTest, TableCutShortInsideItsLastPageIsAFailedReadOnBothPaths) {
    for (const int run : {0, 1, 3}) {
        const bool mapped = run & 1, shared = run < 2;
        SCOPED_TRACE(std::string(mapped ? "mapped" : "pread") + (shared ? ", shared" : ", exclusive"));
        makeIndexed(50);  // 48-byte records: the whole table lies in its first page
        engine::WorkArea* a = openIndexed(shared);
        ASSERT_TRUE(a);
        a->setFocus(Value(0));
        if (mapped) {
            for (int r = 1; r <= 20; ++r) ASSERT_TRUE(a->goTo(r));
        }
        const QByteArray bytes = readAll(path("moves.dbf"));
        const int header = le16(bytes, 8), length = le16(bytes, 10);
        QProcess cutter;  // record 49 loses its second half, record 50 all of it
        cutter.start(helperProgram(), {"cut", path("moves.dbf"), QString::number(header + 48 * length + length / 2)});
        ASSERT_TRUE(cutter.waitForFinished(30000));
        ASSERT_EQ(cutter.readAllStandardOutput().trimmed(), QByteArray("DONE"));
        testsupport::ErrorCapture errors;
        for (const int r : {50, 49}) {
            EXPECT_FALSE(a->goTo(r)) << r;
            EXPECT_TRUE(a->eof());
            EXPECT_TRUE(engine::lastError().contains(QString("cannot read record %1").arg(r)))
                << engine::lastError().toStdString();
        }
        ASSERT_TRUE(a->goTo(48));
        EXPECT_EQ(a->get("seq"), Value(48));
        EXPECT_EQ(walk(a).size(), size_t(48));
        EXPECT_TRUE(engine::lastError().contains("cannot read record 49")) << engine::lastError().toStdString();
        EXPECT_FALSE(a->goBottom());
        ASSERT_EQ(errors.errors.size(), size_t(4)) << "goTo(50), goTo(49), the walk, goBottom";
        for (const platform::ErrorRecord& e : errors.errors) {
            EXPECT_EQ(e.genCode, platform::gencode::kCorruption);
            EXPECT_EQ(e.subCode, 1020);
            EXPECT_EQ(e.fileName, path("moves.dbf"));
            EXPECT_TRUE(e.description.contains("moves.dbf")) << e.description.toStdString();
        }
        engine::closeAll();
        QFile::remove(path("moves.dbf"));
        QFile::remove(path("moves.ntx"));
    }
}

// A natural walk in another process that has the table open, over a table
// a third process cut short, raises the damage instead of ending early in
// silence.
TEST_F(CrashTest, NaturalWalkInAnotherProcessOverACutTableRaises) {
    makeIndexed(50);
    const QByteArray bytes = readAll(path("moves.dbf"));
    const int header = le16(bytes, 8), length = le16(bytes, 10);
    testsupport::HelperProcess walker(helperProgram(), {"walk", path("moves.dbf")});
    ASSERT_EQ(walker.line(), "READY");
    testsupport::HelperProcess cutter(helperProgram(),
                                      {"cut", path("moves.dbf"), QString::number(header + 30 * length)});
    ASSERT_EQ(cutter.line(), "DONE");
    walker.send("go");
    EXPECT_EQ(walker.line().toStdString(), "WALKED 30 RAISED 1");
}

// The start check of the records: whatever an append cut short left past
// the header's count is cut away, with the end-of-file mark put back; a live
// record its writer never writes (a key of 0) is marked deleted, never
// removed, and a deleted one is left alone; the check of the orders then
// makes them whole. A table another process has open is left as it is.
TEST_F(CrashTest, StartCheckCutsWhatLiesPastTheCountAndMarksRefusedRecords) {
    const struct {
        const char* what;
        QByteArray (*past)(const QByteArray& record);  // what follows the last record
        int64_t cut;
    } cases[] = {
        {"a record torn over the end-of-file mark", [](const QByteArray& r) { return r.left(20); }, 20},
        {"a whole record, the count not raised", [](const QByteArray& r) { return r + char(0x1A); }, 49},
        {"the end-of-file mark missing", [](const QByteArray&) { return QByteArray(); }, 0},
        {"nothing", [](const QByteArray&) { return QByteArray(1, char(0x1A)); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeIndexed(6);
        {
            engine::WorkArea* a = openIndexed(false);
            ASSERT_TRUE(a->goTo(3) && a->put("seq", Value(0)));  // record 3: what no writer writes
            ASSERT_TRUE(a->goTo(5) && a->put("seq", Value(0)) && a->deleteRecord());
            engine::closeAll();
        }
        const QByteArray whole = readAll(path("moves.dbf"));
        const int header = le16(whole, 8), length = le16(whole, 10);
        QByteArray damaged = whole.left(header + 6 * length);
        damaged.append(c.past(whole.mid(header, length)));
        writeAll(path("moves.dbf"), damaged);

        const engine::RecordRepair r = engine::repairRecords(path("moves.dbf"), "seq = 0");
        EXPECT_EQ(r.status, engine::RecordRepair::Status::Checked) << engine::lastError().toStdString();
        EXPECT_EQ(r.cutBytes, c.cut);
        EXPECT_EQ(r.endMarkRestored, damaged != whole);
        EXPECT_EQ(r.refused, std::vector<int64_t>{3});
        QByteArray expected = whole;
        expected[header + 2 * length] = '*';
        EXPECT_EQ(readAll(path("moves.dbf")), expected);
        EXPECT_EQ(engine::repairOrders(path("moves.dbf"), path("moves.ntx")), OrderCheck::Rebuilt);
        expectOrdersWhole(c.what);
        EXPECT_EQ(engine::repairRecords(path("moves.dbf"), "seq = 0").refused, std::vector<int64_t>{})
            << "a record marked once is left alone";
        QFile::remove(path("moves.dbf"));
        QFile::remove(path("moves.ntx"));
    }
    makeIndexed(2);
    QByteArray damaged = readAll(path("moves.dbf"));
    damaged.append("torn");
    writeAll(path("moves.dbf"), damaged);
    QProcess other;
    other.start(helperProgram(), {"open", path("moves.dbf"), "shared"});
    ASSERT_TRUE(other.waitForReadyRead(30000));
    ASSERT_EQ(other.readLine().trimmed(), QByteArray("HELD"));
    EXPECT_EQ(engine::repairRecords(path("moves.dbf"), "seq = 0").status, engine::RecordRepair::Status::InUse);
    EXPECT_EQ(readAll(path("moves.dbf")), damaged);
    other.closeWriteChannel();
    other.waitForFinished(10000);
}

// What the start check cuts is saved in a new file beside the table, synced
// before the cut, named in the answer, and left there by the removal of
// stray files: records a lowered header count no longer holds, a record
// torn past the count. When that file cannot be made nothing is cut.
TEST_F(CrashTest, StartCheckSavesWhatItCutsBesideTheTable) {
    const struct {
        const char* what;
        uint32_t count;  // the header's count written over 6
        int tornBytes;   // bytes of a record torn past the six, in place of the mark
    } cases[] = {
        {"the header's count lowered to 3", 3, 0},
        {"a record torn past the count", 6, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeIndexed(6);
        QByteArray damaged = readAll(path("moves.dbf"));
        const int header = le16(damaged, 8), length = le16(damaged, 10);
        put32(damaged, 4, c.count);
        if (c.tornBytes) damaged.replace(header + 6 * length, 1, damaged.mid(header, c.tornBytes));
        writeAll(path("moves.dbf"), damaged);
        const QByteArray cut = damaged.mid(header + int(c.count) * length);

        testsupport::FaultyFileSystem refusing;
        refusing.refuseCreating = "moves.dbf.";
        engine::setFileSystem(&refusing);
        const engine::RecordRepair refused = engine::repairRecords(path("moves.dbf"), "");
        engine::setFileSystem(nullptr);
        EXPECT_EQ(refused.status, engine::RecordRepair::Status::Failed);
        EXPECT_TRUE(engine::lastError().contains("moves.dbf.")) << engine::lastError().toStdString();
        EXPECT_EQ(readAll(path("moves.dbf")), damaged) << "cut with nowhere to save it";
        EXPECT_EQ(QDir(dir.path()).entryList({"*.cut"}, QDir::Files), QStringList());

        const engine::RecordRepair r = engine::repairRecords(path("moves.dbf"), "");
        EXPECT_EQ(r.status, engine::RecordRepair::Status::Checked) << engine::lastError().toStdString();
        EXPECT_EQ(r.cutBytes, cut.size());
        const QFileInfo saved(r.savedIn);
        EXPECT_EQ(saved.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        EXPECT_TRUE(saved.fileName().startsWith("moves.dbf.") && saved.fileName().endsWith(".cut"))
            << r.savedIn.toStdString();
        EXPECT_EQ(readAll(r.savedIn), cut);
        EXPECT_EQ(readAll(path("moves.dbf")), damaged.left(header + int(c.count) * length) + char(0x1A));
        EXPECT_EQ(engine::removeStrayFiles(path("moves.dbf"), path("moves.ntx")), engine::Cleanup::Done);
        EXPECT_TRUE(saved.exists()) << "removed as a stray file";
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) QFile::remove(path(name));
    }
}

// A pack killed at each of its writes in turn leaves the old table or the
// packed one, never records twice; the check then makes the orders whole.
// Eight kill points a test, which ctest runs side by side; the last run
// must reach a point past the pack's last write.
class PackKilledTest : public CrashTest, public ::testing::WithParamInterface<int> {};

TEST_P(PackKilledTest, PackKilledPartWayLeavesTheOldOrTheNewTable) {
    // seq only, 9 bytes a record: 150,000 records span two 1 MB chunks.
    constexpr int kRecords = 150000;
    ASSERT_TRUE(engine::create(path("big"), {{"seq", 'N', 8, 0}}));
    ASSERT_TRUE(engine::open(true, path("big"), "b", false));
    add(engine::area("b"), 1);
    engine::closeAll();
    QByteArray pristine = readAll(path("big.dbf"));
    const int header = le16(pristine, 8);
    pristine.truncate(header);
    put32(pristine, 4, kRecords);
    std::vector<int64_t> live;
    for (int i = 1; i <= kRecords; ++i) {
        const bool gone = i % 3 == 0;
        pristine.append(gone ? '*' : ' ');
        pristine.append(QByteArray::number(i).rightJustified(8, ' '));
        if (!gone) live.push_back(i);
    }
    pristine.append(char(0x1A));
    writeAll(path("big.dbf"), pristine);
    ASSERT_TRUE(engine::open(true, path("big"), "b", false));
    ASSERT_TRUE(engine::area("b")->setOrderCondition(kCondition));
    ASSERT_TRUE(engine::area("b")->createOrder(path("big"), "BYSEQ", "seq"));
    engine::closeAll();
    const QByteArray pristineBag = readAll(path("big.ntx"));

    const int first = 8 * GetParam() + 1;
    bool finished = false;
    for (int kill = first; kill < first + 8 && !finished; ++kill) {
        SCOPED_TRACE(kill);
        writeAll(path("big.dbf"), pristine);
        writeAll(path("big.ntx"), pristineBag);
        QProcess packer;
        packer.start(helperProgram(), {"pack", path("big.dbf"), path("big.ntx"), QString::number(kill)});
        ASSERT_TRUE(packer.waitForFinished(120000));
        finished = packer.exitStatus() == QProcess::NormalExit;
        if (finished) {
            EXPECT_EQ(packer.readAllStandardOutput().trimmed(), QByteArray("DONE"));
        }

        const QByteArray now = readAll(path("big.dbf"));
        const uint32_t count = uint32_t(uint8_t(now[4])) | uint32_t(uint8_t(now[5])) << 8 |
                               uint32_t(uint8_t(now[6])) << 16 | uint32_t(uint8_t(now[7])) << 24;
        if (count == uint32_t(kRecords)) {
            EXPECT_FALSE(finished);
            EXPECT_EQ(now.mid(header), pristine.mid(header)) << "the old table was changed";
        } else {
            ASSERT_EQ(count, uint32_t(live.size())) << "neither the old nor the packed count";
            ASSERT_TRUE(engine::open(true, path("big"), "b", true));
            engine::WorkArea* a = engine::area("b");
            for (size_t i = 0; i < live.size(); i += 997) {
                ASSERT_TRUE(a->goTo(int64_t(i) + 1));
                ASSERT_EQ(a->get("seq"), Value(live[i])) << "record " << i + 1;
            }
            engine::closeAll();
        }
        const OrderCheck found = engine::repairOrders(path("big.dbf"), path("big.ntx"));
        ASSERT_TRUE(found == OrderCheck::Consistent || found == OrderCheck::Rebuilt) << engine::lastError().toStdString();
    }
    if (first + 8 > 40) {
        EXPECT_TRUE(finished) << "the pack never ran to its end";
    }
}

INSTANTIATE_TEST_SUITE_P(Points, PackKilledTest, ::testing::Range(0, 5), [](const ::testing::TestParamInfo<int>& i) {
    return "kills_" + std::to_string(8 * i.param + 1) + "_to_" + std::to_string(8 * i.param + 8);
});

// A bag whose order definitions cannot all be read is not rebuilt from part
// of them (an order dropped, or the first one copied into the places of
// the others): the check against its own definitions fails and leaves it as
// it is; the check against the definitions its table's owner gives
// rebuilds it with exactly those orders.
TEST_F(CrashTest, BagWithUnreadableDefinitionsIsRebuiltOnlyFromTheGivenOnes) {
    const std::vector<engine::OrderDefinition> defined = {{"BYSEQ", "seq", kCondition}, {"BYNAME", "name", kCondition}};
    const struct {
        const char* what;
        void (*damage)(QByteArray& ntx);
        const char* reason;
    } cases[] = {
        {"directory claiming 200 orders", [](QByteArray& b) { put16(b, 776, 200); }, "damaged order directory"},
        {"second order header past the end", [](QByteArray& b) { put32(b, 784, 0x100000); },
         "order header outside the file"},
        {"second order header overwritten",
         [](QByteArray& b) {
             const int at = int(uint8_t(b[784]) | uint8_t(b[785]) << 8 | uint8_t(b[786]) << 16);
             b.replace(at, 1024, QByteArray(1024, '\xEE'));
         },
         "not an NTX header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeIndexed(120);
        QByteArray bag = readAll(path("moves.ntx"));
        c.damage(bag);
        writeAll(path("moves.ntx"), bag);

        EXPECT_EQ(engine::repairOrders(path("moves.dbf"), path("moves.ntx")), OrderCheck::Failed);
        EXPECT_EQ(readAll(path("moves.ntx")), bag) << "rebuilt from part of its definitions";

        QString why;
        EXPECT_EQ(engine::repairOrders(path("moves.dbf"), path("moves.ntx"), defined, &why), OrderCheck::Rebuilt);
        EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
        ASSERT_TRUE(engine::open(true, path("moves"), "m", true));
        ASSERT_TRUE(engine::area("m")->addBag(path("moves")));
        EXPECT_EQ(engine::area("m")->orderInfo(engine::OrderInfoItem::Count), Value(2));
        engine::closeAll();
        expectOrdersWhole(c.what);
        QFile::remove(path("moves.dbf"));
        QFile::remove(path("moves.ntx"));
    }
}

// A pack killed part-way (SIGKILL) leaves its new file beside the table.
// While another process has the table open the file stays (a pack may be
// under way); once the table is held alone it goes, with a bag's left-over,
// and nothing else of the folder.
TEST_F(CrashTest, StrayFilesOfAKilledPackGoOnlyWhenTheTableIsHeldAlone) {
    makeIndexed(3000);
    const auto strays = [this] { return QDir(dir.path()).entryList({"*.tmp"}, QDir::Files, QDir::Name); };
    QProcess packer;
    packer.start(helperProgram(), {"pack", path("moves.dbf"), path("moves.ntx"), "1"});
    ASSERT_TRUE(packer.waitForFinished(60000));
    ASSERT_EQ(packer.exitStatus(), QProcess::CrashExit) << "the pack was not killed";
    const QStringList leftByPack = strays();
    ASSERT_EQ(leftByPack.size(), 1);
    EXPECT_TRUE(leftByPack.front().startsWith("moves.dbf.")) << leftByPack.front().toStdString();
    writeAll(path("moves.ntx.4242-7.tmp"), QByteArray(1024, '\0'));
    const QStringList others = {"moves.dbf.notes.tmp", "other.dbf.4242-1.tmp", "moves.dbf.4242-1.tmp.keep"};
    for (const QString& name : others) writeAll(path(name), "x");

    QStringList removed;
    {
        testsupport::HelperProcess holder(helperProgram(), {"open", path("moves.dbf"), "shared"});
        ASSERT_EQ(holder.line(), "HELD");
        QStringList kept;
        EXPECT_EQ(engine::removeStrayFiles(path("moves.dbf"), path("moves.ntx"), &removed, &kept),
                  engine::Cleanup::InUse);
        EXPECT_TRUE(removed.isEmpty());
        kept.sort();
        const QString reason = ": kept, as another work area or process has the table open";
        EXPECT_EQ(kept, QStringList({path(leftByPack.front()) + reason, path("moves.ntx.4242-7.tmp") + reason}));
        EXPECT_TRUE(strays().contains(leftByPack.front()));
        EXPECT_TRUE(strays().contains("moves.ntx.4242-7.tmp"));
    }
    EXPECT_EQ(engine::removeStrayFiles(path("moves.dbf"), path("moves.ntx"), &removed), engine::Cleanup::Done)
        << engine::lastError().toStdString();
    removed.sort();
    EXPECT_EQ(removed, QStringList({path(leftByPack.front()), path("moves.ntx.4242-7.tmp")}));
    for (const QString& name : others) EXPECT_TRUE(QFile::exists(path(name))) << name.toStdString();
    EXPECT_FALSE(strays().contains(leftByPack.front()));
    EXPECT_FALSE(strays().contains("moves.ntx.4242-7.tmp"));
    // The old table is whole: the pack never reached its rename.
    EXPECT_EQ(engine::repairOrders(path("moves.dbf"), path("moves.ntx")), OrderCheck::Consistent);
}

// A missing table has no pack or build under way: what a killed process
// left beside it goes, also under this process's own number, while the file
// a create in another process is writing stays until it is in place.
TEST_F(CrashTest, StrayFilesOfAMissingTableGoButNotOneBeingWritten) {
    const auto strays = [this] { return QDir(dir.path()).entryList({"*.tmp"}, QDir::Files, QDir::Name); };
    const QString pid = QString::number(::getpid());
    const QStringList left = {path("moves.dbf." + pid + "-1.tmp"), path("moves.ntx." + pid + "-2.tmp")};
    for (const QString& p : left) writeAll(p, "x");
    testsupport::HelperProcess maker(helperProgram(), {"make", path("moves.dbf")});
    const QString writing = maker.line();
    ASSERT_TRUE(writing.startsWith("WRITING moves.dbf.")) << writing.toStdString();
    const QString live = writing.section(' ', 1);

    QStringList removed, kept;
    EXPECT_EQ(engine::removeStrayFiles(path("moves.dbf"), path("moves.ntx"), &removed, &kept), engine::Cleanup::InUse);
    removed.sort();
    EXPECT_EQ(removed, left);
    EXPECT_EQ(kept, QStringList{path(live) + ": kept, as another process is writing it"});
    EXPECT_EQ(engine::lastError(), kept.front());
    EXPECT_EQ(strays(), QStringList{live});
    maker.send("go");
    EXPECT_EQ(maker.line(), "DONE");
    EXPECT_EQ(engine::removeStrayFiles(path("moves.dbf"), path("moves.ntx")), engine::Cleanup::Done)
        << engine::lastError().toStdString();
    EXPECT_EQ(strays(), QStringList());
    EXPECT_TRUE(QFile::exists(path("moves.dbf")));
}

// A stray file that cannot be opened is kept and named with the reason, as
// its maker's lock cannot be asked: a link that loops, and (run as a user
// other than root, who opens any file) a file this user may not open, as
// another user's is. A file found without its maker beside them goes.
TEST_F(CrashTest, StrayFilesThatCannotBeOpenedAreKept) {
    struct Case {
        QString name;
        QString reason;
    };
    std::vector<Case> unopened = {{"moves.ntx.4242-3.tmp", "Too many levels of symbolic links"}};
    ASSERT_EQ(::symlink("moves.ntx.4242-3.tmp", QFile::encodeName(path("moves.ntx.4242-3.tmp")).constData()), 0);
    if (::geteuid() != 0) {
        writeAll(path("moves.dbf.4242-2.tmp"), "x");
        ASSERT_EQ(::chmod(QFile::encodeName(path("moves.dbf.4242-2.tmp")).constData(), 0), 0);
        unopened.push_back({"moves.dbf.4242-2.tmp", "Permission denied"});
    }
    writeAll(path("moves.dbf.4242-1.tmp"), "x");
    for (bool tableThere : {false, true}) {
        SCOPED_TRACE(tableThere ? "beside the table" : "beside a missing table");
        if (tableThere) {
            makeIndexed(3);
            writeAll(path("moves.dbf.4242-1.tmp"), "x");
        }
        QStringList removed, kept;
        EXPECT_EQ(engine::removeStrayFiles(path("moves.dbf"), path("moves.ntx"), &removed, &kept),
                  engine::Cleanup::InUse);
        EXPECT_EQ(removed, QStringList{path("moves.dbf.4242-1.tmp")});
        QStringList expected;
        for (const Case& c : unopened) {
            expected << QString("%1: kept, as it cannot be opened (%2): another user's process may be writing it")
                            .arg(path(c.name), c.reason);
            EXPECT_TRUE(QFileInfo(path(c.name)).isSymLink() || QFileInfo::exists(path(c.name))) << c.name.toStdString();
        }
        kept.sort();
        expected.sort();
        EXPECT_EQ(kept, expected);
    }
}

// A create by another user's process, whose file this user may not open
// (run as root, the clean-up runs as another user; else the file is made
// unreadable, as another user's is), keeps its file through a clean-up
// beside it and ends with its table.
TEST_F(CrashTest, ALiveCreateOfAnotherUsersProcessKeepsItsFile) {
    testsupport::HelperProcess maker(helperProgram(), {"make", path("moves.dbf")});
    const QString writing = maker.line();
    ASSERT_TRUE(writing.startsWith("WRITING moves.dbf.")) << writing.toStdString();
    const QString live = path(writing.section(' ', 1));
    QStringList args = {"clean", path("moves.dbf"), path("moves.ntx")};
    if (::geteuid() == 0) {
        // A folder all may write to; a file made under the usual mask.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(live).constData(), 0644), 0);
        args << "65534";
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(live).constData(), 0), 0);
    }
    {
        testsupport::HelperProcess cleaner(helperProgram(), args);
        EXPECT_EQ(cleaner.line(), "KEPT " + live +
                                      ": kept, as it cannot be opened (Permission denied): another user's process "
                                      "may be writing it")
            << "the folder must be reachable by user 65534";
        EXPECT_EQ(cleaner.line(), "INUSE");
    }
    EXPECT_TRUE(QFileInfo::exists(live));
    maker.send("go");
    EXPECT_EQ(maker.line(), "DONE");
    EXPECT_TRUE(QFileInfo::exists(path("moves.dbf")));
    EXPECT_FALSE(QFileInfo::exists(live));
}

// A create, an order build or a pack whose writes fail removes its file by
// name while its maker's lock still holds it: let go first, the file could
// be removed by a clean-up and its name taken by a new maker before it goes.
TEST_F(CrashTest, AFailedMakerRemovesItsFileBeforeLettingItGo) {
    struct ProbingFileSystem : testsupport::FaultyFileSystem {
        QStringList letGo;  // files whose maker's lock was free as they were removed
        bool remove(const QString& p) override {
            int err = 0;
            const auto probe = p.endsWith(".tmp") ? engine::posixFileSystem().open(p, false, &err) : nullptr;
            if (probe && probe->tryLock(engine::kMakerByte, 1, engine::LockKind::Write))
                letGo << QFileInfo(p).fileName();
            return FaultyFileSystem::remove(p);
        }
    };
    makeIndexed(20);
    for (const auto& [what, step] : temporaryFileMakers()) {
        SCOPED_TRACE(what);
        ProbingFileSystem fs;
        fs.refuseWritesTo = ".tmp";
        {
            InstalledFileSystem installed(&fs);
            EXPECT_FALSE(step());
        }
        EXPECT_EQ(fs.letGo, QStringList());
        EXPECT_EQ(QDir(dir.path()).entryList({"*.tmp"}, QDir::Files), QStringList());
    }
    EXPECT_FALSE(QFileInfo::exists(path("t.dbf")));
    EXPECT_EQ(engine::repairOrders(path("moves.dbf"), path("moves.ntx")), OrderCheck::Consistent);
}

// A temporary name already taken (a stray file of a killed process that had
// this one's number, or another's file) is passed over: a create, an order
// build and a pack each make their file under the next name, and leave the
// file that was there as it was.
TEST_F(CrashTest, TemporaryNameTakenIsPassedOver) {
    makeIndexed(20);
    for (const auto& [what, step] : temporaryFileMakers()) {
        SCOPED_TRACE(what);
        testsupport::FaultyFileSystem fs;
        QString taken;
        fs.beforeCreate = [&taken](const QString& p) {
            if (!taken.isEmpty() || !p.endsWith(".tmp")) return;
            taken = p;
            writeAll(p, "another's");
        };
        {
            InstalledFileSystem installed(&fs);
            EXPECT_TRUE(step()) << engine::lastError().toStdString();
        }
        ASSERT_FALSE(taken.isEmpty());
        EXPECT_EQ(readAll(taken), "another's");
        EXPECT_EQ(QDir(dir.path()).entryList({"*.tmp"}, QDir::Files), QStringList{QFileInfo(taken).fileName()});
        QFile::remove(taken);
    }
    EXPECT_EQ(engine::repairOrders(path("moves.dbf"), path("moves.ntx")), OrderCheck::Consistent);
    // Every name taken: the failure names a file in the way, not the table.
    testsupport::FaultyFileSystem fs;
    fs.beforeCreate = [](const QString& p) {
        if (p.endsWith(".tmp")) writeAll(p, "another's");
    };
    {
        InstalledFileSystem installed(&fs);
        EXPECT_FALSE(engine::create(path("u"), moveFields()));
    }
    const QString why = engine::lastError();
    EXPECT_TRUE(why.startsWith(path("u.dbf.")) && why.contains(".tmp: cannot create (")) << why.toStdString();
    EXPECT_FALSE(QFile::exists(path("u.dbf")));
}

}  // namespace
}  // namespace enginetest
