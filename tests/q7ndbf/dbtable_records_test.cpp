// Table object: record buffer, reads, writes, locks and appends, within one
// process (two table objects of one table exclude each other's locks).
#include "dbtable_fixture.h"

#include "platform/engine/dbf_engine.h"
#include "tests/support/faulty_file_system.h"

#include <QElapsedTimer>
#include <QFile>

using platform::Array;
using platform::Decimal;
using platform::Number;
using platform::Value;

namespace {

Array locks(std::initializer_list<int> recnos) {
    Array out;
    for (int r : recnos) out.push_back(Value(r));
    return out;
}

}  // namespace

TEST_F(DbTableTest, WriteOfANewRecordAppendsLocksAndRefills) {
    auto t = openWithRows<HookedTable>(2);
    t->calls.clear();
    t->blank();
    EXPECT_FALSE(t->exists());
    EXPECT_TRUE(t->eof());
    t->setAt("CODE", 7);
    t->setAt("NAME", "  padded  ");
    t->setAt("AMOUNT", 12.345);
    t->setAt("DAY", platform::Date::fromYmd(2024, 3, 15));
    ASSERT_TRUE(t->write());
    EXPECT_EQ(t->calls.join(' '), "beforeWrite reuseDeleted afterWrite");
    EXPECT_EQ(t->recno(), 3);
    EXPECT_TRUE(t->exists());
    EXPECT_TRUE(t->existsAndLock());
    EXPECT_EQ(t->dbRlockList(), locks({3}));
    // The buffer holds the record as stored.
    EXPECT_EQ(value(*t, "NAME"), Value("padded"));
    EXPECT_EQ(value(*t, "AMOUNT"), Value(Number(Decimal::fromParts(1235, 2))));
    EXPECT_EQ(t->fieldGet("NAME"), Value(QString("padded").leftJustified(20)));

    // With the release flag the new record ends unlocked.
    t->blank();
    t->setAt("CODE", 8);
    ASSERT_TRUE(t->write(true));
    EXPECT_EQ(t->recno(), 4);
    EXPECT_FALSE(t->isLock());
    EXPECT_TRUE(t->dbRlockList().empty());  // the append released the others too

    auto reader = makeTable();
    ASSERT_TRUE(reader->open());
    reader->dbGoTo(3);
    EXPECT_EQ(value(*reader, "CODE"), Value(7));
    EXPECT_EQ(value(*reader, "DAY"), Value(platform::Date::fromYmd(2024, 3, 15)));
}

TEST_F(DbTableTest, WriteOfAnExistingRecordNeedsItsLock) {
    auto t = openWithRows<HookedTable>(3);
    t->dbGoTo(2);
    t->setAt("NAME", "changed");
    t->calls.clear();
    EXPECT_FALSE(t->write());
    EXPECT_EQ(t->calls.join(' '), "beforeWrite");
    EXPECT_EQ(value(*t, "NAME"), Value("changed"));  // the buffer stays as it was
    EXPECT_EQ(t->fieldGet("NAME").toText().trimmed(), "name2");
    EXPECT_EQ(t->lastrec(), 3);

    ASSERT_TRUE(t->lock());
    ASSERT_TRUE(t->write(false));
    EXPECT_TRUE(t->isLock());
    EXPECT_EQ(t->fieldGet("NAME").toText().trimmed(), "changed");
    EXPECT_EQ(t->lastrec(), 3);
    t->unLock();
    EXPECT_FALSE(t->isLock());
}

TEST_F(DbTableTest, OnlyAnExplicitFalseVetoesAWrite) {
    auto t = openWithRows<HookedTable>(0);
    struct Case {
        Value answer;
        bool writes;
    } cases[] = {{Value(), true}, {true, true}, {"no", true}, {0, true}, {false, false}};
    int64_t expected = 0;
    for (const Case& c : cases) {
        t->beforeWrite = c.answer;
        t->calls.clear();
        t->blank();
        t->setAt("CODE", 1);
        EXPECT_EQ(t->write(true), c.writes) << c.answer.literal().toStdString();
        if (c.writes) ++expected;
        EXPECT_EQ(t->lastrec(), expected);
        EXPECT_EQ(t->calls.contains("afterWrite"), c.writes);
    }

    auto closed = makeTable<HookedTable>();
    EXPECT_FALSE(closed->write());
    EXPECT_TRUE(closed->calls.isEmpty());
}

