/*
 * Implements the process-wide lock-wait window, the fill function, the alias-based table
 * operations and two helpers that find a work area by number or alias. The window's start and
 * delay live in g_window, and time is read through nowMilliseconds, which uses the clock from
 * setWaitClock when one is set. The retry loops in Q7NDBAPPEND and Q7NDBRLOCK start a 3-second
 * window, then call Q7NWAITING() on each pass, with pauseBeforeRetry between attempts. Create and
 * open run inside an ErrorTrap and fill an empty driver or an unknown code page with the engine's
 * defaults.
 */
#include "q7ndbf/source/q7n-dbmisc.h"

#include "platform/codepage.h"
#include "platform/engine/dbf_engine.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

using platform::Value;

namespace {

// Milliseconds since the steady clock's epoch: only the difference between two readings has
// meaning.
int64_t monotonicMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A function-local static, so setWaitClock and nowMilliseconds share one clock object.
q7n::WaitClock& waitClock() {
    static q7n::WaitClock clock;
    return clock;
}

int64_t nowMilliseconds() {
    const q7n::WaitClock& clock = waitClock();
    // An empty std::function tests false, so the monotonic clock is used until a clock is set.
    return clock ? clock() : monotonicMilliseconds();
}

// The one window of the process: no window runs while the start is -1.
struct WaitWindow {
    int64_t delayMs = 0;
    int64_t startMs = -1;
};

// Written only by Q7NWAITING; resetting it to WaitWindow() puts the start back to -1, so a call
// without a start then answers false.
WaitWindow g_window;

// The alias functions wait a fixed window, not the catalogue's delay.
constexpr int kAliasRetrySeconds = 3;

// An empty alias never reaches the engine.
engine::WorkArea* areaOf(const QString& alias) { return alias.isEmpty() ? nullptr : engine::area(alias); }

bool isValidRecno(engine::WorkArea* area, int64_t recno) { return area->hasRecord(recno); }

// An unknown code page becomes empty text, which create and open receive instead of the name.
QString knownCodePageOrDefault(const QString& codePage) {
    return platform::codepage::isKnown(codePage) ? codePage : QString();
}

QString driverOrDefault(const QString& driver) { return driver.isEmpty() ? engine::defaultDriver() : driver; }

// Free means engine::select answers 0 for the alias; an empty alias counts as taken, so create and
// open refuse it.
bool aliasFree(const QString& alias) { return !alias.isEmpty() && engine::select(alias) == 0; }

// A field row {name, type letter, length, decimals}; false for anything else.
bool toFieldDef(const Value& row, engine::FieldDef* def) {
    if (!row.isList()) return false;
    const platform::Array& r = *row.listRef();
    // Example: {"NAME", "c", 20, 0} passes and its type is upper-cased to 'C'; {"NAME", "CH", 20,
    // 0} fails on the two-letter type, and a length of 20.5 fails as not whole.
    if (r.size() < 4 || !r[0].isText() || !r[1].isText() || r[1].toText().size() != 1 || !r[2].isNumber() ||
        !r[3].isNumber() || !r[2].toNumber().isInteger() || !r[3].toNumber().isInteger())
        return false;
    const int64_t len = r[2].toInt(), dec = r[3].toInt();
    // The ranges are checked on the 64-bit values, so the casts to int below cannot overflow.
    if (len < 0 || len > 0xFFFF || dec < 0 || dec > 0xFF) return false;
    def->name = r[0].toText();
    def->type = r[1].toText().at(0).toUpper();
    def->length = static_cast<int>(len);
    def->decimals = static_cast<int>(dec);
    return true;
}

// After a trapped open: a sharing violation still raises the network-error
// flag, as the installed handler would have done.
void noteTrappedOpenError(const platform::ErrorTrap& trap) {
    const platform::ErrorRecord& e = trap.last();
    if (trap.caught() && e.genCode == platform::gencode::kOpen && e.osCode == platform::kOsSharingViolation)
        platform::setNetErr(true);
}

// Longest text Q7NFILLER builds (64 Mi characters): a length past it is
// taken as this length rather than exhausting memory.
constexpr int64_t kMaxFillLength = int64_t(1) << 26;

}  // namespace

bool Q7NWAITING(const Value& delaySeconds) {
    // Example: 2.5 seconds gives a delay of 2500 ms. A number of 86,400 or more, or no number,
    // starts nothing and only asks about the running window.
    if (delaySeconds.isNumber() && delaySeconds.toNumber() < platform::Number(86400)) {
        const platform::Number ms = (delaySeconds.toNumber() * platform::Number(1000)).rounded(0);
        g_window.delayMs = ms.toInt64();
        g_window.startMs = nowMilliseconds();
    }
    if (g_window.startMs < 0) return false;
    int64_t elapsed = nowMilliseconds() - g_window.startMs;
    // Example: start 86,399,000 and reading 500 give -86,398,500, plus 86,400,000 gives 1,500 ms
    // elapsed.
    if (elapsed < 0) elapsed += q7n::kMillisecondsPerDay;
    if (elapsed >= g_window.delayMs) {
        // The first call past the end forgets the window, so the next call without a start answers
        // false at once.
        g_window = WaitWindow();
        return false;
    }
    return true;
}

QString Q7NFILLER(const Value& text, const Value& length, const Value& fill, const Value& left) {
    const QString s = text.isText() ? text.toText() : QString();
    // Example: text "AB", length 5, fill "*", left flag true gives "***AB"; length 1 gives "A".
    int64_t len = length.isNumber() ? length.toInt() : s.size();
    // The bound keeps the length within int, so the cast below cannot overflow.
    len = qBound<int64_t>(0, len, kMaxFillLength);
    const int n = static_cast<int>(len);
    if (s.size() >= n) return s.left(n);
    const QChar pad = fill.isText() && !fill.toText().isEmpty() ? fill.toText().at(0) : QLatin1Char(' ');
    const QString padding(n - s.size(), pad);
    return left.isLogical() && left.toBool() ? padding + s : s + padding;
}

