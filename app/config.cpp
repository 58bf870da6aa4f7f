/*
 * Turns a settings list into a tagged binary stream and back, and holds the four-value list of
 * config. encodeInto sends each value kind to a writer that puts one tag byte and then a
 * little-endian payload. Reader walks the same tags back, checks every length against the bytes
 * left and against a depth limit, and answers nothing when the bytes are damaged. Load decodes a
 * file and copies its values position by position through putConfig. SAVE writes through
 * QSaveFile. INIT must run first (New does it), because putConfig fills existing slots and never
 * grows the list.
 */
#include "app/config.h"

#include "platform/codepage.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>
#include <unordered_set>

using platform::Array;
using platform::Value;

namespace settingsfile {

namespace {

// Appended after the encoded value by encodeFile; decodeFile drops it when it is the last byte.
constexpr char kEnd = 0x1A;
// Bounds recursion on both sides: the encoder writes a list at this depth as tag 0, and the Reader
// fails past it, so a deeply nested damaged file cannot exhaust the stack.
constexpr int kMaxDepth = 64;
// Longest text a file may describe (stored bytes plus implied blanks).
constexpr uint64_t kMaxTextChars = 16u << 20;

// Writes the low `bytes` bytes of v, least significant first; v=0x1234 with 2 bytes gives 0x34
// 0x12. Higher bytes are dropped, so the caller must choose a width that holds the value. A
// negative value keeps its two's-complement low bytes, which Reader::whole sign-extends back.
void putLe(QByteArray& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Trailing blanks are counted on the encoded bytes, and a long enough run is stored as a count
// instead of as bytes.
void encodeText(QByteArray& out, const QString& text) {
    const QByteArray b = platform::codepage::encode(text);
    const int64_t n = b.size();
    int64_t t = 0;
    while (t < n && b[static_cast<int>(n - 1 - t)] == ' ') ++t;
    // Empty text has its own tag and no length.
    if (n == 0) {
        out.append(char(29));
        return;
    }
    // The length width follows the byte count: up to 255 uses 1 byte (tags 11/30), up to 65535
    // uses 2 (12/31), and anything larger uses 4 (13/32).
    int lenBytes = 1, minBlanks = 2, plainTag = 11, blankTag = 30;
    if (n > 65535) {
        lenBytes = 4, minBlanks = 5, plainTag = 13, blankTag = 32;
    } else if (n > 255) {
        lenBytes = 2, minBlanks = 3, plainTag = 12, blankTag = 31;
    }
    // Example: "AB   " has n=5 and t=3, and 3 ≥ 2, so it is written as 30, 2, 3, "AB". "AB " has
    // t=1, so it is written plain as 11, 3, "AB ".
    if (t >= minBlanks) {
        out.append(static_cast<char>(blankTag));
        putLe(out, static_cast<uint64_t>(n - t), lenBytes);
        putLe(out, static_cast<uint64_t>(t), lenBytes);
        out.append(b.constData(), static_cast<int>(n - t));
    } else {
        out.append(static_cast<char>(plainTag));
        putLe(out, static_cast<uint64_t>(n), lenBytes);
        out.append(b);
    }
}

// Zero of any kind is tag 3 alone, and it reads back as the whole number 0.
void encodeNumber(QByteArray& out, const platform::Number& n) {
    if (n.isZero()) {
        out.append(char(3));
        return;
    }
    // A real keeps its kind even with a whole value (12.0 is tag 9, 12 tag 4).
    if (n.isExact() && n.decimals() == 0 && !n.isReal()) {
        const int64_t v = n.toInt64();
        const struct {
            int64_t lo, hi;
            char tag;
            int bytes;
        } ranges[] = {{-128, 127, 4, 1},
                      {-32768, 32767, 5, 2},
                      {-8388608, 8388607, 6, 3},
                      {INT32_MIN, INT32_MAX, 7, 4}};
        // The first range that holds v wins, so the table runs from narrow to wide. Example: 200
        // is outside -128..127, so it is written as tag 5, 0xC8 0x00; -1 is written as tag 4,
        // 0xFF.
        for (const auto& r : ranges) {
            if (v >= r.lo && v <= r.hi) {
                out.append(r.tag);
                putLe(out, static_cast<uint64_t>(v), r.bytes);
                return;
            }
        }
        // A whole number outside the 32-bit range takes all 8 bytes.
        out.append(char(8));
        putLe(out, static_cast<uint64_t>(v), 8);
        return;
    }
    // Every other number (a real, or one with decimals) is written as the 8 bytes of its double.
    const double d = n.toDouble();
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    out.append(char(9));
    putLe(out, bits, 8);
}

// `open` holds only the lists on the current path and is erased on the way out. A list that
// appears twice as a sibling is therefore written twice, while a list that contains itself stops.
// Unsupported kinds and lists cut off here fall through to tag 0.
void encodeInto(QByteArray& out, const Value& v, std::unordered_set<const Array*>& open, int depth) {
    switch (v.kind()) {
    case Value::Kind::Logical: out.append(v.toBool() ? char(1) : char(2)); return;
    case Value::Kind::Number: encodeNumber(out, v.toNumber()); return;
    case Value::Kind::Text: encodeText(out, v.toText()); return;
    case Value::Kind::Date:
        out.append(char(10));
        // Only 3 bytes of the day number are kept; putLe drops anything above them.
        putLe(out, static_cast<uint64_t>(v.toDate().julianDay()), 3);
        return;
    case Value::Kind::Timestamp: {
        const platform::Timestamp t = v.toTimestamp();
        out.append(char(39));
        putLe(out, static_cast<uint64_t>(t.date().julianDay()), 4);
        putLe(out, static_cast<uint64_t>(t.msecOfDay()), 4);
        return;
    }
    case Value::Kind::Array: {
        const Array* a = v.listPtr();
        // A list inside itself, or nested past the limit, is written as no value.
        if (open.count(a) || depth >= kMaxDepth) break;
        open.insert(a);
        const uint64_t n = a->size();
        // The width of the element count follows the size: 300 elements give tag 15 with 0x2C
        // 0x01.
        if (n <= 255) {
            out.append(char(14));
            putLe(out, n, 1);
        } else if (n <= 65535) {
            out.append(char(15));
            putLe(out, n, 2);
        } else {
            out.append(char(16));
            putLe(out, n, 4);
        }
        for (const Value& e : *a) encodeInto(out, e, open, depth + 1);
        open.erase(a);
        return;
    }
    default: break;  // dictionaries, objects, code ...: not settings values
    }
    out.append(char(0));
}

// Reads from a reference to the byte array, so the array must outlive the Reader. m_pos only
// advances over consumed bytes, and each helper answers nothing when too few bytes remain.
class Reader {
public:
    explicit Reader(const QByteArray& b) : m_b(b) {}

    // The depth is checked before the tag is read. An unknown tag, or any failure further down,
    // makes the whole decode fail.
    std::optional<Value> value(int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        uint64_t tag;
        if (!le(1, &tag)) return std::nullopt;
        switch (tag) {
        case 0: return Value();
        case 1: return Value(true);
        case 2: return Value(false);
        case 3: return Value(0);
        case 4: return whole(1);
        case 5: return whole(2);
        case 6: return whole(3);
        case 7: return whole(4);
        case 8: return whole(8);
        case 9: {
            uint64_t bits;
            if (!le(8, &bits)) return std::nullopt;
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return Value(d);
        }
        case 10: {
            uint64_t jd;
            if (!le(3, &jd)) return std::nullopt;
            return Value(platform::Date::fromJulian(static_cast<int64_t>(jd)));
        }
        case 39: {
            uint64_t jd, ms;
            // The milliseconds must be under one day (86,400,000). An empty date gives an empty
            // Timestamp instead of an offset from it.
            if (!le(4, &jd) || !le(4, &ms) || ms >= 86400000ULL) return std::nullopt;
            const platform::Date d = platform::Date::fromJulian(static_cast<int64_t>(jd));
            if (d.isEmpty()) return Value(platform::Timestamp());
            return Value(platform::Timestamp::fromParts(d.year(), d.month(), d.day(), 0, 0, 0, 0)
                             .addMsecs(static_cast<int64_t>(ms)));
        }
        case 29: return Value(QString());
        case 11: return text(1, false);
        case 12: return text(2, false);
        case 13: return text(4, false);
        case 30: return text(1, true);
        case 31: return text(2, true);
        case 32: return text(4, true);
        case 14: return list(1, depth);
        case 15: return list(2, depth);
        case 16: return list(4, depth);
        default: return std::nullopt;
        }
    }

private:
    int remaining() const { return m_b.size() - m_pos; }

    // Fails without moving m_pos when fewer than `bytes` bytes remain.
    bool le(int bytes, uint64_t* out) {
        if (remaining() < bytes) return false;
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(static_cast<unsigned char>(m_b[m_pos + i])) << (8 * i);
        m_pos += bytes;
        *out = v;
        return true;
    }

    std::optional<Value> whole(int bytes) {
        uint64_t raw;
        if (!le(bytes, &raw)) return std::nullopt;
        const int shift = 64 - 8 * bytes;
        // Example: with 1 byte, raw 0xFF is shifted left by 56 and then arithmetically right by
        // 56, giving -1. With 8 bytes the shift is 0.
        const int64_t v = static_cast<int64_t>(raw << shift) >> shift;  // sign-extend
        return Value(static_cast<long long>(v));
    }

    std::optional<Value> text(int lenBytes, bool blanks) {
        uint64_t n, t = 0;
        if (!le(lenBytes, &n)) return std::nullopt;
        if (blanks && !le(lenBytes, &t)) return std::nullopt;
        // n must fit in the bytes left. n plus the blank count must stay under kMaxTextChars, so a
        // damaged blank count cannot allocate a huge string.
        if (n > static_cast<uint64_t>(remaining()) || n + t > kMaxTextChars) return std::nullopt;
        QString s = platform::codepage::decode(m_b.constData() + m_pos, static_cast<int>(n));
        m_pos += static_cast<int>(n);
        if (t) s += QString(static_cast<int>(t), ' ');
        return Value(s);
    }

    std::optional<Value> list(int lenBytes, int depth) {
        uint64_t n;
        if (!le(lenBytes, &n)) return std::nullopt;
        // Every element takes at least one byte: a count past the bytes left is damage.
        if (n > static_cast<uint64_t>(remaining())) return std::nullopt;
        Array items;
        // The check on the count above keeps this reserve no larger than the input.
        items.reserve(static_cast<size_t>(n));
        for (uint64_t i = 0; i < n; ++i) {
            auto e = value(depth + 1);
            if (!e) return std::nullopt;
            items.push_back(*e);
        }
        return Value::list(std::move(items));
    }

    const QByteArray& m_b;
    int m_pos = 0;
};

}  // namespace

// Each call starts with an empty set of open lists.
QByteArray encodeValue(const Value& v) {
    QByteArray out;
    std::unordered_set<const Array*> open;
    encodeInto(out, v, open, 0);
    return out;
}

QByteArray encodeFile(const Value& list) { return encodeValue(list) + kEnd; }

// Only the first value is decoded; any bytes after it are ignored.
std::optional<Value> decodeFile(const QByteArray& bytes) {
    QByteArray b = bytes;
    if (!b.isEmpty() && b.endsWith(kEnd)) b.chop(1);
    Reader r(b);
    return r.value(0);
}

}  // namespace settingsfile

std::shared_ptr<config> config::New() {
    std::shared_ptr<config> c(new config());
    c->INIT();
    return c;
}

config::config() : m_aConfig(Value::list()) {}

// Each call appends four more slots.
config* config::INIT() {
    for (int i = 0; i < 4; ++i) m_aConfig.listPtr()->push_back(QString());
    return this;
}

// The name is remembered even when the file is missing or unreadable. The list is answered in
// every case.
Value config::Load(const QString& cFile) {
    m_cFilename = cFile;
    QFile f(cFile);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return m_aConfig;
    const auto v = settingsfile::decodeFile(f.readAll());
    // Only a valid list is taken; anything else leaves the values and the
    // loaded flag untouched.
    if (!v || !v->isList()) return m_aConfig;
    putConfig(*v);
    m_lLoaded = true;
    return m_aConfig;
}

// The target is chosen like this: no argument means the remembered name, and a non-empty text
// means that text. Anything else answers false. QSaveFile replaces the file only on commit, and
// cancelWriting after a short write leaves the old file as it was.
bool config::SAVE(const Value& cFile) {
    QString name;
    if (cFile.isNil() && !m_cFilename.toText().isEmpty())
        name = m_cFilename.toText();
    else if (cFile.isText() && !cFile.toText().isEmpty())
        name = cFile.toText();
    if (name.isEmpty()) return false;
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = settingsfile::encodeFile(m_aConfig);
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// Copies min(sizes) positions: a file holding 2 values replaces slots 0 and 1 and leaves slots 2
// and 3 untouched. Extra values are ignored, and a non-list changes nothing.
Value config::putConfig(const Value& aValues) {
    if (aValues.isList()) {
        Array& mine = *m_aConfig.listPtr();
        const Array& theirs = *aValues.listPtr();
        const size_t n = std::min(mine.size(), theirs.size());
        for (size_t i = 0; i < n; ++i) mine[i] = theirs[i];
    }
    return m_aConfig;
}
