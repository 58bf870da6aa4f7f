// The writes of a bag's changes (NtxBag::writeChanges), in an order whose
// every prefix leaves each tree on disk whole or with some entry twice
// (which the span checks of a descent raise), never with an entry lost: a
// writer killed or refused between two writes loses nothing in silence.
//
// New pages come first (no tree on disk links them). Then every page, and
// every header whose root moved, that only gains entries or links; then
// those that both gain and lose, each after the pages that gain what it
// loses; then those that only lose; then the pages freed; then the other
// headers, the first page last. Entries that move into pages written first
// (new pages count as part of the page that links them) are, until the page
// they leave is written, in two places: never in none.
#include "platform/engine/ntx_format.h"
#include "platform/engine/sync_ledger.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace engine {

using namespace ntx;

namespace {

constexpr uint32_t kRootUnchanged = 0xFFFFFFFFu;

// A page's links to other pages, sorted (a leaf has none).
struct Links {
    std::array<uint32_t, 128> offsets{};
    int n = 0;
    template <class Page>
    explicit Links(const Page& p) {
        for (const uint32_t c : p.child)
            if (c && n < int(offsets.size())) offsets[size_t(n++)] = c;
        std::sort(offsets.begin(), offsets.begin() + n);
    }
    const uint32_t* begin() const { return offsets.data(); }
    const uint32_t* end() const { return offsets.data() + n; }
};

}  // namespace

struct NtxBag::Unit {
    // In the order they are written.
    enum class Kind { GainsOnly, GainsAndLoses, LosesOnly };
    uint32_t off = 0;  // the page's offset, or the header's
    int ord = 0;
    bool header = false;  // the header of an order whose root moved
    Kind kind = Kind::GainsAndLoses;
    std::vector<std::string> gained, lost;
    void compare(std::vector<std::string> before, std::vector<std::string> after);
};

bool NtxBag::isFresh(uint32_t offset) const {
    return std::find(m_fresh.begin(), m_fresh.end(), offset) != m_fresh.end();
}

const NtxBag::Before* NtxBag::before(uint32_t offset) const {
    for (size_t i = 0; i < m_beforeUsed; ++i)
        if (m_before[i].off == offset) return &m_before[i];
    return nullptr;
}

void NtxBag::noteBefore(uint32_t offset) {
    if (isFresh(offset) || before(offset)) return;
    const auto* cached = m_cache.peek(offset);
    if (!cached) return;
    if (m_beforeUsed == m_before.size()) m_before.emplace_back();
    Before& b = m_before[m_beforeUsed++];
    b.off = offset;
    b.ord = cached->first;
    const Page& p = cached->second;
    b.page.n = p.n;
    b.page.child.assign(p.child.begin(), p.child.end());
    b.page.rec.assign(p.rec.begin(), p.rec.end());
    b.page.keys.assign(p.keys.begin(), p.keys.end());
}

void NtxBag::setRoot(int ord, uint32_t root) {
    if (m_rootBefore.size() != m_orders.size()) m_rootBefore.assign(m_orders.size(), kRootUnchanged);
    NtxOrder& o = *m_orders[size_t(ord)];
    if (m_rootBefore[size_t(ord)] == kRootUnchanged) m_rootBefore[size_t(ord)] = o.root;
    o.root = root;
    m_headersDirty = true;
}

// The entries and links of a page as items, with those of the new pages it
// links (which are reached through it once it is written) when expand.
void NtxBag::itemsOf(const NtxOrder& o, const Page& p, std::vector<std::string>* out, int depth) {
    std::string item;
    for (int j = 0; j < p.n; ++j) {
        item.assign(1, 'E');
        item.append(reinterpret_cast<const char*>(&o.headerOffset), 4);  // the order's own
        item.append(reinterpret_cast<const char*>(&p.rec[size_t(j)]), 4);
        item.append(p.key(j, o.keySize), size_t(o.keySize));
        out->push_back(item);
    }
    for (const uint32_t c : p.child) {
        if (!c) continue;
        item.assign(1, 'L');
        item.append(reinterpret_cast<const char*>(&c), 4);
        out->push_back(item);
        if (depth > 0 && depth < kMaxDepth && isFresh(c))
            if (const auto* fresh = m_cache.peek(c)) itemsOf(o, fresh->second, out, depth + 1);
    }
}

namespace {

void sortUnique(std::vector<std::string>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

bool meet(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j]) return true;
        if (a[i] < b[j]) ++i;
        else ++j;
    }
    return false;
}

