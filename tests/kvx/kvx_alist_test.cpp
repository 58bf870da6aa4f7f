/*
 * Tests kvx_alist, a 1-based list object whose default value also fixes its data type. A typed
 * list refuses items of another kind. Reads outside the list answer the default, while writes and
 * removals there change nothing and report failure. The tests also check deep copying on init and
 * clone, with objects shared by identity, and iteration over a snapshot, optionally sorted.
 */
#include "kvx/source/kvx-alist.h"

#include <gtest/gtest.h>

using platform::Array;
using platform::Date;
using platform::Value;

namespace {

// The literal of all items, so a whole list's contents can be compared as one string.
QString literalOf(const kvx_alist& l) { return l.items().literal(); }

// Any framework object will do here; each call gives a distinct object, which the identity checks
// in indexOf rely on.
std::shared_ptr<platform::Object> someObject() { return KVXALIST(); }

}  // namespace

// With no default the list is untyped ("U") and takes text, numbers and objects; append answers
// the new size: 1, 2, then 3.
TEST(KvxAlist, UntypedListTakesEveryKind) {
    auto l = KVXALIST();
    auto obj = someObject();
    EXPECT_EQ(l->append("a"), 1);
    EXPECT_EQ(l->append(2), 2);
    EXPECT_EQ(l->append(Value::object(obj)), 3);
    EXPECT_EQ(l->dataType(), "U");
    l->removeAt(3);
    // After removing item 3, position 3 is past the end, so reading it answers the untyped list's
    // default, which is no value.
    EXPECT_TRUE(l->at(3).isNil());
    EXPECT_TRUE(l->value(3, 7).isNil());  // a default not of the data type ("U") gives the list's default
    EXPECT_TRUE(l->first() == Value("a"));
    EXPECT_TRUE(l->last() == Value(2));
    EXPECT_TRUE(KVXALIST()->first().isNil());
    EXPECT_TRUE(KVXALIST()->last().isNil());
}

