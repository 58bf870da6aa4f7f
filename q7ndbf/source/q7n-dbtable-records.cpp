// The table object: record buffer, reads, writes, locks and appends.
#include "q7ndbf/source/q7n-dbtable.h"

#include "q7ndbf/source/q7n-dbmisc.h"
#include "q7ndbf/source/q7n-dbtable-hooks.h"

#include "platform/codepage.h"
#include "platform/names.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <QFileInfo>
#include <algorithm>
#include <vector>

using platform::Array;
using platform::Value;
using q7n::vetoes;

namespace {

// Whether the number, rounded to the field's decimals and written with all
// of them, fits a numeric field of that width.
bool numberFits(const platform::Number& n, int length, int decimals) {
    const auto d = n.decimal().rounded(decimals).withScale(decimals);
    return d && d->toString().size() <= length;
}

// The area's position of the field object at position i when it has the
// same one (the fields declared in the file's order); 0 otherwise.
int samePosition(engine::WorkArea* a, int i, const QString& name) {
    return i <= a->fieldCount() && platform::sameName(a->fieldName(i), name) ? i : 0;
}

}  // namespace

// ---- buffer

q7n_dbtable& q7n_dbtable::__clearMemFields() {
    for (int i = 1; i <= fieldCount(); ++i)
        if (q7n_dbfield* f = fieldObjectAt(i)) f->clear();
    return *this;
}

q7n_dbtable& q7n_dbtable::__pull() {
    engine::WorkArea* a = area();
    if (!a) return *this;
    for (int i = 1; i <= fieldCount(); ++i) {
        q7n_dbfield* f = fieldObjectAt(i);
        if (!f) continue;
        const QString name = f->name();
        const int pos = samePosition(a, i, name);
        f->store(pos ? a->get(pos) : fieldGet(name));
    }
    return *this;
}

bool q7n_dbtable::__push() {
    engine::WorkArea* a = area();
    if (!a) return false;
    for (int i = 1; i <= fieldCount(); ++i) {
        q7n_dbfield* f = fieldObjectAt(i);
        if (!f || f->rddAutoValue()) continue;
        const QString name = f->name();
        int pos = samePosition(a, i, name);
        if (pos == 0) pos = checkedFieldPos(name, "FIELDPUT");
        if (pos == 0 || !a->put(pos, f->value())) return false;
    }
    return true;
}

bool q7n_dbtable::bufferFitsTable() {
    engine::WorkArea* a = area();
    if (!a) return false;
    for (int i = 1; i <= fieldCount(); ++i) {
        q7n_dbfield* f = fieldObjectAt(i);
        if (!f || f->rddAutoValue()) continue;
        const QString name = f->name();
        int pos = samePosition(a, i, name);
        if (pos == 0) pos = a->fieldPos(name);
        if (pos == 0) continue;  // __push raises the field-access error
        const engine::FieldDef def = a->field(pos);
        const Value v = f->value();
        const bool fits =
            !(def.type == QLatin1Char('N') && v.isNumber() && !numberFits(v.toNumber(), def.length, def.decimals)) &&
            !(def.type == QLatin1Char('C') && v.isText() && !platform::codepage::canEncode(v.toText().left(def.length)));
        if (!fits) {
            // The reason names the field and the value, for the caller's report.
            const QString shape = def.type == QLatin1Char('N')
                                      ? QString("N %1,%2").arg(def.length).arg(def.decimals)
                                      : QString("C %1, code page %2").arg(def.length).arg(cCodePage);
            engine::setLastError(QString("%1: field %2 (%3) cannot hold %4")
                                     .arg(fileName(), def.name, shape, v.literal()));
            return false;
        }
    }
    return true;
}

// ---- the field-access error

void q7n_dbtable::raiseFieldAccessError(const char* operation, const Value& argument) {
    platform::ErrorRecord e;
    e.genCode = platform::gencode::kArgument;
    e.subSystem = QStringLiteral("BASE");
    e.subCode = 2001;
    e.description = QStringLiteral("Argument error");
    e.operation = className().toUpper() + QLatin1Char(':') + QLatin1String(operation);
    e.args = Value::list({argument});
    platform::raiseError(e);
}

int q7n_dbtable::checkedFieldPos(const Value& field, const char* operation) {
    engine::WorkArea* a = area();
    int pos = 0;
    if (a) {
        if (field.isText()) {
            pos = a->fieldPos(field.toText());
        } else if (field.isNumber() && field.toNumber().isInteger()) {
            const int64_t n = field.toInt();
            if (n >= 1 && n <= a->fieldCount()) pos = static_cast<int>(n);
        }
    }
    if (pos == 0) raiseFieldAccessError(operation, field);
    return pos;
}

Value q7n_dbtable::fieldGet(const Value& field) {
    const int pos = checkedFieldPos(field, "FIELDGET");
    return pos > 0 ? area()->get(pos) : Value();
}

Value q7n_dbtable::fieldPut(const Value& field, const Value& value) {
    const int pos = checkedFieldPos(field, "FIELDPUT");
    if (pos == 0) return Value();
    return area()->put(pos, value) ? value : Value();
}

