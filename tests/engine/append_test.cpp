// Appends that do not go through: a full disk refuses the new record whole
// (table and bag as they were, the reason kept, written once there is room),
// and a writer killed at any write of an append leaves a table whose orders
// never lose the record in silence and that the start check makes whole.
#include "engine_test_support.h"
#include "tests/support/error_capture.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/helper_process.h"

#include <QProcess>
#include <set>

namespace enginetest {
namespace {

constexpr int kAppendRecords = 50;

class AppendTest : public EngineTest {
protected:
    void TearDown() override {
        EngineTest::TearDown();
        engine::setFileSystem(nullptr);
    }
    // The moves table with kAppendRecords records (seq 1.., name "N<seq % 7>") and
    // the bag "moves.ntx" holding BYSEQ and BYNAME, both !DELETED().
    void makeIndexed() {
        auto* a = makeMoves("moves", false);
        for (int i = 1; i <= kAppendRecords; ++i) add(a, i, QString("N%1").arg(i % 7));
        for (const char* order : {"BYSEQ", "BYNAME"}) {
            ASSERT_TRUE(a->setOrderCondition("!DELETED()"));
            ASSERT_TRUE(a->createOrder(path("moves"), order, order == QString("BYSEQ") ? "seq" : "name"));
        }
        engine::closeAll();
    }
    engine::WorkArea* openIndexed(const QString& alias = "m") {
        EXPECT_TRUE(engine::open(true, path("moves"), alias, true)) << engine::lastError().toStdString();
        engine::WorkArea* a = engine::area(alias);
        EXPECT_TRUE(a && a->addBag(path("moves"))) << engine::lastError().toStdString();
        return a;
    }
    // A deferred append of seq, committed; whether the commit took it.
    static bool appendAndCommit(engine::WorkArea* a, int64_t seq) {
        EXPECT_TRUE(a->appendDeferred());
        EXPECT_TRUE(a->put("seq", Value(seq)) && a->put("name", Value(QString("A%1").arg(seq))));
        return a->commit();
    }
    static QString helperProgram() { return QStringLiteral(ENGINE_HELPER); }
    static QString seen(int count, const char* appendLock) {
        return QString("SEEN count=%1 walked=%1 blank=0 deleted=0 raised=0 appendlock=%2").arg(count).arg(appendLock);
    }
};

// The disk fills up at a write of an append: the record's own (torn over
// the end-of-file mark), or the page of the bag it needs. Refused whole: the
// table and the bag byte for byte as before, so another process sees no
// new record, blank, live or deleted, and walks the orders whole; the
// append lock stays held while the record waits; the reason names the file
// and the system's reason. Once there is room the same commit writes it.
TEST_F(AppendTest, AppendRefusedOnAFullDiskLeavesTableAndBagAsTheyWere) {
    const struct {
        const char* what;
        const char* file;  // the file the reason names
        bool bagPage;      // full at a page of the bag, else at the record
        bool bytesPast;    // a killed writer's bytes lie past the end mark
    } cases[] = {
        {"the record's write", "moves.dbf", false, false},
        {"a page of the bag", "moves.ntx", true, false},
        {"a page of the bag, the record written over bytes left past the count", "moves.ntx", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeIndexed();
        testsupport::FaultyFileSystem disk;
        InstalledFileSystem installed(&disk);
        engine::WorkArea* a = openIndexed();
        ASSERT_TRUE(a);
        testsupport::HelperProcess reader(helperProgram(), {"look", path("moves.dbf"), path("moves.ntx")});
        ASSERT_EQ(reader.line(), "READY");
        const int length = a->info(engine::InfoItem::RecordLength).toInt();
        int count = kAppendRecords;
        bool refused = false;
        QByteArray table, bag;
        // Room for the record alone: appended until one needs a new page.
        for (int seq = 1001; !refused && seq < 1200; ++seq) {
            if (c.bytesPast) {
                QFile f(path("moves.dbf"));
                ASSERT_TRUE(f.open(QIODevice::Append));
                f.write(QByteArray(2 * length, 'Z'));
            }
            table = readAll(path("moves.dbf"));
            bag = readAll(path("moves.ntx"));
            disk.spaceLeft = c.bagPage ? length : length - 1;
            if (appendAndCommit(a, seq)) {
                ++count;
                a->unlockAll();
            } else {
                refused = true;
            }
        }
        ASSERT_TRUE(refused);
        EXPECT_EQ(readAll(path("moves.dbf")), table) << "the table changed";
        EXPECT_EQ(readAll(path("moves.ntx")), bag) << "the bag changed";
        const QString why = engine::lastError();
        EXPECT_TRUE(why.contains(path(c.file)) && why.contains("No space left on device")) << why.toStdString();
        reader.send("look");
        EXPECT_EQ(reader.line().toStdString(), seen(count, "held").toStdString());

        disk.spaceLeft = -1;
        ASSERT_TRUE(a->commit()) << engine::lastError().toStdString();
        a->unlockAll();
        reader.send("look");
        EXPECT_EQ(reader.line().toStdString(), seen(count + 1, "free").toStdString());
        EXPECT_EQ(a->lastRec(), count + 1);
        ASSERT_TRUE(a->goTo(count + 1));
        EXPECT_EQ(a->get("name").toText().trimmed().left(1), "A");
        reader.finish();
        engine::closeAll();
        EXPECT_EQ(engine::repairOrders(path("moves.dbf"), path("moves.ntx")), engine::OrderCheck::Consistent);
        engine::setFileSystem(nullptr);
        QFile::remove(path("moves.dbf"));
        QFile::remove(path("moves.ntx"));
    }
}

// A writer appending a record is killed at each of its writes in turn.
// Before any check another reader sees the old count or the new record with
// its values, never blank, and each order either walks every live record or
// raises the damage: a record live without its entries would be missed in
// silence. After the start check every order is whole.
TEST_F(AppendTest, WriterKilledAtEachWriteOfAnAppendLeavesTheTableWhole) {
    makeIndexed();
    const QByteArray table = readAll(path("moves.dbf"));
    const QByteArray bag = readAll(path("moves.ntx"));
    bool finished = false;
    for (int n = 1; n <= 20 && !finished; ++n) {
        SCOPED_TRACE(n);
        writeAll(path("moves.dbf"), table);
        writeAll(path("moves.ntx"), bag);
        QProcess writer;
        writer.start(helperProgram(), {"appendkill", path("moves.dbf"), path("moves.ntx"), QString::number(n)});
        ASSERT_TRUE(writer.waitForFinished(30000));
        finished = writer.exitStatus() == QProcess::NormalExit;
        if (finished) {
            EXPECT_EQ(writer.readAllStandardOutput().trimmed(), QByteArray("DONE"));
        }
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(checked ? "after the check" : "before the check");
            if (checked) {
                EXPECT_EQ(engine::repairRecords(path("moves.dbf"), "").status, engine::RecordRepair::Status::Checked);
                const engine::OrderCheck found = engine::repairOrders(path("moves.dbf"), path("moves.ntx"));
                EXPECT_TRUE(found == engine::OrderCheck::Consistent || found == engine::OrderCheck::Rebuilt);
            }
            testsupport::ErrorCapture errors;
            engine::WorkArea* a = openIndexed();
            ASSERT_TRUE(a);
            const int64_t count = a->lastRec();
            ASSERT_TRUE(count == kAppendRecords || count == kAppendRecords + 1) << count;
            if (count > kAppendRecords) {
                ASSERT_TRUE(a->goTo(count));
                EXPECT_EQ(a->get("seq"), Value(999));
                EXPECT_EQ(a->get("name").toText().trimmed(), "KEPT");
            }
            std::set<int64_t> live;
            for (int64_t r = 1; r <= count; ++r) live.insert(r);
            for (const char* order : {"BYSEQ", "BYNAME"}) {
                a->setFocus(Value(order));
                const size_t before = errors.errors.size();
                std::set<int64_t> walked;
                for (a->goTop(); !a->eof() && walked.size() <= live.size(); a->skip()) walked.insert(a->recno());
                EXPECT_TRUE(a->eof()) << order;
                if (errors.errors.size() == before) {
                    EXPECT_EQ(walked, live) << order << ": a live record missed in silence";
                }
            }
            if (checked) {
                EXPECT_TRUE(errors.errors.empty()) << errors.errors.front().description.toStdString();
            }
            engine::closeAll();
        }
    }
    EXPECT_TRUE(finished) << "the append was killed at every write tried";
}

}  // namespace
}  // namespace enginetest
