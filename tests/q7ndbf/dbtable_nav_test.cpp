// Table object: navigation, status, deletion, packing, cloning and fields by
// name or position.
#include "dbtable_fixture.h"

#include "platform/engine/dbf_engine.h"

#include <QFile>
#include <QFileInfo>
#include <functional>

using platform::Array;
using platform::Value;

namespace {

// Two orders in the table's bag: byCode on CODE, byName on NAME, both
// without deleted records. The table is opened shared afterwards with the
// bag added.
void addOrders(q7n_dbtable& t) {
    // Closes the table and reopens it exclusively so that ordCreate can build both orders into the
    // bag named by indexName(). ordCondSet is called again before the second order, so each order
    // gets the !DELETED() condition.
    t.close();
    t.setShared(false);
    ASSERT_TRUE(t.open());
    ASSERT_TRUE(t.ordCondSet("!DELETED()"));
    t.ordCreate(t.indexName(), "byCode", "CODE");
    ASSERT_TRUE(t.ordCondSet("!DELETED()"));
    t.ordCreate(t.indexName(), "byName", "NAME");
    // Reopened shared, the area no longer has the bag, so ordListAdd adds it back and makes both
    // orders available to seeks and focus changes.
    t.close();
    t.setShared(true);
    ASSERT_TRUE(t.open());
    t.ordListAdd(t.indexName());
}

}  // namespace

// An object that was never opened answers every query with an empty, false or zero value rather
// than failing.
TEST_F(DbTableTest, ClosedTableQueriesAnswerNeutralValues) {
    auto t = makeTable();
    EXPECT_TRUE(t->bof());
    EXPECT_TRUE(t->eof());
    EXPECT_FALSE(t->found());
    EXPECT_EQ(t->recno(), 0);
    EXPECT_EQ(t->lastrec(), 0);
    EXPECT_EQ(t->lupdate(), platform::Date());
    EXPECT_EQ(t->dbFilter(), "");
    EXPECT_FALSE(t->deleted());
    EXPECT_FALSE(t->exists());
    EXPECT_FALSE(t->dbSeek(1));
    // Positioning a closed object still refills the buffer with low values, so the 4 put into CODE
    // reads back as 0.
    t->setAt("CODE", 4);
    t->dbGoTop();  // reads too: low values
    EXPECT_EQ(value(*t, "CODE"), Value(0));
    EXPECT_TRUE(t->ordWildSeek().empty());
}

TEST_F(DbTableTest, PositioningRefillsTheBuffer) {
    // On an empty table, going to the top leaves moved() false and the buffer blank.
    auto empty = openWithRows<HookedTable>(0, "empty");
    empty->dbGoTop();
    EXPECT_FALSE(empty->moved());
    EXPECT_FALSE(empty->exists());
    EXPECT_EQ(value(*empty, "NAME"), Value(""));

    auto t = openWithRows<HookedTable>(3);
    struct Step {
        const char* what;
        std::function<void(q7n_dbtable&)> move;
        bool exists;
        int code;  // CODE in the buffer (0: low values)
    } steps[] = {
        {"top", [](q7n_dbtable& x) { x.dbGoTop(); }, true, 1},
        {"bottom", [](q7n_dbtable& x) { x.dbGoBottom(); }, true, 3},
        {"go to 2", [](q7n_dbtable& x) { x.dbGoTo(2); }, true, 2},
        {"skip 0", [](q7n_dbtable& x) { x.dbSkip(0); }, true, 2},
        {"skip", [](q7n_dbtable& x) { x.dbSkip(); }, true, 3},
        {"skip past the end", [](q7n_dbtable& x) { x.dbSkip(); }, false, 0},
        {"go to beyond", [](q7n_dbtable& x) { x.dbGoTo(9); }, false, 0},
        {"go to default", [](q7n_dbtable& x) { x.dbGoTo(); }, true, 1},
        {"skip back past the top", [](q7n_dbtable& x) { x.dbSkip(-1); }, false, 0},
        {"skip back", [](q7n_dbtable& x) { x.dbGoBottom().dbSkip(-2); }, true, 1},
    };
    // The steps run in order on one object, so each starts where the previous one left off. For
    // example, "skip back" goes to the bottom (record 3) and skips -2, landing on record 1 with
    // CODE 1. A move past either end or to a record beyond lastrec leaves low values (CODE 0).
    // dbGoTo() with no argument lands on record 1.
    for (const Step& s : steps) {
        s.move(*t);
        EXPECT_EQ(t->exists(), s.exists) << s.what;
        EXPECT_EQ(value(*t, "CODE"), Value(s.code)) << s.what;
    }
    // Skipping back from the first record sets bof() but leaves the area on record 1 instead of a
    // phantom position.
    t->dbGoTop().dbSkip(-1);
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->recno(), 1);  // the area stays on the first record
}