int q7n_dbtable::fieldPos(const Value& name) {
    engine::WorkArea* a = area();
    if (!a) {
        raiseFieldAccessError("FIELDPOS", name);
        return 0;
    }
    return name.isText() ? a->fieldPos(name.toText()) : 0;
}

QString q7n_dbtable::fieldName(const Value& position) {
    engine::WorkArea* a = area();
    if (a && position.isNumber() && position.toNumber().isInteger()) {
        const int64_t n = position.toInt();
        if (n >= 1 && n <= a->fieldCount()) return a->fieldName(static_cast<int>(n));
    }
    raiseFieldAccessError("FIELDNAME", position);
    return QString();
}

// ---- record state

bool q7n_dbtable::__isValidRecno(int64_t recno) {
    engine::WorkArea* a = area();
    return a && a->hasRecord(recno);
}

bool q7n_dbtable::__isLockByMe(int64_t recno) { return __isValidRecno(recno) && area()->isLocked(recno); }

bool q7n_dbtable::exists() {
    engine::WorkArea* a = area();
    return a && lMovedPointer && __isValidRecno(a->recno());
}

bool q7n_dbtable::isLock() {
    engine::WorkArea* a = area();
    return a && a->isLocked(a->recno());
}

// ---- locks

bool q7n_dbtable::retryForDelay(const std::function<bool()>& attempt) {
    Q7NWAITING(Value(nDelaySeconds));
    for (int made = 1;; ++made) {
        if (attempt()) return true;
        if (!Q7NWAITING()) return false;
        q7n::pauseBeforeRetry(made);
    }
}

bool q7n_dbtable::dbRlock(const Value& recno) {
    engine::WorkArea* a = area();
    if (!a) return false;
    int64_t target = 0;
    if (recno.isNil()) {
        a->unlockAll();
        target = a->recno();
    } else if (recno.isNumber()) {
        target = recno.toInt();
    }
    if (!__isValidRecno(target)) return false;
    if (a->isLocked(target)) return true;
    return retryForDelay([this, target] {
        engine::WorkArea* area_ = area();
        return area_ && area_->lockRecord(target);
    });
}

Array q7n_dbtable::dbRlockList() {
    Array out;
    if (engine::WorkArea* a = area())
        for (int64_t r : a->lockList()) out.push_back(Value(static_cast<long long>(r)));
    return out;
}

q7n_dbtable& q7n_dbtable::dbRunLock(const Value& recno) {
    engine::WorkArea* a = area();
    if (!a) return *this;
    if (recno.isNil())
        a->unlockAll();
    else if (recno.isNumber())
        a->unlockRecord(recno.toInt());
    return *this;
}

bool q7n_dbtable::flock() {
    engine::WorkArea* a = area();
    return a && a->lockFile();
}

bool q7n_dbtable::groupLock(int64_t first, int64_t last) {
    if (!isOpen()) return false;
    std::vector<int64_t> locked;
    for (int64_t r = first; r <= last; ++r) {
        if (!dbRlock(Value(static_cast<long long>(r)))) {
            if (engine::WorkArea* a = area())
                for (int64_t held : locked) a->unlockRecord(held);
            return false;
        }
        locked.push_back(r);
    }
    return true;
}

q7n_dbtable& q7n_dbtable::groupUnlock(int64_t first, int64_t last) {
    engine::WorkArea* a = area();
    if (!a) return *this;
    // Only numbers that can be locked at all: a wide range costs nothing.
    const int64_t from = std::max<int64_t>(first, 1);
    const int64_t to = std::min(last, a->lastRec());
    for (int64_t r = from; r <= to; ++r) a->unlockRecord(r);
    return *this;
}

bool q7n_dbtable::lock() {
    if (!exists()) return false;
    return dbRlock(Value(static_cast<long long>(area()->recno())));
}

q7n_dbtable& q7n_dbtable::unLock() {
    if (existsAndLock()) {
        engine::WorkArea* a = area();
        a->unlockRecord(a->recno());
    }
    return *this;
}

// ---- appends

bool q7n_dbtable::takeAppendLock() {
    engine::WorkArea* a = area();
    return a && a->takeAppendLock();
}

bool q7n_dbtable::takeAppendLockWithin(int waitMs) {
    engine::WorkArea* a = area();
    return a && a->takeAppendLockWithin(waitMs);
}

namespace {

// The other work areas of this process open on the file.
std::vector<engine::WorkArea*> otherAreas(const QString& fileName, const engine::WorkArea* own) {
    std::vector<engine::WorkArea*> found;
    const QString file = QFileInfo(fileName).absoluteFilePath();
    for (const int n : engine::openAreas()) {
        engine::WorkArea* a = engine::area(n);
        if (a && a != own && QFileInfo(a->fileName()).absoluteFilePath() == file) found.push_back(a);
    }
    return found;
}

}  // namespace

bool q7n_dbtable::recordLockedInAnotherArea(int64_t recno) {
    for (engine::WorkArea* a : otherAreas(fileName(), area())) {
        const std::vector<int64_t> locks = a->lockList();
        if (std::find(locks.begin(), locks.end(), recno) != locks.end()) return true;
    }
    return false;
}