// What one side holds that the other does not.
template <class T>
std::vector<T> minus(const std::vector<T>& a, const std::vector<T>& b) {
    std::vector<T> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

// Whether a leaf is as it was with one entry put in.
template <class Page>
bool oneInserted(const NtxOrder& o, const Page& was, const Page& now) {
    if (now.n != was.n + 1 || now.child.front() != 0 || was.child.front() != 0) return false;
    // A record is in an order once: its number tells where the new entry went.
    const size_t i = size_t(std::mismatch(was.rec.begin(), was.rec.end(), now.rec.begin()).first - was.rec.begin());
    const size_t ks = size_t(o.keySize);
    const auto same = [](const char* a, const char* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; };
    return same(was.keys.data(), now.keys.data(), i * ks) &&
           same(was.keys.data() + i * ks, now.keys.data() + (i + 1) * ks, (size_t(was.n) - i) * ks) &&
           std::equal(was.rec.begin() + long(i), was.rec.end(), now.rec.begin() + long(i) + 1);
}

}  // namespace

// What the unit gains and loses, from its items on disk and as written.
void NtxBag::Unit::compare(std::vector<std::string> before, std::vector<std::string> after) {
    sortUnique(before);
    sortUnique(after);
    lost = minus(before, after);
    gained = minus(after, before);
    kind = lost.empty() ? Kind::GainsOnly : Kind::GainsAndLoses;
}

// Gainers first, then the pages that both gain and lose (each after those
// that gain what it loses; a cycle, which one change never makes, is broken
// at the lowest offset), then losers.
void NtxBag::orderWrites(std::vector<Unit>& units) {
    std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.kind < b.kind; });
    const auto first =
        std::find_if(units.begin(), units.end(), [](const Unit& u) { return u.kind == Unit::Kind::GainsAndLoses; });
    const auto last = std::find_if(first, units.end(), [](const Unit& u) { return u.kind == Unit::Kind::LosesOnly; });
    const size_t m = size_t(last - first);
    if (m < 2) return;
    std::vector<Unit> mixed(std::make_move_iterator(first), std::make_move_iterator(last));
    std::vector<int> waits(m, 0);
    std::vector<std::vector<size_t>> after(m);
    for (size_t y = 0; y < m; ++y)
        for (size_t x = 0; x < m; ++x)
            if (x != y && meet(mixed[y].gained, mixed[x].lost)) {
                after[y].push_back(x);
                ++waits[x];
            }
    std::vector<bool> done(m, false);
    auto out = first;
    for (size_t k = 0; k < m; ++k) {
        size_t next = m;
        for (size_t i = 0; i < m && next == m; ++i)
            if (!done[i] && waits[i] == 0) next = i;
        for (size_t i = 0; i < m && next == m; ++i)
            if (!done[i]) next = i;
        done[next] = true;
        for (const size_t x : after[next]) --waits[x];
        *out++ = std::move(mixed[next]);
    }
}

