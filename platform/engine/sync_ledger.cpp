#include "platform/engine/sync_ledger.h"

#include "platform/settings.h"

#include <algorithm>

namespace engine {

namespace {

template <class List>
auto find(List& files, const File* file) {
    return std::find_if(files.begin(), files.end(), [file](const auto& f) { return f.get() == file; });
}

}  // namespace

void SyncLedger::written(const std::shared_ptr<File>& file) {
    if (file && find(m_files, file.get()) == m_files.end()) m_files.push_back(file);
}

bool SyncLedger::pending(const File* file) const { return find(m_files, file) != m_files.end(); }

bool SyncLedger::sync(const File* file) {
    const auto it = find(m_files, file);
    if (it == m_files.end()) return true;
    if (!(*it)->sync()) return false;
    m_files.erase(it);
    return true;
}

void SyncLedger::forget(const File* file) {
    const auto it = find(m_files, file);
    if (it != m_files.end()) m_files.erase(it);
    reopened(file);
}

bool SyncLedger::closing(File& file, bool locked) {
    if (!pending(&file)) return false;
    if (deferring()) {
        if (locked) file.unlock(0, 0);
        if (std::find(m_closed.begin(), m_closed.end(), &file) == m_closed.end()) m_closed.push_back(&file);
        return true;
    }
    forget(&file);
    return false;
}

bool SyncLedger::end(int* err) {
    if (m_depth > 0 && --m_depth > 0) return true;
    // In order; after a refused sync the later files are not synced (that
    // would put them on the disk before an earlier one). A file some work
    // area still has open stays noted for its next commit; the others close.
    // Without durable commits nothing is synced.
    const bool durable = platform::settings().durableCommit;
    std::vector<std::shared_ptr<File>> files;
    files.swap(m_files);
    std::vector<const File*> closed;
    closed.swap(m_closed);
    bool refused = false;
    for (auto& f : files) {
        if (durable && !refused) {
            if (f->sync()) continue;
            refused = true;
            if (err) *err = f->lastErrno();
        }
        // A file kept for its next open is closed all the same.
        if (f.use_count() > 1 && std::find(closed.begin(), closed.end(), f.get()) == closed.end())
            m_files.push_back(f);
    }
    return !refused;
}

void SyncLedger::reopened(const File* file) {
    m_closed.erase(std::remove(m_closed.begin(), m_closed.end(), file), m_closed.end());
}

SyncLedger& syncLedger() {
    // Never destroyed: work areas still open as the process ends close after
    // every other static.
    static SyncLedger* const ledger = new SyncLedger;
    return *ledger;
}

}  // namespace engine
