// kvx_bobj: root of every framework object. It gives each object a property
// store (text keys compared without letter case, kept in the order first
// set) and holds the two values shared by all framework classes: the
// started flag and the counter that names objects created without a usable
// name ("KVX_1", "KVX_2", ... in creation order, across all classes).
//
// Framework objects that are not Qt objects live in a std::shared_ptr (their
// constructor functions answer one); kvx_bobj itself is not copyable, so two
// objects never share one property store.
#pragma once

#include "platform/object.h"
#include "platform/ordered_dict.h"
#include "platform/value.h"

#include <QString>
#include <memory>

class kvx_bobj : public platform::Object {
public:
    kvx_bobj() = default;
    kvx_bobj(const kvx_bobj&) = delete;
    kvx_bobj& operator=(const kvx_bobj&) = delete;
    ~kvx_bobj() override = default;

    QString className() const override { return QStringLiteral("KVX_BOBJ"); }
    bool isDerivedFrom(const QString& name) const override;

    // Drops the property store; the next KvxProperty call starts an empty one.
    // Virtual from here on: a class with state of its own clears it, then
    // calls its parent class's KvxDestroyer.
    virtual platform::Value KvxDestroyer();
    // The key's value, or no value when the key is absent (no key is created).
    platform::Value KvxProperty(const QString& key);
    // Stores the value under the key (no value is stored too), then answers it.
    // This is also the assignment form _KvxProperty.
    platform::Value KvxProperty(const QString& key, const platform::Value& value);

protected:
    // Whether the framework has been started; one flag for the whole process.
    static bool s_lKvxStarted;

    // Created on first use.
    std::shared_ptr<platform::OrderedDict> hKvxProperties;

    // "KVX_" + the shared counter after adding one to it.
    static QString __kvxGetNewName();
    // The object's name: the text in upper case, or a new generated name when
    // it is missing, not a text, empty, blank or has blanks at either end.
    static QString __kvxParsingName(const platform::Value& name = platform::Value());

private:
    platform::OrderedDict& kvxPropertyStore();

    static qint64 nObjectCounter;
};
