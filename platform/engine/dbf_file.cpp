/*
 * Builds, writes and reads the header of a dBASE table file, and converts field values to and from
 * their fixed-width record bytes. makeLayout checks field rows and computes the offsets and
 * lengths, and buildHeader turns that layout into header bytes. parseHeader checks a file's header
 * against the file size and rebuilds the layout, reusing descriptors it parsed earlier when their
 * bytes match. decodeField and encodeField work on one field's bytes, found at that field's layout
 * offset inside a record, and parseNumber serves the N fields. createTemporary makes a uniquely
 * named, locked file next to a table path.
 */
#include "platform/engine/dbf_file.h"

#include "platform/engine/byte_order.h"

#include "platform/codepage.h"
#include "platform/names.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace engine {

using platform::Date;
using platform::Decimal;
using platform::Value;

namespace {

// A name is 1 to 10 ASCII letters, digits or underscores, and may not start with a digit: "_A1"
// passes, while "1A" fails at i == 0.
bool validName(const QString& name) {
    if (name.isEmpty() || name.size() > 10) return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!(letter || c == '_' || (i > 0 && digit))) return false;
    }
    return true;
}

// Limits per type: C is 1..254 wide, N is up to 20 wide with at most 15 decimals and at most
// length - 2 of them (length 5 allows 3), D is exactly 8 and L exactly 1. Only N may have
// decimals, and any other type letter fails. *why is written only on failure and must not be null.
bool checkField(const FieldDef& f, QString* why) {
    if (!validName(f.name)) {
        *why = QString("bad field name \"%1\"").arg(f.name);
        return false;
    }
    const char t = char(f.type.toUpper().toLatin1());
    bool ok = false;
    switch (t) {
    case 'C': ok = f.length >= 1 && f.length <= 254 && f.decimals == 0; break;
    case 'N':
        ok = f.length >= 1 && f.length <= 20 && f.decimals >= 0 && f.decimals <= 15 &&
             (f.decimals == 0 || f.decimals <= f.length - 2);
        break;
    case 'D': ok = f.length == 8 && f.decimals == 0; break;
    case 'L': ok = f.length == 1 && f.decimals == 0; break;
    default: break;
    }
    if (!ok)
        *why = QString("bad field row %1 %2 %3 %4").arg(f.name, QString(f.type)).arg(f.length).arg(f.decimals);
    return ok;
}

}  // namespace

// Linear search that returns the first field matching the trimmed name under platform::sameName.
int DbfLayout::fieldIndex(const QString& name) const {
    const QString n = name.trimmed();
    for (size_t i = 0; i < fields.size(); ++i)
        if (platform::sameName(fields[i].name, n)) return int(i);
    return -1;
}

// Offsets start at 1 because record byte 0 is the deletion flag. Fields C10 then N5 give offsets 1
// and 11, recordLength 16 and headerLength 32 + 64 + 1 = 97. *out is assigned only on success.
bool makeLayout(const std::vector<FieldDef>& rows, DbfLayout* out, QString* why) {
    if (rows.empty()) {
        *why = "no fields";
        return false;
    }
    DbfLayout l;
    int offset = 1;
    for (const FieldDef& r : rows) {
        if (!checkField(r, why)) return false;
        FieldDef f = r;
        f.name = r.name.toUpper();
        f.type = r.type.toUpper();
        // Names are upper-cased before this check, so "a" and "A" in the rows are caught as the
        // same field.
        if (l.fieldIndex(f.name) >= 0) {
            *why = QString("field \"%1\" given twice").arg(f.name);
            return false;
        }
        l.fields.push_back(f);
        l.offsets.push_back(offset);
        offset += f.length;
    }
    // Both lengths are later stored in 16 bits by put16. The header length is a 32-byte prefix,
    // one 32-byte descriptor per field, and the end mark.
    if (offset > 65535 || 32 + 32 * int(rows.size()) + 1 > 65535) {
        *why = "record too long";
        return false;
    }
    l.recordLength = offset;
    l.headerLength = 32 + 32 * int(rows.size()) + 1;
    l.lastUpdate = Date::today();
    *out = l;
    return true;
}

