#include "kvx/source/kvx-containers.h"

#include <QEvent>

using platform::Value;

namespace {

QWidget* widgetParent(QObject* parent) { return qobject_cast<QWidget*>(parent); }

}  // namespace

kvx_frame::kvx_frame(QObject* parent) : QFrame(widgetParent(parent)) {}

bool kvx_frame::__kvxConnect() { return kvx_qobj::__kvxConnect() && KvxFakeConnect(); }

kvx_groupBox::kvx_groupBox(QObject* parent) : QGroupBox(widgetParent(parent)) {}

QString kvx_groupBox::KvxCaption() const { return title(); }

QString kvx_groupBox::KvxCaption(const QString& text) {
    setTitle(text);
    return title();
}

Value kvx_groupBox::KvxDestroyer() {
    bKvxClicked = Value();
    return kvx_qobj::KvxDestroyer();
}

Value kvx_groupBox::KvxOnClicked(const Value& callback) {
    if (callback.isBlock() || callback.isNil()) bKvxClicked = callback;
    return bKvxClicked;
}

bool kvx_groupBox::__kvxConnect() {
    if (!kvx_qobj::__kvxConnect()) return false;
    kvxBinder().bindSignal(&QGroupBox::clicked, [this](bool checked) { __kvx_Qclicked(checked); });
    return true;
}

bool kvx_groupBox::__kvx_Qclicked(bool checked) {
    if (bKvxClicked.isBlock() && lKvxWakeUpSignal) kvxCallBack(bKvxClicked, {Value(checked)});
    return false;
}

kvx_dockWidget::kvx_dockWidget(QObject* parent) : QDockWidget(widgetParent(parent)) {}

kvx_frame* KVXFRAME(const Value& name, const kvx::ParentArg& parent) { return kvx::construct<kvx_frame>(name, parent); }

kvx_groupBox* KVXGROUPBOX(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_groupBox>(name, parent);
}

kvx_dockWidget* KVXDOCKWIDGET(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_dockWidget>(name, parent);
}
