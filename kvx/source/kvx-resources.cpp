/*
 * Keeps a registry of named providers of resource bundles, keyed by the trimmed upper-case name
 * and seeded with KVXRESOURCES, which wraps the built-in bundle; resourceBundle calls the provider
 * on each lookup, and isResourceBundle checks a byte array's Qt resource header.
 */
#include "kvx/source/kvx-resources.h"

#include <QHash>
#include <QtEndian>

// Generated at build time from the drawn icons (kvx-resources-data.cpp).
extern const unsigned char kvxResourcesData[];
extern const int kvxResourcesSize;

namespace kvx {

namespace {

struct Entry {
    QString name;
    ResourceProvider provider;
};

QHash<QString, Entry>& registry() {
    // A function-local static, so the table exists before any registration, whatever the order of
    // static initialisation.
    static QHash<QString, Entry> providers{
        {QStringLiteral("KVXRESOURCES"), {QStringLiteral("KVXRESOURCES"), &KVXRESOURCES}}};
    return providers;
}

}  // namespace

bool registerResourceProvider(const QString& name, ResourceProvider provider) {
    const QString key = name.trimmed().toUpper();
    if (key.isEmpty() || !provider) return false;
    // An existing key's provider is replaced; the stored name keeps its letter case, so " Icons "
    // is found as ICONS and named "Icons".
    registry().insert(key, {name.trimmed(), std::move(provider)});
    return true;
}

QString resourceProviderName(const QString& name) {
    return registry().value(name.trimmed().toUpper()).name;
}

QByteArray resourceBundle(const QString& name) {
    const auto it = registry().constFind(name.trimmed().toUpper());
    return it == registry().constEnd() ? QByteArray() : it->provider();
}

bool isResourceBundle(const QByteArray& bytes) {
    // "qres", version, then the offsets of the tree, the data and the names.
    constexpr int kHeader = 20;
    if (bytes.size() < kHeader || !bytes.startsWith("qres")) return false;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const quint32 version = qFromBigEndian<quint32>(p + 4);
    if (version < 1 || version > 3) return false;
    for (int at = 8; at < kHeader; at += 4) {
        const quint32 offset = qFromBigEndian<quint32>(p + at);
        // Each of the three offsets, at bytes 8, 12 and 16, must lie inside the array.
        if (offset >= static_cast<quint32>(bytes.size())) return false;
    }
    return true;
}

}  // namespace kvx

QByteArray KVXRESOURCES() {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(kvxResourcesData), kvxResourcesSize);
}
