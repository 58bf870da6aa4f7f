// The dBASE table file: header and field descriptors, record encoding, and
// the lock byte map. Layout and offsets: doc/table-formats.md.
#pragma once

#include "platform/engine/dbf_engine.h"
#include "platform/engine/file_io.h"
#include "platform/decimal.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// Lock byte map of a table file (and of a bag for the index lock).
constexpr int64_t kLockBase = 1000000000;          // append lock; record n at base + n
constexpr int64_t kFileLockStart = kLockBase + 1;  // file lock: every record byte
constexpr int64_t kFileLockLength = 1000000000;
constexpr int64_t kUseByte = 2000000001;           // shared use: read lock, exclusive: write lock
constexpr int64_t kIndexLockByte = kLockBase;      // in the bag: read to read, write to update
constexpr int64_t kMakerByte = kUseByte + 1;       // in a temporary file: write while its maker has it

constexpr unsigned char kDbfVersion = 0x03;        // dBASE III+ without memo
constexpr unsigned char kCodePageMark = 0x03;      // Windows ANSI (1252)
constexpr char kHeaderEnd = 0x0D;
constexpr char kFileEnd = 0x1A;
constexpr int kMaxRecords = 999999999;             // keeps every record lock below the file-lock end

struct DbfLayout {
    std::vector<FieldDef> fields;
    std::vector<int> offsets;  // of each field in the record (after the deletion flag)
    int headerLength = 0;
    int recordLength = 0;
    uint32_t recordCount = 0;
    platform::Date lastUpdate;

    int fieldIndex(const QString& name) const;  // 0-based, -1 when none
};

// Checks field rows and builds the layout; false with the reason.
bool makeLayout(const std::vector<FieldDef>& rows, DbfLayout* out, QString* why);
// The header bytes (descriptors and 0x0D) of a layout.
QByteArray buildHeader(const DbfLayout& layout);
// The 8 bytes at offset 1 (date and record count) for an update in place.
QByteArray headerCountBytes(const DbfLayout& layout);
// Reads and checks a header: the first 32 bytes tell how much to read, so
// this takes a reader. False with the reason for anything damaged.
bool parseHeader(const QByteArray& head, int64_t fileSize, DbfLayout* out, QString* why);
// Reads the record count out of the first 8 header bytes.
uint32_t recordCountOf(const char* first8);

// A new file for a table or bag at `path`, written in full and then put in
// place: "<path>.<pid>-<n>.tmp", made only where no file is (a name taken,
// by another process or a killed one of the same number, is passed over for
// the next, 64 names at most). It comes with the write lock of its maker
// byte, held while the answer stays open: removeStrayFiles leaves such a
// file alone, so a caller giving up removes the file before it closes it.
// nullptr with the reason in *why; *tmp receives the name.
std::unique_ptr<File> createTemporary(const QString& path, QString* tmp, QString* why);

// A blank record (deletion flag blank, every field blank).
QByteArray blankRecord(const DbfLayout& layout);

// Field value of a record: C raw text bytes decoded, N exact number, D date,
// L logical. Blank N reads 0; unreadable N reads 0.
platform::Value decodeField(const FieldDef& f, const char* p);
// Encodes a value into a field's bytes; false (nothing written) with the
// reason when the kind is wrong, the number too wide, or the text outside
// the code page.
bool encodeField(const FieldDef& f, const platform::Value& v, char* p, QString* why);
// The number stored in an N field's bytes (decimals of the field), false
// when it is not a number. Blank is 0.
bool parseNumber(const char* p, int len, int decimals, platform::Decimal* out);

}  // namespace engine
