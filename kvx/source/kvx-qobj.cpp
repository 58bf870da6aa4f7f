/*
 * kvx_qobj is the mixin that ties a framework object to the QObject its class also derives from,
 * and qtObject and qtWidget reach that side by dynamic_cast. Construction runs in two halves
 * through ConstructionSteps. prepare resolves the name and parent and refuses a duplicate name
 * below the parent the object really gets. finish names and connects the object, then arms a
 * zero-interval timer whose timeout runs __kvxObjCustomization on a later event-loop pass. Event
 * and signal handlers go through a lazily made Binder, which the destructor and KvxDestroyer
 * unbind. KVX_DELETE and DeletionGuard decide whether an object is deleted now, queued until the
 * outermost guard ends, or held until a Qt call of its own has returned.
 */
#include "kvx/source/kvx-qobj.h"

#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-shared.h"
#include "kvx/source/kvx-utils.h"
#include "platform/runtime_error.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QGridLayout>
#include <QLayout>
#include <QMainWindow>
#include <QMetaProperty>
#include <QPalette>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <vector>

using platform::Array;
using platform::Value;

namespace {

// Live framework objects in creation order (for the report at exit).
std::vector<kvx_qobj*>& liveObjects() {
    // Filled by the kvx_qobj constructor and emptied of each entry by the destructor, so it holds
    // only live objects.
    static std::vector<kvx_qobj*> objects;
    return objects;
}

// Runs when this file's statics initialise, so the bound-objects source is installed before main
// code asks for it.
[[maybe_unused]] const bool g_boundSourceSet = [] {
    kvx::setBoundQtObjectsSource(&kvx::boundQtObjects);
    return true;
}();

// A colour from a Value: a list {r, g, b[, a]} or a Qt colour object.
bool colourFromValue(const Value& v, QColor& out) {
    if (v.isList()) {
        // Any list is taken as it stands, whatever its length or items.
        out = KVXARRAYTOCOLOR(v);
        return true;
    }
    if (const auto* q = v.objectAs<kvx::QtValueObject>()) {
        if (q->variant().userType() == QMetaType::QColor) {
            out = q->variant().value<QColor>();
            return true;
        }
    }
    return false;
}

QMetaProperty metaProperty(const QObject* o, const char* name) {
    if (!o) return QMetaProperty();
    // A missing property gives a default QMetaProperty, which the callers reject through isValid.
    const int index = o->metaObject()->indexOfProperty(name);
    return index < 0 ? QMetaProperty() : o->metaObject()->property(index);
}

QFont objectFont(const QObject* o) {
    const QMetaProperty p = metaProperty(o, "font");
    // With no font property, a default QFont is answered, so the font getters on such an object
    // report default values.
    return p.isValid() ? p.read(o).value<QFont>() : QFont();
}

void applyFont(QObject* o, const QFont& f) {
    const QMetaProperty p = metaProperty(o, "font");
    // When the font property is read-only or missing, the change is dropped. The setters then read
    // back the unchanged font.
    if (p.isValid() && p.isWritable()) p.write(o, QVariant::fromValue(f));
}

using kvx::number;

// The framework property, or no value when the application object is not made.
Value frameworkProperty(const QString& key) {
    kvx_main* app = kvx::existingFramework();
    // Before the framework exists, the answer is an undefined Value, which __kvxSetUpColor treats
    // as nothing to apply.
    return app ? app->KvxProperty(key) : Value();
}

}  // namespace

