// The table of names offered to modules: lookup by name, the class objects'
// parents and derivation test, New through the constructor function.
#include "app/zmo-names.h"
#include "tests/app/shell_test_support.h"

#include <gtest/gtest.h>

namespace {

using fondo::classObject;
using fondo::offeredFunction;
using platform::Value;

TEST(OfferedNamesTest, LookupIgnoresCaseAndRefusesUnknownNames) {
    EXPECT_NE(offeredFunction(QStringLiteral("KVXLABEL")), nullptr);
    EXPECT_EQ(offeredFunction(QStringLiteral("kvxLabel")), offeredFunction(QStringLiteral("KVXLABEL")));
    for (const char* name : {"", "KVXLABELX", "KVX_LAYOUT", "KVXLAYOUT", "KVX_DELETE "})
        EXPECT_EQ(offeredFunction(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(classObject(QStringLiteral("KVX_NOSUCH")), nullptr);
}

TEST(OfferedNamesTest, ClassObjectsKnowTheirAncestors) {
    const fondo::ClassObject* c = classObject(QStringLiteral("kvx_inputDateC"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name(), QStringLiteral("KVX_INPUTDATEC"));
    QStringList chain;
    for (const fondo::ClassObject* k = c; k; k = k->parent()) chain << k->name();
    EXPECT_EQ(chain, QStringList({"KVX_INPUTDATEC", "KVX_INPUTDATE", "KVX_ABSTRACT007", "KVX_QOBJ", "KVX_BOBJ"}));
    EXPECT_TRUE(c->derivesFrom(QStringLiteral("kvx_abstract007")));
    EXPECT_FALSE(c->derivesFrom(QStringLiteral("KVX_INPUTTEXT")));
    EXPECT_FALSE(classObject(QStringLiteral("KVX_INPUTDATE"))->derivesFrom(QStringLiteral("KVX_INPUTDATEC")));
}

TEST(OfferedNamesTest, NewMakesAnObjectThroughTheConstructorFunction) {
    shelltest::app();
    const Value parent = offeredFunction(QStringLiteral("KVXWIDGET"))({Value(QStringLiteral("HOST")), Value(0)});
    ASSERT_NE(parent.object(), nullptr);
    const Value made = classObject(QStringLiteral("KVX_CHECKBOX"))->New({Value(QStringLiteral("CB")), parent});
    ASSERT_NE(made.object(), nullptr);
    EXPECT_TRUE(made.object()->isDerivedFrom(QStringLiteral("KVX_CHECKBOX")));
    // No constructor function: no value; the class function answers the same class object.
    EXPECT_TRUE(classObject(QStringLiteral("KVX_ABSTRACT001"))->New().isNil());
    EXPECT_EQ(offeredFunction(QStringLiteral("KVX_CHECKBOX"))({}).object(), classObject(QStringLiteral("KVX_CHECKBOX")));
    offeredFunction(QStringLiteral("KVX_DELETE"))({parent});
    EXPECT_EQ(made.object(), nullptr);
    EXPECT_EQ(parent.object(), nullptr);
}

}  // namespace
