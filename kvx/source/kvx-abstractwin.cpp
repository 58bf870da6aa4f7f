#include "kvx/source/kvx-abstractwin.h"

#include "kvx/source/kvx-help.h"
#include "kvx/source/kvx-main.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>

using platform::Array;
using platform::Value;

namespace {

QSize freeDesktopSize() {
    if (kvx_main* app = kvx::existingFramework()) return QSize(app->DesktopFreeWidth(), app->DesktopFreeHeight());
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

using kvx::isWindowKind;

// One level of the close cascade: the children of `parent`, last first.
void cascade(QObject* parent) {
    QList<QPointer<QObject>> children;
    for (QObject* c : parent->children()) children.prepend(c);
    for (const QPointer<QObject>& child : children) {
        if (!child) continue;
        if (isWindowKind(child)) {
            static_cast<QWidget*>(child.data())->close();
        } else if (kvx_qobj* k = kvx::frameworkObject(child)) {
            k->KvxDestroyer();
            if (child) k->kvxUnbindAll();
        }
        if (child && !child->children().isEmpty()) cascade(child);
    }
}

// The window the last FocusReturn gave the activation back to.
QPointer<QWidget>& lastReturn() {
    static QPointer<QWidget> window;
    return window;
}

// The platform may answer an activation asked while a box was up after the
// box has closed (on X the focus-in comes late): Qt then makes the hidden
// box the active window and the keys that follow are lost. The activation
// goes back to the visible modal window, else to the window last returned to.
// A window manager's take-focus message for a window already hidden makes it
// Qt's focus window on the platform too, though the server kept the focus
// where it was (and sends nothing more): the hidden window's platform window
// goes, and with it that hold on the keys (Qt makes it again for a show).
void returnLateActivation() {
    QWidget* active = QApplication::activeWindow();
    if (!active || active->isVisible()) return;
    QWidget* target = QApplication::activeModalWidget();
    if (!target || !target->isVisible()) target = lastReturn();
    if (!target || !target->isVisible() || target == active) return;
    if (QWindow* handle = active->windowHandle(); handle && QGuiApplication::focusWindow() == handle)
        handle->destroy();
    QApplication::setActiveWindow(target);
    target->activateWindow();
}

// With no active window: the visible modal window, else the window last
// returned to, else the visible main window; never `shown`.
QWidget* windowUnderneath(const QWidget* shown) {
    const auto usable = [shown](QWidget* w) { return w && w != shown && w->isVisible(); };
    if (QWidget* modal = QApplication::activeModalWidget(); usable(modal)) return modal;
    if (QWidget* last = lastReturn(); usable(last)) return last;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && usable(w)) return w;
    return nullptr;
}

// The next window up from `w`: its parent, else its transient parent.
QWindow* windowAbove(const QWindow* w) { return w->parent() ? w->parent() : w->transientParent(); }

// The modal window that blocks input to `window`, by Qt's rule for the top
// modal window: an application-modal window blocks every window but those
// over it, a window-modal one the windows it was opened over.
QWindow* blockingModal(QWindow* window) {
    QWindow* modal = QGuiApplication::modalWindow();
    if (!window || !modal || !modal->isVisible() || modal == window ||
        modal->isAncestorOf(window, QWindow::IncludeTransients))
        return nullptr;
    if (modal->modality() == Qt::ApplicationModal) return modal;
    for (const QWindow* under = windowAbove(modal); under; under = windowAbove(under))
        for (const QWindow* w = window; w; w = windowAbove(w))
            if (w == under) return modal;
    return nullptr;
}

// A click on a window that a modal one blocks makes the platform activate
// it (Qt asks for it on every press; a window manager gives it the focus):
// its keys would be refused while the modal window waits for them. The
// activation goes on to the modal window, raised.
void passActivationToTheModal() {
    if (QWindow* modal = blockingModal(QGuiApplication::focusWindow())) {
        modal->raise();
        modal->requestActivate();
    }
}

// Both watched from the first window the framework shows. Queued: Qt is
// still inside its own activation when it signals.
void watchActivations() {
    static bool watching = false;
    if (watching || !qApp) return;
    watching = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [] {
        QWidget* active = QApplication::activeWindow();
        if (active && !active->isVisible()) QTimer::singleShot(0, qApp, returnLateActivation);
    });
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focus) {
        if (blockingModal(focus)) QTimer::singleShot(0, qApp, passActivationToTheModal);
    });
}