namespace kvx {

ParentArg::ParentArg(const Value& v) {
    // A number means no parent. An object that is not a kvx_qobj leaves Kind::Object with a null
    // object, and any other value keeps the initial kind.
    if (v.isNumber()) {
        m_kind = Kind::None;
    } else if (v.isObject()) {
        m_kind = Kind::Object;
        if (auto* k = v.objectAs<kvx_qobj>()) m_object = k->qtObject();
    }
}

QObject* ParentArg::resolve() const {
    switch (m_kind) {
    case Kind::None: return nullptr;
    case Kind::Object: return m_object.data();
    case Kind::Scope: break;
    }
    // Reached only for Kind::Scope.
    return scopeObject(0);
}

kvx_qobj* frameworkObject(const QObject* object) {
    // dynamic_cast is used because kvx_qobj is a mixin beside QObject, which qobject_cast cannot
    // find. A plain Qt object gives null.
    return object ? dynamic_cast<kvx_qobj*>(const_cast<QObject*>(object)) : nullptr;
}

QList<QObject*> boundQtObjects() {
    QList<QObject*> out;
    for (kvx_qobj* k : liveObjects())
        if (QObject* q = k->qtObject()) out << q;
    return out;
}

QWidget* widgetParent(QObject* parent) {
    // A layout is not a widget, so a widget placed under it belongs to the layout's parentWidget.
    if (auto* layout = qobject_cast<QLayout*>(parent)) return layout->parentWidget();
    // Otherwise the nearest widget ancestor is used, starting with the parent itself. A chain with
    // no widgets gives null.
    for (QObject* o = parent; o; o = o->parent())
        if (o->isWidgetType()) return static_cast<QWidget*>(o);
    return nullptr;
}

bool ConstructionSteps::prepare(const Value& name, const ParentArg& parent, bool widget, QString& outName,
                                QObject*& outParent) {
    outName = kvx_qobj::__kvxParsingName(name);
    outParent = kvx_qobj::__kvxParsingParent(parent);
    // The check looks below the parent the object really gets.
    if (widget) outParent = widgetParent(outParent);
    // False when a framework object with this name already exists below that parent; the caller
    // then stops building.
    return kvx_qobj::__kvxChkDupName(outName, outParent);
}

bool ConstructionSteps::finish(kvx_qobj* object, const QString& name) {
    QObject* q = object->qtObject();
    q->setObjectName(name);
    // Marks the object as one that KVX_DELETE may actually delete.
    object->m_createdByFramework = true;
    if (!object->__kvxConnect()) {
        // When connecting fails, the object is destroyed here, so callers must not touch it after
        // a false answer.
        delete q;
        return false;
    }
    // Customization is deferred to a later pass of the event loop.
    object->__kvxSsCall();
    return true;
}

}  // namespace kvx

// ---------------------------------------------------------------- lifetime

kvx_qobj::kvx_qobj(kvx::ConstructKey) { liveObjects().push_back(this); }

kvx_qobj::~kvx_qobj() {
    auto& live = liveObjects();
    // The erase-remove drops every entry for this pointer.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Drop the bindings before the Qt part goes, so that no handler runs on a
    // half-destroyed object. A binder whose handler is running (Qt deleted the
    // object inside it) is released once that handler has returned.
    if (m_binder) {
        m_binder->unbindAll();
        if (m_binder->busy())
            m_binder.release()->releaseWhenIdle();
        else
            m_binder.reset();
    }
}

QString kvx_qobj::className() const {
    const QObject* q = qtObject();
    // Answers the Qt class name in upper case, e.g. QPushButton gives QPUSHBUTTON. The literal is
    // used only when no QObject side is reachable.
    return q ? QString::fromLatin1(q->metaObject()->className()).toUpper() : QStringLiteral("KVX_QOBJ");
}

QStringList kvx_qobj::kvxMixinNames() const { return {QStringLiteral("KVX_QOBJ")}; }

bool kvx_qobj::isDerivedFrom(const QString& name) const {
    // Also walks every Qt superclass, case-insensitively, so "qwidget" matches a push button.
    if (kvx_bobj::isDerivedFrom(name) || kvxMixinNames().contains(name, Qt::CaseInsensitive)) return true;
    const QObject* q = qtObject();
    for (const QMetaObject* m = q ? q->metaObject() : nullptr; m; m = m->superClass())
        if (name.compare(QLatin1String(m->className()), Qt::CaseInsensitive) == 0) return true;
    return false;
}

void kvx_qobj::kvxRegisterCallback(kvx::Callback* callback, bool add) {
    // Adding does not check for duplicates, and removing drops every copy.
    if (add)
        m_callbacks.push_back(callback);
    else
        m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
}

// A cross-cast from the mixin to its QObject side; it is null when the dynamic type has no QObject
// base.
QObject* kvx_qobj::qtObject() const { return dynamic_cast<QObject*>(const_cast<kvx_qobj*>(this)); }

QWidget* kvx_qobj::qtWidget() const { return dynamic_cast<QWidget*>(const_cast<kvx_qobj*>(this)); }

void kvx_qobj::kvxUnbindAll() {
    if (m_binder) m_binder->unbindAll();
}

kvx::Binder& kvx_qobj::kvxBinder() {
    // Made on first use and attached to the Qt object.
    if (!m_binder) m_binder = std::make_unique<kvx::Binder>(qtObject());
    return *m_binder;
}

Value kvx_qobj::KvxDestroyer() {
    // Callbacks are released first, then the wake-up timer and the bindings are dropped, and the
    // base cleanup runs last.
    for (kvx::Callback* c : m_callbacks) c->release();
    kvxDropWakeUpTimer();
    kvxUnbindAll();
    return kvx_bobj::KvxDestroyer();
}

