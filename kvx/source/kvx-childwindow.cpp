/*
 * Builds windows that must sit under a parent widget. Both constructor functions go through
 * constructChild, which resolves the parent and raises a framework error when there is none. The
 * variant with its own loop creates an event loop owned by the window, and KvxActivate enters that
 * loop on first activation.
 */
#include "kvx/source/kvx-childwindow.h"

#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-main.h"

#include <QEventLoop>
#include <QPointer>

using platform::Value;

namespace {

// The construction protocol after the parent check: a child window needs a
// parent widget (error 7009 otherwise).
template <class T>
T* constructChild(const Value& name, const kvx::ParentArg& parent, const QString& operation) {
    QWidget* window = kvx::widgetParent(parent.resolve());
    if (!window) {
        // A text name is shown upper-cased in the error's argument list, and any other name goes
        // in as it is.
        const Value shown = name.isText() ? Value(name.toText().toUpper()) : name;
        kvx::raiseFrameworkError(kvx::errcode::kChildWindowNeedsParent, operation, Value::list({shown}));
        return nullptr;
    }
    return kvx::construct<T>(name, kvx::ParentArg(window));
}

}  // namespace

kvx_childWindow::kvx_childWindow(kvx::ConstructKey key, QWidget* parent) : QMainWindow(parent), kvx_abstractwin(key) {}

kvx_childWinAsync::kvx_childWinAsync(kvx::ConstructKey key, QWidget* parent) : QMainWindow(parent), kvx_abstractwin(key) {
    oKvxEventLoop = new QEventLoop(this);
}

int kvx_childWinAsync::KvxActivate() {
    // A closed window answers the stored release code before kvxShowAgain is asked. Only a first
    // activation sets lKvxActivated and enters the loop.
    if (kvxClosed()) return nKvxReleaseCode;
    int again = 0;
    if (kvxShowAgain(&again)) return again;
    lKvxActivated = true;
    return kvxRunOwnLoop();
}

kvx_childWindow* KVXCHILDWINDOW(const Value& name, const kvx::ParentArg& parent) {
    return constructChild<kvx_childWindow>(name, parent, QStringLiteral("KVXCHILDWINDOW"));
}

kvx_childWinAsync* KVXCHILDWINASYNC(const Value& name, const kvx::ParentArg& parent) {
    return constructChild<kvx_childWinAsync>(name, parent, QStringLiteral("KVXCHILDWINASYNC"));
}
