/*
 * Entries live in a vector that holds their order and their first spelling. m_index maps each
 * normalized key (upper-cased when case is ignored) to its position. Any step that shifts
 * positions rebuilds the whole index, and key order comes from keyLess, which uses the code page's
 * collation.
 */
#include "platform/ordered_dict.h"

#include "platform/codepage.h"

#include <algorithm>

namespace platform {

OrderedDict::OrderedDict(bool caseMatch, bool keepOrder) : m_caseMatch(caseMatch), m_keepOrder(keepOrder) {}

void OrderedDict::setCaseMatch(bool on) {
    if (on == m_caseMatch) return;
    m_caseMatch = on;
    // Keys that are distinct when case is ignored stay distinct under exact matching, so only the
    // index needs rebuilding.
    if (on) {
        rebuildIndex();
        return;
    }
    // Keys may now collide: the first keeps its place, the later value wins.
    std::vector<std::pair<QString, Value>> old;
    old.swap(m_entries);
    m_index.clear();
    for (auto& e : old) {
        auto it = m_index.constFind(norm(e.first));
        if (it != m_index.constEnd()) {
            // Example: "Name"=1 followed by "NAME"=2 become one entry, spelled "Name" and holding
            // 2.
            m_entries[it.value()].second = e.second;
        } else {
            m_index.insert(norm(e.first), static_cast<int>(m_entries.size()));
            m_entries.push_back(std::move(e));
        }
    }
    // Collation now ignores case, so the key order may have changed.
    if (!m_keepOrder) sortByKey();
}

void OrderedDict::setKeepOrder(bool on) {
    m_keepOrder = on;
    if (!on) sortByKey();
}

int OrderedDict::indexOf(const QString& key) const { return m_index.value(norm(key), -1); }

Value OrderedDict::value(const QString& key, const Value& def) const {
    const int i = indexOf(key);
    return i < 0 ? def : m_entries[i].second;
}

Value OrderedDict::value(const QString& key) const { return value(key, Value()); }

// The pointer points into the vector, so a later insert or erase can move it or make it invalid.
Value* OrderedDict::find(const QString& key) {
    const int i = indexOf(key);
    return i < 0 ? nullptr : &m_entries[i].second;
}

const Value* OrderedDict::find(const QString& key) const {
    const int i = indexOf(key);
    return i < 0 ? nullptr : &m_entries[i].second;
}

void OrderedDict::set(const QString& key, const Value& v) {
    const int i = indexOf(key);
    // An existing key keeps its stored spelling; only its value changes.
    if (i >= 0) {
        m_entries[i].second = v;
        return;
    }
    if (m_keepOrder) {
        m_index.insert(norm(key), static_cast<int>(m_entries.size()));
        m_entries.emplace_back(key, v);
        return;
    }
    const int pos = keyOrderPosition(key);
    m_entries.insert(m_entries.begin() + pos, {key, v});
    // Every position after the insertion shifts, so the index is rebuilt rather than patched.
    rebuildIndex();
}

bool OrderedDict::remove(const QString& key) {
    const int i = indexOf(key);
    if (i < 0) return false;
    m_entries.erase(m_entries.begin() + i);
    rebuildIndex();
    return true;
}

void OrderedDict::clear() {
    m_entries.clear();
    m_index.clear();
}

const QString& OrderedDict::keyAt(int i) const { return m_entries[i].first; }
const Value& OrderedDict::valueAt(int i) const { return m_entries[i].second; }
Value& OrderedDict::valueAt(int i) { return m_entries[i].second; }

QStringList OrderedDict::keys() const {
    QStringList out;
    out.reserve(size());
    for (const auto& e : m_entries) out << e.first;
    return out;
}

bool OrderedDict::keyLess(const QString& a, const QString& b) const {
    const int c = m_caseMatch ? codepage::compare(a, b) : codepage::compareIgnoringCase(a, b);
    return c < 0;
}

void OrderedDict::sortByKey() {
    // The sort is stable, so keys the collation ranks equal keep their relative order.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [this](const auto& x, const auto& y) { return keyLess(x.first, y.first); });
    rebuildIndex();
}

OrderedDict OrderedDict::deepCopy() const {
    // The dictionary copy still shares its nested containers. Passing it through Value::deepCopy
    // lets the copier's memo copy shared and cyclic nesting only once.
    const Value copy = Value::fromDict(std::make_shared<OrderedDict>(*this)).deepCopy();
    return *copy.dictPtr();
}

void OrderedDict::rebuildIndex() {
    m_index.clear();
    for (int i = 0; i < size(); ++i) m_index.insert(norm(m_entries[i].first), i);
}

int OrderedDict::keyOrderPosition(const QString& key) const {
    // upper_bound assumes the entries are already sorted by keyLess.
    auto it = std::upper_bound(m_entries.begin(), m_entries.end(), key,
                               [this](const QString& k, const auto& e) { return keyLess(k, e.first); });
    return static_cast<int>(it - m_entries.begin());
}

}  // namespace platform
