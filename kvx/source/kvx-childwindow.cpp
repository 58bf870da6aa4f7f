#include "kvx/source/kvx-childwindow.h"

#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-main.h"

#include <QEventLoop>
#include <QPointer>

using platform::Value;

namespace {

// The construction protocol with the parent check: a child window needs a
// parent widget (error 7009 otherwise).
template <class T>
T* constructChild(const Value& name, const kvx::ParentArg& parent, const QString& operation) {
    QString cName;
    QObject* qParent = nullptr;
    if (!kvx::ConstructionSteps::prepare(name, parent, cName, qParent)) return nullptr;
    if (!qobject_cast<QWidget*>(qParent)) {
        kvx::raiseFrameworkError(kvx::errcode::kChildWindowNeedsParent, operation, Value::list({Value(cName)}));
        return nullptr;
    }
    T* window = new T(qParent);
    if (!kvx::ConstructionSteps::finish(window, cName)) return nullptr;
    return window;
}

}  // namespace

kvx_childWindow::kvx_childWindow(QObject* parent) : QMainWindow(qobject_cast<QWidget*>(parent)) {}

bool kvx_childWindow::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("KVX_CHILDWINDOW"), Qt::CaseInsensitive) == 0 ||
           kvx_abstractwin::isDerivedFrom(name);
}

kvx_childWinAsync::kvx_childWinAsync(QObject* parent) : QMainWindow(qobject_cast<QWidget*>(parent)) {
    oKvxEventLoop = new QEventLoop(this);
}

bool kvx_childWinAsync::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("KVX_CHILDWINASYNC"), Qt::CaseInsensitive) == 0 ||
           kvx_abstractwin::isDerivedFrom(name);
}

int kvx_childWinAsync::KvxActivate() {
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
