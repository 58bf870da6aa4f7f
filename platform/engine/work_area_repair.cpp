// The start check of a table's records: an append cut short is cut away,
// saved first in a file beside the table, and live records that their writer could
// never have written are marked deleted. The orders are checked afterwards
// (repairOrders).
#include "platform/engine/work_area.h"

#include "platform/date.h"
#include "platform/runtime_error.h"

#include <cerrno>

namespace engine {

// Copies the table's bytes from..to to a new file beside it, synced with its
// folder before anything is cut; false, with the copy removed, when it
// cannot be made whole.
bool AreaImpl::saveCutBytes(int64_t from, int64_t to, QString* savedIn) {
    FileSystem& fs = fileSystem();
    const QString stem = m_path + "." + platform::currentDateTime().toString("yyyyMMdd-hhmmss");
    std::unique_ptr<File> out;
    QString path;
    int err = 0;
    for (int n = 1; !out && n <= 100; ++n) {
        path = n == 1 ? stem + ".cut" : QString("%1-%2.cut").arg(stem).arg(n);
        out = fs.createNew(path, &err);
        if (!out && err != EEXIST) break;
    }
    if (!out) return fail(ioError("cannot create the file for the bytes past the last record", path, err));
    QByteArray chunk;
    bool ok = true;
    for (int64_t at = from; ok && at < to; at += chunk.size()) {
        chunk.resize(int(std::min<int64_t>(to - at, int64_t(1) << 20)));
        ok = m_file->readAt(at, chunk.data(), chunk.size()) == chunk.size() &&
             out->writeAt(at - from, chunk.constData(), chunk.size());
    }
    ok = ok && out->sync() && fs.syncDir(path);
    if (!ok) {
        const QString why = ioError("cannot save the bytes past the last record", path, out->lastErrno());
        out.reset();
        fs.remove(path);
        return fail(why);
    }
    *savedIn = path;
    return true;
}

bool AreaImpl::repairRecords(const QString& refusedWhen, RecordRepair* out, bool lookOnly) {
    if (!lookOnly && (m_shared || m_readOnly)) return fail("checking records needs exclusive use");
    m_chunks.clear();
    // Past the header's count: a record an append wrote before it was cut
    // short, whole or torn, over the end-of-file mark, or records a count
    // lowered by another program no longer holds. They are saved beside the
    // table before they are cut: when that fails nothing is cut.
    const int64_t end = recordOffset(int64_t(m_layout.recordCount) + 1);
    const int64_t size = m_file->size();
    char mark = 0;
    if (size < end) return fail("cannot read the table's size");
    const bool pastCount = size != end + 1 || m_file->readAt(end, &mark, 1) != 1 || mark != kFileEnd;
    if (pastCount && lookOnly) {
        out->cutBytes = size - end;
        out->endMarkRestored = true;
    } else if (pastCount) {
        if (size > end && !saveCutBytes(end, size, &out->savedIn)) return false;
        if (!m_file->truncate(end) || !m_file->writeAt(end, &kFileEnd, 1))
            return fail(ioError("cannot cut the table back to its last record", m_path, m_file->lastErrno()));
        noteWritten();
        out->cutBytes = size - end;
        out->endMarkRestored = true;
    }
    if (refusedWhen.trimmed().isEmpty()) return true;
    QString why;
    const auto refused = Expression::compile(refusedWhen, m_layout, &why);
    if (!refused || refused->type() != 'L')
        return fail(refused ? QString("\"%1\" is not a condition").arg(refusedWhen) : why);
    return forEachRecord([&](const char* rec, int64_t recno) {
        EvalValue v;
        if (rec[0] == '*' || !refused->eval({&m_layout, rec, recno}, &v) || !v.log) return true;
        if (!lookOnly) {
            if (!m_file->writeAt(recordOffset(recno), "*", 1))
                return fail(QString("cannot mark record %1 deleted").arg(recno));
            noteWritten();
        }
        out->refused.push_back(recno);
        return true;
    });
}

namespace {

// The check of a table's records in an area of its own: exclusive and
// mending, or shared and only looking.
RecordRepair checkRecords(const QString& table, const QString& refusedWhen, bool lookOnly) {
    RecordRepair result;
    const int previous = currentArea();
    static int serial = 0;
    const QString alias = QString("__RECORDCHECK%1").arg(++serial);
    {
        platform::ErrorTrap trap;  // a refused or damaged open is an answer here
        if (!open(true, table, alias, lookOnly, lookOnly)) {
            if (trap.caught() && trap.last().osCode == platform::kOsSharingViolation)
                result.status = RecordRepair::Status::InUse;
            return result;
        }
    }
    const int number = select(alias);
    auto* a = dynamic_cast<AreaImpl*>(area(number));
    const bool ok = a && a->repairRecords(refusedWhen, &result, lookOnly);
    const QString why = lastError();
    close(number);
    selectArea(previous);
    result.status = ok ? RecordRepair::Status::Checked : RecordRepair::Status::Failed;
    if (!ok) setLastError(why);
    return result;
}

}  // namespace

RecordRepair repairRecords(const QString& table, const QString& refusedWhen) {
    return checkRecords(table, refusedWhen, false);
}

RecordRepair lookAtRecords(const QString& table, const QString& refusedWhen) {
    return checkRecords(table, refusedWhen, true);
}

}  // namespace engine
