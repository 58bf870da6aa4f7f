/*
 * Tests kvx_bobj, the framework base class. Its property store ignores the case of keys, keeps the
 * first spelling and insertion order, is created on first use and is dropped by KvxDestroyer.
 * Object names are upper-cased, or else replaced by "KVX_" and a number from a counter shared by
 * all classes. The tests also check class names and isDerivedFrom across the alist and hlist
 * classes.
 */
#include "kvx/source/kvx-alist.h"
#include "kvx/source/kvx-bobj.h"
#include "kvx/source/kvx-hlist.h"

#include <gtest/gtest.h>

using platform::Value;

namespace {

// Opens the protected naming helpers to the tests.
class NamedObject : public kvx_bobj {
public:
    static QString parse(const Value& name) { return __kvxParsingName(name); }
    static QString parseMissing() { return __kvxParsingName(); }
    static QString next() { return __kvxGetNewName(); }
    // Before the store exists, the key list is empty rather than an error.
    QStringList keys() const { return hKvxProperties ? hKvxProperties->keys() : QStringList(); }
    bool hasStore() const { return hKvxProperties != nullptr; }
    bool has(const QString& key) const { return hKvxProperties && hKvxProperties->contains(key); }
};

// Strips the four-letter "KVX_" prefix and reads the rest as a number, so "KVX_17" gives 17.
int generatedNumber(const QString& name) {
    EXPECT_TRUE(name.startsWith("KVX_")) << name.toStdString();
    return name.mid(4).toInt();
}

}  // namespace

TEST(KvxBobj, PropertyStoreIgnoresCaseAndKeepsOrder) {
    NamedObject o;
    // Setting a property answers the value just stored, here the three-item list.
    EXPECT_EQ(o.KvxProperty("InputActiveColor", Value::list({1, 2, 3})).listPtr()->size(), 3u);
    EXPECT_EQ(o.KvxProperty("INPUTACTIVECOLOR").listPtr()->size(), 3u);
    o.KvxProperty("b", 1);
    o.KvxProperty("INPUTactivecolor", "red");  // replaces, keeps place and first spelling
    EXPECT_EQ(o.KvxProperty("inputactivecolor"), Value("red"));
    o.KvxProperty("B", 3);
    o.KvxProperty("StartUpProcedure", Value::block([](const platform::Array&) { return Value(9); }));
    EXPECT_EQ(o.KvxProperty("startupprocedure").call(), Value(9));
    o.KvxProperty("a", 2);
    // Keys keep the order and spelling of their first setting; setting "B" replaced the value
    // under "b" without adding a key.
    EXPECT_EQ(o.keys(), QStringList({"InputActiveColor", "b", "StartUpProcedure", "a"}));
    EXPECT_EQ(o.KvxProperty("b"), Value(3));
}

// Reading an absent key creates the store but no key, while storing no value on purpose does
// create the key. KvxDestroyer answers no value and drops the whole store.
TEST(KvxBobj, AbsentKeyIsNotAStoredNoValue) {
    NamedObject o;
    EXPECT_FALSE(o.hasStore());
    EXPECT_TRUE(o.KvxProperty("never").isNil());
    EXPECT_TRUE(o.hasStore());  // created by the first call
    EXPECT_FALSE(o.has("never"));  // a read creates no key
    EXPECT_TRUE(o.KvxProperty("empty", Value()).isNil());
    EXPECT_TRUE(o.has("EMPTY"));  // an explicit no value is stored
    o.KvxProperty("set", 1);
    EXPECT_TRUE(o.KvxDestroyer().isNil());
    EXPECT_FALSE(o.hasStore());
    EXPECT_TRUE(o.KvxProperty("set").isNil());
    EXPECT_FALSE(o.has("set"));
}

TEST(KvxBobj, NamesAreUpperCaseOrGenerated) {
    struct Case {
        Value name;
        const char* expected;  // nullptr: a generated name
    };
    const Case cases[] = {
        {"Edit1", "EDIT1"},  {"a b", "A B"},   {"già", "GIÀ"}, {" Edit1", nullptr}, {"Edit1 ", nullptr},
        {"", nullptr},       {"   ", nullptr}, {"\tX", nullptr}, {Value(), nullptr}, {Value(12), nullptr},
    };
    for (const Case& c : cases) {
        const QString got = NamedObject::parse(c.name);
        if (c.expected) {
            EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.name.literal().toStdString();
        } else {
            EXPECT_TRUE(got.startsWith("KVX_")) << c.name.literal().toStdString() << " -> " << got.toStdString();
        }
    }
    EXPECT_TRUE(NamedObject::parseMissing().startsWith("KVX_"));
}

// The three names are asked for one after another, so with nothing else generating in between they
// are numbered n, n+1 and n+2.
TEST(KvxBobj, GeneratedNamesCountAcrossAllClasses) {
    // The counter is shared and only grows: each generated name is the next number.
    const int first = generatedNumber(NamedObject::next());
    const int second = generatedNumber(NamedObject::parse(" "));
    const int third = generatedNumber(NamedObject::parse(""));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
}

TEST(KvxBobj, ClassNamesAndDerivation) {
    auto l = KVXALIST();
    auto h = KVXHLIST();
    EXPECT_EQ(l->className(), "KVX_ALIST");
    EXPECT_EQ(h->className(), "KVX_HLIST");
    // isDerivedFrom ignores case and counts the class itself and the kvx_bobj base, but not a
    // sibling class.
    EXPECT_TRUE(l->isDerivedFrom("kvx_bobj"));
    EXPECT_TRUE(l->isDerivedFrom("KVX_ALIST"));
    EXPECT_FALSE(l->isDerivedFrom("KVX_HLIST"));
    EXPECT_TRUE(h->isDerivedFrom("KVX_BOBJ"));
    // Framework objects travel in a Value.
    const Value v = Value::object(std::static_pointer_cast<platform::Object>(h));
    // objectAs gives the pointer only when the object is of the asked class, and null otherwise.
    EXPECT_EQ(v.objectAs<kvx_hlist>(), h.get());
    EXPECT_EQ(v.objectAs<kvx_alist>(), nullptr);
}
