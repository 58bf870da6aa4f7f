/*
 * settings() builds one RuntimeSettings per process, on first use; the network-error flag is a
 * plain file-level bool.
 */
#include "platform/settings.h"

namespace platform {

RuntimeSettings& settings() {
    static RuntimeSettings s;
    return s;
}

QString italianDateFormat(bool century) { return century ? QStringLiteral("dd/mm/yyyy") : QStringLiteral("dd/mm/yy"); }

namespace {
bool g_netErr = false;
}

bool netErr() { return g_netErr; }
void setNetErr(bool value) { g_netErr = value; }

}  // namespace platform
