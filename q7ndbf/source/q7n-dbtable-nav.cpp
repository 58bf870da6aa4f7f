// The table object: navigation with the buffer refilled, status queries,
// keeping and restoring a position, deletion, packing, cloning and fields by
// name.
#include "q7ndbf/source/q7n-dbtable.h"

#include "q7ndbf/source/q7n-dbtable-hooks.h"

#include "platform/runtime_error.h"
#include "platform/settings.h"

using platform::Array;
using platform::Value;
using q7n::vetoes;

// ---- queries

bool q7n_dbtable::bof() {
    engine::WorkArea* a = area();
    // With no area, bof and eof answer true, found false, and recno and lastrec 0.
    return a ? a->bof() : true;
}

bool q7n_dbtable::eof() {
    engine::WorkArea* a = area();
    return a ? a->eof() : true;
}

bool q7n_dbtable::found() {
    engine::WorkArea* a = area();
    return a && a->found();
}

int64_t q7n_dbtable::recno() {
    engine::WorkArea* a = area();
    return a ? a->recno() : 0;
}

int64_t q7n_dbtable::lastrec() {
    engine::WorkArea* a = area();
    return a ? a->lastRec() : 0;
}

platform::Date q7n_dbtable::lupdate() {
    engine::WorkArea* a = area();
    return a ? a->lastUpdate() : platform::Date();
}

QString q7n_dbtable::dbFilter() {
    engine::WorkArea* a = area();
    return a ? a->filter() : QString();
}

// False whenever exists() is false, for example after blank() or a move that landed on no record.
bool q7n_dbtable::deleted() { return exists() && area()->deleted(); }

q7n_dbtable& q7n_dbtable::dbClearFilter() {
    if (engine::WorkArea* a = area()) a->clearFilter();
    return *this;
}

// ---- positioning: each one refills the buffer

q7n_dbtable& q7n_dbtable::dbGoTop() {
    // Set to false first, so a missing area leaves it false, and read(false) then only clears the
    // buffer; exists() depends on this flag.
    lMovedPointer = false;
    if (engine::WorkArea* a = area()) {
        a->goTop();
        // On an empty table goTop lands at eof, so the flag stays false and read leaves the fields
        // at their low values.
        lMovedPointer = !a->eof();
    }
    return read(false);
}

q7n_dbtable& q7n_dbtable::dbGoBottom() {
    lMovedPointer = false;
    if (engine::WorkArea* a = area()) {
        a->goBottom();
        lMovedPointer = !a->eof();
    }
    return read(false);
}

q7n_dbtable& q7n_dbtable::dbGoTo(int64_t recno) {
    lMovedPointer = false;
    if (engine::WorkArea* a = area()) {
        a->goTo(recno);
        lMovedPointer = !a->eof();
    }
    return read(false);
}

q7n_dbtable& q7n_dbtable::dbSkip(int64_t count) {
    lMovedPointer = false;
    if (engine::WorkArea* a = area()) {
        const bool moved = a->skip(count);
        // Example: skip(-1) from the first record lands on bof and leaves the flag false; skip(5)
        // past the last record lands on eof.
        lMovedPointer = count >= 0 ? !a->eof() : moved && !a->bof();
    }
    return read(false);
}

bool q7n_dbtable::dbSeek(const Value& key, std::optional<bool> soft, bool last) {
    lMovedPointer = false;
    bool hit = false;
    if (engine::WorkArea* a = area()) {
        // Without an explicit soft flag, the softSeek setting decides.
        hit = a->seek(key, soft.value_or(platform::settings().softSeek), last);
        lMovedPointer = hit;
    }
    // The buffer is refilled whether or not the key was found; the answer is the hit, not the
    // table object.
    read(false);
    return hit;
}

// ---- status

q7n_dbtable& q7n_dbtable::saveStatus(const Value& order) {
    if (engine::WorkArea* a = area()) {
        nStatusRec = Value(static_cast<long long>(a->recno()));
        // Keeps what ordSetFocus answers for the given order, which restoreStatus later hands back
        // to setFocus.
        xStatusOrd = Value(ordSetFocus(order));
    }
    return *this;
}

q7n_dbtable& q7n_dbtable::restoreStatus() {
    engine::WorkArea* a = area();
    // Restores only when saveStatus stored a number; both fields are then cleared, so a second
    // restore does nothing.
    if (a && nStatusRec.isNumber()) {
        a->goTo(nStatusRec.toInt());
        // A saved order that is not text is passed on as empty text.
        a->setFocus(xStatusOrd.isText() ? xStatusOrd : Value(QString()));
    }
    nStatusRec = Value();
    xStatusOrd = Value();
    return *this;
}