// A dialog-kind window with no parent is kept over the window it opens over
// (the active one, else the window underneath): a window manager then keeps
// it in front of that window, places it over it and gives it the keys. One
// with a parent is Qt's already (over the parent's window).
void keepOverTheWindowUnder(QWidget* window) {
    if (!window->isWindow() || window->parentWidget() || window->windowType() != Qt::Dialog || window->isVisible())
        return;
    QWidget* active = QApplication::activeWindow();
    QWidget* over = active && active != window && active->isVisible() ? active : windowUnderneath(window);
    if (!over) return;
    window->winId();
    QWindow* handle = window->windowHandle();
    QWindow* overHandle = over->windowHandle();
    if (!handle || !overHandle) return;
    // Never over a window that is itself over this one.
    for (const QWindow* w = overHandle; w; w = windowAbove(w))
        if (w == handle) return;
    handle->setTransientParent(overHandle);
}

}  // namespace

namespace kvx {

FocusReturn::FocusReturn(QWidget* shown) : m_shown(shown ? shown->window() : nullptr) {
    // A window just closed may still count as active (its focus-out comes
    // late): the window underneath is taken instead.
    QWidget* active = QApplication::activeWindow();
    if (active && active != m_shown && active->isVisible())
        m_window = active;
    else if (shown && shown->parentWidget() && shown->parentWidget()->window()->isVisible())
        m_window = shown->parentWidget()->window();
    else
        m_window = windowUnderneath(m_shown);
    if (m_window) m_focus = m_window->focusWidget();
}

FocusReturn::~FocusReturn() { giveBack(); }

void FocusReturn::giveBack(Shown shown) {
    if (m_givenBack) return;
    m_givenBack = true;
    // Nothing to return to, or the shown window is still up.
    if (!m_window || !m_window->isVisible() || (shown == AsItIs && m_shown && m_shown->isVisible())) return;
    // Another window took the activation meanwhile: it keeps it.
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible() && active != m_shown && active != m_window) return;
    // Given while the window is inactive, the focus waits for its activation.
    if (m_focus && m_focus->window() == m_window && m_focus->isVisible() && m_focus->isEnabled())
        m_focus->setFocus(Qt::ActiveWindowFocusReason);
    lastReturn() = m_window;
    watchActivations();
    if (active != m_window) m_window->activateWindow();
}

namespace {

// A dialog shown before its exec is shown as the exec would: modal, with
// its result reset; afterwards it is as modal as it was.
class ShownModal {
public:
    explicit ShownModal(QDialog* dialog) : m_dialog(dialog), m_wasModal(dialog && dialog->isModal()) {
        if (!dialog) return;
        dialog->setModal(true);
        dialog->setResult(0);
    }
    ~ShownModal() {
        if (m_dialog && !m_wasModal) m_dialog->setModal(false);
    }
    ShownModal(const ShownModal&) = delete;
    ShownModal& operator=(const ShownModal&) = delete;

private:
    QPointer<QDialog> m_dialog;
    bool m_wasModal;
};

// Qt puts the platform window up after the Show event: a widget hidden by
// a handler of its own show leaves it up, and a modal one blocks every other
// window for good. One whose deletion waits (hidden and detached by the
// handler) is even left visible while Qt takes it for hidden. Either is
// hidden again the way a visible widget hides.
void takeDown(QWidget* widget) {
    const QWindow* handle = widget->windowHandle();
    if (!widget->isVisible() && (!handle || !handle->isVisible())) return;
    // Detached during its show, it lost its native state, and a hide would
    // not reach the platform window: the state is taken up again first.
    if (!widget->testAttribute(Qt::WA_WState_Created)) widget->winId();
    widget->setAttribute(Qt::WA_WState_Hidden, false);
    widget->setAttribute(Qt::WA_WState_Visible);
    widget->hide();
}

// Whether the window is up after its show. One that a handler of the show
// hid, closed or deleted (its deletion pending counts as deleted) is taken
// down at once.
bool upAfterShow(const QPointer<QWidget>& watched) {
    if (!watched) return false;
    if (watched->isVisible() && !deletionPending(watched)) return true;
    takeDown(watched);
    return false;
}

// Qt answers the last window closing with a Quit event that closes every
// window before it quits. While a window waits for its answer through any
// quit, that event only quits (QCoreApplication::quit), as a quit asked by
// code does: the window stays up and waits.
class QuitLeavesWindowsOpen : public QObject {
public:
    explicit QuitLeavesWindowsOpen(bool on) {
        if (on && qApp) qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != qApp || event->type() != QEvent::Quit) return false;
        QCoreApplication::quit();
        return true;
    }
};

}  // namespace

bool showAndSettle(QWidget* window, const std::function<void()>& show) {
    const QPointer<QWidget> watched(window);
    if (!window) return false;
    watchActivations();
    {
        const DeletionGuard deferDeletes;  // handlers run by the show
        keepOverTheWindowUnder(window);
        show();
    }
    return upAfterShow(watched);
}