void kvx_qobj::kvxDropWakeUpTimer() {
    QTimer* t = oKvxSsTimer.data();
    // Cleared before anything else, so a reentrant call finds no timer.
    oKvxSsTimer = nullptr;
    if (!t) return;
    t->stop();
    QObject::disconnect(t, nullptr, nullptr, nullptr);
    // Detached so that the object's destruction does not delete it as a child. deleteLater is
    // needed because __kvxSsExecute drops the timer from inside that timer's own timeout.
    t->setParent(nullptr);
    t->deleteLater();
}

bool kvx_qobj::kvxCallBack(const Value& callback, Array args) {
    // A copy, because the call may destroy whatever owns the referenced value.
    const Value copy = callback;
    QPointer<QObject> guard(qtObject());
    // The object itself becomes the callback's first argument.
    args.insert(args.begin(), Value::object(this));
    copy.call(args);
    // False when the callback destroyed the Qt object; callers must then not touch this object.
    return !guard.isNull();
}

// ---------------------------------------------------------------- construction

QObject* kvx_qobj::__kvxParsingParent(const kvx::ParentArg& parent) { return parent.resolve(); }

bool kvx_qobj::__kvxChkDupName(const QString& name, QObject* parent) {
    // Empty names and parentless objects are never checked.
    const QString key = name.trimmed().toUpper();
    if (key.isEmpty() || !parent) return true;
    // Only framework objects count as duplicates, so a plain Qt child with the same name is
    // allowed.
    for (QObject* o : parent->findChildren<QObject*>(key, Qt::FindChildrenRecursively)) {
        if (kvx::frameworkObject(o)) {
            kvx::raiseFrameworkError(kvx::errcode::kNameDefined, QStringLiteral("KVX_QOBJ:__KVXCHKDUPNAME"),
                                     Value::list({Value(key)}));
            return false;
        }
    }
    return true;
}

kvx_qobj* kvx_qobj::__kvxSsCall() {
    // The step runs on a later event-loop pass, after construction has returned to its caller.
    kvxStartSsTimer([this] { __kvxSsExecute(); });
    return this;
}

void kvx_qobj::kvxStartSsTimer(std::function<void()> step) {
    QObject* self = qtObject();
    if (!self) return;
    kvxDropWakeUpTimer();
    // Parented to the object so that it dies with it.
    auto* timer = new QTimer(self);
    timer->setSingleShot(true);
    timer->setInterval(0);
    kvx::Binder& binder = kvxBinder();
    // The slot checks that the binder still exists, because a busy binder can outlive its object
    // through releaseWhenIdle.
    QPointer<kvx::Binder> b(&binder);
    // The binder is the connection's context object, so Qt cuts the slot when the binder is
    // destroyed.
    binder.keep(QObject::connect(timer, &QTimer::timeout, &binder, [b, step = std::move(step)] {
        if (b) b->dispatch(step);
    }));
    oKvxSsTimer = timer;
    timer->start();
}

kvx_qobj* kvx_qobj::__kvxSsExecute() {
    // Drops the timer that has just fired.
    kvxDropWakeUpTimer();
    QPointer<QObject> guard(qtObject());
    __kvxObjCustomization();
    // Set only when the customization left the object alive.
    if (guard) lKvxWakeUpSignal = true;
    return this;
}

// ---------------------------------------------------------------- values and text

Value kvx_qobj::__kvxValueGet() { return Value(KvxCaption()); }

Value kvx_qobj::__kvxValueSet(const Value& v) {
    // Values that are not text are ignored; KvxValue still answers the current caption.
    if (v.isText()) KvxCaption(v.toText());
    return Value();
}

Value kvx_qobj::KvxValue(const Value& v) {
    __kvxValueSet(v);
    return __kvxValueGet();
}

QString kvx_qobj::KvxCaption() const {
    const QObject* q = qtObject();
    const QMetaProperty p = metaProperty(q, "text");
    // Uses the Qt "text" property. Objects without one report an empty caption and ignore sets.
    return p.isValid() ? p.read(q).toString() : QString();
}

QString kvx_qobj::KvxCaption(const QString& text) {
    QObject* q = qtObject();
    const QMetaProperty p = metaProperty(q, "text");
    if (p.isValid() && p.isWritable()) p.write(q, text);
    return KvxCaption();
}

QString kvx_qobj::KvxName() const {
    const QObject* q = qtObject();
    return q ? q->objectName() : QString();
}

QString kvx_qobj::KvxTr(const QString& text, const QString& disambiguation, int n) const {
    // Uses the framework translation when the application object exists, otherwise Qt's translator
    // with the class name as context.
    if (kvx_main* app = kvx::existingFramework()) return app->Tran(className(), text, disambiguation, n);
    return QCoreApplication::translate(className().toUtf8().constData(), text.toUtf8().constData(),
                                       disambiguation.isEmpty() ? nullptr : disambiguation.toUtf8().constData(), n);
}

