// The number of a Value: exact (a Decimal) whenever it can be, a double only
// where a computation is inherently inexact (a quotient with no finite decimal
// form, a result past the 64-bit mantissa). Values read from tables and money
// are always exact.
#pragma once

#include "platform/decimal.h"

#include <QString>
#include <optional>

namespace platform {

class Number {
public:
    Number() = default;
    Number(int v) : m_dec(static_cast<int64_t>(v)) {}          // NOLINT
    Number(int64_t v) : m_dec(v) {}                            // NOLINT
    Number(const Decimal& d) : m_dec(d) {}                     // NOLINT
    // A double given by a caller is taken as the decimal it reads as (1.005
    // is 1.005); only non-finite or huge doubles stay binary.
    Number(double v);                                          // NOLINT
    static Number inexact(double v);

    bool isExact() const { return m_exact; }
    // Made from a double (a real, even when its value is whole): the kind
    // that encodings which tell whole from real numbers keep.
    bool isReal() const { return m_real; }
    bool isInteger() const;
    bool isZero() const { return m_exact ? m_dec.isZero() : m_dbl == 0.0; }
    // The exact value; an inexact number converted to its shortest decimal.
    Decimal decimal() const;
    double toDouble() const { return m_exact ? m_dec.toDouble() : m_dbl; }
    // Whole part truncated toward zero (saturating for doubles out of range).
    int64_t toInt64() const;
    // Digits after the point (0 for doubles, which print as they are).
    int decimals() const { return m_exact ? m_dec.scale() : 0; }

    Number operator+(const Number& o) const;
    Number operator-(const Number& o) const;
    Number operator*(const Number& o) const;
    Number operator-() const;
    // Nothing when the divisor is zero.
    std::optional<Number> divide(const Number& o) const;
    Number rounded(int decimals) const;

    int compare(const Number& o) const;
    bool operator==(const Number& o) const { return compare(o) == 0; }
    bool operator!=(const Number& o) const { return compare(o) != 0; }
    bool operator<(const Number& o) const { return compare(o) < 0; }

    // Plain decimal: "12", "1.50", "-3.3333333333333".
    QString toString() const;

private:
    bool m_exact = true;
    bool m_real = false;
    Decimal m_dec;
    double m_dbl = 0.0;
};

}  // namespace platform
