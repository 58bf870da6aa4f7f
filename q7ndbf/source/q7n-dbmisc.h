// Functions of the table library that belong to no class: the lock-wait
// window on which every retry loop runs, the fill function, and table
// operations on a work area named by its alias.
//
// The lock-wait window: one per process. Q7NWAITING(seconds) starts it (a
// number below 86,400; starting replaces a running window); every call then
// answers whether it still runs, and the first call that finds it ended
// forgets it and answers false. A retry loop is
//     Q7NWAITING(delay);
//     while (Q7NWAITING()) { if (attempt()) return true; q7n::pauseBeforeRetry(); }
// Elapsed time is measured on a monotonic clock, so setting the system clock
// during a wait neither freezes nor cuts it short.
#pragma once

#include "platform/value.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// With a number below 86,400: starts a window of that many seconds (to the
// millisecond). Then, with any argument: true while the window runs.
bool Q7NWAITING(const platform::Value& delaySeconds = platform::Value());

// The text padded with the fill character (first character of a text, a
// blank by default) to the length (default the text's own), on the right or,
// with the left flag, on the left; cut to the length when longer. A text
// argument that is no text counts as empty, a length that is no number as
// the text's length, a negative length as 0.
QString Q7NFILLER(const platform::Value& text = platform::Value(), const platform::Value& length = platform::Value(),
                  const platform::Value& fill = platform::Value(), const platform::Value& left = platform::Value());

// Table operations on the work area named by an alias (any case). The six
// that work on an open area answer false (an empty list) and touch nothing
// when the alias is empty or no work area bears it; none of them changes the
// selected work area. Their retry loops run a window of a fixed 3 seconds.
// A record number is valid from 1 to the area's last record.

// Appends a blank record (current and locked; the area's other record locks
// released first when asked), retrying while the network-error flag is
// raised (the append lock is held elsewhere). False when the window ends or
// the append fails for another reason.
bool Q7NDBAPPEND(const QString& alias = QString(), bool releaseOtherLocks = true);
// Commits the area; false when the area is missing or the commit failed.
bool Q7NDBCOMMIT(const QString& alias = QString());
// Creates a table from rows {name, type, length, decimals} (further
// elements ignored) and leaves it open under the alias, in a new work area
// or in the current one. False for an empty alias or one in use, a bad row,
// or any failure; run-time errors are trapped. An empty or unknown code page
// leaves the engine's default. No value of the delimiter and the connection
// changes anything: this program's engine reads neither.
bool Q7NDBCREATE(const QString& file = QString(), const platform::Array& fields = {},
                 const QString& driver = QString(), bool newArea = false, const QString& alias = QString(),
                 const platform::Value& delimiter = platform::Value(), const QString& codePage = QString(),
                 const platform::Value& connection = platform::Value());
// True when the record number is valid and this area holds its lock.
bool Q7NDBRISLOCK(const QString& alias = QString(), int64_t recno = 0);
// Locks the record (other locks kept), retrying while another work area or
// process holds it. False for an invalid number, and when this area already
// holds the lock.
bool Q7NDBRLOCK(const QString& alias = QString(), int64_t recno = 0);
// The record numbers this area holds locked, ascending.
std::vector<int64_t> Q7NDBRLOCKLIST(const QString& alias = QString());
// Releases every record lock of the area.
bool Q7NDBRUNLOCK(const QString& alias);
// Releases one record's lock; false for an invalid number.
bool Q7NDBRUNLOCK(const QString& alias, int64_t recno);
// Opens a table under the alias, in a new work area or in the current one.
// False for an empty alias or one in use, a failed open, a trapped run-time
// error or a raised network-error flag (a sharing violation raises it).
// Code page as in Q7NDBCREATE; the connection is not read.
bool Q7NDBUSEAREA(bool newArea = true, const QString& driver = QString(), const QString& file = QString(),
                  const QString& alias = QString(), bool shared = true, bool readOnly = false,
                  const QString& codePage = QString(), const platform::Value& connection = platform::Value());

namespace q7n {

// The lock-wait window's clock, in milliseconds. The real one is monotonic.
// A clock that answers the time of day (tests) may go past midnight: a
// reading below the window's start counts as the next day.
using WaitClock = std::function<int64_t()>;
// Replaces the clock; an empty function restores the monotonic one.
void setWaitClock(WaitClock clock);

constexpr int64_t kMillisecondsPerDay = 86'400'000;

// Gives the processor away between two attempts of a retry loop: about a
// millisecond; given the number of attempts made so far, 20 microseconds
// for the first 50 or so, then doubling up to that millisecond, so a lock
// given up elsewhere is taken soon after.
void pauseBeforeRetry(int attemptsMade = 1 << 20);

// A work area named by its number (a whole number from 1) or its alias (a
// non-blank text, any case), looked up at each call.
// The area's last record number; -1 when no such area is open.
int64_t areaLastRec(const platform::Value& area);
// Puts the area on a record by its physical number (no order, filter or
// deletion mark plays a part); false when no such area is open.
bool areaGoTo(const platform::Value& area, int64_t recno);

}  // namespace q7n
