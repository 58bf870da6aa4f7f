// What a closed table or bag leaves for its next open in this process: its
// open file and what was read of it, holding no lock. A few are kept, the
// least recently closed let go first; the open that takes one checks it
// against the file the name stands for now. A child process forked from
// this one never takes what this one kept: its locks would be ours (a lock
// belongs to the open file, which the fork shares).
#pragma once

#include "platform/engine/file_io.h"

#include <QString>
#include <list>
#include <memory>
#include <unistd.h>
#include <utility>

namespace engine {

// This process's id: asked of the system once, and again in a child after a
// fork.
pid_t selfPid();

template <class Handle>
class KeptPool {
public:
    explicit KeptPool(size_t max) : m_max(max) {}
    void keep(const QString& key, Handle h) {
        m_items.push_front({selfPid(), key, std::move(h)});
        if (m_items.size() > m_max) m_items.pop_back();
    }
    // The one this process kept under the key, taken out; an empty handle
    // when none. What a parent process kept is let go.
    Handle take(const QString& key) {
        const pid_t self = selfPid();
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (it->pid != self) {
                it = m_items.erase(it);
                continue;
            }
            if (it->key != key) {
                ++it;
                continue;
            }
            Handle h = std::move(it->handle);
            m_items.erase(it);
            return h;
        }
        return Handle();
    }
    void clear() { m_items.clear(); }

private:
    struct Item {
        pid_t pid;
        QString key;
        Handle handle;
    };
    size_t m_max;
    std::list<Item> m_items;
};

// The files of closed tables (the bags keep theirs).
KeptPool<std::shared_ptr<File>>& keptTableFiles();

// Lets go of every table and bag kept (when another file system is
// installed: what is kept belongs to the one before).
void dropKept();

}  // namespace engine
