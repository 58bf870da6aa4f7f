#include "platform/engine/ntx_format.h"
#include "platform/engine/kept_pool.h"
#include "platform/engine/sync_ledger.h"

#include "platform/codepage.h"
#include "platform/names.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <unistd.h>

namespace engine {

using platform::Value;

using namespace ntx;

namespace {

// A numeric key: the decimal text of the value with the key's decimals,
// zero-padded to the key's width; a negative value stores the text of its
// magnitude with each digit d written as the character ',' - d, so that the
// bytes compare in numeric order. False when the text is wider than the key.
bool numericKey(const platform::Decimal& d, int width, char* out) {
    // The decimal text, right to left: every digit of the scale, and at
    // least one before the point.
    const int scale = d.scale();
    const bool negative = d.isNegative();
    uint64_t mag = negative ? uint64_t(-(d.mantissa() + 1)) + 1 : uint64_t(d.mantissa());
    char text[32];
    int pos = int(sizeof text);
    int digits = 0;
    do {
        text[--pos] = char('0' + mag % 10);
        mag /= 10;
        if (++digits == scale) text[--pos] = '.';
    } while (mag || digits <= scale);
    const int size = int(sizeof text) - pos;
    if (size > width) return false;
    std::memset(out, '0', size_t(width - size));
    std::memcpy(out + width - size, text + pos, size_t(size));
    if (negative)
        for (int i = 0; i < width; ++i)
            if (out[i] >= '0' && out[i] <= '9') out[i] = char(',' - (out[i] - '0'));
    return true;
}

const unsigned char* weights() {
    static unsigned char w[256];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < 256; ++i) w[i] = platform::codepage::weight(uint8_t(i));
        ready = true;
    }
    return w;
}

}  // namespace

// ---------------------------------------------------------------- NtxOrder

bool NtxOrder::keyOf(const EvalContext& ctx, QByteArray* out) const {
    out->resize(keySize);
    return keyInto(ctx, out->data());
}

namespace {

// The key of a lone field straight from its bytes, when they have the shape
// whose key is plain to see: a text as long as the key; a number as wide as
// the key (at most 18 digits) with its decimals, written as blanks, then
// digits with the point in its place (blanks then read as zeros). False for
// anything else, which is evaluated.
bool fieldKey(const NtxOrder& o, const EvalContext& ctx, char* out) {
    const int f = o.key->loneField();
    if (f < 0) return false;
    const FieldDef& def = ctx.layout->fields[size_t(f)];
    if (def.length != o.keySize) return false;
    const char* p = ctx.record + ctx.layout->offsets[size_t(f)];
    const int n = o.keySize;
    if (o.keyType == 'C') {
        std::memcpy(out, p, size_t(n));
        return true;
    }
    if (o.keyType != 'N' || def.decimals != o.keyDecimals || n > 18) return false;
    const int point = o.keyDecimals > 0 ? n - o.keyDecimals - 1 : n;
    std::memcpy(out, p, size_t(n));
    int i = 0;
    for (; i < point && out[i] == ' '; ++i) out[i] = '0';
    const auto digits = [&](int from, int to) {
        for (; from < to; ++from)
            if (unsigned(out[from] - '0') > 9) return false;
        return true;
    };
    return digits(i, point) && (point == n || (out[point] == '.' && digits(point + 1, n)));
}

}  // namespace

bool NtxOrder::keyInto(const EvalContext& ctx, char* p) const {
    if (fieldKey(*this, ctx, p)) return true;
    EvalValue v;
    if (!key->eval(ctx, &v)) return false;
    switch (keyType) {
    case 'C': {
        const int n = std::min(keySize, int(v.text.size()));
        std::memcpy(p, v.text.constData(), size_t(n));
        std::memset(p + n, ' ', size_t(keySize - n));
        return true;
    }
    case 'N': {
        if (v.num.scale() == keyDecimals) return numericKey(v.num, keySize, p);
        const auto d = v.num.rounded(keyDecimals).withScale(keyDecimals);
        return d && numericKey(*d, keySize, p);
    }
    case 'D': std::memcpy(p, v.date.dtos().toLatin1().constData(), 8); return true;
    case 'L': p[0] = v.log ? 'T' : 'F'; return true;
    }
    return false;
}

