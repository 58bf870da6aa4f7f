// Small helpers shared by the bookkeeping operations: amounts in cents, and
// field values of a table object's record buffer by name.
#pragma once

#include "models/table-class.h"
#include "q7ndbf/source/q7n-dbtable.h"

#include "platform/decimal.h"
#include "platform/number.h"
#include "platform/value.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class counters_md;
class raccolta_md;

namespace zbtops {

class HeldCounter;

// The two sides of a movement.
inline const QString kDebit = QStringLiteral("D");
inline const QString kCredit = QStringLiteral("A");

// The account of a student is 200.<student code>; 101.0 is the general cash.
constexpr int kStudentMastro = 200;
constexpr int kGeneralCash = 101;

// A code or a number in a description, in plain decimal digits.
inline QString digits(int64_t n) { return QString::number(n); }

// The amount rounded half away from zero to two decimals; nothing for a
// number that has no decimal value (not finite).
std::optional<platform::Decimal> cents(const platform::Number& amount);
std::optional<platform::Decimal> cents(const platform::Value& amount);

// Runs an operation in a sync batch (q7n_syncbatch): each lock is given up
// as soon as what it protects is written, and the files reach the disk, in
// the order they were written, before the operation answers. A sync the
// disk refuses does not change the answer (what was written is in the files
// and seen by every process); it is raised once, by the outermost batch, as
// a write error naming the operation (reportRefusedSync).
int durably(const char* operation, const std::function<int()>& body);
bool durablyLogical(const char* operation, const std::function<bool()>& body);

// The run-time error of a refused sync: generic code kWriteError (a failed
// write), subsystem "ZBT", subcode kRefusedSync, can default (the operation
// then goes on).
constexpr int kWriteError = 24;
constexpr int kRefusedSync = 1;
void reportRefusedSync(const char* operation);

// Writes the record buffer, releasing its lock (the table object's
// write(true)). A record that is not written is logged once per operation
// called from outside, when its outermost batch ends: the error record
// (generic kWriteError, subcode kRecordNotWritten) names that operation, the
// one that wrote, the table's file and the table library's reason, and goes
// to the failure log hook (zbtops::setFailureLogHook), never to the handler:
// the operation's answer already tells its caller.
// Without release the record stays locked for a later write of the same
// operation.
constexpr int kRecordNotWritten = 2;
// A record, an append lock or a table that another copy (or another work
// area of this one) held past the delay, refusing the operation: logged the
// same way (one report per operation called from outside, the first
// failure), saying what was held and by whom.
constexpr int kHeldElsewhere = 4;
bool writeRecord(q7n_dbtable& table, bool release = true);

// While one lives, a refusal met is kept instead of reported: a try that
// does not wait is no refusal of the operation. say() reports the last one
// kept, forget() drops it.
class QuietRefusals {
public:
    QuietRefusals();
    ~QuietRefusals();
    QuietRefusals(const QuietRefusals&) = delete;
    QuietRefusals& operator=(const QuietRefusals&) = delete;
    static void say();
    static void forget();
};

// One lock an operation takes before its first write. take() waits at most
// `seconds` (0: one attempt) and answers 0 when held; else the operation's
// code, with `refused` set when another holds it (worth waiting for) and
// not when it is a fact of the books (no such record). release() lets go
// of what take() held.
struct LockStep {
    std::function<int(double seconds, bool& refused)> take;
    std::function<void()> release;
};

// Takes the steps all or none, so that no operation waits for a lock while
// it holds one that others need: each is tried in order without waiting; on
// a refusal everything taken is released, the refused one is waited for
// alone, then the others are tried again. The whole waits at most
// delaySeconds; then the refusal's code is the answer (reported once), with
// nothing held. A code that is no refusal is answered at once, nothing held.
int takeAllOrNothing(std::vector<LockStep>& steps, double delaySeconds);

// The steps of a counter taken (into `slot`; `code` when refused) and of a
// table's append lock held (into `slot`; `code` when refused). The table
// must outlive the step.
LockStep counterStep(std::unique_ptr<HeldCounter>& slot, counters_md& table, const QString& counter, int code);
LockStep appendLockStep(std::unique_ptr<models::AppendLockGuard>& slot, q7n_dbtable& table, int code);

// Runs `attempt` with the table's lock delay set to `seconds` (0: one
// attempt), then puts the delay back.
template <class Attempt>
auto withDelay(q7n_dbtable& table, double seconds, Attempt attempt) {
    const platform::Number before = table.delay();
    const auto ms = static_cast<int64_t>(seconds * 1000 + 0.5);
    table.setDelay(platform::Value(platform::Number(platform::Decimal::fromParts(ms, 3))));
    auto answer = attempt();
    table.setDelay(platform::Value(before));
    return answer;
}
// The table's lock delay in seconds.
double delaySeconds(q7n_dbtable& table);
// Opens the table; when its file is there and it does not open all the
// same (a read-only disk, a table in use alone elsewhere), the reason is
// reported as for a record not written. A table or folder that is missing
// is said by the open itself, or is the caller's to answer.
bool openNoted(q7n_dbtable& table);
// A record the operation's own checks refused before any write (a value
// its field cannot hold), reported the same way with this reason.
void noteNotWritten(q7n_dbtable& table, const QString& reason, int osCode = 0);

// The counters table, open; nullptr when it does not open. A caller that
// issues a number while it holds another lock opens it before taking that
// lock, so the lock is not held while a table opens.
std::shared_ptr<counters_md> openCounters();
// GETCOUNTER's work, through the given open counters table or one of its own.
bool issueNumber(const QString& code, int64_t& value, counters_md* opened = nullptr);

// A counter taken for the numbers an operation issues later: its record
// locked or, before its first use, the counters table's append lock held
// (the record is then created by the first issue). held() is false when
// the code is not one of the program's counters or the record (or the
// append lock) stays held elsewhere for the delay; nothing is written
// until issue(). The table must stay open while this lives.
class HeldCounter {
public:
    HeldCounter(counters_md& table, const QString& code);
    bool held() const { return m_held; }
    // Lets the counter go unused (its record or the append lock released).
    void release();
    // The next number, written at once; the record stays locked for the
    // next issue unless `last`. Nothing when not held or not written.
    std::optional<int64_t> issue(bool last);

private:
    counters_md& m_table;
    QString m_code;
    QString m_description;
    std::unique_ptr<models::AppendLockGuard> m_firstUse;
    bool m_held = false;
};
// The next number of a counter (in a sync batch, as GETCOUNTER); nothing
// when none could be issued.
std::optional<int64_t> nextNumber(const char* counter, counters_md* opened = nullptr);

// PAGATORACCOLTA in two steps, for a receipt that takes everything before
// its first write: take() answers the codes it answers before writing (0
// with the share locked); write() records the payment on the locked share.
class SharePayment {
public:
    SharePayment(int nRaccolta, int nStudent);
    ~SharePayment();
    SharePayment(const SharePayment&) = delete;
    SharePayment& operator=(const SharePayment&) = delete;
    // Opens the tables ahead of take(), so that none opens while a caller
    // holds its locks.
    void open();
    // Waiting at most `seconds` for the share's lock (0: one attempt).
    int take(double seconds);
    // The share's lock let go, when take() held it.
    void release();
    // The code of take() is a refusal (a table not open, the share held
    // elsewhere), not a fact of the books (no collection, student or share).
    bool refused(int code) const;
    int write(const std::optional<QString>& cSN, const platform::Number& nImp);

