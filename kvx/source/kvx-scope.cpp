/*
 * Keeps one stack of open scopes for the whole program. Each entry holds an increasing id and a
 * guarded pointer to its object. A guard pushes its entry when it is made and erases the entry
 * with its own id when it is destroyed. Lookups count levels down from the top.
 */
#include "kvx/source/kvx-scope.h"

#include "kvx/source/kvx-qobj.h"

#include <QPointer>
#include <algorithm>
#include <vector>

namespace kvx {

namespace {

struct ScopeEntry {
    quint64 id;
    QPointer<QObject> object;
};

std::vector<ScopeEntry>& stack() {
    static std::vector<ScopeEntry> s;
    return s;
}

quint64 g_nextId = 0;

}  // namespace

ObjectScope::ObjectScope(QObject* object) : m_id(++g_nextId) { stack().push_back({m_id, QPointer<QObject>(object)}); }

ObjectScope::~ObjectScope() {
    // Normally the last entry; a guard closed out of order removes only itself.
    auto& s = stack();
    const auto it = std::find_if(s.rbegin(), s.rend(), [this](const ScopeEntry& e) { return e.id == m_id; });
    // std::next(it).base() turns the reverse iterator into the forward iterator for the same
    // entry, which erase needs.
    if (it != s.rend()) s.erase(std::next(it).base());
}

QObject* scopeObject(int level) {
    const auto& s = stack();
    if (level < 0 || static_cast<size_t>(level) >= s.size()) return nullptr;
    return s[s.size() - 1 - static_cast<size_t>(level)].object.data();
}

}  // namespace kvx

kvx_qobj* KVX_QWITH(int level) { return kvx::frameworkObject(kvx::scopeObject(level)); }
