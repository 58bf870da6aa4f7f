// kvx::FunctionKeyTable: keys bound to callbacks, searched first to last.
// An entry matches only its exact key code and modifier mask (Qt's values; a
// key of the keypad carries Qt's keypad modifier). An entry may hold no
// callback: it then matches but does nothing.
#pragma once

#include "platform/value.h"

#include <vector>

namespace kvx {

class FunctionKeyTable {
public:
    struct Entry {
        int key = 0;
        int modifiers = 0;
        platform::Value callback;
    };

    // The first entry of that key and those modifiers, or nullptr.
    const Entry* find(int key, int modifiers) const;
    // The entry's callback, or no value; changes nothing.
    platform::Value callbackOf(int key, int modifiers) const;
    // With a callback the entry takes it (a new entry is appended); with no
    // value the entry is removed (with no entry, an inert one is appended).
    // Anything else changes nothing. Answers the previous callback.
    platform::Value set(int key, int modifiers, const platform::Value& callback);
    // Removes the entry of that key and those modifiers, if any.
    void remove(int key, int modifiers);
    void clear() { m_entries.clear(); }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

}  // namespace kvx
