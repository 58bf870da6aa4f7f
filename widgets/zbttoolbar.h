// zbt_Toolbar: the application's fixed tool bar: icon-only buttons with
// 48 by 48 icons, no context menu to hide it, neither floatable nor movable.
// Its buttons get no fixed size: each takes Qt's size for its icon. Tool
// buttons placed in it as widgets take its icon size when they are polished
// (Qt gives the bar's icon size only to the buttons it makes itself).
#pragma once

#include "kvx/source/kvx-toolbar.h"

class zbt_Toolbar : public kvx_toolBar {
    Q_OBJECT
public:
    // INIT: the tool bar's construction, then the style. Use ZBTTOOLBAR.
    zbt_Toolbar(kvx::ConstructKey key, QWidget* parent);

protected:
    // The tool bar's bindings, then its children's polish (ChildPolished).
    bool __kvxConnect() override;
};

// A tool bar named `name` under `parent` (see kvx::ParentArg; with neither,
// unnamed in the innermost open object scope); nullptr when the name is
// taken. Owned by its Qt parent (or the caller).
zbt_Toolbar* ZBTTOOLBAR(const platform::Value& name = platform::Value(),
                        const kvx::ParentArg& parent = kvx::ParentArg());