TEST_F(DbTableTest, AValueTheFieldCannotHoldFailsTheWriteWithTheRecordAsItWas) {
    auto t = openWithRows(2);
    t->dbGoTo(1);
    ASSERT_TRUE(t->lock());
    struct Case {
        const char* field;
        Value bad;
    } cases[] = {
        {"CODE", 1234567},                                // 7 digits in N 6
        {"AMOUNT", Number(Decimal::fromParts(9999999995LL, 3))},  // 10000000.00 once rounded
        {"NAME", QString::fromUtf8("\u4e2d")},          // not in the code page
    };
    for (const Case& c : cases) {
        t->read(true);
        t->setAt("NAME", "kept?");
        t->setAt(c.field, c.bad);
        EXPECT_FALSE(t->write()) << c.field;
        EXPECT_EQ(t->fieldGet("NAME").toText().trimmed(), "name1") << c.field;
        EXPECT_EQ(t->fieldGet("CODE"), Value(1)) << c.field;

        // A new record with such a value is not appended at all.
        t->blank();
        t->setAt(c.field, c.bad);
        EXPECT_FALSE(t->write()) << c.field;
        EXPECT_EQ(t->lastrec(), 2) << c.field;
        t->dbGoTo(1);
        t->lock();
    }
    // Rounded to the field's decimals, a value that then fits is stored.
    t->read(true);
    t->setAt("AMOUNT", Number(Decimal::fromParts(9999999994LL, 3)));  // 9999999.994
    EXPECT_TRUE(t->write());
    EXPECT_EQ(value(*t, "AMOUNT"), Value(Number(Decimal::fromParts(999999999, 2))));
}

TEST_F(DbTableTest, AnEngineFilledFieldIsNeverWritten) {
    auto t = openWithRows(0);
    q7n_dbfield* code = t->field("CODE");
    code->setType("^");  // engine-filled ...
    code->setType("N");  // ... and stays so under another type
    ASSERT_TRUE(code->rddAutoValue());
    t->blank();
    t->setAt("CODE", 99);
    t->setAt("NAME", "auto");
    ASSERT_TRUE(t->write());
    EXPECT_EQ(value(*t, "CODE"), Value(0));  // what the engine stored
    EXPECT_EQ(t->fieldGet("CODE"), Value(0));
}

TEST_F(DbTableTest, ReuseDeletedWritesIntoTheRecordItHolds) {
    auto t = openWithRows<HookedTable>(3);
    t->dbGoTo(2);
    ASSERT_TRUE(t->lock());
    t->dbDelete();
    ASSERT_TRUE(t->dbRecordInfo(engine::RecordInfoItem::Deleted).toBool());

    t->reuse = 2;
    t->blank();
    t->setAt("CODE", 20);
    ASSERT_TRUE(t->write(false, false));
    EXPECT_EQ(t->recno(), 2);
    EXPECT_EQ(t->lastrec(), 3);
    EXPECT_TRUE(t->dbRecordInfo(engine::RecordInfoItem::Deleted).toBool());  // flag untouched
    EXPECT_EQ(t->fieldGet("CODE"), Value(20));

    t->reuse = 3;  // not held: appended instead
    t->blank();
    t->setAt("CODE", 30);
    ASSERT_TRUE(t->write());
    EXPECT_EQ(t->recno(), 4);
}

TEST_F(DbTableTest, ReadFillsTheBufferAndRunsItsHooks) {
    auto t = openWithRows<HookedTable>(2);
    t->dbGoTo(2);
    EXPECT_EQ(value(*t, "NAME"), Value("name2"));
    EXPECT_FALSE(t->isLock());
    t->calls.clear();
    t->read(true);
    EXPECT_TRUE(t->isLock());
    EXPECT_EQ(t->calls.join(' '), "beforeRead afterRead");

    t->beforeRead = false;
    t->calls.clear();
    t->read();
    EXPECT_EQ(value(*t, "NAME"), Value(""));  // cleared, then vetoed
    EXPECT_EQ(t->calls.join(' '), "beforeRead");

    t->beforeRead = Value();
    t->blank();
    t->calls.clear();
    t->setAt("NAME", "x");
    t->read();
    EXPECT_EQ(value(*t, "NAME"), Value(""));
    EXPECT_EQ(t->calls.join(' '), "beforeRead afterRead");  // also with no record
}