TEST_F(DbTableTest, SeekFindsKeysInTheFocusedOrder) {
    auto t = openWithRows<HookedTable>(5);
    addOrders(*t);
    // The order named first in the bag has focus; the name may come back in another case, hence
    // toLower().
    EXPECT_EQ(t->ordSetFocus("byCode").toLower(), "bycode");  // the bag's first order
    struct Case {
        Value key;
        bool soft;
        bool found;
        int code;        // in the buffer
        int64_t recno;   // where the area stands
    } cases[] = {
        {3, false, true, 3, 3},
        {9, false, false, 0, 6},   // at the end
        {0, true, false, 0, 1},    // soft: on record 1, but not reached
    };
    // With 5 rows, a failed hard seek for 9 leaves the area at 6 (lastrec+1, the end). A soft seek
    // for 0 stands on record 1 (the first key above 0) yet reports neither found() nor exists().
    // In every case the buffer has CODE 0 unless the key was found.
    for (const Case& c : cases) {
        EXPECT_EQ(t->dbSeek(c.key, c.soft), c.found) << c.key.literal().toStdString();
        EXPECT_EQ(t->found(), c.found);
        EXPECT_EQ(t->exists(), c.found);
        EXPECT_EQ(value(*t, "CODE"), Value(c.code));
        EXPECT_EQ(t->recno(), c.recno);
    }

    // A deleted record is in no order.
    t->dbSeek(4);
    ASSERT_TRUE(t->lock());
    ASSERT_TRUE(t->deleteRecord(true));
    EXPECT_FALSE(t->dbSeek(4));
    EXPECT_EQ(t->ordKeyCount(), 4);
    t->dbGoTo(4);  // still there in natural moves
    EXPECT_TRUE(t->deleted());
}

TEST_F(DbTableTest, SaveAndRestoreStatus) {
    auto t = openWithRows<HookedTable>(3);
    addOrders(*t);
    t->ordSetFocus("byCode");
    t->dbGoTo(2);
    // saveStatus remembers the record and the focused order, then moves focus to the order it is
    // given.
    t->saveStatus("byName");
    EXPECT_EQ(t->ordSetFocus().toLower(), "byname");
    t->dbGoTo(3);
    ASSERT_EQ(value(*t, "CODE"), Value(3));
    // The restore returns to record 2 and byCode but does not reread the buffer, so CODE still
    // shows record 3's value while moved() is true.
    t->restoreStatus();
    EXPECT_EQ(t->recno(), 2);
    EXPECT_EQ(t->ordSetFocus().toLower(), "bycode");
    EXPECT_EQ(value(*t, "CODE"), Value(3));  // the buffer is not read again
    EXPECT_TRUE(t->moved());

    // Forgotten after one restore; nothing saved: nothing moves.
    t->dbGoTo(1);
    // A status is consumed by one restore. With none saved, restoreStatus leaves the area on
    // record 1.
    t->restoreStatus();
    EXPECT_EQ(t->recno(), 1);

    // A status saved in natural order comes back to natural order.
    t->ordSetFocus(0);
    t->dbGoTo(3);
    // Focus 0 is natural order; saving it and restoring brings back an empty focus name.
    t->saveStatus("byCode");
    t->dbGoTop();
    t->restoreStatus();
    EXPECT_EQ(t->ordSetFocus(), "");
    EXPECT_EQ(t->recno(), 3);
}

