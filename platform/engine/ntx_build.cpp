// Building a whole NTX bag bottom-up from sorted entries, written to a new
// file and renamed into place.
#include "platform/engine/ntx_format.h"

#include "platform/settings.h"

#include <cstring>

namespace engine {

using namespace ntx;

namespace {

// Pages written to the new file as they are made, in a buffer of 256
// pages: they are made one after another, at the end of the file.
struct PageWriter {
    static constexpr int kPages = 256;
    File& file;
    int64_t next;  // offset of the next page
    std::vector<char> buf;  // grows to kPages pages at the most
    int used = 0;  // pages in the buffer
    bool ok = true;
    bool tooLarge = false;

    PageWriter(File& f, int64_t start) : file(f), next(start) {}
    // A zeroed page at the end; nullptr once the file would pass 4 GiB.
    char* add(uint32_t* off) {
        if (next + kPageSize > int64_t(UINT32_MAX)) {
            ok = false;
            tooLarge = true;
            return nullptr;
        }
        if (used == kPages) flush();
        *off = uint32_t(next);
        next += kPageSize;
        if (buf.size() < size_t(used + 1) * kPageSize) buf.resize(size_t(used + 1) * kPageSize);
        char* page = buf.data() + size_t(used++) * kPageSize;
        std::memset(page, 0, kPageSize);
        return page;
    }
    bool flush() {
        if (ok && used) ok = file.writeAt(next - int64_t(used) * kPageSize, buf.data(), int64_t(used) * kPageSize);
        used = 0;
        return ok;
    }
};

// Builds the tree of one order bottom-up, one level at a time; answers the
// root's offset. Items are positions in the sorted keys (all of them in turn
// when `items` is null); a level's left children are all 0 when `lefts` is
// null (the leaves).
struct TreeBuilder {
    const NtxOrder& o;
    const SortedKeys& k;
    PageWriter& out;
    QByteArray itemTable;  // the table of item offsets, the same on every page

    TreeBuilder(const NtxOrder& order, const SortedKeys& keys, PageWriter& w) : o(order), k(keys), out(w) {
        itemTable.resize(2 * (o.maxItems + 1));
        for (int j = 0; j <= o.maxItems; ++j) put16(itemTable.data() + 2 * j, uint32_t(itemOffset(o, j)));
    }

