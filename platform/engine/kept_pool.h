// What a closed table or bag leaves for its next open in this process: its
// open file and what was read of it, holding no lock. A few are kept, the
// least recently closed let go first; the open that takes one checks it
// against the file the name stands for now, and every open and close lets go
// of those another process removed or replaced (letGoGone). A child process
// forked from this one never takes what this one kept: its locks would be
// ours (a lock belongs to the open file, which the fork shares).
#pragma once

#include "platform/engine/file_io.h"

#include <QString>
#include <algorithm>
#include <list>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

// The folder part of a path ("" for a bare name).
inline QString folderOf(const QString& path) { return path.left(std::max(0, path.lastIndexOf('/'))); }

template <class Handle>
class KeptPool {
public:
    explicit KeptPool(size_t max) : m_max(max) {}
    // `file`: the handle's open file, which lives as long as the handle;
    // `path`: the name it was opened by; `verified`: the folder's settled
    // stamp (FolderWatch) seen before the name was last found to stand for
    // the file (-1 when none, or when the name is a link).
    void keep(const QString& path, const QString& key, Handle h, File* file, int64_t verified) {
        m_items.push_front({selfPid(), key, path, folderOf(path), std::move(h), file, verified});
        if (m_items.size() > m_max) m_items.pop_back();
    }
    // The one this process kept under the key, taken out, with its verified
    // time in *verified; an empty handle when none. What a parent process
    // kept is let go.
    Handle take(const QString& key, int64_t* verified) {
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
            *verified = it->verified;
            m_items.erase(it);
            return h;
        }
        return Handle();
    }
    // The verified time of what this process keeps under the name; -1 when
    // nothing is kept under it.
    int64_t verifiedAt(const QString& path) const {
        const pid_t self = selfPid();
        for (const Item& i : m_items)
            if (i.pid == self && i.path == path) return i.verified;
        return -1;
    }
    // Adds the folders of what is kept to *out, each once.
    void folders(std::vector<QString>* out) const {
        for (const Item& i : m_items)
            if (std::find(out->begin(), out->end(), i.folder) == out->end()) out->push_back(i.folder);
    }
    // Lets go of what a parent process kept, and of what this one kept in
    // the given folders that no name stands for any more (another process
    // removed it, or put a new file in its place): one fstat each.
    void letGoGone(const std::vector<QString>& changedFolders) {
        const pid_t self = selfPid();
        auto inChanged = [&](const QString& f) {
            return std::find(changedFolders.begin(), changedFolders.end(), f) != changedFolders.end();
        };
        for (auto it = m_items.begin(); it != m_items.end();)
            it = it->pid != self || (inChanged(it->folder) && it->file->gone()) ? m_items.erase(it) : std::next(it);
    }
    void clear() { m_items.clear(); }
    template <class Fn>
    void forEach(Fn fn) const {
        for (const Item& i : m_items) fn(i.handle);
    }

private:
    struct Item {
        pid_t pid;
        QString key;
        QString path;
        QString folder;
        Handle handle;
        File* file;
        int64_t verified;
    };
    size_t m_max;
    std::list<Item> m_items;
};

// Whether the names in a folder may have changed since it last answered for
// the folder: one stat of the folder, whose change time moves with every
// name created, removed or renamed in it. A change time seen soon after it
// was set (within 50 ms; 2 s where it is in whole seconds) may be shared by
// a later change (file systems stamp coarsely), so such a folder counts as
// changed until it settles. The folder is known by its device and inode as
// well: the same text may reach another folder (a relative name after the
// working folder changed, a link or a parent renamed), whose time may be
// the same tick's.
class FolderWatch {
public:
    // True when the names in the folder may have changed since the last
    // look; *settledAt: when settled on a local file system, a stamp that
    // stays the same only while the folder's identity and change time do
    // (never -1); else -1 (a network file system's folder times may come
    // from a cache that lags other machines' changes).
    bool changed(const QString& folder, int64_t* settledAt);

private:
    struct Seen {
        QString folder;
        int64_t changeTime;
        FileId id;
        int64_t stamp;
        bool settled;
        bool local;  // asked once: a folder's time over a network may lag
    };
    std::vector<Seen> m_seen;
    int64_t m_stamps = 0;
};

// The files of closed tables (the bags keep theirs). Never destroyed, like
// the bags' pool, so that nothing the process's end closes meets it gone.
KeptPool<std::shared_ptr<File>>& keptTableFiles();

// Lets go of every table and bag kept (when another file system is
// installed: what is kept belongs to the one before).
void dropKept();
// Lets go of the tables and bags kept whose files another process removed
// or replaced, at every open and close: one stat of each folder they are in,
// and one fstat of each file in a folder that changed. (This engine replaces
// or removes a file only with its exclusive use, so never while it is open
// here; a file another program removes while it is open here is let go at
// the next change of its folder or the next open of its name.)
// `folder` (when given) is looked at in the same pass, kept files there
// or not: answers its settled stamp, -1 when unsettled. A name, not a link,
// in a folder whose settled stamp is the same as before a check that the
// name stood for a file still stands for it (what is asked in place of that
// check when a table's use lock is taken again).
int64_t letGoGoneKept(const QString* folder = nullptr);
// Whether a kept table file or bag stands under the name as of the folder's
// settled stamp `folderTime` (what letGoGoneKept answered just now).
bool keptAndStanding(const QString& path, int64_t folderTime);

// For tests: the bags kept, and the bytes of pages (cached, or noted for
// prefetching) they hold.
struct KeptBagsHeld {
    int bags = 0;
    size_t pageBytes = 0;
};
KeptBagsHeld keptBagsHeld();

}  // namespace engine
