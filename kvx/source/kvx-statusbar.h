// The status bar of a main-window-based window, with text items, any widget
// and a live clock; and the clock itself, a label that rewrites the local
// date, time or both from a repeating timer.
//
// Text with an icon is an image element, one blank and the text, shown as
// rich text; the icon name and the text are escaped first, so the text shows
// as written. Text without an icon is shown as plain text.
#pragma once

#include "kvx/source/kvx-label.h"
#include "kvx/source/kvx-qobj.h"

#include <QPointer>
#include <QStatusBar>
#include <QTimer>

class kvx_statusDateTime;

class kvx_statusBar : public QStatusBar, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXSTATUSBAR.
    kvx_statusBar(kvx::ConstructKey key, QWidget* parent);

    // A clock of `type` (1 date, 2 time, 3 both; anything else 1) with
    // `icon` before it, added as KvxAddWidget adds a widget. Answers the clock.
    kvx_statusDateTime* KvxAddDateTime(const platform::Value& type = platform::Value(),
                                       const platform::Value& icon = platform::Value(),
                                       const platform::Value& name = platform::Value(),
                                       const platform::Value& stretch = platform::Value(),
                                       const platform::Value& index = platform::Value(),
                                       const platform::Value& permanent = platform::Value());
    // A label showing `text`, after the image of `icon` when that is a text,
    // added as KvxAddWidget adds a widget. Answers the label.
    kvx_label* KvxAddItem(const platform::Value& text = platform::Value(),
                          const platform::Value& icon = platform::Value(),
                          const platform::Value& name = platform::Value(),
                          const platform::Value& stretch = platform::Value(),
                          const platform::Value& index = platform::Value(),
                          const platform::Value& permanent = platform::Value());
    // Inserts the widget at `index` (-1 appends) with the `stretch` factor,
    // in the permanent area on the right when `permanent` is true, else on
    // the left (covered by temporary messages). Missing arguments, or ones of
    // another kind, take the defaults 0, -1 and true. Answers the widget.
    QWidget* KvxAddWidget(QWidget* widget, const platform::Value& stretch = platform::Value(),
                          const platform::Value& index = platform::Value(),
                          const platform::Value& permanent = platform::Value());

protected:
    // The widget base's bindings, then the do-nothing focus-in handler.
    bool __kvxConnect() override;
};

class kvx_statusDateTime : public kvx_label {
    Q_OBJECT
public:
    // Made by kvx_statusBar::KvxAddDateTime.
    kvx_statusDateTime(kvx::ConstructKey key, QWidget* parent);

    platform::Value KvxDestroyer() override;
    // The image source shown before the text; a text becomes it.
    platform::Value KvxIcon() const { return xIcon; }
    platform::Value KvxIcon(const platform::Value& icon);
    // What the clock shows: 1 date, 2 time, 3 both; a number 1 to 3 becomes it.
    int KvxType() const { return nType; }
    int KvxType(const platform::Value& type);
    // The refresh interval in milliseconds. Only 0 or a number of at least
    // 1000 is taken: the timer is replaced, and keeps running if it ran.
    int KvxUpdateEvery() const { return nEverySec; }
    int KvxUpdateEvery(const platform::Value& milliseconds);

    // The refresh timer (for tests).
    QTimer* kvxTimer() const { return oKvxQtimer.data(); }

protected:
    // The label's bindings, then the refresh timer.
    bool __kvxConnect() override;
    // The label's wake-up, then the refresh timer starts: the clock shows
    // nothing until one interval after the first event-loop pass.
    bool __kvxObjCustomization() override;
    // Shows the current local date and time (the platform's clock).
    bool __kvx_Qtimeout();

    platform::Value xIcon;
    int nEverySec = 1000;  // milliseconds, despite the name
    QPointer<QTimer> oKvxQtimer;
    int nType = 1;
};

namespace kvx {
// The clock's text for `type` at `when`, in the framework's locale:
// "ddd yyyy-MM-dd", "hh:mm:ss" or both.
QString statusClockText(int type, const QDateTime& when);
}  // namespace kvx

// A status bar named `name` for `parent`, which must be main-window based
// (it becomes that window's status bar); otherwise error 7007 ("Valid parent
// required") is raised with the name, then nullptr. nullptr too when the
// name is already used below the parent.
kvx_statusBar* KVXSTATUSBAR(const platform::Value& name = platform::Value(),
                            const kvx::ParentArg& parent = kvx::ParentArg());
