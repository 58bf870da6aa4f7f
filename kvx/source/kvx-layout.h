// The layout classes: Qt's box, vertical, horizontal, grid and form layouts
// under the object model, with the layout mixin's operations. kvx_layout is
// their common framework base (Qt's layout base cannot be instantiated, so
// neither can it: KVXLAYOUT makes nothing).
//
// A layout is created with its parent only when the parent is a widget, and
// then becomes that widget's layout at once (Qt's rule; a widget that already
// has one keeps it). Made with any other parent (none, or a layout, which
// still counts for the duplicate-name check) it has no Qt parent and belongs
// to the caller until it is placed with KvxAddMeToLayout or KvxSetLayoutOf.
#pragma once

#include "kvx/source/kvx-abstract.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>

class kvx_layout : public kvx_abstract004 {
public:
    explicit kvx_layout(kvx::ConstructKey key) : kvx_abstract004(key) {}

protected:
    QStringList kvxMixinNames() const override { return kvx_abstract004::kvxMixinNames() << QStringLiteral("KVX_LAYOUT"); }
};

class kvx_boxLayout : public QBoxLayout, public kvx_layout {
    Q_OBJECT
public:
    // Use KVXBOXLAYOUT. A plain box layout runs top to bottom (Qt's
    // setDirection changes it).
    kvx_boxLayout(kvx::ConstructKey key, QObject* parent);
};

class kvx_vboxLayout : public QVBoxLayout, public kvx_layout {
    Q_OBJECT
public:
    // Use KVXVBOXLAYOUT.
    kvx_vboxLayout(kvx::ConstructKey key, QObject* parent);
};

class kvx_hboxLayout : public QHBoxLayout, public kvx_layout {
    Q_OBJECT
public:
    // Use KVXHBOXLAYOUT.
    kvx_hboxLayout(kvx::ConstructKey key, QObject* parent);
};

class kvx_gridLayout : public QGridLayout, public kvx_layout {
    Q_OBJECT
public:
    // Use KVXGRIDLAYOUT.
    kvx_gridLayout(kvx::ConstructKey key, QObject* parent);
};

class kvx_formLayout : public QFormLayout, public kvx_layout {
    Q_OBJECT
public:
    // Use KVXFORMLAYOUT.
    kvx_formLayout(kvx::ConstructKey key, QObject* parent);
};

// Each makes a layout named `name` under `parent` (see kvx::ParentArg and the
// rule above); nullptr when the name is already used below the parent. Owned
// by the widget it lays out, by the layout it was placed in, or else by the
// caller.
kvx_boxLayout* KVXBOXLAYOUT(const platform::Value& name = platform::Value(),
                            const kvx::ParentArg& parent = kvx::ParentArg());
kvx_vboxLayout* KVXVBOXLAYOUT(const platform::Value& name = platform::Value(),
                              const kvx::ParentArg& parent = kvx::ParentArg());
kvx_hboxLayout* KVXHBOXLAYOUT(const platform::Value& name = platform::Value(),
                              const kvx::ParentArg& parent = kvx::ParentArg());
kvx_gridLayout* KVXGRIDLAYOUT(const platform::Value& name = platform::Value(),
                              const kvx::ParentArg& parent = kvx::ParentArg());
kvx_formLayout* KVXFORMLAYOUT(const platform::Value& name = platform::Value(),
                              const kvx::ParentArg& parent = kvx::ParentArg());
// Qt's layout base cannot be instantiated: always nullptr, nothing raised.
kvx_layout* KVXLAYOUT(const platform::Value& name = platform::Value(),
                      const kvx::ParentArg& parent = kvx::ParentArg());
