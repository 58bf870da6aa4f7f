/*
 * Implements Decimal's arithmetic by widening mantissas to 128-bit integers, doing the exact work
 * there, and narrowing back only when the result fits in 64 bits. shrinkRounded holds the rounding
 * rule (half away from zero) and fromWide the narrowing rule (give up decimals before giving up
 * the value); parse, fromDouble and rounded finish through them. Checked operations report
 * overflow as an empty optional. Results keep the scale their operation produced; only normalized,
 * and fromDouble through it, drop trailing zeros.
 */
#include "platform/decimal.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform {

namespace {

using i128 = __int128;

constexpr int64_t kPow10[19] = {
    1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL, 100000000LL,
    1000000000LL, 10000000000LL, 100000000000LL, 1000000000000LL, 10000000000000LL,
    100000000000000LL, 1000000000000000LL, 10000000000000000LL, 100000000000000000LL,
    1000000000000000000LL};

bool fits64(i128 v) {
    return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// Powers of ten as 128-bit values. 10^38 is the largest that fits, and divExact stops at 10^36.
i128 pow10w(int n) {
    i128 r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

// Divides by 10^n rounding half away from zero.
i128 shrinkRounded(i128 v, int n) {
    if (n <= 0) return v;
    const i128 p = pow10w(n);
    // Division truncates toward zero, so the size of the remainder decides the rounding. Example:
    // -1005 with n = 1 gives q = -100 and |r| = 5; since 10 >= 10, the answer is -101.
    i128 q = v / p;
    i128 r = v % p;
    if (r < 0) r = -r;
    if (r * 2 >= p) q += (v < 0 ? -1 : 1);
    return q;
}

// Builds a Decimal from a wide mantissa, giving up decimals (rounded) until it
// fits; nothing when even the integer part does not fit.
std::optional<Decimal> fromWide(i128 m, int scale) {
    while (scale > Decimal::kMaxScale) {
        m = shrinkRounded(m, 1);
        --scale;
    }
    // Example: a 30-digit mantissa at scale 20 first drops to scale 18, then loses one rounded
    // decimal at a time until it fits in 64 bits or the scale reaches 0.
    while (!fits64(m) && scale > 0) {
        m = shrinkRounded(m, 1);
        --scale;
    }
    if (!fits64(m)) return std::nullopt;
    return Decimal::fromParts(static_cast<int64_t>(m), scale);
}

}  // namespace

// n is clamped to 0..18, so pow10i(-1) is 1 and pow10i(25) is 10^18.
int64_t pow10i(int n) { return kPow10[n < 0 ? 0 : (n > 18 ? 18 : n)]; }

Decimal Decimal::fromParts(int64_t mantissa, int scale) {
    if (scale < 0) {
        // A negative scale means trailing zeros: fromParts(12, -2) is 1200 at scale 0. Results
        // beyond the 64-bit range are clamped to its limits.
        i128 m = static_cast<i128>(mantissa) * pow10w(-scale);
        if (!fits64(m)) m = m > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
        return Decimal(static_cast<int64_t>(m), 0, true);
    }
    if (scale > kMaxScale) {
        i128 m = shrinkRounded(mantissa, scale - kMaxScale);
        return Decimal(static_cast<int64_t>(m), kMaxScale, true);
    }
    return Decimal(mantissa, scale, true);
}

std::optional<Decimal> Decimal::parse(const QString& text) {
    const QString t = text.trimmed();
    // Example: "-12.50" reads m = 1250 at scale 2 and becomes -12.50, keeping the trailing zero. A
    // second point, a sign after digits or an inner blank fails as a non-digit; "", "+" and "."
    // have no digits and give nothing.
    int i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        neg = t[i] == '-';
        ++i;
    }
    i128 m = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        ++digits;
        if (point) {
            if (scale >= kMaxScale) continue;  // extra decimals beyond the limit are cut
            ++scale;
        }
        m = m * 10 + (c.unicode() - '0');
        // The 2^100 bound keeps m * 10 inside 128 bits; fromWide then decides whether the value
        // really fits in 64 bits.
        if (m > (static_cast<i128>(1) << 100)) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return fromWide(neg ? -m : m, scale);
}

std::optional<Decimal> Decimal::fromDouble(double d) {
    if (!std::isfinite(d)) return std::nullopt;
    // Shortest form that reads back as d, at most 15 significant digits.
    QString text;
    // Tries precisions 1 to 15 and stops at the first whose text reads back exactly; when none
    // does, text keeps the 15-digit form.
    for (int prec = 1; prec <= 15; ++prec) {
        text = QString::number(d, 'g', prec);
        if (text.toDouble() == d) break;
    }
    const int e = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    std::optional<Decimal> r = parse(e < 0 ? text : text.left(e));
    if (r && e >= 0) {
        // Exponent form (1e+14, 1.5e-07): shift the point of the digits.
        const int exponent = text.mid(e + 1).toInt();
        // Example: "1.5e-07" parses as 1.5 at scale 1, so the scale becomes 1 + 7 = 8, giving 15 /
        // 10^8. "1e+14" gives scale -14, so the mantissa is multiplied by 10^14 at scale 0.
        const int scale = r->scale() - exponent;
        if (scale >= 0)
            r = fromWide(r->mantissa(), scale);
        else if (-scale > 18)
            r = std::nullopt;
        else
            r = fromWide(static_cast<i128>(r->mantissa()) * pow10w(-scale), 0);
    }
    if (r) return r->normalized();
    return r;
}

// Example: 2.50 is 250 at scale 2, and 250 % 100 is not 0, so it is not an integer; 3.00 is.
bool Decimal::isInteger() const { return m_scale == 0 || m_mantissa % kPow10[m_scale] == 0; }

int Decimal::integerDigits() const {
    uint64_t w = static_cast<uint64_t>(m_mantissa < 0 ? -(m_mantissa + 1) + 1 : m_mantissa);
    w /= static_cast<uint64_t>(kPow10[m_scale]);
    // Decimals are divided away first, so 0.75 counts one digit, the 0.
    int n = 1;
    while (w >= 10) {
        w /= 10;
        ++n;
    }
    return n;
}

// C++ division truncates toward zero: -1.75 (-175 at scale 2) gives -1.
int64_t Decimal::truncated() const { return m_mantissa / kPow10[m_scale]; }

// Converts through the decimal text, so the result is the double that this text reads as.
double Decimal::toDouble() const { return toString().toDouble(); }

Decimal Decimal::rounded(int decimals) const {
    if (decimals >= m_scale) return *this;
    if (decimals >= 0) {
        return Decimal(static_cast<int64_t>(shrinkRounded(m_mantissa, m_scale - decimals)), decimals, true);
    }
    // For negative decimals, rounds away the whole fraction plus -decimals integer digits, then
    // multiplies back. Example: 1234.5 rounded(-2) drops 3 digits of 12345 to get 12, then 12 *
    // 100 = 1200 at scale 0. If that does not fit, the value is returned unchanged.
    const int drop = m_scale - decimals;  // > scale
    i128 q = shrinkRounded(m_mantissa, drop);
    q *= pow10w(-decimals);
    return fromWide(q, 0).value_or(*this);
}

std::optional<Decimal> Decimal::withScale(int decimals) const {
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxScale) decimals = kMaxScale;
    if (decimals <= m_scale) return rounded(decimals);
    // Example: 1.5 (15 at scale 1) withScale(3) is 15 * 100 = 1500 at scale 3, that is 1.500.
    i128 m = static_cast<i128>(m_mantissa) * pow10w(decimals - m_scale);
    if (!fits64(m)) return std::nullopt;
    return Decimal(static_cast<int64_t>(m), decimals, true);
}

