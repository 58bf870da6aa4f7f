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
    // Use KVXDIALOG. `parent` is the Qt parent when it is a widget.
    explicit kvx_dialog(QObject* parent = nullptr);

    QString className() const override { return QStringLiteral("KVX_DIALOG"); }
    bool isDerivedFrom(const QString& name) const override;

    int KvxActivate() override;
    // Finishes the dialog with 1 / 0 (Qt's done); answers that code.
    int KvxAccept();
    int KvxReject();
    // Clears the finished callback, then the window base's destroyer.
    platform::Value KvxDestroyer() override;
    // A callable or no value is stored (no value clears it); answers it.
    platform::Value KvxOnFinished() const { return bKvxFinished; }
    platform::Value KvxOnFinished(const platform::Value& callback);

protected:
    // The window base's bindings, then Qt's finished(int).
    bool __kvxConnect() override;
    platform::Value __kvx_QFinished(int result);

    platform::Value bKvxFinished;
};

// A new dialog under `parent` (see kvx::ParentArg); nullptr when the name is
// already used below the parent. Owned by its parent, or by the caller
// without one; after a modal activation always by the caller.
kvx_dialog* KVXDIALOG(const platform::Value& name = platform::Value(),
                      const kvx::ParentArg& parent = kvx::ParentArg());
