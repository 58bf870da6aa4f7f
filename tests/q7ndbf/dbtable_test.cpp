// Table object: definition, settings, creation, opening, aliases, closing.
#include "dbtable_fixture.h"

#include "platform/engine/dbf_engine.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

using platform::Array;
using platform::Number;
using platform::Value;

// A table built with no parent takes the program folder with a slash added ("/tmp/fondo-prog"
// gives "/tmp/fondo-prog/"), a delay of 3 and the DBFNTX driver, and ignores the catalogue's delay
// of 7. The folder is set only while the orphan is built and cleared straight after, so the table
// must read it at construction, and later tests do not see this folder.
TEST_F(DbTableTest, TakesItsSettingsFromTheParent) {
    cat->setDelay(7);
    platform::setProgramDir("/tmp/fondo-prog");
    auto orphan = Q7NDBTABLENEW();
    platform::setProgramDir(QString());
    EXPECT_EQ(orphan->path(), "/tmp/fondo-prog/");
    EXPECT_EQ(orphan->delay(), Number(3));
    EXPECT_EQ(orphan->rdd(), "DBFNTX");
    EXPECT_EQ(orphan->codePage(), platform::settings().tableCodePage);
    EXPECT_FALSE(orphan->hasParent());
    EXPECT_EQ(orphan->catalog(), nullptr);

    // Under the catalogue the table copies the catalogue's path and its delay of 7.
    auto table = Q7NDBTABLENEW(cat);
    EXPECT_EQ(table->path(), cat->path());
    EXPECT_EQ(table->delay(), Number(7));
    EXPECT_EQ(table->catalog(), cat.get());

    // The setters return the table, so calls chain; the child built next copies these changed
    // values, not the catalogue's.
    table->setPath("/elsewhere").setDelay(2);
    auto child = Q7NDBTABLENEW(table);  // a table as parent: its settings
    EXPECT_EQ(child->path(), "/elsewhere");
    EXPECT_EQ(child->delay(), Number(2));
    // A table whose parent is another table still reaches the catalogue through it.
    EXPECT_EQ(child->catalog(), cat.get());
    EXPECT_TRUE(q7n_dbobj::isTable(Value::object(child.get())));
    EXPECT_EQ(child->className(), "Q7N_DBTABLE");

    // A parent that is neither a table nor a catalogue is not taken.
    auto field = Q7NDBFIELDNEW();
    // A field object as parent is refused, so the table ends with no parent at all.
    auto odd = Q7NDBTABLENEW(Value::object(field.get()));
    EXPECT_FALSE(odd->hasParent());
}

// fileName joins path, name and ".dbf", adding a separator only when the path lacks one, so
// "/data/fund" and "/data/fund/" both give "/data/fund/piacon.dbf"; the index name uses the ".ntx"
// bag extension.
TEST_F(DbTableTest, FileNamesAndNames) {
    auto t = Q7NDBTABLENEW(cat);
    t->setName("piacon").setPath("/data/fund");
    EXPECT_EQ(t->fileName(), "/data/fund/piacon.dbf");
    EXPECT_EQ(t->indexName(), "/data/fund/piacon.ntx");
    t->setPath("/data/fund/");
    EXPECT_EQ(t->fileName(), "/data/fund/piacon.dbf");
    EXPECT_EQ(t->ordBagExt(), ".ntx");

    // The cases run in order on one table, so each expected path carries over from the case
    // before: "alunni" keeps "data/" from "data/movim.dbf", and the number 12 leaves "x.y" and
    // "/abs/dir/" in place. Only the last extension is stripped, so "x.y.dbf" becomes "x.y".
    struct Case {
        Value argument;
        const char* name;
        const char* path;
    } cases[] = {
        {"data/movim.dbf", "movim", "data/"},
        {"alunni", "alunni", "data/"},     // no folder: the folder stays
        {"/abs/dir/x.y.dbf", "x.y", "/abs/dir/"},
        {12, "x.y", "/abs/dir/"},          // not a text: ignored
    };
    for (const Case& c : cases) {
        t->setName(c.argument);
        EXPECT_EQ(t->name(), c.name) << c.argument.literal().toStdString();
        EXPECT_EQ(t->path(), c.path) << c.argument.literal().toStdString();
    }
}