// ---------------------------------------------------------------- children

kvx_qobj* kvx_qobj::KvxChildGet(const QString& name) const {
    const QObject* q = qtObject();
    // Same trimmed, upper-case key as the duplicate check.
    const QString key = name.trimmed().toUpper();
    if (!q || key.isEmpty()) return nullptr;
    // The first framework object in findChildren order wins, and plain Qt children of that name
    // are skipped.
    for (QObject* o : q->findChildren<QObject*>(key, Qt::FindChildrenRecursively))
        if (kvx_qobj* k = kvx::frameworkObject(o)) return k;
    return nullptr;
}

int kvx_qobj::KvxChildItemCount() const {
    const QObject* q = qtObject();
    // Counts every direct Qt child, whether it is a framework object or not.
    return q ? q->children().size() : 0;
}

QObjectList kvx_qobj::KvxChildItemList() const {
    const QObject* q = qtObject();
    return q ? q->children() : QObjectList();
}

bool kvx_qobj::KvxHasParent() const {
    const QObject* q = qtObject();
    return q && q->parent();
}

kvx_qobj* kvx_qobj::member(const QString& name, const Value& args) {
    // One leading underscore is dropped, e.g. "_btnOk" looks up "btnOk".
    const QString key = name.startsWith(QLatin1Char('_')) ? name.mid(1) : name;
    if (kvx_qobj* child = KvxChildGet(key)) return child;
    platform::ErrorRecord e;
    e.severity = 2;
    e.genCode = platform::gencode::kNoMethod;
    e.subSystem = QStringLiteral("BASE");
    e.subCode = 1000;
    e.description = QStringLiteral("Message not found..:") + key.toUpper();
    e.operation = className() + QLatin1Char(':') + key.toUpper();
    // Only list arguments are kept, and anything else is recorded as an empty list.
    e.args = args.isList() ? args : Value::list();
    platform::raiseError(e);
    // Reached when raiseError returns; the caller gets null.
    return nullptr;
}

// ---------------------------------------------------------------- placing

kvx_qobj* kvx_qobj::KvxAddMeAsWidget(QObject* target) {
    QWidget* w = qtWidget();
    // A target that is none of the five kinds below leaves the widget where it is.
    if (!w || !target) return this;
    if (auto* l = qobject_cast<QLayout*>(target))
        l->addWidget(w);
    else if (auto* s = qobject_cast<QStackedWidget*>(target))
        s->addWidget(w);
    else if (auto* s = qobject_cast<QSplitter*>(target))
        s->addWidget(w);
    else if (auto* t = qobject_cast<QToolBar*>(target))
        t->addWidget(w);
    else if (auto* b = qobject_cast<QStatusBar*>(target))
        b->addWidget(w);
    return this;
}

kvx_qobj* kvx_qobj::KvxAddMeToLayout(QObject* layout, const Array& more) {
    QWidget* w = qtWidget();
    if (!w || !layout) return this;
    // Missing extra arguments take the given default, and number converts each present one with
    // that default.
    const auto arg = [&](size_t i, int def) { return i < more.size() ? number(more[i], def) : def; };
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        // Four or more extras mean row, column, row span, column span and alignment; fewer mean
        // row, column and alignment. For example, {1, 2, 4} places the widget at row 1, column 2,
        // with alignment 4.
        if (more.size() >= 4)
            grid->addWidget(w, arg(0, 0), arg(1, 0), arg(2, 1), arg(3, 1), Qt::Alignment(arg(4, 0)));
        else
            grid->addWidget(w, arg(0, 0), arg(1, 0), Qt::Alignment(arg(2, 0)));
    } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        // Box layouts take stretch, then alignment.
        box->addWidget(w, arg(0, 0), Qt::Alignment(arg(1, 0)));
    } else if (auto* other = qobject_cast<QLayout*>(layout)) {
        other->addWidget(w);
    }
    return this;
}

kvx_qobj* kvx_qobj::KvxSetCentralWidgetOf(QObject* window) {
    QWidget* w = qtWidget();
    // With no window given, the widget's own parent is tried.
    QObject* target = window ? window : (w ? w->parent() : nullptr);
    if (auto* mw = qobject_cast<QMainWindow*>(target))
        if (w) mw->setCentralWidget(w);
    return this;
}

bool kvx_qobj::KvxSetMeAsWidget(QObject* dock) {
    QWidget* w = qtWidget();
    if (auto* d = qobject_cast<QDockWidget*>(dock))
        if (w) d->setWidget(w);
    // Answers true even when nothing was set.
    return true;
}

// ---------------------------------------------------------------- state

