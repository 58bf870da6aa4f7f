// Exact fixed-point decimal: a signed 64-bit mantissa and a scale (digits
// after the point, 0 to 18). Money and every number that comes from or goes
// to a table travels as a Decimal, so sums are exact and rounding is the
// decimal rounding people expect (half away from zero: 1.005 -> 1.01).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

class Decimal {
public:
    static constexpr int kMaxScale = 18;

    constexpr Decimal() = default;
    constexpr Decimal(int64_t whole) : m_mantissa(whole) {}  // NOLINT: implicit by design

    // mantissa / 10^scale; a scale outside 0..18 is clamped by rounding.
    static Decimal fromParts(int64_t mantissa, int scale);
    // Plain decimal text: optional blanks, sign, digits, optional point and
    // digits. Answers nothing for anything else or when it does not fit.
    static std::optional<Decimal> parse(const QString& text);
    // The shortest decimal that reads back as the same double (at most 15
    // significant digits), so 1.005 is 1.005 and not 1.00499999...
    static std::optional<Decimal> fromDouble(double d);

    int64_t mantissa() const { return m_mantissa; }
    int scale() const { return m_scale; }
    bool isZero() const { return m_mantissa == 0; }
    bool isNegative() const { return m_mantissa < 0; }
    bool isInteger() const;
    // Digits of the integer part (at least 1), without the sign.
    int integerDigits() const;

    // Whole part, truncated toward zero.
    int64_t truncated() const;
    double toDouble() const;

    // Half away from zero to `decimals` digits (negative: tens, hundreds...).
    // The scale of the answer is max(decimals, 0) when it was larger.
    Decimal rounded(int decimals) const;
    // Same value with exactly `decimals` digits after the point (rounding when
    // fewer); nothing when the value would not fit.
    std::optional<Decimal> withScale(int decimals) const;
    // Trailing zero decimals dropped.
    Decimal normalized() const;

    // Checked arithmetic: nothing on overflow of the 64-bit mantissa.
    std::optional<Decimal> add(const Decimal& o) const;
    std::optional<Decimal> sub(const Decimal& o) const;
    std::optional<Decimal> mul(const Decimal& o) const;
    // Exact when the quotient has a finite decimal form within the scale
    // limit; nothing when it has not, on overflow or division by zero.
    std::optional<Decimal> divExact(const Decimal& o) const;
    Decimal negated() const;

    int compare(const Decimal& o) const;
    bool operator==(const Decimal& o) const { return compare(o) == 0; }
    bool operator!=(const Decimal& o) const { return compare(o) != 0; }
    bool operator<(const Decimal& o) const { return compare(o) < 0; }
    bool operator<=(const Decimal& o) const { return compare(o) <= 0; }
    bool operator>(const Decimal& o) const { return compare(o) > 0; }
    bool operator>=(const Decimal& o) const { return compare(o) >= 0; }

    // "12", "-0.50", "3.14": every digit of the scale is written.
    QString toString() const;
    // Fixed number of decimals, rounded half away from zero.
    QString toFixed(int decimals) const;

private:
    constexpr Decimal(int64_t m, int s, bool) : m_mantissa(m), m_scale(static_cast<int8_t>(s)) {}
    int64_t m_mantissa = 0;
    int8_t m_scale = 0;
};

// 10^n for n in 0..18.
int64_t pow10i(int n);

}  // namespace platform