bool SortedKeys::collect(const NtxOrder& o, const EvalContext& ctx) {
    return collect(o, *ctx.layout, ctx.record, 1, ctx.recno) < 0;
}

int64_t SortedKeys::collect(const NtxOrder& o, const DbfLayout& layout, const char* records, int64_t count,
                            int64_t first) {
    // Room for the records' keys and a thousand more, within the room
    // reserved while it lasts: the bytes past the last key are unused.
    const size_t size = size_t(keySize), need = (recnos.size() + size_t(count)) * size;
    if (keys.size() < need) {
        const size_t more = need + 1024 * size;
        keys.resize(keys.capacity() >= need ? std::min(keys.capacity(), more) : more);
    }
    for (int64_t i = 0; i < count; ++i) {
        const EvalContext ctx{&layout, records + i * layout.recordLength, first + i};
        if (!o.includes(ctx)) continue;
        char* at = keys.data() + recnos.size() * size;
        if (!o.keyInto(ctx, at)) return first + i;
        recnos.push_back(uint32_t(first + i));
    }
    return -1;
}

bool NtxOrder::includes(const EvalContext& ctx) const {
    if (!cond) return true;
    const int deleted = cond->deletedTest();
    if (deleted >= 0) return (ctx.record[0] == '*') == (deleted == 1);
    EvalValue v;
    return cond->eval(ctx, &v) && v.log;
}

bool NtxOrder::searchKey(const Value& v, QByteArray* out) const {
    switch (keyType) {
    case 'C': {
        if (!v.isText()) return false;
        bool ok = true;
        *out = platform::codepage::encode(v.toText(), &ok).left(keySize);
        return ok;
    }
    case 'N': {
        if (!v.isNumber()) return false;
        const auto d = v.toNumber().decimal().rounded(keyDecimals).withScale(keyDecimals);
        out->resize(keySize);
        return d && numericKey(*d, keySize, out->data());
    }
    case 'D':
        if (!v.isDate()) return false;
        *out = v.toDate().dtos().toLatin1();
        return true;
    case 'L':
        if (!v.isLogical()) return false;
        *out = QByteArray(1, v.toBool() ? 'T' : 'F');
        return true;
    }
    return false;
}

int NtxOrder::compareKeys(const char* a, const char* b, int n) const {
    if (keyType == 'C') {
        const unsigned char* w = weights();
        for (int i = 0; i < n; ++i) {
            const int d = int(w[uint8_t(a[i])]) - int(w[uint8_t(b[i])]);
            if (d) return d;
        }
        return 0;
    }
    return std::memcmp(a, b, size_t(n));
}

int NtxOrder::compare(const NtxEntry& a, const NtxEntry& b) const {
    const int c = compareKeys(a.key.constData(), b.key.constData(), keySize);
    if (c) return c;
    return a.recno < b.recno ? -1 : (a.recno > b.recno ? 1 : 0);
}

// ---------------------------------------------------------------- NtxBag

NtxBag::~NtxBag() {
    // In a forked child the open file and its locks are the parent's.
    if (!m_file || m_owner != selfPid()) return;
    // Its use lock goes with it, also when the ledger keeps the file open.
    syncLedger().closing(*m_file, true);
    if (m_locked) m_file->unlock(kIndexLockByte, 1);
}

bool NtxBag::fail(const QString& why) {
    m_error = QString("%1: %2").arg(m_path, why);
    return false;
}

int NtxBag::orderIndex(const QString& name) const {
    for (size_t i = 0; i < m_orders.size(); ++i)
        if (platform::sameName(m_orders[i]->name, name.trimmed())) return int(i);
    return -1;
}

std::vector<OrderSpec> NtxBag::specs() const {
    std::vector<OrderSpec> v;
    for (const auto& o : m_orders) v.push_back({o->name, o->keyText, o->forText, o->unique});
    return v;
}