TEST_F(DbTableTest, MovedFlagFollowsEachOperation) {
    auto t = openWithRows<HookedTable>(2);
    struct Step {
        const char* what;
        std::function<void(HookedTable&)> run;
        bool moved;
    } steps[] = {
        {"open", [](HookedTable&) {}, false},
        {"dbGoTop", [](HookedTable& x) { x.dbGoTop(); }, true},
        {"blank", [](HookedTable& x) { x.blank(); }, false},
        {"dbAppend", [](HookedTable& x) { x.dbAppend(); }, true},
        {"dbGoTo beyond", [](HookedTable& x) { x.dbGoTo(99); }, false},
        {"dbGoBottom", [](HookedTable& x) { x.dbGoBottom(); }, true},
        {"saveStatus", [](HookedTable& x) { x.saveStatus(); }, true},
        {"dbSkip forward to the end", [](HookedTable& x) { x.dbSkip(5); }, false},
        {"restoreStatus", [](HookedTable& x) { x.restoreStatus(); }, false},
        {"dbGoTo 1", [](HookedTable& x) { x.dbGoTo(1); }, true},
        {"dbSkip 0", [](HookedTable& x) { x.dbSkip(0); }, true},
        {"dbSkip back past the top", [](HookedTable& x) { x.dbSkip(-1); }, false},
        {"write", [](HookedTable& x) { x.setAt("CODE", 5); x.write(true); }, true},
        {"dbCloseArea", [](HookedTable& x) { x.dbCloseArea(); }, false},
        {"dbUseArea", [](HookedTable& x) { x.dbUseArea(); }, false},
    };
    t->close();
    ASSERT_TRUE(t->open());
    for (const Step& s : steps) {
        s.run(*t);
        EXPECT_EQ(t->moved(), s.moved) << s.what;
    }
}

TEST_F(DbTableTest, RecordLocksOfOneArea) {
    auto t = openWithRows<HookedTable>(5);
    ASSERT_TRUE(t->dbRlock(2));
    ASSERT_TRUE(t->dbRlock(4));
    EXPECT_EQ(t->dbRlockList(), locks({2, 4}));
    EXPECT_TRUE(t->dbRlock(4));  // already held
    EXPECT_TRUE(t->__isLockByMe(4));
    EXPECT_FALSE(t->__isLockByMe(3));

    struct Bad {
        Value recno;
    } bad[] = {{0}, {6}, {-1}, {"3"}};
    for (const Bad& b : bad) EXPECT_FALSE(t->dbRlock(b.recno)) << b.recno.literal().toStdString();
    EXPECT_FALSE(t->__isValidRecno(0));
    EXPECT_TRUE(t->__isValidRecno(5));

    t->dbGoTo(5);
    ASSERT_TRUE(t->dbRlock());  // releases the others first
    EXPECT_EQ(t->dbRlockList(), locks({5}));
    ASSERT_TRUE(t->dbRlock(1));
    ASSERT_TRUE(t->dbAppend(false));  // keeps the others
    EXPECT_EQ(t->dbRlockList(), locks({1, 5, 6}));
    ASSERT_TRUE(t->dbAppend());
    EXPECT_EQ(t->dbRlockList(), locks({7}));

    t->groupLock(1, 3);
    t->groupUnlock(2, 100);
    EXPECT_EQ(t->dbRlockList(), locks({1}));
    t->dbRunLock(1);
    EXPECT_TRUE(t->dbRlockList().empty());
    t->groupLock(1, 2);
    t->dbRunLock();
    EXPECT_TRUE(t->dbRlockList().empty());
    EXPECT_TRUE(t->flock());

    auto closed = makeTable();
    EXPECT_FALSE(closed->dbRlock(1));
    EXPECT_FALSE(closed->lock());
    EXPECT_FALSE(closed->flock());
    EXPECT_FALSE(closed->groupLock(1, 1));
    EXPECT_FALSE(closed->dbAppend());
    EXPECT_TRUE(closed->dbRlockList().empty());
}

