#include "platform/engine/ntx_index.h"

#include "platform/codepage.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace engine {

using platform::Value;

namespace {

constexpr const char kDirMagic[4] = {'Q', '7', 'O', 'D'};
constexpr int kMaxDepth = 40;

uint16_t le16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
uint32_t le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}
void put16(char* p, uint32_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
void put32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

// A NUL-terminated text field of a header.
QString textField(const char* p, int max) { return QString::fromLatin1(QByteArray(p, int(strnlen(p, size_t(max))))); }

int maxItemsFor(int itemSize) {
    int m = (kPageSize - 2) / (itemSize + 2) - 1;
    if (m > 2 && m % 2) --m;
    return m;
}

int itemOffset(const NtxOrder& o, int j) { return 2 + 2 * (o.maxItems + 1) + j * o.itemSize; }

// Fills the derived sizes of an order from its compiled key.
bool setKeyShape(NtxOrder& o, QString* why) {
    o.keyType = o.key->type();
    switch (o.keyType) {
    case 'C': o.keySize = o.key->textWidth(); break;
    case 'N': o.keySize = 8; o.keyDecimals = std::min(o.key->decimals(), 18); break;
    case 'D': o.keySize = 8; break;
    case 'L': o.keySize = 1; break;
    default: *why = "key of unknown type"; return false;
    }
    if (o.keySize < 1 || o.keySize > 256) {
        *why = QString("key size %1 out of range").arg(o.keySize);
        return false;
    }
    o.itemSize = o.keySize + 8;
    o.maxItems = maxItemsFor(o.itemSize);
    o.halfPage = o.maxItems / 2;
    return true;
}

bool compileOrder(NtxOrder& o, const DbfLayout& layout, QString* why) {
    o.key = Expression::compile(o.keyText, layout, why);
    if (!o.key) return false;
    o.cond.reset();
    if (!o.forText.trimmed().isEmpty()) {
        o.cond = Expression::compile(o.forText, layout, why);
        if (!o.cond) return false;
        if (o.cond->type() != 'L') {
            *why = QString("condition \"%1\" is not logical").arg(o.forText);
            return false;
        }
    }
    return true;
}

void numericKey(int64_t m, char* out) {
    const uint64_t u = uint64_t(m) ^ (uint64_t(1) << 63);
    for (int i = 0; i < 8; ++i) out[i] = char((u >> (56 - 8 * i)) & 0xFF);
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

void writeHeader(const NtxOrder& o, uint32_t counter, uint32_t freeHead, char* h) {
    std::memset(h, 0, kPageSize);
    put16(h, o.forText.isEmpty() ? 0x0006 : 0x0007);
    put16(h + 2, counter & 0xFFFF);
    put32(h + 4, o.root);
    put32(h + 8, freeHead);
    put16(h + 12, uint32_t(o.itemSize));
    put16(h + 14, uint32_t(o.keySize));
    put16(h + 16, uint32_t(o.keyDecimals));
    put16(h + 18, uint32_t(o.maxItems));
    put16(h + 20, uint32_t(o.halfPage));
    const QByteArray k = o.keyText.toLatin1().left(255);
    std::memcpy(h + 22, k.constData(), size_t(k.size()));
    h[278] = o.unique ? 1 : 0;
    const QByteArray f = o.forText.toLatin1().left(255);
    std::memcpy(h + 282, f.constData(), size_t(f.size()));
    const QByteArray n = o.name.toLatin1().left(10);
    std::memcpy(h + 538, n.constData(), size_t(n.size()));
}

void writeDirectory(const std::vector<uint32_t>& headers, uint32_t counter, char* page0) {
    char* d = page0 + kDirectoryOffset;
    std::memcpy(d, kDirMagic, 4);
    put32(d + 4, counter);
    put16(d + 8, uint32_t(headers.size()));
    put16(d + 10, 0);
    for (size_t i = 0; i < headers.size(); ++i) put32(d + 12 + 4 * int(i), headers[i]);
}

}  // namespace

// ---------------------------------------------------------------- NtxOrder

bool NtxOrder::keyOf(const EvalContext& ctx, QByteArray* out) const {
    EvalValue v;
    if (!key->eval(ctx, &v)) return false;
    out->resize(keySize);
    char* p = out->data();
    switch (keyType) {
    case 'C': {
        const int n = std::min(keySize, int(v.text.size()));
        std::memcpy(p, v.text.constData(), size_t(n));
        std::memset(p + n, ' ', size_t(keySize - n));
        return true;
    }
    case 'N': {
        const auto d = v.num.rounded(keyDecimals).withScale(keyDecimals);
        if (!d) return false;
        numericKey(d->mantissa(), p);
        return true;
    }
    case 'D': std::memcpy(p, v.date.dtos().toLatin1().constData(), 8); return true;
    case 'L': p[0] = v.log ? 'T' : 'F'; return true;
    }
    return false;
}

bool NtxOrder::includes(const EvalContext& ctx) const {
    if (!cond) return true;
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
        if (!d) return false;
        out->resize(8);
        numericKey(d->mantissa(), out->data());
        return true;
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
    if (m_locked && m_file) m_file->unlock(kIndexLockByte, 1);
}

bool NtxBag::fail(const QString& why) {
    m_error = QString("%1: %2").arg(m_path, why);
    return false;
}

int NtxBag::orderIndex(const QString& name) const {
    for (size_t i = 0; i < m_orders.size(); ++i)
        if (m_orders[i]->name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

std::vector<OrderSpec> NtxBag::specs() const {
    std::vector<OrderSpec> v;
    for (const auto& o : m_orders) v.push_back({o->name, o->keyText, o->forText, o->unique});
    return v;
}

std::unique_ptr<NtxBag> NtxBag::open(const QString& path, const DbfLayout& layout, bool readOnly,
                                     bool exclusiveUse, QString* why) {
    std::unique_ptr<NtxBag> b(new NtxBag);
    b->m_path = path;
    b->m_readOnly = readOnly;
    b->m_exclusive = exclusiveUse;
    b->m_layout = &layout;
    int err = 0;
    b->m_file = fileSystem().open(path, readOnly, &err);
    if (!b->m_file) {
        *why = QString("%1: cannot open (%2)").arg(path, QString::fromLocal8Bit(strerror(err)));
        return nullptr;
    }
    // Use byte: the bag cannot be replaced while a work area has it open.
    if (!b->m_file->tryLock(kUseByte, 1, exclusiveUse ? LockKind::Write : LockKind::Read)) {
        *why = QString("%1: in use elsewhere").arg(path);
        return nullptr;
    }
    if (!b->begin(false)) {
        *why = b->m_error;
        return nullptr;
    }
    b->end();
    return b;
}

bool NtxBag::loadHeaders(const QByteArray& page0) {
    const char* h = page0.constData();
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
        if (ord->keySize < 1 || ord->keySize > 256 || ord->itemSize != ord->keySize + 8 || ord->maxItems < 2 ||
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
            if (ord->keySize != size || (ord->keyType == 'N' && ord->keyDecimals != dec))
                return fail(QString("order %1: key size does not match its expression").arg(ord->name));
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
    m_countCache.assign(m_orders.size(), -1);
    return true;
}

bool NtxBag::refresh(bool force) {
    QByteArray page0(kPageSize, '\0');
    if (m_file->readAt(0, page0.data(), kPageSize) != kPageSize) return fail("header shorter than one page");
    const char* d = page0.constData() + kDirectoryOffset;
    const uint32_t counter = std::memcmp(d, kDirMagic, 4) == 0 ? le32(d + 4) : le16(page0.constData() + 2);
    if (!force && m_loaded && counter == m_counter) return true;
    m_cache.clear();
    m_fileEnd = m_file->size();
    if (!loadHeaders(page0)) {
        m_broken = true;
        return false;
    }
    m_loaded = true;
    return true;
}

bool NtxBag::begin(bool write) {
    m_error.clear();
    if (m_broken) return fail("damaged");
    if (write && m_readOnly) return fail("opened read-only");
    m_writing = write;
    if (!m_exclusive) {
        if (!lockWithin(*m_file, kIndexLockByte, 1, write ? LockKind::Write : LockKind::Read, indexWaitMs()))
            return fail("index lock not granted in time");
        m_locked = true;
    }
    if (m_cache.size() > 20000) m_cache.clear();  // nothing is dirty between calls
    if (m_exclusive && m_loaded) return true;
    if (!refresh(false)) {
        if (m_locked) m_file->unlock(kIndexLockByte, 1);
        m_locked = false;
        return false;
    }
    return true;
}

bool NtxBag::end() {
    bool ok = true;
    if (m_writing && (!m_dirty.empty() || m_headersDirty)) {
        std::sort(m_dirty.begin(), m_dirty.end());
        m_dirty.erase(std::unique(m_dirty.begin(), m_dirty.end()), m_dirty.end());
        QByteArray raw(kPageSize, '\0');
        for (uint32_t off : m_dirty) {
            auto it = m_cache.find(off);
            if (it == m_cache.end()) continue;
            serializePage(*m_orders[size_t(it->second.first)], it->second.second, raw.data());
            if (!m_file->writeAt(off, raw.constData(), kPageSize)) ok = false;
        }
        m_dirty.clear();
        ++m_counter;
        std::vector<uint32_t> heads;
        for (const auto& o : m_orders) heads.push_back(o->headerOffset);
        for (size_t i = 0; i < m_orders.size(); ++i) {
            writeHeader(*m_orders[i], m_counter, i == 0 ? m_freeHead : 0, raw.data());
            if (i == 0) writeDirectory(heads, m_counter, raw.data());
            if (!m_file->writeAt(m_orders[i]->headerOffset, raw.constData(), kPageSize)) ok = false;
        }
        m_headersDirty = false;
        std::fill(m_countCache.begin(), m_countCache.end(), -1);
        if (!ok) {
            m_cache.clear();
            m_loaded = false;
            fail("write failed");
        }
    }
    if (m_locked) m_file->unlock(kIndexLockByte, 1);
    m_locked = false;
    m_writing = false;
    return ok;
}

bool NtxBag::sync() { return m_file->sync(); }

bool NtxBag::parsePage(const NtxOrder& o, const char* raw, Page* p) const {
    const int n = le16(raw);
    if (n > o.maxItems) return false;
    p->n = n;
    p->child.resize(size_t(n + 1));
    p->rec.resize(size_t(n));
    p->keys.resize(n * o.keySize);
    for (int j = 0; j <= n; ++j) {
        const int off = le16(raw + 2 + 2 * j);
        if (off < 2 + 2 * (n + 1) || off + (j < n ? o.itemSize : 4) > kPageSize) return false;
        const uint32_t c = le32(raw + off);
        if (c % kPageSize || int64_t(c) + kPageSize > m_fileEnd) return false;
        p->child[size_t(j)] = c;
        if (j < n) {
            p->rec[size_t(j)] = le32(raw + off + 4);
            std::memcpy(p->keys.data() + j * o.keySize, raw + off + 8, size_t(o.keySize));
        }
    }
    return true;
}

void NtxBag::serializePage(const NtxOrder& o, const Page& p, char* out) const {
    std::memset(out, 0, kPageSize);
    put16(out, uint32_t(p.n));
    for (int j = 0; j <= o.maxItems; ++j) put16(out + 2 + 2 * j, uint32_t(itemOffset(o, j)));
    for (int j = 0; j <= p.n; ++j) {
        char* it = out + itemOffset(o, j);
        put32(it, p.child[size_t(j)]);
        if (j < p.n) {
            put32(it + 4, p.rec[size_t(j)]);
            std::memcpy(it + 8, p.key(j, o.keySize), size_t(o.keySize));
        }
    }
}

NtxBag::Page* NtxBag::page(int ord, uint32_t offset) {
    auto it = m_cache.find(offset);
    if (it != m_cache.end()) return &it->second.second;
    if (offset == 0 || offset % kPageSize || int64_t(offset) + kPageSize > m_fileEnd) {
        fail("page outside the file");
        return nullptr;
    }
    char raw[kPageSize];
    if (m_file->readAt(offset, raw, kPageSize) != kPageSize) {
        fail("cannot read a page");
        return nullptr;
    }
    Page p;
    if (!parsePage(*m_orders[size_t(ord)], raw, &p)) {
        fail(QString("damaged page at %1").arg(offset));
        return nullptr;
    }
    auto ins = m_cache.emplace(offset, std::make_pair(ord, std::move(p)));
    return &ins.first->second.second;
}

uint32_t NtxBag::allocPage(int ord) {
    uint32_t off;
    if (m_freeHead) {
        off = m_freeHead;
        char raw[8];
        if (m_file->readAt(off, raw, 8) == 8) {
            const uint32_t next = le32(raw + 4);
            m_freeHead = (next % kPageSize == 0 && int64_t(next) + kPageSize <= m_fileEnd) ? next : 0;
        } else {
            m_freeHead = 0;
        }
        m_cache.erase(off);
    } else {
        off = uint32_t(m_fileEnd);
        m_fileEnd += kPageSize;
    }
    Page p;
    p.child.push_back(0);
    m_cache[off] = std::make_pair(ord, std::move(p));
    markDirty(off);
    m_headersDirty = true;
    return off;
}

void NtxBag::freePage(uint32_t offset) {
    // A free page: count 0, the next free page's offset in bytes 4..7.
    char raw[kPageSize];
    std::memset(raw, 0, sizeof raw);
    put32(raw + 4, m_freeHead);
    m_file->writeAt(offset, raw, kPageSize);
    m_cache.erase(offset);
    m_dirty.erase(std::remove(m_dirty.begin(), m_dirty.end(), offset), m_dirty.end());
    m_freeHead = offset;
    m_headersDirty = true;
}

template <class Pred>
bool NtxBag::firstWhere(int ord, Pred goesAfter, NtxEntry* out) {
    const NtxOrder& o = *m_orders[size_t(ord)];
    uint32_t off = o.root;
    int bestIdx = -1;
    for (int depth = 0; off; ++depth) {
        if (depth > kMaxDepth) return fail("tree too deep (loop)");
        const Page* p = page(ord, off);
        if (!p) return false;
        int lo = 0, hi = p->n;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (goesAfter(p->key(mid, o.keySize), p->rec[size_t(mid)])) hi = mid;
            else lo = mid + 1;
        }
        if (lo < p->n) {
            bestIdx = lo;
            out->key = QByteArray(p->key(lo, o.keySize), o.keySize);
            out->recno = p->rec[size_t(lo)];
        }
        off = p->child[size_t(lo)];
    }
    return bestIdx >= 0;
}

template <class Pred>
bool NtxBag::lastBefore(int ord, Pred goesAfter, NtxEntry* out) {
    const NtxOrder& o = *m_orders[size_t(ord)];
    uint32_t off = o.root;
    bool found = false;
    for (int depth = 0; off; ++depth) {
        if (depth > kMaxDepth) return fail("tree too deep (loop)");
        const Page* p = page(ord, off);
        if (!p) return false;
        int lo = 0, hi = p->n;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (goesAfter(p->key(mid, o.keySize), p->rec[size_t(mid)])) hi = mid;
            else lo = mid + 1;
        }
        if (lo > 0) {
            out->key = QByteArray(p->key(lo - 1, o.keySize), o.keySize);
            out->recno = p->rec[size_t(lo - 1)];
            found = true;
        }
        off = p->child[size_t(lo)];
    }
    return found;
}

bool NtxBag::first(int ord, NtxEntry* out) {
    m_error.clear();
    return firstWhere(ord, [](const char*, uint32_t) { return true; }, out);
}

bool NtxBag::last(int ord, NtxEntry* out) {
    m_error.clear();
    return lastBefore(ord, [](const char*, uint32_t) { return false; }, out);
}

bool NtxBag::next(int ord, const NtxEntry& from, NtxEntry* out) {
    m_error.clear();
    const NtxOrder& o = *m_orders[size_t(ord)];
    return firstWhere(ord, [&](const char* k, uint32_t r) {
        const int c = o.compareKeys(k, from.key.constData(), o.keySize);
        return c > 0 || (c == 0 && r > from.recno);
    }, out);
}

bool NtxBag::prev(int ord, const NtxEntry& from, NtxEntry* out) {
    m_error.clear();
    const NtxOrder& o = *m_orders[size_t(ord)];
    return lastBefore(ord, [&](const char* k, uint32_t r) {
        const int c = o.compareKeys(k, from.key.constData(), o.keySize);
        return c > 0 || (c == 0 && r >= from.recno);
    }, out);
}

bool NtxBag::seekFirst(int ord, const QByteArray& prefix, NtxEntry* out) {
    m_error.clear();
    const NtxOrder& o = *m_orders[size_t(ord)];
    const int n = std::min(int(prefix.size()), o.keySize);
    return firstWhere(ord, [&](const char* k, uint32_t) { return o.compareKeys(k, prefix.constData(), n) >= 0; }, out);
}

bool NtxBag::seekLast(int ord, const QByteArray& prefix, NtxEntry* out) {
    m_error.clear();
    const NtxOrder& o = *m_orders[size_t(ord)];
    const int n = std::min(int(prefix.size()), o.keySize);
    return lastBefore(ord, [&](const char* k, uint32_t) { return o.compareKeys(k, prefix.constData(), n) > 0; }, out);
}

int64_t NtxBag::count(int ord) {
    if (m_countCache[size_t(ord)] >= 0) return m_countCache[size_t(ord)];
    int64_t total = 0;
    std::vector<std::pair<uint32_t, int>> stack{{m_orders[size_t(ord)]->root, 0}};
    int64_t visited = 0;
    while (!stack.empty()) {
        const auto [off, depth] = stack.back();
        stack.pop_back();
        if (depth > kMaxDepth || ++visited > m_fileEnd / kPageSize + 1) {
            fail("tree loops");
            return -1;
        }
        const Page* p = page(ord, off);
        if (!p) return -1;
        total += p->n;
        for (uint32_t c : p->child)
            if (c) stack.push_back({c, depth + 1});
    }
    m_countCache[size_t(ord)] = total;
    return total;
}

bool NtxBag::insert(int ord, const NtxEntry& e) {
    m_error.clear();
    NtxOrder& o = *m_orders[size_t(ord)];
    std::vector<std::pair<uint32_t, int>> path;
    uint32_t off = o.root;
    while (off) {
        if (int(path.size()) > kMaxDepth) return fail("tree too deep (loop)");
        const Page* p = page(ord, off);
        if (!p) return false;
        int lo = 0, hi = p->n;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const int c = o.compareKeys(p->key(mid, o.keySize), e.key.constData(), o.keySize);
            if (c > 0 || (c == 0 && p->rec[size_t(mid)] > e.recno)) hi = mid;
            else lo = mid + 1;
        }
        if (lo > 0 && p->rec[size_t(lo - 1)] == e.recno &&
            o.compareKeys(p->key(lo - 1, o.keySize), e.key.constData(), o.keySize) == 0)
            return true;  // already there
        path.push_back({off, lo});
        off = p->child[size_t(lo)];
    }
    // Insert at the leaf, then split upward while a page overflows.
    QByteArray key = e.key;
    uint32_t rec = e.recno;
    uint32_t rightChild = 0;
    for (int d = int(path.size()) - 1; d >= 0; --d) {
        Page* p = page(ord, path[size_t(d)].first);
        if (!p) return false;
        const int i = path[size_t(d)].second;
        p->keys.insert(i * o.keySize, key);
        p->rec.insert(p->rec.begin() + i, rec);
        // The new item's left child is the old child at i; the right one follows.
        p->child.insert(p->child.begin() + i + 1, rightChild);
        ++p->n;
        markDirty(path[size_t(d)].first);
        if (p->n <= o.maxItems) return true;
        // Split: the median goes up.
        const int m = p->n / 2;
        const uint32_t rightOff = allocPage(ord);
        p = page(ord, path[size_t(d)].first);  // the cache may have moved
        Page* r = page(ord, rightOff);
        r->n = p->n - m - 1;
        r->keys = p->keys.mid((m + 1) * o.keySize);
        r->rec.assign(p->rec.begin() + m + 1, p->rec.end());
        r->child.assign(p->child.begin() + m + 1, p->child.end());
        key = p->keys.mid(m * o.keySize, o.keySize);
        rec = p->rec[size_t(m)];
        p->n = m;
        p->keys.truncate(m * o.keySize);
        p->rec.resize(size_t(m));
        p->child.resize(size_t(m + 1));
        rightChild = rightOff;
    }
    // The root split (or the tree had no page): a new root.
    const uint32_t newRoot = allocPage(ord);
    Page* r = page(ord, newRoot);
    r->n = 1;
    r->keys = key;
    r->rec = {rec};
    r->child = {o.root, rightChild};
    o.root = newRoot;
    m_headersDirty = true;
    return true;
}

bool NtxBag::remove(int ord, const NtxEntry& e) {
    m_error.clear();
    NtxOrder& o = *m_orders[size_t(ord)];
    std::vector<std::pair<uint32_t, int>> path;
    uint32_t off = o.root;
    int foundDepth = -1;
    while (off) {
        if (int(path.size()) > kMaxDepth) return fail("tree too deep (loop)");
        const Page* p = page(ord, off);
        if (!p) return false;
        int lo = 0, hi = p->n;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const int c = o.compareKeys(p->key(mid, o.keySize), e.key.constData(), o.keySize);
            if (c > 0 || (c == 0 && p->rec[size_t(mid)] >= e.recno)) hi = mid;
            else lo = mid + 1;
        }
        path.push_back({off, lo});
        if (lo < p->n && p->rec[size_t(lo)] == e.recno &&
            o.compareKeys(p->key(lo, o.keySize), e.key.constData(), o.keySize) == 0) {
            foundDepth = int(path.size()) - 1;
            break;
        }
        off = p->child[size_t(lo)];
    }
    if (foundDepth < 0) return true;  // not there: nothing to do
    Page* p = page(ord, path.back().first);
    const int i = path.back().second;
    markDirty(path.back().first);
    if (p->child[size_t(i)] == 0) {
        // Leaf: drop the item and its (empty) left child.
        p->keys.remove(i * o.keySize, o.keySize);
        p->rec.erase(p->rec.begin() + i);
        p->child.erase(p->child.begin() + i);
        --p->n;
    } else {
        // Inner page: take the largest item of the left subtree instead.
        uint32_t c = p->child[size_t(i)];
        while (true) {
            if (int(path.size()) > kMaxDepth) return fail("tree too deep (loop)");
            const Page* q = page(ord, c);
            if (!q) return false;
            path.push_back({c, q->n});
            if (q->child[size_t(q->n)] == 0) break;
            c = q->child[size_t(q->n)];
        }
        Page* leaf = page(ord, path.back().first);
        if (!leaf || leaf->n == 0) return fail("empty leaf in a tree");
        const QByteArray predKey = leaf->keys.mid((leaf->n - 1) * o.keySize, o.keySize);
        const uint32_t predRec = leaf->rec.back();
        leaf->keys.truncate((leaf->n - 1) * o.keySize);
        leaf->rec.pop_back();
        leaf->child.pop_back();
        --leaf->n;
        markDirty(path.back().first);
        // The leaf's index in the path is its parent's rightmost child: fix
        // the entries so that fixUnderflow finds each page under its parent.
        path.back().second = leaf->n;
        p = page(ord, path[size_t(foundDepth)].first);
        std::memcpy(p->keys.data() + i * o.keySize, predKey.constData(), size_t(o.keySize));
        p->rec[size_t(i)] = predRec;
    }
    return fixUnderflow(ord, path);
}