namespace {

KeptPool<std::unique_ptr<NtxBag>>& keptBags() {
    static auto* const pool = new KeptPool<std::unique_ptr<NtxBag>>(16);
    return *pool;
}

QString keptBagKey(const QString& path, bool readOnly, bool exclusiveUse) {
    return path + (readOnly ? "|r" : "|w") + (exclusiveUse ? "x" : "s");
}

// Whether a layout still has what the orders' compiled expressions depend
// on: the names, types, sizes and places of the fields.
bool sameFields(const std::vector<FieldDef>& fields, const std::vector<int>& offsets, const DbfLayout& b) {
    if (fields.size() != b.fields.size() || offsets != b.offsets) return false;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef &x = fields[i], &y = b.fields[i];
        if (x.name != y.name || x.type != y.type || x.length != y.length || x.decimals != y.decimals) return false;
    }
    return true;
}

}  // namespace

void NtxBag::keep(std::unique_ptr<NtxBag> bag) {
    if (!bag || !bag->m_file || bag->m_broken || bag->m_writing || bag->m_headersDirty || !bag->m_dirty.empty() ||
        !bag->m_loaded)
        return;
    // Kept, it is closed to every other process: its use lock goes, with an
    // index lock still held.
    if (!syncLedger().closing(*bag->m_file, true)) bag->m_file->unlock(0, 0);
    bag->m_locked = false;
    bag->m_optimistic = false;
    bag->m_layout = nullptr;
    bag->setRecordHint(nullptr, nullptr);
    // Its pages are read anew at the reopen: none is kept, nor where they were.
    bag->m_cache.release();
    bag->m_way = std::vector<Step>();
    bag->m_parts = std::vector<Parts>();
    const QString key = keptBagKey(bag->m_path, bag->m_readOnly, bag->m_exclusive);
    File* file = bag->m_file.get();
    const QString path = bag->m_path;
    const int64_t verified = bag->m_verified;
    keptBags().keep(path, key, std::move(bag), file, verified);
}

namespace {

// The order directory of a first header page without its counter: what only
// an order added in place (with the table's exclusive use) changes.
QByteArray directoryOf(const char* page0) {
    const char* d = page0 + kDirectoryOffset;
    if (std::memcmp(d, kDirMagic, 4) != 0) return QByteArray(d, 4);
    const int n = std::min<int>(le16(d + 8), kMaxOrdersPerBag);
    return QByteArray(d, 4) + QByteArray(d + 8, 4 + 4 * n);
}

}  // namespace

// The bag as kept when this process closed it serves again when the name
// still stands for its file (asked only when the folder's names may have
// changed since it was last verified), the table's fields are the same, and
// its orders are those kept: the first header page, read without the lock,
// has the same order directory (writers change only counters, roots and free
// lists there; a new order is added only with the table's exclusive use).
// Every header page is compared at the first begin(), under the index lock
// (checkKept). Its pages are read anew: a writer killed part way may have
// changed some without the headers. With exclusive use every header page is
// compared at once.
bool NtxBag::reopen(const QString& path, const DbfLayout& layout, int64_t folderTime, int64_t verified) {
    const bool standing = verified >= 0 && verified == folderTime;
    // Its use first: a bag being replaced elsewhere (a drop or a build,
    // holding the write lock) is not taken.
    if (!m_file->tryLock(kUseByte, 1, LockKind::Read)) return false;
    if (!(standing || m_file->isAt(path)) ||
        !sameFields(m_fields.first, m_fields.second, layout))
        return false;
    // With exclusive use (the start check, a pack, a build) every header is
    // compared now: no lock to save, and a bag whose headers another program
    // changed opens as found.
    QByteArray page0(kPageSize, Qt::Uninitialized);
    if (m_exclusive ? !headersUnchanged()
                    : m_headerBytes.size() < kPageSize || m_file->readAt(0, page0.data(), kPageSize) != kPageSize ||
                          directoryOf(page0.constData()) != directoryOf(m_headerBytes.constData()))
        return false;
    // A link's name is asked at every open (its file's folder is another).
    m_verified = folderTime >= 0 && (standing || !fileSystem().isLink(path)) ? folderTime : -1;
    syncLedger().reopened(m_file.get());
    m_layout = &layout;
    m_reads = 0;
    m_checkKept = !m_exclusive;
    dropPages();
    std::fill(m_countCache.begin(), m_countCache.end(), -1);
    return true;
}

