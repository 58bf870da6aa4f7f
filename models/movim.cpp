/*
 * Wraps the "movim" table, keyed by the numeric `seq` in "byCode". It follows the same pattern for
 * declaring, building, opening, seeking and compressing as the other tables.
 */
#include "models/movim.h"

#include "models/table-class.h"
#include "models/table-classes.h"

using platform::Value;

movim_md::movim_md(const Value& parent) : q7n_dbtable(parent) { models::declareFields(*this, "movim"); }

// A null catalogue pointer becomes an empty Value parent.
movim_md::movim_md(const std::shared_ptr<q7n_dbobj>& parent)
    : movim_md(parent ? Value::object(parent.get()) : Value()) {}

bool movim_md::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || q7n_dbtable::isDerivedFrom(name);
}

bool movim_md::build(bool lForce) { return models::buildTable(*this, "movim", lForce); }

bool movim_md::dbExists() { return models::filesExist(*this); }

movim_md& movim_md::findCode(int64_t n, bool lLock) {
    // fillKeyCode gives the number unchanged; the cast only fits it into a Value.
    models::seekCode(*this, Value(static_cast<long long>(fillKeyCode(n))), lLock);
    return *this;
}

bool movim_md::open() {
    return models::openWithIndex(*this, [this] { return q7n_dbtable::open(); });
}

std::shared_ptr<q7n_dbtable> movim_md::newOfSameClass(const Value& parent) {
    return std::make_shared<movim_md>(parent);
}

std::optional<Value> movim_md::__onAfterCompress() {
    // The index dropped before the pack is rebuilt here.
    build(false);
    return Value(true);
}

std::optional<Value> movim_md::__onBeforeCompress() { return Value(models::dropIndexBeforePack(*this, "movim")); }

std::optional<Value> movim_md::__onBeforeWrite() {
    // A zero `seq` makes the write hook answer false.
    return Value(!models::fieldValue(*this, "seq").toNumber().isZero());
}

std::shared_ptr<movim_md> MOVIMMD(const std::shared_ptr<q7n_dbobj>& catalog) {
    return std::make_shared<movim_md>(catalog);
}