    // n items with their left children, and the rightmost child.
    uint32_t page(const uint32_t* items, size_t from, const uint32_t* lefts, size_t n, uint32_t right) {
        uint32_t off = 0;
        char* p = out.add(&off);
        if (!p) return 0;
        put16(p, uint32_t(n));
        std::memcpy(p + 2, itemTable.constData(), size_t(itemTable.size()));
        char* it = p + itemOffset(o, 0);
        const size_t size = size_t(o.keySize);
        for (size_t j = 0; j < n; ++j, it += o.itemSize) {
            const size_t item = items ? items[from + j] : from + j;
            put32(it, lefts ? lefts[from + j] : 0);
            put32(it + 4, k.recno(item));
            std::memcpy(it + 8, k.key(item), size);
        }
        put32(it, right);
        return off;
    }
    uint32_t level(const uint32_t* items, const uint32_t* lefts, size_t n, uint32_t last) {
        const size_t m = size_t(o.maxItems);
        if (n <= m) return page(items, 0, lefts, n, last);
        const size_t groups = (n + 1 + m) / (m + 1);  // ceil((n + 1) / (m + 1))
        const size_t inGroups = n - (groups - 1);
        std::vector<uint32_t> upItems, upLefts;
        upItems.reserve(groups);
        upLefts.reserve(groups);
        size_t pos = 0;
        uint32_t lastPage = 0;
        for (size_t g = 0; g < groups && out.ok; ++g) {
            const size_t size = inGroups / groups + (g < inGroups % groups ? 1 : 0);
            const size_t from = pos;
            pos += size;
            const uint32_t right = g + 1 < groups ? (lefts ? lefts[pos] : 0) : last;
            const uint32_t off = page(items, from, lefts, size, right);
            if (g + 1 < groups) {
                upItems.push_back(items ? items[pos] : uint32_t(pos));
                upLefts.push_back(off);
                ++pos;
            } else {
                lastPage = off;
            }
        }
        if (!out.ok) return 0;
        return level(upItems.data(), upLefts.data(), upItems.size(), lastPage);
    }
};

// Copies the kept bag into the new file, in pieces of 64 KiB (one buffer
// of the heap, as in forEachRecord).
bool copyKept(const KeptBag& kept, File& to) {
    QByteArray piece;
    for (int64_t at = 0; at < kept.size; at += piece.size()) {
        piece.resize(int(std::min<int64_t>(1 << 16, kept.size - at)));
        if (kept.file->readAt(at, piece.data(), piece.size()) != piece.size() ||
            !to.writeAt(at, piece.constData(), piece.size()))
            return false;
    }
    return true;
}

}  // namespace

bool NtxBag::write(const QString& path, const DbfLayout& layout, const std::vector<OrderSpec>& specs,
                   const std::vector<SortedKeys>& entries, QString* why, const KeptBag* kept) {
    const size_t keep = kept ? specs.size() - 1 : 0;
    if (specs.empty() || specs.size() > size_t(kMaxOrdersPerBag) || entries.size() != specs.size() - keep) {
        *why = "bad number of orders";
        return false;
    }
    std::vector<uint32_t> heads;
    uint32_t counter = 1;
    QByteArray first;  // the kept bag's first page, its directory updated
    if (keep) {
        // The kept bag's directory names its orders' headers.
        first = kept->first;
        const char* d = first.constData() + kDirectoryOffset;
        if (first.size() != kPageSize || kept->size < kPageSize || std::memcmp(d, kDirMagic, 4) != 0 ||
            le16(d + 8) != keep) {
            *why = "the bag's orders cannot be kept";
            return false;
        }
        counter = le32(d + 4) + 1;
        for (size_t i = 0; i < keep; ++i) heads.push_back(le32(d + 12 + 4 * int(i)));
    }
    std::vector<std::unique_ptr<NtxOrder>> orders;
    for (size_t i = keep; i < specs.size(); ++i) {
        auto o = std::make_unique<NtxOrder>();
        if (!prepare(specs[i], layout, o.get(), why)) return false;
        orders.push_back(std::move(o));
    }
    // A new file under a temporary name, then put in place in one step; it
    // stays open (its maker's lock held) until it is in place.
    FileSystem& fs = fileSystem();
    QString tmp;
    auto f = createTemporary(path, &tmp, why);
    if (!f) return false;
    // Removed by name while its maker's lock still holds it.
    auto failed = [&](const QString& reason) {
        *why = reason;
        fs.remove(tmp);
        f.reset();
        return false;
    };
    // Kept pages stay where they are; new header pages and trees follow.
    const int64_t start = keep ? (kept->size + kPageSize - 1) / kPageSize * kPageSize : 0;
    if (keep && !copyKept(*kept, *f)) return failed(QString("%1: cannot copy the bag's orders").arg(path));
    QByteArray headers(int(orders.size()) * kPageSize, '\0');
    PageWriter out(*f, start + int64_t(headers.size()));
    for (size_t i = 0; i < orders.size(); ++i) {
        NtxOrder& o = *orders[i];
        const SortedKeys& k = entries[i];
        o.headerOffset = uint32_t(start + int64_t(i) * kPageSize);
        heads.push_back(o.headerOffset);
        TreeBuilder tb(o, k, out);
        if (o.unique) {
            // Unique orders keep the first record of each key.
            std::vector<uint32_t> items;
            for (size_t j = 0; j < k.size(); ++j) {
                if (!items.empty() && o.compareKeys(k.key(items.back()), k.key(j), o.keySize) == 0) continue;
                items.push_back(uint32_t(j));
            }
            o.root = tb.level(items.data(), nullptr, items.size(), 0);
        } else {
            o.root = tb.level(nullptr, nullptr, k.size(), 0);
        }
    }
    if (!out.flush())
        return failed(out.tooLarge ? QString("%1: the orders need more than 4 GiB").arg(path)
                                   : QString("%1: write failed").arg(path));
    for (size_t i = 0; i < orders.size(); ++i) {
        char* h = headers.data() + int(i) * kPageSize;
        writeHeader(*orders[i], counter, 0, h);
        if (!keep && i == 0) writeDirectory(heads, counter, h);
    }
    if (keep) {
        put16(first.data() + 2, counter & 0xFFFF);
        writeDirectory(heads, counter, first.data());
    }
    // With durable commits synced before the rename, so that the name never
    // stands on unwritten pages after a crash of the system.
    const bool durable = platform::settings().durableCommit;
    if (!f->writeAt(start, headers.constData(), headers.size()) ||
        (keep && !f->writeAt(0, first.constData(), first.size())) || (durable && !f->sync()))
        return failed(QString("%1: write failed").arg(path));
    int err = 0;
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
    if (durable) fs.syncDir(path);
    return true;
}

}  // namespace engine
