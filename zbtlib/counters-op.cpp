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

}  // namespace

std::shared_ptr<counters_md> zbtops::openCounters() {
    auto table = COUNTERSMD(Q7NDBS());
    return table->open() ? table : nullptr;
}

zbtops::HeldCounter::HeldCounter(counters_md& table, const QString& code)
    : m_table(table), m_code(code), m_description(counterDescription(code)) {
    if (m_description.isEmpty()) return;
    if (table.findCode(code, true).exists()) {
        m_held = table.isLock();  // else held elsewhere for the whole delay
        return;
    }
    // First use: look again, and keep, holding the append lock, so that
    // another process doing the same waits for us.
    m_firstUse = std::make_unique<models::AppendLockGuard>(table);
    if (!m_firstUse->held()) return;
    if (table.findCode(code, false).notExists()) {
        table.blank();
        m_held = true;
        return;
    }
    // Created meanwhile by another process: lock it now.
    m_firstUse.reset();
    m_held = table.findCode(code, true).existsAndLock();
}

zbtops::LockStep zbtops::counterStep(std::unique_ptr<HeldCounter>& slot, counters_md& table, const QString& counter,
                                     int code) {
    std::unique_ptr<HeldCounter>* held = &slot;
    counters_md* counters = &table;
    return {[held, counters, counter, code](double seconds, bool& refused) {
                *held = withDelay(*counters, seconds, [&] { return std::make_unique<HeldCounter>(*counters, counter); });
                refused = !(*held)->held();
                return refused ? code : 0;
            },
            [held] {
                if (*held) (*held)->release();
                held->reset();
            }};
}

zbtops::LockStep zbtops::appendLockStep(std::unique_ptr<models::AppendLockGuard>& slot, q7n_dbtable& table, int code) {
    std::unique_ptr<models::AppendLockGuard>* held = &slot;
    q7n_dbtable* t = &table;
    return {[held, t, code](double seconds, bool& refused) {
                *held = std::make_unique<models::AppendLockGuard>(*t, static_cast<int>(seconds * 1000 + 0.5));
                refused = !(*held)->held();
                return refused ? code : 0;
            },
            [held] { held->reset(); }};
}

void zbtops::HeldCounter::release() {
    if (m_held && !m_firstUse) m_table.unLock();
    m_firstUse.reset();
    m_held = false;
}

std::optional<int64_t> zbtops::HeldCounter::issue(bool last) {
    if (!m_held) return std::nullopt;
    models::setField(m_table, "prgcodice", m_code);
    models::setField(m_table, "prgdescri", m_description);
    models::setField(m_table, "prgbased8", models::fieldValue(m_table, "prgbased8").toNumber() + platform::Number(1));
    const bool written = writeRecord(m_table, last);
    // Written or not, a record made by the first issue is locked now.
    m_firstUse.reset();
    if (last || !written) m_held = false;
    if (!written) return std::nullopt;
    return models::fieldValue(m_table, "prgbased8").toInt();
}

bool zbtops::issueNumber(const QString& cCode, int64_t& nValue, counters_md* opened) {
    std::shared_ptr<counters_md> own;
    if (!opened) {
        own = openCounters();
        if (!own) return false;
    }
    HeldCounter counter(opened ? *opened : *own, cCode);
    const std::optional<int64_t> issued = counter.issue(true);
    if (!issued) return false;
    nValue = *issued;
    return true;
}

// The counter's lock is given up as soon as the number is written; the
// number is on the disk before it is handed out (a refused sync is raised).
bool GETCOUNTER(const QString& cCode, int64_t& nValue) {
    return zbtops::durablyLogical("GETCOUNTER", [&] { return zbtops::issueNumber(cCode, nValue); });
}
