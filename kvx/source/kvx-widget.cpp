#include "kvx/source/kvx-widget.h"

kvx_widget::kvx_widget(QObject* parent) : QWidget(qobject_cast<QWidget*>(parent)) {}

kvx_widget* KVXWIDGET(const platform::Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_widget>(name, parent);
}
