// Progress dialogs for long operations on the GUI thread. kvx_abstract005 is
// their shared base (a window-modal Qt progress dialog under the object
// model): kvx_progressDialog has a determinate bar the caller drives with
// Qt's own operations (range, value, label text); kvx_workInProgress shows a
// busy indicator that a 500 ms timer moves by itself while the dialog is up
// (the timer never shows the dialog).
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <memory>

class kvx_progressBar;
class QProgressBar;
namespace kvx {
class FocusReturn;
}

class kvx_abstract005 : public QProgressDialog, public kvx_qobj {
    Q_OBJECT
public:
    ~kvx_abstract005() override;
    // Shows the dialog and processes pending events (the dialog may be gone
    // on return). Answers true.
    virtual bool KvxActivate();
    // Qt's was-cancelled state.
    bool KvxCancelled() const { return wasCanceled(); }
    // The window title.
    QString KvxCaption() const override { return windowTitle(); }
    QString KvxCaption(const QString& text) override;
    // Closes the dialog.
    void KvxRelease() { close(); }
    // Every show, also one Qt makes by itself (the minimum duration's timer,
    // a value past it), goes through kvx::showAndSettle: a dialog that a
    // handler of its show hid leaves no modal platform window up. However
    // it goes (hidden, cancelled, reset, closed, deleted), the window it was
    // over gets the keyboard back (kvx::FocusReturn).
    void setVisible(bool visible) override;

public slots:
    // Qt's, which pumps events while the dialog is modal: what a callback
    // deletes meanwhile goes once Qt's call has returned.
    void setValue(int progress);

protected:
    // Made only as one of the derived classes.
    kvx_abstract005(kvx::ConstructKey key, QWidget* parent);
    // A bar it adopts (its own, or one given by setBar) is watched.
    void childEvent(QChildEvent* event) override;

private:
    void watchBar(QProgressBar* bar);
    // Taken when it shows, given back when it goes.
    std::unique_ptr<kvx::FocusReturn> m_focusReturn;
};

class kvx_progressDialog : public kvx_abstract005 {
    Q_OBJECT
public:
    // Use KVXPROGRESSDIALOG.
    kvx_progressDialog(kvx::ConstructKey key, QWidget* parent);

    // Installs a cancel button of the dialog's own and hides it, so none
    // shows. Answers true.
    bool KvxHideCancel();
};

class kvx_workInProgress : public kvx_abstract005 {
    Q_OBJECT
public:
    // Use KVXWORKINPROGRESS.
    kvx_workInProgress(kvx::ConstructKey key, QWidget* parent);

    // Starts the animation timer (made anew after a close), then shows the
    // dialog. Answers true.
    bool KvxActivate() override;
    platform::Value KvxDestroyer() override;

    // The busy bar and the animation timer (nullptr once the dialog closed).
    kvx_progressBar* kvxBar() const { return oKvxQbar.data(); }
    QTimer* kvxTimer() const { return oKvxQtimer.data(); }

protected:
    // Makes the busy bar (named as the dialog) and the timer, then binds the
    // widget base's events, "canceled()", the Close event and the timer.
    bool __kvxConnect() override;
    bool __kvx_Qcanceled();
    bool __kvx_QClose(QEvent* event);
    bool __kvx_Qtimeout();

    QPointer<kvx_progressBar> oKvxQbar;
    QPointer<QTimer> oKvxQtimer;
};

// A new dialog named `name` under `parent` (see kvx::ParentArg); nullptr when
// the name is already used below the parent. Owned by the parent, or by the
// caller when it has none.
kvx_progressDialog* KVXPROGRESSDIALOG(const platform::Value& name = platform::Value(),
                                      const kvx::ParentArg& parent = kvx::ParentArg());
kvx_workInProgress* KVXWORKINPROGRESS(const platform::Value& name = platform::Value(),
                                      const kvx::ParentArg& parent = kvx::ParentArg());
