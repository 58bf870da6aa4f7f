// The framework's four mixins over kvx_qobj. A concrete class derives from
// its Qt class first and from one of them second:
//
// - kvx_abstract001: an integer value ("value" property) with a value-changed
//   callback (dial, slider, spin box, progress bar);
// - kvx_abstract002: a clicked callback (push button, command-link button);
// - kvx_abstract003: a menu container (menu bar, menu, context menu, action)
//   with its two building operations, an item bound to a callback and a
//   sub-menu;
// - kvx_abstract004: the operations of layouts (placing a layout in another,
//   adding widgets, stretches, setting the layout of a widget).
//
// The value and clicked callbacks stay silent until the object's wake-up;
// KvxDestroyer (the widget base's) forgets them.
#pragma once

#include "kvx/source/kvx-qobj.h"

class QLayout;
class kvx_action;
class kvx_menu;

class kvx_abstract001 : public kvx_qobj {
public:
    explicit kvx_abstract001(kvx::ConstructKey key) : kvx_qobj(key) {}

    // The value-changed callback: the object and the new integer value, once
    // awake.
    KVX_CALLBACK(ValueChanged, kvx::AfterWakeUp);

protected:
    QStringList kvxMixinNames() const override { return kvx_qobj::kvxMixinNames() << QStringLiteral("KVX_ABSTRACT001"); }
    // The widget base's bindings, then "valueChanged(int)" (by name: the Qt
    // classes that declare it differ).
    bool __kvxConnect() override;
    // The Qt "value" property; set only from a number.
    platform::Value __kvxValueGet() override;
    platform::Value __kvxValueSet(const platform::Value& v) override;
};

class kvx_abstract002 : public kvx_qobj {
public:
    explicit kvx_abstract002(kvx::ConstructKey key) : kvx_qobj(key) {}

    // The clicked callback: the object alone, once awake.
    KVX_CALLBACK(Clicked, kvx::AfterWakeUp);

protected:
    QStringList kvxMixinNames() const override { return kvx_qobj::kvxMixinNames() << QStringLiteral("KVX_ABSTRACT002"); }
    // The widget base's bindings, then "clicked()" (by name, as above).
    bool __kvxConnect() override;
};

class kvx_abstract003 : public kvx_qobj {
public:
    explicit kvx_abstract003(kvx::ConstructKey key) : kvx_qobj(key) {}

    // A new action named `name` under this container, added at its end: its
    // text, enabled state, icon (KVXQICONRETURNED: a null icon when the
    // argument gives none), checkable flag and, only when checkable, the check
    // mark; the callback becomes its triggered callback. enabled defaults to
    // true, checkable and checkMark to false; an argument that is not a
    // logical takes its default. nullptr when the action cannot be made (a
    // name already used below the container).
    kvx_action* KvxAddMenuItem(const platform::Value& name, const QString& text,
                               const platform::Value& callback = platform::Value(),
                               const platform::Value& icon = platform::Value(),
                               const platform::Value& enabled = platform::Value(),
                               const platform::Value& checkable = platform::Value(),
                               const platform::Value& checkMark = platform::Value());
    // A new menu named `name` under this container, added as its sub-menu,
    // with that title, icon and enabled state (default true). A container that
    // is no widget (an action) cannot hold one: nullptr.
    kvx_menu* KvxAddMenuPopup(const platform::Value& name, const QString& title,
                              const platform::Value& icon = platform::Value(),
                              const platform::Value& enabled = platform::Value());

protected:
    QStringList kvxMixinNames() const override { return kvx_qobj::kvxMixinNames() << QStringLiteral("KVX_ABSTRACT003"); }
};

class kvx_abstract004 : public kvx_qobj {
public:
    explicit kvx_abstract004(kvx::ConstructKey key) : kvx_qobj(key) {}

    // Places this layout in `layout`: a grid layout takes (row, column[, row
    // span, column span][, alignment]), a box layout ([stretch]), passed on
    // unchanged; a form layout gets a new row holding this layout; any other
    // layout (none of them can hold a layout) and a non-layout: nothing.
    // Answers this layout.
    kvx_abstract004* KvxAddMeToLayout(QObject* layout, const platform::Array& more = {}) override;
    // Adds a framework widget to this layout with the further arguments passed
    // on unchanged (as its KvxAddMeToLayout). A layout, a Qt object that is no
    // framework widget or nullptr is ignored. Answers true.
    bool KvxAddWidget(QObject* widget, const platform::Array& more = {});
    // A stretch with that factor at that index (-1: at the end) of a box
    // layout; grid and form layouts have none: nothing. Answers this layout.
    kvx_abstract004* KvxInsertStretch(int index = -1, int stretch = 0);
    // Makes this layout the layout of `widget`, or of its Qt parent when none
    // is given; answers that widget, nullptr when there is none.
    QWidget* KvxSetLayoutOf(QObject* widget = nullptr);

protected:
    QStringList kvxMixinNames() const override { return kvx_qobj::kvxMixinNames() << QStringLiteral("KVX_ABSTRACT004"); }
    QLayout* qtLayout() const;
};
