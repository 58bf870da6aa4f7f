/*
 * Tests platform::Decimal, an exact fixed-point value whose operations answer an empty optional
 * when a result overflows or cannot be exact. It also tests platform::Number, which keeps a
 * Decimal when it can and otherwise falls back to an inexact double. The tests cover exact sums,
 * rounding, parsing and printing, comparison across scales, overflow, division, fixed-scale text
 * and conversion from doubles.
 */
#include "platform/decimal.h"
#include "platform/number.h"

#include <gtest/gtest.h>

using platform::Decimal;
using platform::Number;

namespace {
// Dereferences the parse result without checking it, so it is only for literals the test knows are
// valid.
Decimal dec(const char* s) { return *Decimal::parse(s); }
}  // namespace

TEST(Decimal, ExactSums) {
    // Number holds 0.1 and 0.2 as decimals, so their sum is exactly 0.3, unlike the plain double
    // sum.
    EXPECT_EQ(Number(0.1) + Number(0.2), Number(0.3));
    EXPECT_TRUE((Number(0.1) + Number(0.2)).isExact());
    EXPECT_EQ(dec("0.1").add(dec("0.2"))->toString(), "0.3");
    // 99,999,999 x 100,000,000 + 99,999,999 is exact
    const Number big = Number(int64_t(99999999)) * Number(int64_t(100000000)) + Number(int64_t(99999999));
    // The result is 9,999,999,999,999,999, sixteen nines, which fits in 64 bits, so no precision
    // is lost.
    EXPECT_TRUE(big.isExact());
    EXPECT_EQ(big.toString(), "9999999999999999");
    EXPECT_EQ(big.toInt64(), 9999999999999999LL);
}

TEST(Decimal, RoundingHalfAwayFromZero) {
    struct Case {
        const char* in;
        int decimals;
        const char* out;
    } cases[] = {
        {"1.005", 2, "1.01"}, {"-1.005", 2, "-1.01"}, {"1.004", 2, "1.00"}, {"2.5", 0, "3"},
        {"-2.5", 0, "-3"},    {"0.125", 2, "0.13"},   {"1.5", 3, "1.5"},    {"149", -2, "100"},
        {"150", -2, "200"},   {"9.995", 2, "10.00"},
    };
    // Ties move away from zero for both signs, so 2.5 gives 3 and -2.5 gives -3. Negative decimals
    // round to the left of the point, so 150 at -2 gives 200. Asking for more places than the
    // value has leaves it as written, as with 1.5. A carry can add a digit, so 9.995 gives
    // "10.00".
    for (const auto& c : cases) EXPECT_EQ(dec(c.in).rounded(c.decimals).toString(), c.out) << c.in;
    // A double literal rounds as the decimal it reads as.
    EXPECT_EQ(Number(1.005).rounded(2).toString(), "1.01");
}

TEST(Decimal, ParseAndPrint) {
    struct Case {
        const char* in;
        const char* out;  // nullptr: refused
    } cases[] = {
        {"12", "12"}, {"-0.50", "-0.50"}, {" 3.14 ", "3.14"}, {"+7", "7"}, {".5", "0.5"},
        {"1e3", nullptr}, {"", nullptr}, {"-", nullptr}, {"1.2.3", nullptr}, {"abc", nullptr},
        {"99999999999999999999999999", nullptr},
    };
    // A null out means the text must be refused. Exponents, empty text, a lone sign, two points,
    // letters and a value past 64 bits are all refused. Surrounding blanks, a leading plus and a
    // missing leading zero are accepted, and trailing zeros are kept, as in "-0.50".
    for (const auto& c : cases) {
        auto d = Decimal::parse(c.in);
        if (!c.out) {
            EXPECT_FALSE(d.has_value()) << c.in;
        } else {
            ASSERT_TRUE(d.has_value()) << c.in;
            EXPECT_EQ(d->toString(), c.out);
        }
    }
    // fromParts takes an unscaled integer and a scale, and the most negative 64-bit value prints
    // all of its digits.
    EXPECT_EQ(Decimal::fromParts(INT64_MIN, 0).toString(), "-9223372036854775808");
}

