// The page cache of an index bag: pages found by their place in the file
// through a flat table (page number -> slot), no hashing; a use bit per slot
// and a clock hand decide what goes once the cache holds more pages than
// its bound. A page stays at its place in memory until trim() lets go of
// some page; a slot let go is reused with the storage its value had, and
// slots far beyond the bound (left by a walk over a whole large tree) are
// given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace engine {

template <class Value>
class PageCache {
public:
    PageCache(uint32_t pageSize, size_t maxPages) : m_pageSize(pageSize), m_maxPages(maxPages) {}
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    // The page at a file offset, marked used; nullptr when absent.
    Value* find(uint32_t offset) {
        Slot* s = slotOf(offset);
        if (!s) return nullptr;
        s->used = true;
        return &s->value;
    }
    // The same without marking it used.
    Value* peek(uint32_t offset) {
        Slot* s = slotOf(offset);
        return s ? &s->value : nullptr;
    }
    bool contains(uint32_t offset) const { return slotOf(offset) != nullptr; }

    // The slot for a page, marked used: the one it has, or a slot that
    // still holds whatever its last page left in it (storage to reuse), for
    // the caller to fill whole. Nothing is evicted here.
    Value& put(uint32_t offset) {
        const size_t at = offset / m_pageSize;
        if (at >= m_index.size()) m_index.resize(at + 1, -1);
        if (m_index[at] < 0) {
            if (m_free.empty()) {
                m_index[at] = int32_t(m_slots.size());
                m_slots.emplace_back();
            } else {
                m_index[at] = m_free.back();
                m_free.pop_back();
            }
            ++m_count;
        }
        Slot& s = m_slots[size_t(m_index[at])];
        s.offset = offset;
        s.live = true;
        s.used = true;
        return s.value;
    }
    void erase(uint32_t offset) {
        const size_t at = offset / m_pageSize;
        if (at >= m_index.size() || m_index[at] < 0) return;
        release(m_index[at]);
    }
    void clear() {
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i].live) release(int32_t(i));
    }
    // Lets go of every page and of the storage of every slot.
    void release() {
        m_index = std::vector<int32_t>();
        m_slots = std::deque<Slot>();
        m_free = std::vector<int32_t>();
        m_count = 0;
        m_hand = 0;
    }
    // Lets go of pages not used since the clock hand last passed them until
    // the rest fit the bound; true when any went.
    bool trim() {
        bool any = false;
        while (m_count > m_maxPages) {
            if (m_hand >= m_slots.size()) m_hand = 0;
            Slot& s = m_slots[m_hand];
            if (s.live && !s.used) {
                release(int32_t(m_hand));
                any = true;
            } else {
                s.used = false;
            }
            ++m_hand;
        }
        if (any && m_slots.size() > 2 * m_maxPages) compact();
        return any;
    }

    size_t size() const { return m_count; }
    // Slots held, each with the storage its last page left in it.
    size_t slotCount() const { return m_slots.size(); }
    size_t maxPages() const { return m_maxPages; }

private:
    struct Slot {
        uint32_t offset = 0;
        bool live = false;
        bool used = false;
        Value value{};
    };
    Slot* slotOf(uint32_t offset) const {
        const size_t at = offset / m_pageSize;
        if (at >= m_index.size() || m_index[at] < 0) return nullptr;
        return const_cast<Slot*>(&m_slots[size_t(m_index[at])]);
    }
    // The live slots alone, moved to a new store; the others' storage freed.
    void compact() {
        std::deque<Slot> live;
        for (Slot& s : m_slots)
            if (s.live) {
                m_index[s.offset / m_pageSize] = int32_t(live.size());
                live.push_back(std::move(s));
            }
        m_slots.swap(live);
        m_free.clear();
        m_hand = 0;
    }
    void release(int32_t slot) {
        Slot& s = m_slots[size_t(slot)];
        m_index[s.offset / m_pageSize] = -1;
        s.live = false;
        s.used = false;
        m_free.push_back(slot);
        --m_count;
    }

    uint32_t m_pageSize;
    size_t m_maxPages;
    std::vector<int32_t> m_index;  // page number -> slot, -1 when not cached
    std::deque<Slot> m_slots;      // moved only by compact()
    std::vector<int32_t> m_free;
    size_t m_count = 0;
    size_t m_hand = 0;
};

}  // namespace engine
