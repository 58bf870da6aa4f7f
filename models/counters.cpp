/*
 * Wraps the "counters" table, whose keys are text codes. Codes are padded with blanks to eight
 * characters before a seek, and longer codes are turned away without searching. The index is
 * handled around a compress as in the other tables.
 */
#include "models/counters.h"

#include "models/table-class.h"
#include "models/table-classes.h"

using platform::Value;

namespace {

// This is the width of `prgcodice` and of the padded search key.
constexpr int kCodeLength = 8;

}  // namespace

counters_md::counters_md(const Value& parent) : q7n_dbtable(parent) { models::declareFields(*this, "counters"); }

counters_md::counters_md(const std::shared_ptr<q7n_dbobj>& parent)
    : counters_md(parent ? Value::object(parent.get()) : Value()) {}

bool counters_md::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || q7n_dbtable::isDerivedFrom(name);
}

bool counters_md::build(bool lForce) { return models::buildTable(*this, "counters", lForce); }

bool counters_md::dbExists() { return models::filesExist(*this); }

// For example, "ABC" becomes "ABC" plus five blanks. A code of eight or more characters is
// returned unchanged.
QString counters_md::fillKeyCode(const QString& c) const { return c.leftJustified(kCodeLength, QLatin1Char(' ')); }

counters_md& counters_md::findCode(const QString& c, bool lLock) {
    // A longer code is no counter's, whatever its first eight characters.
    if (c.size() > kCodeLength)
        models::findNothing(*this);
    else
        models::seekCode(*this, Value(fillKeyCode(c)), lLock);
    // The object is returned whether or not the seek found a record.
    return *this;
}

bool counters_md::open() {
    return models::openWithIndex(*this, [this] { return q7n_dbtable::open(); });
}

std::shared_ptr<q7n_dbtable> counters_md::newOfSameClass(const Value& parent) {
    return std::make_shared<counters_md>(parent);
}

std::optional<Value> counters_md::__onAfterCompress() {
    // Rebuilds the index after the pack; its result is ignored.
    build(false);
    return Value(true);
}

std::optional<Value> counters_md::__onBeforeCompress() { return Value(models::dropIndexBeforePack(*this, "counters")); }

std::optional<Value> counters_md::__onBeforeWrite() {
    // The code is trimmed first, so a code made only of blanks also blocks the write.
    return Value(!models::fieldValue(*this, "prgcodice").toText().trimmed().isEmpty());
}

std::shared_ptr<counters_md> COUNTERSMD(const std::shared_ptr<q7n_dbobj>& catalog) {
    return std::make_shared<counters_md>(catalog);
}
