// The tables written here open in another reader (Debian's python3-dbfread)
// with every value intact, accented text included.
#include "engine_test_support.h"
#include "tests/support/faulty_file_system.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace enginetest;
using platform::Date;
using platform::Decimal;

namespace {

// Runs EngineTest's teardown, then resets the file system to nullptr, so a file system installed
// by a test is not left in place for the next one.
class DbfreadTest : public EngineTest {
protected:
    void TearDown() override {
        EngineTest::TearDown();
        engine::setFileSystem(nullptr);
    }
    // What the other reader makes of a table: an empty object (and a test
    // failure) when it fails, "skip" set when it is not installed.
    QJsonObject readElsewhere(const QString& table);
};

// Prints NO-DBFREAD and exits 0 when the module is missing; otherwise loads the table with strict
// character decoding, so a byte that does not decode fails the run, and prints one JSON object
// with the encoding, the fields, the number of deleted records and the rows, dates as ISO text and
// floats through repr.
const char* kScript = R"(
import json, sys
try:
    import dbfread
except ImportError:
    print("NO-DBFREAD")
    sys.exit(0)
table = dbfread.DBF(sys.argv[1], char_decode_errors="strict", load=True)
rows = []
for r in table.records:
    rows.append({k: (v.isoformat() if hasattr(v, "isoformat") else (repr(v) if isinstance(v, float) else v))
                 for k, v in r.items()})
print(json.dumps({"encoding": table.encoding, "fields": [[f.name, f.type, f.length, f.decimal_count] for f in table.fields],
                  "deleted": len(table.deleted), "rows": rows}))
)";

// The table path is the script's argv[1]; the run gets up to 30 s, a nonzero exit fails the test
// with its stderr, and output that is not JSON gives an empty object.
QJsonObject DbfreadTest::readElsewhere(const QString& table) {
    if (!QFile::exists("/usr/bin/python3")) return {{"skip", "no /usr/bin/python3"}};
    QProcess py;
    py.start("/usr/bin/python3", {"-c", kScript, table});
    EXPECT_TRUE(py.waitForFinished(30000));
    const QByteArray out = py.readAllStandardOutput();
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    if (out.trimmed() == "NO-DBFREAD") return {{"skip", "python3-dbfread is not installed"}};
    return QJsonDocument::fromJson(out).object();
}

TEST_F(DbfreadTest, EveryValueReadsBackInAnotherReader) {
    auto* a = makeMoves("moves", false);
    struct Row {
        int seq;
        const char* name;
        int64_t cents;
        Date day;
        bool ok;
    };
    // The second row holds the widest seq, the most negative amount (-999999.99) and an empty
    // date; the third an empty name and zeros.
    const Row rows[] = {
        {1, "Perché così? Già: €5", 123456, Date::fromYmd(2024, 3, 15), true},
        {99999999, "àèéìòù ÀÈÉÌÒÙ çñ «»", -99999999, Date(), false},
        {0, "", 0, Date::fromYmd(1999, 12, 31), true},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(a->append());
        ASSERT_TRUE(a->put("seq", Value(r.seq)));
        ASSERT_TRUE(a->put("name", Value(QString::fromUtf8(r.name))));
        ASSERT_TRUE(a->put("amount", Value(Decimal::fromParts(r.cents, 2))));
        ASSERT_TRUE(a->put("day", Value(r.day)));
        ASSERT_TRUE(a->put("ok", Value(r.ok)));
    }
    // The fourth, blank record is deleted, so the reader must list three rows and one deleted.
    ASSERT_TRUE(a->append());  // a deleted record is skipped by the reader
    ASSERT_TRUE(a->deleteRecord());
    ASSERT_TRUE(a->commit());
    engine::closeAll();

    const QJsonObject doc = readElsewhere(path("moves.dbf"));
    if (doc.contains("skip")) GTEST_SKIP() << doc["skip"].toString().toStdString();
    EXPECT_EQ(doc["encoding"].toString(), "cp1252");
    EXPECT_EQ(doc["deleted"].toInt(), 1);
    const QJsonArray fields = doc["fields"].toArray();
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0].toArray()[0].toString(), "SEQ");
    EXPECT_EQ(fields[2].toArray()[1].toString(), "N");
    EXPECT_EQ(fields[2].toArray()[3].toInt(), 2);
    const QJsonArray got = doc["rows"].toArray();
    ASSERT_EQ(got.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject r = got[i].toObject();
        EXPECT_EQ(r["SEQ"].toInt(), rows[i].seq);
        EXPECT_EQ(r["NAME"].toString(), QString::fromUtf8(rows[i].name)) << i;
        // AMOUNT arrives as repr text of a float, so it is compared as a double against cents /
        // 100.
        EXPECT_EQ(r["AMOUNT"].toString().toDouble(), double(rows[i].cents) / 100) << i;
        // An empty date reads as null in the other reader and is compared as an empty string.
        EXPECT_EQ(r["DAY"].isNull() ? QString() : r["DAY"].toString(),
                  rows[i].day.isEmpty() ? QString() : rows[i].day.toQDate().toString(Qt::ISODate));
        EXPECT_EQ(r["OK"].toBool(), rows[i].ok);
    }
}

// An append the disk refuses at the record's write (room for part of it
// only) leaves the other reader the rows it had: no torn record where the
// end-of-file mark was. With room again the commit adds the record.
TEST_F(DbfreadTest, AnAppendRefusedOnAFullDiskLeavesNoTornRecordForAnotherReader) {
    testsupport::FaultyFileSystem disk;
    InstalledFileSystem installed(&disk);
    auto* a = makeMoves("moves", true);
    for (int seq = 1; seq <= 3; ++seq) {
        add(a, seq, QString("row%1").arg(seq));
        ASSERT_TRUE(a->commit());
        a->unlockAll();
    }
    // Ten bytes left is less than one 48-byte record, so the record can only be written in part.
    disk.spaceLeft = 10;
    // appendDeferred keeps the new record unwritten until commit, so the commit is where the disk
    // refuses it.
    ASSERT_TRUE(a->appendDeferred());
    ASSERT_TRUE(a->put("seq", Value(4)) && a->put("name", Value("row4")));
    EXPECT_FALSE(a->commit());
    // The SEQ column as the other reader sees it, or {-1} when the reader cannot run.
    const auto seqs = [this] {
        QList<int> v;
        const QJsonObject doc = readElsewhere(path("moves.dbf"));
        for (const auto& r : doc["rows"].toArray()) v << r.toObject()["SEQ"].toInt();
        return doc.contains("skip") ? QList<int>{-1} : v;
    };
    const QList<int> refused = seqs();
    if (refused == QList<int>{-1}) GTEST_SKIP() << "no other reader";
    EXPECT_EQ(refused, QList<int>({1, 2, 3}));
    // -1 lifts the limit; committing again writes the pending record, and the reader then sees
    // four rows.
    disk.spaceLeft = -1;
    ASSERT_TRUE(a->commit()) << engine::lastError().toStdString();
    EXPECT_EQ(seqs(), QList<int>({1, 2, 3, 4}));
}

}  // namespace
