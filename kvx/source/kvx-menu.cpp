/*
 * Builds menus, menu bars and context menus, and fills them with items and sub-menus. The shared
 * container mixin makes each item or sub-menu a framework child of the container's Qt object and
 * adds its Qt action to the container widget. A context menu switches its owner widget to custom
 * context menus and turns each request into a popup. The before-show callback can cancel that
 * popup; otherwise the menu runs modally and answers the chosen item's framework object. A menu
 * bar is attached to a main window either explicitly or by KVXMAINMENU.
 */
#include "kvx/source/kvx-menu.h"

#include "kvx/source/kvx-controls.h"
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-shared.h"
#include "kvx/source/kvx-utils.h"

#include <QMainWindow>
#include <QPointer>

using platform::Value;

namespace {

using kvx::logical;

}  // namespace

// ---------------------------------------------------------------- container mixin

kvx_action* kvx_abstract003::KvxAddMenuItem(const Value& name, const QString& text, const Value& callback,
                                            const Value& icon, const Value& enabled, const Value& checkable,
                                            const Value& checkMark) {
    // The container may be any Qt object: the action is made under it either way, but only a
    // widget container gets the action added to its action list.
    QObject* container = qtObject();
    kvx_action* action = KVXACTION(name, kvx::ParentArg(container));
    // When KVXACTION makes no action, nothing else is done and nullptr is answered.
    if (!action) return nullptr;
    action->setText(text);
    action->setEnabled(logical(enabled, true));
    action->setIcon(KVXQICONRETURNED(icon));
    action->setCheckable(logical(checkable, false));
    // The check mark is applied only to checkable actions; for any other action checkMark is
    // ignored.
    if (action->isCheckable()) action->setChecked(logical(checkMark, false));
    action->KvxOnTriggered(callback);
    if (auto* w = qobject_cast<QWidget*>(container)) w->addAction(action);
    return action;
}

kvx_menu* kvx_abstract003::KvxAddMenuPopup(const Value& name, const QString& title, const Value& icon,
                                           const Value& enabled) {
    QWidget* container = qtWidget();
    // Unlike items, sub-menus need a widget container; without one nothing is made and nullptr is
    // answered.
    if (!container) return nullptr;
    kvx_menu* menu = KVXMENU(name, kvx::ParentArg(container));
    if (!menu) return nullptr;
    menu->setTitle(title);
    menu->setIcon(KVXQICONRETURNED(icon));
    menu->setEnabled(logical(enabled, true));
    container->addAction(menu->menuAction());  // Qt's add-menu of a menu or bar
    return menu;
}

// ---------------------------------------------------------------- menu

kvx_menu::kvx_menu(kvx::ConstructKey key, QWidget* parent) : QMenu(parent), kvx_abstract003(key) {}

QString kvx_menu::KvxCaption() const { return title(); }

QString kvx_menu::KvxCaption(const QString& text) {
    setTitle(text);
    return title();
}

bool kvx_menu::__kvxConnect() { return kvx_abstract003::__kvxConnect() && KvxFakeConnect(); }

// ---------------------------------------------------------------- menu bar

kvx_menubar::kvx_menubar(kvx::ConstructKey key, QWidget* parent) : QMenuBar(parent), kvx_abstract003(key) {}

kvx_menubar* kvx_menubar::KvxSetMenuBarOf(QObject* window) {
    // Without an explicit window the Qt parent is tried; when that is not a QMainWindow, the bar
    // is left where it is.
    if (auto* mw = qobject_cast<QMainWindow*>(window ? window : parent())) mw->setMenuBar(this);
    return this;
}

bool kvx_menubar::__kvxConnect() { return kvx_abstract003::__kvxConnect() && KvxFakeConnect(); }

// ---------------------------------------------------------------- context menu