// Byte 0 is the year minus 1900, clamped to 0..255, then month and day, then the 32-bit record
// count at index 3. Index 7 stays zero. An empty lastUpdate is replaced by today's date.
QByteArray headerCountBytes(const DbfLayout& l) {
    QByteArray b(8, '\0');
    const Date d = l.lastUpdate.isEmpty() ? Date::today() : l.lastUpdate;
    b[0] = char(std::min(255, std::max(0, d.year() - 1900)));
    b[1] = char(d.month());
    b[2] = char(d.day());
    put32(b.data() + 3, l.recordCount);
    return b;
}

// The buffer starts zero-filled, so reserved bytes and the tail of each name stay zero. Each
// 32-byte descriptor holds the name at 0, type at 11, length at 16 and decimals at 17.
QByteArray buildHeader(const DbfLayout& l) {
    QByteArray h(l.headerLength, '\0');
    h[0] = char(kDbfVersion);
    const QByteArray cb = headerCountBytes(l);
    // Only 7 bytes are copied, the date and count at offsets 1..7, so offsets 8..11 keep the
    // lengths written next.
    std::memcpy(h.data() + 1, cb.constData(), 7);
    put16(h.data() + 8, uint16_t(l.headerLength));
    put16(h.data() + 10, uint16_t(l.recordLength));
    h[29] = char(kCodePageMark);
    for (size_t i = 0; i < l.fields.size(); ++i) {
        char* d = h.data() + 32 + 32 * int(i);
        const QByteArray name = l.fields[i].name.toLatin1();
        std::memcpy(d, name.constData(), size_t(name.size()));
        d[11] = char(l.fields[i].type.toLatin1());
        d[16] = char(l.fields[i].length);
        d[17] = char(l.fields[i].decimals);
    }
    h[l.headerLength - 1] = kHeaderEnd;
    return h;
}

// The record count sits at header offset 4.
uint32_t recordCountOf(const char* first8) { return le32(first8 + 4); }

namespace {

// The fields of the headers parsed last, with the bytes they were parsed
// from (the header's and record's lengths, then the descriptors): a table
// opened again parses only its count and date. Never destroyed, like the
// engine's other statics a late close may use.
struct ParsedFields {
    QByteArray bytes;
    std::vector<FieldDef> fields;
    std::vector<int> offsets;
};
constexpr size_t kParsedFieldsKept = 16;

// Heap-allocated and never deleted, so it outlives static destruction.
std::vector<ParsedFields>& parsedFields() {
    static auto* const parsed = new std::vector<ParsedFields>;
    return *parsed;
}

// The key is the 4 bytes at header offsets 8..11 followed by everything from offset 32 to the
// header end. The date and count are not part of the key, so a table whose count changed still
// matches.
bool sameDescriptors(const ParsedFields& p, const char* h, int headerLength) {
    return p.bytes.size() == 4 + headerLength - 32 && std::memcmp(p.bytes.constData(), h + 8, 4) == 0 &&
           std::memcmp(p.bytes.constData() + 4, h + 32, size_t(headerLength - 32)) == 0;
}

}  // namespace

