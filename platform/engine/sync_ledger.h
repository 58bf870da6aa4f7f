// The files written and not yet synced, in the order they were first
// written; they are synced only with settings().durableCommit. Outside a
// batch a commit syncs the files of its own work area at once and a close
// syncs what is left of them (AreaImpl::finish). Inside a batch the syncs wait
// for the batch's end, which syncs every file noted, in that order, also the
// files of work areas closed meanwhile: the ledger keeps such a file open
// (its locks released at the close, as always) until it is synced.
#pragma once

#include "platform/engine/file_io.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace engine {

class SyncLedger {
public:
    // Notes a write to the file (once; the first write fixes its place).
    void written(const std::shared_ptr<File>& file);
    bool pending(const File* file) const;
    // Syncs the file when it is noted; false when the disk refused (it stays
    // noted).
    bool sync(const File* file);
    // A file given up whose bytes no longer matter (replaced by a new one).
    void forget(const File* file);
    // Its owner closes the file, having synced it (outside a batch) and
    // answered for a refusal. Inside a batch a noted file keeps open here
    // with every lock released (true: the owner has nothing left to do);
    // otherwise the file is forgotten (false). `locked`: whether the file
    // may hold a lock (a bag's file holds none between calls).
    bool closing(File& file, bool locked = true);
    // A closed file opened again (kept for its next open, see KeptPool): it
    // counts as open again at the batch's end.
    void reopened(const File* file);

    bool deferring() const { return m_depth > 0; }
    void begin() { ++m_depth; }
    // Ends a batch; the outermost end syncs every file noted, in order, and
    // answers false when a sync failed (its errno in *err).
    bool end(int* err = nullptr);

private:
    std::vector<std::shared_ptr<File>> m_files;
    std::vector<const File*> m_closed;  // noted, and closed by their work area
    int m_depth = 0;
};

// The ledger of the process (work areas are used from one thread).
SyncLedger& syncLedger();

}  // namespace engine