    struct Tables;

private:
    int m_collection;
    int m_student;
    std::unique_ptr<Tables> m_tables;
};

// CHIUDIRACCOLTA in steps, for the pay-out that closes the collection it
// pays. On an open collections object: the collection found and locked (0,
// 601 no code, 603 no such collection or held elsewhere past the delay);
// whether the locked collection is paid already; closed and paid, its lock
// released (0 or 604), in a sync batch of its own.
int lockCollection(raccolta_md& collections, int nRaccolta);
// lockCollection as a step of takeAllOrNothing (refused: held elsewhere).
LockStep collectionLockStep(raccolta_md& collections, int nRaccolta);
bool collectionPaid(raccolta_md& collections);
int closeLockedCollection(raccolta_md& collections);

// The buffer value of a field, and a value stored in it; a field the table
// does not have is a programming error (models::fieldValue, setField).
platform::Value get(q7n_dbtable& table, const char* field);
platform::Decimal decimalOf(q7n_dbtable& table, const char* field);
void set(q7n_dbtable& table, const char* field, const platform::Value& value);

// Whether the amount, written with the field's decimals, fits its width.
bool fitsField(q7n_dbtable& table, const char* field, const platform::Decimal& amount);
// Whether a text, cut to the field's width, can be stored (code page).
bool textFits(q7n_dbtable& table, const char* field, const QString& text);
// The same checks with a refusal reported (noteNotWritten), naming the
// field, its shape and the value, as the table's own write names them.
bool amountStorable(q7n_dbtable& table, const char* field, const platform::Decimal& amount);
bool textStorable(q7n_dbtable& table, const char* field, const QString& text);
// The text as the field stores it: cut to its width.
QString asStored(q7n_dbtable& table, const char* field, const QString& text);

}  // namespace zbtops
