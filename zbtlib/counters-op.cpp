// GETCOUNTER: the numbers of the named counters.
#include "zbtlib/zbtlib.h"

#include "zbtlib/zbtops-support.h"

#include "models/counters.h"
#include "models/table-class.h"

#include "q7ndbf/source/q7n-dbcatalog.h"

using platform::Value;

namespace {

// The description written with each issue; empty for a code the program
// does not count with.
QString counterDescription(const QString& code) {
    if (code == QLatin1String("IDALUNNO")) return QStringLiteral("contatore alunni");
    if (code == QLatin1String("IDRACCOL")) return QStringLiteral("contatore raccolte");
    if (code == QLatin1String("IDMOVIM")) return QStringLiteral("contatore movimenti");
    return QString();
}

// Writes the buffer back with the value one up; true with the number.
bool issue(counters_md& table, const QString& code, const QString& description, int64_t& issued) {
    models::setField(table, "prgcodice", code);
    models::setField(table, "prgdescri", description);
    models::setField(table, "prgbased8", models::fieldValue(table, "prgbased8").toNumber() + platform::Number(1));
    if (!zbtops::writeRecord(table)) return false;
    issued = models::fieldValue(table, "prgbased8").toInt();
    return true;
}

}  // namespace

std::shared_ptr<counters_md> zbtops::openCounters() {
    auto table = COUNTERSMD(Q7NDBS());
    return table->open() ? table : nullptr;
}

bool zbtops::issueNumber(const QString& cCode, int64_t& nValue, counters_md* opened) {
    std::shared_ptr<counters_md> own;
    if (!opened) {
        own = openCounters();
        if (!own) return false;
    }
    counters_md* table = opened ? opened : own.get();
    if (cCode.isEmpty()) return false;
    const QString description = counterDescription(cCode);
    if (description.isEmpty()) return false;

    table->findCode(cCode, true);
    if (table->notExists()) {
        // First use: look again, and create the record, holding the append
        // lock, so that another process doing the same waits for us.
        models::AppendLockGuard guard(*table);
        if (!guard.held()) return false;
        table->findCode(cCode, false);
        if (table->notExists()) {
            table->blank();
            return issue(*table, cCode, description, nValue);
        }
    } else if (!table->isLock()) {
        return false;  // held elsewhere for the whole delay
    }
    // Created meanwhile by another process: lock it now.
    if (!table->isLock() && !table->findCode(cCode, true).existsAndLock()) return false;
    return issue(*table, cCode, description, nValue);
}

// The counter's lock is given up as soon as the number is written; the
// number is on the disk before it is handed out (a refused sync is raised).
bool GETCOUNTER(const QString& cCode, int64_t& nValue) {
    return zbtops::durablyLogical("GETCOUNTER", [&] { return zbtops::issueNumber(cCode, nValue); });
}
