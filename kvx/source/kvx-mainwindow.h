// kvx_mainWindow: the application's main window. Its first activation runs
// the application's event loop and answers the loop's exit code, so the
// entry procedure waits inside it for the whole life of the program. There is
// one main window at a time; it is deleted by Qt once closed (delete on
// close), after which a new one may be made.
#pragma once

#include "kvx/source/kvx-abstractwin.h"

#include <QMainWindow>

class kvx_mainWindow : public QMainWindow, public kvx_abstractwin {
    Q_OBJECT
public:
    // Use KVXMAINWINDOW. The window never has a Qt parent.
    kvx_mainWindow(kvx::ConstructKey key, QWidget* parent);


    // First call: runs the application's event loop (marking it started in
    // the application object) and answers its exit code. Later calls bring
    // the window forward, pump pending events and answer the stored code.
    int KvxActivate() override;
    // Closes the main window's child main windows and dialogs (last first),
    // then every other top-level main window or dialog of the application
    // that is not a framework main window. This window stays open.
    kvx_mainWindow* KvxCloseAll();
};

// A new main window named `name`; nullptr after raising error 7005 when a
// main window already exists (IsMainWindowDefined). Owned by the caller until
// it closes; Qt deletes it then.
kvx_mainWindow* KVXMAINWINDOW(const platform::Value& name = platform::Value());
