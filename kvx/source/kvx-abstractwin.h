// kvx_abstractwin: the common base of every top-level window of the
// framework (main, modal and child windows, the dialog, the colour, font and
// file dialogs). It is a mixin over kvx_qobj: a concrete window class derives
// from its Qt window class first (QMainWindow, QDialog, QColorDialog ...) and
// from kvx_abstractwin second, and carries Q_OBJECT.
//
// It adds the activation flag and the release code that KvxActivate answers,
// the window's own nested event loop (for the kinds that run one), centring
// on the free desktop area, a table of function keys, a help key, six window
// callbacks (activate, activate-post, close, maximize, minimize, size) and the
// close cascade: when the window closes, its child main windows and dialogs
// are closed (last child first), its other framework children dismantled,
// then its close callback runs, its own loop is told to exit with 0 and the
// window itself is dismantled. The close callback cannot refuse the close.
//
// The wake-up (first pass of the event loop) centres the window when asked,
// runs the activate callback, marks the window awake (from then on the other
// callbacks fire) and, when an activate-post callback is set, runs it one
// event-loop pass later.
#pragma once

#include "kvx/source/kvx-functionkeys.h"
#include "kvx/source/kvx-qobj.h"

#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <functional>

class QEvent;

class kvx_abstractwin : public kvx_qobj {
public:
    explicit kvx_abstractwin(kvx::ConstructKey key) : kvx_qobj(key) {}
    ~kvx_abstractwin() override;

    // Sets the activation flag, shows, raises and activates the window and
    // answers the release code. The window kinds replace it.
    virtual int KvxActivate();
    // The window title.
    QString KvxCaption() const;
    QString KvxCaption(const QString& title);
    // Whether the wake-up centres the window.
    bool KvxCentered() const { return lKvxCentered; }
    bool KvxCentered(bool on);
    // Moves the window's frame to the middle of the free desktop area (a
    // window larger than the area gets negative coordinates). Answers true.
    bool KvxCenterWindow();
    // Empties the function-key table / removes the entry of that key and
    // those modifiers (nothing when there is none). Answers true.
    bool KvxClearFunctionKey();
    bool KvxClearFunctionKey(int key, int modifiers);
    // Drops the event-loop reference, the help option and the function keys,
    // then the widget base's destroyer (which clears the six callbacks).
    platform::Value KvxDestroyer() override;
    void KvxHide();
    // Closes the window (Qt close), which runs the close cascade.
    platform::Value KvxRelease();
    // The callback of the entry with this key and these modifiers, or no
    // value; the two-argument form changes nothing. With a callback the entry
    // gets it (a new entry is appended); with no value the entry is removed
    // (with no entry, an inert one is appended). A third argument of any
    // other kind changes nothing. Answers the previous callback.
    platform::Value KvxSetFunctionKey(int key, int modifiers) const;
    platform::Value KvxSetFunctionKey(int key, int modifiers, const platform::Value& callback);
    void KvxShow();

    // The window's own nested event loop while it has one (kinds with a loop).
    QEventLoop* kvxEventLoop() const { return oKvxEventLoop.data(); }

    // The six window callbacks (KvxOnActivate ...). Activate and
    // activate-post run at the wake-up, close, maximize, minimize and size
    // only once the window is awake; activate, activate-post and close get
    // no arguments, the others the window.
    KVX_CALLBACK(Activate, kvx::AnyTime | kvx::WithoutObject);

public:
    // Virtual: a window class may keep its own activate-post step and take
    // the caller's callback aside (also when reached as a kvx_abstractwin).
    virtual platform::Value KvxOnActivatePost() const { return bKvxActivatePost.get(); }
    virtual platform::Value KvxOnActivatePost(const platform::Value& callback) {
        return bKvxActivatePost.set(callback);
    }

protected:
    kvx::Callback bKvxActivatePost{this, kvx::AnyTime | kvx::WithoutObject};

public:
    KVX_CALLBACK(Close, kvx::AfterWakeUp | kvx::WithoutObject);
    KVX_CALLBACK(Maximize, kvx::AfterWakeUp);
    KVX_CALLBACK(Minimize, kvx::AfterWakeUp);
    KVX_CALLBACK(Size, kvx::AfterWakeUp);

protected:
    // The widget base's bindings, then Close, Resize, KeyPress and
    // WindowStateChange of the window.
    bool __kvxConnect() override;
    // Centres the window when lKvxCentered is set.
    bool __kvxObjCustomization() override;
    // The window's wake-up: customisation, activate callback, awake, and the
    // activate-post timer when that callback is set.
    kvx_qobj* __kvxSsExecute() override;
    virtual void __kvxSsExecutePost();
    // The close cascade over the children (closes child main windows and
    // dialogs, dismantles other framework objects, descends into each).
    virtual void __signalEverybody();
    virtual bool __kvx_QClose(QEvent* event);
    virtual bool __kvx_QKeyPress(QEvent* event);
    virtual bool __kvx_QResize();
    virtual bool __kvx_QWindowStateChange(QEvent* event);

