// kvx_inputText: a plain text field on the input-field base (checks,
// navigation, case conversion, callbacks); its value is its text. A Qt input
// mask such as ">Aaaaaaaa" is set with KvxInputMask.
#pragma once

#include "kvx/source/kvx-abstract007.h"

#include <QLineEdit>

class kvx_inputText : public QLineEdit, public kvx_abstract007 {
    Q_OBJECT
public:
    // Use KVXINPUTTEXT: it runs the construction protocol around this
    // constructor, which installs the callback validator.
    kvx_inputText(kvx::ConstructKey key, QWidget* parent);
};

// A new text field named `name` under `parent` (see kvx::ParentArg); nullptr
// when the name is already used below the parent. Owned by the parent, or by
// the caller when it has none.
kvx_inputText* KVXINPUTTEXT(const platform::Value& name = platform::Value(),
                            const kvx::ParentArg& parent = kvx::ParentArg());
