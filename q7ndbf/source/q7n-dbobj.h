// q7n_dbobj: the base of every object of the table library (catalogue,
// table objects, field objects). It gives an object a name and an optional
// parent (the catalogue or table it was created under) and answers what kind
// of library object a value holds.
#pragma once

#include "platform/object.h"
#include "platform/value.h"

#include <QString>

class q7n_dbcatalog;

class q7n_dbobj : public platform::Object {
public:
    q7n_dbobj() = default;

    QString className() const override { return QStringLiteral("Q7N_DBOBJ"); }
    bool isDerivedFrom(const QString& name) const override;

    // The catalogue this object belongs to: itself when it is one, else its
    // parent's catalogue; nullptr when there is none. The object answered
    // is not owned by the caller.
    q7n_dbcatalog* catalog() const;
    // True when the parent is a library object that still exists.
    bool hasParent() const;

    // Type tests of a value; a missing value answers false.
    static bool isCatalog(const platform::Value& value = platform::Value());
    static bool isField(const platform::Value& value = platform::Value());
    static bool isTable(const platform::Value& value = platform::Value());
    static bool isValidObject(const platform::Value& value = platform::Value());

    const QString& name() const { return cName; }
    // The parent as a watching reference (no value when there is none or it
    // is gone).
    platform::Value parent() const { return oParent; }
    // Stores the name when it is a text; anything else is ignored.
    virtual q7n_dbobj& setName(const platform::Value& name);

protected:
    QString cName;
    // Built with Value::object(raw pointer): it watches the parent and never
    // keeps it alive.
    platform::Value oParent;
};
