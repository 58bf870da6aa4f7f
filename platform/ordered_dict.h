// Dictionary of text keys that keeps the order of insertion (or key order on
// request) and compares keys without regard to letter case unless asked.
// Used by the property store, the settings table and the dictionary class.
//
// Switching from case-sensitive to case-insensitive keys can make two keys
// collide: the rule of setting a key applies (the later value replaces the
// earlier one and the first key keeps its place and spelling).
#pragma once

#include "platform/value.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace platform {

class OrderedDict {
public:
    explicit OrderedDict(bool caseMatch = false, bool keepOrder = true);

    bool caseMatch() const { return m_caseMatch; }
    void setCaseMatch(bool on);
    bool keepOrder() const { return m_keepOrder; }
    // Off: entries are held in key order from now on.
    void setKeepOrder(bool on);

    int size() const { return static_cast<int>(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    // 0-based position of the key, -1 when absent.
    int indexOf(const QString& key) const;
    // The value under the key, or `def` when absent.
    Value value(const QString& key, const Value& def) const;
    Value value(const QString& key) const;
    // Pointer to the stored value (nullptr when absent); valid until the next change.
    Value* find(const QString& key);
    const Value* find(const QString& key) const;
    // Adds the key (at the end, or at its key position) or replaces its value.
    void set(const QString& key, const Value& v);
    bool remove(const QString& key);
    void clear();

    const QString& keyAt(int i) const;
    const Value& valueAt(int i) const;
    Value& valueAt(int i);
    QStringList keys() const;

    // Sorts the entries by key (case ignored unless keys match case).
    void sortByKey();
    // A copy whose nested lists and dictionaries are copies too.
    OrderedDict deepCopy() const;

private:
    QString norm(const QString& key) const { return m_caseMatch ? key : key.toUpper(); }
    void rebuildIndex();
    int keyOrderPosition(const QString& key) const;
    bool keyLess(const QString& a, const QString& b) const;

    bool m_caseMatch;
    bool m_keepOrder;
    std::vector<std::pair<QString, Value>> m_entries;
    QHash<QString, int> m_index;
};

}  // namespace platform