bool kvx_qobj::KvxClose() {
    QWidget* w = qtWidget();
    return w ? w->close() : false;
}

bool kvx_qobj::KvxEnabled() const {
    const QObject* q = qtObject();
    // Widgets answer isEnabled, which also reflects disabled ancestors. Other objects use an
    // "enabled" property and answer false when it is missing.
    if (const QWidget* w = qtWidget()) return w->isEnabled();
    const QMetaProperty p = metaProperty(q, "enabled");
    return p.isValid() ? p.read(q).toBool() : false;
}

bool kvx_qobj::KvxEnabled(bool on) {
    QObject* q = qtObject();
    if (QWidget* w = qtWidget()) {
        w->setEnabled(on);
    } else {
        const QMetaProperty p = metaProperty(q, "enabled");
        if (p.isValid() && p.isWritable()) p.write(q, on);
    }
    return KvxEnabled();
}

kvx_qobj* kvx_qobj::KvxSetFocus(int reason) {
    // Reasons outside the Qt::FocusReason range become OtherFocusReason.
    if (QWidget* w = qtWidget())
        w->setFocus(reason >= Qt::MouseFocusReason && reason <= Qt::NoFocusReason ? Qt::FocusReason(reason)
                                                                                   : Qt::OtherFocusReason);
    return this;
}

bool kvx_qobj::KvxTabstop() const {
    const QWidget* w = qtWidget();
    return w && (w->focusPolicy() & Qt::TabFocus);
}

bool kvx_qobj::KvxTabstop(bool on) {
    if (QWidget* w = qtWidget()) {
        int policy = w->focusPolicy();
        // Only the tab bit is added or removed, so the click and wheel bits stay as they are.
        if ((policy & Qt::TabFocus) && !on)
            policy -= Qt::TabFocus;
        else if (!(policy & Qt::TabFocus) && on)
            policy += Qt::TabFocus;
        w->setFocusPolicy(Qt::FocusPolicy(policy));
    }
    return KvxTabstop();
}

// ---------------------------------------------------------------- fonts

bool kvx_qobj::KvxFontBold() const { return objectFont(qtObject()).bold(); }

bool kvx_qobj::KvxFontBold(bool on) {
    QFont f = objectFont(qtObject());
    f.setBold(on);
    applyFont(qtObject(), f);
    return KvxFontBold();
}

QString kvx_qobj::KvxFontFamily() const { return objectFont(qtObject()).family(); }

QString kvx_qobj::KvxFontFamily(const QString& family) {
    QFont f = objectFont(qtObject());
    f.setFamily(family);
    applyFont(qtObject(), f);
    return KvxFontFamily();
}

bool kvx_qobj::KvxFontItalic() const { return objectFont(qtObject()).italic(); }

bool kvx_qobj::KvxFontItalic(bool on) {
    QFont f = objectFont(qtObject());
    f.setItalic(on);
    applyFont(qtObject(), f);
    return KvxFontItalic();
}

double kvx_qobj::KvxFontSize() const { return objectFont(qtObject()).pointSizeF(); }

double kvx_qobj::KvxFontSize(double pointSize) {
    // Sizes of zero or below are ignored, and the current size is answered.
    if (pointSize > 0) {
        QFont f = objectFont(qtObject());
        f.setPointSizeF(pointSize);
        applyFont(qtObject(), f);
    }
    return KvxFontSize();
}

// ---------------------------------------------------------------- colours and icons

kvx_qobj* kvx_qobj::KvxDark(int factor, int role, bool fillBackground) {
    QWidget* w = qtWidget();
    // A role out of range, or an object that is not a widget, changes nothing.
    if (!w || role < 0 || role >= QPalette::NColorRoles) return this;
    QPalette p = w->palette();
    const auto r = QPalette::ColorRole(role);
    // QColor::darker with 200 gives half the brightness, and 100 leaves the colour as it is.
    p.setColor(r, p.color(r).darker(factor));
    w->setAutoFillBackground(fillBackground);
    w->setPalette(p);
    return this;
}

kvx_qobj* kvx_qobj::KvxSetColorPalette(const Value& colour, int group, int role, bool fillBackground) {
    QColor c;
    if (!colourFromValue(colour, c)) return this;
    return KvxSetColorPalette(c, group, role, fillBackground);
}

kvx_qobj* kvx_qobj::KvxSetColorPalette(const QColor& colour, int group, int role, bool fillBackground) {
    QWidget* w = qtWidget();
    // Both group and role must lie within Qt's ranges, otherwise nothing changes.
    if (!w || group < 0 || group >= QPalette::NColorGroups || role < 0 || role >= QPalette::NColorRoles) return this;
    w->setAutoFillBackground(fillBackground);
    QPalette p = w->palette();
    p.setColor(QPalette::ColorGroup(group), QPalette::ColorRole(role), colour);
    w->setPalette(p);
    return this;
}

