// Record, file and append locks of a work area, and appending.
#include "platform/engine/work_area.h"

#include <algorithm>

#include "platform/runtime_error.h"
#include "platform/settings.h"

namespace engine {

using platform::Date;

namespace {

// Generic 40: the handler raises the network-error flag and answers false.
void raiseAppendError(const QString& path, const char* description) {
    platform::ErrorRecord e;
    e.genCode = platform::gencode::kAppendLock;
    e.subSystem = "DBFNTX";
    e.subCode = 1024;
    e.description = description;
    e.operation = "APPEND";
    e.fileName = path;
    e.canDefault = true;
    platform::raiseError(e);
}

}  // namespace


bool AreaImpl::lockRecord(int64_t recno) {
    if (!counted(recno)) return fail(QString("record %1 out of range").arg(recno));
    if (m_fileLock || m_locks.count(recno)) return true;
    if (m_shared && !m_file->tryLock(kLockBase + recno, 1, LockKind::Write))
        return fail(QString("record %1 is locked elsewhere").arg(recno));
    m_locks.insert(recno);
    // Read the record again now that nobody else can change it.
    if (recno == m_recno && !m_eof && !m_dirty) load(recno);
    return true;
}

bool AreaImpl::unlockRecord(int64_t recno) {
    if (!m_locks.count(recno)) return false;
    if (recno == m_recno && !flush()) return false;
    if (m_shared) m_file->unlock(kLockBase + recno, 1);
    m_locks.erase(recno);
    return true;
}

void AreaImpl::unlockAll() {
    flush();
    if (m_shared) {
        for (int64_t r : m_locks) m_file->unlock(kLockBase + r, 1);
        if (m_fileLock) m_file->unlock(kFileLockStart, kFileLockLength);
    }
    m_locks.clear();
    m_fileLock = false;
}

bool AreaImpl::lockFile() {
    if (m_fileLock) return true;
    if (!flush()) return false;
    if (m_shared) {
        for (int64_t r : m_locks) m_file->unlock(kLockBase + r, 1);
        m_locks.clear();
        if (!m_file->tryLock(kFileLockStart, kFileLockLength, LockKind::Write))
            return fail("another work area holds a lock in the table");
    }
    m_locks.clear();
    m_fileLock = true;
    if (!m_eof) load(m_recno);
    return true;
}

bool AreaImpl::takeAppendLockWithin(int waitMs) {
    if (m_appendLock) return true;
    if (m_shared && !lockWithin(*m_file, kLockBase, 1, LockKind::Write, std::max(0, waitMs)))
        return fail("the append lock is held elsewhere");
    m_appendLock = true;
    return true;
}

void AreaImpl::releaseAppendLock() {
    if (!m_appendLock) return;
    // A new record not yet written keeps its number through this lock until
    // it is written.
    if (m_unwritten) {
        m_appendOwed = true;
        if (!flush() || !m_appendLock) return;
    }
    dropAppendLock();
}

void AreaImpl::dropAppendLock() {
    if (m_shared) m_file->unlock(kLockBase, 1);
    m_appendLock = false;
    m_appendOwed = false;
}

bool AreaImpl::appendRecord(bool releaseOtherLocks, bool deferred) {
    platform::setNetErr(false);
    if (!flush()) return false;
    if (m_readOnly) return fail("opened read-only");
    if (releaseOtherLocks && !m_fileLock) {
        for (int64_t r : m_locks)
            if (m_shared) m_file->unlock(kLockBase + r, 1);
        m_locks.clear();
    }
    const bool heldBefore = m_appendLock;
    if (!takeAppendLock()) {
        raiseAppendError(m_path, "Append lock failed");
        return false;
    }
    auto release = [&] {
        if (!heldBefore) releaseAppendLock();
    };
    const int64_t recno = int64_t(refreshCount()) + 1;
    if (recno > kMaxRecords) {
        release();
        return fail("the table is full");
    }
    if (m_shared && !m_fileLock && !m_file->tryLock(kLockBase + recno, 1, LockKind::Write)) {
        release();
        fail(QString("record %1 is locked elsewhere").arg(recno));
        raiseAppendError(m_path, "Lock of the new record refused");
        platform::setNetErr(true);
        return false;
    }
    if (deferred) {
        // Nothing is written yet: the values come first (writeNew).
        m_appendOwed = !heldBefore;
        m_unwritten = true;
    } else {
        forgetChunk(recno);
        Tail tail;
        QString why;
        const bool written = writePast(recno, blankRecord(m_layout), &tail, &why);
        if (written && !writeCount(recno)) {
            why = ioError("cannot write the record count", m_path, m_file->lastErrno());
            cutBack(recno, tail);
        }
        if (!why.isEmpty()) {
            if (m_shared && !m_fileLock) m_file->unlock(kLockBase + recno, 1);
            release();
            return fail(why);
        }
        release();
        m_touched = true;
    }
    m_layout.recordCount = uint32_t(recno);
    if (!m_fileLock) m_locks.insert(recno);
    m_recno = recno;
    m_rec = m_orig = blankRecord(m_layout);
    m_eof = m_bof = m_found = false;
    m_pendingNew = true;
    m_atValid = false;
    m_dirty = true;
    return true;
}

// A new record written by the commit after appendDeferred: its bytes past
// the count, then its entries, bag by bag, then the header's count that
// makes it live, under every index lock the caller took (released here):
// no reader meets the record without its entries, nor, under the lock, an
// entry past the count. The append lock is held throughout. A refusal takes
// back what was written (the entries from the bags that took them, the
// bytes past the count), so the table and its bags are as before, and the
// record still waits; the reason is the first failure's (and the roll-back's,
// when it failed too: its entries then stay past the count, which every
// reader raises). A crash leaves
// bytes past the count and maybe entries past it, both found at the start
// check.
bool AreaImpl::writeNew(const BagChanges& work) {
    Tail tail;
    QString err;
    const bool written = writePast(m_recno, m_rec, &tail, &err);
    bool damaged = false;
    const size_t took = written ? writeNewEntries(work, &err, &damaged) : 0;  // the bags that wrote the entries
    if (err.isEmpty() && !writeCount(m_recno))
        err = ioError("cannot write the record count", m_path, m_file->lastErrno());
    if (!err.isEmpty()) {
        takeBackNewEntries(work, took, &err);
        if (written) cutBack(m_recno, tail);
    }
    for (auto& w : work) w.first->end();
    if (!err.isEmpty()) return fail(err);
    m_touched = true;
    m_unwritten = false;
    if (m_appendOwed) dropAppendLock();
    return true;
}

// Writes a record and the end-of-file mark after it past the header's
// count, keeping in *tail what lay where they go; a refused write is taken
// back (cutBack) with its reason in *why. The record is not live yet.
bool AreaImpl::writePast(int64_t recno, const QByteArray& rec, Tail* tail, QString* why) {
    const int64_t at = recordOffset(recno);
    QByteArray bytes = rec;
    bytes.append(kFileEnd);
    // One read tells both what is overwritten and, when it stops short,
    // where the file ended.
    tail->bytes.resize(bytes.size());
    const int64_t got = m_file->readAt(at, tail->bytes.data(), tail->bytes.size());
    if (got < 0) {
        *why = ioError("cannot read the end of the table", m_path, m_file->lastErrno());
        return false;
    }
    tail->bytes.resize(int(got));
    tail->size = got < bytes.size() ? at + got : -1;
    noteWritten();
    if (m_file->writeAt(at, bytes.constData(), bytes.size())) return true;
    *why = ioError(QString("cannot write record %1").arg(recno), m_path, m_file->lastErrno());
    cutBack(recno, *tail);
    return false;
}

// Puts back what lay past the count before writePast: the file cut back to
// its old size first when the write made it longer (which frees the room a
// full disk lacks), then the bytes overwritten, the end-of-file mark among
// them.
void AreaImpl::cutBack(int64_t recno, const Tail& tail) {
    forgetChunk(recno);
    if ((tail.size < 0 || m_file->truncate(tail.size)) && !tail.bytes.isEmpty())
        m_file->writeAt(recordOffset(recno), tail.bytes.constData(), tail.bytes.size());
}

// The header's date and the count that makes record recno live, in one write.
bool AreaImpl::writeCount(int64_t recno) {
    DbfLayout next = m_layout;
    next.recordCount = uint32_t(recno);
    next.lastUpdate = Date::today();
    const QByteArray head = headerCountBytes(next);
    if (!m_file->writeAt(1, head.constData(), 7)) return false;
    m_dateOnDisk = next.lastUpdate;
    return true;
}

// The appended record not yet written is given up: its number, its lock and
// the append lock taken for it go back.
void AreaImpl::giveUpNew() {
    const int64_t recno = int64_t(m_layout.recordCount);
    m_layout.recordCount = uint32_t(recno - 1);
    if (m_locks.erase(recno) && m_shared) m_file->unlock(kLockBase + recno, 1);
    m_unwritten = false;
    m_pendingNew = false;
    m_dirty = false;
    if (m_appendOwed) dropAppendLock();
}

bool AreaImpl::withdrawAppend() {
    if (!m_unwritten) return false;  // nothing waits: lastError() keeps what failed before
    giveUpNew();
    toEof();
    return true;
}
}  // namespace engine