TEST_F(DbTableTest, DeleteAndRecallNeedTheRecordsLock) {
    auto t = openWithRows(3);
    auto other = makeTable();
    ASSERT_TRUE(other->open());

    t->dbGoTo(2);
    // Without the record lock, deleteRecord answers false and dbDelete silently does nothing.
    EXPECT_FALSE(t->deleteRecord());  // not locked
    t->dbDelete();
    EXPECT_FALSE(t->deleted());

    ASSERT_TRUE(t->lock());
    // With the release flag, the deletion is committed before the lock is dropped, so a second
    // object on the same table already sees it.
    EXPECT_TRUE(t->deleteRecord(true));
    EXPECT_FALSE(t->isLock());
    other->dbGoTo(2);
    EXPECT_TRUE(other->deleted());  // committed before the lock went

    t->dbRecall();  // not locked any more: nothing
    EXPECT_TRUE(t->deleted());
    ASSERT_TRUE(t->lock());
    t->dbRecall();
    EXPECT_FALSE(t->deleted());
    t->dbDelete();
    EXPECT_TRUE(t->isLock());  // without the flag the lock stays
    EXPECT_TRUE(t->deleted());

    // After blank() the object stands on no record, so there is nothing to delete.
    t->blank();
    EXPECT_FALSE(t->deleteRecord());
}

TEST_F(DbTableTest, CompressPacksUnderExclusiveUseBetweenItsHooks) {
    auto t = openWithRows<HookedTable>(4);
    t->dbGoTo(2);
    ASSERT_TRUE(t->lock());
    ASSERT_TRUE(t->deleteRecord(true));
    // A shared open leaves pack() with no effect, and compress() refuses while the object is open.
    t->pack();  // shared: nothing
    EXPECT_EQ(t->lastrec(), 4);
    EXPECT_FALSE(t->compress());  // open

    t->close();
    t->setReadonly(true);
    // While a second object holds the table open, compress() cannot get exclusive use. It fails
    // before any hook runs and restores the shared and read-only settings.
    auto holder = makeTable();
    ASSERT_TRUE(holder->open());
    t->calls.clear();
    EXPECT_FALSE(t->compress());
    EXPECT_TRUE(t->calls.isEmpty());
    EXPECT_TRUE(t->shared());
    EXPECT_TRUE(t->readonly());
    holder->close();

    // An explicit false from beforeCompress vetoes the pack. The object stays closed with its
    // settings as before.
    t->beforeCompress = false;
    EXPECT_FALSE(t->compress());
    EXPECT_EQ(t->calls.join(' '), "beforeCompress");
    EXPECT_FALSE(t->isOpen());
    EXPECT_TRUE(t->shared());

    // A nil answer does not veto. After packing, the object is left closed with shared and
    // read-only restored.
    t->beforeCompress = Value();
    t->calls.clear();
    EXPECT_TRUE(t->compress());
    EXPECT_EQ(t->calls.join(' '), "beforeCompress afterCompress");
    EXPECT_FALSE(t->isOpen());
    EXPECT_TRUE(t->shared());
    EXPECT_TRUE(t->readonly());

    t->setReadonly(false);
    ASSERT_TRUE(t->open());
    // Only the deleted record 2 is gone: 4 records become 3, with codes 1, 3 and 4.
    EXPECT_EQ(t->lastrec(), 3);
    Array codes;
    for (t->dbGoTop(); !t->eof(); t->dbSkip()) codes.push_back(value(*t, "CODE"));
    EXPECT_EQ(codes, (Array{1, 3, 4}));

    // An object opened exclusively packs with pack().
    t->dbGoTo(1);
    ASSERT_TRUE(t->lock());
    t->deleteRecord(true);
    t->close();
    t->setShared(false);
    ASSERT_TRUE(t->open());
    t->pack();
    EXPECT_EQ(t->lastrec(), 2);
}

TEST_F(DbTableTest, CloneIsAClosedObjectOfTheSameClass) {
    auto t = makeTable<HookedTable>();
    t->dbCreate();
    ASSERT_TRUE(t->open());
    t->setDelay(2).setReadonly(true).setShared(false);
    // The clone keeps the class, path, delay and read-only/shared settings and has the original as
    // its parent. It is closed, unnamed and has no fields.
    std::shared_ptr<q7n_dbtable> copy = t->clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(dynamic_cast<HookedTable*>(copy.get()), nullptr);
    EXPECT_EQ(copy->className(), "HOOKED_MD");
    EXPECT_EQ(copy->parent().object(), t.get());
    EXPECT_EQ(copy->path(), t->path());
    EXPECT_EQ(copy->delay(), t->delay());
    EXPECT_TRUE(copy->readonly());
    EXPECT_FALSE(copy->shared());
    EXPECT_FALSE(copy->isOpen());
    EXPECT_EQ(copy->name(), "");  // the class's constructor names it; this one does not
    EXPECT_TRUE(copy->structure().empty());
    // Once the original is destroyed, the clone's parent is either nil or a null object; the test
    // accepts both.
    t.reset();
    EXPECT_TRUE(copy->parent().isNil() || copy->parent().object() == nullptr);
}