// ---- deletion

bool q7n_dbtable::deleteRecord(bool release) {
    if (!existsAndLock()) return false;
    dbDelete(release);
    // The answer is the record's deleted mark read back from the area after dbDelete.
    return deleted();
}

q7n_dbtable& q7n_dbtable::dbDelete(bool release) {
    if (!existsAndLock()) return *this;
    engine::WorkArea* a = area();
    a->deleteRecord();
    // Written before the lock goes, so that the next holder sees the flag.
    a->commit();
    // Only the current record's lock is released; other locks stay.
    if (release) a->unlockRecord(a->recno());
    return *this;
}

q7n_dbtable& q7n_dbtable::dbRecall() {
    if (!existsAndLock()) return *this;
    engine::WorkArea* a = area();
    a->recall();
    a->commit();
    return *this;
}

// ---- packing

bool q7n_dbtable::packArea() {
    engine::WorkArea* a = area();
    // A shared area is never packed; the answer is false.
    return a && !a->shared() && a->pack();
}

q7n_dbtable& q7n_dbtable::pack() {
    packArea();
    return *this;
}

bool q7n_dbtable::compress() {
    // Works only on a closed table, which it opens itself with both flags off, so the area is
    // exclusive and writable.
    if (isOpen()) return false;
    const bool wasShared = lShared;
    const bool wasReadonly = lReadonly;
    lShared = false;
    lReadonly = false;
    // Called on every exit path, so the caller's shared and read-only settings survive the
    // exclusive open.
    const auto restoreFlags = [&] {
        lShared = wasShared;
        lReadonly = wasReadonly;
    };
    if (!dbUseArea()) {
        restoreFlags();
        return false;
    }
    if (vetoes(__onBeforeCompress())) {
        dbCloseArea();
        restoreFlags();
        return false;
    }
    const bool packed = packArea();
    close();
    // Runs also after a failed pack: the "before" hook may have removed
    // what the "after" hook rebuilds.
    __onAfterCompress();
    restoreFlags();
    return packed;
}

// ---- cloning

std::shared_ptr<q7n_dbtable> q7n_dbtable::newOfSameClass(const Value& parent) {
    return std::make_shared<q7n_dbtable>(parent);
}

std::shared_ptr<q7n_dbtable> q7n_dbtable::clone() {
    // The copy's parent is this object, held as a watching reference.
    std::shared_ptr<q7n_dbtable> copy = newOfSameClass(Value::object(this));
    // Only the read-only and shared flags are copied to the new object.
    if (copy) copy->setReadonly(lReadonly).setShared(lShared);
    return copy;
}

// ---- fields by name and position

Value q7n_dbtable::at(const Value& key) {
    int pos = 0;
    if (key.isText()) {
        // A text key goes through __onErrChildPos; a number must be whole and from 1 to
        // fieldCount. Example: at(0) or at(2.5) answers no value.
        pos = __onErrChildPos(key.toText());
    } else if (key.isNumber() && key.toNumber().isInteger()) {
        const int64_t n = key.toInt();
        if (n >= 1 && n <= fieldCount()) pos = static_cast<int>(n);
    }
    return pos > 0 ? __onErrGetChild(pos) : Value();
}

Value q7n_dbtable::setAt(const Value& key, const Value& value) {
    const Value found = at(key);
    // Answers the field object, not the stored value; a key that names no field changes nothing.
    if (q7n_dbfield* f = found.objectAs<q7n_dbfield>()) f->value(value);
    return found;
}

Value q7n_dbtable::member(const QString& name) {
    const int pos = __onErrChildPos(name);
    // An unknown name raises the member error, where at() answers no value.
    if (pos == 0) return platform::raiseMemberError(this, name, false);
    return __onErrGetChild(pos);
}

Value q7n_dbtable::setMember(const QString& name, const Value& value) {
    // A leading underscore is dropped, so "_NAME" and "NAME" reach the same field, and the error
    // names the bare name.
    const QString bare = name.startsWith(QLatin1Char('_')) ? name.mid(1) : name;
    const int pos = __onErrChildPos(bare);
    if (pos == 0) return platform::raiseMemberError(this, bare, true);
    const Value found = __onErrGetChild(pos);
    if (q7n_dbfield* f = found.objectAs<q7n_dbfield>()) f->value(value);
    return found;
}

