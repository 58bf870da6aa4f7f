/*
 * Implements the search box: the constructor puts a tool button inside the line edit, shows the
 * find icon and reserves right padding and a minimum size so the button fits. __kvxConnect binds
 * resize and key events, the text and editing signals and the button click, then makes the typing
 * timer. Text changes switch the button between find and clear mode and restart the timer; its
 * timeout, Enter and the find button run the find callback, the clear button the clear callback.
 * Button clicks and timeouts reach their handlers only through binder->dispatch, and are dropped
 * once the binder is gone.
 */
#include "kvx/source/custom/kvx-finder.h"

#include "kvx/source/kvx-utils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

using platform::Value;

namespace {

// Values kept in nButtonStatus; __kvxSetButtonIcon treats any value other than kClearMode as find.
enum ButtonMode { kFindMode = 1, kClearMode = 2 };

int frameWidth(const QWidget* w) { return w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth); }

QStyle* applicationStyle() { return QApplication::style(); }

}  // namespace

// The button must exist before the padding and size are taken from its size hint. With a button
// hint of 20x18 and a frame width of 2, the box is at least 24x22, or its own minimum size hint
// where that is larger.
kvx_finder::kvx_finder(kvx::ConstructKey key, QWidget* parent) : QLineEdit(parent), kvx_qobj(key) {
    __kvxButtonInit();
    __kvxSetButtonIcon(kFindMode);
    const int f = frameWidth(this);
    __kvxSetPadding();
    const QSize hint = oKvxButton->sizeHint();
    setMinimumSize(qMax(minimumSizeHint().width(), hint.width() + 2 * f),
                   qMax(minimumSizeHint().height(), hint.height() + 2 * f));
}

// Focusing the button hands the focus to the line edit; the arrow cursor replaces the text cursor
// over it.
void kvx_finder::__kvxButtonInit() {
    oKvxButton = new QToolButton(this);
    oKvxButton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; padding: 1px; border-left: 1px inset gray; }"));
    oKvxButton->setCursor(Qt::ArrowCursor);
    oKvxButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    oKvxButton->setFocusProxy(this);
}

// Fails when the base connect or either signal bind fails. The click connection is kept by the
// binder and checks a QPointer to it, so a click after the binder is gone does nothing.
bool kvx_finder::__kvxConnect() {
    if (!kvx_qobj::__kvxConnect()) return false;
    kvx::Binder& b = kvxBinder();
    b.bindEvent(QEvent::Resize, [this](QEvent*) { return __kvx_QResize(); });
    b.bindEvent(QEvent::KeyPress, [this](QEvent* e) { return __kvx_QKeyPress(e); });
    if (!b.bindSignal(&QLineEdit::textChanged, [this](const QString& t) { __kvx_QtextChanged(t); })) return false;
    if (!b.bindSignal(&QLineEdit::editingFinished, [this] { __kvx_QeditingFinished(); })) return false;
    QPointer<kvx::Binder> binder(&b);
    b.keep(connect(oKvxButton.data(), &QToolButton::clicked, this, [this, binder] {
        if (binder) binder->dispatch([this] { __kvx_button_Qclicked(); });
    }));
    __kvxNewTimer(nKvxTimerInt);  // the typing timer: repeating, interval 0
    return true;
}

// ---------------------------------------------------------------- button

kvx_finder* kvx_finder::__kvxSetButtonIcon(int mode) {
    // The mode is stored even without a button. A custom icon wins; a null one falls back to a
    // standard style icon.
    nButtonStatus = mode;
    if (!oKvxButton) return this;
    if (mode == kClearMode) {
        oKvxButton->setIcon(oIconClear.isNull() ? applicationStyle()->standardIcon(QStyle::SP_DialogResetButton)
                                                : oIconClear);
        oKvxButton->setToolTip(cToolTipClear);
    } else {
        oKvxButton->setIcon(oIconFind.isNull() ? applicationStyle()->standardIcon(QStyle::SP_BrowserReload)
                                               : oIconFind);
        oKvxButton->setToolTip(cToolTipFind);
    }
    return this;
}

// The padding equals the button's width plus the frame width, so the text never runs under the
// button.
void kvx_finder::__kvxSetPadding() {
    if (!oKvxButton) return;
    setStyleSheet(
        QStringLiteral("QLineEdit { padding-right: %1px; } ").arg(oKvxButton->sizeHint().width() + frameWidth(this)));
}

// Answers false and leaves `target` unchanged for anything but nil, a text or a Qt value holding a
// QIcon; a text is handed to QIcon as a file or resource name.
bool kvx_finder::kvxSetIcon(QIcon& target, const Value& icon) {
    if (icon.isNil()) {
        target = QIcon();
    } else if (icon.isText()) {
        target = QIcon(icon.toText());
    } else if (auto* q = icon.objectAs<kvx::QtValueObject>(); q && q->variant().userType() == QMetaType::QIcon) {
        target = q->variant().value<QIcon>();
    } else {
        return false;
    }
    return true;
}

// Reapplies the current mode so a new icon shows at once when its mode is showing.
kvx_finder* kvx_finder::KvxSetIconClear(const Value& icon) {
    if (kvxSetIcon(oIconClear, icon)) __kvxSetButtonIcon(nButtonStatus);
    return this;
}

kvx_finder* kvx_finder::KvxSetIconFind(const Value& icon) {
    if (kvxSetIcon(oIconFind, icon)) __kvxSetButtonIcon(nButtonStatus);
    return this;
}

// Reapplying the current mode refreshes the tool tip shown for that mode.
QString kvx_finder::KvxToolTipClear(const QString& tip) {
    cToolTipClear = tip;
    __kvxSetButtonIcon(nButtonStatus);
    return cToolTipClear;
}