bool NtxBag::writeChanges() {
    std::sort(m_dirty.begin(), m_dirty.end());
    m_dirty.erase(std::unique(m_dirty.begin(), m_dirty.end()), m_dirty.end());
    m_written.clear();
    std::vector<uint32_t> fresh, linked;
    for (const uint32_t off : m_dirty) {
        const auto* cached = m_cache.peek(off);
        if (!cached) continue;
        const int n = cached->second.n;
        if (n < 0 || n > m_orders[size_t(cached->first)]->maxItems) return writeFailed();  // never past its page
        (isFresh(off) ? fresh : linked).push_back(off);
    }

    std::vector<Unit> units;
    for (const uint32_t off : linked) {
        const auto* cached = m_cache.peek(off);
        const NtxOrder& o = *m_orders[size_t(cached->first)];
        const Page& now = cached->second;
        Unit u;
        u.off = off;
        u.ord = cached->first;
        const Before* was = before(off);
        if (!was) {
            units.push_back(std::move(u));  // unknown: among those that gain and lose
            continue;
        }
        // A page freed by one order and taken by another: what it held is
        // lost to the first, what it holds gained by the second.
        const NtxOrder& wo = *m_orders[size_t(was->ord)];
        if (was->ord != u.ord) {
            std::vector<std::string> before, after;
            itemsOf(wo, was->page, &before, 0);
            itemsOf(o, now, &after, 1);
            u.compare(std::move(before), std::move(after));
            units.push_back(std::move(u));
            continue;
        }
        // Entries are in order on both pages: one merge tells what moved
        // (one entry put into a leaf, the most common change, is told at once).
        bool lost = false, gained = false;
        if (oneInserted(o, was->page, now)) {
            u.kind = Unit::Kind::GainsOnly;
            units.push_back(std::move(u));
            continue;
        }
        const auto order = [&](int i, int j) {
            const int c = o.compareKeys(was->page.key(i, o.keySize), now.key(j, o.keySize), o.keySize);
            const uint32_t a = was->page.rec[size_t(i)], b = now.rec[size_t(j)];
            return c ? c : a < b ? -1 : a > b ? 1 : 0;
        };
        for (int i = 0, j = 0; (i < was->page.n || j < now.n) && !(lost && gained);) {
            const int c = i == was->page.n ? 1 : j == now.n ? -1 : order(i, j);
            if (c <= 0) ++i;
            if (c >= 0) ++j;
            lost = lost || c < 0;
            gained = gained || c > 0;
        }
        const Links a(was->page), b(now);
        lost = lost || !std::includes(b.begin(), b.end(), a.begin(), a.end());
        gained = gained || !std::includes(a.begin(), a.end(), b.begin(), b.end());
        if (!lost || !gained) {
            u.kind = lost ? Unit::Kind::LosesOnly : Unit::Kind::GainsOnly;
            units.push_back(std::move(u));
            continue;
        }
        std::vector<std::string> before, after;
        itemsOf(o, was->page, &before, 0);
        itemsOf(o, now, &after, 1);
        u.compare(std::move(before), std::move(after));
        units.push_back(std::move(u));
    }
    for (size_t k = 0; k < m_rootBefore.size(); ++k) {
        const NtxOrder& o = *m_orders[k];
        if (m_rootBefore[k] == kRootUnchanged || m_rootBefore[k] == o.root) continue;
        Unit u;
        u.off = o.headerOffset;
        u.ord = int(k);
        u.header = true;
        std::vector<std::string> before, after;
        Page holder;  // the header as a page of one link
        holder.child = {m_rootBefore[k]};
        itemsOf(o, holder, &before, 0);
        holder.child = {o.root};
        itemsOf(o, holder, &after, 1);
        u.compare(std::move(before), std::move(after));
        units.push_back(std::move(u));
    }
    orderWrites(units);

    // The headers as they are to be written: the update counter moves, once
    // a hold of the index lock (no other process reads between two passes
    // of one update, and one killed at any write finds it moved).
    const bool mark = !m_marked;
    if (mark) ++m_counter;
    std::vector<uint32_t> heads;
    for (const auto& o : m_orders) heads.push_back(o->headerOffset);
    QByteArray headers(int(m_orders.size()) * kPageSize, '\0');
    for (size_t k = 0; k < m_orders.size(); ++k) {
        char* h = headers.data() + int(k) * kPageSize;
        writeHeader(*m_orders[k], m_counter, k == 0 ? m_freeHead : 0, h);
        if (k == 0) writeDirectory(heads, m_counter, h);
    }

    if (!m_readOnly) syncLedger().written(m_file);
    QByteArray raw(kPageSize, '\0');
    auto write = [&](uint32_t off, const char* bytes) {
        m_written.push_back(off);
        return m_file->writeAt(off, bytes, kPageSize);
    };
    auto writePage = [&](uint32_t off) {
        const auto* cached = m_cache.peek(off);
        serializePage(*m_orders[size_t(cached->first)], cached->second, raw.data());
        return write(off, raw.constData());
    };
    // First the mark: the first page as on disk with the new counter, so
    // that a writer killed at any later write shows as a change to every
    // other process's cache. When the first page changes no further, it is
    // its last write too. Marked before under this lock, it is on disk as
    // markedPage() gives it.
    markedPage(m_markedPage);
    if (mark && !write(0, m_markedPage.constData())) return writeFailed();
    m_marked = true;
    for (const uint32_t off : fresh)
        if (!writePage(off)) return writeFailed();
    std::vector<bool> headerWritten(m_orders.size(), false);
    auto writeHeaderOf = [&](size_t k) {
        headerWritten[k] = true;
        return write(m_orders[k]->headerOffset, headers.constData() + int(k) * kPageSize);
    };
    for (const Unit& u : units)
        if (!(u.header ? writeHeaderOf(size_t(u.ord)) : writePage(u.off))) return writeFailed();
    std::vector<std::pair<uint32_t, uint32_t>> freed(m_freed.begin(), m_freed.end());
    std::sort(freed.begin(), freed.end());
    for (const auto& [off, next] : freed) {
        std::memset(raw.data(), 0, kPageSize);
        put32(raw.data() + 4, next);
        if (!write(off, raw.constData())) return writeFailed();
    }
    // The other headers, the first page last; one whose root did not move
    // holds nothing new but the counter (read only from the first page) and
    // is left as it is.
    for (size_t k = m_orders.size(); k-- > 0;) {
        if (headerWritten[k]) continue;
        const char* now = headers.constData() + int(k) * kPageSize;
        if (k == 0 ? std::memcmp(now, m_markedPage.constData(), kPageSize) == 0 : sameButCounter(k, now)) {
            std::memcpy(headers.data() + int(k) * kPageSize,
                        (k == 0 ? m_markedPage : m_headerBytes).constData() + int(k) * kPageSize, kPageSize);
            continue;
        }
        if (!writeHeaderOf(k)) return writeFailed();
    }
    m_dirty.clear();
    m_headerBytes = headers;
    m_headersDirty = false;
    m_diskEnd = m_fileEnd;
    std::fill(m_countCache.begin(), m_countCache.end(), -1);
    return true;
}