// The first begin() of a reopened bag, under the index lock (or with
// exclusive use): headers as kept serve as they are; otherwise they are read
// again as when another writer moved the counter.
bool NtxBag::checkKept() {
    m_checkKept = false;
    return headersUnchanged() || refresh(true);
}

size_t NtxBag::pageBytes() const {
    return m_cache.slotCount() * (sizeof(std::pair<int, Page>) + kPageSize) + m_parts.capacity() * sizeof(Parts) +
           m_way.capacity() * sizeof(Step);
}

KeptBagsHeld keptBagsHeld() {
    KeptBagsHeld held;
    keptBags().forEach([&](const std::unique_ptr<NtxBag>& bag) {
        ++held.bags;
        held.pageBytes += bag->pageBytes();
    });
    return held;
}

void dropKept() {
    keptBags().clear();
    keptTableFiles().clear();
}

bool FolderWatch::changed(const QString& folder, int64_t* settledAt) {
    FileId id;
    const int64_t at = fileSystem().changeTime(folder.isEmpty() ? QStringLiteral(".") : folder, &id);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const int64_t second = 1000000000;
    const bool settled = at >= 0 && now - at >= (at % second == 0 ? 2 * second : second / 20);
    for (Seen& s : m_seen) {
        if (s.folder != folder) continue;
        const bool same = s.settled && at == s.changeTime && id == s.id;
        s = {folder, at, id, same ? s.stamp : ++m_stamps, settled, s.local};
        *settledAt = settled && s.local ? s.stamp : -1;
        return !same;
    }
    const bool local = fileSystem().local(folder.isEmpty() ? QStringLiteral(".") : folder);
    m_seen.push_back({folder, at, id, ++m_stamps, settled, local});
    *settledAt = settled && local ? m_stamps : -1;
    return true;
}

int64_t letGoGoneKept(const QString* folder) {
    // Never destroyed, like the pools.
    static auto* const watch = new FolderWatch;
    std::vector<QString> folders, changed;
    keptBags().folders(&folders);
    keptTableFiles().folders(&folders);
    int64_t settledAt = -1;
    if (folder && std::find(folders.begin(), folders.end(), *folder) == folders.end()) folders.push_back(*folder);
    for (const QString& f : folders) {
        int64_t at = -1;
        if (watch->changed(f, &at)) changed.push_back(f);
        if (folder && f == *folder) settledAt = at;
    }
    keptBags().letGoGone(changed);
    keptTableFiles().letGoGone(changed);
    return settledAt;
}

bool keptAndStanding(const QString& path, int64_t folderTime) {
    if (folderTime < 0) return false;
    return keptTableFiles().verifiedAt(path) == folderTime || keptBags().verifiedAt(path) == folderTime;
}

std::unique_ptr<NtxBag> NtxBag::open(const QString& path, const DbfLayout& layout, bool readOnly,
                                     bool exclusiveUse, QString* why, int64_t folderTime) {
    int64_t verified = -1;
    if (std::unique_ptr<NtxBag> kept = keptBags().take(keptBagKey(path, readOnly, exclusiveUse), &verified)) {
        if (kept->reopen(path, layout, folderTime, verified)) return kept;
    }
    std::unique_ptr<NtxBag> b(new NtxBag);
    b->m_fields = {layout.fields, layout.offsets};
    b->m_path = path;
    b->m_readOnly = readOnly;
    b->m_exclusive = exclusiveUse;
    b->m_layout = &layout;
    b->m_verified = folderTime >= 0 && !fileSystem().isLink(path) ? folderTime : -1;
    // Its use, read-locked while it is open: a bag another process uses
    // (through any table) is neither removed nor replaced (drop and the
    // build take the write lock); one being replaced now is not opened. A
    // file replaced or removed between the open and the lock is no longer
    // the bag: the name is opened again.
    for (int tries = 0;; ++tries) {
        int err = 0;
        b->m_file = fileSystem().open(path, readOnly, &err);
        if (!b->m_file) {
            *why = QString("%1: cannot open (%2)").arg(path, QString::fromLocal8Bit(strerror(err)));
            return nullptr;
        }
        if (!b->m_file->tryLock(kUseByte, 1, LockKind::Read)) {
            *why = QString("%1: being replaced or removed elsewhere").arg(path);
            platform::setNetErr(true);  // a lock conflict: the caller may try again
            return nullptr;
        }
        if (b->m_file->isAt(path)) break;
        if (tries == 2) {
            *why = QString("%1: replaced or removed elsewhere while being opened").arg(path);
            return nullptr;
        }
    }
    if (!b->begin(false)) {
        *why = b->m_error;
        return nullptr;
    }
    b->end();
    return b;
}

