/*
 * Makes tray icons owned by a resolved parent object and shows each one as soon as it is made.
 * Connecting routes Qt's activated signal through __kvx_Qactivated, which records the reason and
 * then calls the Activated callback. The messageClicked signal is bound straight to its callback.
 * The chain of bindings stops at the first one that fails.
 */
#include "kvx/source/kvx-systemtrayicon.h"

#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-menu.h"

#include <QWidget>

using platform::Value;

kvx_systemtrayicon::kvx_systemtrayicon(kvx::ConstructKey key, QObject* parent)
    : QSystemTrayIcon(parent), kvx_qobj(key) {}

bool kvx_systemtrayicon::__kvxConnect() {
    return kvx_qobj::__kvxConnect() &&
           kvxBinder().bindSignal(&QSystemTrayIcon::activated,
                                  [this](QSystemTrayIcon::ActivationReason r) { __kvx_Qactivated(r); }) &&
           bKvxMessageClicked.bind(&QSystemTrayIcon::messageClicked);
}

bool kvx_systemtrayicon::__kvx_Qactivated(int reason) {
    // The reason is stored before the callback runs, so the callback can read it back through
    // KvxActivatedReason.
    nActivatedReason = reason;
    bKvxActivated.call({Value(reason)});
    return false;
}

kvx_contextMenu* kvx_systemtrayicon::KvxAddMenu(const Value& name) {
    QWidget* holder = kvx::widgetParent(parent());
    // The menu goes on the top-level window of the nearest widget parent; when there is no widget
    // parent, it is given parent 0.
    kvx_contextMenu* menu = KVXCONTEXTMENU(name, holder ? kvx::ParentArg(holder->window()) : kvx::ParentArg(0));
    if (menu) setContextMenu(menu);
    return menu;
}

kvx_systemtrayicon* KVXSYSTEMTRAYICON(const Value& name, const kvx::ParentArg& parent) {
    QObject* owner = parent.resolve();
    if (!owner) {
        kvx::raiseFrameworkError(kvx::errcode::kParentRequired, QStringLiteral("KVXSYSTEMTRAYICON"),
                                 Value::list({name}));
        return nullptr;
    }
    kvx_systemtrayicon* icon = kvx::construct<kvx_systemtrayicon>(name, kvx::ParentArg(owner));
    if (icon) icon->show();
    return icon;
}

kvx_systemtrayicon* KVXSYSTEMTRAY(const Value& name, const kvx::ParentArg& parent) {
    return KVXSYSTEMTRAYICON(name, parent);
}