TEST(Decimal, CompareAcrossScales) {
    // Equality compares values, not scales, so 1 equals 1.000.
    EXPECT_EQ(dec("1"), dec("1.000"));
    EXPECT_LT(dec("0.999"), dec("1"));
    EXPECT_GT(dec("-0.5"), dec("-1"));
    EXPECT_EQ(Number(1), Number(1.0));
}

TEST(Decimal, OverflowIsReportedNotWrapped) {
    const Decimal max = Decimal::fromParts(INT64_MAX, 0);
    // add and mul answer an empty optional when the result would pass INT64_MAX.
    EXPECT_FALSE(max.add(Decimal(1)).has_value());
    EXPECT_FALSE(max.mul(Decimal(2)).has_value());
    // Number falls back to an inexact double instead of wrapping.
    const Number n = Number(max) + Number(1);
    // Number moves to a double rather than wrapping to a negative value, so the sum is still above
    // 9.2e18.
    EXPECT_FALSE(n.isExact());
    EXPECT_GT(n.toDouble(), 9.2e18);
}

TEST(Decimal, Division) {
    // divExact succeeds only when the quotient has a finite decimal form: 10/4 gives 2.5, while
    // 10/3 or a zero divisor gives an empty optional.
    EXPECT_EQ(dec("10").divExact(dec("4"))->toString(), "2.5");
    EXPECT_FALSE(dec("10").divExact(dec("3")).has_value());
    EXPECT_FALSE(dec("10").divExact(dec("0")).has_value());
    // divide accepts a repeating quotient by marking it inexact, and 3.333… rounds to "3.33". Only
    // a zero divisor gives an empty optional.
    const auto third = Number(10).divide(Number(3));
    ASSERT_TRUE(third.has_value());
    EXPECT_FALSE(third->isExact());
    EXPECT_EQ(third->rounded(2).toString(), "3.33");
    EXPECT_FALSE(Number(1).divide(Number(0)).has_value());
}

TEST(Decimal, FixedScale) {
    EXPECT_EQ(dec("3").toFixed(2), "3.00");
    EXPECT_EQ(dec("3.456").toFixed(2), "3.46");
    // toFixed rounds to the scale, and a negative value that rounds to zero prints without a sign.
    EXPECT_EQ(dec("-0.004").toFixed(2), "0.00");
    // withScale(2) would have to multiply the unscaled value by 100, which overflows for
    // INT64_MAX. toFixed still prints the full value with two zero places.
    EXPECT_FALSE(Decimal::fromParts(INT64_MAX, 0).withScale(2).has_value());
    EXPECT_EQ(Decimal::fromParts(INT64_MAX, 0).toFixed(2), "9223372036854775807.00");
}

TEST(Decimal, InexactNumbersPrintWithoutExponent) {
    const std::pair<double, const char*> cases[] = {
        {1e20, "100000000000000000000"}, {1e-7, "0.0000001"}, {-2.5e-5, "-0.000025"}, {1.0 / 3.0, "0.333333333333333"},
    };
    // Inexact numbers print in plain positional form with no exponent, and 1/3 shows fifteen
    // significant digits.
    for (const auto& [d, text] : cases) EXPECT_EQ(Number::inexact(d).toString(), text) << text;
}

// A double is the shortest decimal that reads back as it, also in exponent
// form: whole numbers up to the 64-bit limit stay exact.
TEST(Decimal, DoublesInExponentFormAreExact) {
    // Large whole numbers and small fractions written in exponent form both become exact decimals,
    // as long as their digits fit in 64 bits.
    const std::pair<double, const char*> cases[] = {
        {1e13, "10000000000000"},     {1e14, "100000000000000"},         {-1e15, "-1000000000000000"},
        {1e18, "1000000000000000000"}, {1.25e16, "12500000000000000"},   {1.5e-7, "0.00000015"},
        {-2.5e-12, "-0.0000000000025"},
    };
    for (const auto& [d, text] : cases) {
        const auto v = Decimal::fromDouble(d);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_EQ(v->toString(), text);
        EXPECT_TRUE(Number(d).isExact()) << text;
    }
    // 1e19 is above INT64_MAX, so no exact decimal can hold it.
    EXPECT_FALSE(Decimal::fromDouble(1e19).has_value());  // past the 64-bit mantissa
}