TEST_F(DbTableTest, TwoObjectsOfOneProcessExcludeEachOthersLocks) {
    auto a = openWithRows(5);
    auto b = makeTable();
    ASSERT_TRUE(b->open());

    a->dbGoTo(4);
    ASSERT_TRUE(a->lock());
    a->dbGoTo(3);
    b->dbGoTo(3);
    EXPECT_TRUE(b->lock());  // another record: fine
    EXPECT_FALSE(a->lock());  // held by b, after the delay
    EXPECT_FALSE(a->isLock());

    // read(true) on a record held elsewhere fills the buffer without the lock.
    b->dbGoTo(4);
    b->read(true);
    EXPECT_EQ(value(*b, "NAME"), Value("name4"));
    EXPECT_FALSE(b->isLock());
    EXPECT_FALSE(b->existsAndLock());

    // groupLock stops at the held record and lets go of what it locked,
    // also of a record held before the call.
    b->dbRunLock();
    ASSERT_TRUE(b->dbRlock(1));
    EXPECT_FALSE(b->groupLock(1, 5));
    EXPECT_TRUE(b->dbRlockList().empty());
    EXPECT_TRUE(b->groupLock(5, 3));  // empty range
    EXPECT_TRUE(b->dbRlockList().empty());
    EXPECT_FALSE(b->groupLock());
    EXPECT_FALSE(b->flock());  // a holds a record lock

    // Both append: each new record is locked by its own object only.
    ASSERT_TRUE(a->dbAppend(false));
    ASSERT_TRUE(b->dbAppend(false));
    EXPECT_EQ(a->recno(), 6);
    EXPECT_EQ(b->recno(), 7);
    EXPECT_FALSE(b->dbRlock(6));

    a->close();
    EXPECT_TRUE(b->dbRlock(4));
    EXPECT_TRUE(b->dbRlock(6));
}

TEST_F(DbTableTest, ALockWaitLastsTheDelay) {
    auto a = openWithRows(2);
    auto b = makeTable();
    ASSERT_TRUE(b->open());
    ASSERT_TRUE(a->dbRlock(1));
    b->setDelay(0);  // still one attempt
    EXPECT_FALSE(b->dbRlock(1));
    EXPECT_TRUE(b->dbRlock(2));

    b->setDelay(0.4);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(b->dbRlock(1));
    EXPECT_GE(timer.elapsed(), 350);
}

TEST_F(DbTableTest, FieldAccessErrors) {
    auto t = openWithRows(1);
    auto closed = makeTable();
    struct Case {
        const char* what;
        std::function<Value()> run;
        const char* operation;
    } cases[] = {
        {"get unknown name", [&] { return t->fieldGet("NOPE"); }, "Q7N_DBTABLE:FIELDGET"},
        {"get position 0", [&] { return t->fieldGet(0); }, "Q7N_DBTABLE:FIELDGET"},
        {"get position 5", [&] { return t->fieldGet(5); }, "Q7N_DBTABLE:FIELDGET"},
        {"get closed", [&] { return closed->fieldGet("CODE"); }, "Q7N_DBTABLE:FIELDGET"},
        {"put unknown name", [&] { return t->fieldPut("NOPE", 1); }, "Q7N_DBTABLE:FIELDPUT"},
        {"name position 9", [&] { return Value(t->fieldName(9)); }, "Q7N_DBTABLE:FIELDNAME"},
        {"name closed", [&] { return Value(closed->fieldName(1)); }, "Q7N_DBTABLE:FIELDNAME"},
        {"pos closed", [&] { return Value(closed->fieldPos("CODE")); }, "Q7N_DBTABLE:FIELDPOS"},
    };
    for (const Case& c : cases) {
        platform::ErrorTrap trap;
        const Value answer = c.run();
        ASSERT_TRUE(trap.caught()) << c.what;
        const platform::ErrorRecord& e = trap.last();
        EXPECT_EQ(e.subSystem, "BASE") << c.what;
        EXPECT_EQ(e.genCode, 1) << c.what;
        EXPECT_EQ(e.subCode, 2001) << c.what;
        EXPECT_EQ(e.operation, c.operation) << c.what;
        EXPECT_FALSE(e.canRetry || e.canDefault || e.canSubstitute) << c.what;
        EXPECT_TRUE(answer.isNil() || answer == Value("") || answer == Value(0)) << c.what;
    }

    // The good paths raise nothing.
    platform::ErrorTrap trap;
    t->dbGoTo(1);
    EXPECT_EQ(t->fieldPos("name"), 2);
    EXPECT_EQ(t->fieldPos("nope"), 0);
    EXPECT_EQ(t->fieldName(3), "AMOUNT");
    EXPECT_EQ(t->fieldGet(1), Value(1));
    EXPECT_EQ(t->fieldPut("CODE", 9), Value());  // not locked: refused
    ASSERT_TRUE(t->lock());
    EXPECT_EQ(t->fieldPut("CODE", 9), Value(9));
    EXPECT_EQ(t->fieldGet("code"), Value(9));
    EXPECT_FALSE(trap.caught());

    // A field object that the table file lacks: __pull raises the error.
    t->addField("EXTRA", "C", 4);
    platform::ErrorTrap trap2;
    t->read();
    ASSERT_TRUE(trap2.caught());
    EXPECT_EQ(trap2.last().subCode, 2001);
    EXPECT_EQ(value(*t, "CODE"), Value(9));
}

