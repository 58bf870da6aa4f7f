/*
 * Tests platform::Value, the dynamic value type: its one-letter type codes, equality, sort order
 * across kinds, deep copies, object references, the literal and error-log text forms, and calling
 * a block. Lists are shared by pointer, so copies of a Value point at the same list until
 * deepCopy.
 */
#include "platform/ordered_dict.h"
#include "platform/value.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::Array;
using platform::Date;
using platform::OrderedDict;
using platform::Timestamp;
using platform::Value;

namespace {
// A minimal Object whose only behaviour is its class name, used where an object value is needed.
class Thing : public platform::Object {
public:
    QString className() const override { return "THING"; }
};
}  // namespace

TEST(Value, TypeLetters) {
    Thing t;
    int x = 0;
    const std::pair<Value, char> cases[] = {
        {Value(), 'U'},
        {Value(true), 'L'},
        {Value(12), 'N'},
        {Value(1.5), 'N'},
        {Value("abc"), 'C'},
        {Value(Date::fromYmd(2024, 3, 15)), 'D'},
        {Value(Timestamp::fromParts(2024, 3, 15, 1, 2, 3, 4)), 'T'},
        {Value::list({1, 2}), 'A'},
        {Value::dict(), 'H'},
        {Value::object(&t), 'O'},
        {Value::block([](const Array&) { return Value(); }), 'B'},
        {Value::pointer(&x), 'P'},
        {Value::symbol("main"), 'S'},
    };
    // Each kind reports its own letter, and integer and double both report 'N'.
    for (const auto& [v, letter] : cases) EXPECT_EQ(v.typeLetter(), QChar(letter));
}

TEST(Value, Equality) {
    const Value list = Value::list({1});
    struct Case {
        Value a, b;
        bool equal;
    } cases[] = {
        {Value(1), Value(1.0), true},
        {Value(1), Value("1"), false},
        {Value("abc"), Value("abc"), true},
        {Value("abc"), Value("ab"), false},
        {Value(), Value(), true},
        {Value(false), Value(), false},
        {list, list, true},
        {list, Value::list({1}), false},  // lists by identity
        {Value(Date()), Value(Date()), true},
        {Value(Date::fromYmd(2024, 2, 29)), Value(Date::fromYmd(2024, 2, 29)), true},
        {Value::symbol("Main"), Value::symbol("MAIN"), true},
    };
    // Numbers compare by value across integer and double, and texts by full content. Lists compare
    // by identity, so equal contents are not enough. Two empty dates are equal, and symbols ignore
    // case.
    for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.literal().toStdString() << " vs " << c.b.literal().toStdString();
}

TEST(Value, SortOrder) {
    // Kind first, then value; texts in the Italian collation.
    std::vector<Value> v = {Value("b"),  Value("à"), Value(2),     Value(true),
                            Value(),     Value("a"), Value(-1.5),  Value(Date::fromYmd(2020, 1, 1)),
                            Value(false)};
    // Sorting uses Value's ordering: nil first, then logicals, numbers, dates and texts. Texts
    // follow the Italian collation, so "à" falls between "a" and "b".
    std::sort(v.begin(), v.end());
    QStringList got;
    for (const Value& e : v) got << e.literal();
    EXPECT_EQ(got.join(' '), "NIL .F. .T. -1.5 2 0d20200101 \"a\" \"à\" \"b\"");
}

TEST(Value, DeepCopySharesObjectsNotLists) {
    Thing t;
    Value inner = Value::list({1, 2});
    Value outer = Value::list({inner, Value::object(&t), inner});
    // Each list is copied only once, so the inner list at positions 0 and 2 stays shared in the
    // copy. The object is referenced, not copied.
    Value copy = outer.deepCopy();
    ASSERT_TRUE(copy.isList());
    EXPECT_NE(copy.listPtr(), outer.listPtr());
    EXPECT_NE((*copy.listPtr())[0].listPtr(), inner.listPtr());
    // The same inner list copied once: both positions share the copy.
    EXPECT_EQ((*copy.listPtr())[0].listPtr(), (*copy.listPtr())[2].listPtr());
    EXPECT_EQ((*copy.listPtr())[1].object(), &t);
    inner.listPtr()->push_back(3);
    EXPECT_EQ((*copy.listPtr())[0].listPtr()->size(), 2u);

    // A list that holds itself copies without looping.
    Value self = Value::list();
    // A list that holds itself becomes a copy that holds itself, because the list already copied
    // is reused instead of being copied again.
    self.listPtr()->push_back(self);
    Value selfCopy = self.deepCopy();
    EXPECT_EQ((*selfCopy.listPtr())[0].listPtr(), selfCopy.listPtr());
    self.listPtr()->clear();  // break the cycle
    selfCopy.listPtr()->clear();
}

