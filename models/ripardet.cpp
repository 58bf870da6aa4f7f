/*
 * Implements ripardet_md, the table object for each student's share of a fund collection. A key
 * puts the collection in its high part and the student in its low part, and it saturates instead
 * of wrapping on overflow. findCode refuses any code outside 0..99999999 before it seeks through
 * models::seekCode. Building, opening and the compress hooks are handed to the shared models
 * helpers.
 */
#include "models/ripardet.h"

#include "models/table-class.h"
#include "models/table-classes.h"

using platform::Value;

namespace {

// One above kMaxCode, so a student code never reaches the next collection's keys: collection 3
// with student 42 gives 300000042.
constexpr int64_t kCollectionFactor = 100000000;
constexpr int64_t kMaxCode = 99999999;

bool validCode(int64_t n) { return n >= 0 && n <= kMaxCode; }

}  // namespace

ripardet_md::ripardet_md(const Value& parent) : q7n_dbtable(parent) { models::declareFields(*this, "ripardet"); }

ripardet_md::ripardet_md(const std::shared_ptr<q7n_dbobj>& parent)
    : ripardet_md(parent ? Value::object(parent.get()) : Value()) {}

bool ripardet_md::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || q7n_dbtable::isDerivedFrom(name);
}

bool ripardet_md::build(bool lForce) { return models::buildTable(*this, "ripardet", lForce); }

bool ripardet_md::dbExists() { return models::filesExist(*this); }

int64_t ripardet_md::fillRid(int64_t nCollection) const {
    int64_t key = 0;
    // kCollectionFactor is positive, so an overflowing product follows the sign of nCollection,
    // and that sign picks the end.
    if (__builtin_mul_overflow(nCollection, kCollectionFactor, &key)) return nCollection < 0 ? INT64_MIN : INT64_MAX;
    return key;
}

int64_t ripardet_md::fillKeyCode(int64_t nCollection, int64_t nStudent) const {
    int64_t key = 0;
    // Adding nStudent can only overflow in its own direction, so its sign picks the end. Valid
    // codes stay far below either end: the largest key is about 10^16.
    if (__builtin_add_overflow(fillRid(nCollection), nStudent, &key)) return nStudent < 0 ? INT64_MIN : INT64_MAX;
    return key;
}

ripardet_md& ripardet_md::findCode(int64_t nCollection, int64_t nStudent, bool lLock) {
    // Out of range, the key would land on another collection's share.
    if (!validCode(nCollection) || !validCode(nStudent))
        models::findNothing(*this);
    else
        models::seekCode(*this, Value(static_cast<long long>(fillKeyCode(nCollection, nStudent))), lLock);
    return *this;
}

bool ripardet_md::open() {
    return models::openWithIndex(*this, [this] { return q7n_dbtable::open(); });
}

std::shared_ptr<q7n_dbtable> ripardet_md::newOfSameClass(const Value& parent) {
    return std::make_shared<ripardet_md>(parent);
}

std::optional<Value> ripardet_md::__onAfterCompress() {
    build(false);
    return Value(true);
}

std::optional<Value> ripardet_md::__onBeforeCompress() { return Value(models::dropIndexBeforePack(*this, "ripardet")); }

std::optional<Value> ripardet_md::__onBeforeWrite() { return Value(true); }

std::shared_ptr<ripardet_md> RIPARDETMD(const std::shared_ptr<q7n_dbobj>& catalog) {
    return std::make_shared<ripardet_md>(catalog);
}
