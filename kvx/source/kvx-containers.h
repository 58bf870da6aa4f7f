// Three plain containers under the object model: a frame (its focus-in
// events pass through a do-nothing handler), a group box whose title is its
// caption and whose clicked callback receives its check state, and a dock
// widget (its content is set with the content's KvxSetMeAsWidget).
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QDockWidget>
#include <QFrame>
#include <QGroupBox>

class kvx_frame : public QFrame, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXFRAME.
    kvx_frame(kvx::ConstructKey key, QWidget* parent);

protected:
    // The widget base's bindings, then the do-nothing focus-in handler.
    bool __kvxConnect() override;
};

class kvx_groupBox : public QGroupBox, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXGROUPBOX.
    kvx_groupBox(kvx::ConstructKey key, QWidget* parent);

    // The title.
    QString KvxCaption() const override;
    QString KvxCaption(const QString& text) override;
    // The clicked callback: the object and its check state, once awake.
    KVX_CALLBACK(Clicked, kvx::AfterWakeUp);

protected:
    // The widget base's bindings, then "clicked(bool)".
    bool __kvxConnect() override;
};

class kvx_dockWidget : public QDockWidget, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXDOCKWIDGET.
    kvx_dockWidget(kvx::ConstructKey key, QWidget* parent);
};

// Each makes its container named `name` under `parent` (see kvx::ParentArg);
// nullptr when the name is already used below the parent. Owned by the
// parent, or by the caller when it has none.
kvx_frame* KVXFRAME(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
kvx_groupBox* KVXGROUPBOX(const platform::Value& name = platform::Value(),
                          const kvx::ParentArg& parent = kvx::ParentArg());
kvx_dockWidget* KVXDOCKWIDGET(const platform::Value& name = platform::Value(),
                              const kvx::ParentArg& parent = kvx::ParentArg());
