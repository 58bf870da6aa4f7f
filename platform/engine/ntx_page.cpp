// The page codec of an NTX bag: header and page bytes, the page cache, and
// the allocation and freeing of pages.
#include "platform/engine/ntx_format.h"

#include "platform/codepage.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace engine {

namespace ntx {

// Takes at most max bytes and stops at the first NUL; strnlen keeps the read inside max when the
// field has no NUL. The bytes are decoded as Latin-1.
QString textField(const char* p, int max) { return QString::fromLatin1(QByteArray(p, int(strnlen(p, size_t(max))))); }

int maxItemsFor(int itemSize) {
    // The 2-byte count comes off the page first. Each entry then costs itemSize plus a 2-byte
    // offset slot, and the trailing child takes one more slot, hence the final minus one.
    int m = (kPageSize - 2) / (itemSize + 2) - 1;
    // Rounds an odd count down (43 becomes 42) so that halfPage = maxItems / 2 is exact.
    if (m > 2 && m % 2) --m;
    return m;
}

// Items sit at fixed places after the count and the maxItems + 1 offset slots. With maxItems 4 and
// itemSize 18, item 0 is at 2 + 10 = 12 and item 2 is at 12 + 36 = 48.
int itemOffset(const NtxOrder& o, int j) { return 2 + 2 * (o.maxItems + 1) + j * o.itemSize; }

// Needs o.key already compiled (compileOrder) and a non-null why. Each item is the key plus 8
// bytes: a 4-byte child link and a 4-byte record number, the layout serializePage writes.
bool setKeyShape(NtxOrder& o, QString* why) {
    o.keyType = o.key->type();
    switch (o.keyType) {
    case 'C': o.keySize = o.key->textWidth(); break;
    case 'N': o.keySize = o.key->textWidth(); o.keyDecimals = std::min(o.key->decimals(), 18); break;
    case 'D': o.keySize = 8; break;
    case 'L': o.keySize = 1; break;
    default: *why = "key of unknown type"; return false;
    }
    if (o.keySize < 1 || o.keySize > kMaxKeySize) {
        *why = QString("key size %1 out of range").arg(o.keySize);
        return false;
    }
    o.itemSize = o.keySize + 8;
    o.maxItems = maxItemsFor(o.itemSize);
    o.halfPage = o.maxItems / 2;
    return true;
}

// A blank or whitespace-only FOR text leaves no condition. The reset clears a condition left from
// an earlier compile, and a condition that compiles must be of type 'L'.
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

void writeHeader(const NtxOrder& o, uint32_t counter, uint32_t freeHead, char* h) {
    // Zeroing the whole page first leaves a NUL after any text shorter than its field, which
    // textField relies on when reading the header back.
    std::memset(h, 0, kPageSize);
    put16(h, kSignature);
    // Only the low 16 bits of the counter fit here; writeDirectory stores all 32.
    put16(h + 2, counter & 0xFFFF);
    put32(h + 4, o.root);
    put32(h + 8, freeHead);
    put16(h + 12, uint32_t(o.itemSize));
    put16(h + 14, uint32_t(o.keySize));
    put16(h + 16, uint32_t(o.keyDecimals));
    put16(h + 18, uint32_t(o.maxItems));
    put16(h + 20, uint32_t(o.halfPage));
    // The key and FOR texts are cut to 255 bytes and the name to 10, so none spills into the next
    // field.
    const QByteArray k = o.keyText.toLatin1().left(255);
    std::memcpy(h + 22, k.constData(), size_t(k.size()));
    h[278] = o.unique ? 1 : 0;
    const QByteArray f = o.forText.toLatin1().left(255);
    std::memcpy(h + 282, f.constData(), size_t(f.size()));
    const QByteArray n = o.name.toLatin1().left(10);
    std::memcpy(h + 538, n.constData(), size_t(n.size()));
}

// Writes into an existing page-0 buffer without clearing it: magic, counter, header count, a zero
// word, then one 4-byte offset per header.
void writeDirectory(const std::vector<uint32_t>& headers, uint32_t counter, char* page0) {
    char* d = page0 + kDirectoryOffset;
    std::memcpy(d, kDirMagic, 4);
    put32(d + 4, counter);
    put16(d + 8, uint32_t(headers.size()));
    put16(d + 10, 0);
    for (size_t i = 0; i < headers.size(); ++i) put32(d + 12 + 4 * int(i), headers[i]);
}


}  // namespace ntx

