#include "models/movim.h"

#include "models/table-class.h"

using platform::Value;

movim_md::movim_md(const Value& parent) : q7n_dbtable(parent) {
    setName("movim");
    addField("seq", "N", 8, 0, "codmovim", "99999999");
    addField("datamov", "D", 8, 0, "data", "DD/MM/YYYY");
    addField("mc", "N", 4, 0, "mastro", "9999");
    addField("ss", "N", 4, 0, "sconto", "9999");
    addField("imp", "N", 10, 2, "importo", "9,999,999.99");
    addField("da", "C", 1, 0, "flagDA", ">A");
    addField("descr", "C", 120, 0, "descrizione", models::capitalMask(120));
}

movim_md::movim_md(const std::shared_ptr<q7n_dbobj>& parent)
    : movim_md(parent ? Value::object(parent.get()) : Value()) {}

bool movim_md::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || q7n_dbtable::isDerivedFrom(name);
}

bool movim_md::build(bool lForce) { return models::buildFiles(*this, {{"byCode", "seq"}, {"bySS", "SS"}}, lForce); }

bool movim_md::dbExists() { return models::filesExist(*this); }

movim_md& movim_md::findCode(int64_t n, bool lLock) {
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
    build(false);
    return Value(true);
}

std::optional<Value> movim_md::__onBeforeCompress() { return Value(models::dropIndex(*this)); }

std::optional<Value> movim_md::__onBeforeWrite() { return Value(!field("seq")->value().toNumber().isZero()); }

std::shared_ptr<movim_md> MOVIMMD(const std::shared_ptr<q7n_dbobj>& catalog) {
    return std::make_shared<movim_md>(catalog);
}
