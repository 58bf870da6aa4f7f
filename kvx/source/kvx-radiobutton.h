// kvx_radioButton: a Qt radio button under the object model. Its value is a
// logical (checked); its callback receives the button alone whenever it is
// toggled on or off, by the user, by KvxValue or by another button of its
// group, once the button is awake (the callback reads KvxValue to tell on
// from off).
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QRadioButton>

class kvx_radioButton : public QRadioButton, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXRADIOBUTTON.
    kvx_radioButton(kvx::ConstructKey key, QWidget* parent);

    // The toggled callback: the button alone (the signal's logical is not
    // passed on).
    KVX_CALLBACK(Toggled, kvx::AfterWakeUp);

protected:
    // The widget base's bindings, then "toggled(bool)".
    bool __kvxConnect() override;
    // Whether it is checked; set only from a logical.
    platform::Value __kvxValueGet() override;
    platform::Value __kvxValueSet(const platform::Value& v) override;
};

// A radio button named `name` under `parent` (see kvx::ParentArg); nullptr
// when the name is already used below the parent. Owned by the parent, or by
// the caller when it has none.
kvx_radioButton* KVXRADIOBUTTON(const platform::Value& name = platform::Value(),
                                const kvx::ParentArg& parent = kvx::ParentArg());
