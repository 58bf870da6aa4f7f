/*
 * Builds the framework's box, vertical, horizontal, grid and form layouts, each a Qt layout joined
 * to the layout mixin base. Each constructor hands Qt the parent only when it is a widget. Each
 * factory runs the framework's construction protocol for its class.
 */
#include "kvx/source/kvx-layout.h"

#include <QWidget>

using platform::Value;

namespace {

// Only a widget parent is taken: a layout given as parent leaves it loose.
QWidget* ownWidget(QObject* parent) { return qobject_cast<QWidget*>(parent); }

}  // namespace

// Qt installs a layout built with a widget parent as that widget's layout at once. The TopToBottom
// direction can be changed afterwards.
kvx_boxLayout::kvx_boxLayout(kvx::ConstructKey key, QObject* parent) : QBoxLayout(QBoxLayout::TopToBottom, ownWidget(parent)), kvx_layout(key) {}
kvx_vboxLayout::kvx_vboxLayout(kvx::ConstructKey key, QObject* parent) : QVBoxLayout(ownWidget(parent)), kvx_layout(key) {}
kvx_hboxLayout::kvx_hboxLayout(kvx::ConstructKey key, QObject* parent) : QHBoxLayout(ownWidget(parent)), kvx_layout(key) {}
kvx_gridLayout::kvx_gridLayout(kvx::ConstructKey key, QObject* parent) : QGridLayout(ownWidget(parent)), kvx_layout(key) {}
kvx_formLayout::kvx_formLayout(kvx::ConstructKey key, QObject* parent) : QFormLayout(ownWidget(parent)), kvx_layout(key) {}

kvx_boxLayout* KVXBOXLAYOUT(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_boxLayout>(name, parent);
}

kvx_vboxLayout* KVXVBOXLAYOUT(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_vboxLayout>(name, parent);
}

kvx_hboxLayout* KVXHBOXLAYOUT(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_hboxLayout>(name, parent);
}

kvx_gridLayout* KVXGRIDLAYOUT(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_gridLayout>(name, parent);
}

kvx_formLayout* KVXFORMLAYOUT(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_formLayout>(name, parent);
}

// The arguments are ignored and no object is made, because the shared base stands for an abstract
// Qt layout.
kvx_layout* KVXLAYOUT(const Value& /*name*/, const kvx::ParentArg& /*parent*/) { return nullptr; }
