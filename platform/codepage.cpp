/*
 * Builds, once and on first use, the tables behind the ITWIN code page, and answers every
 * conversion, case and collation question from them. toUni maps each byte to a UTF-16 unit and
 * fromUni maps back; weight gives each byte its rank in the collation; upper and lower map a byte
 * to the byte of its other case. Every public function reaches them through tables(), so no setup
 * call is needed first. Text-level functions work on one UTF-16 unit at a time, so output length
 * always equals input length.
 */
#include "platform/codepage.h"

#include <QHash>
#include <array>
#include <mutex>

namespace platform {
namespace codepage {

namespace {

// 0x80..0x9F of Windows-1252. The five undefined bytes map to the C1 control
// of the same number so that every byte round-trips.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Letters in collation order, each base letter followed by its accented
// forms; upper case group first, then lower case group.
const char16_t* const kUpperOrder =
    u"A\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6B"
    u"C\u00C7D\u00D0E\u00C8\u00C9\u00CA\u00CBFGHI\u00CC\u00CD\u00CE\u00CFJKLMN\u00D1"
    u"O\u00D2\u00D3\u00D4\u00D5\u00D6\u00D8\u0152PQRS\u0160TU\u00D9\u00DA\u00DB\u00DCVWXY\u00DD\u0178Z\u017D\u00DE";
const char16_t* const kLowerOrder =
    u"a\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6b"
    u"c\u00E7d\u00F0e\u00E8\u00E9\u00EA\u00EBfghi\u00EC\u00ED\u00EE\u00EFjklmn\u00F1"
    u"o\u00F2\u00F3\u00F4\u00F5\u00F6\u00F8\u0153pqrs\u0161\u00DFtu\u00F9\u00FA\u00FB\u00FCvwxy\u00FD\u00FFz\u017E\u00FE";

struct Tables {
    std::array<char16_t, 256> toUni{};
    QHash<char16_t, unsigned char> fromUni;
    std::array<unsigned char, 256> weight{};
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};

    Tables() {
        for (int b = 0; b < 256; ++b) {
            // Bytes 0x80..0x9F take their character from kHigh; every other byte maps to the code
            // point with the same number.
            toUni[b] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<char16_t>(b);
            fromUni.insert(toUni[b], static_cast<unsigned char>(b));
        }
        // Collation: bytes 0x00..0x40 (controls, blank, punctuation, digits,
        // '@'), the upper-case letters, 0x5B..0x60, the lower-case letters,
        // 0x7B..0x7F, then every remaining byte in byte order.
        std::array<bool, 256> placed{};
        int next = 0;
        // Hands out weights in call order. The placed flag makes a byte keep its first weight, so
        // a byte the closing sweep reaches again is not renumbered. The ranges and the two letter
        // strings reach all 256 bytes, so next ends at 256 and weight is a permutation.
        auto place = [&](int b) {
            if (b < 0 || placed[b]) return;
            placed[b] = true;
            weight[b] = static_cast<unsigned char>(next++);
        };
        auto placeLetters = [&](const char16_t* order) {
            // A character absent from the code page gives -1, which place ignores.
            for (const char16_t* p = order; *p; ++p) place(fromUni.value(*p, 0) ? fromUni.value(*p) : -1);
        };
        for (int b = 0x00; b <= 0x40; ++b) place(b);
        placeLetters(kUpperOrder);
        for (int b = 0x5B; b <= 0x60; ++b) place(b);
        placeLetters(kLowerOrder);
        for (int b = 0x7B; b <= 0x7F; ++b) place(b);
        // Gives the bytes from 0x80 up that the letter strings did not place their weights, in
        // byte order, after all the ASCII bytes.
        for (int b = 0x80; b < 256; ++b) place(b);

        // A case partner that is outside the code page leaves the byte mapped to itself. Because
        // QChar maps one character to one character, the case tables stay byte-to-byte.
        for (int b = 0; b < 256; ++b) {
            upper[b] = lower[b] = static_cast<unsigned char>(b);
            const QChar c(toUni[b]);
            const QChar u = c.toUpper(), l = c.toLower();
            if (fromUni.contains(u.unicode())) upper[b] = fromUni.value(u.unicode());
            if (fromUni.contains(l.unicode())) lower[b] = fromUni.value(l.unicode());
        }
    }
};

const Tables& tables() {
    // A function-local static is initialised on the first call, and C++11 makes that
    // initialisation thread-safe, so concurrent first calls still build it once.
    static const Tables t;
    return t;
}

}  // namespace

bool isKnown(const QString& name) { return name == QLatin1String(kItalianWindows); }

QChar toUnicode(unsigned char byte) { return QChar(tables().toUni[byte]); }

bool fromUnicode(QChar c, unsigned char* byte) {
    const auto& t = tables();
    auto it = t.fromUni.constFind(c.unicode());
    if (it == t.fromUni.constEnd()) return false;
    if (byte) *byte = it.value();
    return true;
}

QString decode(const char* data, int size) {
    QString out(size, Qt::Uninitialized);
    const auto& t = tables();
    QChar* o = out.data();
    // The cast to unsigned char stops bytes from 0x80 up from indexing with a negative value.
    for (int i = 0; i < size; ++i) o[i] = QChar(t.toUni[static_cast<unsigned char>(data[i])]);
    return out;
}

QString decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }

