#include "zbtlib/ledger.h"

#include "zbtlib/zbtops.h"

#include "models/counters.h"
#include "models/movim.h"
#include "models/piacon.h"
#include "q7ndbf/source/q7n-dbcatalog.h"

#include "platform/date.h"

#include <algorithm>
#include <utility>

using platform::Decimal;
using platform::Value;
using namespace zbtrc;

namespace zbtops {

namespace {

bool sameAccount(const Leg& a, const Leg& b) { return a.mc == b.mc && a.ss == b.ss; }

}  // namespace

Ledger::Ledger(std::vector<Leg> legs, OnFailure onFailure)
    : m_legs(std::move(legs)), m_onFailure(onFailure), m_planned(m_legs.size()), m_codes(m_legs.size(), kOk) {}

Ledger::~Ledger() = default;

void Ledger::fail(size_t leg, int code) {
    const int group = m_legs[leg].group;
    if (m_onFailure == OnFailure::Skip) {
        for (size_t i = 0; i < m_legs.size(); ++i)
            if (m_legs[i].group == group && m_codes[i] == kOk) m_codes[i] = code;
        return;
    }
    size_t start = leg;
    while (start > 0 && m_legs[start - 1].group == group) --start;
    m_end = start;
    m_endCode = code;
}

int Ledger::check() {
    if (!m_checked) m_checkCode = durably("INSERISCIMOVIMENTO", [this] { return checkLegs(); });
    m_checked = true;
    return m_checkCode;
}

int Ledger::take(const LockStep* first) {
    // Its checks report as the posting they are part of.
    int rc = check();
    if (rc == kOk) rc = durably("INSERISCIMOVIMENTO", [this, first] { return takeLocks(first); });
    if (rc == kOk || m_onFailure == OnFailure::Stop) return rc;
    // Going on past failures: each posting left fails as it would alone.
    for (size_t i = 0; i < m_legs.size(); ++i)
        if (m_codes[i] == kOk) m_codes[i] = m_legs[i].mc == 0 ? posting::kNoMastro : rc;
    return kOk;
}

int Ledger::checkLegs() {
    m_end = m_legs.size();
    m_endCode = kOk;
    for (size_t i = 0; i < m_end; ++i) {
        const Leg& leg = m_legs[i];
        if (m_codes[i]) continue;  // its group failed
        if (leg.mc == 0) {
            fail(i, posting::kNoMastro);
            continue;
        }
        if (!m_chart) {
            m_chart = PIACONMD(Q7NDBS());
            m_movim = MOVIMMD(Q7NDBS());
            const bool chartOpen = openNoted(*m_chart);
            const bool movimOpen = openNoted(*m_movim);
            if (!chartOpen || !movimOpen) return posting::kNotWritten;
            // Opened now, so that no table opens while an account is locked.
            m_counters = openCounters();
        }
        if (m_chart->findCode(leg.mc, leg.ss).notExists()) {
            fail(i, posting::kNoAccount);
            continue;
        }
        // The movement must be storable before a number is issued for it.
        const std::optional<Decimal> amount = cents(leg.imp);
        if (!amount)
            noteNotWritten(*m_movim,
                           QStringLiteral("the amount %1 has no decimal value").arg(Value(leg.imp).literal()));
        if (!amount || !amountStorable(*m_movim, "imp", *amount) || !textStorable(*m_movim, "da", leg.side) ||
            !textStorable(*m_movim, "descr", leg.descr)) {
            fail(i, posting::kNotWritten);
            continue;
        }
        // The side as the movement stores it decides the total, so the books agree.
        set(*m_movim, "da", leg.side);
        m_planned[i] = {*amount, asStored(*m_movim, "da", get(*m_movim, "da").toText()) == kCredit};
    }
    return kOk;
}

int Ledger::takeLocks(const LockStep* first) {
    if (anyToWrite() && !m_counters) return posting::kNoNumber;
    std::vector<LockStep> steps;
    if (first) steps.push_back(*first);
    if (anyToWrite())
        for (LockStep& step : lockSteps()) steps.push_back(std::move(step));
    if (steps.empty()) return kOk;
    const double delay = m_chart ? delaySeconds(*m_chart) : Q7NDBS()->delay().toDouble();
    if (const int rc = takeAllOrNothing(steps, delay)) return rc;
    if (anyToWrite()) checkTotals();
    return kOk;
}

// Lock order, in every operation: accounts by code, counter, append.
std::vector<LockStep> Ledger::lockSteps() {
    std::vector<std::pair<int, int>> accounts;
    for (size_t i = 0; i < m_end; ++i)
        if (toWrite(i)) accounts.emplace_back(m_legs[i].mc, m_legs[i].ss);
    std::sort(accounts.begin(), accounts.end());
    accounts.erase(std::unique(accounts.begin(), accounts.end()), accounts.end());
    std::vector<LockStep> steps;
    for (const std::pair<int, int>& account : accounts) {
        const auto take = [this, account](double seconds, bool& refused) {
            const auto [mc, ss] = account;
            if (withDelay(*m_chart, seconds, [&] { return m_chart->findCode(mc, ss, true).existsAndLock(); })) {
                m_accountRecords[account] = m_chart->recno();
                return kOk;
            }
            refused = m_chart->exists();
            return refused ? accountTotal::kNotUpdated : posting::kNoAccount;
        };
        const auto release = [this, account] {
            const auto it = m_accountRecords.find(account);
            if (it == m_accountRecords.end()) return;
            m_chart->dbRunLock(Value(static_cast<long long>(it->second)));
            m_accountRecords.erase(it);
        };
        steps.push_back({take, release});
    }
    if (m_counters) steps.push_back(counterStep(m_number, *m_counters, QStringLiteral("IDMOVIM"), posting::kNoNumber));
    steps.push_back(appendLockStep(m_append, *m_movim, posting::kNotWritten));
    return steps;
}

// The chart on the leg's account, locked by takeLocks: its lock keeps the
// record as read then, or as this ledger wrote it, so no new search is made.
// False when the move did not reach it (its record is not the one locked).
bool Ledger::onAccount(const Leg& leg) {
    const auto it = m_accountRecords.find({leg.mc, leg.ss});
    if (it == m_accountRecords.end()) return false;
    if (m_chart->recno() != it->second) m_chart->dbGoTo(it->second);
    return m_chart->exists() && m_chart->recno() == it->second && m_chart->isLock();
}

void Ledger::checkTotals() {
    for (size_t i = 0; i < m_end; ++i) {
        if (!toWrite(i)) continue;
        const Leg& leg = m_legs[i];
        // What this leg and the ones before it on the same total add.
        std::optional<Decimal> added = m_planned[i].amount;
        for (size_t j = 0; j < i && added; ++j)
            if (toWrite(j) && sameAccount(m_legs[j], leg) && m_planned[j].credit == m_planned[i].credit)
                added = added->add(m_planned[j].amount);
        const char* total = m_planned[i].credit ? "avere" : "dare";
        if (!onAccount(leg)) {
            fail(i, accountTotal::kNotUpdated);
            continue;
        }
        const std::optional<Decimal> raised = added ? decimalOf(*m_chart, total).add(*added) : std::nullopt;
        if (!raised || !amountStorable(*m_chart, total, *raised)) fail(i, accountTotal::kNotUpdated);
    }
}

int Ledger::write() {
    for (size_t i = 0; i < m_end; ++i) {
        if (!toWrite(i)) continue;
        const int rc = durably("INSERISCIMOVIMENTO", [this, i] { return writeLeg(i); });
        if (rc && m_onFailure == OnFailure::Stop) return rc;
        if (rc) fail(i, rc);
    }
    return m_endCode;
}

bool Ledger::anyToWrite() const {
    for (size_t i = 0; i < m_end; ++i)
        if (toWrite(i)) return true;
    return false;
}

int Ledger::writeLeg(size_t i) {
    {
        const Leg& leg = m_legs[i];
        const Planned& planned = m_planned[i];
        bool lastNumber = true;
        for (size_t j = i + 1; j < m_end && lastNumber; ++j) lastNumber = !toWrite(j);
        const std::optional<int64_t> seq = m_number->issue(lastNumber);
        if (!seq) return posting::kNoNumber;
        m_movim->blank();
        set(*m_movim, "seq", Value(static_cast<long long>(*seq)));
        set(*m_movim, "datamov", Value(platform::Date::today()));
        set(*m_movim, "mc", leg.mc);
        set(*m_movim, "ss", leg.ss);
        set(*m_movim, "imp", Value(planned.amount));
        set(*m_movim, "da", leg.side);
        set(*m_movim, "descr", leg.descr);
        if (!writeRecord(*m_movim)) return posting::kNotWritten;
        // The last movement is in: the others may append while the totals go.
        if (lastNumber) m_append.reset();

        // The account stays locked while a later leg posts on it.
        bool lastOnAccount = true;
        for (size_t j = i + 1; j < m_end && lastOnAccount; ++j)
            lastOnAccount = !(toWrite(j) && sameAccount(m_legs[j], leg));
        if (!onAccount(leg)) return accountTotal::kNotUpdated;
        const char* total = planned.credit ? "avere" : "dare";
        const std::optional<Decimal> raised = decimalOf(*m_chart, total).add(planned.amount);
        if (!raised) return accountTotal::kNotUpdated;
        set(*m_chart, total, Value(*raised));
        if (!writeRecord(*m_chart, lastOnAccount)) return accountTotal::kNotUpdated;
    }
    return kOk;
}

}  // namespace zbtops
