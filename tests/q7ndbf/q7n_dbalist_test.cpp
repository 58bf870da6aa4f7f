/*
 * Exercises the one-based list q7n_dbalist built by Q7NDBALISTNEW. It covers how each accessor
 * treats positions outside the list, what the editing calls return, kind-aware searching, deep
 * copies of sources, cloning, and the enumeration loops. Each test builds its own lists, and
 * listOf wraps an Array in a list Value before passing it to the factory.
 */
#include "q7ndbf/source/q7n-dbalist.h"
#include "q7ndbf/source/q7n-dbfield.h"

#include <gtest/gtest.h>

using platform::Array;
using platform::Value;

namespace {

// Subclass used to show that a derived-class source is ignored and that clone() keeps the dynamic
// class name.
class DerivedList : public q7n_dbalist {
public:
    using q7n_dbalist::q7n_dbalist;
    QString className() const override { return QStringLiteral("MY_LIST"); }
    // Returns a DerivedList, so className() on the clone answers MY_LIST; the clone test checks
    // only the class.
    std::shared_ptr<q7n_dbalist> clone() const override {
        return std::make_shared<DerivedList>(Value::object(const_cast<DerivedList*>(this)));
    }
};

std::shared_ptr<q7n_dbalist> listOf(Array items) { return Q7NDBALISTNEW(Value::list(std::move(items))); }

}  // namespace

// Positions are one-based, so for a two-element list 0, 3, negatives, fractions, text and nil all
// fall outside it. Each reading call then answers nil, each editing call answers -1, and nothing
// is written.
TEST(Q7nDbAlist, PositionsOutsideTheListFail) {
    auto l = listOf({"a", "b"});
    struct Case {
        const char* what;
        Value pos;
    } invalid[] = {{"0", 0}, {"3", 3}, {"-1", -1}, {"1.5", 1.5}, {"text", "1"}, {"none", Value()}};
    for (const Case& c : invalid) {
        EXPECT_TRUE(l->at(c.pos).isNil()) << c.what;
        // Wrapping the subscript in Value reads through it; the last check shows that assigning
        // through an invalid subscript yields nil.
        EXPECT_TRUE(Value((*l)[c.pos]).isNil()) << c.what;
        EXPECT_EQ(l->removeAt(c.pos), -1) << c.what;
        EXPECT_EQ(l->replace(c.pos, "z"), -1) << c.what;
        EXPECT_TRUE(l->takeAt(c.pos).isNil()) << c.what;
        EXPECT_TRUE(l->value(c.pos).isNil()) << c.what;
        // The default is used only for an invalid position; at valid position 2 value() still
        // returns "b".
        EXPECT_EQ(l->value(c.pos, "dflt"), Value("dflt")) << c.what;
        EXPECT_TRUE(((*l)[c.pos] = "z").isNil()) << c.what;
    }
    EXPECT_EQ(l->items(), (Array{"a", "b"})) << "nothing changed";
    EXPECT_EQ(l->value(2, "dflt"), Value("b"));
    EXPECT_EQ(l->value(5, 0), Value(0));
}

// Unlike the other editors, insert appends when the position is invalid and answers the new
// element's position. A valid position shifts later elements: inserting x at 2 into a,b gives
// a,x,b and answers 2.
TEST(Q7nDbAlist, InsertAppendsAtAnInvalidPosition) {
    struct Case {
        const char* what;
        Value pos;
        int answer;
        Array after;
    } cases[] = {
        {"at 1", 1, 1, {"x", "a", "b"}},
        {"at 2", 2, 2, {"a", "x", "b"}},
        {"at 0", 0, 3, {"a", "b", "x"}},
        {"one past the end", 3, 3, {"a", "b", "x"}},
        {"text position", "1", 3, {"a", "b", "x"}},
    };
    for (const Case& c : cases) {
        auto l = listOf({"a", "b"});
        EXPECT_EQ(l->insert(c.pos, "x"), c.answer) << c.what;
        EXPECT_EQ(l->items(), c.after) << c.what;
    }
    // prepend always inserts at position 1, so the newest element comes first.
    auto empty = Q7NDBALISTNEW();
    EXPECT_EQ(empty->prepend("p"), 1);
    EXPECT_EQ(empty->prepend("q"), 1);
    EXPECT_EQ(empty->items(), (Array{"q", "p"}));
}

TEST(Q7nDbAlist, EditingOperations) {
    auto l = Q7NDBALISTNEW();
    EXPECT_TRUE(l->isEmpty());
    EXPECT_TRUE(l->first().isNil());
    EXPECT_TRUE(l->last().isNil());
    EXPECT_EQ(l->append(1), 1);
    EXPECT_EQ(l->append("two"), 2);
    EXPECT_EQ(l->append(3), 3);
    EXPECT_EQ(l->count(), 3);
    EXPECT_EQ(l->size(), 3);
    EXPECT_EQ(l->first(), Value(1));
    EXPECT_EQ(l->last(), Value(3));
    EXPECT_EQ(l->replace(2, 2), 2);
    EXPECT_EQ((*l)[3] = "three", Value("three"));
    EXPECT_EQ(Value((*l)[3]), Value("three"));
    const q7n_dbalist& constList = *l;
    EXPECT_EQ(constList[1], Value(1));
    // After removeAt(1) the list is 2, "three", so takeAt(2) returns and removes "three".
    EXPECT_EQ(l->removeAt(1), 2);
    EXPECT_EQ(l->takeAt(2), Value("three"));
    EXPECT_EQ(l->items(), (Array{2}));
    // clear() returns the list itself, so calls can be chained.
    EXPECT_EQ(&l->clear(), l.get());
    EXPECT_TRUE(l->isEmpty());
}

