/*
 * Wraps a frame, a group box and a dock widget in the object model, each created through
 * kvx::construct. The frame and the group box extend the base's signal bindings in __kvxConnect.
 */
#include "kvx/source/kvx-containers.h"

#include <QEvent>

using platform::Value;

kvx_frame::kvx_frame(kvx::ConstructKey key, QWidget* parent) : QFrame(parent), kvx_qobj(key) {}

bool kvx_frame::__kvxConnect() { return kvx_qobj::__kvxConnect() && KvxFakeConnect(); }

kvx_groupBox::kvx_groupBox(kvx::ConstructKey key, QWidget* parent) : QGroupBox(parent), kvx_qobj(key) {}

QString kvx_groupBox::KvxCaption() const { return title(); }

// Answers the title read back from the widget after setting it, not the argument.
QString kvx_groupBox::KvxCaption(const QString& text) {
    setTitle(text);
    return title();
}

// If the base's bindings fail, && skips binding clicked and the connect answers false.
bool kvx_groupBox::__kvxConnect() { return kvx_qobj::__kvxConnect() && bKvxClicked.bind(&QGroupBox::clicked); }

kvx_dockWidget::kvx_dockWidget(kvx::ConstructKey key, QWidget* parent) : QDockWidget(parent), kvx_qobj(key) {}

kvx_frame* KVXFRAME(const Value& name, const kvx::ParentArg& parent) { return kvx::construct<kvx_frame>(name, parent); }

kvx_groupBox* KVXGROUPBOX(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_groupBox>(name, parent);
}

kvx_dockWidget* KVXDOCKWIDGET(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_dockWidget>(name, parent);
}