TEST_F(DbTableTest, SettersKeepTheOldValueWhenTheyRefuse) {
    auto t = Q7NDBTABLENEW(cat);
    // These are the starting values that the cases below are compared against.
    t->setDelay(5).setPath("/d").setReadonly(true).setShared(false);
    // The cases run in order on one table, and each expected value is what the getter answers
    // after that setter. A refused number keeps the previous value: 1.5 is taken, then -1 and
    // 86400 leave 1.5. A text delay or no argument answers 3, and 0 is accepted. An unknown code
    // page answers ITWIN, a lowercase driver name answers DBFNTX, "y" leaves read-only true, the
    // number 1 leaves shared false, and no argument gives read-only false and shared true.
    struct Case {
        const char* what;
        std::function<void(q7n_dbtable&)> set;
        std::function<Value(q7n_dbtable&)> get;
        Value expected;
    } cases[] = {
        {"delay 1.5", [](q7n_dbtable& x) { x.setDelay(1.5); }, [](q7n_dbtable& x) { return Value(x.delay()); }, 1.5},
        {"delay -1", [](q7n_dbtable& x) { x.setDelay(-1); }, [](q7n_dbtable& x) { return Value(x.delay()); }, 1.5},
        {"delay 86400", [](q7n_dbtable& x) { x.setDelay(86400); }, [](q7n_dbtable& x) { return Value(x.delay()); }, 1.5},
        {"delay text", [](q7n_dbtable& x) { x.setDelay("9"); }, [](q7n_dbtable& x) { return Value(x.delay()); }, 3},
        {"delay 0", [](q7n_dbtable& x) { x.setDelay(0); }, [](q7n_dbtable& x) { return Value(x.delay()); }, 0},
        {"delay none", [](q7n_dbtable& x) { x.setDelay(); }, [](q7n_dbtable& x) { return Value(x.delay()); }, 3},
        {"path empty", [](q7n_dbtable& x) { x.setPath(""); }, [](q7n_dbtable& x) { return Value(x.path()); }, "/d"},
        {"code page unknown", [](q7n_dbtable& x) { x.setCodePage("UTF8"); }, [](q7n_dbtable& x) { return Value(x.codePage()); }, "ITWIN"},
        {"driver other case", [](q7n_dbtable& x) { x.setRdd("dbfntx"); }, [](q7n_dbtable& x) { return Value(x.rdd()); }, "DBFNTX"},
        {"read-only text", [](q7n_dbtable& x) { x.setReadonly("y"); }, [](q7n_dbtable& x) { return Value(x.readonly()); }, true},
        {"read-only none", [](q7n_dbtable& x) { x.setReadonly(); }, [](q7n_dbtable& x) { return Value(x.readonly()); }, false},
        {"shared number", [](q7n_dbtable& x) { x.setShared(1); }, [](q7n_dbtable& x) { return Value(x.shared()); }, false},
        {"shared none", [](q7n_dbtable& x) { x.setShared(); }, [](q7n_dbtable& x) { return Value(x.shared()); }, true},
    };
    for (const Case& c : cases) {
        c.set(*t);
        EXPECT_EQ(c.get(*t), c.expected) << c.what;
    }
}