// Checks run in order: at least 32 bytes, and only the version's low three bits must be 3. The
// header length must be at least 65 (the prefix, one descriptor and the end mark) and within both
// the bytes given and the file. The record length must be at least 2 (flag plus one byte). The
// records must fit the file.
bool parseHeader(const QByteArray& head, int64_t fileSize, DbfLayout* out, QString* why) {
    if (head.size() < 32) {
        *why = "header shorter than 32 bytes";
        return false;
    }
    const char* h = head.constData();
    const unsigned char version = uint8_t(h[0]);
    if ((version & 0x07) != 0x03) {
        *why = QString("unknown version byte 0x%1").arg(version, 2, 16, QChar('0'));
        return false;
    }
    DbfLayout l;
    l.recordCount = le32(h + 4);
    l.headerLength = le16(h + 8);
    l.recordLength = le16(h + 10);
    l.lastUpdate = Date::fromYmd(1900 + uint8_t(h[1]), uint8_t(h[2]), uint8_t(h[3]));
    if (l.headerLength < 65 || l.headerLength > head.size() || l.headerLength > fileSize) {
        *why = QString("bad header length %1").arg(l.headerLength);
        return false;
    }
    if (l.recordLength < 2) {
        *why = QString("bad record length %1").arg(l.recordLength);
        return false;
    }
    // The product is taken in 64 bits: 999999999 records of 65535 bytes overflows 32 bits.
    if (l.recordCount > uint32_t(kMaxRecords) ||
        int64_t(l.headerLength) + int64_t(l.recordCount) * l.recordLength > fileSize) {
        *why = QString("record count %1 does not fit the file").arg(l.recordCount);
        return false;
    }
    // A match copies the cached fields without checking them again. The count and date still come
    // from this header.
    for (const ParsedFields& p : parsedFields()) {
        if (!sameDescriptors(p, h, l.headerLength)) continue;
        l.fields = p.fields;
        l.offsets = p.offsets;
        *out = l;
        return true;
    }
    int offset = 1;
    int pos = 32;
    // Walks 32-byte descriptors until a descriptor starts with 0x0D. Any bytes after that mark up
    // to headerLength are not read as fields.
    for (;;) {
        if (pos >= l.headerLength) {
            *why = "field descriptors without end mark";
            return false;
        }
        if (h[pos] == kHeaderEnd) break;
        if (pos + 32 > l.headerLength) {
            *why = "truncated field descriptor";
            return false;
        }
        const char* d = h + pos;
        FieldDef f;
        // The name is read up to 11 bytes or the first NUL, and checkField rejects anything over
        // 10.
        f.name = QString::fromLatin1(d, int(strnlen(d, 11))).toUpper();
        f.type = QChar(d[11]).toUpper();
        f.length = uint8_t(d[16]);
        f.decimals = uint8_t(d[17]);
        if (!checkField(f, why)) return false;
        if (l.fieldIndex(f.name) >= 0) {
            *why = QString("field \"%1\" given twice").arg(f.name);
            return false;
        }
        l.fields.push_back(f);
        l.offsets.push_back(offset);
        offset += f.length;
        pos += 32;
    }
    if (l.fields.empty()) {
        *why = "no fields";
        return false;
    }
    // The field lengths plus the flag byte must equal the stored length: C10 and N5 need exactly
    // 16.
    if (offset != l.recordLength) {
        *why = QString("record length %1 differs from the fields' %2").arg(l.recordLength).arg(offset);
        return false;
    }
    // Only headers that passed every check are cached. The newest entry goes first so it is found
    // first, and the oldest is dropped past 16.
    std::vector<ParsedFields>& parsed = parsedFields();
    parsed.insert(parsed.begin(),
                  {QByteArray(h + 8, 4) + QByteArray(h + 32, l.headerLength - 32), l.fields, l.offsets});
    if (parsed.size() > kParsedFieldsKept) parsed.pop_back();
    *out = l;
    return true;
}

// A space in byte 0 is the not-deleted flag.
QByteArray blankRecord(const DbfLayout& l) { return QByteArray(l.recordLength, ' '); }

