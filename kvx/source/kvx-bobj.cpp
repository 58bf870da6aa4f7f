/*
 * Defines the process-wide started flag and name counter, and the property store that is created
 * on first use.
 */
#include "kvx/source/kvx-bobj.h"

bool kvx_bobj::s_lKvxStarted = false;
qint64 kvx_bobj::nObjectCounter = 0;

bool kvx_bobj::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("KVX_BOBJ"), Qt::CaseInsensitive) == 0 || platform::Object::isDerivedFrom(name);
}

platform::OrderedDict& kvx_bobj::kvxPropertyStore() {
    // The store exists only after first use, and again after KvxDestroyer dropped it, so even
    // reading a property creates an empty store.
    if (!hKvxProperties) hKvxProperties = std::make_shared<platform::OrderedDict>(false, true);
    return *hKvxProperties;
}

platform::Value kvx_bobj::KvxDestroyer() {
    hKvxProperties.reset();
    return platform::Value();
}

platform::Value kvx_bobj::KvxProperty(const QString& key) { return kvxPropertyStore().value(key); }

platform::Value kvx_bobj::KvxProperty(const QString& key, const platform::Value& value) {
    kvxPropertyStore().set(key, value);
    return kvxPropertyStore().value(key);
}

QString kvx_bobj::__kvxGetNewName() { return QStringLiteral("KVX_") + QString::number(++nObjectCounter); }

QString kvx_bobj::__kvxParsingName(const platform::Value& name) {
    const QString text = name.isText() ? name.toText() : QString();
    // For example, "grid" becomes "GRID", while " grid" or a number gives the next generated name,
    // such as "KVX_1" for the first one.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return __kvxGetNewName();
    return text.toUpper();
}