bool showWindow(QWidget* window, Raise raise) {
    const QPointer<QWidget> watched(window);
    if (!showAndSettle(window, [window] { window->show(); })) return false;
    if (raise == Raise::Yes) {
        watched->raise();
        watched->activateWindow();
    }
    return true;
}

bool runNestedLoop(const std::function<void()>& exec, const std::function<bool()>& done, QWidget* shown,
                   QuitEnds quitEnds) {
    const FocusReturn focusReturn(shown);
    const ShownModal modal(qobject_cast<QDialog*>(shown));
    // Shown here, not by the exec: a handler of the show may delete a widget
    // that Qt is still walking, or close or delete the window, which then
    // leaves no loop to wait in.
    const QPointer<QWidget> watched(shown);
    // Closed, hidden or deleted by its show: no loop waits for it.
    if (shown && !showWindow(shown, Raise::No)) return false;
    if (done()) {
        if (watched) takeDown(watched);
        return false;
    }
    const QuitLeavesWindowsOpen keepTheWait(quitEnds == QuitEnds::NotTheWait);
    // A zero timer fires on the first pass of a loop that really runs.
    bool entered = false;
    {
        QObject probe;
        QTimer::singleShot(0, &probe, [&entered] { entered = true; });
        exec();
    }
    if (done() || (entered && quitEnds == QuitEnds::Loop)) return true;
    // Refused, or ended by a quit before its window was answered.
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return false;
}

}  // namespace kvx

// ---------------------------------------------------------------- lifetime

kvx_abstractwin::~kvx_abstractwin() {
    // A window deleted while its own loop runs ends that loop.
    if (oKvxEventLoop) oKvxEventLoop->exit(0);
}

Value kvx_abstractwin::KvxDestroyer() {
    oKvxEventLoop = nullptr;
    aHelpOption.clear();
    aFunctionKey.clear();
    return kvx_qobj::KvxDestroyer();
}

int kvx_abstractwin::kvxRunOwnLoop() {
    QEventLoop* raw = oKvxEventLoop.data();
    if (!raw) return nKvxReleaseCode;
    // The loop leaves the window's children for the run: deleting the window
    // meanwhile must not delete the loop under its own exec.
    std::unique_ptr<QEventLoop> loop(raw);
    loop->setParent(nullptr);
    QPointer<QObject> guard(qtObject());
    int code = 0;
    QEventLoop* l = loop.get();
    // When Qt refused the loop, the window was waited for by pumping events:
    // its close ended the wait, as the close cascade's exit(0) would have.
    if (!kvx::runNestedLoop([&code, l] { code = l->exec(); }, [this, &guard] { return guard.isNull() || m_closed; },
                            qtWidget()))
        code = 0;
    if (!guard) return code;
    nKvxReleaseCode = code;
    return code;
}

// ---------------------------------------------------------------- operations

int kvx_abstractwin::KvxActivate() {
    lKvxActivated = true;
    QPointer<QObject> guard(qtObject());
    kvx::showWindow(qtWidget());
    return guard ? nKvxReleaseCode : 0;
}

QString kvx_abstractwin::KvxCaption() const {
    const QWidget* w = qtWidget();
    return w ? w->windowTitle() : QString();
}

QString kvx_abstractwin::KvxCaption(const QString& title) {
    if (QWidget* w = qtWidget()) w->setWindowTitle(title);
    return KvxCaption();
}

bool kvx_abstractwin::KvxCentered(bool on) {
    lKvxCentered = on;
    return lKvxCentered;
}

bool kvx_abstractwin::KvxCenterWindow() {
    QWidget* w = qtWidget();
    if (!w) return true;
    const QSize free = freeDesktopSize();
    const QRect frame = w->frameGeometry();
    // Integer division truncates toward zero, as the integer part does.
    w->move((free.width() - frame.width()) / 2, (free.height() - frame.height()) / 2);
    return true;
}

bool kvx_abstractwin::KvxClearFunctionKey() {
    aFunctionKey.clear();
    return true;
}

bool kvx_abstractwin::KvxClearFunctionKey(int key, int modifiers) {
    aFunctionKey.remove(key, modifiers);
    return true;
}

Value kvx_abstractwin::KvxSetFunctionKey(int key, int modifiers) const { return aFunctionKey.callbackOf(key, modifiers); }

Value kvx_abstractwin::KvxSetFunctionKey(int key, int modifiers, const Value& callback) {
    return aFunctionKey.set(key, modifiers, callback);
}

