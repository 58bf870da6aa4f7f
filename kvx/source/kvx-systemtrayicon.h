// kvx_systemtrayicon: the icon of the program in the system tray, with its
// activation and message-clicked callbacks and a context menu on the window
// that holds it. Shown in the tray as soon as it is made.
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QSystemTrayIcon>

class kvx_contextMenu;

class kvx_systemtrayicon : public QSystemTrayIcon, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXSYSTEMTRAYICON.
    kvx_systemtrayicon(kvx::ConstructKey key, QObject* parent);

    // The last activation reason Qt reported (0 unclassified, 1 context
    // menu, 2 double click, 3 click, 4 middle click), awake or not.
    int KvxActivatedReason() const { return nActivatedReason; }
    // A context menu named `name` on the top-level window holding the icon's
    // parent, made the icon's menu too (a right click on that window pops it
    // up as well). nullptr, after error 7007, when there is no such window.
    kvx_contextMenu* KvxAddMenu(const platform::Value& name = platform::Value());

    // The activation reason only, once awake.
    KVX_CALLBACK(Activated, kvx::WithoutObject);
    // The tray icon, once awake.
    KVX_CALLBACK(MessageClicked, kvx::AfterWakeUp);

protected:
    bool __kvxConnect() override;
    bool __kvx_Qactivated(int reason);

    int nActivatedReason = 0;
};

// A tray icon named `name` under `parent`, which must be an object (the
// argument or the innermost open scope): without one, error 7007 ("Valid
// parent required") is raised with the name, then nullptr. Owned by the
// parent. KVXSYSTEMTRAY is a second name.
kvx_systemtrayicon* KVXSYSTEMTRAYICON(const platform::Value& name = platform::Value(),
                                      const kvx::ParentArg& parent = kvx::ParentArg());
kvx_systemtrayicon* KVXSYSTEMTRAY(const platform::Value& name = platform::Value(),
                                  const kvx::ParentArg& parent = kvx::ParentArg());
