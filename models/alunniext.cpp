#include "models/alunniext.h"

#include "models/table-class.h"

using platform::Value;

alunniext_md::alunniext_md(const Value& parent) : q7n_dbtable(parent) {
    setName("alunniext");
    const QString nameMask = models::capitalMask(30);
    const QString anyMask(30, QLatin1Char('x'));
    addField("seq", "N", 8, 0, "codice", "99999999");
    addField("attivodal", "C", 8, 0, "dataAttivazione", "99999999");
    addField("cessatoil", "C", 8, 0, "dataCessazione", "99999999");
    addField("advname", "C", 30, 0, "avvisiNome");
    addField("advind", "C", 250, 0, "avvisiIndirizzo");
    addField("advemail", "C", 250, 0, "avvisiEmail");
    addField("advsms", "C", 30, 0, "avvisiSms");
    addField("sosrif1", "C", 30, 0, "sosrif1Nome", nameMask);
    addField("sostel1", "C", 30, 0, "sosrif1Telefono", anyMask);
    addField("sosrif2", "C", 30, 0, "sosrif2Nome", nameMask);
    addField("sostel2", "C", 30, 0, "sosrif2Telefono", anyMask);
    addField("sosrif3", "C", 30, 0, "sosrif3Nome", nameMask);
    addField("sostel3", "C", 30, 0, "sosrif3Telefono", anyMask);
    addField("sosrif4", "C", 30, 0, "sosrif4Nome", nameMask);
    addField("sostel4", "C", 30, 0, "sosrif4Telefono", anyMask);
}

alunniext_md::alunniext_md(const std::shared_ptr<q7n_dbobj>& parent)
    : alunniext_md(parent ? Value::object(parent.get()) : Value()) {}

bool alunniext_md::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || q7n_dbtable::isDerivedFrom(name);
}

bool alunniext_md::build(bool lForce) { return models::buildFiles(*this, {{"byCode", "seq"}}, lForce); }

bool alunniext_md::dbExists() { return models::filesExist(*this); }

alunniext_md& alunniext_md::findCode(int64_t n, bool lLock) {
    models::seekCode(*this, Value(static_cast<long long>(fillKeyCode(n))), lLock);
    return *this;
}

bool alunniext_md::open() {
    return models::openWithIndex(*this, [this] { return q7n_dbtable::open(); });
}

std::shared_ptr<q7n_dbtable> alunniext_md::newOfSameClass(const Value& parent) {
    return std::make_shared<alunniext_md>(parent);
}

std::optional<Value> alunniext_md::__onAfterCompress() {
    build(false);
    return Value(true);
}

std::optional<Value> alunniext_md::__onBeforeCompress() { return Value(models::dropIndex(*this)); }

std::optional<Value> alunniext_md::__onBeforeWrite() { return Value(!field("seq")->value().toNumber().isZero()); }

std::shared_ptr<alunniext_md> ALUNNIEXTMD(const std::shared_ptr<q7n_dbobj>& catalog) {
    return std::make_shared<alunniext_md>(catalog);
}
