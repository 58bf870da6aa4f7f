#include "models/counters.h"

#include "models/table-class.h"

using platform::Value;

namespace {

constexpr int kCodeLength = 8;

}  // namespace

counters_md::counters_md(const Value& parent) : q7n_dbtable(parent) {
    setName("counters");
    addField("prgcodice", "C", kCodeLength, 0, "codice", ">Aaaaaaaa");
    addField("prgdescri", "C", 50, 0, "descrizione", models::capitalMask(50));
    addField("prgbased3", "N", 3, 0, "valoreBase3", "999");
    addField("prgbased4", "N", 4, 0, "valoreBase4", "9,999");
    addField("prgbased6", "N", 6, 0, "valoreBase6", "999,999");
    addField("prgbased8", "N", 8, 0, "valoreBase8", "99,999,999");
}

counters_md::counters_md(const std::shared_ptr<q7n_dbobj>& parent)
    : counters_md(parent ? Value::object(parent.get()) : Value()) {}

bool counters_md::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || q7n_dbtable::isDerivedFrom(name);
}

bool counters_md::build(bool lForce) { return models::buildFiles(*this, {{"byCode", "prgcodice"}}, lForce); }

bool counters_md::dbExists() { return models::filesExist(*this); }

QString counters_md::fillKeyCode(const QString& c) const { return c.leftJustified(kCodeLength, QLatin1Char(' ')); }

counters_md& counters_md::findCode(const QString& c, bool lLock) {
    // A longer code is no counter's, whatever its first eight characters.
    if (c.size() > kCodeLength)
        models::findNothing(*this);
    else
        models::seekCode(*this, Value(fillKeyCode(c)), lLock);
    return *this;
}

bool counters_md::open() {
    return models::openWithIndex(*this, [this] { return q7n_dbtable::open(); });
}

std::shared_ptr<q7n_dbtable> counters_md::newOfSameClass(const Value& parent) {
    return std::make_shared<counters_md>(parent);
}

std::optional<Value> counters_md::__onAfterCompress() {
    build(false);
    return Value(true);
}

std::optional<Value> counters_md::__onBeforeCompress() { return Value(models::dropIndex(*this)); }

std::optional<Value> counters_md::__onBeforeWrite() { return Value(!field("prgcodice")->value().toText().trimmed().isEmpty()); }

std::shared_ptr<counters_md> COUNTERSMD(const std::shared_ptr<q7n_dbobj>& catalog) {
    return std::make_shared<counters_md>(catalog);
}
