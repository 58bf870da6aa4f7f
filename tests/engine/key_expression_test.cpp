// The key and condition compiler: what compiles, what it computes on a
// record, and what it refuses.
#include "platform/engine/key_expression.h"
#include "platform/engine/ntx_index.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

using engine::EvalContext;
using engine::EvalValue;
using engine::Expression;

// A one-record table shared by the first three tests: six fields, each set to a known value, so
// every expression case below has a fixed answer.
struct Table {
    engine::DbfLayout layout;
    QByteArray record;
    Table() {
        QString why;
        // The field order fixes the indexes used by set below: 0 mc, 1 ss, 2 imp, 3 descr, 4 day,
        // 5 ok. imp is N 10,2, so the parts -1250 and 2 store -12.50.
        EXPECT_TRUE(engine::makeLayout({{"mc", 'N', 4, 0}, {"ss", 'N', 4, 0}, {"imp", 'N', 10, 2},
                                        {"descr", 'C', 10, 0}, {"day", 'D', 8, 0}, {"ok", 'L', 1, 0}},
                                       &layout, &why));
        // Fields start from a blank record; the deletion flag is never set afterwards, which is
        // why the cases expect !DELETED() to be true.
        record = engine::blankRecord(layout);
        auto set = [&](int field, const platform::Value& v) {
            ASSERT_TRUE(engine::encodeField(layout.fields[size_t(field)], v,
                                            record.data() + layout.offsets[size_t(field)], &why));
        };
        set(0, 301);
        set(1, 5);
        set(2, platform::Decimal::fromParts(-1250, 2));
        set(3, platform::Value(QString::fromUtf8("città")));
        set(4, platform::Date::fromYmd(2024, 2, 29));
        set(5, true);
    }
    // Compiles and evaluates in one step. When ok is given it reports only whether the compile
    // succeeded; a refused text yields a default EvalValue, and a failed evaluation is a test
    // failure.
    EvalValue eval(const QString& text, bool* ok = nullptr) {
        QString why;
        auto e = Expression::compile(text, layout, &why);
        EvalValue v;
        if (ok) *ok = e != nullptr;
        if (!e) return v;
        // The record number 17 passed here is what RECNO() returns in the cases below.
        EvalContext ctx{&layout, record.constData(), 17};
        EXPECT_TRUE(e->eval(ctx, &v)) << text.toStdString();
        return v;
    }
};

// Each case gives the value's type letter and its printed form. For example, (mc*10000)+ss is
// 301*10000+5 = 3010005. (mc - 1) / 4 is 300/4 = 75. STR(mc, 2) cannot fit 301 in two places, so
// it gives asterisks. day + 1 steps from 29 February to 1 March. descr = 'cit' matches as a
// prefix, while == needs the whole padded value.
TEST(KeyExpression, ComputesOnARecord) {
    Table t;
    const struct {
        const char* text;
        char type;
        const char* expect;  // number text, text bytes (latin-1 shown), date dtos, or T/F
    } cases[] = {
        {"(mc*10000)+ss", 'N', "3010005"},
        {"MC * 10000 + SS", 'N', "3010005"},
        {"imp", 'N', "-12.50"},
        {"imp * 2", 'N', "-25.00"},
        {"-mc + 1", 'N', "-300"},
        {"(mc - 1) / 4", 'N', "75"},
        {"RECNO()", 'N', "17"},
        {"descr", 'C', "citt\xe0     "},
        {"UPPER(descr)", 'C', "CITT\xc0     "},
        {"STR(mc, 6) + descr", 'C', "   301citt\xe0     "},
        {"STR(imp, 8, 2)", 'C', "  -12.50"},
        {"STR(mc, 2)", 'C', "**"},
        {"DTOS(day)", 'C', "20240229"},
        {"day + 1", 'D', "20240301"},
        {"!DELETED()", 'L', "T"},
        {".NOT. ok", 'L', "F"},
        {"mc > 300 .AND. ss <= 5", 'L', "T"},
        {"mc = 1 .OR. ss # 5", 'L', "F"},
        {"descr = 'cit'", 'L', "T"},
        {"descr == 'cit'", 'L', "F"},
        {"descr == \"citt\xe0\"", 'L', "T"},
        {"ss <> 4", 'L', "T"},
        {".T.", 'L', "T"},
    };
    for (const auto& c : cases) {
        bool ok = false;
        const EvalValue v = t.eval(QString::fromLatin1(c.text), &ok);
        ASSERT_TRUE(ok) << c.text;
        EXPECT_EQ(v.type, c.type) << c.text;
        QString got;
        // Each type is turned into text so that one string comparison checks every kind of result.
        // Text bytes are read as Latin-1, matching how the expected strings are written.
        switch (v.type) {
        case 'N': got = v.num.toString(); break;
        case 'C': got = QString::fromLatin1(v.text); break;
        case 'D': got = v.date.dtos(); break;
        case 'L': got = v.log ? "T" : "F"; break;
        }
        EXPECT_EQ(got, QString::fromLatin1(c.expect)) << c.text;
    }
}

