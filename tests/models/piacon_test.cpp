// The chart of accounts: groups of mastri, adding missing accounts, and the
// account-code carrier.
#include "models_fixture.h"

#include <vector>

using platform::Array;
using platform::Value;

namespace {

// An account code: mastro mc and sub-account ss.
struct Row {
    int mc;
    int ss;
};

// Appends one row per code, described "d<mc>.<ss>" (so 301/2 is "d301.2"), with pe "P".
void addRows(piacon_md& t, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        t.blank();
        t.setAt("mc", r.mc);
        t.setAt("ss", r.ss);
        t.setAt("descr", QStringLiteral("d%1.%2").arg(r.mc).arg(r.ss));
        t.setAt("pe", "P");
        ASSERT_TRUE(t.write(true));
    }
}

}  // namespace

using PiaconTest = ModelsTest;

// The answer is one above the highest mc from the group up to group + 98, sub-accounts included,
// or the group itself when that range is empty. Rows 300, 301 and 303 give 304; 305/2 alone gives
// 306; 399 belongs to the next group.
TEST_F(PiaconTest, LastMastroByGroup) {
    const struct {
        const char* what;
        std::vector<Row> rows;
        int group;
        int64_t answer;
    } cases[] = {
        {"example", {{300, 0}, {301, 0}, {301, 5}, {303, 0}, {400, 0}}, 300, 304},
        {"only the group's row", {{300, 0}, {200, 4}}, 300, 301},
        {"up to 98 above", {{300, 0}, {398, 0}}, 300, 399},
        {"399 is the next group", {{300, 0}, {399, 0}}, 300, 301},
        {"group's row missing", {{301, 0}, {305, 2}, {400, 0}}, 300, 306},
        {"empty group", {{200, 0}, {399, 0}}, 300, 300},
        {"empty table", {}, 300, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = PIACONMD(Q7NDBS());
        // Each case builds the table again before adding its own rows, which the empty-table case
        // relies on.
        ASSERT_TRUE(t->build(true));
        ASSERT_TRUE(t->open());
        addRows(*t, c.rows);
        // Somewhere else, in natural order: both come back.
        t->ordSetFocus(Value(QString()));
        t->dbGoTo(1);
        traced.clear();
        EXPECT_EQ(t->LastMastroByGroup(c.group), c.answer);
        // The first traced line carries the group times 10000, so group 300 gives "---:3000000".
        EXPECT_EQ(traced.value(0), QStringLiteral("---:%1").arg(c.group * 10000));
        EXPECT_EQ(t->recno(), 1);
        EXPECT_EQ(t->ordSetFocus(), "");
    }
}

TEST_F(PiaconTest, GetMastroListListsTheGroupsMastri) {
    auto t = built<piacon_md>();
    addRows(*t, {{300, 0}, {301, 0}, {301, 2}, {302, 0}, {399, 0}, {400, 0}});
    t->findCode(301, 2);
    const int64_t rec = t->recno();
    // Only mastro rows (ss 0) after the group, up to group + 98, are listed. 301/2 and 400 are
    // left out, and 399 counts for group 301 but not for group 300.
    const Array list = t->getMastroList(300);
    EXPECT_EQ(Value::list(list).literal(), R"({{301,"d301.0"},{302,"d302.0"}})");
    // The record and the BYCODE order are the same as before the call.
    EXPECT_EQ(t->recno(), rec);
    EXPECT_EQ(t->ordSetFocus(), "BYCODE");
    EXPECT_EQ(Value::list(t->getMastroList(301)).literal(), R"({{302,"d302.0"},{399,"d399.0"}})");
    // Without the group's own row: nothing.
    EXPECT_TRUE(t->getMastroList(350).empty());
    EXPECT_TRUE(t->getMastroList(500).empty());
}

TEST_F(PiaconTest, AddIfNotExistAddsOnlyMissingAccounts) {
    auto t = built<piacon_md>();
    EXPECT_TRUE(t->addIfNotExist(101, 0, "Cassa generale", "P"));
    ASSERT_TRUE(t->findCode(101, 0).exists());
    // The new row is written with dare and avere set to 0, and its lock is released.
    EXPECT_FALSE(t->isLock());  // released after the write
    EXPECT_EQ(value(*t, "descr"), Value("Cassa generale"));
    EXPECT_EQ(value(*t, "pe"), Value("P"));
    EXPECT_EQ(value(*t, "dare"), Value(0));
    EXPECT_EQ(value(*t, "avere"), Value(0));

    // An account that exists keeps its own description.
    ASSERT_TRUE(t->findCode(101, 0, true).existsAndLock());
    t->setAt("descr", "Cassa cambiata");
    ASSERT_TRUE(t->write(true));
    // Answers true without writing: there is still one row, and the old description is kept.
    EXPECT_TRUE(t->addIfNotExist(101, 0, "Cassa generale", "P"));
    EXPECT_EQ(t->lastrec(), 1);
    t->findCode(101, 0);
    EXPECT_EQ(value(*t, "descr"), Value("Cassa cambiata"));

    // Refused or impossible codes add nothing and still answer true.
    EXPECT_TRUE(t->addIfNotExist(0, 5, "zero", "P"));
    EXPECT_TRUE(t->addIfNotExist(100, 10000, "wide", "P"));
    EXPECT_TRUE(t->addIfNotExist(-3, 0, "negative", "P"));
    EXPECT_EQ(t->lastrec(), 1);
    // A new code is written as row 2.
    EXPECT_TRUE(t->addIfNotExist(500, 0, "Attività", "E"));
    EXPECT_EQ(t->lastrec(), 2);
    t->findCode(500, 0);
    EXPECT_EQ(value(*t, "descr"), Value("Attività"));
}

TEST_F(PiaconTest, CargoCarriesAnAccountCode) {
    // Code 0/0 is empty whatever its pe. init returns the cargo, so calls can be chained.
    pdcCargo cargo(0, 0, "P");
    EXPECT_TRUE(cargo.isEmpty());
    EXPECT_EQ(cargo.pe, "P");
    EXPECT_FALSE(cargo.init(200, 7, "E").isEmpty());
    EXPECT_EQ(cargo.mc, 200);
    EXPECT_EQ(cargo.ss, 7);
    // init(0, 0) empties a cargo that had ss 3.
    EXPECT_TRUE(pdcCargo(0, 3).init(0, 0).isEmpty());
    // clear also resets pe to "".
    EXPECT_TRUE(cargo.clear().isEmpty());
    EXPECT_EQ(cargo.pe, "");
    EXPECT_EQ(platform::Value::object(&cargo).object()->className(), "PDCCARGO");
}
