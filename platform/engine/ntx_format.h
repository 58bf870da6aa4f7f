// The NTX byte layout shared by the bag's reader, its tree edits and the
// bulk builder: little-endian fields, header and directory writing, key shape
// (doc/table-formats.md). Internal to the engine.
#pragma once

#include "platform/engine/byte_order.h"
#include "platform/engine/ntx_index.h"

#include <cstdint>
#include <vector>

namespace engine::ntx {

// The order directory's magic. A bag with the older magic keeps numeric keys
// in a binary form and is rebuilt.
constexpr const char kDirMagic[4] = {'Q', '7', 'O', 'N'};
constexpr const char kOldDirMagic[4] = {'Q', '7', 'O', 'D'};
constexpr int kMaxDepth = 40;
// The signature of an order header (a for-condition does not change it).
constexpr uint16_t kSignature = 0x0006;

// A NUL-terminated text field of a header.
QString textField(const char* p, int max);
int maxItemsFor(int itemSize);
// Offset of item slot j within a page written by this engine.
int itemOffset(const NtxOrder& o, int j);
// Fills the derived sizes of an order from its compiled key.
bool setKeyShape(NtxOrder& o, QString* why);
bool compileOrder(NtxOrder& o, const DbfLayout& layout, QString* why);
void writeHeader(const NtxOrder& o, uint32_t counter, uint32_t freeHead, char* h);
void writeDirectory(const std::vector<uint32_t>& headers, uint32_t counter, char* page0);
// The first item of a page for which goesAfter(key, recno) holds (n when none).
template <class Page, class Pred>
int firstAfter(const Page& p, int keySize, Pred goesAfter) {
    int lo = 0, hi = p.n;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (goesAfter(p.key(mid, keySize), p.rec[size_t(mid)])) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

}  // namespace engine::ntx
