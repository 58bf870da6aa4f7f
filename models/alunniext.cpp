/*
 * Wraps the "alunniext" table, which holds one record per student code. It follows the same
 * pattern as the other tables: a seek by code in "byCode", an open that adds the index, and the
 * index dropped before a compress and rebuilt after it.
 */
#include "models/alunniext.h"

#include "models/table-class.h"
#include "models/table-classes.h"

using platform::Value;

alunniext_md::alunniext_md(const Value& parent) : q7n_dbtable(parent) { models::declareFields(*this, "alunniext"); }

// A null catalogue pointer becomes an empty Value parent.
alunniext_md::alunniext_md(const std::shared_ptr<q7n_dbobj>& parent)
    : alunniext_md(parent ? Value::object(parent.get()) : Value()) {}

bool alunniext_md::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || q7n_dbtable::isDerivedFrom(name);
}

bool alunniext_md::build(bool lForce) { return models::buildTable(*this, "alunniext", lForce); }

bool alunniext_md::dbExists() { return models::filesExist(*this); }

alunniext_md& alunniext_md::findCode(int64_t n, bool lLock) {
    // The code is used as given, widened to long long for the Value.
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
    // This recreates the index that __onBeforeCompress dropped.
    build(false);
    return Value(true);
}

std::optional<Value> alunniext_md::__onBeforeCompress() { return Value(models::dropIndexBeforePack(*this, "alunniext")); }

std::optional<Value> alunniext_md::__onBeforeWrite() {
    // A record with `seq` 0 is refused at write time.
    return Value(!models::fieldValue(*this, "seq").toNumber().isZero());
}

std::shared_ptr<alunniext_md> ALUNNIEXTMD(const std::shared_ptr<q7n_dbobj>& catalog) {
    return std::make_shared<alunniext_md>(catalog);
}