using namespace ntx;

bool NtxBag::parsePage(const NtxOrder& o, const char* raw, Page* p) const {
    const int n = le16(raw);
    // A count above maxItems cannot be this order's page, and rejecting it also bounds the resizes
    // below.
    if (n > o.maxItems) return false;
    p->n = n;
    p->child.resize(size_t(n + 1));
    p->rec.resize(size_t(n));
    p->keys.resize(size_t(n * o.keySize));
    for (int j = 0; j <= n; ++j) {
        const int off = le16(raw + 2 + 2 * j);
        // An item may not overlap the offset table (n = 3 rejects offsets below 10). The last slot
        // holds only a 4-byte link, so it needs only 4 bytes of room.
        if (off < 2 + 2 * (n + 1) || off + (j < n ? o.itemSize : 4) > kPageSize) return false;
        const uint32_t c = le32(raw + off);
        // A link must be page-aligned and lie wholly before the current file end; 0 passes and
        // marks a leaf.
        if (c % kPageSize || int64_t(c) + kPageSize > m_fileEnd) return false;
        p->child[size_t(j)] = c;
        if (j < n) {
            p->rec[size_t(j)] = le32(raw + off + 4);
            std::memcpy(p->keys.data() + j * o.keySize, raw + off + 8, size_t(o.keySize));
        }
        // A leaf links no page, an inner page links one beside every entry.
        if ((c == 0) != (p->child[0] == 0)) return false;
    }
    // Entries in order (key, then record), each once.
    for (int j = 1; j < n; ++j) {
        const int c = o.compareKeys(p->key(j - 1, o.keySize), p->key(j, o.keySize), o.keySize);
        if (c > 0 || (c == 0 && p->rec[size_t(j - 1)] >= p->rec[size_t(j)])) return false;
    }
    return true;
}

void NtxBag::serializePage(const NtxOrder& o, const Page& p, char* out) const {
    // Every one of the maxItems + 1 offset slots is written whatever n is, so the layout never
    // depends on the count; unused items stay zero.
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
    // A cached page is returned without a lock or a read.
    if (auto* cached = m_cache.find(offset)) return &cached->second;
    if (m_optimistic) {
        // A page to read: under the index lock, and from the start again
        // when the bag changed since the pages already used were cached.
        m_optimistic = false;
        // Only the first miss after going optimistic takes the lock and refreshes. If the counter
        // changed, m_stale makes restarting() run the walk again from the root.
        if (!lockWithin(*m_file, kIndexLockByte, 1, LockKind::Read, indexWaitMs())) {
            m_lockRefused = true;
            fail("index lock not granted in time");
            return nullptr;
        }
        m_locked = true;
        const uint32_t before = m_counter;
        if (!refresh(false)) return nullptr;
        if (m_counter != before) {
            m_stale = true;
            return nullptr;
        }
    }
    // Offset 0 is refused as a tree page, as is any offset that is unaligned or past the file end.
    if (offset == 0 || offset % kPageSize || int64_t(offset) + kPageSize > m_fileEnd) {
        fail("page outside the file");
        return nullptr;
    }
    char raw[kPageSize];
    if (m_file->readAt(offset, raw, kPageSize) != kPageSize) {
        fail("cannot read a page");
        return nullptr;
    }
    // Parsed into the slot, reusing the storage of the page it held before.
    auto& slot = m_cache.put(offset);
    slot.first = ord;
    if (!parsePage(*m_orders[size_t(ord)], raw, &slot.second)) {
        // Erased so that the half-filled slot is not served as a valid page later.
        m_cache.erase(offset);
        fail(QString("damaged page at %1").arg(offset));
        return nullptr;
    }
    notePage(offset, slot.second);
    return &slot.second;
}

