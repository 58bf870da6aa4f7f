// Registry of embedded resource bundles by name. A bundle is the output of
// Qt's resource compiler in binary form (rcc --binary), linked into the
// program and answered as bytes by its provider. The application object
// registers with Qt the bundles it was asked for by name, and only names
// that have a provider here.
//
// The framework's own bundle "KVXRESOURCES" (its logo icons under
// ":/kvxres/") is always present.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace kvx {

// Answers the bundle's bytes. They must stay valid, at the same address, for
// the life of the process (QByteArray::fromRawData over static data): Qt
// reads the registered bundle in place and unregisters it by address.
using ResourceProvider = std::function<QByteArray()>;

// Adds or replaces the provider of a bundle name (names compare without
// letter case); false for a blank name or an empty provider.
bool registerResourceProvider(const QString& name, ResourceProvider provider);
// The name the provider was registered under, or an empty text when there
// is none.
QString resourceProviderName(const QString& name);
// The bundle's bytes, or an empty array when there is no provider.
QByteArray resourceBundle(const QString& name);
// Whether the bytes look like a complete binary bundle (magic and offsets),
// so that damaged data is never handed to Qt.
bool isResourceBundle(const QByteArray& bytes);

}  // namespace kvx

// The framework's own bundle ("KVXRESOURCES").
QByteArray KVXRESOURCES();