Decimal Decimal::normalized() const {
    int64_t m = m_mantissa;
    int s = m_scale;
    // Zero always ends at scale 0, because 0 % 10 is 0 at every step.
    while (s > 0 && m % 10 == 0) {
        m /= 10;
        --s;
    }
    return Decimal(m, s, true);
}

std::optional<Decimal> Decimal::add(const Decimal& o) const {
    // Both mantissas are brought to the larger scale. That is at most 10^18 times a 64-bit value,
    // which fits in 128 bits. Example: 1.5 + 0.25 is 150 + 25 = 175 at scale 2.
    const int s = std::max<int>(m_scale, o.m_scale);
    const i128 a = static_cast<i128>(m_mantissa) * pow10w(s - m_scale);
    const i128 b = static_cast<i128>(o.m_mantissa) * pow10w(s - o.m_scale);
    const i128 r = a + b;
    if (!fits64(r)) return std::nullopt;
    return Decimal(static_cast<int64_t>(r), s, true);
}

std::optional<Decimal> Decimal::sub(const Decimal& o) const { return add(o.negated()); }

std::optional<Decimal> Decimal::mul(const Decimal& o) const {
    // The product of two 64-bit mantissas always fits in 128 bits, and the scale is the sum, at
    // most 36.
    const i128 r = static_cast<i128>(m_mantissa) * o.m_mantissa;
    int s = m_scale + o.m_scale;
    if (fits64(r) && s <= kMaxScale) return Decimal(static_cast<int64_t>(r), s, true);
    // Drop only zero decimals; anything else would lose exactness.
    i128 m = r;
    // Example: 0.5 * 0.20 is 100 at scale 3, which fits at once as 0.100. Only a result that is
    // too wide or has too many decimals loses zero digits here.
    while (s > 0 && m % 10 == 0 && (!fits64(m) || s > kMaxScale)) {
        m /= 10;
        --s;
    }
    if (!fits64(m) || s > kMaxScale) return std::nullopt;
    return Decimal(static_cast<int64_t>(m), s, true);
}

