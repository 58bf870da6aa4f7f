// kvx_qobj: the framework base of every widget, layout, window and action.
// A concrete class derives from its Qt class first and from kvx_qobj (or a
// mixin derived from it) second, so one C++ object is both the Qt object and
// the framework object: kvx::frameworkObject() finds it again from any
// QObject* that Qt hands back.
//
// Objects are made only by their constructor functions (KVXWIDGET ...),
// which run kvx::construct (the C++ constructors need its kvx::ConstructKey):
// name, parent (the argument or the innermost open object scope, made a
// widget for widget classes), the duplicate-name check over the parent's
// descendants (error 7003), the Qt object with that parent, its name, __kvxConnect, and the
// zero-interval wake-up timer. The wake-up (__kvxSsExecute) runs the class's
// deferred set-up on the first pass of the event loop; most callbacks stay
// silent until then (KvxIsWakeUp()).
//
// Bindings of signals and events live in one kvx::Binder per object, so that
// KvxDestroyer and KVX_DELETE remove all of them at once. Callbacks are
// kvx::Callback members (kvx-callback.h), always invoked through a copy.
#pragma once

#include "kvx/source/kvx-binder.h"
#include "kvx/source/kvx-bobj.h"
#include "kvx/source/kvx-callback.h"
#include "kvx/source/kvx-scope.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class QEvent;
class QWidget;
class kvx_qobj;

namespace kvx {

// The parent argument of a constructor function: nothing (the innermost open
// object scope, or no parent when none is open), the number 0 (no parent:
// a top-level object, also inside a scope), or an object (a Qt object, a
// QPointer, or a Value holding a framework object; a null pointer or a dead
// object means no parent). A Value of any other kind counts as nothing.
class ParentArg {
public:
    enum class Kind { Scope, None, Object };

    ParentArg() = default;
    ParentArg(int) : m_kind(Kind::None) {}  // NOLINT: callers pass 0 for a top-level object
    ParentArg(QObject* object) : m_kind(Kind::Object), m_object(object) {}  // NOLINT
    template <class T>
    ParentArg(const QPointer<T>& object) : ParentArg(static_cast<QObject*>(object.data())) {}  // NOLINT
    ParentArg(const platform::Value& v);  // NOLINT

    Kind kind() const { return m_kind; }
    QObject* object() const { return m_object.data(); }
    // The parent it stands for: the object, the innermost open scope's
    // object, or nullptr.
    QObject* resolve() const;

private:
    Kind m_kind = Kind::Scope;
    QPointer<QObject> m_object;
};

// The framework object of a Qt object, or nullptr when it is none (or is
// being destroyed).
kvx_qobj* frameworkObject(const QObject* object);

// The Qt objects of every live framework object, in creation order.
QList<QObject*> boundQtObjects();

// The Qt parent that a widget class receives: the object itself when it is
// a widget, else the nearest widget it sits in (a layout's widget, an
// object's nearest widget ancestor); nullptr when there is none.
QWidget* widgetParent(QObject* parent);

// What the C++ constructor of class T receives as its Qt parent: a widget
// for widget classes, any object for the others (layouts, actions).
template <class T>
using QtParent = std::conditional_t<std::is_base_of<QWidget, T>::value, QWidget*, QObject*>;

class ConstructionSteps;

// Proof that kvx::construct is making the object: kvx_qobj's constructor
// takes one and only the construction steps can make one, so no framework
// object skips them. Every framework class passes it on to its base.
class ConstructKey {
    friend class ConstructionSteps;
    ConstructKey() {}  // user-provided: no aggregate, so `ConstructKey{}` is refused too
};

// The steps of construction around the C++ constructor; used by construct().
class ConstructionSteps {
public:
    template <class T, class... Extra>
    static T* run(const platform::Value& name, const ParentArg& parent, Extra&&... extra) {
        static_assert(std::is_base_of<QObject, T>::value && std::is_base_of<kvx_qobj, T>::value,
                      "a framework class derives from its Qt class and from kvx_qobj");
        QString cName;
        QObject* qParent = nullptr;
        if (!prepare(name, parent, std::is_base_of<QWidget, T>::value, cName, qParent)) return nullptr;
        T* object = new T(ConstructKey(), static_cast<QtParent<T>>(qParent), std::forward<Extra>(extra)...);
        if (!finish(object, cName)) return nullptr;
        return object;
    }