    // Whether the close cascade has run.
    bool kvxClosed() const { return m_closed; }
    QStringList kvxMixinNames() const override { return kvx_qobj::kvxMixinNames() << QStringLiteral("KVX_ABSTRACTWIN"); }
    // A later activation (the window ran before): shows, raises and
    // activates the window, lets pending events run once and answers true
    // with the stored release code in *code. Before the first activation it
    // does nothing and answers false.
    bool kvxShowAgain(int* code);
    // Runs the window's own event loop (oKvxEventLoop): the loop is taken out
    // of the window for the run, so the window may be deleted meanwhile, and
    // deleted afterwards. Stores the exit code in nKvxReleaseCode when the
    // window is still alive and answers it (0 when the window closed or was
    // deleted). Without a loop it answers nKvxReleaseCode at once.
    int kvxRunOwnLoop();

    bool lKvxActivated = false;
    bool lKvxCentered = false;
    // Owned by the window until its activation runs it (kvxRunOwnLoop).
    QPointer<QEventLoop> oKvxEventLoop;
    // {key, modifiers, help context}; active only with exactly three elements.
    platform::Array aHelpOption;
    kvx::FunctionKeyTable aFunctionKey;
    int nKvxReleaseCode = 0;

private:
    bool m_closed = false;
};

namespace kvx {

// Whether `o` is a top-level window of the framework's kinds (main window
// or dialog).
bool isWindowKind(const QObject* o);

// Whether a quit that comes while the loop runs ends it (a window's loop), or
// the window still waits for its answer (the error box).
enum class QuitEnds { Loop, NotTheWait };

// Runs a nested loop through `exec` (an event loop's or a dialog's exec).
// Once the application has been told to quit while only nested loops ran (or
// none), Qt refuses every new nested loop (its exec returns at once) until
// the application's own loop runs again; then events are pumped here until
// `done` answers true, so the window still waits for its answer. With
// QuitEnds::NotTheWait the same goes on after a quit that ended the loop
// before `done`. Answers true when `exec` ran its loop to the end, false when
// the events were pumped instead.
//
// `shown` is the window the loop waits for: when the loop ends with that
// window closed, the window it returns to is activated again and its focus
// widget gets the focus back (see FocusReturn).
//
// A `shown` window that a handler of its show closed, hid or deleted gets no
// loop: the answer is false at once.
bool runNestedLoop(const std::function<void()>& exec, const std::function<bool()>& done, QWidget* shown,
                   QuitEnds quitEnds = QuitEnds::Loop);

// Shows the window through `show` under a DeletionGuard. Qt maps the
// platform window after the Show event, so a window closed, hidden or deleted
// (also with its deletion only pending) by a handler of its show would leave
// it mapped, and a modal one would block every other window: it is taken down
// at once. Answers whether the window is up. A window class that Qt shows by
// itself (a progress dialog's timer or value) calls it from its setVisible,
// with its Qt base's setVisible(true) as `show`.
bool showAndSettle(QWidget* window, const std::function<void()>& show);

// Whether a show raises and activates the window once it is up.
enum class Raise { Yes, No };

// Shows the window through showAndSettle, then raises and activates it (with
// Raise::Yes) when it is up. Answers whether it is up.
bool showWindow(QWidget* window, Raise raise = Raise::Yes);

// Gives the window under a modal window, dialog or box the activation and
// its focus widget back when that window closes. Taken before the window is
// shown: the window it returns to is the active one then (else the shown
// window's parent window). Without a window manager nothing else does this
// on X: the server gives the focus to the root window. With no `shown`
// window it guards whatever opens and closes during its life.
class FocusReturn {
public:
    explicit FocusReturn(QWidget* shown);
    // Gives it back unless given back before.
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

    // Whether the shown window counts as gone though Qt still shows it (it
    // is being destroyed).
    enum Shown { AsItIs, ShownGoing };
    // Gives the activation and the focus back now, once.
    void giveBack(Shown shown = AsItIs);

private:
    QPointer<QWidget> m_shown;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
    bool m_givenBack = false;
};

}  // namespace kvx
