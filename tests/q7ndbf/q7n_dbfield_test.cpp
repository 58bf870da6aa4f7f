/*
 * Tests the field descriptor from Q7NDBFIELDNEW: its defaults, the low value implied by each
 * one-letter type, and how setType changes the trim and automatic-value flags. It also covers
 * setters that refuse unsuitable arguments, setStructure applying a list by position, and value(),
 * which stores only kinds that fit the type and trims C text. Setters return the field, so calls
 * chain.
 */
#include "q7ndbf/source/q7n-dbfield.h"

#include <gtest/gtest.h>

using platform::Array;
using platform::Date;
using platform::Timestamp;
using platform::Value;

// A new field is type C, length 10, with no decimals, trimming on and an empty text value.
TEST(Q7nDbField, NewFieldIsATrimmedTextOfTen) {
    auto f = Q7NDBFIELDNEW();
    EXPECT_EQ(f->type(), "C");
    EXPECT_EQ(f->length(), 10);
    EXPECT_EQ(f->decimals(), 0);
    EXPECT_TRUE(f->trim());
    EXPECT_FALSE(f->rddAutoValue());
    EXPECT_EQ(f->value(), Value(""));
    EXPECT_EQ(f->comment(), "");
    EXPECT_EQ(f->inputMask(), "");
    EXPECT_FALSE(f->hasParent());
    EXPECT_TRUE(q7n_dbobj::isField(Value::object(f.get())));
}

// Each group of letters shares one low value: empty text, false, an empty date, zero, an empty
// timestamp, or nil. setType also resets the held value to that kind.
TEST(Q7nDbField, LowValueOfEveryTypeLetter) {
    const Value text(""), zero(0), no, falseV(false), emptyDate{Date()}, emptyStamp{Timestamp()};
    struct Case {
        const char* types;
        Value low;
    } cases[] = {
        {"CQVM", text},
        {"L", falseV},
        {"D", emptyDate},
        {"IY24NF8B^+", zero},
        {"T@=", emptyStamp},
        {"PWG0XZ", no},
    };
    for (const Case& c : cases) {
        for (const QChar letter : QString::fromLatin1(c.types)) {
            auto f = Q7NDBFIELDNEW();
            f->setType(QString(letter));
            const Value low = f->lowValue();
            EXPECT_TRUE(low.sameKind(c.low) && low == c.low) << letter.toLatin1();
            EXPECT_TRUE(f->value().sameKind(c.low)) << letter.toLatin1() << ": setType clears";
        }
    }
    // Only a single letter counts as a type with a low value, so the three-letter "NUM" gives nil.
    auto f = Q7NDBFIELDNEW();
    f->setType("NUM");
    EXPECT_TRUE(f->lowValue().isNil()) << "a type that is not one letter holds nothing";
}

// setType upper-cases the letter. Types other than C turn trimming off, C leaves it as it is, and
// ^ or = turn the automatic-value flag on, which no later type clears.
TEST(Q7nDbField, SetTypeFlags) {
    struct Case {
        const char* type;
        const char* stored;
        bool trim, autoFill;
    } cases[] = {
        {"n", "N", false, false},
        {"C", "C", true, false},
        {"c", "C", true, false},
        {"D", "D", false, false},
        {"^", "^", false, true},
        {"=", "=", false, true},
        {"+", "+", false, false},
    };
    for (const Case& c : cases) {
        auto f = Q7NDBFIELDNEW();
        f->setType(c.type);
        EXPECT_EQ(f->type(), c.stored) << c.type;
        EXPECT_EQ(f->trim(), c.trim) << c.type;
        EXPECT_EQ(f->rddAutoValue(), c.autoFill) << c.type;
    }

    auto f = Q7NDBFIELDNEW();
    f->setType("=").setType("C");
    EXPECT_EQ(f->type(), "C");
    EXPECT_FALSE(f->trim()) << "setting C again does not turn trimming back on";
    EXPECT_TRUE(f->rddAutoValue()) << "a later type does not turn the automatic flag off";

    f->setType(12);
    EXPECT_EQ(f->type(), "C") << "a type that is no text is ignored";
}

// Every refused call must leave all five settings unchanged. Length must be a positive whole
// number below a limit, decimals non-negative, comment and mask texts, and trim a logical.
TEST(Q7nDbField, SettersRefuseWhatTheyDoNotAccept) {
    auto f = Q7NDBFIELDNEW();
    f->setLength(8).setDecimals(2).setComment("c").setInputMask("999").setTrim(false);
    struct Case {
        const char* what;
        std::function<void(q7n_dbfield&)> set;
    } refused[] = {
        {"length 0", [](q7n_dbfield& x) { x.setLength(0); }},
        {"length -3", [](q7n_dbfield& x) { x.setLength(-3); }},
        {"length text", [](q7n_dbfield& x) { x.setLength("12"); }},
        {"length 2.5", [](q7n_dbfield& x) { x.setLength(2.5); }},
        {"length too large", [](q7n_dbfield& x) { x.setLength(1e12); }},
        {"decimals -1", [](q7n_dbfield& x) { x.setDecimals(-1); }},
        {"decimals none", [](q7n_dbfield& x) { x.setDecimals(Value()); }},
        {"comment number", [](q7n_dbfield& x) { x.setComment(3); }},
        {"mask logical", [](q7n_dbfield& x) { x.setInputMask(true); }},
        {"trim text", [](q7n_dbfield& x) { x.setTrim("T"); }},
    };
    for (const Case& c : refused) {
        c.set(*f);
        EXPECT_EQ(f->length(), 8) << c.what;
        EXPECT_EQ(f->decimals(), 2) << c.what;
        EXPECT_EQ(f->comment(), "c") << c.what;
        EXPECT_EQ(f->inputMask(), "999") << c.what;
        EXPECT_FALSE(f->trim()) << c.what;
    }
    f->setDecimals(0).setLength(1).setTrim(true);
    EXPECT_EQ(f->decimals(), 0);
    EXPECT_EQ(f->length(), 1);
    EXPECT_TRUE(f->trim());
}

