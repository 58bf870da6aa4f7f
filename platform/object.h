// Base of every object a Value can hold (kind "O"): framework objects and
// table objects. A Value never owns an object unless it was given a shared
// owner; it watches the object's life so that a Value outliving its object
// answers "no object" instead of a dangling pointer.
#pragma once

#include <QString>
#include <memory>

namespace platform {

class Object {
public:
    Object() : m_alive(std::make_shared<char>(0)) {}
    Object(const Object&) : m_alive(std::make_shared<char>(0)) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

    // The class name as the program spells it ("Q7N_DBTABLE", "KVX_HLIST").
    virtual QString className() const = 0;
    // Whether this object's class is or derives from the named class (case ignored).
    virtual bool isDerivedFrom(const QString& name) const { return name.compare(className(), Qt::CaseInsensitive) == 0; }

    // Token that expires when the object is destroyed.
    std::weak_ptr<const void> lifeToken() const { return m_alive; }

private:
    std::shared_ptr<char> m_alive;
};

}  // namespace platform