bool kvx_qobj::__kvxSetUpColor() {
    QWidget* w = qtWidget();
    if (!w) return true;
    const bool enabled = w->isEnabled();
    // Reads the framework's colour pair for the widget's current enabled state.
    const Value colours = frameworkProperty(enabled ? QStringLiteral("InputActiveColor")
                                                    : QStringLiteral("InputDisabledColor"));
    if (!colours.isList()) return true;
    const int group = enabled ? QPalette::Active : QPalette::Disabled;
    const Array items = *colours.listPtr();
    QColor c;
    // The first item is the text colour and the second the field background. Either one may be
    // missing or not a colour, and it is then skipped.
    if (items.size() >= 1 && colourFromValue(items[0], c)) KvxSetColorPalette(c, group, QPalette::Text, false);
    if (items.size() >= 2 && colourFromValue(items[1], c)) KvxSetColorPalette(c, group, QPalette::Base, false);
    return true;
}

QIcon kvx_qobj::KvxSetIcon() const {
    const QObject* q = qtObject();
    const QMetaProperty p = metaProperty(q, "icon");
    // Objects with an icon property answer it, and other widgets answer their window icon.
    if (p.isValid()) return p.read(q).value<QIcon>();
    if (const QWidget* w = qtWidget()) return w->windowIcon();
    return QIcon();
}

QIcon kvx_qobj::KvxSetIcon(const Value& nameOrIcon) {
    // A value that KVXISVALIDICON refuses changes nothing, and the current icon is answered.
    if (!KVXISVALIDICON(nameOrIcon)) return KvxSetIcon();
    return KvxSetIcon(KVXQICONRETURNED(nameOrIcon));
}

QIcon kvx_qobj::KvxSetIcon(const QIcon& icon) {
    if (!KVXISVALIDICON(icon)) return KvxSetIcon();
    QObject* q = qtObject();
    const QMetaProperty p = metaProperty(q, "icon");
    if (p.isValid() && p.isWritable())
        p.write(q, QVariant::fromValue(icon));
    else if (QWidget* w = qtWidget())
        w->setWindowIcon(icon);
    return KvxSetIcon();
}

// ---------------------------------------------------------------- callbacks and handlers

Value kvx_qobj::KvxOnFocusIn(const Value& callback) {
    bKvxFocusIn.set(callback);
    // The FocusIn handler is bound only once; later calls only replace the stored callback.
    if (bKvxFocusIn.isSet() && !kvxBinder().hasEvent(QEvent::FocusIn))
        kvxBinder().bindEvent(QEvent::FocusIn, [this](QEvent* e) { return __kvx_QFocusIn(e); });
    return bKvxFocusIn.get();
}

bool kvx_qobj::KvxFakeConnect() {
    // Binds a FocusIn handler that accepts the event and returns false.
    kvxBinder().bindEvent(QEvent::FocusIn, [this](QEvent* e) { return __kvx_fakeConnect(e); });
    return true;
}

bool kvx_qobj::__kvx_fakeConnect(QEvent* event) {
    event->accept();
    return false;
}

bool kvx_qobj::__kvx_QEnabledChange(QEvent* event) {
    event->accept();
    return false;
}

bool kvx_qobj::__kvx_QFocusIn(QEvent* event) {
    if (lKvxFocusInFlag) {
        // The focus came back to the widget after its callback moved it away.
        lKvxFocusInFlag = false;
        event->accept();
        return true;
    }
    if (!bKvxFocusIn.isSet()) return false;
    // Set before the callback runs, so that a focus-in caused by the focus returning after the
    // callback is swallowed.
    lKvxFocusInFlag = true;
    event->accept();
    const QWidget* w = qtWidget();
    // Guarded, because the callback may destroy the window.
    const QPointer<const QWidget> window(w ? w->window() : nullptr);
    // When call answers false, the event counts as handled and the flag stays set.
    if (!bKvxFocusIn.call()) return true;
    // The focus left the field's window during the callback (a modal window
    // became active) and has not come back yet: its return arrives after
    // this point and the flag swallows it. Otherwise (the callback moved the
    // focus to another field, or it came back already) the next focus-in
    // runs the callback again.
    if (!window || QApplication::activeWindow() == window.data()) lKvxFocusInFlag = false;
    return false;
}

bool kvx_qobj::__kvx_QHoverEvent() {
    bKvxHoverEnter.call();
    return false;
}

bool kvx_qobj::__kvx_QHoverLeave() {
    bKvxHoverLeave.call();
    return false;
}

