// Building, opening, packing and the write vetoes of the table classes.
#include "models_fixture.h"

#include "models/table-classes.h"

#include <QFile>
#include <QFileInfo>
#include <functional>

using platform::Value;

using BuildTest = ModelsTest;

namespace {

// Students 1..n, named "s<i>".
void addStudents(alunni_md& t, int n) {
    for (int i = 1; i <= n; ++i) {
        t.blank();
        t.setAt("seq", i);
        t.setAt("cognome", QStringLiteral("s%1").arg(i));
        ASSERT_TRUE(t.write(true));
    }
}

void addMovement(movim_md& t, int seq, int ss) {
    t.blank();
    t.setAt("seq", seq);
    t.setAt("mc", 200);
    t.setAt("ss", ss);
    t.setAt("imp", 10);
    t.setAt("da", "D");
    ASSERT_TRUE(t.write(true));
}

// An index of the students table made by hand, holding only an order
// "other" on seq.
void indexWithAnotherOrder() {
    auto plain = Q7NDBTABLENEW(Q7NDBS());
    plain->setName("alunni");
    plain->setShared(false);
    ASSERT_TRUE(plain->dbUseArea());
    plain->ordCondSet("!DELETED()");
    plain->ordCreate(plain->indexName(), "other", "seq");
}

}  // namespace

TEST_F(BuildTest, BuildCreatesWhatIsMissingAndKeepsWhatIsThere) {
    auto t = ALUNNIMD(Q7NDBS());
    EXPECT_FALSE(t->dbExists());
    EXPECT_FALSE(t->open());
    ASSERT_TRUE(t->build());
    EXPECT_TRUE(t->fileExists());
    EXPECT_TRUE(QFileInfo(t->indexName()).isFile());
    EXPECT_FALSE(t->isOpen());  // build leaves the object closed

    ASSERT_TRUE(t->open());
    EXPECT_FALSE(t->open());  // a second open of the same object
    EXPECT_EQ(t->ordSetFocus(), "BYCODE");
    addStudents(*t, 3);
    t->close();

    // Nothing missing: nothing rebuilt, nothing lost.
    ASSERT_TRUE(t->build());
    // An index removed by hand comes back whole; the records stay.
    ASSERT_TRUE(QFile::remove(t->indexName()));
    EXPECT_FALSE(t->dbExists());
    ASSERT_TRUE(t->build());
    ASSERT_TRUE(t->open());
    EXPECT_EQ(t->ordKeyCount(), 3);
    EXPECT_TRUE(t->findCode(2).exists());
    EXPECT_EQ(value(*t, "cognome").toText().trimmed(), "s2");
    t->close();

    // Forced: both files anew, every record gone.
    ASSERT_TRUE(t->build(true));
    ASSERT_TRUE(t->open());
    EXPECT_EQ(t->lastrec(), 0);
    EXPECT_EQ(t->ordKeyCount(), 0);
}

TEST_F(BuildTest, ATableRecreatedBesideAnOldIndexGetsAFreshIndex) {
    auto t = built<alunni_md>();
    addStudents(*t, 5);
    t->close();
    // The table file goes, its index stays behind.
    ASSERT_TRUE(QFile::remove(t->fileName()));
    ASSERT_TRUE(t->build());
    ASSERT_TRUE(t->open());
    EXPECT_EQ(t->ordKeyCount(), 0);
    EXPECT_FALSE(t->findCode(3).exists());
    addStudents(*t, 1);
    EXPECT_TRUE(t->findCode(1).exists());
    EXPECT_FALSE(t->findCode(2).exists());
}

// Whatever index a missing table left behind, the table made again gets an
// index of its own orders and no keys.
TEST_F(BuildTest, AnyOldIndexBesideARecreatedTableIsReplaced) {
    const std::pair<const char*, std::function<void(alunni_md&)>> leftBehind[] = {
        {"another order only",
         [](alunni_md& t) {
             ASSERT_TRUE(QFile::remove(t.indexName()));
             indexWithAnotherOrder();
         }},
        {"unreadable bytes",
         [](alunni_md& t) {
             QFile f(t.indexName());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray(3000, '\x5a'));
         }},
    };
    for (const auto& [what, leave] : leftBehind) {
        SCOPED_TRACE(what);
        {
            auto t = built<alunni_md>();
            addStudents(*t, 4);
            t->close();
            leave(*t);
        }
        auto t = ALUNNIMD(Q7NDBS());
        ASSERT_TRUE(QFile::remove(t->fileName()));
        ASSERT_TRUE(t->build());
        ASSERT_TRUE(t->open());
        EXPECT_EQ(t->dbOrderInfo(engine::OrderInfoItem::Count), Value(1));
        EXPECT_EQ(t->ordKeyCount(), 0);
        addStudents(*t, 1);
        EXPECT_TRUE(t->findCode(1).exists());
        t->close();
        ASSERT_TRUE(QFile::remove(t->fileName()) && QFile::remove(t->indexName()));
    }
}

