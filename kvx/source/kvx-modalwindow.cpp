#include "kvx/source/kvx-modalwindow.h"

#include "kvx/source/kvx-main.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

using platform::Value;

kvx_modalWindow::kvx_modalWindow(kvx::ConstructKey key, QWidget* parent) : QMainWindow(parent), kvx_abstractwin(key) {
    // A dialog to the platform: on X only a dialog is marked transient for
    // the window under it, which a window manager keeps it in front of.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    kvx_main* app = KVX_FRAMEWORK();
    if (app->IsMainWindowDefined() || app->QAppExecIsRunning()) {
        m_ownLoop = true;
        oKvxEventLoop = new QEventLoop(this);
    } else {
        setWindowModality(Qt::ApplicationModal);
    }
    setAttribute(Qt::WA_DeleteOnClose);
}

int kvx_modalWindow::KvxActivate() {
    // A closed window is not shown again (and never waits for nothing).
    if (kvxClosed()) return nKvxReleaseCode;
    QPointer<QObject> guard(this);
    int again = 0;
    if (kvxShowAgain(&again)) return again;
    lKvxActivated = true;
    if (m_ownLoop) return kvxRunOwnLoop();
    // Closed, hidden or deleted by its show: no loop waits for it.
    if (!kvx::showWindow(this)) return guard ? nKvxReleaseCode : 0;
    KVX_FRAMEWORK()->QAppExecIsRunning(Value(QStringLiteral("started")));
    const int code = QApplication::exec();
    if (guard) nKvxReleaseCode = code;
    return code;
}

kvx_modalWindow* KVXMODALWINDOW(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_modalWindow>(name, parent);
}
