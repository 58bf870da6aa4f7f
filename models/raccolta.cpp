/*
 * Implements raccolta_md, the fund-collection table object, mostly by handing each step to the
 * shared models helpers: field declaration, file building, opening with the index, and keyed
 * seeks. The search key is the code itself. The compress hooks drop the index and make it again
 * around a pack.
 */
#include "models/raccolta.h"

#include "models/table-class.h"
#include "models/table-classes.h"

using platform::Value;

raccolta_md::raccolta_md(const Value& parent) : q7n_dbtable(parent) { models::declareFields(*this, "raccolta"); }

raccolta_md::raccolta_md(const std::shared_ptr<q7n_dbobj>& parent)
    : raccolta_md(parent ? Value::object(parent.get()) : Value()) {}

bool raccolta_md::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || q7n_dbtable::isDerivedFrom(name);
}

bool raccolta_md::build(bool lForce) { return models::buildTable(*this, "raccolta", lForce); }

bool raccolta_md::dbExists() { return models::filesExist(*this); }

raccolta_md& raccolta_md::findCode(int64_t n, bool lLock) {
    // fillKeyCode passes n through unchanged, and no range is checked, so any code is sought as
    // given.
    models::seekCode(*this, Value(static_cast<long long>(fillKeyCode(n))), lLock);
    return *this;
}

bool raccolta_md::open() {
    return models::openWithIndex(*this, [this] { return q7n_dbtable::open(); });
}

std::shared_ptr<q7n_dbtable> raccolta_md::newOfSameClass(const Value& parent) {
    return std::make_shared<raccolta_md>(parent);
}

std::optional<Value> raccolta_md::__onAfterCompress() {
    // Makes the index only where it is missing; the build's answer is ignored and the hook answers
    // true.
    build(false);
    return Value(true);
}

std::optional<Value> raccolta_md::__onBeforeCompress() { return Value(models::dropIndexBeforePack(*this, "raccolta")); }

std::optional<Value> raccolta_md::__onBeforeWrite() { return Value(true); }

std::shared_ptr<raccolta_md> RACCOLTAMD(const std::shared_ptr<q7n_dbobj>& catalog) {
    return std::make_shared<raccolta_md>(catalog);
}
