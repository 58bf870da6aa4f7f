/*
 * Arithmetic keeps an exact Decimal whenever Decimal's own operation answers a result. It falls
 * back to a double only when that operation answers nothing or an operand is already inexact.
 * m_exact says whether m_dec or m_dbl holds the value, and m_real only records that the number
 * came from a double.
 */
#include "platform/number.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

// m_real is set on both paths, so 2.0 stays a real even when it converts to an exact decimal.
Number::Number(double v) : m_real(true) {
    if (auto d = Decimal::fromDouble(v)) {
        m_dec = *d;
    } else {
        m_exact = false;
        m_dbl = v;
    }
}

// Skips the decimal conversion the double constructor would do, so results of double arithmetic
// stay binary.
Number Number::inexact(double v) {
    Number n;
    n.m_exact = false;
    n.m_real = true;
    n.m_dbl = v;
    return n;
}

bool Number::isInteger() const {
    return m_exact ? m_dec.isInteger() : (std::isfinite(m_dbl) && std::floor(m_dbl) == m_dbl);
}

// When the double has no decimal form, the result is a default-constructed Decimal.
Decimal Number::decimal() const {
    if (m_exact) return m_dec;
    return Decimal::fromDouble(m_dbl).value_or(Decimal());
}

int64_t Number::toInt64() const {
    if (m_exact) return m_dec.truncated();
    if (!std::isfinite(m_dbl)) return 0;
    // These bounds sit just inside the int64 range, which keeps the cast defined: 1e19 saturates
    // to the maximum.
    if (m_dbl >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (m_dbl <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(m_dbl);
}

Number Number::operator+(const Number& o) const {
    if (m_exact && o.m_exact)
        if (auto r = m_dec.add(o.m_dec)) return Number(*r);
    return inexact(toDouble() + o.toDouble());
}

Number Number::operator-(const Number& o) const {
    if (m_exact && o.m_exact)
        if (auto r = m_dec.sub(o.m_dec)) return Number(*r);
    return inexact(toDouble() - o.toDouble());
}

Number Number::operator*(const Number& o) const {
    if (m_exact && o.m_exact)
        if (auto r = m_dec.mul(o.m_dec)) return Number(*r);
    return inexact(toDouble() * o.toDouble());
}

Number Number::operator-() const { return m_exact ? Number(m_dec.negated()) : inexact(-m_dbl); }

std::optional<Number> Number::divide(const Number& o) const {
    // The zero test comes first, so neither the exact path nor the double path ever divides by
    // zero.
    if (o.isZero()) return std::nullopt;
    if (m_exact && o.m_exact)
        if (auto r = m_dec.divExact(o.m_dec)) return Number(*r);
    return inexact(toDouble() / o.toDouble());
}

Number Number::rounded(int decimals) const {
    if (m_exact) return Number(m_dec.rounded(decimals));
    return Number(decimal().rounded(decimals));
}

int Number::compare(const Number& o) const {
    if (m_exact && o.m_exact) return m_dec.compare(o.m_dec);
    const double a = toDouble(), b = o.toDouble();
    return a < b ? -1 : (a > b ? 1 : 0);
}

QString Number::toString() const {
    if (m_exact) return m_dec.toString();
    if (!std::isfinite(m_dbl)) return std::isnan(m_dbl) ? "NaN" : (m_dbl > 0 ? "Inf" : "-Inf");
    // Plain decimal, never an exponent: 15 significant digits, trailing zeros dropped.
    QString t = QString::number(m_dbl, 'g', 15);
    if (!t.contains('e')) return t;
    // Example: 1.5e-7 prints as "1.5e-07" under 'g'. Its exponent is -7, so 'f' uses 21 decimals,
    // which keeps 15 significant digits, and dropping trailing zeros leaves "0.00000015".
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(m_dbl))));
    t = QString::number(m_dbl, 'f', std::max(0, 14 - exponent));
    if (t.contains('.')) {
        while (t.endsWith('0')) t.chop(1);
        if (t.endsWith('.')) t.chop(1);
    }
    return t;
}

}  // namespace platform