    // A framework value with no Qt part (date, time, date-time): no name,
    // parent, bindings or wake-up; shared like the other values.
    template <class T, class... Args>
    static std::shared_ptr<T> value(Args&&... args) {
        static_assert(!std::is_base_of<QObject, T>::value, "a Qt object is made by run()");
        return std::make_shared<T>(ConstructKey(), std::forward<Args>(args)...);
    }

private:
    // Steps 1 to 3: the name, the Qt parent (a widget for widget classes),
    // the duplicate-name check below that parent. False when the name is
    // taken (error 7003 has been raised).
    static bool prepare(const platform::Value& name, const ParentArg& parent, bool widget, QString& outName,
                        QObject*& outParent);
    // Steps 5 to 7: the object name, __kvxConnect, the wake-up timer. False
    // (and the object deleted) when __kvxConnect fails.
    static bool finish(kvx_qobj* object, const QString& name);
};

// Runs the construction protocol for class T, whose constructor takes the
// ConstructKey, the Qt parent (QtParent<T>, possibly nullptr) and then
// `extra`. Answers the new object, owned by its Qt parent (or by the caller
// when it has none), or nullptr when construction failed.
template <class T, class... Extra>
T* construct(const platform::Value& name, const ParentArg& parent, Extra&&... extra) {
    return ConstructionSteps::run<T>(name, parent, std::forward<Extra>(extra)...);
}

// A new framework value of class T (no Qt part), made with `args` after the key.
template <class T, class... Args>
std::shared_ptr<T> makeValue(Args&&... args) {
    return ConstructionSteps::value<T>(std::forward<Args>(args)...);
}

}  // namespace kvx

class kvx_qobj : public kvx_bobj {
public:
    explicit kvx_qobj(kvx::ConstructKey);
    ~kvx_qobj() override;

    // The Qt meta-object's class name in capitals ("KVX_WIDGET"): every
    // framework class carries Q_OBJECT.
    QString className() const override;
    // True for every class of the Qt meta-object chain ("KVX_WIDGET",
    // "QWIDGET", "QOBJECT") and every framework mixin (kvxMixinNames), letter
    // case ignored.
    bool isDerivedFrom(const QString& name) const override;

    // The Qt side of this object (nullptr while it is being destroyed).
    QObject* qtObject() const;
    QWidget* qtWidget() const;
    // The object's bindings (made on first use).
    kvx::Binder& kvxBinder();
    // Removes every signal and event binding of the object.
    void kvxUnbindAll();

    // Free slot for the caller.
    platform::Value cargo;

    // Adds this widget to the target's addWidget (layouts, stacked widgets,
    // splitters, tool bars, status bars); answers this object.
    kvx_qobj* KvxAddMeAsWidget(QObject* target);
    // Grid layout: (row, column[, row span, column span][, alignment]); box
    // layout: ([stretch[, alignment]]); other layouts: no further arguments.
    // The arguments are passed on unchanged. Answers this object.
    // Virtual, as KvxCaption: a class that redefines it acts the same when
    // reached as a kvx_qobj* (member lookup answers one).
    virtual kvx_qobj* KvxAddMeToLayout(QObject* layout, const platform::Array& more = {});
    // The object's text (its Qt "text" property; "" when it has none).
    virtual QString KvxCaption() const;
    virtual QString KvxCaption(const QString& text);
    // The framework descendant, at any depth, named name.trimmed().toUpper().
    kvx_qobj* KvxChildGet(const QString& name) const;
    bool KvxChildIsDefined(const QString& name) const { return KvxChildGet(name) != nullptr; }
    int KvxChildItemCount() const;
    QObjectList KvxChildItemList() const;
    // Qt's answer to close(); false for an object that is no widget.
    bool KvxClose();
    // A darker colour for that palette role (Qt's darker with that factor).
    kvx_qobj* KvxDark(int factor = 110, int role = 10, bool fillBackground = true);
    // Clears the focus-in and hover callbacks and the wake-up timer, removes
    // every binding of the object, then drops the property store. Classes
    // with callbacks of their own clear them first, then call their parent's.
    virtual platform::Value KvxDestroyer();
    // Virtual, as KvxCaption (the labelled box enables its editor alone).
    virtual bool KvxEnabled() const;
    virtual bool KvxEnabled(bool on);
    // Fake focus-in handler (accepts the event and lets it go on).
    bool KvxFakeConnect();
    bool KvxFontBold() const;
    bool KvxFontBold(bool on);
    QString KvxFontFamily() const;
    QString KvxFontFamily(const QString& family);
    bool KvxFontItalic() const;
    bool KvxFontItalic(bool on);
    double KvxFontSize() const;
    // A size that is not positive changes nothing.
    double KvxFontSize(double pointSize);
    bool KvxHasParent() const;
    bool KvxIsWakeUp() const { return lKvxWakeUpSignal; }
    QString KvxName() const;
    // A callable or no value is stored (anything else is ignored); a callable
    // binds the focus-in handler when none is bound. Answers the callback.
    platform::Value KvxOnFocusIn() const { return bKvxFocusIn.get(); }
    platform::Value KvxOnFocusIn(const platform::Value& callback);
    platform::Value KvxOnHoverEnter() const { return bKvxHoverEnter.get(); }
    platform::Value KvxOnHoverEnter(const platform::Value& callback) { return bKvxHoverEnter.set(callback); }
    platform::Value KvxOnHoverLeave() const { return bKvxHoverLeave.get(); }
    platform::Value KvxOnHoverLeave(const platform::Value& callback) { return bKvxHoverLeave.set(callback); }
    // The central widget of the main window given, or of the Qt parent.
    kvx_qobj* KvxSetCentralWidgetOf(QObject* window = nullptr);
    // A list {r, g, b[, a]} or a Qt colour object (class "QCOLOR"); anything
    // else, or a group or role out of range, changes nothing.
    kvx_qobj* KvxSetColorPalette(const platform::Value& colour, int group, int role, bool fillBackground = false);
    kvx_qobj* KvxSetColorPalette(const QColor& colour, int group, int role, bool fillBackground = false);
    kvx_qobj* KvxSetFocus(int reason = 7);
    // The "icon" property, or a widget's window icon when it has none.
    QIcon KvxSetIcon() const;
    QIcon KvxSetIcon(const platform::Value& nameOrIcon);
    QIcon KvxSetIcon(const QIcon& icon);
    bool KvxSetMeAsWidget(QObject* dock);
    bool KvxTabstop() const;
    bool KvxTabstop(bool on);
    // The application's translation with the class name as the context.
    QString KvxTr(const QString& text, const QString& disambiguation = QString(), int n = -1) const;
    platform::Value KvxValue() { return __kvxValueGet(); }
    platform::Value KvxValue(const platform::Value& v);
    kvx_qobj* operator[](const QString& name) const { return KvxChildGet(name); }

