// kvx_messageBox: Qt's message box under the object model, the box that the
// standard message functions (kvx-msgbox.h) build, run once and delete. It
// binds no events and has no wake-up: the caller configures it with Qt's own
// operations (text, buttons, icon, title) and runs it with KvxActivate.
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QMessageBox>

class kvx_messageBox : public QMessageBox, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXMESSAGEBOX: it runs the construction protocol around this constructor.
    kvx_messageBox(kvx::ConstructKey key, QWidget* parent);


    // Runs the box modally, then detaches it from its Qt parent, so that it
    // is no longer destroyed with the parent but by its holder (KVX_DELETE).
    // Answers the standard button pressed (what Qt's exec answers; closing
    // the window answers the escape button). A box destroyed while it runs
    // answers 0 and is not touched again; a call while the box is already
    // running answers 0 and runs nothing.
    int KvxActivate();

protected:
    // No wake-up timer.
    kvx_qobj* __kvxSsCall() override { return this; }

private:
    bool m_running = false;
};

// A new message box named `name` under `parent` (see kvx::ParentArg);
// nullptr when the name is already used below the parent. Owned by the
// parent, or by the caller when it has none (after KvxActivate always by the
// caller).
kvx_messageBox* KVXMESSAGEBOX(const platform::Value& name = platform::Value(),
                              const kvx::ParentArg& parent = kvx::ParentArg());