bool NtxBag::readSpecs(const QString& path, std::vector<OrderSpec>* out, QString* why) {
    out->clear();
    const auto refuse = [&](const QString& what) {
        out->clear();
        *why = QString("%1: %2").arg(path, what);
        return false;
    };
    int err = 0;
    auto f = fileSystem().open(path, true, &err);
    QByteArray page0(kPageSize, '\0');
    if (!f || f->readAt(0, page0.data(), kPageSize) != kPageSize) return refuse("cannot read the headers");
    std::vector<uint32_t> offsets{0};
    const char* d = page0.constData() + kDirectoryOffset;
    if (std::memcmp(d, kDirMagic, 4) == 0 || std::memcmp(d, kOldDirMagic, 4) == 0) {
        const int n = le16(d + 8);
        if (n < 1 || n > kMaxOrdersPerBag || le32(d + 12) != 0) return refuse("damaged order directory");
        for (int i = 1; i < n; ++i) {
            const uint32_t off = le32(d + 12 + 4 * i);
            if (off == 0 || off % kPageSize || std::count(offsets.begin(), offsets.end(), off))
                return refuse("damaged order directory");
            offsets.push_back(off);
        }
    }
    // Every order or none: a bag rebuilt from part of its definitions would
    // lose orders in silence.
    QByteArray raw(kPageSize, '\0');
    for (uint32_t off : offsets) {
        if (f->readAt(off, raw.data(), kPageSize) != kPageSize) return refuse("cannot read an order header");
        const char* o = raw.constData();
        if (o[0] != 0x06 && o[0] != 0x07) return refuse("not an NTX header");
        OrderSpec s{textField(o + 538, 12).toUpper(), textField(o + 22, 256), textField(o + 282, 256), o[278] != 0};
        if (s.name.isEmpty()) s.name = QFileInfo(path).completeBaseName().toUpper();
        if (s.keyText.trimmed().isEmpty()) return refuse(QString("order %1 has no key expression").arg(s.name));
        out->push_back(s);
    }
    return true;
}

