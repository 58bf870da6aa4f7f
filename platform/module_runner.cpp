#include "platform/module_runner.h"

#include <QFile>

#include <dlfcn.h>

namespace platform {

namespace {

QString& lastError() {
    static QString error;
    return error;
}

void takeError() {
    const char* e = dlerror();
    lastError() = e ? QString::fromLocal8Bit(e) : QString();
}

}  // namespace

ModuleHandle loadModule(const QString& path) {
    // dlopen searches the library path for a name without "/": keep it a path.
    if (!path.contains(QLatin1Char('/'))) {
        lastError() = QStringLiteral("%1: not a path").arg(path);
        return nullptr;
    }
    dlerror();
    void* h = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_GLOBAL);
    if (h)
        lastError().clear();
    else
        takeError();
    return h;
}

bool unloadModule(ModuleHandle handle) {
    if (!handle) {
        lastError() = QStringLiteral("no module");
        return false;
    }
    dlerror();
    if (dlclose(handle) != 0) {
        takeError();
        return false;
    }
    lastError().clear();
    return true;
}

void* moduleSymbol(ModuleHandle handle, const char* name) {
    if (!name || !*name) return nullptr;
    dlerror();
    void* p = dlsym(handle ? handle : RTLD_DEFAULT, name);
    if (p)
        lastError().clear();
    else
        takeError();
    return p;
}

QString moduleError() { return lastError(); }

}  // namespace platform