// Spaces are trimmed at both ends, and an all-blank field gives 0 at the field's decimals. "
// -12.5" with decimals 2 gives mantissa 125 and scale 1, so -125 at scale 1 becomes -12.50. A lone
// sign or point has no digits and fails, and a second point fails as a non-digit.
bool parseNumber(const char* p, int len, int decimals, Decimal* out) {
    int i = 0;
    while (i < len && p[i] == ' ') ++i;
    int end = len;
    while (end > i && p[end - 1] == ' ') --end;
    if (i == end) {
        *out = Decimal::fromParts(0, decimals);
        return true;
    }
    bool neg = false;
    if (p[i] == '-' || p[i] == '+') {
        neg = p[i] == '-';
        ++i;
    }
    uint64_t mant = 0;
    int scale = 0;
    bool point = false, digits = false;
    for (; i < end; ++i) {
        const char c = p[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        // Stops before mant * 10 + 9 could exceed 64 bits.
        if (mant > (UINT64_MAX - 9) / 10) return false;
        mant = mant * 10 + uint64_t(c - '0');
        digits = true;
        if (point) ++scale;
    }
    // Above INT64_MAX the value could not be negated or stored in the signed mantissa.
    if (!digits || mant > uint64_t(INT64_MAX)) return false;
    const int64_t m = neg ? -int64_t(mant) : int64_t(mant);
    // withScale yields nothing when the value cannot take the field's decimals, and that counts as
    // unreadable.
    const auto d = Decimal::fromParts(m, scale).withScale(decimals);
    if (!d) return false;
    *out = *d;
    return true;
}

// Unreadable N reads 0. For L, only T, t, Y and y are true, so blank or '?' reads false. An
// unknown type gives an empty Value.
Value decodeField(const FieldDef& f, const char* p) {
    switch (f.type.toLatin1()) {
    case 'C': return Value(platform::codepage::decode(p, f.length));
    case 'N': {
        Decimal d;
        if (!parseNumber(p, f.length, f.decimals, &d)) d = Decimal::fromParts(0, f.decimals);
        return Value(d);
    }
    case 'D': return Value(Date::fromDtos(QString::fromLatin1(p, 8)));
    case 'L': return Value(p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y');
    default: return Value();
    }
}

// Every rejection happens before any byte is written.
bool encodeField(const FieldDef& f, const Value& v, char* p, QString* why) {
    switch (f.type.toLatin1()) {
    case 'C': {
        if (!v.isText()) {
            *why = "a text is needed";
            return false;
        }
        bool ok = true;
        // The text is cut to the field length in characters before encoding. The copy below is
        // still bounded by the field length, and the rest is padded with spaces.
        QByteArray b = platform::codepage::encode(v.toText().left(f.length), &ok);
        if (!ok) {
            *why = "the text has a character the code page cannot hold";
            return false;
        }
        std::memset(p, ' ', size_t(f.length));
        std::memcpy(p, b.constData(), size_t(std::min(int(b.size()), f.length)));
        return true;
    }
    case 'N': {
        if (!v.isNumber()) {
            *why = "a number is needed";
            return false;
        }
        // Rounded to the field's decimals and right-aligned with leading spaces. 123.456 in N6.2
        // becomes "123.46", which fits, but in N5.2 it is too wide.
        const auto d = v.toNumber().decimal().rounded(f.decimals).withScale(f.decimals);
        if (!d) {
            *why = "the number does not fit the field";
            return false;
        }
        const QByteArray text = d->toString().toLatin1();
        if (text.size() > f.length) {
            *why = QString("the number %1 is too wide for %2 characters").arg(QString(text)).arg(f.length);
            return false;
        }
        std::memset(p, ' ', size_t(f.length));
        std::memcpy(p + f.length - text.size(), text.constData(), size_t(text.size()));
        return true;
    }
    case 'D': {
        // A nil value is accepted as well as a date.
        if (!v.isDate() && !v.isNil()) {
            *why = "a date is needed";
            return false;
        }
        const QByteArray text = v.toDate().dtos().toLatin1();
        std::memcpy(p, text.constData(), 8);
        return true;
    }
    case 'L':
        if (!v.isLogical()) {
            *why = "a logical is needed";
            return false;
        }
        p[0] = v.toBool() ? 'T' : 'F';
        return true;
    default: *why = "unknown field type"; return false;
    }
}

// Names are "<path>.<pid>-<serial>.tmp", and the static serial keeps rising across calls. EEXIST
// moves on to the next name, while any other create error stops the loop. The reason names the
// last name tried and the last errno.
std::unique_ptr<File> createTemporary(const QString& path, QString* tmp, QString* why) {
    static int serial = 0;
    const int kNames = 64;
    FileSystem& fs = fileSystem();
    int err = 0;
    for (int tries = 0; tries < kNames; ++tries) {
        *tmp = QString("%1.%2-%3.tmp").arg(path).arg(::getpid()).arg(++serial);
        auto f = fs.createNew(*tmp, &err);
        if (!f && err == EEXIST) continue;
        if (!f) break;
        // Held, then looked at again: a stray file's removal that took the
        // name away before the lock is told by the name.
        if (f->tryLock(kMakerByte, 1, LockKind::Write) && f->isAt(*tmp)) return f;
        // When the lock succeeded but the name no longer points at this file, lastErrno may be
        // zero, so EEXIST reports the name as taken.
        err = f->lastErrno() ? f->lastErrno() : EEXIST;
        // The file is removed only while the name is still this file's, so another file that took
        // the name is left alone.
        if (f->isAt(*tmp)) fs.remove(*tmp);
    }
    *why = QString("%1: cannot create (%2)").arg(*tmp, QString::fromLocal8Bit(strerror(err)));
    return nullptr;
}

}  // namespace engine