std::optional<Decimal> Decimal::divExact(const Decimal& o) const {
    if (o.m_mantissa == 0) return std::nullopt;
    // a/10^sa / (b/10^sb) = (a * 10^(sb + k)) / b / 10^(sa + k)
    for (int k = 0; m_scale + k <= kMaxScale; ++k) {
        const int up = o.m_scale + k;
        if (up > 36) break;
        const i128 p = pow10w(up);
        const i128 num = static_cast<i128>(m_mantissa) * p;
        if (p != 0 && num / p != m_mantissa) break;  // wide overflow
        if (num % o.m_mantissa == 0) {
            const i128 q = num / o.m_mantissa;
            if (!fits64(q)) return std::nullopt;
            return Decimal(static_cast<int64_t>(q), m_scale + k, true);
        }
    }
    return std::nullopt;
}

Decimal Decimal::negated() const {
    // The smallest mantissa has no positive counterpart, so it becomes the largest.
    if (m_mantissa == std::numeric_limits<int64_t>::min()) return Decimal(std::numeric_limits<int64_t>::max(), m_scale, true);
    return Decimal(-m_mantissa, m_scale, true);
}

int Decimal::compare(const Decimal& o) const {
    const int s = std::max<int>(m_scale, o.m_scale);
    // Exact across scales: 1.50 and 1.5 compare equal because both become 150 at scale 2.
    const i128 a = static_cast<i128>(m_mantissa) * pow10w(s - m_scale);
    const i128 b = static_cast<i128>(o.m_mantissa) * pow10w(s - o.m_scale);
    return a < b ? -1 : (a > b ? 1 : 0);
}

QString Decimal::toString() const {
    const bool neg = m_mantissa < 0;
    // Magnitude as unsigned so that the smallest int64 prints correctly.
    uint64_t mag = neg ? static_cast<uint64_t>(-(m_mantissa + 1)) + 1 : static_cast<uint64_t>(m_mantissa);
    QString digits = QString::number(mag);
    if (m_scale > 0) {
        // Example: mantissa 5 at scale 3 becomes "0005" and then "0.005", which leaves one zero
        // before the point.
        if (digits.size() <= m_scale) digits = QString(m_scale - digits.size() + 1, '0') + digits;
        digits.insert(digits.size() - m_scale, '.');
    }
    return neg ? "-" + digits : digits;
}

QString Decimal::toFixed(int decimals) const {
    if (decimals < 0) decimals = 0;
    if (auto d = withScale(decimals)) return d->toString();
    // More decimals than the mantissa can hold: pad the text with zeros.
    QString s = toString();
    // A scale-0 value needs a point before the padding zeros.
    if (m_scale == 0) s += '.';
    return s + QString(decimals - m_scale, '0');
}

}  // namespace platform
