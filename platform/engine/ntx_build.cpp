// Building a whole NTX bag bottom-up from sorted entries, written to a new
// file and renamed into place.
#include "platform/engine/ntx_format.h"

#include "platform/settings.h"

#include <cstring>
#include <unistd.h>

namespace engine {

using namespace ntx;

namespace {

// Builds the tree of one order bottom-up, one level at a time, appending its
// pages to the file image; answers the root's offset. Items are positions in
// the sorted keys.
struct TreeBuilder {
    const NtxOrder& o;
    const SortedKeys& k;
    QByteArray& file;  // whole file image being built

    uint32_t newPage() {
        const uint32_t off = uint32_t(file.size());
        file.resize(file.size() + kPageSize);
        std::memset(file.data() + off, 0, kPageSize);
        return off;
    }
    // n items with their left children, and the rightmost child.
    void writePage(uint32_t off, const uint32_t* items, const uint32_t* lefts, size_t n, uint32_t right) {
        char* out = file.data() + off;
        put16(out, uint32_t(n));
        const int first = itemOffset(o, 0);
        for (int j = 0; j <= o.maxItems; ++j) put16(out + 2 + 2 * j, uint32_t(first + j * o.itemSize));
        for (size_t j = 0; j <= n; ++j) {
            char* it = out + first + int(j) * o.itemSize;
            put32(it, j < n ? lefts[j] : right);
            if (j < n) {
                put32(it + 4, k.recnos[items[j]]);
                std::memcpy(it + 8, k.key(items[j]), size_t(o.keySize));
            }
        }
    }
    // items[i] has left child lefts[i]; `last` is the rightmost child.
    uint32_t level(const std::vector<uint32_t>& items, const std::vector<uint32_t>& lefts, uint32_t last) {
        const size_t n = items.size();
        const size_t m = size_t(o.maxItems);
        if (n <= m) {
            const uint32_t off = newPage();
            writePage(off, items.data(), lefts.data(), n, last);
            return off;
        }
        const size_t groups = (n + 1 + m) / (m + 1);  // ceil((n + 1) / (m + 1))
        const size_t inGroups = n - (groups - 1);
        std::vector<uint32_t> upItems, upLefts;
        upItems.reserve(groups);
        upLefts.reserve(groups);
        size_t pos = 0;
        uint32_t lastPage = 0;
        for (size_t g = 0; g < groups; ++g) {
            const size_t size = inGroups / groups + (g < inGroups % groups ? 1 : 0);
            const size_t from = pos;
            pos += size;
            const uint32_t right = g + 1 < groups ? lefts[pos] : last;
            const uint32_t off = newPage();
            writePage(off, items.data() + from, lefts.data() + from, size, right);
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
                   const std::vector<SortedKeys>& entries, QString* why, const QByteArray& kept) {
    const size_t keep = kept.isEmpty() ? 0 : specs.size() - 1;
    if (specs.empty() || specs.size() > size_t(kMaxOrdersPerBag) || entries.size() != specs.size() - keep) {
        *why = "bad number of orders";
        return false;
    }
    std::vector<uint32_t> heads;
    uint32_t counter = 1;
    if (keep) {
        // The kept bag's directory names its orders' headers.
        const char* d = kept.constData() + kDirectoryOffset;
        if (kept.size() < kPageSize || std::memcmp(d, kDirMagic, 4) != 0 || le16(d + 8) != keep) {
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
    // Kept pages stay where they are; new header pages and trees follow.
    const int64_t start = (int64_t(kept.size()) + kPageSize - 1) / kPageSize * kPageSize;
    int64_t pages = start / kPageSize + int64_t(orders.size());
    for (size_t i = 0; i < orders.size(); ++i)
        pages += int64_t(entries[i].size()) / std::max(1, orders[i]->maxItems / 2) + 1;
    QByteArray file;
    file.reserve(int(std::min<int64_t>(pages * kPageSize, 1 << 30)));
    file = kept;
    file.resize(int(start + int64_t(orders.size()) * kPageSize));
    std::memset(file.data() + kept.size(), 0, size_t(file.size() - kept.size()));
    for (size_t i = 0; i < orders.size(); ++i) {
        NtxOrder& o = *orders[i];
        const SortedKeys& k = entries[i];
        o.headerOffset = uint32_t(start + int64_t(i) * kPageSize);
        heads.push_back(o.headerOffset);
        std::vector<uint32_t> items;
        items.reserve(k.size());
        for (size_t j = 0; j < k.size(); ++j) {
            // Unique orders keep the first record of each key.
            if (o.unique && !items.empty() && o.compareKeys(k.key(items.back()), k.key(j), o.keySize) == 0) continue;
            items.push_back(uint32_t(j));
        }
        TreeBuilder tb{o, k, file};
        o.root = tb.level(items, std::vector<uint32_t>(items.size(), 0), 0);
    }
    for (size_t i = 0; i < orders.size(); ++i) {
        const bool first = keep == 0 && i == 0;
        writeHeader(*orders[i], counter, 0, file.data() + orders[i]->headerOffset);
        if (first) writeDirectory(heads, counter, file.data());
    }
    if (keep) {
        put16(file.data() + 2, counter & 0xFFFF);
        writeDirectory(heads, counter, file.data());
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
    // Synced before the rename, so that the name never stands on unwritten pages.
    if (!f->writeAt(0, file.constData(), file.size()) || !f->sync()) {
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
    fs.syncDir(path);
    return true;
}

}  // namespace engine
