// kvx_widget: a plain QWidget under the object model, the simplest concrete
// framework class. Forms, the calculator and the tab widget use it as a
// container.
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QWidget>

class kvx_widget : public QWidget, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXWIDGET: it runs the construction protocol around this constructor.
    kvx_widget(kvx::ConstructKey key, QWidget* parent);

};

// A new kvx_widget named `name` (upper-cased, or a generated "KVX_n") under
// `parent` (see kvx::ParentArg); nullptr when the name is already used below
// the parent. Owned by the parent, or by the caller when it has none.
kvx_widget* KVXWIDGET(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