TEST_F(DbTableTest, AWriteThatDoesNotReachTheFileIsNotReportedAsWritten) {
    testsupport::FaultyFileSystem fs;
    engine::setFileSystem(&fs);
    {
        auto t = openWithRows(2);
        t->dbGoTo(2);
        ASSERT_TRUE(t->lock());
        t->setAt("NAME", "lost");
        fs.refuseWritesTo = "items.dbf";
        EXPECT_FALSE(t->write(true));
        EXPECT_TRUE(t->isLock());  // not released by a failed write
        fs.refuseWritesTo.clear();
        t->close();
    }
    engine::setFileSystem(nullptr);
    auto again = makeTable();
    ASSERT_TRUE(again->open());
    again->dbGoTo(2);
    EXPECT_EQ(again->fieldGet("NAME").toText().trimmed(), "name2");
}

// A value the engine refuses half-way (the key of an order cannot be computed
// for it) after a new record was appended: the record, not written yet, is
// withdrawn (never in the file, unlocked, the append lock free again), and
// the object no longer stands on it.
TEST_F(DbTableTest, AJustAppendedRecordIsRemovedWhenTheEngineRefusesAValue) {
    openWithRows(2)->close();
    ASSERT_TRUE(engine::open(true, dir.filePath("items.dbf"), "ix", false));
    ASSERT_TRUE(engine::area("ix")->createOrder(dir.filePath("items.ntx"), "HUGE", "AMOUNT*1000000000000000"));
    engine::close(engine::select("ix"));
    auto t = makeTable();
    ASSERT_TRUE(t->open());
    t->ordListAdd(t->indexName());
    t->blank();
    t->setAt("CODE", 3);
    t->setAt("NAME", "half");
    t->setAt("AMOUNT", 99999);  // fits the field, its key overflows
    EXPECT_FALSE(t->write());
    EXPECT_FALSE(t->exists());
    EXPECT_TRUE(t->dbRlockList().empty());
    EXPECT_EQ(t->lastrec(), 2);
    auto other = makeTable();
    ASSERT_TRUE(other->open());
    EXPECT_TRUE(other->takeAppendLock());
    EXPECT_EQ(other->lastrec(), 2);
}

