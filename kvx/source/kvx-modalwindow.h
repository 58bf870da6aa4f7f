// kvx_modalWindow: a window whose activation makes the caller wait until it
// has closed. With a parent it blocks that parent's window chain
// (window-modal), without one every window (application-modal). When a main
// window exists or the application's loop runs, it runs a nested loop of its
// own; otherwise (a window shown before the program's main window) it runs
// the application's loop itself. Qt deletes it once closed (delete on close).
#pragma once

#include "kvx/source/kvx-abstractwin.h"

#include <QMainWindow>

class kvx_modalWindow : public QMainWindow, public kvx_abstractwin {
    Q_OBJECT
public:
    // Use KVXMODALWINDOW. Reached only through kvx::construct.
    kvx_modalWindow(kvx::ConstructKey key, QWidget* parent);


    // First call: shows the window and waits until it closes; answers the
    // exit code of the loop it ran (0 when the window closed, the
    // application's code when it ran the application's loop). Later calls
    // (from a callback while it is open) bring it forward, pump pending
    // events and answer the stored code; no second loop is nested.
    int KvxActivate() override;

private:
    bool m_ownLoop = false;
};

// A new modal window under `parent` (see kvx::ParentArg); nullptr when the
// name is already used below the parent. Owned by its parent, or by the
// caller without one, until it closes; Qt deletes it then.
kvx_modalWindow* KVXMODALWINDOW(const platform::Value& name = platform::Value(),
                                const kvx::ParentArg& parent = kvx::ParentArg());
