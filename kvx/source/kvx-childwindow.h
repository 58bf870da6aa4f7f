// kvx_childWindow and kvx_childWinAsync: windows that always have a parent
// window and block nothing. The child window is simply shown: its
// activation returns at once. The child window with its own loop makes the
// caller wait, in a nested loop of its own, until it has closed, while every
// other window stays usable. Neither is deleted on close: the hidden Qt
// window stays until its parent (or the caller) deletes it.
#pragma once

#include "kvx/source/kvx-abstractwin.h"

#include <QMainWindow>

class kvx_childWindow : public QMainWindow, public kvx_abstractwin {
    Q_OBJECT
public:
    // Use KVXCHILDWINDOW. `parent` is the parent window.
    kvx_childWindow(kvx::ConstructKey key, QWidget* parent);

};

class kvx_childWinAsync : public QMainWindow, public kvx_abstractwin {
    Q_OBJECT
public:
    // Use KVXCHILDWINASYNC. `parent` is the parent window.
    kvx_childWinAsync(kvx::ConstructKey key, QWidget* parent);


    // First call: shows the window and waits in its own loop until it has
    // closed; answers 0 (the loop's exit code). Later calls bring it forward,
    // pump pending events and answer the stored code.
    int KvxActivate() override;
};

// A new child window under the parent window `parent` (see kvx::ParentArg;
// an open object scope counts). Without a parent widget: error 7009 and
// nullptr; nullptr too when the name is already used below the parent.
// Owned by the parent.
kvx_childWindow* KVXCHILDWINDOW(const platform::Value& name = platform::Value(),
                                const kvx::ParentArg& parent = kvx::ParentArg());
kvx_childWinAsync* KVXCHILDWINASYNC(const platform::Value& name = platform::Value(),
                                    const kvx::ParentArg& parent = kvx::ParentArg());
