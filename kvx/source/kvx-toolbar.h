// kvx_toolBar: a Qt tool bar under the object model. At its wake-up a tool
// bar whose parent is a main window docks in it (in the stored place, else at
// the top); KvxAddButton makes and sets up a tool button in one call; the
// tool buttons in it take its style and button size at their own wake-up.
//
// Places: Qt's tool-bar areas 1 left, 2 right, 4 top, 8 bottom. KvxPlace
// stores any whole number from 1 to 8, but Qt docks only in those four: a
// tool bar with another place (3, 5, 6, 7) goes to the top, as with none,
// rather than stay undocked over the window's content.
#pragma once

#include "kvx/source/kvx-toolbutton.h"

#include <QToolBar>

class kvx_toolBar : public QToolBar, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXTOOLBAR.
    kvx_toolBar(kvx::ConstructKey key, QWidget* parent);

    // A new tool button named `name` in this tool bar: the text and tooltip
    // when they are texts, the clicked callback (a callable, else none), the
    // icon (KVXQICONRETURNED: a null icon when the argument gives none), the
    // enabled state (default true) and tab stop (default false); an argument
    // that is not a logical takes its default. Its own size is width by
    // height when both are numbers. nullptr when the name is already used
    // below the tool bar.
    kvx_toolButton* KvxAddButton(
        const platform::Value& name, const platform::Value& text, const platform::Value& callback = platform::Value(),
        const platform::Value& icon = platform::Value(), const platform::Value& tooltip = platform::Value(),
        const platform::Value& width = platform::Value(), const platform::Value& height = platform::Value(),
        const platform::Value& tabStop = platform::Value(), const platform::Value& enabled = platform::Value());
    // A new tool bar named `name`, child of this one and added to it as a
    // widget; nullptr when the name is already used below this tool bar.
    kvx_toolBar* KvxAddToolBar(const platform::Value& name);
    // The fixed size given to the tool buttons in this tool bar at their
    // wake-up (kvx::ButtonSize).
    std::optional<QSize> KvxButtonSize() const { return oKvxButtonSize.get(); }
    std::optional<QSize> KvxButtonSize(const platform::Value& size) { return oKvxButtonSize.set(size); }
    std::optional<QSize> KvxButtonSize(const QSize& size) { return oKvxButtonSize.set(size); }
    std::optional<QSize> KvxButtonSize(const platform::Value& width, const platform::Value& height) {
        return oKvxButtonSize.set(width, height);
    }
    // False prevents the context menu on the tool bar (so the main window's
    // menu of tool bars cannot hide it from here), true restores Qt's
    // default. Answers whether the context menu is not prevented.
    bool KvxClosable() const;
    bool KvxClosable(bool closable);
    // Forgets the button size and the movable-changed callback, then the
    // widget base's destroyer.
    platform::Value KvxDestroyer() override;
    // The tool-bar area used at the wake-up; a whole number from 1 to 8 is
    // stored, anything else changes nothing. Answers the stored place (no
    // value when none).
    platform::Value KvxPlace() const { return nKvxPlace; }
    platform::Value KvxPlace(const platform::Value& place);

protected:
    // The widget base's bindings, then "movableChanged(bool)".
    bool __kvxConnect() override;
    // Docks the tool bar in a main-window parent.
    bool __kvxObjCustomization() override;

    kvx::ButtonSize oKvxButtonSize;
    // The movable-changed callback (the tool bar and the new logical, once
    // awake); no public setter: a derived class sets it.
    kvx::Callback bKvxMovableChanged{this, kvx::AfterWakeUp};
    platform::Value nKvxPlace;
};

// A tool bar named `name` under `parent` (see kvx::ParentArg); nullptr when
// the name is already used below the parent. Owned by the parent, or by the
// caller when it has none.
kvx_toolBar* KVXTOOLBAR(const platform::Value& name = platform::Value(),
                        const kvx::ParentArg& parent = kvx::ParentArg());