bool q7n_dbtable::appendLockedInAnotherArea() {
    for (engine::WorkArea* a : otherAreas(fileName(), area()))
        if (a->holdsAppendLock()) return true;
    return false;
}

bool q7n_dbtable::openInAnotherArea() { return !otherAreas(fileName(), area()).empty(); }

q7n_dbtable& q7n_dbtable::releaseAppendLock() {
    engine::WorkArea* a = area();
    if (a && a->holdsAppendLock()) a->releaseAppendLock();
    return *this;
}

bool q7n_dbtable::dbAppend(bool releaseOtherLocks) { return appendRecord(releaseOtherLocks, false); }

bool q7n_dbtable::appendRecord(bool releaseOtherLocks, bool deferred) {
    lMovedPointer = false;
    if (!isOpen()) return false;
    // Only a lock conflict (the network-error flag raised) is tried again;
    // any other failure (read-only area, I/O error) would fail again.
    bool appended = false;
    retryForDelay([this, releaseOtherLocks, deferred, &appended] {
        engine::WorkArea* a = area();
        if (!a) return true;
        platform::setNetErr(false);
        appended = deferred ? a->appendDeferred(releaseOtherLocks) : a->append(releaseOtherLocks);
        if (!platform::netErr()) return true;
        appended = false;
        return false;
    });
    lMovedPointer = appended;
    return appended;
}

bool q7n_dbtable::__createRecord(bool releaseOtherLocks, bool* appended) {
    if (appended) *appended = false;
    const std::optional<Value> reuse = __onReuseDeleted();
    if (reuse && reuse->isNumber()) {
        const int64_t recno = reuse->toInt();
        if (__isLockByMe(recno)) {
            area()->goTo(recno);
            return true;
        }
    }
    // Written by the commit that follows, values and all.
    if (!appendRecord(releaseOtherLocks, true)) return false;
    if (appended) *appended = true;
    return true;
}

q7n_dbtable& q7n_dbtable::dbCommit() {
    if (engine::WorkArea* a = area()) a->commit();
    return *this;
}

// ---- the record protocol

q7n_dbtable& q7n_dbtable::blank() {
    __clearMemFields();
    lMovedPointer = false;
    if (engine::WorkArea* a = area()) a->goEnd();
    return *this;
}

q7n_dbtable& q7n_dbtable::read(bool lock) {
    __clearMemFields();
    if (!isOpen()) return *this;
    if (vetoes(__onBeforeRead())) return *this;
    if (exists()) {
        if (lock) dbRlock(Value(static_cast<long long>(area()->recno())));
        __pull();
    }
    __onAfterRead();
    return *this;
}

bool q7n_dbtable::write(bool release, bool releaseOtherLocks) {
    // Each refusal leaves its reason in Q7NLASTERROR(), for the caller's report.
    const auto refused = [this](const char* why) {
        engine::setLastError(fileName() + QStringLiteral(": ") + QLatin1String(why));
        return false;
    };
    if (!isOpen()) return refused("the table is not open");
    if (vetoes(__onBeforeWrite())) return refused("its class refuses the record");
    if (engine::WorkArea* a = area(); !a || a->readOnly()) return refused("the table is open read-only");
    // A value the table cannot hold fails the write before anything changes.
    if (!bufferFitsTable()) return false;

    bool appended = false;
    if (!exists()) {
        if (!__createRecord(releaseOtherLocks, &appended)) return false;
    } else if (!__isLockByMe(area()->recno())) {
        return refused("the record is not locked");
    }
    engine::WorkArea* a = area();
    if (!a) return false;
    const int64_t recno = a->recno();

    // The record as it was, to put back when a value is refused half-way.
    std::vector<Value> before;
    const int count = a->fieldCount();
    before.reserve(count);
    for (int pos = 1; pos <= count; ++pos) before.push_back(a->get(pos));

    // Puts the record back as it was, so that a later flush of the work area
    // stores nothing of the failed write. A just-appended record that did not
    // reach the file is withdrawn; one that did is deleted.
    const auto rollBack = [&] {
        if (!(a = area())) return;
        if (appended && a->withdrawAppend()) {
            lMovedPointer = false;
            return;
        }
        for (int pos = 1; pos <= count; ++pos) a->put(pos, before[pos - 1]);
        if (appended) {
            // A blank record that no one asked for: out of every order
            // now, gone at the next pack.
            a->deleteRecord();
            a->commit();
            a->unlockRecord(recno);
            lMovedPointer = false;
        }
        a->commit();
    };
    // The reason of the failure is kept: the roll back's own steps answer
    // too, and must not replace it.
    const auto failed = [&] {
        const QString why = engine::lastError();
        const int osCode = engine::lastOsError();
        rollBack();
        engine::setLastError(why, osCode);
        return false;
    };
    if (!__push()) return failed();
    // A record that did not reach the file is not reported as written.
    if (!(a = area()) || !a->commit()) return failed();
    __pull();
    lMovedPointer = true;
    if (release) {
        if ((a = area())) a->unlockRecord(recno);
        dbCommit();
    }
    __onAfterWrite();
    return true;
}
