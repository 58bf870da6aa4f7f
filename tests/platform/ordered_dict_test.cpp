/*
 * Tests platform::OrderedDict, which maps names to Value and keeps insertion order. It matches
 * keys without regard to case unless switched to case matching, and it can sort its keys or
 * deep-copy its contents.
 */
#include "platform/ordered_dict.h"

#include <gtest/gtest.h>

using platform::OrderedDict;
using platform::Value;

TEST(OrderedDict, CaseInsensitiveAndOrdered) {
    OrderedDict d;
    d.set("b", 1);
    d.set("ProgramDir", "/x/");
    d.set("a", 3);
    EXPECT_EQ(d.keys(), QStringList({"b", "ProgramDir", "a"}));
    EXPECT_EQ(d.value("PROGRAMDIR"), Value("/x/"));
    // A different spelling of an existing key overwrites its value but keeps the first spelling
    // and its position.
    d.set("PROGRAMDIR", "/y/");  // replaces, keeps place and first spelling
    EXPECT_EQ(d.keys(), QStringList({"b", "ProgramDir", "a"}));
    EXPECT_EQ(d.value("programdir"), Value("/y/"));
    EXPECT_TRUE(d.remove("B"));
    EXPECT_FALSE(d.remove("zz"));
    // After remove, setting the same key again adds it at the end, not at its old place.
    d.set("b", 9);  // re-insert goes to the end
    EXPECT_EQ(d.keys(), QStringList({"ProgramDir", "a", "b"}));
    EXPECT_EQ(d.indexOf("A"), 1);
}

TEST(OrderedDict, AbsentIsNotNil) {
    OrderedDict d;
    d.set("k", Value());
    EXPECT_TRUE(d.contains("k"));
    EXPECT_FALSE(d.contains("j"));
    // The default is used only for a missing key, so a key stored with nil answers nil.
    EXPECT_EQ(d.value("j", 7), Value(7));
    EXPECT_EQ(d.value("k", 7), Value());
}

TEST(OrderedDict, CaseMatchSwitch) {
    OrderedDict d(true);
    d.set("Key", 1);
    d.set("KEY", 2);
    d.set("other", 3);
    EXPECT_EQ(d.size(), 3);
    EXPECT_FALSE(d.contains("key"));
    // Back to case-insensitive: the later value wins, the first key keeps its place.
    d.setCaseMatch(false);
    EXPECT_EQ(d.keys(), QStringList({"Key", "other"}));
    EXPECT_EQ(d.value("key"), Value(2));
}

TEST(OrderedDict, KeyOrder) {
    OrderedDict d;
    d.set("b", 1);
    d.set("C", 2);
    d.set("a", 3);
    // With keep order off, keys sort without regard to case, and a new key goes to its sorted
    // place, as "B2" between "b" and "C".
    d.setKeepOrder(false);
    EXPECT_EQ(d.keys(), QStringList({"a", "b", "C"}));
    d.set("B2", 4);
    EXPECT_EQ(d.keys(), QStringList({"a", "b", "B2", "C"}));
}

TEST(OrderedDict, DeepCopy) {
    OrderedDict d;
    Value inner = Value::list({1});
    d.set("l", inner);
    OrderedDict c = d.deepCopy();
    // Growing the original inner list leaves the copy's list at one element, and adding a key to
    // the copy leaves the original unchanged.
    inner.listPtr()->push_back(2);
    EXPECT_EQ(c.value("l").listPtr()->size(), 1u);
    c.set("new", 1);
    EXPECT_FALSE(d.contains("new"));
}
