/*
 * Implements winmodel's class test, its binding to a parent model, activation and early teardown.
 * The window and central widget are held through QPointer, so these methods tolerate a window Qt
 * has already deleted.
 */
#include "models/winmodel.h"

#include "app/vop_mdwin.h"

#include "kvx/source/kvx-abstractwin.h"
#include "kvx/source/kvx-qobj.h"

using platform::Value;

bool winmodel::isDerivedFrom(const QString& name) const {
    // The own name is matched case-insensitively before the base class's chain is asked.
    return name.compare(QLatin1String("WINMODEL"), Qt::CaseInsensitive) == 0 || platform::Object::isDerivedFrom(name);
}

winmodel* winmodel::Init(const Value& parentModel) {
    // A value that is not an object, or a null object, leaves no parent.
    oParent = parentModel.isObject() && parentModel.object() ? parentModel : Value();
    return this;
}

winmodel* winmodel::Activate() {
    // The window may be a delete-on-close one: touch it only through the guard.
    if (auto* w = dynamic_cast<kvx_abstractwin*>(oWindow.data())) w->KvxActivate();
    return this;
}

void winmodel::Destroy() {
    QWidget* w = oWindow;
    if (!w) return;
    const auto* framework = dynamic_cast<const kvx_abstractwin*>(w);
    // A child window is left in place, and every field is kept.
    if (framework && framework->isDerivedFrom(QStringLiteral("KVX_CHILDWINDOW"))) return;
    oCentral = nullptr;
    oParent = Value();
    oWindow = nullptr;
    // The fields are cleared before the delete, so nothing here points at the deleted window.
    KVX_DELETE(w);
}

QWidget* winmodel::ParentWindow() const {
    // External modules may derive the parent from either model.
    if (const auto* parent = oParent.objectAs<winmodel>()) return parent->Window();
    if (const auto* parent = oParent.objectAs<vopwinmodel>()) return parent->Window();
    return nullptr;
}
