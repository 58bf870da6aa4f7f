/*
 * Carries out the shared machinery of the bookkeeping operations: amounts rounded to cents, a sync
 * batch around each operation, reports of records not written or locks refused, and taking several
 * locks all or none. A process-wide Running stack holds the operations in progress; nested
 * operations push and pop it, and only the outermost scope logs the one failure kept.
 * QuietRefusals shares a second static state with noteHeld, so that refusals met by a try that
 * does not wait are held back until takeAllOrNothing gives up. The field helpers read and write a
 * table's record buffer by name and check a value against the field's width or code page.
 */
#include "zbtlib/zbtops-support.h"

#include "zbtlib/zbtlib.h"
#include "zbtlib/zbtops.h"

#include "models/table-class.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "q7ndbf/source/q7n-dbfield.h"

#include "platform/codepage.h"
#include "platform/runtime_error.h"

#include <QFileInfo>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

using platform::Decimal;
using platform::Number;
using platform::Value;

namespace zbtops {

// An exact number is rounded as it is; an inexact one goes through its double, so NaN, infinity or
// a double Decimal cannot take gives nothing.
std::optional<Decimal> cents(const Number& amount) {
    if (amount.isExact()) return amount.decimal().rounded(2);
    if (!std::isfinite(amount.toDouble())) return std::nullopt;
    const std::optional<Decimal> d = Decimal::fromDouble(amount.toDouble());
    if (!d) return std::nullopt;
    return d->rounded(2);
}

std::optional<Decimal> cents(const Value& amount) {
    if (!amount.isNumber()) return std::nullopt;
    return cents(amount.toNumber());
}

namespace {

// The operations running, outermost first, and the first record one of them
// did not write or lock it was refused (kept for the outermost one's report).
struct Running {
    std::vector<const char*> operations;
    std::optional<platform::ErrorRecord> notWritten;
};

void noteHeld(q7n_dbtable& table, const QString& what);

// A function-local static: one Running per process, created on first use and shared by every
// nested operation.
Running& running() {
    static Running r;
    return r;
}

// One operation's place in the batches; the outermost logs what was not written.
class OperationScope {
public:
    explicit OperationScope(const char* operation) {
        // Each operation called from outside says once that its data folder is gone.
        if (running().operations.empty()) {
            models::reportFolderAgain();
            static const bool hooked = (models::setHeldHook(noteHeld), true);
            (void)hooked;
        }
        running().operations.push_back(operation);
    }
    // The kept failure is moved out and reset before logging, so the next outermost operation
    // starts with none; nested scopes only pop.
    ~OperationScope() {
        Running& r = running();
        r.operations.pop_back();
        if (!r.operations.empty() || !r.notWritten) return;
        platform::ErrorRecord e = std::move(*r.notWritten);
        r.notWritten.reset();
        logFailure(e);
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;
};

template <class Answer>
Answer inSyncBatch(const char* operation, const std::function<Answer()>& body) {
    bool synced = true;
    Answer answer{};
    {
        const OperationScope scope(operation);
        q7n_syncbatch batch;
        answer = body();
        synced = batch.finish();
    }
    if (!synced) reportRefusedSync(operation);
    return answer;
}

}  // namespace

namespace {

// The first failure under the operations running, kept for the outermost
// one's report; logged at once outside any operation.
// The description is the writer's name followed by `said`.
void noteFailure(q7n_dbtable& table, int subCode, const QString& said, int osCode) {
    Running& r = running();
    // Only the first failure is kept; later ones are dropped until the outermost operation ends.
    if (r.notWritten) return;
    // The writer is the innermost operation and e.operation the outermost: GETCOUNTER issuing
    // inside ADDALUNNO gives description "GETCOUNTER did not write…" and operation "ADDALUNNO".
    const QString writer = r.operations.empty() ? QString() : QString::fromLatin1(r.operations.back());
    platform::ErrorRecord e;
    e.severity = 2;
    e.genCode = kWriteError;
    e.subSystem = QStringLiteral("ZBT");
    e.subCode = subCode;
    e.description = writer + said;
    e.operation = r.operations.empty() ? writer : QString::fromLatin1(r.operations.front());
    e.fileName = table.fileName();
    e.osCode = osCode;
    if (r.operations.empty())
        logFailure(e);
    else
        r.notWritten = std::move(e);
}

// A refusal met by a try that does not wait (kept, said only when the
// operation gives up), else nothing.
struct QuietState {
    int depth = 0;
    q7n_dbtable* table = nullptr;
    QString what;
};
QuietState& quiet() {
    static QuietState q;
    return q;
}

// A lock or table refused under an operation: another copy (or another work
// area of this one) holds it past the delay. Outside any operation (a form's
// own look-up) the caller says it.
void noteHeld(q7n_dbtable& table, const QString& what) {
    // Outside any operation nothing is noted here at all; the caller reports it.
    if (running().operations.empty()) return;
    // Under QuietRefusals each refusal overwrites the previous one, so say() reports only the
    // last.
    if (quiet().depth > 0) {
        quiet().table = &table;
        quiet().what = what;
        return;
    }
    noteFailure(table, kHeldElsewhere, QStringLiteral(" was refused: ") + what, 0);
}

}  // namespace

void noteNotWritten(q7n_dbtable& table, const QString& reason, int osCode) {
    noteFailure(table, kRecordNotWritten, QStringLiteral(" did not write its record: ") + reason, osCode);
}

bool openNoted(q7n_dbtable& table) {
    if (table.open()) return true;
    // A missing file answers false without a report.
    if (!QFileInfo::exists(table.fileName())) return false;
    const QString why = Q7NLASTERROR();
    noteNotWritten(table, why.isEmpty() ? table.fileName() + QStringLiteral(": cannot open") : why, q7n::lastOsError());
    return false;
}

bool writeRecord(q7n_dbtable& table, bool release) {
    if (table.write(release)) return true;
    noteNotWritten(table, Q7NLASTERROR(), q7n::lastOsError());
    return false;
}

double delaySeconds(q7n_dbtable& table) { return table.delay().toDouble(); }

QuietRefusals::QuietRefusals() { ++quiet().depth; }

QuietRefusals::~QuietRefusals() { --quiet().depth; }

void QuietRefusals::say() {
    if (!quiet().table) return;
    q7n_dbtable& table = *quiet().table;
    quiet().table = nullptr;
    noteHeld(table, quiet().what);
}

void QuietRefusals::forget() { quiet().table = nullptr; }

int takeAllOrNothing(std::vector<LockStep>& steps, double delaySeconds) {
    using clock = std::chrono::steady_clock;
    // A negative delay counts as zero: one round of tries, no waiting.
    const auto deadline = clock::now() + std::chrono::duration<double>(std::max(0.0, delaySeconds));
    std::vector<bool> held(steps.size(), false);
    const auto releaseAll = [&] {
        // Releases in reverse order of taking.
        for (size_t i = steps.size(); i-- > 0;)
            if (held[i]) {
                steps[i].release();
                held[i] = false;
            }
    };
    std::optional<size_t> waited;
    for (;;) {
        if (waited) {
            // The one that refused, alone, for what is left of the delay.
            const double left = std::chrono::duration<double>(deadline - clock::now()).count();
            bool refused = false;
            QuietRefusals::forget();
            // This wait is not quiet, so a refusal at its end is reported through noteHeld;
            // everything else was already released before it.
            const int rc = steps[*waited].take(std::max(0.0, left), refused);
            if (rc) return rc;
            // The waited step stays held while the loop below tries the others without waiting.
            // With steps A, B, C and B refused: A is released, B waited for, then A and C tried;
            // if C refuses, all go and C is waited for in what is left.
            held[*waited] = true;
        }
        std::optional<size_t> refusedAt;
        int code = 0;
        {
            const QuietRefusals quietly;
            // The loop stops at the first nonzero code; steps after it are not tried in this
            // round.
            for (size_t i = 0; i < steps.size() && !code; ++i) {
                if (held[i]) continue;
                bool refused = false;
                code = steps[i].take(0, refused);
                if (code == 0) held[i] = true;
                if (refused) refusedAt = i;
            }
        }
        if (code == 0) return kOk;
        releaseAll();
        // A code with no refusal is answered at once; a refusal past the deadline has its kept
        // report said first.
        if (!refusedAt || clock::now() >= deadline) {
            // A fact of the books, or the delay is over: the answer, and said.
            if (refusedAt) QuietRefusals::say();
            QuietRefusals::forget();
            return code;
        }
        waited = refusedAt;
    }
}

int durably(const char* operation, const std::function<int()>& body) { return inSyncBatch(operation, body); }

bool durablyLogical(const char* operation, const std::function<bool()>& body) { return inSyncBatch(operation, body); }

void reportRefusedSync(const char* operation) {
    platform::ErrorRecord e;
    e.severity = 2;
    e.genCode = kWriteError;
    e.subSystem = QStringLiteral("ZBT");
    e.subCode = kRefusedSync;
    e.description = QStringLiteral("the disk did not confirm the write: the data may not be kept");
    e.operation = QString::fromLatin1(operation);
    e.osCode = q7n::lastOsError();
    e.canDefault = true;
    platform::raiseError(e);
}

std::optional<int64_t> nextNumber(const char* counter, counters_md* opened) {
    int64_t n = 0;
    // n is used only when issueNumber answers true; a false answer gives nothing.
    if (!durablyLogical("GETCOUNTER", [&] { return issueNumber(QString::fromLatin1(counter), n, opened); }))
        return std::nullopt;
    return n;
}

Value get(q7n_dbtable& table, const char* field) { return models::fieldValue(table, field); }

Decimal decimalOf(q7n_dbtable& table, const char* field) { return get(table, field).toNumber().decimal(); }

void set(q7n_dbtable& table, const char* field, const Value& value) { models::setField(table, field, value); }

bool fitsField(q7n_dbtable& table, const char* field, const Decimal& amount) {
    const q7n_dbfield* f = models::fieldObject(table, field);
    if (!f) return false;
    // For a field N 5,2 and 123.456: rounded to 123.46 and written "123.46", six characters, so it
    // does not fit.
    const std::optional<Decimal> d = amount.rounded(f->decimals()).withScale(f->decimals());
    return d && d->toString().size() <= f->length();
}

bool textFits(q7n_dbtable& table, const char* field, const QString& text) {
    // The text is cut to the field's width first, so only the code page can refuse it, never its
    // length.
    return platform::codepage::canEncode(asStored(table, field, text));
}

namespace {

// A value the checks refused, named as the table's write names it.
void noteRefusedValue(q7n_dbtable& table, const char* field, const QString& value) {
    const q7n_dbfield* f = models::fieldObject(table, field);
    if (!f) return;
    // The shape reads as "N length,decimals" for numeric fields, else as the character width with
    // the table's code page.
    const QString shape = f->type() == QLatin1String("N")
                              ? QStringLiteral("N %1,%2").arg(f->length()).arg(f->decimals())
                              : QStringLiteral("C %1, code page %2").arg(f->length()).arg(table.codePage());
    noteNotWritten(table, QStringLiteral("%1: field %2 (%3) cannot hold %4")
                              .arg(table.fileName(), QString::fromLatin1(field).toUpper(), shape, value));
}

}  // namespace

bool amountStorable(q7n_dbtable& table, const char* field, const Decimal& amount) {
    if (fitsField(table, field, amount)) return true;
    noteRefusedValue(table, field, amount.toString());
    return false;
}

bool textStorable(q7n_dbtable& table, const char* field, const QString& text) {
    if (textFits(table, field, text)) return true;
    noteRefusedValue(table, field, Value(text).literal());
    return false;
}

QString asStored(q7n_dbtable& table, const char* field, const QString& text) {
    const q7n_dbfield* f = models::fieldObject(table, field);
    // Without a field object the text is answered uncut.
    return f ? text.left(f->length()) : text;
}

}  // namespace zbtops
