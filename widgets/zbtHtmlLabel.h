// zbt_HtmlLabel: a label that shows Qt rich text, word-wrapped, without a
// frame.
#pragma once

#include "kvx/source/kvx-label.h"

class zbt_HtmlLabel : public kvx_label {
    Q_OBJECT
public:
    // Init: the label's construction, then rich text, no frame, word wrap.
    // Use ZBTHTMLLABEL.
    zbt_HtmlLabel(kvx::ConstructKey key, QWidget* parent);
};

// A rich-text label named `name` under `parent` (see kvx::ParentArg);
// nullptr when the name is taken. A third argument is ignored. Owned by its
// Qt parent (or the caller).
zbt_HtmlLabel* ZBTHTMLLABEL(const platform::Value& name = platform::Value(),
                            const kvx::ParentArg& parent = kvx::ParentArg(),
                            const platform::Value& ignored = platform::Value());