bool NtxBag::loadHeaders(const QByteArray& page0) {
    const char* h = page0.constData();
    if (std::memcmp(h + kDirectoryOffset, kOldDirMagic, 4) == 0) return fail("index in an older form (rebuild needed)");
    std::vector<uint32_t> offsets{0};
    uint32_t counter = le16(h + 2);
    if (std::memcmp(h + kDirectoryOffset, kDirMagic, 4) == 0) {
        const char* d = h + kDirectoryOffset;
        counter = le32(d + 4);
        const int n = le16(d + 8);
        if (n < 1 || n > kMaxOrdersPerBag || le32(d + 12) != 0) return fail("damaged order directory");
        for (int i = 1; i < n; ++i) offsets.push_back(le32(d + 12 + 4 * i));
    }
    m_counter = counter;
    m_freeHead = le32(h + 8);
    const bool first = m_orders.empty();
    if (!first && offsets.size() != m_orders.size()) return fail("the bag's orders changed while open");
    QByteArray headers;  // every header page as read, in turn
    for (size_t i = 0; i < offsets.size(); ++i) {
        QByteArray raw;
        if (offsets[i] == 0) {
            raw = page0;
        } else {
            if (offsets[i] % kPageSize || int64_t(offsets[i]) + kPageSize > m_fileEnd)
                return fail("order header outside the file");
            raw.resize(kPageSize);
            if (m_file->readAt(offsets[i], raw.data(), kPageSize) != kPageSize) return fail("cannot read an order header");
        }
        headers += raw;
        const char* o = raw.constData();
        const uint16_t sig = le16(o);
        if ((sig & 0xFF) != 0x06 && (sig & 0xFF) != 0x07) return fail("not an NTX header");
        auto ord = std::make_unique<NtxOrder>();
        ord->headerOffset = offsets[i];
        ord->root = le32(o + 4);
        ord->itemSize = le16(o + 12);
        ord->keySize = le16(o + 14);
        ord->keyDecimals = le16(o + 16);
        ord->maxItems = le16(o + 18);
        ord->halfPage = le16(o + 20);
        ord->keyText = textField(o + 22, 256);
        ord->unique = o[278] != 0;
        ord->forText = textField(o + 282, 256);
        ord->name = textField(o + 538, 12).toUpper();
        if (ord->keySize < 1 || ord->keySize > kMaxKeySize || ord->itemSize != ord->keySize + 8 || ord->maxItems < 2 ||
            2 + (ord->maxItems + 1) * (ord->itemSize + 2) > kPageSize || ord->halfPage < 1 ||
            ord->halfPage > ord->maxItems / 2 + 1)
            return fail("damaged order header");
        if (ord->root % kPageSize || ord->root == 0 || int64_t(ord->root) + kPageSize > m_fileEnd)
            return fail("root page outside the file");
        if (m_freeHead % kPageSize || int64_t(m_freeHead) + kPageSize > m_fileEnd) return fail("damaged free list");
        if (first) {
            if (ord->name.isEmpty()) ord->name = QFileInfo(m_path).completeBaseName().toUpper();
            QString why;
            if (!compileOrder(*ord, *m_layout, &why)) return fail(why);
            const int size = ord->keySize, dec = ord->keyDecimals;
            if (!setKeyShape(*ord, &why)) return fail(why);
            if (ord->keyType == 'N') {
                // Decimal text: another writer's width and decimals are kept.
                if (dec > 18 || (dec > 0 && dec + 2 > size)) return fail(QString("order %1: damaged key decimals").arg(ord->name));
                ord->keySize = size;
                ord->keyDecimals = dec;
            } else if (ord->keySize != size) {
                return fail(QString("order %1: key size does not match its expression").arg(ord->name));
            }
            ord->itemSize = le16(o + 12);
            ord->maxItems = le16(o + 18);
            ord->halfPage = le16(o + 20);
            m_orders.push_back(std::move(ord));
        } else {
            NtxOrder& cur = *m_orders[i];
            if (cur.headerOffset != ord->headerOffset || cur.keySize != ord->keySize)
                return fail("the bag's orders changed while open");
            cur.root = ord->root;
        }
    }
    m_headerBytes = headers;
    m_countCache.assign(m_orders.size(), -1);
    return true;
}

bool NtxBag::headersUnchanged() {
    if (int(m_orders.size()) * kPageSize != m_headerBytes.size()) return false;
    QByteArray now(m_headerBytes.size(), Qt::Uninitialized);
    for (size_t k = 0; k < m_orders.size(); ++k)
        if (m_file->readAt(m_orders[k]->headerOffset, now.data() + int(k) * kPageSize, kPageSize) != kPageSize)
            return false;
    return now == m_headerBytes;
}