TEST(Value, ObjectReferenceDoesNotDangle) {
    Value v;
    {
        Thing t;
        // A Value made from a raw pointer does not keep the object alive. After t is destroyed,
        // the value still reports an object, but object() answers null.
        v = Value::object(&t);
        EXPECT_EQ(v.object(), &t);
    }
    EXPECT_TRUE(v.isObject());
    EXPECT_EQ(v.object(), nullptr);
    auto owned = std::make_shared<Thing>();
    // Made from a shared_ptr, the value owns a reference, so the Thing outlives owned.reset().
    Value strong = Value::object(std::static_pointer_cast<platform::Object>(owned));
    owned.reset();
    ASSERT_NE(strong.object(), nullptr);
    EXPECT_EQ(strong.object()->className(), "THING");
}

TEST(Value, LiteralForm) {
    Value d = Value::dict();
    d.dictPtr()->set("a", 1);
    d.dictPtr()->set("b", Value::list({Value("x"), Value()}));
    const std::pair<Value, const char*> cases[] = {
        {Value("abc"), "\"abc\""},
        {Value(12), "12"},
        {Value(1.5), "1.5"},
        {Value(true), ".T."},
        {Value(false), ".F."},
        {Value(), "NIL"},
        {Value(Date::fromYmd(2024, 3, 15)), "0d20240315"},
        {Value(Date()), "0d00000000"},
        {Value::list({1, 2}), "{1,2}"},
        {Value::list(), "{}"},
        {d, "{\"a\"=>1, \"b\"=>{\"x\",NIL}}"},
        {Value::dict(), "{=>}"},
        {Value("say \"hi\""), "'say \"hi\"'"},
    };
    // Texts are double-quoted, or single-quoted when they hold a double quote. Dates print as 0d
    // plus eight digits. Lists print in braces, and dicts put => between key and value, with
    // "{=>}" for an empty dict.
    for (const auto& [v, text] : cases) EXPECT_EQ(v.literal(), QString::fromUtf8(text));
}

TEST(Value, ErrorLogForm) {
    Thing t;
    const std::pair<Value, const char*> cases[] = {
        {Value("abc"), "abc"},
        {Value(12), "        12"},
        {Value(-3), "        -3"},
        {Value(1.5), "         1.5"},
        {Value(true), ".T."},
        {Value(Date::fromYmd(2024, 3, 15)), "0d20240315"},
        {Value(Date()), "0d00000000"},
        {Value::list({1, 2, 3}), "{ Array of 3 Items }"},
        {Value::dict(), "{ Hash of 0 Items }"},
        {Value::object(&t), "{ THING Object }"},
        {Value::block([](const Array&) { return Value(); }), "{|| ... }"},
        {Value::pointer(&t), "<pointer>"},
        {Value::symbol("MAIN"), "@MAIN()"},
    };
    // logText right-aligns integers in ten characters and 1.5 in twelve. It summarizes lists,
    // hashes, objects, blocks and pointers instead of listing their contents.
    for (const auto& [v, text] : cases) EXPECT_EQ(v.logText(), QString::fromUtf8(text));
}

TEST(Value, BlockCallKeepsItselfAlive) {
    Value holder;
    // The block clears holder, its only owner, while it runs, and call keeps the block alive until
    // it returns.
    holder = Value::block([&holder](const Array& args) {
        holder = Value();  // drops the only reference while running
        return Value(args.size() == 2 ? 42 : 0);
    });
    // Two arguments give the answer 42, and holder is nil afterwards.
    EXPECT_EQ(holder.call({1, 2}), Value(42));
    EXPECT_TRUE(holder.isNil());
}
