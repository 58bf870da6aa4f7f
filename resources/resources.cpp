/*
 * Wraps the bundle bytes linked into the program as a QByteArray, and registers that getter with
 * the framework under the name "resources".
 */
#include "resources/resources.h"

#include "kvx/source/kvx-resources.h"

extern const unsigned char fondoResourcesData[];
extern const int fondoResourcesSize;

QByteArray APPRESOURCES() {
    // fromRawData copies nothing, so the returned array points straight at the static bundle
    // bytes.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(fondoResourcesData), fondoResourcesSize);
}

namespace fondo {
bool registerApplicationResources() { return kvx::registerResourceProvider(QStringLiteral("resources"), APPRESOURCES); }
}  // namespace fondo