QString kvx_finder::KvxToolTipFind(const QString& tip) {
    cToolTipFind = tip;
    __kvxSetButtonIcon(nButtonStatus);
    return cToolTipFind;
}

// The callback is always replaced, an empty Value included; a nil icon restores the standard one.
kvx_finder* kvx_finder::KvxSetClear(const Value& callback, const Value& toolTip, const Value& icon) {
    KvxOnClear(callback);
    if (toolTip.isText()) KvxToolTipClear(toolTip.toText());
    return KvxSetIconClear(icon);
}

kvx_finder* kvx_finder::KvxSetFind(const Value& callback, const Value& toolTip, const Value& icon) {
    KvxOnFind(callback);
    if (toolTip.isText()) KvxToolTipFind(toolTip.toText());
    return KvxSetIconFind(icon);
}

// ---------------------------------------------------------------- timer

void kvx_finder::__kvxNewTimer(int interval) {
    // Remembered so the replacement timer keeps running when the old one was.
    const bool wasRunning = timerRunning();
    if (oKvxQtimer) {
        // Never deleted here: this may run inside the old timer's own timeout
        // (a find callback that changes the delay).
        oKvxQtimer->stop();
        // Disconnected first so the old timer, alive until deferred deletion, can no longer
        // dispatch a timeout.
        disconnect(m_timerConnection);
        oKvxQtimer->deleteLater();
    }
    oKvxQtimer = new QTimer(this);
    oKvxQtimer->setInterval(interval);
    QPointer<kvx::Binder> binder(&kvxBinder());
    m_timerConnection = connect(oKvxQtimer.data(), &QTimer::timeout, this, [this, binder] {
        if (binder) binder->dispatch([this] { __kvx_QtimeOut(); });
    });
    kvxBinder().keep(m_timerConnection);
    if (wasRunning) oKvxQtimer->start();
}

// A negative delay leaves the timer as it is; __kvxTimerStart then never starts it. Otherwise
// fractions are dropped and large values clamped: 2.7 gives 2, 3e9 gives 2147483647.
int kvx_finder::KvxSetTimeOut(double ms) {
    if (ms < 0) {
        nKvxTimerInt = -1;
    } else {
        nKvxTimerInt = static_cast<int>(qMin(ms, 2147483647.0));
        __kvxNewTimer(nKvxTimerInt);
    }
    return nKvxTimerInt;
}

bool kvx_finder::timerRunning() const { return oKvxQtimer && oKvxQtimer->isActive(); }

// Starting a running QTimer restarts it, so each call pushes the timeout back by a full delay.
void kvx_finder::__kvxTimerStart() {
    if (nKvxTimerInt >= 0 && oKvxQtimer) oKvxQtimer->start();
}

void kvx_finder::__kvxTimerStop() {
    if (timerRunning()) oKvxQtimer->stop();
}

// ---------------------------------------------------------------- handlers

bool kvx_finder::kvxRun(kvx::Callback& callback) { return callback.call(); }

// Blank text such as "  " sets find mode with no timer; any other text sets clear mode and
// restarts the delay, so a search waits for a pause in typing.
void kvx_finder::__kvx_QtextChanged(const QString& text) {
    __kvxTimerStop();
    if (text.trimmed().isEmpty()) {
        __kvxSetButtonIcon(kFindMode);
    } else {
        __kvxSetButtonIcon(kClearMode);
        __kvxTimerStart();
    }
}

// The timer repeats, so it is stopped first to run the find callback only once per pause.
void kvx_finder::__kvx_QtimeOut() {
    __kvxTimerStop();
    kvxRun(bKvxFind);
}

// Every key stops the timer. Only Return and Enter are accepted and answer true; the text is
// selected so the next typing replaces it. Other keys answer false.
bool kvx_finder::__kvx_QKeyPress(QEvent* event) {
    __kvxTimerStop();
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    key->accept();
    selectAll();
    kvxRun(bKvxFind);
    return true;
}

void kvx_finder::__kvx_QeditingFinished() { __kvxTimerStop(); }

// Clear mode empties the box, takes the focus, sets find mode and runs the clear callback; find
// mode selects the text, takes the focus and runs the find callback.
void kvx_finder::__kvx_button_Qclicked() {
    __kvxTimerStop();
    if (nButtonStatus == kClearMode) {
        clear();  // the text change puts the button in find mode and starts no timer
        setFocus(Qt::OtherFocusReason);
        __kvxSetButtonIcon(kFindMode);
        kvxRun(bKvxClear);
    } else {
        selectAll();
        setFocus(Qt::OtherFocusReason);
        kvxRun(bKvxFind);
    }
}

// The button spans the full height at its hinted width, sits at the right edge and is centred
// vertically: with right 199, width 20, bottom 23, frame 2 and height 24, it moves to (179, 0).
// Answers false, so the event is not marked as handled.
bool kvx_finder::__kvx_QResize() {
    if (!oKvxButton) return false;
    const int f = frameWidth(this);
    oKvxButton->resize(oKvxButton->sizeHint().width(), height());
    setStyleSheet(QStringLiteral("QLineEdit { padding-right: %1px; } ").arg(oKvxButton->width() + f));
    const QRect r = rect();
    oKvxButton->move(r.right() - oKvxButton->width(), (r.bottom() + f - oKvxButton->height()) / 2);
    return false;
}

// The timer is stopped before its pointer is dropped.
Value kvx_finder::KvxDestroyer() {
    __kvxTimerStop();
    oKvxButton = nullptr;
    oKvxQtimer = nullptr;
    oIconClear = QIcon();
    oIconFind = QIcon();
    return kvx_qobj::KvxDestroyer();
}

kvx_finder* KVXFINDER(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_finder>(name, parent);
}