// Each text must be refused at compile time with a non-empty reason. This includes type
// mismatches, unknown names and functions, unbalanced brackets and a constant division by zero.
TEST(KeyExpression, RefusesWhatDoesNotCompile) {
    Table t;
    for (const char* bad : {"", "   ", "nofield", "mc +", "mc + descr", "descr * 2", "UPPER(mc)", "DTOS(mc)",
                            "STR(descr)", "FOO()", "DELETED(1)", "(mc", "mc)", "'open", "mc ss", ".X.",
                            "mc $ 3", "!mc", "ok .AND. mc", "1.2.3", "mc / 0"}) {
        QString why;
        EXPECT_EQ(Expression::compile(QString::fromLatin1(bad), t.layout, &why), nullptr) << bad;
        EXPECT_FALSE(why.isEmpty()) << bad;
    }
}

TEST(KeyExpression, OverflowIsAFailureNotAWrongValue) {
    Table t;
    QString why;
    // The text compiles; only its evaluation on a record, 301 times ten to the 17th, must fail
    // instead of returning a wrapped number.
    auto e = Expression::compile("mc * 100000000000000000", t.layout, &why);
    ASSERT_NE(e, nullptr) << why.toStdString();
    EvalValue v;
    EXPECT_FALSE(e->eval({&t.layout, t.record.constData(), 1}, &v));
}

// The key of a lone field, read from its bytes, is the key its value gives
// (the same value through an expression, in a key of 20 digits), whatever
// the bytes; a condition on the deletion flag alone answers as evaluated.
TEST(KeyExpression, LoneFieldKeysAndDeletionConditionsAreTheEvaluatedOnes) {
    engine::DbfLayout layout;
    QString why;
    ASSERT_TRUE(engine::makeLayout({{"n0", 'N', 6, 0}, {"n2", 'N', 7, 2}, {"c", 'C', 5, 0}}, &layout, &why));
    // Builds an NtxOrder for the given key and condition on this three-field layout, failing the
    // test when prepare refuses them.
    const auto order = [&](const char* key, const char* cond = "") {
        auto o = std::make_unique<engine::NtxOrder>();
        EXPECT_TRUE(engine::NtxBag::prepare({"O", key, cond, false}, layout, o.get(), &why)) << why.toStdString();
        return o;
    };
    const struct {
        int field;
        const char* bytes;
    } cases[] = {
        {0, "   123"}, {0, "000123"}, {0, "      "}, {0, "     0"}, {0, "999999"}, {0, "   -12"}, {0, "  -12 "},
        {0, "  1 2 "}, {0, "12    "}, {0, "abc   "}, {0, "    .5"}, {0, "+12345"}, {0, "1e5   "},
        {1, "  12.50"}, {1, "   .50"}, {1, "0012.50"}, {1, "       "}, {1, "  12.5 "}, {1, "  1250 "},
        {1, " -12.50"}, {1, "12.5000"}, {1, "   0.00"}, {1, "9999.99"}, {1, "  12,50"}, {1, "   12.5"},
        {2, "ab  c"}, {2, "     "}, {2, "\xe0\x01zz "},
    };
    for (const auto& c : cases) {
        const QString name = layout.fields[size_t(c.field)].name;
        SCOPED_TRACE(name.toStdString() + " \"" + c.bytes + "\"");
        QByteArray record = engine::blankRecord(layout);
        // Copies the bytes with no terminator; a string shorter than the field, such as "   .50"
        // in the seven-wide n2, leaves the rest as blankRecord made it.
        std::memcpy(record.data() + layout.offsets[size_t(c.field)], c.bytes, std::strlen(c.bytes));
        const engine::EvalContext ctx{&layout, record.constData(), 1};
        const auto lone = order(name.toLatin1().constData());
        QByteArray key(lone->keySize, '\0');
        const bool made = lone->keyInto(ctx, key.data());
        const bool text = c.field == 2;
        // Adding 0 or an empty string makes the key an expression rather than a lone field, giving
        // a second way to compute the same key.
        const auto evaluated = order(text ? "c + \"\"" : (name + " + 0").toLatin1().constData());
        QByteArray wide(evaluated->keySize, '\0');
        // Both paths must agree on whether the bytes give a key at all; only then are the keys
        // compared.
        ASSERT_EQ(made, evaluated->keyInto(ctx, wide.data()));
        if (!made) continue;
        if (text) {
            EXPECT_EQ(key, wide);
            continue;
        }
        // The wide key is the same digits, padded with those of zero.
        const QByteArray pad = wide.left(wide.size() - key.size());
        EXPECT_EQ(key, wide.right(key.size()));
        // The wider key must end with the lone key's digits, and everything in front of them must
        // be all '0' or all ','.
        EXPECT_TRUE(pad == QByteArray(pad.size(), '0') || pad == QByteArray(pad.size(), ',')) << wide.constData();
    }
    for (const char* cond : {"DELETED()", "!DELETED()", ".NOT. DELETED()", "!!DELETED()", "DELETED() .AND. n0 > 5"}) {
        SCOPED_TRACE(cond);
        const auto o = order("n0", cond);
        auto e = Expression::compile(cond, layout, &why);
        ASSERT_TRUE(e);
        for (const char flag : {' ', '*'}) {
            QByteArray record = engine::blankRecord(layout);
            record[0] = flag;
            // n0 holds 10, so "n0 > 5" is true and every condition here depends only on the flag
            // byte set just above.
            std::memcpy(record.data() + layout.offsets[0], "    10", 6);
            const engine::EvalContext ctx{&layout, record.constData(), 1};
            EvalValue v;
            ASSERT_TRUE(e->eval(ctx, &v));
            // For both a blank and a '*' flag, the order's includes must give the same answer as
            // evaluating the condition directly.
            EXPECT_EQ(o->includes(ctx), v.log) << flag;
        }
    }
}

}  // namespace