TEST_F(BuildTest, MovementsKeepBothOrdersInOneFile) {
    auto t = built<movim_md>();
    EXPECT_EQ(t->dbOrderInfo(engine::OrderInfoItem::Count), Value(2));
    EXPECT_EQ(t->dbOrderInfo(engine::OrderInfoItem::Expression, "bySS"), Value("SS"));
    EXPECT_EQ(t->dbOrderInfo(engine::OrderInfoItem::Condition, "byCode"), Value("!DELETED()"));
    addMovement(*t, 1, 7);
    addMovement(*t, 2, 3);
    addMovement(*t, 3, 7);
    // A deleted movement is in neither order.
    ASSERT_TRUE(t->findCode(3, true).existsAndLock());
    ASSERT_TRUE(t->deleteRecord(true));
    EXPECT_EQ(t->ordKeyCount("byCode"), 2);
    EXPECT_EQ(t->ordKeyCount("bySS"), 2);
    t->ordSetFocus("bySS");
    EXPECT_TRUE(t->dbSeek(7));
    EXPECT_EQ(value(*t, "seq"), Value(1));
    t->dbSkip();
    EXPECT_TRUE(t->eof());
    t->close();

    // An index deleted by hand is rebuilt with both orders.
    ASSERT_TRUE(QFile::remove(t->indexName()));
    ASSERT_TRUE(t->build());
    ASSERT_TRUE(t->open());
    EXPECT_EQ(t->dbOrderInfo(engine::OrderInfoItem::Count), Value(2));
    EXPECT_EQ(t->ordKeyCount("bySS"), 2);
}

