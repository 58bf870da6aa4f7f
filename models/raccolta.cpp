#include "models/raccolta.h"

#include "models/table-class.h"

using platform::Value;

raccolta_md::raccolta_md(const Value& parent) : q7n_dbtable(parent) {
    setName("raccolta");
    addField("ra_id", "N", 8, 0, "codRaccolta", "99999999");
    addField("ra_tipori", "N", 8, 0, "tipo", "99999999");
    addField("mc", "N", 4, 0, "mastro", "9999");
    addField("inizio", "D", 8, 0, "dataInizio", "DD/MM/YYYY");
    addField("fine", "D", 8, 0, "dataFine", "DD/MM/YYYY");
    addField("completa", "N", 1, 0, "flagCompleta", "9");
    addField("chiusa", "C", 1, 0, "flagChiusa", ">X");
    addField("pagata", "C", 1, 0, "flagPagata", ">X");
    addField("ra_descr", "C", 60, 0, "descrizione", models::capitalMask(60));
}

raccolta_md::raccolta_md(const std::shared_ptr<q7n_dbobj>& parent)
    : raccolta_md(parent ? Value::object(parent.get()) : Value()) {}

bool raccolta_md::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || q7n_dbtable::isDerivedFrom(name);
}

bool raccolta_md::build(bool lForce) { return models::buildFiles(*this, {{"byCode", "ra_id"}}, lForce); }

bool raccolta_md::dbExists() { return models::filesExist(*this); }

raccolta_md& raccolta_md::findCode(int64_t n, bool lLock) {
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
    build(false);
    return Value(true);
}

std::optional<Value> raccolta_md::__onBeforeCompress() { return Value(models::dropIndex(*this)); }

std::optional<Value> raccolta_md::__onBeforeWrite() { return Value(true); }

std::shared_ptr<raccolta_md> RACCOLTAMD(const std::shared_ptr<q7n_dbobj>& catalog) {
    return std::make_shared<raccolta_md>(catalog);
}
