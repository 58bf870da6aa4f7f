// The calculator engine on its own: the conversions and rounding, and a few
// key sequences straight on the engine (the window's test types them).
#include "kvx/source/custom/kvx-calcengine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kvx::calc;

namespace {

// A decimals value of -1 means no fixed rounding; the cases show it giving up to 15 decimals.
// Values that are not finite are written as "######".
struct ToText {
    double value;
    int decimals;
    const char* text;
};

class ValueToText : public testing::TestWithParam<ToText> {};

TEST_P(ValueToText, WritesTheShownDecimal) {
    const ToText& c = GetParam();
    EXPECT_EQ(valueToText(c.value, c.decimals, QLatin1Char('.')), QString::fromUtf8(c.text));
    // Whatever is written reads back as the value shown.
    if (std::isfinite(c.value)) {
        EXPECT_EQ(valueToText(textToValue(QString::fromUtf8(c.text), QLatin1Char('.')), c.decimals, QLatin1Char('.')),
                  QString::fromUtf8(c.text));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Calc, ValueToText,
    testing::Values(
        ToText{0, -1, "0"}, ToText{4, -1, "4"}, ToText{2.5, -1, "2.5"}, ToText{-2.5, -1, "-2.5"},
        ToText{0.1 + 0.2, -1, "0.3"}, ToText{1.0 / 3, -1, "0.333333333333333"},
        ToText{100.0 / 3, -1, "33.33333333333334"}, ToText{-100.0 / 3, -1, "-33.33333333333334"},
        // 17 significant digits exactly halfway: the 16th goes away from zero.
        ToText{1234567890123456.5, -1, "1234567890123457"}, ToText{-1234567890123456.5, -1, "-1234567890123457"},
        // Below the 15th decimal: zero, never "-0"; at it: rounded up.
        ToText{1e-20, -1, "0"}, ToText{-1e-20, -1, "0"}, ToText{6e-16, -1, "0.000000000000001"},
        ToText{0.9999999999999999999, -1, "1"},
        // Large values in full, never with an exponent.
        ToText{1e20, -1, "100000000000000000000"}, ToText{123456789012345678.0, -1, "123456789012345700"},
        ToText{5, 2, "5.00"}, ToText{1.0 / 3, 2, "0.33"}, ToText{2.5, 0, "3"}, ToText{-2.5, 0, "-3"},
        ToText{0.125, 2, "0.13"}, ToText{-0.125, 2, "-0.13"}, ToText{1.005, 2, "1.01"}, ToText{2.675, 2, "2.68"},
        ToText{-0.001, 2, "0.00"}, ToText{99.995, 2, "100.00"}, ToText{0.5, 20, "0.50000000000000000000"},
        ToText{std::numeric_limits<double>::infinity(), -1, "######"},
        ToText{std::nan(""), 2, "######"}),
    [](const testing::TestParamInfo<ToText>& info) { return "Case" + std::to_string(info.index); });
// clang-format on

TEST(CalcConversions, TextToValueReadsTheLeadingNumber) {
    const struct {
        const char* text;
        QChar separator;
        double value;
    } cases[] = {
        {"007", '.', 7}, {"5,", ',', 5},  {"12,5", ',', 12.5}, {"2.5", ',', 2.5},
        {"-", '.', 0},   {"", '.', 0},    {"######", '.', 0},  {"  -3.25x", '.', -3.25},
        {"+4", '.', 4},  {"abc", '.', 0}, {"1.5.7", '.', 1.5},
    };
    // Leading spaces and a plus sign are accepted, reading stops at the first character that does
    // not fit, and "2.5" is read even with ',' as the separator. Text with no digits gives 0.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(textToValue(QString::fromUtf8(c.text), c.separator), c.value) << c.text;
    // The separator passed in is also the one that is written.
    EXPECT_EQ(valueToText(-12.5, -1, QLatin1Char(',')), QStringLiteral("-12,5"));
    // Too many digits to be a number: not finite, for the error state.
    EXPECT_TRUE(std::isinf(textToValue(QString(400, QLatin1Char('9')), QLatin1Char('.'))));
}

TEST(CalcConversions, RoundValueRoundsTheShownDecimalHalfAwayFromZero) {
    EXPECT_DOUBLE_EQ(roundValue(2.5, 0), 3);
    EXPECT_DOUBLE_EQ(roundValue(-2.5, 0), -3);
    EXPECT_DOUBLE_EQ(roundValue(0.125, 2), 0.13);
    // The literal 1.005 is held as a double slightly below 1.005, yet it still rounds up. Rounding
    // goes by the decimal that is shown.
    EXPECT_DOUBLE_EQ(roundValue(1.005, 2), 1.01);
    // A count of -1 leaves the value as it is.
    EXPECT_DOUBLE_EQ(roundValue(1.005, -1), 1.005);
}

// The engine with its operations reachable; keys typed as characters.
class Engine : public kvx::calc::Engine {
public:
    // -1 stands for no rounding, the same value the conversions take for their decimals.
    explicit Engine(int rounding = -1) { nKvx_rounding = rounding; }
    // Each character is mapped to one engine operation. Letters are this test's own key codes, and
    // an unknown character fails the test instead of being skipped.
    void type(const QString& keys) {
        for (QChar k : keys) {
            const int c = k.unicode();
            if (c >= '0' && c <= '9')
                __kvx_digitClicked(c);
            else if (k == '.')
                __kvx_pointClicked();
            else if (c == '+' || c == '-')
                __kvx_additiveOperatorClicked(c);
            else if (c == '*' || c == '/')
                __kvx_multiplicativeOperatorClicked(c);
            else if (k == '=')
                __kvx_equalClicked();
            else if (c == '?' || c == '^' || c == 'R' || c == 'U')
                __kvx_unaryOperatorClicked(c);
            else if (c == '%' || c == 'J' || c == 'K')
                __kvx_percentOperatorClicked(c);
            else if (k == 'I')
                __kvx_changeSignClicked();
            else if (k == 'P')
                __kvx_piGreekClicked(c);
            else if (k == 'C')
                __kvx_clearAll();
            else if (k == 'D')
                __kvx_clear();
            else if (k == 'M')
                __kvx_memSet();
            else if (k == 'A')
                __kvx_memAdd();
            else if (k == 'Z')
                __kvx_memRead();
            else if (k == '_')
                __kvx_minusSignClicked();
            else
                ADD_FAILURE() << "no key " << c;
        }
    }
    QString display() const { return m_display; }
    QStringList tape() const { return m_tape; }
    bool memoryMark() const { return m_memoryMark; }
    // The running total that the pending operator will use.
    double accumulated() const { return nKvx_progressiveValue; }
    // Whether the next digit starts a new operand instead of extending the shown one.
    bool waiting() const { return lKvx_waitingForOperand; }
};

TEST(CalcEngine, EvaluatesLeftToRightAndPrintsEachStep) {
    Engine e;
    // The keys are evaluated left to right: (2+3)*4 = 20, not 14.
    e.type("2+3*4=");
    EXPECT_EQ(e.display(), "20");
    // Each operand goes on the tape with the operator that follows it. The result line ends in
    // three spaces.
    EXPECT_EQ(e.tape(), QStringList({"2 + ", "3 * ", "4 = ", "20   "}));
    e.type("7");
    EXPECT_EQ(e.display(), "207");  // a digit extends the result
}

TEST(CalcEngine, FailuresAndOverflowEnterTheErrorState) {
    Engine e;
    e.type("8/0=");
    EXPECT_EQ(e.display(), "######");
    // The zero still goes on the tape before the error. The total is reset to 0 and the engine is
    // not left waiting, so the next digit replaces "######".
    EXPECT_EQ(e.tape().last(), "0 = ");
    EXPECT_EQ(e.accumulated(), 0);
    EXPECT_FALSE(e.waiting());
    e.type("12");  // a new entry, not "######12"
    EXPECT_EQ(e.display(), "12");
    e.type("C1");
    for (int i = 0; i < 200; ++i) e.type("0");
    // "1" followed by 200 zeros is 1e200. Squaring it gives 1e400, past the largest double, and
    // the overflow leads to the error state.
    e.type("^");  // 1e200 squared
    EXPECT_EQ(e.display(), "######");
    EXPECT_EQ(e.tape().last(), "1" + QString(200, '0') + " x2");
}

TEST(CalcEngine, ChangeOfSignKeepsThePendingOperator) {
    Engine e;
    // The change of sign makes 3 into -3 but keeps the pending +, so the result is 5 + -3 = 2.
    e.type("5+3I=");
    EXPECT_EQ(e.display(), "2");
    // The ± step is printed with the operand it changed, followed by the new operand on a line of
    // its own.
    EXPECT_EQ(e.tape(), QStringList({"5 + ", "3 \u00B1 ", "-3   ", "-3 = ", "2   "}));
}

TEST(CalcEngine, RoundingAppliesToWhatIsShown) {
    Engine e(2);
    // With no = after 10/3, the unrounded third is multiplied back, and the result shows 10.00.
    e.type("10/3*3=");
    EXPECT_EQ(e.display(), "10.00");
    // The = after 10/3 rounds the shown 3.33, and the multiplication uses that rounded value: 3.33
    // × 3 = 9.99.
    e.type("C10/3=*3=");
    EXPECT_EQ(e.display(), "9.99");
}

TEST(CalcEngine, MemoryIgnoresPendingOperatorAndWaiting) {
    Engine e;
    // M stores 5 even with + typed after it. A adds the shown 2 straight to memory instead of
    // completing 5+2, making 7 and setting the mark.
    e.type("5M+2A");
    EXPECT_TRUE(e.memoryMark());
    e.type("=Z");
    EXPECT_EQ(e.display(), "7");
    // The memory keys leave nothing on the tape; only the sum 5 + 2 = 7 is printed.
    EXPECT_EQ(e.tape(), QStringList({"5 + ", "2 = ", "7   "}));
}

}  // namespace