void NtxBag::notePage(uint32_t offset, const Page& p) {
    // The table is indexed by page number and grows on demand. An entry is rewritten only when a
    // pointer or the count differs.
    const size_t at = offset / kPageSize;
    if (at >= m_parts.size()) m_parts.resize(at + 1);
    Parts& q = m_parts[at];
    if (q.page != &p || q.keys != p.keys.data() || q.child != p.child.data() || q.rec != p.rec.data() || q.n != p.n)
        q = {&p, p.keys.data(), p.child.data(), p.rec.data(), uint16_t(p.n), uint16_t(p.keys.size())};
}

// Does nothing for a page never noted. It touches one address per 64 bytes plus the last byte, so
// 130 key bytes prefetch offsets 0, 64, 128 and 129.
void NtxBag::prefetchPage(uint32_t offset) const {
    const size_t at = offset / kPageSize;
    if (at >= m_parts.size() || !m_parts[at].page) return;
    const Parts& q = m_parts[at];
    __builtin_prefetch(q.page);
    auto lines = [](const void* from, int bytes) {
        const char* c = static_cast<const char*>(from);
        for (int i = 0; i < bytes; i += 64) __builtin_prefetch(c + i);
        if (bytes > 0) __builtin_prefetch(c + bytes - 1);
    };
    lines(q.keys, q.keyBytes);
    lines(q.child, 4 * (q.n + 1));
    lines(q.rec, 4 * q.n);
}

// The page comes from three places, in this order: a page freed since the headers were written,
// then the on-disk free list head, then the end of the file. It is returned as an empty leaf with
// one zero link.
uint32_t NtxBag::allocPage(int ord) {
    uint32_t off;
    char raw[8];
    const auto freed = m_freed.find(m_freeHead);
    // A free page has count 0 and is in no tree. A free list left pointing at
    // a live page (a writer killed before its headers) is given up: handing
    // that page out would overwrite part of a tree.
    if (m_freeHead && freed == m_freed.end() &&
        (m_cache.contains(m_freeHead) || m_file->readAt(m_freeHead, raw, 8) != 8 || le16(raw) != 0)) {
        m_freeHead = 0;
        m_headersDirty = true;
    }
    if (freed != m_freed.end()) {
        // Freed since the headers were written: still in the tree on disk.
        off = m_freeHead;
        m_freeHead = freed->second;
        m_freed.erase(freed);
    } else if (m_freeHead) {
        off = m_freeHead;
        const uint32_t next = le32(raw + 4);
        // A next link that is unaligned or beyond the file end ends the list instead of being
        // followed.
        m_freeHead = (next % kPageSize == 0 && int64_t(next) + kPageSize <= m_fileEnd) ? next : 0;
        m_fresh.push_back(off);
        m_takenFree[off] = next;
    } else {
        // With m_fileEnd at 5 pages, the new page starts at byte 5 * kPageSize and the end moves
        // to 6 pages.
        off = uint32_t(m_fileEnd);
        m_fileEnd += kPageSize;
        m_fresh.push_back(off);
    }
    auto& slot = m_cache.put(off);
    slot.first = ord;
    slot.second.n = 0;
    slot.second.child.assign(1, 0);
    slot.second.rec.clear();
    slot.second.keys.clear();
    markDirty(off);
    // The free head or the file end changed, so the headers must be written again.
    m_headersDirty = true;
    return off;
}

// A free page: count 0, the next free page's offset in bytes 4..7. It is
// written with the pages that no longer link it (end()).
void NtxBag::freePage(uint32_t offset) {
    // m_freed keeps the page's link to the old head in memory only. Dropping it from the cache and
    // the dirty list stops its old tree contents from being written, and dropWay discards a
    // remembered way that could point into it.
    noteBefore(offset);
    m_freed[offset] = m_freeHead;
    m_cache.erase(offset);
    dropWay();
    m_dirty.erase(std::remove(m_dirty.begin(), m_dirty.end(), offset), m_dirty.end());
    m_freeHead = offset;
    m_headersDirty = true;
}

}  // namespace engine