TEST(KvxAlist, TypedListAnswersItsDefault) {
    auto l = KVXALIST(Value::list({1, 2}), 0);
    EXPECT_EQ(l->dataType(), "N");
    // "x" is not a number, so it is refused, and append answers the unchanged size 2.
    EXPECT_EQ(l->append("x"), 2);
    EXPECT_EQ(literalOf(*l), "{1,2}");
    // The position read, the default passed to value(), and the expected result.
    struct Case {
        int position;
        Value def;
        Value expected;
    };
    // For example, {5,"x",0}: 5 is past both items and "x" is not a number, so the list's own
    // default 0 comes back. In {-1,3,3}, 3 is a number and is returned as given. In {2,9,2},
    // position 2 is valid, so the item wins over the default.
    const Case cases[] = {
        {5, Value(), 0}, {5, 7, 7}, {5, "x", 0}, {0, Value(), 0}, {-1, 3, 3}, {2, 9, 2}, {1, "x", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(l->value(c.position, c.def), c.expected) << c.position << " " << c.def.literal().toStdString();
    EXPECT_EQ(l->at(5), Value(0));
    // Reading past the end answers the default 0, but takeAt past the end answers no value and
    // removes nothing.
    EXPECT_TRUE(l->takeAt(5).isNil());
    EXPECT_EQ(l->size(), 2);
}

// The default picks the type letter: text C, number N, date D, logical L, no value U, list A,
// dictionary H.
TEST(KvxAlist, DataTypeLetters) {
    const struct {
        Value def;
        const char* letter;
    } cases[] = {
        {"", "C"}, {0, "N"}, {Date::fromYmd(2024, 3, 15), "D"}, {false, "L"}, {Value(), "U"},
        {Value::list(), "A"}, {Value::dict(), "H"},
    };
    for (const auto& c : cases) EXPECT_EQ(KVXALIST(Value(), c.def)->dataType(), c.letter);
}

// Each case runs on a fresh list and checks both the operation's answer and the list left behind.
TEST(KvxAlist, PositionalOperations) {
    struct Case {
        const char* what;
        std::function<Value(kvx_alist&)> op;
        // Insert answers the position used (2, or 5 when it appends past the end or at 0) and
        // replace answers 3. removeAt answers the new size and removeFromTo the number removed.
        // Any refusal answers -1.
        Value answer;
        const char* after;
    };
    // Each case starts from the text list {"a","b","c","d"} with default "".
    const Case cases[] = {
        {"insert mid", [](kvx_alist& l) { return Value(l.insert(2, "x")); }, 2, R"({"a","x","b","c","d"})"},
        {"insert past end", [](kvx_alist& l) { return Value(l.insert(9, "x")); }, 5, R"({"a","b","c","d","x"})"},
        {"insert at 0", [](kvx_alist& l) { return Value(l.insert(0, "x")); }, 5, R"({"a","b","c","d","x"})"},
        {"insert unfit", [](kvx_alist& l) { return Value(l.insert(2, 5)); }, -1, R"({"a","b","c","d"})"},
        {"prepend", [](kvx_alist& l) { return Value(l.prepend("x")); }, 1, R"({"x","a","b","c","d"})"},
        {"removeAt", [](kvx_alist& l) { return Value(l.removeAt(4)); }, 3, R"({"a","b","c"})"},
        {"removeAt 5", [](kvx_alist& l) { return Value(l.removeAt(5)); }, -1, R"({"a","b","c","d"})"},
        {"removeFromTo 2,3", [](kvx_alist& l) { return Value(l.removeFromTo(2, 3)); }, 2, R"({"a","d"})"},
        {"removeFromTo 3,2", [](kvx_alist& l) { return Value(l.removeFromTo(3, 2)); }, -1, R"({"a","b","c","d"})"},
        {"removeFromTo 1,5", [](kvx_alist& l) { return Value(l.removeFromTo(1, 5)); }, -1, R"({"a","b","c","d"})"},
        {"removeFromTo all", [](kvx_alist& l) { return Value(l.removeFromTo(1, 4)); }, 4, "{}"},
        {"replace", [](kvx_alist& l) { return Value(l.replace(3, "x")); }, 3, R"({"a","b","x","d"})"},
        {"replace unfit", [](kvx_alist& l) { return Value(l.replace(3, 1)); }, -1, R"({"a","b","c","d"})"},
        {"replace at 5", [](kvx_alist& l) { return Value(l.replace(5, "x")); }, -1, R"({"a","b","c","d"})"},
        {"swap", [](kvx_alist& l) { l.swap(1, 4); return Value(); }, Value(), R"({"d","b","c","a"})"},
        {"swap same", [](kvx_alist& l) { l.swap(1, 1); return Value(); }, Value(), R"({"a","b","c","d"})"},
        {"swap invalid", [](kvx_alist& l) { l.swap(1, 5); return Value(); }, Value(), R"({"a","b","c","d"})"},
        {"takeAt", [](kvx_alist& l) { return l.takeAt(2); }, "b", R"({"a","c","d"})"},
        {"takeAt 0", [](kvx_alist& l) { return l.takeAt(0); }, Value(), R"({"a","b","c","d"})"},
        {"clear", [](kvx_alist& l) { return Value(l.clear().size()); }, 0, "{}"},
        {"index write", [](kvx_alist& l) { return Value(l[2] = "x"); }, "x", R"({"a","x","c","d"})"},
        {"index write unfit", [](kvx_alist& l) { return Value(l[2] = 3); }, "b", R"({"a","b","c","d"})"},
        {"index write past end", [](kvx_alist& l) { return Value(l[7] = "x"); }, "", R"({"a","b","c","d"})"},
        {"index copy", [](kvx_alist& l) { return Value(l[1] = l[4]); }, "d", R"({"d","b","c","d"})"},
        {"index read", [](kvx_alist& l) { return Value(l[3]); }, "c", R"({"a","b","c","d"})"},
    };
    for (const Case& c : cases) {
        auto l = KVXALIST(Value::list({"a", "b", "c", "d"}), "");
        // A reversed or overrunning range such as 3,2 or 1,5 removes nothing; it does not remove
        // part of the range.
        EXPECT_EQ(c.op(*l), c.answer) << c.what;
        // Index writes that are refused, for a number into the text list or at position 7, answer
        // the item still there or the default "", and leave the list as it was.
        EXPECT_EQ(literalOf(*l), c.after) << c.what;
    }
}

// Valid positions run from 1 to the size; 0, negatives and anything past the size are not, and an
// empty list has none.
TEST(KvxAlist, ValidPositions) {
    auto l = KVXALIST(Value::list({1, 2, 3}));
    const struct {
        int position;
        bool valid;
    } cases[] = {{0, false}, {1, true}, {3, true}, {4, false}, {-1, false}};
    for (const auto& c : cases) EXPECT_EQ(l->isValidIndex(c.position), c.valid) << c.position;
    EXPECT_FALSE(KVXALIST()->isValidIndex(1));
    EXPECT_TRUE(KVXALIST()->isEmpty());
    EXPECT_EQ(l->count(), 3);
}

// indexOf answers 0 when nothing matches. Texts must match exactly, including case and blanks. A
// number matches a number of the same value, so 1 finds 1.0, but the text "1" does not. Lists and
// objects match only the very same instance. A start of 0 or 99 still finds the first "a" at 3.
TEST(KvxAlist, IndexOfMatchesKindAndIdentity) {
    const Value inner = Value::list({1});
    auto obj = someObject();
    auto l = KVXALIST(Value::list({"ab", 1, "a", 1.0, inner, Value::object(obj), "a"}));
    // The source was copied: its nested list is a new one.
    const Value copiedInner = l->at(5);
    struct Case {
        Value v;
        int start;
        int expected;
    };
    const Case cases[] = {
        {"a", 0, 3},   {"a", 4, 7},          {"a ", 1, 0},         {"A", 1, 0},   {1, 1, 2},    {1, 3, 4},
        {"1", 1, 0},   {inner, 1, 0},        {copiedInner, 1, 5},  {Value::list({1}), 1, 0},
        {Value::object(obj), 1, 6},          {Value::object(someObject()), 1, 0},   {"a", 99, 3}, {true, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(l->indexOf(c.v, c.start), c.expected) << c.v.literal().toStdString() << " from " << c.start;
}

// Nested lists are copied, giving a new list with the same literal, while objects stay the same
// instance. Growing the source afterwards leaves the list at 3 items.
TEST(KvxAlist, InitCopiesSourcesDeeplyButSharesObjects) {
    auto obj = someObject();
    const Value nested = Value::list({1, 2});
    const Value source = Value::list({nested, Value::object(obj), "t"});
    auto l = KVXALIST(source, 0);  // copied items stay, whatever their kind
    EXPECT_EQ(l->size(), 3);
    EXPECT_EQ(l->at(3), Value("t"));
    EXPECT_NE(l->at(1).listPtr(), nested.listPtr());
    EXPECT_EQ(l->at(1).literal(), "{1,2}");
    EXPECT_EQ(l->at(2).object(), obj.get());
    source.listPtr()->push_back(4);
    EXPECT_EQ(l->size(), 3);

    // From another list object; nothing from a text or a dictionary.
    auto m = KVXALIST(Value::object(std::static_pointer_cast<platform::Object>(l)));
    EXPECT_EQ(m->size(), 3);
    EXPECT_EQ(m->dataType(), "U");
    EXPECT_NE(m->at(1).listPtr(), l->at(1).listPtr());
    EXPECT_EQ(m->at(2).object(), obj.get());
    EXPECT_TRUE(KVXALIST("abc")->isEmpty());
    EXPECT_TRUE(KVXALIST(Value::dict())->isEmpty());

    // A list re-initialised from itself keeps its items.
    l->init(Value::object(l.get()));
    EXPECT_EQ(l->size(), 3);
}

// The clone drops the type and default, so "x" is accepted; its nested list is its own, so pushing
// 9 into it leaves the original's literal {{1},2}.
TEST(KvxAlist, CloneIsUntypedAndIndependent) {
    auto l = KVXALIST(Value::list({Value::list({1}), 2}), 0);
    auto c = l->clone();
    EXPECT_EQ(c->dataType(), "U");
    EXPECT_TRUE(c->defaultValue().isNil());
    EXPECT_EQ(c->items().literal(), "{{1},2}");
    EXPECT_EQ(c->append("x"), 3);
    c->at(1).listPtr()->push_back(9);
    EXPECT_EQ(l->items().literal(), "{{1},2}");
}

TEST(KvxAlist, ItemsAreTheListsOwn) {
    auto l = KVXALIST();
    // items() gives the list's own storage, not a copy, so pushing through it grows the list.
    l->items().listPtr()->push_back("x");
    EXPECT_EQ(l->size(), 1);
}

TEST(KvxAlist, SetDefaultValueKeepsItems) {
    auto l = KVXALIST(Value::list({"a", 1}));
    // Setting a number default makes the list typed without dropping the text "a" already held.
    l->setDefaultValue(0);
    EXPECT_EQ(l->size(), 2);
    // "b" is refused and the size stays 2; the number 3 is accepted and the size becomes 3.
    // Clearing the default makes the list untyped again, so "b" then goes in as item 4.
    EXPECT_EQ(l->append("b"), 2);
    EXPECT_EQ(l->append(3), 3);
    l->setDefaultValue(Value());
    EXPECT_EQ(l->append("b"), 4);
}

TEST(KvxAlist, Iteration) {
    auto l = KVXALIST(Value::list({3, 1, 2}));
    EXPECT_EQ(Value::list(l->enumerate()).literal(), "{3,1,2}");
    EXPECT_EQ(literalOf(*l), "{3,1,2}");
    // Sorted enumeration walks in descending order, 3,2,1, while leaving the list itself sorted
    // ascending.
    EXPECT_EQ(Value::list(l->enumerate(true)).literal(), "{3,2,1}");
    EXPECT_EQ(literalOf(*l), "{1,2,3}");  // left sorted
    EXPECT_FALSE(KVXALIST()->__enumStart());
    EXPECT_TRUE(KVXALIST()->enumerate(true).empty());

    // The loop body may change the list: the loop runs over a snapshot.
    int visits = 0;
    for (const Value& v : l->enumerate()) {
        l->append(v);
        ++visits;
    }
    // Three visits, not more, although each visit appended an item, leaving six items in all.
    EXPECT_EQ(visits, 3);
    EXPECT_EQ(l->size(), 6);

    // Mixed kinds sort by kind first.
    auto m = KVXALIST(Value::list({"b", 2, "a", 1}));
    // In the descending walk the texts come before the numbers, each group in descending order.
    EXPECT_EQ(Value::list(m->enumerate(true)).literal(), R"({"b","a",2,1})");
}
