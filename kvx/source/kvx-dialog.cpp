/*
 * Implements the dialog's activation and finishing. KvxActivate either just shows the dialog or
 * runs exec inside kvx::runNestedLoop, with a QPointer guard because the dialog can be deleted
 * during the run. Qt's finished signal, bound in __kvxConnect, drives __kvx_QFinished. That
 * handler notifies the children, runs the finished callback and then dismantles the dialog.
 */
#include "kvx/source/kvx-dialog.h"

#include <QPointer>

using platform::Value;

kvx_dialog::kvx_dialog(kvx::ConstructKey key, QWidget* parent) : QDialog(parent), kvx_abstractwin(key) {}

int kvx_dialog::KvxActivate() {
    // A modal dialog that was already activated also takes this branch: it is shown again and
    // answers the code stored by its earlier run.
    if (lKvxActivated || !isModal()) {
        lKvxActivated = true;
        QPointer<QDialog> guard(this);
        kvx::showWindow(this);
        return guard ? nKvxReleaseCode : 0;
    }
    lKvxActivated = true;
    QPointer<QDialog> guard(this);
    int code = 0;
    const bool ran = kvx::runNestedLoop([this, &code] { code = exec(); },
                                        [this, &guard] { return guard.isNull() || !isVisible(); }, this);
    // The dialog may have been deleted during its execution (its parent
    // closed): then it is not touched again.
    if (!guard) return ran ? code : 0;
    // When no nested loop ran, the code is what the dialog was finished with.
    if (!ran) code = result();
    nKvxReleaseCode = code;
    // Removing the parent hands the dialog to the caller.
    KVX_SETNOPARENT(static_cast<QObject*>(this));
    return code;
}

int kvx_dialog::KvxAccept() {
    done(QDialog::Accepted);
    return QDialog::Accepted;
}

int kvx_dialog::KvxReject() {
    done(QDialog::Rejected);
    return QDialog::Rejected;
}

bool kvx_dialog::__kvxConnect() {
    if (!kvx_abstractwin::__kvxConnect()) return false;
    return kvxBinder().bindSignal(&QDialog::finished, [this](int result) { __kvx_QFinished(result); });
}

Value kvx_dialog::__kvx_QFinished(int result) {
    QPointer<QObject> guard(this);
    __signalEverybody();
    if (!guard) return Value();
    // When the callback answers false, the dismantling below is skipped.
    if (!bKvxFinished.call({Value(result)})) return Value();
    KvxDestroyer();
    kvxUnbindAll();
    return Value();
}

kvx_dialog* KVXDIALOG(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_dialog>(name, parent);
}