// A new record refused by the disk, at the record's write (a full disk) or
// at its index's: the write answers false, the record is withdrawn whole
// (table and index byte for byte as before, nothing locked, the append lock
// free), the reason names the file and the system's, and once the fault is
// gone the same write goes through.
TEST_F(DbTableTest, ANewRecordRefusedByTheDiskIsWithdrawnWholeWithItsReason) {
    openWithRows(2)->close();
    ASSERT_TRUE(engine::open(true, dir.filePath("items.dbf"), "ix", false));
    ASSERT_TRUE(engine::area("ix")->createOrder(dir.filePath("items.ntx"), "BYCODE", "CODE"));
    engine::close(engine::select("ix"));
    const struct {
        const char* what;
        int64_t spaceLeft;
        const char* refuseWritesTo;
        const char* file;
        const char* reason;
    } cases[] = {
        {"a full disk at the record", 0, "", "items.dbf", "No space left on device"},
        {"the index refused", -1, "items.ntx", "items.ntx", "Input/output error"},
    };
    const auto bytes = [this](const char* name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    int records = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::FaultyFileSystem fs;
        engine::setFileSystem(&fs);
        auto t = makeTable();
        ASSERT_TRUE(t->open());
        t->ordListAdd(t->indexName());
        const QByteArray table = bytes("items.dbf"), index = bytes("items.ntx");
        fs.spaceLeft = c.spaceLeft;
        fs.refuseWritesTo = c.refuseWritesTo;
        t->blank();
        t->setAt("CODE", 100 + records);
        EXPECT_FALSE(t->write());
        EXPECT_FALSE(t->exists());
        EXPECT_TRUE(t->dbRlockList().empty());
        EXPECT_EQ(bytes("items.dbf"), table);
        EXPECT_EQ(bytes("items.ntx"), index);
        const QString why = engine::lastError();
        EXPECT_TRUE(why.contains(dir.filePath(c.file)) && why.contains(c.reason)) << why.toStdString();
        auto other = makeTable();
        ASSERT_TRUE(other->open());
        EXPECT_EQ(other->lastrec(), records);
        EXPECT_TRUE(other->takeAppendLock());
        other->releaseAppendLock();

        fs.spaceLeft = -1;
        fs.refuseWritesTo.clear();
        EXPECT_TRUE(t->write()) << engine::lastError().toStdString();
        EXPECT_EQ(t->recno(), ++records);
        other->dbGoTo(records);
        EXPECT_EQ(value(*other, "CODE"), Value(100 + records - 1));
        t->close();
        other->close();
        engine::setFileSystem(nullptr);
    }
}

// The buffer stored but not handed to the disk (a failed sync): the write
// answers false and nothing of it stays, for a new record (removed and
// unlocked) as for an existing one (put back, still locked).
TEST_F(DbTableTest, AWriteWhoseStoringFailsIsRolledBackWhole) {
    testsupport::FaultyFileSystem fs;
    engine::setFileSystem(&fs);
    {
        auto t = openWithRows(2);
        platform::settings().durableCommit = true;
        fs.failSync = true;
        t->blank();
        t->setAt("CODE", 3);
        EXPECT_FALSE(t->write());
        EXPECT_FALSE(t->exists());
        EXPECT_TRUE(t->dbRlockList().empty());
        // The sync's reason, not one of the roll back's steps.
        const QString why = engine::lastError();
        EXPECT_TRUE(why.contains("cannot sync") && why.contains(dir.filePath("items.dbf")) &&
                    why.contains("Input/output error"))
            << why.toStdString();

        t->dbGoTo(2);
        ASSERT_TRUE(t->lock());
        t->setAt("NAME", "lost");
        EXPECT_FALSE(t->write());
        EXPECT_TRUE(t->isLock());
        fs.failSync = false;
        platform::settings().durableCommit = false;
        EXPECT_EQ(t->fieldGet("NAME").toText().trimmed(), "name2");
        t->dbGoTo(3);
        EXPECT_TRUE(t->deleted());
        t->close();
    }
    engine::setFileSystem(nullptr);
}

// Only a lock conflict is waited for: on a read-only object an append and a
// write of a new record answer false at once, also with a long delay (the
// test's time limit catches a wait).
TEST_F(DbTableTest, AppendAndWriteOnAReadOnlyObjectAnswerAtOnce) {
    openWithRows(1)->close();
    cat->setDelay(3600);
    auto t = makeTable();
    t->setReadonly(true);
    ASSERT_TRUE(t->open());
    EXPECT_FALSE(t->dbAppend());
    t->blank();
    t->setAt("CODE", 2);
    EXPECT_FALSE(t->write());
    EXPECT_EQ(t->lastrec(), 1);
}