// The first page as the headers last read or written hold it, with the
// counter the writes under way will leave.
void NtxBag::markedPage(QByteArray& out) const {
    out.resize(kPageSize);
    char* p = out.data();
    std::memcpy(p, m_headerBytes.constData(), kPageSize);
    put16(p + 2, m_counter & 0xFFFF);
    if (std::memcmp(p + kDirectoryOffset, kDirMagic, 4) == 0) put32(p + kDirectoryOffset + 4, m_counter);
}

// Whether the new header of order k differs from the one on disk only in
// the counter.
bool NtxBag::sameButCounter(size_t k, const char* now) const {
    const char* was = m_headerBytes.constData() + int(k) * kPageSize;
    return std::memcmp(now, was, 2) == 0 && std::memcmp(now + 4, was + 4, kPageSize - 4) == 0;
}

// What the trees on disk held at a place this change wrote, into out; false
// when it is not known.
bool NtxBag::heldBefore(uint32_t offset, bool first, char* out) const {
    for (size_t k = 0; k < m_orders.size(); ++k) {
        if (m_orders[k]->headerOffset != offset) continue;
        // The first page: as it was before the mark, and afterwards marked.
        const QByteArray& was = k == 0 && !first ? m_markedPage : m_headerBytes;
        std::memcpy(out, was.constData() + (k == 0 ? 0 : int(k) * kPageSize), kPageSize);
        return true;
    }
    if (const auto taken = m_takenFree.find(offset); taken != m_takenFree.end()) {
        std::memset(out, 0, kPageSize);
        put32(out + 4, taken->second);
        return true;
    }
    if (const Before* b = before(offset)) {
        serializePage(*m_orders[size_t(b->ord)], b->page, out);
        return true;
    }
    return false;
}

// A write refused. What this change wrote is written back as the trees on
// disk held it, the last write first, so that every step back leaves the
// bag as an earlier prefix of the change did (whole or raising), and the
// file gets back what it grew by: the bag is then as it was (keptOld()).
// When a write back is refused too, or a page's old form is not known,
// the bag stays as the cut left it, whole or raising, and the reason of
// both refusals is told. Either way this work area reads the bag again at
// its next begin().
bool NtxBag::writeFailed() {
    const int err = m_file->lastErrno();
    bool back = true;
    QByteArray raw(kPageSize, '\0');
    for (size_t i = m_written.size(); back && i-- > 0;) {
        const uint32_t off = m_written[i];
        if (isFresh(off) && !m_takenFree.count(off)) continue;  // past the old end: cut off below
        back = heldBefore(off, i == 0, raw.data()) && m_file->writeAt(off, raw.constData(), kPageSize);
    }
    if (back && m_fileEnd > m_diskEnd) m_file->truncate(m_diskEnd);
    m_written.clear();
    m_keptOld = back;
    m_marked = false;
    m_dirty.clear();
    m_headersDirty = false;
    dropPages();
    m_loaded = false;
    if (back) return fail("write failed: the bag is as it was");
    return fail(QString("write failed (%1), and so did writing back what was written: the bag may be damaged")
                    .arg(QString::fromLocal8Bit(std::strerror(err ? err : EIO))));
}

}  // namespace engine