TEST_F(DbTableTest, AddFieldReplacesByNameAndSkipsEmptyNames) {
    auto t = Q7NDBTABLENEW(cat);
    // Fields can be added from separate arguments or from a list of name, type and length.
    auto mc = t->addField("mc", "N", 4, 0, "mastro", "9999");
    t->addField(Array{"ss", "N", 4});
    EXPECT_EQ(t->structure().size(), 2u);

    auto upper = Q7NDBFIELDNEW();
    upper->setStructure(Array{"MC", "C", 3});
    // addField hands back the very object it was given.
    EXPECT_EQ(t->addField(upper), upper);
    ASSERT_EQ(t->structure().size(), 2u);
    // Positions for at are counted from 1, so "MC" sits where "mc" was: names match without regard
    // to case, and the size stays 2.
    EXPECT_EQ(t->at(1).objectAs<q7n_dbfield>(), upper.get());  // replaced in place

    // A row with an empty name still yields a field object, but it is not added to the table.
    auto unnamed = t->addField(Array{"", "C", 5});
    EXPECT_TRUE(unnamed);
    EXPECT_EQ(t->structure().size(), 2u);
    EXPECT_EQ(t->addField(Value("descr")).objectAs<q7n_dbfield>()->name(), "descr");  // name alone: C 10
    EXPECT_EQ(t->structure().size(), 3u);

    // setStructure appends its rows to the fields already present: 3 fields plus 2 rows give 5,
    // and the fifth row keeps "dare" and its 2 decimals.
    t->setStructure(Value::list({Value::list({"pe", "C", 1}), Value::list({"dare", "N", 10, 2})}));
    const Array rows = t->structure();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4].listPtr()->at(0), Value("dare"));
    EXPECT_EQ(rows[4].listPtr()->at(3), Value(2));
    // structure(true) gives the longer row of 7 items per field.
    EXPECT_EQ(t->structure(true)[0].listPtr()->size(), 7u);
    EXPECT_EQ(mc->length(), 4);  // the replaced field object itself is untouched

    // The field list handed out is a new list holding the same objects.
    auto list = t->fields();
    list->append(Value(1));
    EXPECT_EQ(t->fields()->count(), 5);
    EXPECT_EQ(list->at(1).objectAs<q7n_dbfield>(), upper.get());

    // A table with no parent, on which the three __bldAdmin calls add three fields. The full rows
    // are expected to hold ADMINPROC first, a length of 16 in the second row, and in the third the
    // text "upd.proc.time" and a string of 17 'x' characters.
    auto audit = std::make_shared<HookedTable>(Value());
    audit->__bldAdminproc();
    audit->__bldAdminuser();
    audit->__bldAdmintstp();
    const Array full = audit->structure(true);
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[0].listPtr()->at(0), Value("ADMINPROC"));
    EXPECT_EQ(full[1].listPtr()->at(2), Value(16));
    EXPECT_EQ(full[2].listPtr()->at(4), Value("upd.proc.time"));
    EXPECT_EQ(full[2].listPtr()->at(5), Value(QString(17, QLatin1Char('x'))));
}