bool Q7NDBAPPEND(const QString& alias, bool releaseOtherLocks) {
    if (!areaOf(alias)) return false;
    // Cleared before the first attempt, so a flag left by an earlier operation is not taken for a
    // lock conflict.
    platform::setNetErr(false);
    // Starting here replaces any window a caller had running, since the process has only one.
    Q7NWAITING(kAliasRetrySeconds);
    while (Q7NWAITING()) {
        // Looked up again: the error handler runs inside each attempt.
        engine::WorkArea* area = areaOf(alias);
        if (!area) return false;
        const bool appended = area->append(releaseOtherLocks);
        if (!platform::netErr()) {
            // No lock conflict: a failure here (read-only area, I/O error)
            // would fail again.
            return appended;
        }
        q7n::pauseBeforeRetry();
    }
    return false;
}

bool Q7NDBCOMMIT(const QString& alias) {
    engine::WorkArea* area = areaOf(alias);
    return area && area->commit();
}

bool Q7NDBCREATE(const QString& file, const platform::Array& fields, const QString& driver, bool newArea,
                 const QString& alias, const Value& /*delimiter*/, const QString& codePage,
                 const Value& /*connection*/) {
    // Every row is checked before the engine is called, so one bad row creates no file.
    if (!aliasFree(alias)) return false;
    std::vector<engine::FieldDef> defs(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!toFieldDef(fields[i], &defs[i])) return false;
    }
    // The trap covers the create call: an error trapped there makes the answer false even when
    // create answered true.
    platform::ErrorTrap trap;
    const bool created = engine::create(file, defs, driverOrDefault(driver),
                                        newArea ? engine::Where::NewArea : engine::Where::CurrentArea, alias,
                                        knownCodePageOrDefault(codePage));
    return created && !trap.caught();
}

bool Q7NDBRISLOCK(const QString& alias, int64_t recno) {
    engine::WorkArea* area = areaOf(alias);
    return area && isValidRecno(area, recno) && area->isLocked(recno);
}

bool Q7NDBRLOCK(const QString& alias, int64_t recno) {
    engine::WorkArea* area = areaOf(alias);
    // The area is looked up once; unlike Q7NDBAPPEND, the loop does not look it up again between
    // attempts.
    if (!area || !isValidRecno(area, recno) || area->isLocked(recno)) return false;
    Q7NWAITING(kAliasRetrySeconds);
    while (Q7NWAITING()) {
        if (area->lockRecord(recno)) return true;
        q7n::pauseBeforeRetry();
    }
    return false;
}

std::vector<int64_t> Q7NDBRLOCKLIST(const QString& alias) {
    engine::WorkArea* area = areaOf(alias);
    return area ? area->lockList() : std::vector<int64_t>();
}

bool Q7NDBRUNLOCK(const QString& alias) {
    engine::WorkArea* area = areaOf(alias);
    if (!area) return false;
    // Answers true once the area exists, whether or not it held any lock.
    for (const int64_t recno : area->lockList()) area->unlockRecord(recno);
    return true;
}

bool Q7NDBRUNLOCK(const QString& alias, int64_t recno) {
    engine::WorkArea* area = areaOf(alias);
    if (!area || !isValidRecno(area, recno)) return false;
    // unlockRecord's result is not checked, so a valid record that was not locked still answers
    // true.
    area->unlockRecord(recno);
    return true;
}

bool Q7NDBUSEAREA(bool newArea, const QString& driver, const QString& file, const QString& alias, bool shared,
                  bool readOnly, const QString& codePage, const Value& /*connection*/) {
    if (!aliasFree(alias)) return false;
    // Cleared first, so only a flag raised by this open makes it fail.
    platform::setNetErr(false);
    bool opened = false;
    {
        // The trap's scope ends before the flag is read, so only the open call itself is trapped.
        platform::ErrorTrap trap;
        opened = engine::open(newArea, file, alias, shared, readOnly, driverOrDefault(driver),
                              knownCodePageOrDefault(codePage));
        if (trap.caught()) {
            noteTrappedOpenError(trap);
            return false;
        }
    }
    return opened && !platform::netErr();
}

namespace q7n {

void setWaitClock(WaitClock clock) { waitClock() = std::move(clock); }

void pauseBeforeRetry(int attemptsMade) {
    // 20 microseconds for about the first millisecond, then doubling to one.
    const int shift = std::min(std::max(attemptsMade - 50, 0), 6);
    std::this_thread::sleep_for(std::chrono::microseconds(std::min(1000, 20 << shift)));
}

namespace {

engine::WorkArea* areaByNumberOrAlias(const Value& area) {
    if (area.isNumber()) {
        const int64_t n = area.toInt();
        // A number below 1 or past int's range answers no area rather than being truncated.
        return n >= 1 && n <= std::numeric_limits<int>::max() ? engine::area(static_cast<int>(n)) : nullptr;
    }
    // The alias is trimmed before the lookup; a blank text answers no area.
    if (area.isText() && !area.toText().trimmed().isEmpty()) return engine::area(area.toText().trimmed());
    return nullptr;
}

}  // namespace

int64_t areaLastRec(const Value& area) {
    engine::WorkArea* a = areaByNumberOrAlias(area);
    return a ? a->lastRec() : -1;
}

bool areaGoTo(const Value& area, int64_t recno) {
    engine::WorkArea* a = areaByNumberOrAlias(area);
    if (!a) return false;
    a->goTo(recno);
    return true;
}

}  // namespace q7n
