#include "kvx/source/kvx-mainwindow.h"

#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-main.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

using platform::Value;

namespace {

using kvx::isWindowKind;

void closeLastFirst(const QList<QPointer<QWidget>>& windows) {
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (*it) (*it)->close();
}

}  // namespace

kvx_mainWindow::kvx_mainWindow(kvx::ConstructKey key, QWidget* /*parent*/) : QMainWindow(nullptr), kvx_abstractwin(key) {
    setAttribute(Qt::WA_DeleteOnClose);
}

int kvx_mainWindow::KvxActivate() {
    QPointer<QObject> guard(this);
    int again = 0;
    if (kvxShowAgain(&again)) return again;
    lKvxActivated = true;
    // Closed, hidden or deleted by its show: no loop waits with nothing up.
    if (!kvx::showWindow(this)) return guard ? nKvxReleaseCode : 0;
    KVX_FRAMEWORK()->QAppExecIsRunning(Value(QStringLiteral("started")));
    // The window is normally deleted (delete on close) by the time the loop
    // returns: the code is kept here and the window touched only if alive.
    const int code = QApplication::exec();
    if (guard) nKvxReleaseCode = code;
    return code;
}

kvx_mainWindow* kvx_mainWindow::KvxCloseAll() {
    QList<QPointer<QWidget>> children;
    for (QObject* c : QObject::children())
        if (isWindowKind(c)) children << static_cast<QWidget*>(c);
    closeLastFirst(children);

    QList<QPointer<QWidget>> others;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !isWindowKind(w)) continue;
        const auto* k = dynamic_cast<const kvx_bobj*>(w);
        if (k && k->isDerivedFrom(QStringLiteral("KVX_MAINWINDOW"))) continue;
        others << w;
    }
    closeLastFirst(others);
    return this;
}

kvx_mainWindow* KVXMAINWINDOW(const Value& name) {
    if (KVX_FRAMEWORK()->IsMainWindowDefined()) {
        kvx::raiseFrameworkError(kvx::errcode::kMainWindowDefined, QStringLiteral("KVXMAINWINDOW"),
                                 Value::list({Value(name)}));
        return nullptr;
    }
    return kvx::construct<kvx_mainWindow>(name, kvx::ParentArg(0));
}