TEST_F(DbTableTest, FieldsByNameAndPosition) {
    auto t = makeTable();
    q7n_dbfield* code = t->field("CODE");
    ASSERT_NE(code, nullptr);

    struct Read {
        Value key;
        q7n_dbfield* expected;
    } reads[] = {
        {"code", code}, {"CODE", code}, {1, code}, {0, nullptr}, {5, nullptr}, {"nope", nullptr}, {Value(), nullptr},
        {1.5, nullptr},
    };
    // at() matches field names regardless of case and positions starting at 1. Position 0, a
    // position past the last field, an unknown name, nil and a non-integer such as 1.5 all give no
    // field.
    for (const Read& r : reads) EXPECT_EQ(t->at(r.key).objectAs<q7n_dbfield>(), r.expected) << r.key.literal().toStdString();

    (*t)["code"] = 5;
    EXPECT_EQ(code->value(), Value(5));
    EXPECT_EQ(Value((*t)[1]).objectAs<q7n_dbfield>(), code);
    EXPECT_EQ((*t)["name"]->name(), "NAME");
    // Assigning through an unknown name yields nil instead of a field.
    EXPECT_TRUE(Value((*t)["nope"] = 3).isNil());

    RecordingHandler noErrors;
    EXPECT_EQ(t->member("code").objectAs<q7n_dbfield>(), code);
    EXPECT_EQ(t->member("Code").objectAs<q7n_dbfield>(), code);
    // setMember accepts a leading underscore. A value the field refuses, such as text in CODE,
    // still returns the field but leaves 6 stored. None of these calls raises an error.
    EXPECT_EQ(t->setMember("_code", 6).objectAs<q7n_dbfield>(), code);
    EXPECT_EQ(code->value(), Value(6));
    EXPECT_EQ(t->setMember("code", "text").objectAs<q7n_dbfield>(), code);  // refused by the field
    EXPECT_EQ(code->value(), Value(6));
    EXPECT_TRUE(noErrors.records.empty());
}

TEST_F(DbTableTest, UnknownMembersRaiseTheirErrors) {
    auto t = makeTable<HookedTable>();
    struct Case {
        bool assignment;
        const char* name;
        int genCode;
        int subCode;
        const char* operation;
    } cases[] = {
        {false, "nope", 13, 1004, "HOOKED_MD:NOPE"},
        {true, "_nope", 16, 1005, "HOOKED_MD:NOPE"},
        {true, "Nope", 16, 1005, "HOOKED_MD:NOPE"},
    };
    // Each case installs a handler that supplies "substitute". Reading an unknown member raises
    // 13/1004 and assigning one raises 16/1005. The operation name is in upper case without the
    // underscore, and the only argument is the object itself.
    for (const Case& c : cases) {
        RecordingHandler handler(Value("substitute"));
        const Value answer = c.assignment ? t->setMember(c.name, 1) : t->member(c.name);
        ASSERT_EQ(handler.records.size(), 1u) << c.name;
        const platform::ErrorRecord& e = handler.records[0];
        EXPECT_EQ(e.subSystem, "BASE");
        EXPECT_EQ(e.genCode, c.genCode);
        EXPECT_EQ(e.subCode, c.subCode);
        EXPECT_EQ(e.operation, c.operation);
        EXPECT_TRUE(e.canSubstitute);
        ASSERT_TRUE(e.args.isList());
        ASSERT_EQ(e.args.listPtr()->size(), 1u);
        EXPECT_EQ(e.args.listPtr()->at(0).object(), t.get());
        EXPECT_EQ(answer, Value("substitute")) << c.name;
    }
    // Without a substitute value from the handler, the failed read yields nil.
    platform::ErrorTrap trap;  // no substitute: no value
    EXPECT_TRUE(t->member("nope").isNil());
    EXPECT_TRUE(trap.caught());
}
