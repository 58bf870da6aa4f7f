// kvx_checkBox: a Qt check box under the object model. Its value is Qt's
// check state as a number (0 unchecked, 1 partially checked, 2 checked); its
// callback receives the box and the new state whenever the state changes,
// by the user or by KvxValue, once the box is awake.
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QCheckBox>

class kvx_checkBox : public QCheckBox, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXCHECKBOX.
    kvx_checkBox(kvx::ConstructKey key, QWidget* parent);

    // The state-changed callback: the box and the new state (0 to 2).
    KVX_CALLBACK(StateChanged, kvx::AfterWakeUp);

protected:
    // The widget base's bindings, then "stateChanged(int)".
    bool __kvxConnect() override;
    // The check state; set only from a whole number 0 to 2.
    platform::Value __kvxValueGet() override;
    platform::Value __kvxValueSet(const platform::Value& v) override;
};

// A check box named `name` under `parent` (see kvx::ParentArg); nullptr when
// the name is already used below the parent. Owned by the parent, or by the
// caller when it has none.
kvx_checkBox* KVXCHECKBOX(const platform::Value& name = platform::Value(),
                          const kvx::ParentArg& parent = kvx::ParentArg());
