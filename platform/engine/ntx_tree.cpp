// The tree walks and edits of an NTX bag: first, last, next, prev, seek,
// insert and remove with splits, borrows and merges.
#include "platform/engine/ntx_format.h"

#include <cstring>
#include <unordered_set>

namespace engine {

using namespace ntx;

// The entries between which a subtree lies: separators of its ancestors (no
// key: no bound). They point into cached pages, which stay put while a walk
// runs (the cache is trimmed only between walks, or cleared when a walk starts
// again).
struct NtxBag::Span {
    struct Bound {
        const char* key = nullptr;
        uint32_t recno = 0;
    };
    Bound lo, hi;
    // The span of child i of p, a page of this span.
    Span child(const Page& p, int i, int keySize) const {
        Span s = *this;
        if (i > 0) s.lo = {p.key(i - 1, keySize), p.rec[size_t(i - 1)]};
        if (i < p.n) s.hi = {p.key(i, keySize), p.rec[size_t(i)]};
        return s;
    }
};

struct NtxBag::Descent {
    Span span;
    uint32_t path[kMaxDepth + 1];
    int depth = 0;
};

// Every page a walk or an edit comes to is checked where it is met: a page
// in its wrong place (linked twice, lost, its entries moved or emptied)
// shows there, so a walk never goes past it in silence. The entries inside
// a page were checked when it was read (parsePage).
NtxBag::Page* NtxBag::reach(int ord, uint32_t offset, Descent& d) {
    if (d.depth > kMaxDepth) return fail("tree too deep (loop)"), nullptr;
    for (int i = 0; i < d.depth; ++i)
        if (d.path[i] == offset) return fail(QString("page at %1 reached twice").arg(offset)), nullptr;
    Page* p = page(ord, offset);
    if (!p) return nullptr;
    notePage(offset, *p);  // its parts may have moved with an edit
    // What a search of the page reads (keys, then a link and a record), asked
    // of memory at once instead of one probe after another.
    prefetchPage(offset);
    if (!fits(*m_orders[size_t(ord)], *p, offset, d.span)) return nullptr;
    d.path[d.depth++] = offset;
    return p;
}

bool NtxBag::fits(const NtxOrder& o, const Page& p, uint32_t offset, const Span& span) {
    if (p.n == 0) {
        if (offset == o.root && p.child[0] == 0) return true;  // an empty tree
        return fail(QString("empty page at %1").arg(offset));
    }
    // Whether bound b lies before entry i of the page (or after it); the
    // entry's record is read only on equal keys.
    auto before = [&](const Span::Bound& b, int i, bool after) {
        const int c = o.compareKeys(b.key, p.key(i, o.keySize), o.keySize);
        if (c) return after ? c > 0 : c < 0;
        return after ? b.recno > p.rec[size_t(i)] : b.recno < p.rec[size_t(i)];
    };
    const Span::Bound &lo = span.lo, &hi = span.hi;
    if ((lo.key && !before(lo, 0, false)) || (hi.key && !before(hi, p.n - 1, true)))
        return fail(QString("page at %1 lies outside the bounds of its parent").arg(offset));
    return true;
}

// Runs a read walk again when it met a bag changed under it (see page()).
template <class Walk>
auto NtxBag::restarting(Walk walk) -> decltype(walk()) {
    for (;;) {
        m_stale = false;
        const auto r = walk();
        if (!m_stale) return r;
        m_error.clear();
    }
}

template <class Pred>
bool NtxBag::firstWhere(int ord, Pred goesAfter, NtxEntry* out) {
    return restarting([&] { return descend(ord, goesAfter, false, out); });
}

template <class Pred>
bool NtxBag::lastBefore(int ord, Pred goesAfter, NtxEntry* out) {
    return restarting([&] { return descend(ord, goesAfter, true, out); });
}

// One descent from the root: the first entry for which goesAfter holds, or
// with `before` the last one for which it does not; false when there is none.
template <class Pred>
bool NtxBag::descend(int ord, Pred goesAfter, bool before, NtxEntry* out) {
    const NtxOrder& o = *m_orders[size_t(ord)];
    Descent d;
    const Page* best = nullptr;
    int bestIdx = 0;
    size_t bestDepth = 0;
    dropWay();
    m_wayOrd = ord;
    for (uint32_t off = o.root; off;) {
        const Page* p = reach(ord, off, d);
        if (!p) return dropWay(), false;
        const int lo = firstAfter(*p, o.keySize, goesAfter);
        prefetchPage(p->child[size_t(lo)]);
        m_way.push_back({off, p, lo});
        if (before ? lo > 0 : lo < p->n) best = p, bestIdx = before ? lo - 1 : lo, bestDepth = m_way.size();
        d.span = d.span.child(*p, lo, o.keySize);
        off = p->child[size_t(lo)];
    }
    if (!best) return dropWay(), false;
    if (m_hint) m_hint(m_hintCtx, best->rec[size_t(bestIdx)]);
    m_way.resize(bestDepth);
    m_way.back().pos = bestIdx;
    out->key = QByteArray(best->key(bestIdx, o.keySize), o.keySize);
    out->recno = best->rec[size_t(bestIdx)];
    return true;
}

// In order, the entry after entry i of a leaf is the next one there or, past
// its last, the entry above the first ancestor the way did not leave by its
// last child; after an entry of an inner page comes the first entry of the
// leftmost leaf of the subtree right of it. Backward likewise.
NtxBag::Stepped NtxBag::stepFrom(int ord, const NtxEntry& from, bool forward, NtxEntry* out) {
    if (m_way.empty() || m_wayOrd != ord || from.key.size() != m_orders[size_t(ord)]->keySize) return Stepped::Unknown;
    const int ks = m_orders[size_t(ord)]->keySize;
    Step& last = m_way.back();
    const Page& p = *last.page;
    if (p.rec[size_t(last.pos)] != from.recno || std::memcmp(p.key(last.pos, ks), from.key.constData(), size_t(ks)) != 0)
        return Stepped::Unknown;
    if (p.child[0]) {
        if (forward) ++last.pos;  // now the child to go down into
        Descent d;
        for (const Step& s : m_way) {
            d.path[d.depth++] = s.off;
            d.span = d.span.child(*s.page, s.pos, ks);
        }
        for (uint32_t off = p.child[size_t(last.pos)];;) {
            const Page* q = reach(ord, off, d);
            if (!q) return dropWay(), Stepped::Failed;
            const int c = forward ? 0 : q->n;
            m_way.push_back({off, q, c});
            if (!q->child[0]) break;
            d.span = d.span.child(*q, c, ks);
            off = q->child[size_t(c)];
        }
        if (!forward) --m_way.back().pos;
    } else if (forward ? last.pos + 1 < p.n : last.pos > 0) {
        last.pos += forward ? 1 : -1;
    } else {
        do m_way.pop_back();
        while (!m_way.empty() && m_way.back().pos == (forward ? m_way.back().page->n : 0));
        if (m_way.empty()) return Stepped::None;
        if (!forward) --m_way.back().pos;
    }
    const Step& s = m_way.back();
    out->key = QByteArray(s.page->key(s.pos, ks), ks);
    out->recno = s.page->rec[size_t(s.pos)];
    return Stepped::Found;
}

bool NtxBag::first(int ord, NtxEntry* out) {
    m_error.clear();
    return firstWhere(ord, [](const char*, uint32_t) { return true; }, out);
}

bool NtxBag::last(int ord, NtxEntry* out) {
    m_error.clear();
    return lastBefore(ord, [](const char*, uint32_t) { return false; }, out);
}

uint32_t NtxBag::ahead(int ord, int k, bool forward) const {
    if (m_way.empty() || m_wayOrd != ord) return 0;
    const Step& s = m_way.back();
    const int i = forward ? s.pos + k : s.pos - k;
    return s.page->child[0] == 0 && i >= 0 && i < s.page->n ? s.page->rec[size_t(i)] : 0;
}

// A step from the last answer when it was `from`, else a descent.
bool NtxBag::next(int ord, const NtxEntry& from, NtxEntry* out) {
    m_error.clear();
    const NtxOrder& o = *m_orders[size_t(ord)];
    return restarting([&] {
        const Stepped s = stepFrom(ord, from, true, out);
        if (s != Stepped::Unknown) return s == Stepped::Found;
        return descend(ord, [&](const char* k, uint32_t r) {
            const int c = o.compareKeys(k, from.key.constData(), o.keySize);
            return c > 0 || (c == 0 && r > from.recno);
        }, false, out);
    });
}

bool NtxBag::prev(int ord, const NtxEntry& from, NtxEntry* out) {
    m_error.clear();
    const NtxOrder& o = *m_orders[size_t(ord)];
    return restarting([&] {
        const Stepped s = stepFrom(ord, from, false, out);
        if (s != Stepped::Unknown) return s == Stepped::Found;
        return descend(ord, [&](const char* k, uint32_t r) {
            const int c = o.compareKeys(k, from.key.constData(), o.keySize);
            return c > 0 || (c == 0 && r >= from.recno);
        }, true, out);
    });
}

bool NtxBag::contains(int ord, const NtxEntry& e) {
    m_error.clear();
    const NtxOrder& o = *m_orders[size_t(ord)];
    NtxEntry found;
    const bool any = firstWhere(ord, [&](const char* k, uint32_t r) {
        const int c = o.compareKeys(k, e.key.constData(), o.keySize);
        return c > 0 || (c == 0 && r >= e.recno);
    }, &found);
    return any && found.recno == e.recno && found.key == e.key;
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

bool NtxBag::checkPages() {
    m_error.clear();
    std::unordered_set<uint32_t> used;
    const int64_t pages = m_fileEnd / kPageSize;
    for (int ord = 0; ord < orderCount(); ++ord) {
        const NtxOrder& o = *m_orders[size_t(ord)];
        std::vector<std::pair<uint32_t, int>> stack{{o.root, 0}};
        while (!stack.empty()) {
            const auto [off, depth] = stack.back();
            stack.pop_back();
            if (depth > kMaxDepth || !used.insert(off).second) return fail("a page is reached twice");
            const Page* p = page(ord, off);
            if (!p) return false;
            if (p->n < 1 && off != o.root) return fail(QString("empty page at %1").arg(off));
            for (uint32_t c : p->child)
                if (c) stack.push_back({c, depth + 1});
        }
    }
    int64_t steps = 0;
    for (uint32_t off = m_freeHead; off; ++steps) {
        char raw[8];
        if (steps > pages || used.count(off) || off % kPageSize || int64_t(off) + kPageSize > m_fileEnd ||
            m_file->readAt(off, raw, 8) != 8 || le16(raw) != 0)
            return fail("damaged free list");
        used.insert(off);
        off = le32(raw + 4);
    }
    return true;
}

int64_t NtxBag::count(int ord) { return restarting([&] { return countOnce(ord); }); }

// Counts the entries of every page of the tree, each page checked as a walk
// checks it and reached once.
int64_t NtxBag::countOnce(int ord) {
    if (m_countCache[size_t(ord)] >= 0) return m_countCache[size_t(ord)];
    const NtxOrder& o = *m_orders[size_t(ord)];
    struct Item {
        uint32_t off;
        int depth;
        Span span;
    };
    std::vector<Item> stack{{o.root, 0, {}}};
    std::unordered_set<uint32_t> seen;
    int64_t total = 0;
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        if (it.depth > kMaxDepth) return fail("tree too deep (loop)"), -1;
        if (!seen.insert(it.off).second) return fail(QString("page at %1 reached twice").arg(it.off)), -1;
        const Page* p = page(ord, it.off);
        if (!p || !fits(o, *p, it.off, it.span)) return -1;
        total += p->n;
        if (p->child[0])
            for (int j = 0; j <= p->n; ++j)
                stack.push_back({p->child[size_t(j)], it.depth + 1, it.span.child(*p, j, o.keySize)});
    }
    m_countCache[size_t(ord)] = total;
    return total;
}

bool NtxBag::insert(int ord, const NtxEntry& e) {
    m_error.clear();
    NtxOrder& o = *m_orders[size_t(ord)];
    std::vector<std::pair<uint32_t, int>> path;
    Descent d;
    for (uint32_t off = o.root; off;) {
        const Page* p = reach(ord, off, d);
        if (!p) return false;
        const int lo = firstAfter(*p, o.keySize, [&](const char* k, uint32_t r) {
            const int c = o.compareKeys(k, e.key.constData(), o.keySize);
            return c > 0 || (c == 0 && r > e.recno);
        });
        if (lo > 0 && p->rec[size_t(lo - 1)] == e.recno &&
            o.compareKeys(p->key(lo - 1, o.keySize), e.key.constData(), o.keySize) == 0)
            return true;  // already there
        path.push_back({off, lo});
        d.span = d.span.child(*p, lo, o.keySize);
        off = p->child[size_t(lo)];
    }
    // Insert at the leaf, then split upward while a page overflows.
    QByteArray key = e.key;
    uint32_t rec = e.recno;
    uint32_t rightChild = 0;
    for (int d = int(path.size()) - 1; d >= 0; --d) {
        Page* p = page(ord, path[size_t(d)].first);
        if (!p) return false;
        markDirty(path[size_t(d)].first);
        const int i = path[size_t(d)].second;
        p->keys.insert(p->keys.begin() + i * o.keySize, key.begin(), key.end());
        p->rec.insert(p->rec.begin() + i, rec);
        // The new item's left child is the old child at i; the right one follows.
        p->child.insert(p->child.begin() + i + 1, rightChild);
        ++p->n;
        if (p->n <= o.maxItems) return true;
        // Split: the median goes up.
        const int m = p->n / 2;
        const uint32_t rightOff = allocPage(ord);
        p = page(ord, path[size_t(d)].first);  // the cache may have moved
        Page* r = page(ord, rightOff);
        r->n = p->n - m - 1;
        r->keys.assign(p->keys.begin() + (m + 1) * o.keySize, p->keys.end());
        r->rec.assign(p->rec.begin() + m + 1, p->rec.end());
        r->child.assign(p->child.begin() + m + 1, p->child.end());
        key = QByteArray(p->key(m, o.keySize), o.keySize);
        rec = p->rec[size_t(m)];
        p->n = m;
        p->keys.resize(size_t(m * o.keySize));
        p->rec.resize(size_t(m));
        p->child.resize(size_t(m + 1));
        rightChild = rightOff;
    }
    // The root split (or the tree had no page): a new root.
    const uint32_t newRoot = allocPage(ord);
    Page* r = page(ord, newRoot);
    r->n = 1;
    r->keys.assign(key.begin(), key.end());
    r->rec = {rec};
    r->child = {o.root, rightChild};
    setRoot(ord, newRoot);
    m_headersDirty = true;
    return true;
}

bool NtxBag::remove(int ord, const NtxEntry& e) {
    m_error.clear();
    NtxOrder& o = *m_orders[size_t(ord)];
    std::vector<std::pair<uint32_t, int>> path;
    Descent d;
    int foundDepth = -1;
    for (uint32_t off = o.root; off;) {
        const Page* p = reach(ord, off, d);
        if (!p) return false;
        const int lo = firstAfter(*p, o.keySize, [&](const char* k, uint32_t r) {
            const int c = o.compareKeys(k, e.key.constData(), o.keySize);
            return c > 0 || (c == 0 && r >= e.recno);
        });
        path.push_back({off, lo});
        if (lo < p->n && p->rec[size_t(lo)] == e.recno &&
            o.compareKeys(p->key(lo, o.keySize), e.key.constData(), o.keySize) == 0) {
            foundDepth = int(path.size()) - 1;
            break;
        }
        d.span = d.span.child(*p, lo, o.keySize);
        off = p->child[size_t(lo)];
    }
    if (foundDepth < 0) return true;  // not there: nothing to do
    Page* p = page(ord, path.back().first);
    const int i = path.back().second;
    markDirty(path.back().first);
    if (p->child[size_t(i)] == 0) {
        // Leaf: drop the item and its (empty) left child.
        p->keys.erase(p->keys.begin() + i * o.keySize, p->keys.begin() + (i + 1) * o.keySize);
        p->rec.erase(p->rec.begin() + i);
        p->child.erase(p->child.begin() + i);
        --p->n;
    } else {
        // Inner page: take the largest item of the left subtree instead.
        d.span = d.span.child(*p, i, o.keySize);
        uint32_t c = p->child[size_t(i)];
        while (true) {
            const Page* q = reach(ord, c, d);
            if (!q) return false;
            path.push_back({c, q->n});
            if (q->child[size_t(q->n)] == 0) break;
            d.span = d.span.child(*q, q->n, o.keySize);
            c = q->child[size_t(q->n)];
        }
        Page* leaf = page(ord, path.back().first);
        if (!leaf || leaf->n == 0) return fail("empty leaf in a tree");
        markDirty(path.back().first);
        const QByteArray predKey(leaf->key(leaf->n - 1, o.keySize), o.keySize);
        const uint32_t predRec = leaf->rec.back();
        leaf->keys.resize(size_t((leaf->n - 1) * o.keySize));
        leaf->rec.pop_back();
        leaf->child.pop_back();
        --leaf->n;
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
                setRoot(ord, p->child[0]);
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
            markDirty(leftOff);
            const int s = ci - 1;
            p->keys.insert(p->keys.begin(), parent->key(s, ks), parent->key(s, ks) + ks);
            p->rec.insert(p->rec.begin(), parent->rec[size_t(s)]);
            p->child.insert(p->child.begin(), left->child.back());
            ++p->n;
            std::memcpy(parent->keys.data() + s * ks, left->key(left->n - 1, ks), size_t(ks));
            parent->rec[size_t(s)] = left->rec.back();
            left->keys.resize(size_t((left->n - 1) * ks));
            left->rec.pop_back();
            left->child.pop_back();
            --left->n;
            return true;
        }
        if (right && right->n > o.halfPage) {
            markDirty(rightOff);
            const int s = ci;
            p->keys.insert(p->keys.end(), parent->key(s, ks), parent->key(s, ks) + ks);
            p->rec.push_back(parent->rec[size_t(s)]);
            p->child.push_back(right->child.front());
            ++p->n;
            std::memcpy(parent->keys.data() + s * ks, right->key(0, ks), size_t(ks));
            parent->rec[size_t(s)] = right->rec.front();
            right->keys.erase(right->keys.begin(), right->keys.begin() + ks);
            right->rec.erase(right->rec.begin());
            right->child.erase(right->child.begin());
            --right->n;
            return true;
        }
        // Merge with a sibling: left + separator + right into the left page.
        Page* a = left ? left : p;
        Page* b = left ? p : right;
        const uint32_t aOff = left ? leftOff : off;
        const uint32_t bOff = left ? off : rightOff;
        const int s = left ? ci - 1 : ci;
        if (!b) return true;  // an only child: nothing to merge with
        markDirty(aOff);
        a->keys.insert(a->keys.end(), parent->key(s, ks), parent->key(s, ks) + ks);
        a->rec.push_back(parent->rec[size_t(s)]);
        a->keys.insert(a->keys.end(), b->keys.begin(), b->keys.end());
        a->rec.insert(a->rec.end(), b->rec.begin(), b->rec.end());
        a->child.insert(a->child.end(), b->child.begin(), b->child.end());
        a->n += 1 + b->n;
        parent->keys.erase(parent->keys.begin() + s * ks, parent->keys.begin() + (s + 1) * ks);
        parent->rec.erase(parent->rec.begin() + s);
        parent->child.erase(parent->child.begin() + s + 1);
        --parent->n;
        freePage(bOff);
    }
    return true;
}

}  // namespace engine
