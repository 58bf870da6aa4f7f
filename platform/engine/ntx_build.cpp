// Building a whole NTX bag bottom-up from sorted entries, written to a new
// file and renamed into place.
#include "platform/engine/ntx_format.h"

#include "platform/settings.h"

#include <cstring>
#include <unistd.h>

namespace engine {

using namespace ntx;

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
