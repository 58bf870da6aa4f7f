/*
 * Builds status bars for main windows and fills them with labels, any widget, and clocks. Every
 * item goes through KvxAddWidget, which turns its loose arguments into one of Qt's four add or
 * insert calls. A clock is a label whose refresh timer is made when its signals are bound but only
 * started at customization. Each tick formats the platform's current time with statusClockText and
 * rewrites the label, with the icon when one is set. Changing the interval replaces the timer, and
 * the new one starts only if the old one ran.
 */
#include "kvx/source/kvx-statusbar.h"

#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-timer.h"
#include "platform/date.h"

#include <QDateTime>
#include <QMainWindow>
#include <limits>

using platform::Value;

namespace {

// Shows `text` on the label: after an image element when `icon` is a text
// (both escaped, shown as rich text), else as plain text.
void showWithIcon(QLabel* label, const QString& text, const Value& icon) {
    if (icon.isText()) {
        label->setTextFormat(Qt::RichText);
        // The icon name goes into the src attribute, so it is escaped as well; one blank separates
        // the image from the text.
        label->setText(QStringLiteral("<img src=\"") + icon.toText().toHtmlEscaped() + QStringLiteral("\"> ") +
                       text.toHtmlEscaped());
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
}

}  // namespace

QString kvx::statusClockText(int type, const QDateTime& when) {
    static const char* const formats[] = {"ddd yyyy-MM-dd", "hh:mm:ss", "ddd yyyy-MM-dd hh:mm:ss"};
    // qBound clamps the type, so 0 or less picks the date format and 4 or more picks both. For
    // example, type 2 gives index 1, "hh:mm:ss".
    return kvx::frameworkLocale().toString(when, QLatin1String(formats[qBound(1, type, 3) - 1]));
}

// ---------------------------------------------------------------- status bar

kvx_statusBar::kvx_statusBar(kvx::ConstructKey key, QWidget* parent) : QStatusBar(parent), kvx_qobj(key) {}

// The second binding is tried only when the base bindings succeed.
bool kvx_statusBar::__kvxConnect() { return kvx_qobj::__kvxConnect() && KvxFakeConnect(); }

QWidget* kvx_statusBar::KvxAddWidget(QWidget* widget, const Value& stretch, const Value& index,
                                     const Value& permanent) {
    if (!widget) return widget;
    const int nStretch = stretch.isNumber() ? static_cast<int>(stretch.toInt()) : 0;
    const int nIndex = index.isNumber() ? static_cast<int>(index.toInt()) : -1;
    // Qt's add calls append; its insert calls warn about an index of -1.
    const bool onTheRight = !permanent.isLogical() || permanent.toBool();
    if (onTheRight && nIndex < 0)
        addPermanentWidget(widget, nStretch);
    else if (onTheRight)
        insertPermanentWidget(nIndex, widget, nStretch);
    else if (nIndex < 0)
        addWidget(widget, nStretch);
    else
        insertWidget(nIndex, widget, nStretch);
    return widget;
}

kvx_label* kvx_statusBar::KvxAddItem(const Value& text, const Value& icon, const Value& name, const Value& stretch,
                                     const Value& index, const Value& permanent) {
    kvx_label* label = KVXLABEL(name, this);
    if (!label) return nullptr;
    // With an icon, only a text value is shown after the image; anything else shows the image
    // alone. Without an icon, the label's own value setter shows the text.
    if (icon.isText())
        showWithIcon(label, text.isText() ? text.toText() : QString(), icon);
    else {
        label->setTextFormat(Qt::PlainText);
        label->KvxValue(text);
    }
    KvxAddWidget(label, stretch, index, permanent);
    return label;
}

kvx_statusDateTime* kvx_statusBar::KvxAddDateTime(const Value& type, const Value& icon, const Value& name,
                                                  const Value& stretch, const Value& index, const Value& permanent) {
    kvx_statusDateTime* clock = kvx::construct<kvx_statusDateTime>(name, this);
    if (!clock) return nullptr;
    clock->KvxIcon(icon);
    clock->KvxType(type);  // anything but 1 to 3 leaves the first type
    KvxAddWidget(clock, stretch, index, permanent);
    return clock;
}

// ---------------------------------------------------------------- clock

kvx_statusDateTime::kvx_statusDateTime(kvx::ConstructKey key, QWidget* parent) : kvx_label(key, parent) {}

bool kvx_statusDateTime::__kvxConnect() {
    if (!kvx_label::__kvxConnect()) return false;
    // The timer is made here but not started; __kvxObjCustomization starts it.
    oKvxQtimer = kvx::makeHandlerTimer(this, nEverySec, [this] { __kvx_Qtimeout(); });
    return true;
}

bool kvx_statusDateTime::__kvxObjCustomization() {
    const bool done = kvx_label::__kvxObjCustomization();
    if (oKvxQtimer) oKvxQtimer->start();
    return done;
}

bool kvx_statusDateTime::__kvx_Qtimeout() {
    showWithIcon(this, kvx::statusClockText(nType, platform::currentDateTime()), xIcon);
    return false;
}

Value kvx_statusDateTime::KvxIcon(const Value& icon) {
    if (icon.isText()) xIcon = icon;
    return xIcon;
}

int kvx_statusDateTime::KvxType(const Value& type) {
    if (type.isNumber()) {
        const double n = type.toDouble();
        // Only the exact values 1, 2 and 3 are taken, so 2.5 or 4 leaves the type as it was.
        if (n == 1 || n == 2 || n == 3) nType = static_cast<int>(n);
    }
    return nType;
}

int kvx_statusDateTime::KvxUpdateEvery(const Value& milliseconds) {
    if (!milliseconds.isNumber()) return nEverySec;
    const double ms = milliseconds.toDouble();
    // Accepts 0, or 1000 up to the int maximum. For example, 500 is refused and the current
    // interval is answered unchanged.
    if (!(ms == 0 || (ms >= 1000 && ms <= std::numeric_limits<int>::max()))) return nEverySec;
    nEverySec = static_cast<int>(ms);
    // releaseTimer's answer is kept as whether the old timer was running, so the replacement is
    // started only in that case.
    const bool wasRunning = kvx::releaseTimer(oKvxQtimer);
    oKvxQtimer = kvx::makeHandlerTimer(this, nEverySec, [this] { __kvx_Qtimeout(); });
    if (wasRunning) oKvxQtimer->start();
    return nEverySec;
}

Value kvx_statusDateTime::KvxDestroyer() {
    // The timer is released and the icon dropped before the label's own destroyer runs.
    kvx::releaseTimer(oKvxQtimer);
    xIcon = Value();
    return kvx_label::KvxDestroyer();
}

// ---------------------------------------------------------------- constructor function

kvx_statusBar* KVXSTATUSBAR(const Value& name, const kvx::ParentArg& parent) {
    // Only a main-window parent is accepted, because the bar is installed with setStatusBar; a
    // resolved parent of another kind raises the same error as no parent at all.
    auto* window = qobject_cast<QMainWindow*>(parent.resolve());
    if (!window) {
        kvx::raiseFrameworkError(kvx::errcode::kParentRequired, QStringLiteral("KVXSTATUSBAR"), Value::list({name}));
        return nullptr;
    }
    kvx_statusBar* bar = kvx::construct<kvx_statusBar>(name, kvx::ParentArg(window));
    // Qt's setStatusBar deletes any status bar the window already had.
    if (bar) window->setStatusBar(bar);
    return bar;
}
