// The start check of a table's records: an append cut short is cut away,
// and live records that their writer could never have written are marked
// deleted. The orders are checked afterwards (repairOrders).
#include "platform/engine/work_area.h"

#include "platform/runtime_error.h"

namespace engine {

bool AreaImpl::repairRecords(const QString& refusedWhen, RecordRepair* out) {
    if (m_shared || m_readOnly) return fail("checking records needs exclusive use");
    m_chunks.clear();
    // Past the header's count: a record an append wrote before it was cut
    // short, whole or torn, over the end-of-file mark.
    const int64_t end = recordOffset(int64_t(m_layout.recordCount) + 1);
    const int64_t size = m_file->size();
    char mark = 0;
    if (size < end) return fail("cannot read the table's size");
    if (size != end + 1 || m_file->readAt(end, &mark, 1) != 1 || mark != kFileEnd) {
        if (!m_file->truncate(end) || !m_file->writeAt(end, &kFileEnd, 1))
            return fail("cannot cut the table back to its last record");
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
        if (!m_file->writeAt(recordOffset(recno), "*", 1))
            return fail(QString("cannot mark record %1 deleted").arg(recno));
        noteWritten();
        out->refused.push_back(recno);
        return true;
    });
}

RecordRepair repairRecords(const QString& table, const QString& refusedWhen) {
    RecordRepair result;
    const int previous = currentArea();
    static int serial = 0;
    const QString alias = QString("__RECORDCHECK%1").arg(++serial);
    {
        platform::ErrorTrap trap;  // a refused or damaged open is an answer here
        if (!open(true, table, alias, false, false)) {
            if (trap.caught() && trap.last().osCode == platform::kOsSharingViolation)
                result.status = RecordRepair::Status::InUse;
            return result;
        }
    }
    const int number = select(alias);
    auto* a = dynamic_cast<AreaImpl*>(area(number));
    const bool ok = a && a->repairRecords(refusedWhen, &result);
    const QString why = lastError();
    close(number);
    selectArea(previous);
    result.status = ok ? RecordRepair::Status::Checked : RecordRepair::Status::Failed;
    if (!ok) setLastError(why);
    return result;
}

}  // namespace engine
