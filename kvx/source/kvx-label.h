// kvx_label: a Qt label under the object model that reports left mouse
// presses to a callback and can draw an icon and a line of text, side by
// side and centred, into one picture that it then shows. The picture, movie
// and link labels and the application's rich-text label derive from it.
//
// The label asks Qt for hover events (Qt sends them only to widgets that
// ask), so the mouse-enter and mouse-leave callbacks of the widget base run
// for it once it is awake.
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QLabel>

class kvx_label : public QLabel, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXLABEL. Size policy Maximum both ways.
    kvx_label(kvx::ConstructKey key, QWidget* parent);

    // Draws the icon read from the file `iconFile` and `text`, centred side
    // by side, on a white picture of the label's current size and shows it.
    // Layout 1 puts the icon left of the text, 2 right of it; anything else
    // is 1. With width and height both numbers the icon is first scaled to
    // fit them; it is then shrunk to the room beside the text (never grown),
    // keeping its aspect ratio. An icon that cannot be loaded leaves the
    // white background and the text. False, and nothing changed, when the
    // text or the file name is not a text.
    bool KvxIconText(const platform::Value& text, const platform::Value& iconFile,
                     const platform::Value& layout = platform::Value(),
                     const platform::Value& width = platform::Value(),
                     const platform::Value& height = platform::Value());

    // The left-press callback (the label alone, once awake; the press is then
    // consumed). Storing a callable gives the label strong focus (11), no
    // value no focus (0); anything else changes nothing. Answers the stored
    // callback.
    platform::Value KvxOnMouseButtonPressed() const { return bKvxMouseButtonPressed.get(); }
    platform::Value KvxOnMouseButtonPressed(const platform::Value& callback);

protected:
    // The widget base's bindings, then mouse press (2) and hover enter and
    // leave (127, 128).
    bool __kvxConnect() override;
    // A left press with a callback on an awake label: the callback, and the
    // event is consumed (true). Anything else is left to Qt (false).
    bool __kvx_QMouseButtonPress(QEvent* event);

    kvx::Callback bKvxMouseButtonPressed{this, kvx::AfterWakeUp};
};

// A label named `name` under `parent` (see kvx::ParentArg); nullptr when the
// name is already used below the parent. Owned by the parent, or by the
// caller when it has none.
kvx_label* KVXLABEL(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
