/*
 * Lays out the sub-windows of an MDI area and binds the area's and the sub-window's callbacks to
 * their Qt signals. Maximizing and tiling both work on a guarded snapshot of the sub-windows in
 * creation order. Each one is skipped if it was deleted or left this area in the meantime.
 * Afterwards the sub-window that was active before is made active again, so a layout never changes
 * which one is active. Tiling splits the viewport evenly along one axis.
 */
#include "kvx/source/kvx-mdiarea.h"

#include <QPointer>

using platform::Value;

// ---------------------------------------------------------------- area

kvx_mdiArea::kvx_mdiArea(kvx::ConstructKey key, QWidget* parent) : QMdiArea(parent), kvx_qobj(key) {}

bool kvx_mdiArea::__kvxConnect() {
    // Short-circuit order: the activation callback is bound only when the base connection
    // succeeded, so a failed base connect answers false without binding.
    return kvx_qobj::__kvxConnect() && bKvxSubWindowActivated.bind(&QMdiArea::subWindowActivated);
}

namespace {

// The area's sub-windows, watched: a callback run by the arrangement may
// close or delete any of them.
QList<QPointer<QMdiSubWindow>> watchedSubWindows(const QMdiArea* area) {
    QList<QPointer<QMdiSubWindow>> windows;
    // Creation order fixes the tiling order: the first created sub-window takes the leftmost or
    // topmost place.
    for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder)) windows << w;
    return windows;
}

}  // namespace

kvx_mdiArea* kvx_mdiArea::KvxMaximized() {
    const kvx::DeletionGuard deferDeletes;
    const QPointer<QMdiSubWindow> active = activeSubWindow();
    for (const QPointer<QMdiSubWindow>& w : watchedSubWindows(this))
        if (w && w->mdiArea() == this) w->setWindowState(Qt::WindowMaximized);
    // The remembered active sub-window is restored only while it still belongs to this area.
    if (active && active->mdiArea() == this) setActiveSubWindow(active);
    return this;
}

kvx_mdiArea* kvx_mdiArea::KvxTileHorizontally() {
    kvxTile(true);
    return this;
}

kvx_mdiArea* kvx_mdiArea::KvxTileVertically() {
    kvxTile(false);
    return this;
}

void kvx_mdiArea::kvxTile(bool sideBySide) {
    const kvx::DeletionGuard deferDeletes;
    const QPointer<QMdiSubWindow> active = activeSubWindow();
    const QList<QPointer<QMdiSubWindow>> windows = watchedSubWindows(this);
    // With no sub-windows nothing is touched, which also keeps the division below from dividing by
    // zero.
    if (windows.isEmpty()) return;
    const QSize area = viewport()->size();
    // The exact share accumulates; each coordinate and size drops its fraction.
    const double share = (sideBySide ? area.width() : area.height()) / static_cast<double>(windows.size());
    // Example: a viewport 1000 wide with three windows side by side gives share 333.33. The
    // positions are 0, 333.33 and 666.67, so x is 0, 333 and 666 and each width is 333, which
    // leaves the last pixel column uncovered.
    double position = 0;
    for (const QPointer<QMdiSubWindow>& w : windows) {
        if (!w || w->mdiArea() != this) {
            position += share;  // its place stays empty
            continue;
        }
        if (sideBySide)
            w->setGeometry(static_cast<int>(position), 0, static_cast<int>(share), area.height());
        else
            w->setGeometry(0, static_cast<int>(position), area.width(), static_cast<int>(share));
        position += share;
    }
    if (active && active->mdiArea() == this) setActiveSubWindow(active);
}

// ---------------------------------------------------------------- sub-window

kvx_mdiSubWindow::kvx_mdiSubWindow(kvx::ConstructKey key, QWidget* parent, Qt::WindowFlags flags)
    : QMdiSubWindow(parent, flags), kvx_qobj(key) {}

bool kvx_mdiSubWindow::__kvxConnect() {
    return kvx_qobj::__kvxConnect() && bKvxAboutToActivate.bind(&QMdiSubWindow::aboutToActivate);
}

kvx_mdiSubWindow* kvx_mdiSubWindow::KvxSubWindowOf(QObject* area) {
    // With no area given, the Qt parent is tried. When neither is an MDI area, nothing is added
    // and the sub-window is still answered.
    auto* target = qobject_cast<QMdiArea*>(area ? area : parent());
    if (target) target->addSubWindow(this);
    return this;
}

// ---------------------------------------------------------------- constructor functions

kvx_mdiArea* KVXMDIAREA(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_mdiArea>(name, parent);
}

kvx_mdiSubWindow* KVXMDISUBWINDOW(const Value& name, const kvx::ParentArg& parent, Qt::WindowFlags flags) {
    return kvx::construct<kvx_mdiSubWindow>(name, parent, flags);
}
