/*
 * Tests q7n_dbobj, the base of the library's objects. It covers the walk up parent links to the
 * catalogue, a parent that has been destroyed, the static type tests on values, and setName, which
 * takes texts only. FakeTable answers Q7N_DBTABLE to isDerivedFrom and so stands for a table.
 * Foreign is an object outside the library that gives the catalogue's class name, and every type
 * test turns it down.
 */
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "q7ndbf/source/q7n-dbfield.h"
#include "q7ndbf/source/q7n-dbobj.h"

#include <gtest/gtest.h>

using platform::Value;

namespace {

// Stands for a table object: a library object derived from the table class
// whose parent is given at construction.
class FakeTable : public q7n_dbobj {
public:
    explicit FakeTable(q7n_dbobj* parent = nullptr) {
        // The parent is kept as an object value only when one is given, so a default FakeTable has
        // no parent.
        if (parent) oParent = Value::object(parent);
    }
    QString className() const override { return QStringLiteral("FAKE_MD"); }
    bool isDerivedFrom(const QString& name) const override {
        // The name is compared without regard to case, and any other name goes to the base class's
        // answer.
        return name.compare(QLatin1String("Q7N_DBTABLE"), Qt::CaseInsensitive) == 0 || q7n_dbobj::isDerivedFrom(name);
    }
};

// An object that is not a library object.
class Foreign : public platform::Object {
public:
    QString className() const override { return QStringLiteral("Q7N_DBCATALOG"); }
};

}  // namespace

TEST(Q7nDbObj, CatalogFollowsTheParentChain) {
    auto cat = Q7NDBNEW();
    FakeTable table(cat.get());
    FakeTable child(&table);
    FakeTable orphan;

    // A catalogue is its own catalogue. A table and its child both reach it through one and two
    // parent links. An object with no parent chain, such as a fresh field, has none.
    EXPECT_EQ(cat->catalog(), cat.get());
    EXPECT_EQ(table.catalog(), cat.get());
    EXPECT_EQ(child.catalog(), cat.get());
    EXPECT_EQ(orphan.catalog(), nullptr);
    EXPECT_EQ(Q7NDBFIELDNEW()->catalog(), nullptr);

    EXPECT_TRUE(child.hasParent());
    EXPECT_FALSE(orphan.hasParent());
    EXPECT_EQ(child.parent().object(), &table);
}

TEST(Q7nDbObj, ParentThatIsGoneIsNoParent) {
    auto cat = Q7NDBNEW();
    FakeTable table(cat.get());
    // After cat.reset() the parent value still held by table yields no object, so the table has
    // neither parent nor catalogue.
    cat.reset();
    EXPECT_FALSE(table.hasParent());
    EXPECT_TRUE(table.parent().object() == nullptr);
    EXPECT_EQ(table.catalog(), nullptr);
}

TEST(Q7nDbObj, TypeTests) {
    auto cat = Q7NDBNEW();
    auto field = Q7NDBFIELDNEW();
    FakeTable table;
    Foreign foreign;
    const Value vCat = Value::object(cat.get());
    const Value vField = Value::object(field.get());
    const Value vTable = Value::object(&table);
    const Value vForeign = Value::object(&foreign);

    // The foreign object fails every test, including isValidObject, even though its class name is
    // the catalogue's. A text with that name fails too.
    struct Case {
        const char* what;
        Value value;
        bool catalog, fieldObj, tableObj, valid;
    } cases[] = {
        {"catalogue", vCat, true, false, false, true},
        {"field", vField, false, true, false, true},
        {"table", vTable, false, false, true, true},
        {"foreign object naming itself a catalogue", vForeign, false, false, false, false},
        {"text", Value("Q7N_DBCATALOG"), false, false, false, false},
        {"no value", Value(), false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(q7n_dbobj::isCatalog(c.value), c.catalog) << c.what;
        EXPECT_EQ(q7n_dbobj::isField(c.value), c.fieldObj) << c.what;
        EXPECT_EQ(q7n_dbobj::isTable(c.value), c.tableObj) << c.what;
        EXPECT_EQ(q7n_dbobj::isValidObject(c.value), c.valid) << c.what;
    }
    // Called on the FakeTable itself, these member tests answer false, while the static isTable on
    // its value answers true.
    EXPECT_FALSE(table.isTable());
    EXPECT_FALSE(table.isValidObject());

    field.reset();
    // The value made before reset no longer passes the type test once its object is destroyed.
    EXPECT_FALSE(q7n_dbobj::isField(vField)) << "a destroyed object is no object";
}

TEST(Q7nDbObj, SetNameTakesTextsOnly) {
    FakeTable t;
    // setName returns the object itself, so calls can be chained.
    EXPECT_EQ(&t.setName("piacon"), &t);
    EXPECT_EQ(t.name(), "piacon");
    // A number, no value, a logical or a list leaves the name as it was. Only a text replaces it,
    // even an empty one.
    for (const Value& v : {Value(12), Value(), Value(true), Value::list({"x"})}) {
        t.setName(v);
        EXPECT_EQ(t.name(), "piacon") << v.literal().toStdString();
    }
    t.setName("");
    EXPECT_EQ(t.name(), "");
}