bool kvx_qobj::kvxBindSignal(const QString& signature, const Value& callable) {
    QObject* q = qtObject();
    // Normalized so that "clicked( bool )" matches the meta-object's "clicked(bool)".
    const QByteArray normal = QMetaObject::normalizedSignature(signature.trimmed().toLatin1().constData());
    const bool known = q && q->metaObject()->indexOfSignal(normal.constData()) >= 0;
    // Both failures go to the error handler, with a description saying which one occurred.
    if (!callable.isBlock() || !known) {
        platform::ErrorRecord e =
            KVXERRORNEW(kvx::errcode::kGeneric, className() + QStringLiteral(":KVXBINDSIGNAL"),
                        Value::list({Value(signature), callable}),
                        callable.isBlock() ? QStringLiteral("Unknown signal") : QStringLiteral("Not a callable"));
        platform::callErrorHandler(e);
        return false;
    }
    // The answer of kvxCallBack is discarded.
    return kvxBinder().bindSignal(signature, [this, callable](const Array& args) { kvxCallBack(callable, args); });
}

bool kvx_qobj::kvxBindEvent(int type, const Value& callable) {
    if (!callable.isBlock()) {
        platform::ErrorRecord e = KVXERRORNEW(kvx::errcode::kGeneric, className() + QStringLiteral(":KVXBINDEVENT"),
                                              Value::list({Value(type), callable}), QStringLiteral("Not a callable"));
        platform::callErrorHandler(e);
        return false;
    }
    kvxBinder().bindEvent(type, [this, callable](QEvent* e) {
        const Value copy = callable;
        // Only a callable that answers the logical true marks the event as handled.
        return copy.call({Value::object(this), Value::pointer(e)}) == Value(true);
    });
    return true;
}

// ---------------------------------------------------------------- deletion and parents

namespace {

// Objects that KVX_DELETE met while deletions were deferred. A deleteLater
// made earlier would be run by the first nested loop (a message box opened
// by a handler) under the handler, or by the event pump inside a Qt call.
std::vector<QPointer<QObject>>& pendingDeletions() {
    static std::vector<QPointer<QObject>> objects;
    return objects;
}

// Those whose deleteLater has been posted, until they are destroyed.
std::vector<QPointer<QObject>>& postedDeletions() {
    static std::vector<QPointer<QObject>> objects;
    return objects;
}

int& deletionGuards() {
    // The nesting depth of live DeletionGuards.
    static int depth = 0;
    return depth;
}

// Objects inside a Qt call of their own (a progress dialog's setValue), each
// with a marker whose deleteLater runs only once the Qt code under the caller
// has returned (Qt runs a deferred delete when control is back at the level
// it was posted from, never in a pump inside it).
struct OwnCall {
    QPointer<QObject> object;
    QPointer<QObject> marker;
};
std::vector<OwnCall>& ownCalls() {
    static std::vector<OwnCall> calls;
    return calls;
}

// Deletions asked for inside such a call, held until it is over.
std::vector<QPointer<QObject>>& heldDeletions() {
    static std::vector<QPointer<QObject>> objects;
    return objects;
}

// Whether the object, or an object it owns, is inside a Qt call of its own.
bool insideOwnCall(const QObject* object) {
    for (const OwnCall& c : ownCalls()) {
        // A call whose marker has already been destroyed is over and is ignored.
        if (!c.marker) continue;
        for (const QObject* o = c.object; o; o = o->parent())
            if (o == object) return true;
    }
    return false;
}

// Deletes it, or keeps it for the outermost guard.
void deleteWhenFree(QObject* o) {
    if (kvx::deletionsDeferred())
        pendingDeletions().push_back(o);
    else
        delete o;
}

// A call is over: what it held goes now.
void releaseHeldDeletions() {
    auto& calls = ownCalls();
    // Entries whose marker or object has gone are dropped first.
    calls.erase(std::remove_if(calls.begin(), calls.end(), [](const OwnCall& c) { return !c.marker || !c.object; }),
                calls.end());
    std::vector<QPointer<QObject>> held;
    // Swapped out, so that objects still inside another call can be pushed back while the loop
    // runs.
    held.swap(heldDeletions());
    for (const QPointer<QObject>& o : held) {
        if (!o) continue;
        if (insideOwnCall(o))
            heldDeletions().push_back(o);
        else
            deleteWhenFree(o);
    }
}

// Cuts every connection from the object's signals except "destroyed", which
// Qt's own watchers (views of a model, ...) rely on to forget the object.
void disconnectSignals(QObject* o) {
    const QMetaObject* m = o->metaObject();
    for (int i = 0; i < m->methodCount(); ++i) {
        const QMetaMethod method = m->method(i);
        // Slots and other methods are skipped, and destroyed stays connected.
        if (method.methodType() != QMetaMethod::Signal || method.name() == "destroyed") continue;
        // Disconnects every receiver of that one signal.
        QObject::disconnect(o, method, nullptr, QMetaMethod());
    }
}

void raiseArgumentError(const QString& operation, const Value& arg) {
    platform::ErrorRecord e;
    e.severity = 2;
    e.genCode = platform::gencode::kArgument;
    e.subSystem = QStringLiteral("BASE");
    e.subCode = 9999;
    e.description = QStringLiteral("Argument error");
    e.operation = operation;
    e.args = Value::list({arg});
    e.canDefault = true;
    platform::raiseError(e);
}

}  // namespace

