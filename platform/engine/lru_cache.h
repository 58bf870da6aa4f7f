// A cache bounded by bytes that lets go of its least recently used entries
// first, a few at a time, instead of emptying itself whole once full.
#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>

namespace engine {

template <class Key, class Value>
class LruCache {
public:
    explicit LruCache(int64_t maxBytes) : m_maxBytes(maxBytes) {}
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    // The entry, now the most recently used; nullptr when absent.
    Value* find(const Key& k) {
        auto it = m_index.find(k);
        if (it == m_index.end()) return nullptr;
        m_order.splice(m_order.begin(), m_order, it->second);
        return &it->second->value;
    }
    // The entry without marking it used; nullptr when absent.
    Value* peek(const Key& k) {
        auto it = m_index.find(k);
        return it == m_index.end() ? nullptr : &it->second->value;
    }
    bool contains(const Key& k) const { return m_index.count(k) != 0; }

    // Puts (or replaces) an entry that takes the given bytes, as the most
    // recently used. Nothing is evicted here: values stay where they are
    // until erase(), clear() or trim().
    Value& put(const Key& k, Value v, int64_t bytes) {
        erase(k);
        m_order.push_front(Node{k, std::move(v), bytes});
        m_index.emplace(k, m_order.begin());
        m_bytes += bytes;
        return m_order.front().value;
    }
    void erase(const Key& k) {
        auto it = m_index.find(k);
        if (it == m_index.end()) return;
        m_bytes -= it->second->bytes;
        m_order.erase(it->second);
        m_index.erase(it);
    }
    void clear() {
        m_index.clear();
        m_order.clear();
        m_bytes = 0;
    }
    // Evicts the least recently used entries until the rest fit the bound,
    // keeping the keep most recent ones whatever their size.
    void trim(size_t keep = 0) {
        while (m_bytes > m_maxBytes && m_order.size() > keep) {
            const Node& last = m_order.back();
            m_bytes -= last.bytes;
            m_index.erase(last.key);
            m_order.pop_back();
        }
    }

    size_t size() const { return m_order.size(); }
    bool empty() const { return m_order.empty(); }
    int64_t bytes() const { return m_bytes; }
    int64_t maxBytes() const { return m_maxBytes; }

private:
    struct Node {
        Key key;
        Value value;
        int64_t bytes;
    };
    std::list<Node> m_order;  // most recently used first
    std::unordered_map<Key, typename std::list<Node>::iterator> m_index;
    int64_t m_bytes = 0;
    int64_t m_maxBytes;
};

}  // namespace engine