QByteArray encode(const QString& text, bool* ok) {
    QByteArray out(text.size(), Qt::Uninitialized);
    bool good = true;
    for (int i = 0; i < text.size(); ++i) {
        unsigned char b;
        // Any unit without a byte becomes '?' and encoding goes on, so callers that pass no ok
        // pointer get a lossy copy without being told.
        if (!fromUnicode(text[i], &b)) {
            b = '?';
            good = false;
        }
        out[i] = static_cast<char>(b);
    }
    if (ok) *ok = good;
    return out;
}

bool canEncode(const QString& text) { return firstUnencodable(text).isNull(); }

QChar firstUnencodable(const QString& text) {
    for (QChar c : text)
        if (!fromUnicode(c, nullptr)) return c.isNull() ? QChar(0xFFFD) : c;
    return QChar();
}

QChar upper(QChar c) {
    unsigned char b;
    // Characters outside the code page come back unchanged; inside it, the byte's case partner is
    // decoded back to a character.
    return fromUnicode(c, &b) ? QChar(tables().toUni[tables().upper[b]]) : c;
}

QChar lower(QChar c) {
    unsigned char b;
    return fromUnicode(c, &b) ? QChar(tables().toUni[tables().lower[b]]) : c;
}

QString upper(const QString& text) {
    QString out = text;
    for (QChar& c : out) c = upper(c);
    return out;
}

QString lower(const QString& text) {
    QString out = text;
    for (QChar& c : out) c = lower(c);
    return out;
}

unsigned char weight(unsigned char byte) { return tables().weight[byte]; }

QByteArray sortKey(const QByteArray& bytes) {
    QByteArray out(bytes.size(), Qt::Uninitialized);
    const auto& w = tables().weight;
    for (int i = 0; i < bytes.size(); ++i) out[i] = static_cast<char>(w[static_cast<unsigned char>(bytes[i])]);
    return out;
}

namespace {
// Weight of a character: 0..255 inside the code page, 256 + code point outside.
int charWeight(QChar c) {
    unsigned char b;
    return fromUnicode(c, &b) ? tables().weight[b] : 256 + c.unicode();
}

// Compares unit by unit until the first weight that differs; only then does length decide, so a
// proper prefix sorts first. Example: compare("a", "B") gives 1 because the upper-case group is
// ranked before the lower-case group, while compareIgnoringCase maps 'a' to 'A', which ranks
// before 'B', and gives -1.
int compareWith(const QString& a, const QString& b, bool ignoreCase) {
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const QChar ca = ignoreCase ? upper(a[i]) : a[i];
        const QChar cb = ignoreCase ? upper(b[i]) : b[i];
        // Weights stay within 0..65791, so the difference cannot overflow int.
        const int d = charWeight(ca) - charWeight(cb);
        if (d != 0) return d < 0 ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
}  // namespace

int compare(const QString& a, const QString& b) { return compareWith(a, b, false); }
int compareIgnoringCase(const QString& a, const QString& b) { return compareWith(a, b, true); }

}  // namespace codepage
}  // namespace platform