// setStructure applies name, type, length, decimals, comment, mask and trim by position through
// their setters. It then resets the value to the new type's low value, so the left-over text
// becomes 0.
TEST(Q7nDbField, SetStructureAppliesByPositionThenClears) {
    auto mc = Q7NDBFIELDNEW();
    mc->value("left over");
    mc->setStructure(Value::list({"mc", "N", 4, 0}));
    EXPECT_EQ(mc->name(), "mc");
    EXPECT_EQ(mc->type(), "N");
    EXPECT_EQ(mc->length(), 4);
    EXPECT_EQ(mc->decimals(), 0);
    EXPECT_FALSE(mc->trim());
    EXPECT_TRUE(mc->value().isNumber());
    EXPECT_EQ(mc->value(), Value(0));

    // The same elements as separate arguments; a seventh element decides
    // the trim flag of any type; an element a setter refuses is skipped.
    auto ds = Q7NDBFIELDNEW();
    // "wide" is refused as a length, so 10 stays, and the eighth element is ignored. structure()
    // returns four elements unless asked for all seven.
    ds->setStructure(Array{"ds", "n", "wide", 2, "amount", "@E 9,999.99", true, "ignored"});
    EXPECT_EQ(ds->structure(true),
              (Array{"ds", "N", 10, 2, "amount", "@E 9,999.99", true}));
    EXPECT_EQ(ds->structure(), (Array{"ds", "N", 10, 2}));
    EXPECT_TRUE(ds->trim());

    // An empty array changes nothing, so all seven defaults are returned.
    auto empty = Q7NDBFIELDNEW();
    empty->setStructure(Array{});
    EXPECT_EQ(empty->structure(true), (Array{"", "C", 10, 0, "", "", true}));
}

// value(x) stores x only when its kind suits the type and returns what the field then holds, so a
// fresh field that refuses x answers its low value. For example, N takes 12.5 but not "12", and ^
// takes 7 but not a timestamp.
TEST(Q7nDbField, ValueKeepsOnlyKindsThatFitTheType) {
    const Date day = Date::fromYmd(2024, 3, 15);
    const Timestamp stamp = Timestamp::fromParts(2024, 3, 15, 10, 30, 0, 0);
    struct Case {
        const char* type;
        Value given;
        bool kept;
    } cases[] = {
        {"C", "abc", true},         {"C", 5, false},
        {"N", 12.5, true},          {"N", "12", false},
        {"N", day, false},          {"D", day, true},
        {"D", "20240315", false},   {"L", true, true},
        {"L", 1, false},            {"T", stamp, true},
        {"T", day, false},          {"@", stamp, true},
        {"=", stamp, true},         {"^", 7, true},
        {"^", stamp, false},        {"I", 42, true},
        {"Y", Value(platform::Decimal::fromParts(12345, 4)), true},
        {"M", "memo text", true},   {"M", 3, false},
        {"G", "x", false},          {"N", Value(), false},
    };
    for (const Case& c : cases) {
        auto f = Q7NDBFIELDNEW();
        f->setType(c.type);
        const Value low = f->lowValue();
        const Value answer = f->value(c.given);
        const Value expected = c.kept ? c.given : low;
        EXPECT_TRUE(answer.sameKind(expected) && answer == expected)
            << c.type << " given " << c.given.literal().toStdString();
        EXPECT_EQ(f->value(), expected) << c.type;
    }

    // A refused value keeps the earlier decimal, which stays exact.
    auto n = Q7NDBFIELDNEW();
    n->setType("N");
    n->value(platform::Decimal::fromParts(99999999999, 2));
    n->value("a text");
    EXPECT_EQ(n->value(), Value(platform::Decimal::fromParts(99999999999, 2))) << "a refused value keeps the old one";
    EXPECT_TRUE(n->value().toNumber().isExact());
}

// Only spaces are trimmed, and tabs stay. With trimming off the spaces are stored, and turning it
// back on trims them on reading.
TEST(Q7nDbField, TextValueIsTrimmedOfBlanksOnly) {
    auto f = Q7NDBFIELDNEW();
    EXPECT_EQ(f->value("  Rossi Mario   "), Value("Rossi Mario"));
    EXPECT_EQ(f->value("\tTab\t "), Value("\tTab\t")) << "only blanks are trimmed";
    f->setTrim(false);
    EXPECT_EQ(f->value("  Rossi  "), Value("  Rossi  "));
    f->setTrim(true);
    EXPECT_EQ(f->value(), Value("Rossi")) << "trimmed on reading as well";

    // Only a C value is trimmed; an M field keeps its spaces even with trim set.
    auto memo = Q7NDBFIELDNEW();
    memo->setStructure(Array{"note", "M", 10, 0, "", "", true});
    EXPECT_EQ(memo->value("  x  "), Value("  x  ")) << "only a C value is trimmed";
}

// clear() returns the field to the low value of its type, here an empty date that is still of date
// kind.
TEST(Q7nDbField, ClearGoesBackToTheLowValue) {
    auto f = Q7NDBFIELDNEW();
    f->setType("D");
    f->value(Date::fromYmd(2023, 9, 1));
    EXPECT_FALSE(f->value().toDate().isEmpty());
    EXPECT_TRUE(f->clear().value().toDate().isEmpty());
    EXPECT_TRUE(f->value().isDate());
}