bool NtxBag::refresh(bool force) {
    QByteArray page0(kPageSize, Qt::Uninitialized);
    // A bag cut short under this work area (other writers replace a bag,
    // never shorten it) is as damaged as a bad header.
    if (m_file->readAt(0, page0.data(), kPageSize) != kPageSize) return broke("header shorter than one page");
    const char* d = page0.constData() + kDirectoryOffset;
    const uint32_t counter = std::memcmp(d, kDirMagic, 4) == 0 ? le32(d + 4) : le16(page0.constData() + 2);
    if (!force && m_loaded && counter == m_counter) return true;
    dropPages();
    // A page cut off by a failed write is no page.
    m_fileEnd = m_file->size() / kPageSize * kPageSize;
    m_diskEnd = m_fileEnd;
    if (!loadHeaders(page0)) return broke(QString());
    m_loaded = true;
    return true;
}

// The headers cannot be read: the bag stays unusable, with this reason.
bool NtxBag::broke(const QString& why) {
    if (!why.isEmpty()) fail(why);
    m_broken = true;
    m_brokenError = m_error;
    return false;
}

bool NtxBag::begin(bool write) {
    m_error.clear();
    m_lockRefused = false;
    m_keptOld = false;
    m_marked = false;
    if (m_broken) {
        m_error = m_brokenError;
        return false;
    }
    if (write && m_readOnly) return fail("opened read-only");
    m_writing = write;
    m_optimistic = false;
    // Mapped from the third read on: a bag opened for one lookup is not.
    if (!m_exclusive && !write && !m_head && ++m_reads == 3) m_head = m_file->view(kPageSize);
    uint32_t counter = 0;
    if (!m_exclusive && !write && m_head && m_loaded && !m_checkKept && headCounter(&counter) &&
        counter == m_counter) {
        // Nothing changed since the last look: the cache serves without the lock.
        if (m_cache.trim()) dropWay();
        m_optimistic = true;
        return true;
    }
    if (!m_exclusive) {
        if (!lockWithin(*m_file, kIndexLockByte, 1, write ? LockKind::Write : LockKind::Read, indexWaitMs()))
            return fail("index lock not granted in time");
        m_locked = true;
    }
    if (m_cache.trim()) dropWay();  // nothing is dirty between calls
    if (m_checkKept ? !checkKept() : !(m_exclusive && m_loaded) && !refresh(false)) {
        if (m_locked) m_file->unlock(kIndexLockByte, 1);
        m_locked = false;
        return false;
    }
    return true;
}

bool NtxBag::changedUnderRead() {
    if (!m_optimistic) return false;
    m_optimistic = false;
    if (!lockWithin(*m_file, kIndexLockByte, 1, LockKind::Read, indexWaitMs())) {
        m_lockRefused = true;
        return fail("index lock not granted in time");
    }
    m_locked = true;
    const uint32_t before = m_counter;
    return refresh(false) && m_counter != before;
}

bool NtxBag::end() {
    bool ok = true;
    if (m_writing && (!m_dirty.empty() || !m_freed.empty() || m_headersDirty)) ok = writeChanges();
    forgetNotes();
    if (m_locked) m_file->unlock(kIndexLockByte, 1);
    m_locked = false;
    m_writing = false;
    m_marked = false;
    m_optimistic = false;
    return ok;
}

// The update counter in the mapped header; false when the file was cut
// short under the view.
bool NtxBag::headCounter(uint32_t* out) const {
    char d[8];
    if (!copyFromView(d, m_head + kDirectoryOffset, 8)) return false;
    if (std::memcmp(d, kDirMagic, 4) == 0) {
        *out = le32(d + 4);
        return true;
    }
    if (!copyFromView(d, m_head + 2, 2)) return false;
    *out = le16(d);
    return true;
}

bool NtxBag::sync() { return syncLedger().sync(m_file.get()); }

bool NtxBag::writePending() {
    if (!m_writing || (m_dirty.empty() && m_freed.empty() && !m_headersDirty)) return true;
    const bool ok = writeChanges();
    // What the trees on disk hold is now what was written (or, after a
    // refusal, what was read again): the next changes are noted against it.
    forgetNotes();
    return ok;
}

void NtxBag::forgetNotes() {
    m_fresh.clear();
    m_freed.clear();
    m_takenFree.clear();
    m_beforeUsed = 0;
    m_rootBefore.clear();
}

