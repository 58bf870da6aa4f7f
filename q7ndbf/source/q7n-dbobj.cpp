/*
 * Implements the base object's name, its parent walk and the type tests on values. The type tests
 * ask the object a value holds, through isDerivedFrom, for a class name, so any subclass that
 * answers true for that name counts. catalog() follows oParent links until dynamic_cast finds a
 * q7n_dbcatalog.
 */
#include "q7ndbf/source/q7n-dbobj.h"

#include "q7ndbf/source/q7n-dbcatalog.h"

using platform::Value;

namespace {

bool derivesFrom(const Value& value, const char* className) {
    const q7n_dbobj* obj = value.objectAs<q7n_dbobj>();
    return obj && obj->isDerivedFrom(QLatin1String(className));
}

// A parent chain is short (field or table, table, catalogue); the bound only
// guards against a chain that loops back on itself.
constexpr int kMaxParentHops = 64;

}  // namespace

bool q7n_dbobj::isDerivedFrom(const QString& name) const {
    // Compared case-insensitively; any other name is passed on to platform::Object's own list.
    return name.compare(QLatin1String("Q7N_DBOBJ"), Qt::CaseInsensitive) == 0 || platform::Object::isDerivedFrom(name);
}

q7n_dbcatalog* q7n_dbobj::catalog() const {
    const q7n_dbobj* obj = this;
    // After 64 hops, as with parents that loop back on themselves, the walk gives up and answers
    // nullptr.
    for (int hop = 0; obj && hop < kMaxParentHops; ++hop) {
        // The walk holds const pointers because catalog() is const, so the catalogue found has its
        // constness removed.
        if (auto* cat = dynamic_cast<const q7n_dbcatalog*>(obj)) return const_cast<q7n_dbcatalog*>(cat);
        obj = obj->oParent.objectAs<q7n_dbobj>();
    }
    return nullptr;
}

bool q7n_dbobj::hasParent() const { return isValidObject(oParent); }

bool q7n_dbobj::isCatalog(const Value& value) { return derivesFrom(value, "Q7N_DBCATALOG"); }

bool q7n_dbobj::isField(const Value& value) { return derivesFrom(value, "Q7N_DBFIELD"); }

bool q7n_dbobj::isTable(const Value& value) { return derivesFrom(value, "Q7N_DBTABLE"); }

bool q7n_dbobj::isValidObject(const Value& value) { return value.objectAs<q7n_dbobj>() != nullptr; }

q7n_dbobj& q7n_dbobj::setName(const Value& name) {
    if (name.isText()) cName = name.toText();
    return *this;
}
