// The MDI area and its sub-windows. The area tiles its sub-windows side by
// side or stacked, or maximizes them all, and keeps the active one active;
// a sub-window attaches itself to an area with KvxSubWindowOf.
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QMdiArea>
#include <QMdiSubWindow>

class kvx_mdiArea : public QMdiArea, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXMDIAREA.
    kvx_mdiArea(kvx::ConstructKey key, QWidget* parent);

    // Every sub-window maximized; the active one stays active. Answers the area.
    kvx_mdiArea* KvxMaximized();
    // Side by side: full viewport height, each 1/n of its width. Answers the area.
    kvx_mdiArea* KvxTileHorizontally();
    // Stacked: full viewport width, each 1/n of its height. Answers the area.
    kvx_mdiArea* KvxTileVertically();

    // The sub-window Qt reports as activated (no value when none is), once
    // the area is awake.
    KVX_CALLBACK(SubWindowActivated, kvx::WithoutObject);

protected:
    bool __kvxConnect() override;

private:
    void kvxTile(bool sideBySide);
};

class kvx_mdiSubWindow : public QMdiSubWindow, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXMDISUBWINDOW.
    kvx_mdiSubWindow(kvx::ConstructKey key, QWidget* parent, Qt::WindowFlags flags = Qt::Window);

    // The about-to-activate callback (receives the sub-window), once awake;
    // the one-argument form stores a callable or no value.
    platform::Value KvxAboutToActivate() const { return bKvxAboutToActivate.get(); }
    platform::Value KvxAboutToActivate(const platform::Value& callback) { return bKvxAboutToActivate.set(callback); }
    // Adds the sub-window to `area`, or, when that is none, to its Qt parent
    // when that is an MDI area. Answers the sub-window.
    kvx_mdiSubWindow* KvxSubWindowOf(QObject* area = nullptr);

protected:
    bool __kvxConnect() override;

    kvx::Callback bKvxAboutToActivate{this, kvx::AfterWakeUp};
};

// A new area or sub-window named `name` under `parent` (see kvx::ParentArg);
// nullptr when the name is already used below the parent. Owned by the
// parent, or by the caller when it has none. The sub-window passes `flags`
// on to Qt.
kvx_mdiArea* KVXMDIAREA(const platform::Value& name = platform::Value(),
                        const kvx::ParentArg& parent = kvx::ParentArg());
kvx_mdiSubWindow* KVXMDISUBWINDOW(const platform::Value& name = platform::Value(),
                                  const kvx::ParentArg& parent = kvx::ParentArg(), Qt::WindowFlags flags = Qt::Window);
