/*
 * Keeps callbacks keyed by a key code and a modifier set, with at most one entry for each pair.
 * set adds, replaces or, given nil, removes an entry. find and callbackOf look it up by a linear
 * search, and remove drops it.
 */
#include "kvx/source/kvx-functionkeys.h"

#include <algorithm>

using platform::Value;

namespace kvx {

const FunctionKeyTable::Entry* FunctionKeyTable::find(int key, int modifiers) const {
    for (const Entry& e : m_entries)
        if (e.key == key && e.modifiers == modifiers) return &e;
    return nullptr;
}

Value FunctionKeyTable::callbackOf(int key, int modifiers) const {
    const Entry* e = find(key, modifiers);
    return e ? e->callback : Value();
}

Value FunctionKeyTable::set(int key, int modifiers, const Value& callback) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.key == key && e.modifiers == modifiers; });
    const Value previous = it != m_entries.end() ? it->callback : Value();
    // A callback that is neither a block nor nil changes nothing, yet the previous callback is
    // still answered.
    if (!callback.isBlock() && !callback.isNil()) return previous;
    if (it == m_entries.end())
        m_entries.push_back(Entry{key, modifiers, callback});
    else if (callback.isNil())
        m_entries.erase(it);
    else
        it->callback = callback;
    return previous;
}

void FunctionKeyTable::remove(int key, int modifiers) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.key == key && e.modifiers == modifiers; });
    if (it != m_entries.end()) m_entries.erase(it);
}

}  // namespace kvx
