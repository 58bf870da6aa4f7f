#include "kvx/source/kvx-layout.h"

#include <QWidget>

using platform::Value;

namespace {

QWidget* widgetParent(QObject* parent) { return qobject_cast<QWidget*>(parent); }

}  // namespace

bool kvx_layout::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("KVX_LAYOUT"), Qt::CaseInsensitive) == 0 || kvx_abstract004::isDerivedFrom(name);
}

kvx_boxLayout::kvx_boxLayout(QObject* parent) : QBoxLayout(QBoxLayout::TopToBottom, widgetParent(parent)) {}
kvx_vboxLayout::kvx_vboxLayout(QObject* parent) : QVBoxLayout(widgetParent(parent)) {}
kvx_hboxLayout::kvx_hboxLayout(QObject* parent) : QHBoxLayout(widgetParent(parent)) {}
kvx_gridLayout::kvx_gridLayout(QObject* parent) : QGridLayout(widgetParent(parent)) {}
kvx_formLayout::kvx_formLayout(QObject* parent) : QFormLayout(widgetParent(parent)) {}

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

kvx_layout* KVXLAYOUT(const Value& /*name*/, const kvx::ParentArg& /*parent*/) { return nullptr; }
