// The application's resource bundle "resources": its pictures (":EXIT",
// ":SAVE", ":LOGO" ...), drawn at build time and compiled into a binary
// bundle that is linked into the program.
#pragma once

#include <QByteArray>

// The bundle's bytes (static data, valid for the life of the process).
QByteArray APPRESOURCES();

namespace fondo {
// Makes the bundle known to the framework's provider registry under the
// name "resources", so that starting the framework registers it.
bool registerApplicationResources();
}  // namespace fondo
