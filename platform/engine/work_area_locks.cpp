// Record, file and append locks of a work area, and appending.
#include "platform/engine/work_area.h"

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

bool AreaImpl::takeAppendLock() {
    if (m_appendLock) return true;
    if (m_shared && !lockWithin(*m_file, kLockBase, 1, LockKind::Write, appendWaitMs()))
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
        if (!writeNewRecord(recno, blankRecord(m_layout))) {
            if (m_shared && !m_fileLock) m_file->unlock(kLockBase + recno, 1);
            release();
            return fail("cannot write the new record");
        }
        noteWritten();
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

// A new record with the end-of-file mark after it, then the header's count
// and date, which make it live: a crash in between leaves bytes past the
// count, which the start check cuts away.
bool AreaImpl::writeNewRecord(int64_t recno, const QByteArray& rec) {
    QByteArray bytes = rec;
    bytes.append(kFileEnd);
    DbfLayout next = m_layout;
    next.recordCount = uint32_t(recno);
    next.lastUpdate = Date::today();
    const QByteArray head = headerCountBytes(next);
    if (!m_file->writeAt(recordOffset(recno), bytes.constData(), bytes.size()) ||
        !m_file->writeAt(1, head.constData(), 7))
        return false;
    m_dateOnDisk = next.lastUpdate;
    return true;
}

// The record appendDeferred made, with its values: never a blank live record.
bool AreaImpl::writeNew() {
    if (!writeNewRecord(m_recno, m_rec)) return false;
    m_unwritten = false;
    if (m_appendOwed) dropAppendLock();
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
    if (!m_unwritten) return fail("no appended record waits to be written");
    giveUpNew();
    toEof();
    return true;
}
}  // namespace engine
