/*
 * A base window model. INIT keeps the parent only when it is a live object, and Activate raises
 * oWindow only when that window is a framework window.
 */
#include "app/vop_mdwin.h"

#include "kvx/source/kvx-abstractwin.h"

using platform::Value;

bool vopwinmodel::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("VOPWINMODEL"), Qt::CaseInsensitive) == 0 || platform::Object::isDerivedFrom(name);
}

vopwinmodel* vopwinmodel::INIT(const Value& parentModel) {
    oParent = parentModel.isObject() && parentModel.object() ? parentModel : Value();
    return this;
}

bool vopwinmodel::Activate() {
    if (auto* w = dynamic_cast<kvx_abstractwin*>(oWindow.data())) w->KvxActivate();
    return true;
}
