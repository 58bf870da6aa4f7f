// kvx_dialog: a dialog on the window base. Modal (Qt's modal flag, set by the
// caller before activation), its activation waits in Qt's dialog execution
// and answers 1 after KvxAccept, 0 after KvxReject or a close from the title
// bar, else the code it was finished with; afterwards the dialog has no Qt
// parent and belongs to its caller. Modeless, its activation shows it and
// answers 0 at once.
//
// Finishing (accept, reject, done) runs the close cascade over the dialog's
// children, then the finished callback with the result code, then dismantles
// the dialog. A close from the title bar runs the window base's close
// cascade and the close callback instead, not the finished callback.
#pragma once

#include "kvx/source/kvx-abstractwin.h"

#include <QDialog>

class kvx_dialog : public QDialog, public kvx_abstractwin {
    Q_OBJECT
public:
    // Use KVXDIALOG. Reached only through kvx::construct.
    kvx_dialog(kvx::ConstructKey key, QWidget* parent);

    int KvxActivate() override;
    // Finishes the dialog with 1 / 0 (Qt's done); answers that code.
    int KvxAccept();
    int KvxReject();
    // The finished callback: the result code, once the dialog is awake.
    KVX_CALLBACK(Finished, kvx::AfterWakeUp | kvx::WithoutObject);

protected:
    // The window base's bindings, then Qt's finished(int).
    bool __kvxConnect() override;
    platform::Value __kvx_QFinished(int result);
};

// A new dialog under `parent` (see kvx::ParentArg); nullptr when the name is
// already used below the parent. Owned by its parent, or by the caller
// without one; after a modal activation always by the caller.
kvx_dialog* KVXDIALOG(const platform::Value& name = platform::Value(),
                      const kvx::ParentArg& parent = kvx::ParentArg());
