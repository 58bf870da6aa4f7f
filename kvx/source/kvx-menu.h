// Menus: the menu bar of a main window, drop-down menus and context menus,
// each a menu container (kvx_abstract003) whose items are framework actions
// and whose sub-menus are kvx_menu objects, all children of the container
// they were added to, in the order of addition.
//
// A context menu belongs to a parent widget: it sets the parent's context-menu
// policy to custom and pops up (a nested event loop until it closes) at the
// global position of each context-menu request of the parent. A before-show
// callback, once the menu is awake, can keep it hidden by answering false.
#pragma once

#include "kvx/source/kvx-abstract.h"

#include <QMenu>
#include <QMenuBar>
#include <QPoint>

class kvx_menu : public QMenu, public kvx_abstract003 {
    Q_OBJECT
public:
    // Use KVXMENU.
    kvx_menu(kvx::ConstructKey key, QWidget* parent);

    // The menu title.
    QString KvxCaption() const override;
    QString KvxCaption(const QString& text) override;

protected:
    // The widget base's bindings, then the do-nothing focus-in handler.
    bool __kvxConnect() override;
};

class kvx_menubar : public QMenuBar, public kvx_abstract003 {
    Q_OBJECT
public:
    // Use KVXMENUBAR or KVXMAINMENU.
    kvx_menubar(kvx::ConstructKey key, QWidget* parent);

    // Installs this bar as the menu bar of `window`, or of the bar's Qt parent
    // when none is given, when that is a main window; otherwise nothing.
    // Answers the bar.
    kvx_menubar* KvxSetMenuBarOf(QObject* window = nullptr);

protected:
    // The widget base's bindings, then the do-nothing focus-in handler.
    bool __kvxConnect() override;
};

class kvx_contextMenu : public QMenu, public kvx_abstract003 {
    Q_OBJECT
public:
    // Use KVXCONTEXTMENU. `parent` must be a widget: its context-menu policy
    // becomes custom.
    kvx_contextMenu(kvx::ConstructKey key, QWidget* parent);

    // The before-show callback: the menu and the global position (a
    // kvx::QtValueObject holding a QPoint), before each pop-up once the menu
    // is awake. KvxDestroyer (the widget base's) forgets it.
    platform::Value KvxOnBeforeShow() const { return bKvxOnBeforeShow.get(); }
    platform::Value KvxOnBeforeShow(const platform::Value& callback) { return bKvxOnBeforeShow.set(callback); }

    // Pops the menu up at the global position unless the before-show
    // decision refuses: false when refused, else the triggered action (an
    // object) or no value. The menu may be gone when this returns.
    platform::Value __kvx_PopupInvoked(const QPoint& globalPos);

protected:
    // The widget base's bindings, then the parent's
    // "customContextMenuRequested(QPoint)", mapped to global coordinates.
    bool __kvxConnect() override;
    // True unless a callback is set, the menu is awake and the callback
    // answers false.
    bool __kvx_OnBeforeShow(const QPoint& globalPos);

    kvx::Callback bKvxOnBeforeShow{this, kvx::AfterWakeUp};
};

// A new menu, menu bar or context menu named `name` under `parent` (see
// kvx::ParentArg); nullptr when the name is already used below the parent.
// Owned by the parent, or by the caller when it has none.
kvx_menu* KVXMENU(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
kvx_menubar* KVXMENUBAR(const platform::Value& name = platform::Value(),
                        const kvx::ParentArg& parent = kvx::ParentArg());
// A context menu needs a parent widget (a layout's widget, an object's
// nearest widget, as for every widget class): without one, error 7007
// ("Valid parent required") is raised with the name, then nullptr.
kvx_contextMenu* KVXCONTEXTMENU(const platform::Value& name = platform::Value(),
                                const kvx::ParentArg& parent = kvx::ParentArg());
// A menu bar as KVXMENUBAR, installed as the menu bar of its Qt parent when
// that is a main window.
kvx_menubar* KVXMAINMENU(const platform::Value& name = platform::Value(),
                         const kvx::ParentArg& parent = kvx::ParentArg());