    // A member the class does not declare: the descendant of that name (a
    // leading "_" dropped), else the run-time error "Message not found..:"
    // (BASE 13/1000) with `args`, and nullptr.
    kvx_qobj* member(const QString& name, const platform::Value& args = platform::Value());

    // Binds a callable to a signal by signature; the callable receives this
    // object and the signal's arguments as plain values. A name the class
    // lacks or an argument that is no callable is a run-time error (framework
    // error 7000); a connection Qt refuses answers false.
    bool kvxBindSignal(const QString& signature, const platform::Value& callable);
    // Binds a callable to a Qt event type; it receives this object and the
    // event (a pointer value, not owned) and consumes it by answering true.
    bool kvxBindEvent(int type, const platform::Value& callable);

    // Whether the object's construction steps have all run.
    bool kvxCreatedByFramework() const { return m_createdByFramework; }

    // Called by kvx::Callback members as they are made and destroyed.
    void kvxRegisterCallback(kvx::Callback* callback, bool add);

protected:
    friend class kvx::ConstructionSteps;

    // The framework bases that are no Qt classes; a mixin adds its own name
    // to its base's list.
    virtual QStringList kvxMixinNames() const;

    // Answers true after raising error 7003 when no framework descendant of
    // `parent` has the name; false when one has.
    static bool __kvxChkDupName(const QString& name, QObject* parent);
    virtual bool __kvxConnect() { return true; }
    virtual bool __kvxObjCustomization() { return true; }
    static QObject* __kvxParsingParent(const kvx::ParentArg& parent);
    bool __kvxSetUpColor();
    virtual kvx_qobj* __kvxSsCall();
    virtual kvx_qobj* __kvxSsExecute();
    virtual platform::Value __kvxValueGet();
    virtual platform::Value __kvxValueSet(const platform::Value& v);
    virtual bool __kvx_QEnabledChange(QEvent* event);
    bool __kvx_fakeConnect(QEvent* event);
    virtual bool __kvx_QFocusIn(QEvent* event);
    bool __kvx_QHoverEvent();
    bool __kvx_QHoverLeave();

    // Stops, disconnects and releases the wake-up timer (never deleted
    // inside its own timeout).
    void kvxDropWakeUpTimer();
    // Replaces the timer held in oKvxSsTimer by a new single-shot 0 ms one
    // whose timeout runs `step` as a handler of this object.
    void kvxStartSsTimer(std::function<void()> step);
    // Calls a copy of a callable that is no kvx::Callback member (a function
    // key's, one bound by signal name) with this object first; false when
    // this object was destroyed during the call.
    bool kvxCallBack(const platform::Value& callback, platform::Array args = {});

private:
    // Before the callback members: they unregister themselves on the way out.
    std::vector<kvx::Callback*> m_callbacks;
    std::unique_ptr<kvx::Binder> m_binder;
    bool m_createdByFramework = false;

protected:
    kvx::Callback bKvxFocusIn{this, kvx::AnyTime};
    bool lKvxFocusInFlag = false;
    kvx::Callback bKvxHoverEnter{this, kvx::AfterWakeUp};
    kvx::Callback bKvxHoverLeave{this, kvx::AfterWakeUp};
    QPointer<QTimer> oKvxSsTimer;
    bool lKvxWakeUpSignal = false;
};

// Destroys a framework object made by a constructor function: every signal
// connection of its Qt object is cut (except "destroyed", which Qt's own
// watchers need), its bindings removed, and the Qt object deleted at once,
// or, while a handler of it or of one of its descendants is running, hidden,
// detached from its parent and deleted (deleteLater) once the outermost of
// those handlers has returned, so that no nested event loop started inside
// a handler (a message box) can delete it under that handler.
// An object not made by a constructor function only loses its bindings.
// Anything else: nothing.
void KVX_DELETE(QObject* object);
void KVX_DELETE(const platform::Value& object);

// Makes a widget a window of its own (no Qt parent). A Value holding a dead
// object raises the argument error (BASE 1/9999); anything else: nothing.
void KVX_SETNOPARENT(QObject* object);
void KVX_SETNOPARENT(const platform::Value& object);