namespace kvx {

DeletionGuard::DeletionGuard() { ++deletionGuards(); }

DeletionGuard::~DeletionGuard() {
    // Only the outermost guard flushes the queue.
    if (--deletionGuards() > 0) return;
    // Posted here, with no framework code on the stack: run once the Qt
    // code under it (an event delivery, a show, a pump) is over.
    std::vector<QPointer<QObject>> pending;
    pending.swap(pendingDeletions());
    auto& posted = postedDeletions();
    // Posted entries that are already destroyed (null QPointers) are pruned here.
    posted.erase(std::remove(posted.begin(), posted.end(), nullptr), posted.end());
    for (const QPointer<QObject>& o : pending) {
        if (!o) continue;
        // Objects still inside their own Qt call wait in the held list until that call's marker is
        // destroyed.
        if (insideOwnCall(o)) {
            heldDeletions().push_back(o);
            continue;
        }
        o->deleteLater();
        // Remembered so that deletionPending answers true until the deferred delete has run.
        posted.push_back(o);
    }
}

bool deletionsDeferred() { return deletionGuards() > 0; }

void deferDeletionUntilReturn(QObject* object) {
    // Without an application, deleteLater would never be processed.
    if (!object || !qApp) return;
    auto* marker = new QObject;
    // The marker's destruction releases whatever was held during the call.
    QObject::connect(marker, &QObject::destroyed, releaseHeldDeletions);
    ownCalls().push_back({object, marker});
    // Posted at the caller's level, so Qt runs it only after control returns there.
    marker->deleteLater();
}

bool deletionPending(const QObject* object) {
    const auto among = [object](const std::vector<QPointer<QObject>>& list) {
        return std::any_of(list.begin(), list.end(), [object](const QPointer<QObject>& o) { return o == object; });
    };
    // A null object is never pending. Otherwise all three lists are searched.
    return object && (among(pendingDeletions()) || among(postedDeletions()) || among(heldDeletions()));
}

}  // namespace kvx

void KVX_DELETE(QObject* object) {
    kvx_qobj* k = kvx::frameworkObject(object);
    // Plain Qt objects are left alone.
    if (!k) return;
    // Handlers are cut even for objects the framework did not create, which are then kept alive.
    k->kvxUnbindAll();
    if (!k->kvxCreatedByFramework()) return;
    // Signals are cut before any deferral, so a queued object emits nothing to its listeners
    // meanwhile, while destroyed still reaches Qt's watchers.
    disconnectSignals(object);
    const bool held = insideOwnCall(object);
    if (kvx::deletionsDeferred() || held) {
        // A widget leaves as a widget: the focus goes out of it, and its
        // window keeps no focus pointer into it.
        if (auto* w = qobject_cast<QWidget*>(object)) {
            w->hide();
            // Unparented so that its parent's destruction cannot delete it before the queued
            // delete runs.
            w->setParent(nullptr);
        } else {
            object->setParent(nullptr);
        }
        (held ? heldDeletions() : pendingDeletions()).push_back(object);
    } else {
        // Deleted at once when no guard is active and the object is not inside its own call.
        delete object;
    }
}

void KVX_DELETE(const Value& object) {
    if (auto* k = object.objectAs<kvx_qobj>()) KVX_DELETE(k->qtObject());
}

void KVX_SETNOPARENT(QObject* object) {
    // Objects that are not widgets keep their parent.
    if (auto* w = qobject_cast<QWidget*>(object)) w->setParent(nullptr);
}

void KVX_SETNOPARENT(const Value& object) {
    // Values that are not objects are ignored, and an object value with no target raises an
    // argument error.
    if (!object.isObject()) return;
    if (!object.object()) {
        raiseArgumentError(QStringLiteral("KVX_SETNOPARENT"), object);
        return;
    }
    if (auto* k = object.objectAs<kvx_qobj>()) KVX_SETNOPARENT(k->qtObject());
}