// indexOf matches kind as well as value, and 0 means not found. Text 1 and number 1 differ, and
// text must match in full length. Objects and nested lists match by instance, and an invalid start
// counts as 1. Searching for 1 from position 3 finds the 1.0 at position 7.
TEST(Q7nDbAlist, IndexOfMatchesKindAndValue) {
    auto field = Q7NDBFIELDNEW();
    const Value obj = Value::object(field.get());
    const Value nested = Value::list({1});
    auto l = listOf({"1", 1, "ab", "ab ", obj, nested, 1.0});
    struct Case {
        const char* what;
        Value v, start;
        int answer;
    } cases[] = {
        {"number 1 after text 1", 1, Value(), 2},
        {"text 1", "1", Value(), 1},
        {"text in full length", "ab ", Value(), 4},
        {"same object", obj, Value(), 5},
        {"another object", Value::object(Q7NDBFIELDNEW()), Value(), 0},
        {"same list", l->at(6), Value(), 6},
        {"equal list, other instance", nested, Value(), 0},
        {"from position 3", 1, 3, 7},
        {"invalid start counts as 1", "1", 99, 1},
        {"missing", 5, Value(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(l->indexOf(c.v, c.start), c.answer) << c.what;
    EXPECT_EQ(listOf({"1"})->indexOf(1), 0);
}

// A list source is copied deeply, so later changes to the source or its nested list do not reach
// the new list, while object elements stay shared.
TEST(Q7nDbAlist, SourcesAndCopies) {
    const Value inner = Value::list({"x"});
    auto field = Q7NDBFIELDNEW();
    const Value obj = Value::object(field.get());
    Value source = Value::list({inner, obj});
    auto l = Q7NDBALISTNEW(source);
    source.listPtr()->push_back(3);
    inner.listPtr()->push_back("y");
    ASSERT_EQ(l->count(), 2) << "the source list was copied";
    EXPECT_EQ(l->at(1).listPtr()->size(), 1u) << "nested lists are copied deeply";
    EXPECT_EQ(l->at(2).object(), field.get()) << "objects are shared";

    // items() also hands out a deep copy, so editing it leaves the stored elements untouched.
    Array items = l->items();
    items.push_back("more");
    items[0].listPtr()->push_back("z");
    EXPECT_EQ(l->count(), 2);
    EXPECT_EQ(l->at(1).listPtr()->size(), 1u);

    auto copy = Q7NDBALISTNEW(Value::object(l.get()));
    EXPECT_EQ(copy->count(), 2);

    DerivedList derived(Value::list({1, 2}));
    EXPECT_EQ(derived.count(), 2);
    // An object source of a derived class is ignored. setBoth also ignores such an object, text
    // and nil, so only the appended 9 remains.
    auto fromDerived = Q7NDBALISTNEW(Value::object(&derived));
    EXPECT_TRUE(fromDerived->isEmpty()) << "a source of a derived class changes nothing";
    fromDerived->append(9);
    fromDerived->setBoth(Value::object(&derived));
    fromDerived->setBoth("text");
    fromDerived->setBoth(Value());
    EXPECT_EQ(fromDerived->items(), (Array{9}));
}

TEST(Q7nDbAlist, CloneIsOfTheSameClass) {
    auto l = listOf({1, "a"});
    auto c = l->clone();
    EXPECT_EQ(c->className(), "Q7N_DBALIST");
    EXPECT_EQ(c->items(), (Array{1, "a"}));
    c->append(2);
    EXPECT_EQ(l->count(), 2);

    DerivedList derived(Value::list({1, 2}));
    auto dc = derived.clone();
    EXPECT_EQ(dc->className(), "MY_LIST");
}

// __enumStart answers false on an empty list in either direction.
TEST(Q7nDbAlist, Loops) {
    auto empty = Q7NDBALISTNEW();
    EXPECT_FALSE(empty->__enumStart(false));
    EXPECT_FALSE(empty->__enumStart(true));
    EXPECT_TRUE(empty->enumerate(true).empty());

    auto l = listOf({3, 1, 2});
    EXPECT_EQ(l->enumerate(), (Array{3, 1, 2}));
    EXPECT_EQ(l->items(), (Array{3, 1, 2})) << "a forward loop leaves the order";
    // The descending loop first sorts the stored list ascending and then walks it from the end, so
    // 3,1,2 is visited as 3,2,1 and left as 1,2,3.
    EXPECT_EQ(l->enumerate(true), (Array{3, 2, 1}));
    EXPECT_EQ(l->items(), (Array{1, 2, 3})) << "a descending loop leaves the list sorted";

    // Mixed kinds sort by kind first: logical < number < date < text.
    const Value day(platform::Date::fromYmd(2024, 1, 1));
    auto mixed = listOf({"b", 2, day, true, "a", 1});
    std::vector<Value> visited;
    for (const Value& v : mixed->enumerate(true)) visited.push_back(v);
    EXPECT_EQ(visited, (Array{"b", "a", day, 2, 1, true}));
    EXPECT_EQ(mixed->items(), (Array{true, 1, 2, day, "a", "b"}));
}