kvx_contextMenu::kvx_contextMenu(kvx::ConstructKey key, QWidget* parent) : QMenu(parent), kvx_abstract003(key) {
    // With this policy the owner emits customContextMenuRequested instead of showing a default
    // menu, and __kvxConnect listens to that signal.
    if (parent) parent->setContextMenuPolicy(Qt::CustomContextMenu);
}

bool kvx_contextMenu::__kvxConnect() {
    if (!kvx_abstract003::__kvxConnect()) return false;
    QWidget* owner = parentWidget();
    // A context menu with no widget parent connects nothing further but still counts as connected.
    if (!owner) return true;
    kvx::Binder& binder = kvxBinder();
    // The binder is the connection's context object, so Qt drops the connection when the binder is
    // destroyed. The QPointer copies make a request that arrives after the binder or owner is gone
    // do nothing.
    QPointer<kvx::Binder> b(&binder);
    QPointer<QWidget> o(owner);
    binder.keep(QObject::connect(owner, &QWidget::customContextMenuRequested, &binder, [this, b, o](const QPoint& pos) {
        // pos is in the owner's coordinates and is mapped to screen coordinates before the popup
        // runs through the binder's dispatch.
        if (b && o) b->dispatch([&] { __kvx_PopupInvoked(o->mapToGlobal(pos)); });
    }));
    return true;
}

bool kvx_contextMenu::__kvx_OnBeforeShow(const QPoint& globalPos) {
    Value answer;
    // The callback receives the screen position. Only an explicit false answer cancels the popup,
    // so any other answer, including none, lets it show.
    bKvxOnBeforeShow.call({kvx::qtValue(QVariant(globalPos))}, &answer);
    return answer != Value(false);
}

Value kvx_contextMenu::__kvx_PopupInvoked(const QPoint& globalPos) {
    QPointer<QMenu> guard(this);
    if (!__kvx_OnBeforeShow(globalPos)) return Value(false);
    // The before-show callback may have closed the window holding the menu.
    if (!guard) return Value(false);
    // The chosen item is watched: its callback may delete it (or the menu).
    QPointer<QAction> chosen;
    // The local is captured by reference. The connection is removed right after exec, or it goes
    // away with the menu if the menu is deleted.
    const auto watch = connect(this, &QMenu::triggered, this, [&chosen](QAction* a) { chosen = a; });
    exec(globalPos);
    // If the menu was deleted during exec, no value is answered and nothing else is touched.
    if (!guard) return Value();
    disconnect(watch);
    kvx_qobj* k = kvx::frameworkObject(chosen.data());
    // Answers the chosen item's framework object, otherwise no value.
    return k ? Value::object(k) : Value();
}

// ---------------------------------------------------------------- constructor functions

kvx_menu* KVXMENU(const Value& name, const kvx::ParentArg& parent) { return kvx::construct<kvx_menu>(name, parent); }

kvx_menubar* KVXMENUBAR(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_menubar>(name, parent);
}

kvx_contextMenu* KVXCONTEXTMENU(const Value& name, const kvx::ParentArg& parent) {
    // When the parent yields no widget, kParentRequired is raised with the name and nullptr is
    // answered.
    QWidget* owner = kvx::widgetParent(parent.resolve());
    if (!owner) {
        kvx::raiseFrameworkError(kvx::errcode::kParentRequired, QStringLiteral("KVXCONTEXTMENU"),
                                 Value::list({name}));
        return nullptr;
    }
    // The menu is made under the owner widget itself, so the constructor switches that widget to
    // custom context menus.
    return kvx::construct<kvx_contextMenu>(name, kvx::ParentArg(owner));
}

kvx_menubar* KVXMAINMENU(const Value& name, const kvx::ParentArg& parent) {
    kvx_menubar* bar = KVXMENUBAR(name, parent);
    // Unlike KVXMENUBAR, this installs the new bar when its Qt parent is a main window; setMenuBar
    // replaces any bar that window had.
    if (bar)
        if (auto* mw = qobject_cast<QMainWindow*>(bar->parent())) mw->setMenuBar(bar);
    return bar;
}