// dbCreate refuses a table with no name, one with no fields, and one whose field type the engine
// cannot store. None of these leaves a file behind, and the handler, installed from the "bad" case
// on, still has no records at the end.
TEST_F(DbTableTest, CreateRefusesAndReplaces) {
    auto noName = Q7NDBTABLENEW(cat);
    noName->addField("A", "C", 3);
    EXPECT_FALSE(noName->dbCreate());
    auto noFields = Q7NDBTABLENEW(cat);
    noFields->setName("empty");
    EXPECT_FALSE(noFields->dbCreate());
    EXPECT_FALSE(noFields->fileExists());

    auto bad = Q7NDBTABLENEW(cat);
    bad->setName("bad");
    bad->addField("A", "X", 3);  // a type the engine cannot store
    RecordingHandler handler;
    EXPECT_FALSE(bad->dbCreate());
    EXPECT_FALSE(bad->fileExists());

    auto t = openWithRows(3);
    // The file's bytes are read first so the test can prove that the refused dbCreate calls did
    // not change them.
    const QByteArray before = [&] {
        QFile f(t->fileName());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_FALSE(t->dbCreate());  // open: the file is left alone
    auto other = makeTable();
    EXPECT_FALSE(other->dbCreate());  // open elsewhere: cannot be replaced
    // Once t is closed, the other object may replace the file; the bytes are compared first to
    // show that nothing was written while it was open.
    t->close();
    QFile f(t->fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    // The replaced table opens with lastrec 0, so its rows are gone.
    EXPECT_TRUE(other->dbCreate());  // replaced by an empty table
    ASSERT_TRUE(other->open());
    EXPECT_EQ(other->lastrec(), 0);
    EXPECT_TRUE(handler.records.empty());
}

// An alias is the table name plus the lowest free number: piacon_1, then piacon_2. Closing the
// first frees its number and sets its work area to 0, so the third open takes piacon_1 again, and
// the closed object does not count itself open under that alias.
TEST_F(DbTableTest, EveryOpenTakesAFreshAlias) {
    auto first = openWithRows(0, "piacon");
    auto second = makeTable("piacon");
    ASSERT_TRUE(second->open());
    EXPECT_EQ(first->alias(), "piacon_1");
    EXPECT_EQ(second->alias(), "piacon_2");
    EXPECT_NE(first->workArea(), second->workArea());
    first->close();
    EXPECT_TRUE(first->isNotOpen());
    EXPECT_EQ(first->workArea(), 0);
    auto third = makeTable("piacon");
    ASSERT_TRUE(third->open());
    EXPECT_EQ(third->alias(), "piacon_1");
    EXPECT_TRUE(first->isNotOpen());  // the alias is another object's now

    auto unnamed = std::make_shared<HookedTable>(Value());
    // With no name, the alias stem is "alias".
    EXPECT_EQ(unnamed->__getNewAlias(), "alias_1");
}

TEST_F(DbTableTest, OpenRunsItsHooksAndRefusesWhatItCannotOpen) {
    // A missing file fails before any hook runs, so the calls list stays empty.
    auto missing = makeTable<HookedTable>("nothere");
    EXPECT_FALSE(missing->open());
    EXPECT_TRUE(missing->calls.isEmpty());

    // Creates the file with two rows and closes it, so every case below opens an existing table.
    openWithRows(2)->close();
    struct Case {
        Value beforeAnswer;
        bool opens;
        const char* calls;
    } cases[] = {
        {Value(), true, "beforeOpen afterOpen"},
        {true, true, "beforeOpen afterOpen"},
        {0, true, "beforeOpen afterOpen"},
        {false, false, "beforeOpen"},
    };
    for (const Case& c : cases) {
        auto t = makeTable<HookedTable>();
        t->beforeOpen = c.beforeAnswer;
        EXPECT_EQ(t->open(), c.opens) << c.beforeAnswer.literal().toStdString();
        EXPECT_EQ(t->isOpen(), c.opens);
        EXPECT_EQ(t->calls.join(' '), c.calls);
        if (c.opens) {
            // On the first record, but not reached: nothing exists, buffer empty.
            EXPECT_EQ(t->recno(), 1);
            EXPECT_FALSE(t->moved());
            EXPECT_FALSE(t->exists());
            EXPECT_EQ(value(*t, "CODE"), Value(0));
            // A second open of an object that is already open answers false.
            EXPECT_FALSE(t->open());  // already open
        }
    }
}

// On an object that is already open, dbUseArea answers false and keeps its work area and its lock
// on record 2, and the engine still has only one area.
TEST_F(DbTableTest, UseAreaOnAnOpenObjectKeepsItsAreaAndLocks) {
    auto t = openWithRows(3);
    const int area = t->workArea();
    ASSERT_TRUE(t->dbRlock(2));
    EXPECT_FALSE(t->dbUseArea());
    EXPECT_EQ(t->workArea(), area);
    EXPECT_EQ(t->dbRlockList(), Array{Value(2)});
    EXPECT_EQ(engine::openAreas().size(), 1u);
}

// Resetting a drops the last reference, so the object closes its own area; select then finds no
// area under a's alias. b keeps its lock on record 3 and can now lock record 1, which a held.
TEST_F(DbTableTest, ReleasingAnObjectClosesOnlyItsAreaAndLocks) {
    auto a = openWithRows(3);
    auto b = makeTable();
    ASSERT_TRUE(b->open());
    ASSERT_TRUE(a->dbRlock(1));
    ASSERT_TRUE(b->dbRlock(3));
    const QString aliasA = a->alias();
    a.reset();
    EXPECT_EQ(engine::select(aliasA), 0);
    EXPECT_TRUE(b->isOpen());
    EXPECT_EQ(b->dbRlockList(), Array{Value(3)});
    EXPECT_TRUE(b->dbRlock(1));  // a's lock went with it
}

// engine::closeAll closes a's area behind the object's back, and a notices it. b then gets the
// same alias, so a's close must work from its own state and not from the alias, or it would close
// b's area; b still reads CODE 1 afterwards.
TEST_F(DbTableTest, AnAreaClosedElsewhereIsNoLongerTheObjects) {
    auto a = openWithRows(1);
    const QString alias = a->alias();
    engine::closeAll();
    EXPECT_FALSE(a->isOpen());
    auto b = makeTable();
    ASSERT_TRUE(b->open());
    EXPECT_EQ(b->alias(), alias);  // same alias, most likely the same number
    EXPECT_FALSE(a->isOpen());
    a->close();  // must not close b's area
    EXPECT_TRUE(b->isOpen());
    b->dbGoTop();
    EXPECT_EQ(value(*b, "CODE"), Value(1));
}

TEST_F(DbTableTest, ARefusedOpenRaisesTheNetworkFlagAndNoError) {
    auto owner = openWithRows(1);
    owner->close();
    // The owner reopens exclusively, so any other shared open must fail.
    owner->setShared(false);
    ASSERT_TRUE(owner->open());

    RecordingHandler handler;  // no error may reach the installed handler
    auto other = makeTable();
    EXPECT_FALSE(other->open());
    // The refusal sets the network error flag. The refused object keeps its shared setting, and
    // compress on it answers false.
    EXPECT_TRUE(platform::netErr());
    EXPECT_FALSE(other->isOpen());
    EXPECT_FALSE(other->compress());
    EXPECT_TRUE(other->shared());
    EXPECT_TRUE(handler.records.empty());

    // A damaged file is a false answer too.
    QFile junk(dir.filePath("junk.dbf"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no table");
    junk.close();
    auto damaged = makeTable("junk");
    EXPECT_FALSE(damaged->open());
    EXPECT_TRUE(handler.records.empty());
}

// On a closed table the info calls answer nil, the order calls answer false, 0 or an empty name,
// and the chained ordCreate, ordListAdd and ordListClear create no index file.
TEST_F(DbTableTest, ClosedTablesAnswerNeutralValues) {
    auto t = makeTable();
    EXPECT_TRUE(t->dbInfo(engine::InfoItem::Shared).isNil());
    EXPECT_TRUE(t->dbOrderInfo(engine::OrderInfoItem::Name).isNil());
    EXPECT_TRUE(t->dbRecordInfo(engine::RecordInfoItem::RecNo).isNil());
    EXPECT_FALSE(t->ordCondSet("!DELETED()"));
    EXPECT_EQ(t->ordKeyCount(), 0);
    EXPECT_EQ(t->ordSetFocus("byCode"), "");
    t->ordCreate(t->indexName(), "byCode", "CODE").ordListAdd(t->indexName()).ordListClear();
    EXPECT_FALSE(QFileInfo::exists(t->indexName()));
    EXPECT_FALSE(t->dbExists());
    EXPECT_FALSE(t->fileExists());

    // Makes the file so the table can open; its default alias here is items_1.
    t->dbCreate();
    ASSERT_TRUE(t->open());
    EXPECT_EQ(t->dbInfo(engine::InfoItem::Shared), Value(true));
    EXPECT_EQ(t->dbInfo(engine::InfoItem::Alias).toText().toLower(), "items_1");
    t->close();
    // The table is reopened exclusively before the condition and the index are set.
    t->setShared(false);
    ASSERT_TRUE(t->open());
    EXPECT_TRUE(t->ordCondSet("!DELETED()"));
    t->ordCreate(t->indexName(), "byCode", "CODE");
    EXPECT_TRUE(QFileInfo::exists(t->indexName()));
    EXPECT_EQ(t->dbOrderInfo(engine::OrderInfoItem::Name).toText().toLower(), "bycode");
    // The call with 0 answers "bycode", and the bare call that follows answers an empty name.
    EXPECT_EQ(t->ordSetFocus(0).toLower(), "bycode");
    EXPECT_EQ(t->ordSetFocus(), "");
}

// The index file is removed through the table object; a missing one counts
// as gone.
TEST_F(DbTableTest, DropIndexRemovesTheIndexFile) {
    auto t = makeTable();
    EXPECT_FALSE(t->indexExists());
    // With no index file, dropIndex still answers true.
    EXPECT_TRUE(t->dropIndex());
    ASSERT_TRUE(t->dbCreate());
    t->setShared(false);
    // The index is built on an exclusive open and the table closed before the file checks.
    ASSERT_TRUE(t->open());
    t->ordCreate(t->indexName(), "byCode", "CODE");
    t->close();
    ASSERT_TRUE(QFileInfo::exists(t->indexName()));
    EXPECT_TRUE(t->indexExists());
    EXPECT_TRUE(t->dropIndex());
    EXPECT_FALSE(QFileInfo::exists(t->indexName()));
    EXPECT_FALSE(t->indexExists());
    EXPECT_TRUE(t->fileExists());  // the table stays
}
