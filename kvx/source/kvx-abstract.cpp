/*
 * Implements the value, clicked and layout mixins over kvx_qobj. The value and clicked mixins
 * extend the base's connection step with one signal each, bound by its signature text, and forward
 * the signal's arguments to their callbacks. The value mixin reads and writes the Qt "value"
 * property of the object qtObject answers. The layout mixin treats that object as a QLayout and
 * chooses how to place it, or a widget, by the concrete class of the target layout.
 */
#include "kvx/source/kvx-abstract.h"

#include "kvx/source/kvx-shared.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QMetaProperty>
#include <QWidget>
#include <algorithm>
#include <climits>

using platform::Array;
using platform::Value;

namespace {

using kvx::number;

}  // namespace

// ---------------------------------------------------------------- value mixin

bool kvx_abstract001::__kvxConnect() {
    // The base's bindings come first; if they fail, nothing of this mixin is bound and the failure
    // is passed on.
    if (!kvx_qobj::__kvxConnect()) return false;
    kvxBinder().bindSignal(QStringLiteral("valueChanged(int)"), [this](const Array& a) { bKvxValueChanged.call(a); });
    return true;
}

Value kvx_abstract001::__kvxValueGet() {
    const QObject* q = qtObject();
    // With no Qt object there is no value; an object without a "value" property reads as 0 through
    // Qt's invalid-variant conversion.
    return q ? Value(q->property("value").toInt()) : Value();
}

Value kvx_abstract001::__kvxValueSet(const Value& v) {
    // Beyond the int range the number is held at its end (Qt then keeps it
    // within the widget's own range), never wrapped round.
    if (QObject* q = qtObject(); q && v.isNumber())
        q->setProperty("value", static_cast<int>(std::clamp<int64_t>(v.toInt(), INT_MIN, INT_MAX)));
    return Value();
}

// ---------------------------------------------------------------- clicked mixin

bool kvx_abstract002::__kvxConnect() {
    if (!kvx_qobj::__kvxConnect()) return false;
    kvxBinder().bindSignal(QStringLiteral("clicked()"), [this](const Array&) { bKvxClicked.call(); });
    return true;
}

// ---------------------------------------------------------------- layout mixin

QLayout* kvx_abstract004::qtLayout() const { return qobject_cast<QLayout*>(qtObject()); }

kvx_abstract004* kvx_abstract004::KvxAddMeToLayout(QObject* layout, const Array& more) {
    QLayout* self = qtLayout();
    if (!self || !layout || layout == self) return this;
    // A missing argument takes the default given here: with more = {2, 3}, a grid gets row 2,
    // column 3 and alignment 0; with {2, 3, 1, 2} it also gets a row span of 1 and a column span
    // of 2.
    const auto arg = [&](size_t i, int def) { return i < more.size() ? number(more[i], def) : def; };
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        if (more.size() >= 4)
            grid->addLayout(self, arg(0, 0), arg(1, 0), arg(2, 1), arg(3, 1), Qt::Alignment(arg(4, 0)));
        else
            grid->addLayout(self, arg(0, 0), arg(1, 0), Qt::Alignment(arg(2, 0)));
    } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        box->addLayout(self, arg(0, 0));
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        // A form layout has no add-layout: a row of its own holds this one.
        form->addRow(self);
    }
    return this;
}

bool kvx_abstract004::KvxAddWidget(QObject* widget, const Array& more) {
    kvx_qobj* k = kvx::frameworkObject(widget);
    if (k && k->qtWidget() && qtLayout()) k->KvxAddMeToLayout(qtLayout(), more);
    return true;
}

kvx_abstract004* kvx_abstract004::KvxInsertStretch(int index, int stretch) {
    if (auto* box = qobject_cast<QBoxLayout*>(qtLayout())) box->insertStretch(index, stretch);
    return this;
}

QWidget* kvx_abstract004::KvxSetLayoutOf(QObject* widget) {
    QLayout* self = qtLayout();
    if (!self) return nullptr;
    // An object given that is no QWidget yields nullptr; with none given, the layout's parent
    // widget is used, and setLayout is skipped when that widget already has this layout.
    QWidget* target = widget ? qobject_cast<QWidget*>(widget) : self->parentWidget();
    if (target && target->layout() != self) target->setLayout(self);
    return target;
}