TEST_F(BuildTest, OpenRefusesAnIndexWithoutItsMainOrder) {
    auto t = built<alunni_md>();
    addStudents(*t, 2);
    t->close();

    // An index bag holding some other order.
    ASSERT_TRUE(QFile::remove(t->indexName()));
    indexWithAnotherOrder();
    ASSERT_TRUE(t->dbExists());
    EXPECT_FALSE(t->open());
    EXPECT_FALSE(t->isOpen());
    EXPECT_EQ(t->workArea(), 0);

    // A damaged index file.
    QFile bag(t->indexName());
    ASSERT_TRUE(bag.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bag.write(QByteArray(100, 'z'));
    bag.close();
    EXPECT_FALSE(t->open());
    EXPECT_FALSE(t->isOpen());
}

TEST_F(BuildTest, PackDropsTheIndexAndRebuildsEveryOrder) {
    auto t = built<movim_md>();
    for (int i = 1; i <= 4; ++i) addMovement(*t, i, 10 + i);
    ASSERT_TRUE(t->findCode(2, true).existsAndLock());
    ASSERT_TRUE(t->deleteRecord(true));
    EXPECT_FALSE(t->compress());  // open: refused
    t->close();

    ASSERT_TRUE(t->compress());
    EXPECT_TRUE(t->dbExists());
    ASSERT_TRUE(t->open());
    EXPECT_EQ(t->lastrec(), 3);
    EXPECT_EQ(t->ordKeyCount("byCode"), 3);
    EXPECT_EQ(t->ordKeyCount("bySS"), 3);
    EXPECT_TRUE(t->findCode(4).exists());
    EXPECT_EQ(value(*t, "ss"), Value(14));
    t->close();

    // Another process's view: the table open elsewhere, no pack, the
    // index left in place.
    auto other = MOVIMMD(Q7NDBS());
    ASSERT_TRUE(other->open());
    EXPECT_FALSE(t->compress());
    EXPECT_TRUE(t->dbExists());
}

// A movements table whose pack lets another process open it through its
// class the moment the pack has closed the table, before the index is
// rebuilt: that process finds the table with its index, whole.
class movimOpenedAfterPack : public movim_md {
public:
    using movim_md::movim_md;
    QString other;  // what the other process said

protected:
    std::optional<Value> __onAfterCompress() override {
        HelperProcess user({Q7NDBS()->path(), "lock", "movim", "1"});
        other = user.line();
        return movim_md::__onAfterCompress();
    }
};

TEST_F(BuildTest, PackLeavesNoMomentWithoutTheIndex) {
    auto t = built<movim_md>();
    for (int i = 1; i <= 4; ++i) addMovement(*t, i, 10 + i);
    ASSERT_TRUE(t->findCode(2, true).existsAndLock());
    ASSERT_TRUE(t->deleteRecord(true));
    t->close();
    auto packing = std::make_shared<movimOpenedAfterPack>(Q7NDBS());
    EXPECT_TRUE(packing->compress());
    EXPECT_EQ(packing->other, "held") << "the table opened without its index";
    ASSERT_TRUE(t->open());
    EXPECT_EQ(t->lastrec(), 3);
    EXPECT_EQ(t->ordKeyCount("byCode"), 3);
    EXPECT_EQ(t->ordKeyCount("bySS"), 3);
    EXPECT_TRUE(t->findCode(4).exists());
}

TEST_F(BuildTest, WritesRefusedByEachClass) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<q7n_dbtable>()> make;
        const char* keyField;
        Value refused;   // the key value whose record is never written
        Value accepted;  // a key value that is written
        bool vetoes;
    };
    const std::vector<Case> cases = {
        {"piacon", [] { return PIACONMD(Q7NDBS()); }, "mc", 0, 101, true},
        {"alunni", [] { return ALUNNIMD(Q7NDBS()); }, "seq", 0, 1, true},
        {"alunniext", [] { return ALUNNIEXTMD(Q7NDBS()); }, "seq", 0, 1, true},
        {"movim", [] { return MOVIMMD(Q7NDBS()); }, "seq", 0, 1, true},
        {"counters", [] { return COUNTERSMD(Q7NDBS()); }, "prgcodice", "", "IDMOVIM", true},
        {"raccolta", [] { return RACCOLTAMD(Q7NDBS()); }, "ra_id", 0, 1, false},
        {"ripardet", [] { return RIPARDETMD(Q7NDBS()); }, "ri_id", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = c.make();
        ASSERT_TRUE(t->build());
        ASSERT_TRUE(t->open());
        t->blank();
        t->setAt(c.keyField, c.refused);
        EXPECT_EQ(t->write(true), !c.vetoes);
        EXPECT_EQ(t->lastrec(), c.vetoes ? 0 : 1);
        t->blank();
        t->setAt(c.keyField, c.accepted);
        EXPECT_TRUE(t->write(true));
        // clone keeps the class (and so its fields and hooks).
        auto copy = t->clone();
        EXPECT_EQ(copy->className(), t->className());
        EXPECT_EQ(copy->structure().size(), t->structure().size());
        EXPECT_FALSE(copy->isOpen());
        // A record the class never writes, put there past its veto (an
        // append whose values never came): the start check's condition for
        // the class marks it deleted, and nothing else. A collection or a
        // share of code 0 is no veto's business, but blank all the same:
        // the one written above goes too.
        ASSERT_TRUE(t->dbAppend());
        t->fieldPut(c.keyField, c.refused);
        t->dbCommit();
        const int64_t bypassed = t->lastrec();
        t->close();
        const QStringList repaired = t->repairRecords(models::refusedRecords(*models::tableClass(c.what)));
        QStringList expected;
        if (!c.vetoes) expected << "record 1 marked deleted";
        expected << QString("record %1 marked deleted").arg(bypassed);
        ASSERT_EQ(repaired.size(), expected.size()) << repaired.join('\n').toStdString();
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(repaired[i].startsWith(expected[i])) << repaired[i].toStdString();
    }
}

TEST_F(BuildTest, SharesOfACollectionLieTogether) {
    auto t = built<ripardet_md>();
    EXPECT_EQ(t->fillRid(12), 1200000000LL);
    EXPECT_EQ(t->fillKeyCode(12, 7), 1200000007LL);
    const std::pair<int, int> shares[] = {{13, 1}, {12, 99999999}, {12, 7}, {13, 99999998}, {1, 99999999}};
    for (const auto& [collection, student] : shares) {
        t->blank();
        t->setAt("ri_id", collection);
        t->setAt("alunno", student);
        t->setAt("sn", "N");
        ASSERT_TRUE(t->write(true));
    }
    QStringList order;
    for (t->dbGoTop(); !t->eof(); t->dbSkip())
        order << QStringLiteral("%1.%2").arg(value(*t, "ri_id").toInt()).arg(value(*t, "alunno").toInt());
    EXPECT_EQ(order.join(' '), "1.99999999 12.7 12.99999999 13.1 13.99999998");

    EXPECT_TRUE(t->findCode(12, 99999999).exists());
    // A student code past eight digits would reach into collection 13.
    EXPECT_FALSE(t->findCode(12, 100000001).exists());
    EXPECT_FALSE(t->findCode(-1, 1300000001).exists());
    EXPECT_TRUE(t->eof());
}