// path[d] = (page, index of the child taken in it); the page at path[d + 1]
// is child number path[d].second of the page at path[d].
bool NtxBag::fixUnderflow(int ord, std::vector<std::pair<uint32_t, int>>& path) {
    NtxOrder& o = *m_orders[size_t(ord)];
    const int ks = o.keySize;
    for (int d = int(path.size()) - 1; d >= 0; --d) {
        const uint32_t off = path[size_t(d)].first;
        Page* p = page(ord, off);
        if (!p) return false;
        if (d == 0) {
            if (p->n == 0 && p->child[0] != 0) {
                o.root = p->child[0];
                freePage(off);
                m_headersDirty = true;
            }
            return true;
        }
        if (p->n >= o.halfPage) return true;
        const uint32_t parentOff = path[size_t(d - 1)].first;
        const int ci = path[size_t(d - 1)].second;
        Page* parent = page(ord, parentOff);
        if (!parent) return false;
        const uint32_t leftOff = ci > 0 ? parent->child[size_t(ci - 1)] : 0;
        const uint32_t rightOff = ci < parent->n ? parent->child[size_t(ci + 1)] : 0;
        Page* left = leftOff ? page(ord, leftOff) : nullptr;
        Page* right = rightOff ? page(ord, rightOff) : nullptr;
        // page() may have refilled the cache: take the pointers again.
        p = page(ord, off);
        parent = page(ord, parentOff);
        if (leftOff) left = page(ord, leftOff);
        if (!p || !parent || (leftOff && !left) || (rightOff && !right)) return false;
        markDirty(off);
        markDirty(parentOff);
        if (left && left->n > o.halfPage) {
            // Borrow through the parent from the left sibling.
            const int s = ci - 1;
            p->keys.prepend(QByteArray(parent->key(s, ks), ks));
            p->rec.insert(p->rec.begin(), parent->rec[size_t(s)]);
            p->child.insert(p->child.begin(), left->child.back());
            ++p->n;
            std::memcpy(parent->keys.data() + s * ks, left->key(left->n - 1, ks), size_t(ks));
            parent->rec[size_t(s)] = left->rec.back();
            left->keys.truncate((left->n - 1) * ks);
            left->rec.pop_back();
            left->child.pop_back();
            --left->n;
            markDirty(leftOff);
            return true;
        }
        if (right && right->n > o.halfPage) {
            const int s = ci;
            p->keys.append(parent->key(s, ks), ks);
            p->rec.push_back(parent->rec[size_t(s)]);
            p->child.push_back(right->child.front());
            ++p->n;
            std::memcpy(parent->keys.data() + s * ks, right->key(0, ks), size_t(ks));
            parent->rec[size_t(s)] = right->rec.front();
            right->keys.remove(0, ks);
            right->rec.erase(right->rec.begin());
            right->child.erase(right->child.begin());
            --right->n;
            markDirty(rightOff);
            return true;
        }
        // Merge with a sibling: left + separator + right into the left page.
        Page* a = left ? left : p;
        Page* b = left ? p : right;
        const uint32_t aOff = left ? leftOff : off;
        const uint32_t bOff = left ? off : rightOff;
        const int s = left ? ci - 1 : ci;
        if (!b) return true;  // an only child: nothing to merge with
        a->keys.append(parent->key(s, ks), ks);
        a->rec.push_back(parent->rec[size_t(s)]);
        a->keys.append(b->keys);
        a->rec.insert(a->rec.end(), b->rec.begin(), b->rec.end());
        a->child.insert(a->child.end(), b->child.begin(), b->child.end());
        a->n += 1 + b->n;
        markDirty(aOff);
        parent->keys.remove(s * ks, ks);
        parent->rec.erase(parent->rec.begin() + s);
        parent->child.erase(parent->child.begin() + s + 1);
        --parent->n;
        freePage(bOff);
    }
    return true;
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

void NtxBag::sortEntries(const NtxOrder& o, std::vector<NtxEntry>& v) {
    std::sort(v.begin(), v.end(), [&o](const NtxEntry& a, const NtxEntry& b) { return o.compare(a, b) < 0; });
}

// ---------------------------------------------------------------- building

namespace {

// Builds the tree of one order bottom-up into pages appended to `pages`
// (page k lives at offset base + k * 1024); answers the root's offset.
struct TreeBuilder {
    const NtxOrder& o;
    QByteArray& file;  // whole file image being built

    uint32_t newPage() {
        const uint32_t off = uint32_t(file.size());
        file.append(QByteArray(kPageSize, '\0'));
        return off;
    }
    void writePage(uint32_t off, const std::vector<const NtxEntry*>& items, const std::vector<uint32_t>& children) {
        char* out = file.data() + off;
        put16(out, uint32_t(items.size()));
        for (int j = 0; j <= o.maxItems; ++j) put16(out + 2 + 2 * j, uint32_t(itemOffset(o, j)));
        for (size_t j = 0; j <= items.size(); ++j) {
            char* it = out + itemOffset(o, int(j));
            put32(it, children[j]);
            if (j < items.size()) {
                put32(it + 4, items[j]->recno);
                std::memcpy(it + 8, items[j]->key.constData(), size_t(o.keySize));
            }
        }
    }
    // items[i] has left child lefts[i]; `last` is the rightmost child.
    uint32_t level(const std::vector<const NtxEntry*>& items, const std::vector<uint32_t>& lefts, uint32_t last) {
        const size_t n = items.size();
        const size_t m = size_t(o.maxItems);
        if (n <= m) {
            const uint32_t off = newPage();
            std::vector<uint32_t> ch(lefts);
            ch.push_back(last);
            writePage(off, items, ch);
            return off;
        }
        const size_t groups = (n + 1 + m) / (m + 1);  // ceil((n + 1) / (m + 1))
        const size_t inGroups = n - (groups - 1);
        std::vector<const NtxEntry*> upItems;
        std::vector<uint32_t> upLefts;
        size_t pos = 0;
        uint32_t lastPage = 0;
        for (size_t g = 0; g < groups; ++g) {
            const size_t size = inGroups / groups + (g < inGroups % groups ? 1 : 0);
            std::vector<const NtxEntry*> gi(items.begin() + long(pos), items.begin() + long(pos + size));
            std::vector<uint32_t> gc(lefts.begin() + long(pos), lefts.begin() + long(pos + size));
            pos += size;
            const uint32_t right = g + 1 < groups ? lefts[pos] : last;
            const uint32_t off = newPage();
            gc.push_back(right);
            writePage(off, gi, gc);
            if (g + 1 < groups) {
                upItems.push_back(items[pos]);
                upLefts.push_back(off);
                ++pos;
            } else {
                lastPage = off;
            }
        }
        return level(upItems, upLefts, lastPage);
    }
};

}  // namespace

bool NtxBag::write(const QString& path, const DbfLayout& layout, const std::vector<OrderSpec>& specs,
                   std::vector<std::vector<NtxEntry>>& entries, QString* why) {
    if (specs.empty() || specs.size() > size_t(kMaxOrdersPerBag) || entries.size() != specs.size()) {
        *why = "bad number of orders";
        return false;
    }
    std::vector<std::unique_ptr<NtxOrder>> orders;
    for (const OrderSpec& s : specs) {
        auto o = std::make_unique<NtxOrder>();
        if (!prepare(s, layout, o.get(), why)) return false;
        orders.push_back(std::move(o));
    }
    QByteArray file(int(orders.size()) * kPageSize, '\0');
    for (size_t i = 0; i < orders.size(); ++i) {
        NtxOrder& o = *orders[i];
        o.headerOffset = uint32_t(i * kPageSize);
        std::vector<const NtxEntry*> items;
        items.reserve(entries[i].size());
        const NtxEntry* prev = nullptr;
        for (const NtxEntry& e : entries[i]) {
            // Unique orders keep the first record of each key.
            if (o.unique && prev && o.compareKeys(prev->key.constData(), e.key.constData(), o.keySize) == 0) continue;
            items.push_back(&e);
            prev = &e;
        }
        TreeBuilder tb{o, file};
        o.root = tb.level(items, std::vector<uint32_t>(items.size(), 0), 0);
    }
    std::vector<uint32_t> heads;
    for (const auto& o : orders) heads.push_back(o->headerOffset);
    for (size_t i = 0; i < orders.size(); ++i) {
        writeHeader(*orders[i], 1, 0, file.data() + orders[i]->headerOffset);
        if (i == 0) writeDirectory(heads, 1, file.data());
    }
    // A new file under a temporary name, then put in place in one step.
    FileSystem& fs = fileSystem();
    static int serial = 0;
    const QString tmp = QString("%1.%2-%3.tmp").arg(path).arg(::getpid()).arg(++serial);
    int err = 0;
    auto f = fs.createNew(tmp, &err);
    if (!f) {
        *why = QString("%1: cannot create (%2)").arg(tmp, QString::fromLocal8Bit(strerror(err)));
        return false;
    }
    if (!f->writeAt(0, file.constData(), file.size()) || (platform::settings().durableCommit && !f->sync())) {
        *why = QString("%1: write failed").arg(path);
        f.reset();
        fs.remove(tmp);
        return false;
    }
    f.reset();
    std::unique_ptr<File> old;
    if (fs.exists(path)) {
        old = fs.open(path, false, &err);
        if (!old || !old->tryLock(kUseByte, 1, LockKind::Write)) {
            *why = QString("%1: open elsewhere, not replaced").arg(path);
            fs.remove(tmp);
            return false;
        }
        if (!fs.rename(tmp, path)) {
            *why = QString("%1: cannot replace").arg(path);
            fs.remove(tmp);
            return false;
        }
    } else {
        const bool linked = fs.link(tmp, path);
        fs.remove(tmp);
        if (!linked) {
            *why = QString("%1: cannot create").arg(path);
            return false;
        }
    }
    if (platform::settings().durableCommit) fs.syncDir(path);
    return true;
}

}  // namespace engine
