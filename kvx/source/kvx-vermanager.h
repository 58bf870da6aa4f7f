// kvx_verManager: a software version, an optional name and four numbers of 0
// or more (major, minor, patch, build), written as the name, a blank and
// major.minor.patch.build, compared by its numbers alone. A value class for
// the external modules; it touches no file or widget.
//
// Objects live in a std::shared_ptr made by KVXVERMANAGER.
#pragma once

#include "platform/number.h"
#include "platform/object.h"
#include "platform/value.h"

#include <QString>
#include <memory>

class kvx_verManager : public platform::Object {
public:
    kvx_verManager() = default;

    QString className() const override { return QStringLiteral("KVX_VERMANAGER"); }
    bool isDerivedFrom(const QString& name) const override;

    // Arguments as for set.
    kvx_verManager& init(const platform::Value& major = platform::Value(),
                         const platform::Value& minor = platform::Value(),
                         const platform::Value& patch = platform::Value(),
                         const platform::Value& build = platform::Value(),
                         const platform::Value& name = platform::Value());

    platform::Number build() const { return nBuild; }
    // All four numbers 0, the name empty.
    kvx_verManager& clear();
    // The name empty and all four numbers 0.
    bool isEmpty() const;
    // All four numbers 0, whatever the name.
    bool isNull() const;
    platform::Number major() const { return nMajor; }
    platform::Number minor() const { return nMinor; }
    QString name() const { return cName; }
    platform::Number patch() const { return nPatch; }
    // Clears the object, then gives each argument to its field's setter: a
    // number below 0 or a value of another kind leaves that field cleared.
    kvx_verManager& set(const platform::Value& major = platform::Value(),
                        const platform::Value& minor = platform::Value(),
                        const platform::Value& patch = platform::Value(),
                        const platform::Value& build = platform::Value(),
                        const platform::Value& name = platform::Value());
    // "Tool 2.10.0.7"; with no name " 2.10.0.7".
    QString toString() const;

    // The comparison's answer 1, -1, 0. The other side is a version object,
    // or a value from which one is built as set builds it (a number is a
    // major number); any other object answers -1.
    bool operator>(const platform::Value& other) const { return __compareWith(other) == 1; }
    bool operator<(const platform::Value& other) const { return __compareWith(other) == -1; }
    bool operator==(const platform::Value& other) const { return __compareWith(other) == 0; }
    bool operator>(const kvx_verManager& other) const { return __compareWith(other) == 1; }
    bool operator<(const kvx_verManager& other) const { return __compareWith(other) == -1; }
    bool operator==(const kvx_verManager& other) const { return __compareWith(other) == 0; }

protected:
    platform::Number nBuild;
    platform::Number nMajor;
    platform::Number nMinor;
    QString cName;
    platform::Number nPatch;
    QString cSeparator = QStringLiteral(".");

    // 1 when this version is greater, -1 when smaller, 0 when major, minor,
    // patch and build are equal (the names are not compared).
    int __compareWith(const platform::Value& other) const;
    int __compareWith(const kvx_verManager& other) const;
    // Decimal digits of the integer part of a number above 0, otherwise 1.
    static int __digitNumber(const platform::Value& n);
    // Store a number of 0 or more; anything else leaves the field unchanged.
    void __setBuild(const platform::Value& v);
    void __setMajor(const platform::Value& v);
    void __setMinor(const platform::Value& v);
    void __setPatch(const platform::Value& v);
    // Stores a text without leading and trailing blanks; anything else
    // leaves the name unchanged.
    void __setName(const platform::Value& v);
};

// A new version; the arguments go to init (major, minor, patch, build, name).
std::shared_ptr<kvx_verManager> KVXVERMANAGER(const platform::Value& major = platform::Value(),
                                              const platform::Value& minor = platform::Value(),
                                              const platform::Value& patch = platform::Value(),
                                              const platform::Value& build = platform::Value(),
                                              const platform::Value& name = platform::Value());
