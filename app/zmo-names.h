// The names the program offers its external modules, reachable by name
// whether or not the program calls them: the framework's constructor
// functions (KVXACTION ...), its class functions (KVX_ACTION ... answering a
// class object), KVX_DELETE, KVX_QWITH, KVX_SETNOPARENT, the message boxes,
// ZBTTOOLBAR, the framework's bundle (KVXRESOURCES) and the Qt parts kept
// for modules (QSplashScreen, md5, runtimeVersion, parseUrl, newHttpClient).
// Every entry takes its arguments as a list and answers a Value: objects as
// object values (shared ones owned by the value), Qt values as
// kvx::QtValueObject, Qt objects that are not framework objects as pointers.
#pragma once

#include "platform/runtime_error.h"
#include "platform/value.h"

#include <QString>

namespace fondo {

using OfferedFunction = platform::Value (*)(const platform::Array& args);

// The function offered under the name (letter case ignored), or nullptr.
OfferedFunction offeredFunction(const QString& name);

// A framework class as a module sees it: its name, its parent class, the
// derivation test, and a new object through its constructor function.
class ClassObject : public platform::Object {
public:
    ClassObject(const char* name, const char* parent, const char* constructor)
        : m_name(name), m_parent(parent), m_constructor(constructor) {}
    QString className() const override { return QStringLiteral("CLASS"); }
    // "KVX_ACTION".
    QString name() const { return QString::fromLatin1(m_name); }
    // The framework class it derives from; nullptr for a root class.
    const ClassObject* parent() const;
    // Whether the class is, or derives from, the named class (case ignored).
    bool derivesFrom(const QString& className) const;
    // The name of its constructor function ("KVXACTION"); empty when it has none.
    QString constructorName() const { return QString::fromLatin1(m_constructor); }
    // A new object through the constructor function; no value when it has none.
    platform::Value New(const platform::Array& args = {}) const;

private:
    const char* m_name;
    const char* m_parent;
    const char* m_constructor;
};

// The class object of the named framework class, or nullptr.
const ClassObject* classObject(const QString& name);

// What KVXERRORNEW answers, held in a value.
class ErrorObject : public platform::Object {
public:
    explicit ErrorObject(platform::ErrorRecord record) : m_record(std::move(record)) {}
    QString className() const override { return QStringLiteral("ERROR"); }
    const platform::ErrorRecord& record() const { return m_record; }

private:
    platform::ErrorRecord m_record;
};

}  // namespace fondo
