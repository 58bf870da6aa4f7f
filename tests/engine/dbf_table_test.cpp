// Tables: create, open, fields, typed get and put, append, delete, commit,
// pack, information items, work areas and aliases.
#include "engine_test_support.h"

#include "platform/codepage.h"
#include "tests/support/error_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace enginetest;
using engine::FieldDef;
using engine::InfoItem;
using platform::Date;
using platform::Decimal;

namespace {

class TableTest : public EngineTest {};

TEST_F(TableTest, CreateRefusesBadRowsAndLeavesNoFile) {
    // Each row is one field definition {name, type, length, decimals} with one rule broken, and
    // what labels the failure message.
    const struct {
        std::vector<FieldDef> rows;
        const char* what;
    } cases[] = {
        {{}, "no fields"},
        {{{"", 'C', 5, 0}}, "empty name"},
        {{{"averyverylongname", 'C', 5, 0}}, "name too long"},
        {{{"1abc", 'C', 5, 0}}, "name starting with a digit"},
        {{{"a b", 'C', 5, 0}}, "blank in name"},
        {{{"x", 'Q', 5, 0}}, "unknown type"},
        {{{"x", 'C', 0, 0}}, "text of length 0"},
        {{{"x", 'C', 300, 0}}, "text too long"},
        {{{"x", 'N', 21, 0}}, "number too long"},
        {{{"x", 'N', 4, 3}}, "decimals leave no room"},
        {{{"x", 'D', 10, 0}}, "date not 8"},
        {{{"x", 'L', 2, 0}}, "logical not 1"},
        {{{"x", 'C', 5, 0}, {"X", 'N', 3, 0}}, "same name twice"},
    };
    for (const auto& c : cases) {
        // For every case create must fail, leave no bad.dbf behind and set lastError.
        EXPECT_FALSE(engine::create(path("bad"), c.rows)) << c.what;
        EXPECT_FALSE(QFile::exists(path("bad.dbf"))) << c.what;
        EXPECT_FALSE(engine::lastError().isEmpty()) << c.what;
    }
    // After all refused cases the directory holds no file at all, not even a temporary one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
    // An unknown driver is refused, and so is "dbfntx" in lower case, while "DBFNTX" below is
    // accepted.
    EXPECT_FALSE(engine::create(path("t"), moveFields(), "OTHER"));
    EXPECT_FALSE(engine::create(path("t"), moveFields(), "dbfntx")) << "driver names compare with case";
    // The sixth argument is a codepage name: this one is refused, the one in the next call is
    // accepted.
    EXPECT_FALSE(engine::create(path("t"), moveFields(), QString(), engine::Where::NotOpen, QString(), "CP437"));
    EXPECT_TRUE(engine::create(path("t"), moveFields(), "DBFNTX", engine::Where::NotOpen, QString(), "ITWIN"));
    // exists finds the table by its name with or without the .dbf extension.
    EXPECT_TRUE(engine::exists(path("t")));
    EXPECT_TRUE(engine::exists(path("t.dbf")));
}

TEST_F(TableTest, CreateOpensInNewOrCurrentArea) {
    // NewArea opens the new table in a fresh work area under the given alias, and select matches
    // the alias without regard to case.
    ASSERT_TRUE(engine::create(path("a"), moveFields(), QString(), engine::Where::NewArea, "first"));
    EXPECT_EQ(engine::select("FIRST"), 1);
    ASSERT_TRUE(engine::create(path("b"), moveFields(), QString(), engine::Where::NewArea, "second"));
    EXPECT_EQ(engine::select("Second"), 2);
    EXPECT_EQ(engine::currentArea(), 2);
    // Into the current area: what was open there is closed first.
    ASSERT_TRUE(engine::create(path("c"), moveFields(), QString(), engine::Where::CurrentArea, "third"));
    EXPECT_EQ(engine::select("third"), 2);
    EXPECT_EQ(engine::select("second"), 0);
    // The same file again into the current area: closed first, so replaced.
    ASSERT_TRUE(engine::create(path("c"), {{"other", 'C', 3, 0}}, QString(), engine::Where::CurrentArea, "third"));
    EXPECT_EQ(engine::area("third")->fieldCount(), 1);
    EXPECT_EQ(engine::select(""), 0);
    // An alias in use is refused.
    EXPECT_FALSE(engine::create(path("d"), moveFields(), QString(), engine::Where::NewArea, "First"));
    EXPECT_FALSE(QFile::exists(path("d.dbf")));
    EXPECT_EQ(engine::openAreas(), (std::vector<int>{1, 2}));
    // Numbers are reused from the lowest free one.
    EXPECT_TRUE(engine::close(1));
    // Area 1 is already free, so closing it again reports false.
    EXPECT_FALSE(engine::close(1));
    // The reopened table takes number 1, the lowest free, rather than 3.
    ASSERT_TRUE(engine::open(true, path("a"), "again"));
    EXPECT_EQ(engine::select("again"), 1);
    EXPECT_EQ(engine::area("AGAIN")->number(), 1);
    EXPECT_EQ(engine::area(7), nullptr);
}

TEST_F(TableTest, TypedValuesRoundTripThroughTheFile) {
    auto* a = makeMoves();
    ASSERT_NE(a, nullptr);
    // Field positions are 1-based: fieldName past the five fields gives an empty name, and
    // fieldPos of an unknown name gives 0.
    EXPECT_EQ(a->fieldCount(), 5);
    EXPECT_EQ(a->fieldName(2), "NAME");
    EXPECT_EQ(a->fieldName(6), "");
    EXPECT_EQ(a->fieldPos("Amount"), 3);
    EXPECT_EQ(a->fieldPos("nothing"), 0);
    EXPECT_EQ(a->field(3).decimals, 2);

    ASSERT_TRUE(a->append());
    // 99999999 is the largest value with eight digits, the width of SEQ.
    EXPECT_TRUE(a->put(1, Value(99999999)));
    EXPECT_TRUE(a->put("name", Value(QString::fromUtf8("Perché è così"))));
    // fromParts(-123456, 2) is -1234.56, eight characters in AMOUNT's width of 10 with two
    // decimals.
    EXPECT_TRUE(a->put("amount", Value(Decimal::fromParts(-123456, 2))));
    EXPECT_TRUE(a->put("day", Value(Date::fromYmd(2024, 3, 15))));
    EXPECT_TRUE(a->put("ok", Value(true)));
    ASSERT_TRUE(a->commit());
    // Closing every area first makes the checks below read what reached the file, through a fresh
    // read-only open.
    engine::closeAll();

    ASSERT_TRUE(engine::open(true, path("moves"), "m", true, true));
    a = engine::area("m");
    ASSERT_EQ(a->lastRec(), 1);
    EXPECT_EQ(a->get("seq"), Value(99999999));
    // Text comes back blank-padded to NAME's width of 20.
    EXPECT_EQ(a->get("name").toText(), QString::fromUtf8("Perché è così").leftJustified(20));
    EXPECT_EQ(a->get("amount").toNumber().decimal(), Decimal::fromParts(-123456, 2));
    EXPECT_EQ(a->get("amount").toNumber().decimals(), 2);
    EXPECT_EQ(a->get("day").toDate(), Date::fromYmd(2024, 3, 15));
    EXPECT_EQ(a->get("ok"), Value(true));
    // get on a position or a name with no field gives nil.
    EXPECT_TRUE(a->get(9).isNil());
    EXPECT_TRUE(a->get("nothing").isNil());
    // At the end: blank values of each type.
    a->skip();
    EXPECT_TRUE(a->eof());
    EXPECT_EQ(a->get("seq"), Value(0));
    EXPECT_EQ(a->get("name").toText(), QString(20, ' '));
    EXPECT_TRUE(a->get("day").toDate().isEmpty());
    EXPECT_EQ(a->get("ok"), Value(false));
}

TEST_F(TableTest, PutRefusesWhatTheFieldCannotHold) {
    auto* a = makeMoves();
    ASSERT_TRUE(a->append());
    // Known values first, so the checks after the loop show that a refused put leaves the field
    // unchanged.
    ASSERT_TRUE(a->put("seq", Value(5)));
    ASSERT_TRUE(a->put("amount", Value(Decimal::fromParts(100, 2))));
    const struct {
        const char* field;
        Value v;
        const char* what;
    } refused[] = {
        {"seq", Value(100000000), "nine digits in eight"},
        {"seq", Value(-10000000), "sign makes nine"},
        {"amount", Value(Decimal::fromParts(10000000, 0)), "10000000.00 is 11 wide"},
        {"seq", Value("12"), "text into a number"},
        {"name", Value(12), "number into a text"},
        {"name", Value(QString::fromUtf8("Ω omega")), "outside Windows-1252"},
        {"day", Value("20240101"), "text into a date"},
        {"ok", Value(1), "number into a logical"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(a->put(c.field, c.v)) << c.what;
    }
    EXPECT_EQ(a->get("seq"), Value(5));
    EXPECT_EQ(a->get("amount").toNumber().decimal(), Decimal::fromParts(100, 2));
    // Limits that fit, rounding half away from zero, text cut to the field.
    EXPECT_TRUE(a->put("seq", Value(-9999999)));
    // 99999.995 rounds half away from zero to 100000.00, nine characters, so it still fits.
    EXPECT_TRUE(a->put("amount", Value(Decimal::fromParts(99999995, 3))));
    EXPECT_EQ(a->get("amount").toNumber().decimal(), Decimal::fromParts(10000000, 2));
    // Rounding gives 1.01 even though the nearest double to 1.005 lies just below it.
    EXPECT_TRUE(a->put("amount", Value(1.005)));
    EXPECT_EQ(a->get("amount").toNumber().decimal(), Decimal::fromParts(101, 2));
    // Text longer than the field is cut to its 20 characters rather than refused.
    EXPECT_TRUE(a->put("name", Value(QString(30, 'x'))));
    EXPECT_EQ(a->get("name").toText(), QString(20, 'x'));
    // A nil Value blanks a date field.
    EXPECT_TRUE(a->put("day", Value()));
    EXPECT_TRUE(a->get("day").toDate().isEmpty());
    // The file never holds asterisks.
    a->commit();
    QFile f(path("moves.dbf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The search starts at HeaderLength, the offset of the first record byte.
    EXPECT_FALSE(f.readAll().mid(a->info(InfoItem::HeaderLength).toInt()).contains('*'));
}

TEST_F(TableTest, WritesNeedTheRecordLockWhenShared) {
    // The second argument true opens the table shared, as InformationItems reads back, and add
    // leaves the new record locked, so it is released first.
    auto* a = makeMoves("t", true);
    add(a, 1);
    ASSERT_TRUE(a->unlockRecord(1));
    // Without the record lock both put and deleteRecord are refused in a shared open.
    EXPECT_FALSE(a->put("seq", Value(2))) << "not locked";
    EXPECT_FALSE(a->deleteRecord());
    ASSERT_TRUE(a->lockRecord(1));
    EXPECT_TRUE(a->put("seq", Value(2)));
    // Taking the file lock empties the list of record locks, and puts go through under it.
    EXPECT_TRUE(a->lockFile());
    EXPECT_TRUE(a->lockList().empty()) << "the file lock replaces record locks";
    EXPECT_TRUE(a->put("seq", Value(3)));
    // unlockAll drops the file lock too, so the next put is refused and seq keeps 3, the last
    // accepted value.
    a->unlockAll();
    EXPECT_FALSE(a->hasFileLock());
    EXPECT_FALSE(a->put("seq", Value(4)));
    a->goTo(1);
    EXPECT_EQ(a->get("seq"), Value(3));
    // Read-only areas never write.
    ASSERT_TRUE(engine::open(true, path("t"), "ro", true, true));
    auto* ro = engine::area("ro");
    // In the read-only area a record lock can still be taken, but put and append both fail.
    EXPECT_TRUE(ro->lockRecord(1));
    EXPECT_FALSE(ro->put("seq", Value(5)));
    EXPECT_FALSE(ro->append());
}

TEST_F(TableTest, DeleteRecallAndPack) {
    auto* a = makeMoves();
    for (int i = 1; i <= 6; ++i) add(a, i * 10, QString("n%1").arg(i));
    a->goTo(2);
    // Only records 2 and 5 stay deleted: record 3 is recalled right after its delete.
    EXPECT_TRUE(a->deleteRecord());
    EXPECT_TRUE(a->deleted());
    a->goTo(5);
    EXPECT_TRUE(a->deleteRecord());
    a->goTo(3);
    EXPECT_TRUE(a->deleteRecord());
    EXPECT_TRUE(a->recall());
    EXPECT_FALSE(a->deleted());
    // Deleted records stay visible in natural order...
    EXPECT_EQ(walk(a), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
    // recordInfo reads the deleted mark of record 2 by its number.
    EXPECT_TRUE(a->recordInfo(engine::RecordInfoItem::Deleted, 2).toBool());
    // ... unless the run-time setting hides them.
    platform::settings().deletedHidden = true;
    EXPECT_EQ(walk(a), (std::vector<int64_t>{1, 3, 4, 6}));
    platform::settings().deletedHidden = false;
    // Pack drops records 2 and 5 and renumbers the rest, so four remain with seq 10, 30, 40 and
    // 60.
    ASSERT_TRUE(a->pack());
    EXPECT_EQ(a->lastRec(), 4);
    std::vector<int64_t> seqs;
    for (a->goTop(); !a->eof(); a->skip()) seqs.push_back(a->get("seq").toInt());
    EXPECT_EQ(seqs, (std::vector<int64_t>{10, 30, 40, 60}));
    // The file ends right after the last record and its end mark.
    EXPECT_EQ(QFileInfo(path("moves.dbf")).size(),
              a->info(InfoItem::HeaderLength).toInt() + 4 * a->info(InfoItem::RecordLength).toInt() + 1);
}

TEST_F(TableTest, PackNeedsExclusiveUse) {
    auto* a = makeMoves("t", true);
    add(a, 1);
    a->deleteRecord();
    // In a shared open pack is refused and the deleted record is still counted.
    EXPECT_FALSE(a->pack());
    EXPECT_EQ(a->lastRec(), 1);
}

TEST_F(TableTest, NavigationInNaturalOrder) {
    auto* a = makeMoves();
    // On an empty table goTop fails and the area is at both eof and bof on recno 1, one past the
    // last of zero records.
    EXPECT_FALSE(a->goTop());
    EXPECT_TRUE(a->eof());
    EXPECT_TRUE(a->bof());
    EXPECT_EQ(a->recno(), 1);
    for (int i = 1; i <= 3; ++i) add(a, i);
    a->goTop();
    EXPECT_EQ(a->recno(), 1);
    // Skipping back from the first record fails and sets bof, but the position stays on record 1.
    EXPECT_FALSE(a->skip(-1));
    EXPECT_TRUE(a->bof());
    EXPECT_EQ(a->recno(), 1) << "bof stays on the first record";
    EXPECT_EQ(a->get("seq"), Value(1));
    EXPECT_TRUE(a->skip(2));
    EXPECT_EQ(a->recno(), 3);
    // Skipping forward from the last record fails and moves to recno 4, one past lastRec 3;
    // skip(-1) from there comes back to 3.
    EXPECT_FALSE(a->skip());
    EXPECT_TRUE(a->eof());
    EXPECT_EQ(a->recno(), 4);
    EXPECT_TRUE(a->skip(-1));
    EXPECT_EQ(a->recno(), 3);
    EXPECT_TRUE(a->goBottom());
    EXPECT_EQ(a->recno(), 3);
    // goTo outside 1..lastRec fails and leaves the area at eof on recno lastRec + 1, 4 here, for
    // both 0 and 9.
    EXPECT_FALSE(a->goTo(0));
    EXPECT_TRUE(a->eof());
    EXPECT_FALSE(a->goTo(9));
    EXPECT_EQ(a->recno(), 4);
    EXPECT_TRUE(a->goTo(2));
    // skip(0) succeeds without moving.
    EXPECT_TRUE(a->skip(0));
    EXPECT_EQ(a->recno(), 2);
    EXPECT_FALSE(a->skip(10));
    EXPECT_TRUE(a->eof());
}

TEST_F(TableTest, InformationItems) {
    auto* a = makeMoves("t", true);
    EXPECT_EQ(a->info(InfoItem::TableExt), Value(".dbf"));
    EXPECT_EQ(a->info(InfoItem::BagExt), Value(".ntx"));
    EXPECT_EQ(a->info(InfoItem::DefaultDriver), Value("DBFNTX"));
    ASSERT_TRUE(a->info(InfoItem::Drivers).isList());
    EXPECT_EQ(a->info(InfoItem::Drivers).listPtr()->at(0), Value("DBFNTX"));
    EXPECT_EQ(a->info(InfoItem::Shared), Value(true));
    EXPECT_EQ(a->info(InfoItem::ReadOnly), Value(false));
    EXPECT_EQ(a->info(InfoItem::Alias), Value("t"));
    EXPECT_EQ(a->info(InfoItem::FieldCount), Value(5));
    // One byte for the deleted mark plus the widths 8, 20, 10, 8 and 1: 48.
    EXPECT_EQ(a->info(InfoItem::RecordLength), Value(1 + 8 + 20 + 10 + 8 + 1));
    // A 32-byte header, one 32-byte descriptor per field and one terminator byte: 193 for five
    // fields.
    EXPECT_EQ(a->info(InfoItem::HeaderLength), Value(32 + 5 * 32 + 1));
    EXPECT_EQ(a->lastUpdate(), Date::today());
    EXPECT_EQ(a->filter(), "");
    EXPECT_EQ(engine::defaultDriver(), "DBFNTX");
    EXPECT_TRUE(engine::isDriver("DBFNTX"));
    EXPECT_EQ(engine::tableExtension(), ".dbf");
    EXPECT_EQ(engine::bagExtension(), ".ntx");
    add(a, 1);
    EXPECT_EQ(a->info(InfoItem::RecordCount), Value(1));
    // In this shared open add leaves the new record locked, and recordInfo with no record number
    // reads the current one.
    EXPECT_EQ(a->recordInfo(engine::RecordInfoItem::Locked), Value(true));
    EXPECT_EQ(a->recordInfo(engine::RecordInfoItem::RecNo), Value(1));
}

TEST_F(TableTest, CommitReachesTheFileAndOtherAreasSeeIt) {
    auto* a = makeMoves("t", true);
    // A second shared area on the same file, in the same process.
    ASSERT_TRUE(engine::open(true, path("t"), "other", true));
    auto* b = engine::area("other");
    add(a, 7, "seven");
    // Checked before any commit: b already counts the record appended in a.
    EXPECT_EQ(b->lastRec(), 1) << "the record count is read again";
    a->commit();
    b->goTop();
    EXPECT_EQ(b->get("seq"), Value(7));
    // A record read after its lock shows the other area's last change.
    a->put("seq", Value(8));
    a->unlockAll();
    // b still shows the 7 it read before a's change to 8 and unlock; taking the lock makes b read
    // the record again.
    EXPECT_EQ(b->get("seq"), Value(7));
    ASSERT_TRUE(b->lockRecord(1));
    EXPECT_EQ(b->get("seq"), Value(8));
    // durableCommit is a global setting; with it on, the commit must still succeed.
    platform::settings().durableCommit = true;
    EXPECT_TRUE(b->commit());
}

// A header longer than the first read at open (up to 255 fields) opens
// whole, the first time and from the file kept at the close.
TEST_F(TableTest, ATableOfManyFieldsOpensWhole) {
    std::vector<engine::FieldDef> fields;
    // 250 numeric fields of width 4 make a header of 32 + 250 × 32 + 1 = 8033 bytes.
    for (int i = 1; i <= 250; ++i) fields.push_back({QString("f%1").arg(i), 'N', 4, 0});
    ASSERT_TRUE(engine::create(path("wide"), fields)) << engine::lastError().toStdString();
    testsupport::ErrorCapture errors;  // a refused open fails the test, not the program
    // Round 1 opens the new file and writes record 1; round 2 opens the file as that close left
    // it, and both must see all 250 fields and the value in the last one.
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(engine::open(true, path("wide"), "wide", true)) << engine::lastError().toStdString();
        auto* a = engine::area("wide");
        EXPECT_EQ(a->fieldCount(), 250);
        // Field names come back in upper case.
        EXPECT_EQ(a->fieldName(250), "F250");
        if (round == 1) {
            ASSERT_TRUE(a->append());
            ASSERT_TRUE(a->put("f250", Value(250)));
            ASSERT_TRUE(a->commit());
            a->unlockAll();
        }
        ASSERT_TRUE(a->goTop());
        EXPECT_EQ(a->get("f250"), Value(250));
        engine::closeAll();
    }
}

TEST_F(TableTest, DropOnlyWithExclusiveUse) {
    makeMoves("t", true);
    // The table is open shared in area "t", so drop refuses it and the file stays.
    EXPECT_FALSE(engine::drop(path("t"))) << "open in a work area";
    EXPECT_TRUE(QFile::exists(path("t.dbf")));
    // Replacing a file that a work area has open fails and keeps it.
    EXPECT_FALSE(engine::create(path("t"), {{"other", 'C', 3, 0}}));
    EXPECT_EQ(engine::area("t")->fieldCount(), 5);
    engine::closeAll();
    // After closeAll the same create replaces the file; drop then removes it, and a second drop
    // fails.
    EXPECT_TRUE(engine::create(path("t"), {{"other", 'C', 3, 0}})) << "replaced once closed";
    EXPECT_TRUE(engine::drop(path("t")));
    EXPECT_FALSE(engine::exists(path("t")));
    EXPECT_FALSE(engine::drop(path("t")));
}

// Only a free name gets the new table: one that is there, open or not, is
// kept with its records, and no temporary file is left either way.
TEST_F(TableTest, CreateIfMissingNeverReplaces) {
    bool made = false;
    ASSERT_TRUE(engine::createIfMissing(path("t"), moveFields(), &made)) << engine::lastError().toStdString();
    EXPECT_TRUE(made);
    ASSERT_TRUE(engine::open(true, path("t"), "t", true));
    add(engine::area("t"), 7);
    ASSERT_TRUE(engine::area("t")->commit());
    // Checked with the table open and then closed: each call succeeds, yet made stays false and
    // the old table keeps its five fields and one record.
    for (const bool open : {true, false}) {
        if (!open) engine::closeAll();
        // Set to true first, so false afterwards shows the call wrote it.
        made = true;
        EXPECT_TRUE(engine::createIfMissing(path("t"), {{"other", 'C', 3, 0}}, &made)) << open;
        EXPECT_FALSE(made) << open;
        // Only the closed round has to open the table again to look at it.
        ASSERT_TRUE(open || engine::open(true, path("t"), "t", true));
        EXPECT_EQ(engine::area("t")->fieldCount(), 5) << open;
        EXPECT_EQ(engine::area("t")->info(InfoItem::RecordCount), Value(1)) << open;
    }
    // A bad row still makes nothing.
    EXPECT_FALSE(engine::createIfMissing(path("u"), {{"", 'C', 5, 0}}, &made));
    EXPECT_FALSE(made);
    // Only the first table is left in the directory: no u.dbf and no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.dbf"});
}

TEST_F(TableTest, RefusedOpensRaiseTheSharingError) {
    // false opens the table exclusive, so any second open is refused.
    makeMoves("t", false);  // exclusive
    std::vector<platform::ErrorRecord> seen;
    // Every error raised is recorded, then passed on to the default handler.
    auto previous = platform::setErrorHandler([&](platform::ErrorRecord& e) {
        seen.push_back(e);
        return platform::defaultErrorHandler(e);
    });
    // The refused open sets netErr and raises exactly one error with genCode 21, osCode 32 and
    // canDefault set; no area takes the alias.
    EXPECT_FALSE(engine::open(true, path("t"), "again", true));
    EXPECT_TRUE(platform::netErr());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].genCode, 21);
    EXPECT_EQ(seen[0].osCode, 32);
    EXPECT_TRUE(seen[0].canDefault);
    EXPECT_EQ(engine::select("again"), 0);
    // The flag is cleared at the start of the next open.
    engine::closeAll();
    ASSERT_TRUE(engine::open(true, path("t"), "t", true));
    EXPECT_FALSE(platform::netErr());
    // Exclusive while a shared open is held: refused too.
    EXPECT_FALSE(engine::open(true, path("t"), "x", false));
    EXPECT_TRUE(platform::netErr());
    EXPECT_EQ(seen.size(), 2u);
    // A missing file is a plain failure.
    EXPECT_FALSE(engine::open(true, path("missing"), "m"));
    EXPECT_EQ(seen.size(), 2u);
    // Puts back the handler that was in place before the test.
    platform::setErrorHandler(previous);
}

}  // namespace