void NtxBag::discard() {
    m_marked = false;
    m_dirty.clear();
    forgetNotes();
    m_headersDirty = false;
    dropPages();
    m_loaded = false;
}

bool NtxBag::prepare(const OrderSpec& orderDef, const DbfLayout& layout, NtxOrder* o, QString* why) {
    o->name = orderDef.name.trimmed().toUpper().left(10);
    o->keyText = orderDef.keyText.trimmed();
    o->forText = orderDef.forText.trimmed();
    o->unique = orderDef.unique;
    if (o->name.isEmpty()) {
        *why = "order without a name";
        return false;
    }
    if (o->keyText.size() > 255 || o->forText.size() > 255) {
        *why = "expression longer than 255 characters";
        return false;
    }
    return compileOrder(*o, layout, why) && setKeyShape(*o, why);
}

namespace {

// The positions of keys sorted on their first `head` bytes (through the
// weights w when Weighted), stable: the counts of every byte in one pass
// over the keys, then one pass a byte, from the last, for each byte whose
// value differs between keys.
template <bool Weighted>
void radixOnHead(const unsigned char* keys, size_t size, int head, const unsigned char* w,
                 std::vector<uint32_t>& order) {
    const uint32_t n = uint32_t(order.size());
    const auto digit = [&](uint32_t pos, int b) -> uint32_t {
        const unsigned char c = keys[size_t(pos) * size + size_t(b)];
        return Weighted ? w[c] : c;
    };
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    if (n < 2) return;
    std::vector<uint32_t> counts(size_t(head) * 256), other(n);
    for (uint32_t p = 0; p < n; ++p)
        for (int b = 0; b < head; ++b) ++counts[size_t(b) * 256 + digit(p, b)];
    for (int b = head - 1; b >= 0; --b) {
        uint32_t* c = counts.data() + size_t(b) * 256;
        if (c[digit(0, b)] == n) continue;
        uint32_t at = 0;
        for (int d = 0; d < 256; ++d) {
            const uint32_t here = c[d];
            c[d] = at;
            at += here;
        }
        for (const uint32_t p : order) other[c[digit(p, b)]++] = p;
        order.swap(other);
    }
}

}  // namespace

void NtxBag::sortKeys(const NtxOrder& o, SortedKeys& k) {
    const size_t n = k.size();
    const size_t size = size_t(o.keySize);
    const int head = std::min(o.keySize, 8);
    const unsigned char* w = o.keyType == 'C' ? weights() : nullptr;
    const auto* keys = reinterpret_cast<const unsigned char*>(k.keys.data());
    auto digit = [&](uint32_t pos, int b) -> unsigned {
        const unsigned char c = keys[pos * size + size_t(b)];
        return w ? w[c] : c;
    };
    // Positions only (four bytes a key): a stable radix sort on the first
    // eight bytes, last byte first, passing over bytes that are the same in
    // every key.
    std::vector<uint32_t> order(n);
    if (w) radixOnHead<true>(keys, size, head, w, order);
    else radixOnHead<false>(keys, size, head, w, order);
    // Equal heads keep the order they came in; the rest of the key, and
    // the record number when they did not come in record order, decide.
    const bool inRecordOrder = std::is_sorted(k.recnos.begin(), k.recnos.end());
    if (size > 8 || !inRecordOrder) {
        auto sameHead = [&](uint32_t a, uint32_t b) {
            for (int j = 0; j < head; ++j)
                if (digit(a, j) != digit(b, j)) return false;
            return true;
        };
        for (size_t from = 0, to = 0; from < n; from = to) {
            for (to = from + 1; to < n && sameHead(order[to], order[from]);) ++to;
            if (to - from < 2) continue;
            std::sort(order.begin() + long(from), order.begin() + long(to), [&](uint32_t a, uint32_t b) {
                if (size > 8) {
                    const int c = o.compareKeys(k.keys.data() + a * size + 8, k.keys.data() + b * size + 8, int(size) - 8);
                    if (c) return c < 0;
                }
                return k.recnos[a] < k.recnos[b];
            });
        }
    }
    k.sorted.swap(order);
}

}  // namespace engine