void kvx_abstractwin::KvxHide() {
    if (QWidget* w = qtWidget()) w->hide();
}

void kvx_abstractwin::KvxShow() { kvx::showWindow(qtWidget(), kvx::Raise::No); }

Value kvx_abstractwin::KvxRelease() {
    if (QWidget* w = qtWidget()) w->close();
    return Value();
}

// ---------------------------------------------------------------- wake-up

bool kvx_abstractwin::__kvxConnect() {
    if (!kvx_qobj::__kvxConnect()) return false;
    kvx::Binder& b = kvxBinder();
    b.bindEvent(QEvent::Close, [this](QEvent* e) { return __kvx_QClose(e); });
    b.bindEvent(QEvent::Resize, [this](QEvent*) { return __kvx_QResize(); });
    b.bindEvent(QEvent::KeyPress, [this](QEvent* e) { return __kvx_QKeyPress(e); });
    b.bindEvent(QEvent::WindowStateChange, [this](QEvent* e) { return __kvx_QWindowStateChange(e); });
    return true;
}

bool kvx_abstractwin::__kvxObjCustomization() {
    if (lKvxCentered) KvxCenterWindow();
    return true;
}

kvx_qobj* kvx_abstractwin::__kvxSsExecute() {
    kvxDropWakeUpTimer();
    QPointer<QObject> guard(qtObject());
    __kvxObjCustomization();
    if (!guard || !bKvxActivate.call()) return this;
    lKvxWakeUpSignal = true;
    if (bKvxActivatePost.isSet()) kvxStartSsTimer([this] { __kvxSsExecutePost(); });
    return this;
}

void kvx_abstractwin::__kvxSsExecutePost() {
    kvxDropWakeUpTimer();
    bKvxActivatePost.call();
}

// ---------------------------------------------------------------- events

void kvx_abstractwin::__signalEverybody() {
    if (QObject* self = qtObject()) cascade(self);
}

bool kvx_abstractwin::__kvx_QClose(QEvent* event) {
    m_closed = true;
    QPointer<QObject> guard(qtObject());
    __signalEverybody();
    if (!guard) return false;
    if (!bKvxClose.call()) return false;
    if (oKvxEventLoop) oKvxEventLoop->exit(0);
    KvxDestroyer();
    kvxUnbindAll();
    event->accept();
    return false;
}

bool kvx_abstractwin::__kvx_QKeyPress(QEvent* event) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const int code = key->key();
    const int modifiers = static_cast<int>(key->modifiers());
    if (aHelpOption.size() == 3 && aHelpOption[0].isNumber() && aHelpOption[1].isNumber() &&
        aHelpOption[0].toInt() == code && aHelpOption[1].toInt() == modifiers) {
        if (lKvxWakeUpSignal) {
            event->accept();
            if (kvx_help* help = KVXHELP(Value(), qtObject())) {
                if (aHelpOption[2].isText()) help->KvxContext(aHelpOption[2].toText());
                help->KvxGetHelp();
            }
        }
        return false;
    }
    const kvx::FunctionKeyTable::Entry* entry = aFunctionKey.find(code, modifiers);
    if (entry && entry->callback.isBlock() && lKvxWakeUpSignal) {
        event->accept();
        kvxCallBack(entry->callback);
    }
    return false;
}

bool kvx_abstractwin::__kvx_QResize() {
    bKvxSize.call();
    return false;
}

bool kvx_abstractwin::__kvx_QWindowStateChange(QEvent* event) {
    event->accept();
    const QWidget* w = qtWidget();
    if (!lKvxWakeUpSignal || !w) return false;
    const Qt::WindowStates state = w->windowState();
    if ((state & Qt::WindowMinimized) && bKvxMinimize.isSet()) {
        bKvxMinimize.call();
        return true;
    }
    if ((state & Qt::WindowMaximized) && bKvxMaximize.isSet()) {
        bKvxMaximize.call();
        return true;
    }
    return false;
}

bool kvx_abstractwin::kvxShowAgain(int* code) {
    QWidget* w = qtWidget();
    // The first activation shows the window itself, once.
    if (!w || !lKvxActivated) return false;
    QPointer<QWidget> guard(w);
    *code = nKvxReleaseCode;
    kvx::showWindow(w);
    if (!guard) return true;
    if (oKvxEventLoop)
        oKvxEventLoop->processEvents();
    else
        KVX_FRAMEWORK()->ProcessEvents();
    if (guard) *code = nKvxReleaseCode;
    return true;
}

bool kvx::isWindowKind(const QObject* o) {
    return qobject_cast<const QMainWindow*>(o) || qobject_cast<const QDialog*>(o);
}
