/*
 * Defines the widget constructor and KVXWIDGET, which routes creation through kvx::construct.
 */
#include "kvx/source/kvx-widget.h"

kvx_widget::kvx_widget(kvx::ConstructKey key, QWidget* parent) : QWidget(parent), kvx_qobj(key) {}

kvx_widget* KVXWIDGET(const platform::Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_widget>(name, parent);
}
