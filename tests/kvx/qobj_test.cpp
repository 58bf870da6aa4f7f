// The widget object model: construction, scopes, wake-up, bindings, lookup,
// colours, focus-in guard and deletion. One QApplication for the program.
#include "tests/support/error_capture.h"
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-qobj.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-widget.h"
#include "platform/runtime_error.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

using platform::Array;
using platform::Value;

namespace {

class Environment : public testing::Environment {
public:
    void SetUp() override {
        // Qt keeps references to argc and argv for the whole life of the QApplication, so both are
        // static and outlive this call.
        static int argc = 1;
        static char arg0[] = "kvx_qobj_tests";
        static char* argv[] = {arg0, nullptr};
        // The platform plugin is chosen when the application is constructed, so the variable is
        // set first. A value already in the environment, such as an X server's platform, is left
        // alone.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // SetUp can run more than once when tests repeat, so a second application is never
        // created. Nothing here deletes the one that is made.
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
};
// The constant exists only to run the registration during static initialisation; gtest owns the
// environment object it is given.
const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new Environment);

using testsupport::ErrorCapture;

// Top-level widgets made by a test are deleted at its end.
class QObjTest : public testing::Test {
protected:
    // Child widgets go with their top-level window. Flushing DeferredDelete afterwards destroys
    // objects whose deletion was posted, so nothing from this test survives into the next.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Wraps a void callable as a framework block that always answers an empty Value. It is used for
// callbacks whose answer is ignored; event handlers that must answer true or false use
// Value::block directly.
Value block(std::function<void(const Array&)> fn) {
    return Value::block([fn](const Array& a) {
        fn(a);
        return Value();
    });
}

// Spins the event loop until the condition holds or 5000 ms pass, returning false on timeout, so a
// hang fails an ASSERT instead of blocking.
bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

// A slider with a value-changed callback written as every wrapper writes it.
class TestSlider : public QSlider, public kvx_qobj {
    Q_OBJECT
public:
    // The key is supplied by kvx::construct, which is how every test creates this class.
    TestSlider(kvx::ConstructKey key, QWidget* parent) : QSlider(parent), kvx_qobj(key) {}
    // AfterWakeUp: a valueChanged emitted before the wake-up never reaches the callback (see
    // CallbacksWaitForTheWakeUp).
    KVX_CALLBACK(ValueChanged, kvx::AfterWakeUp);

protected:
    // Because && short-circuits, the slider's signal is bound only when the base connection
    // succeeded; otherwise false comes back.
    bool __kvxConnect() override {
        return kvx_qobj::__kvxConnect() && bKvxValueChanged.bind(&QSlider::valueChanged);
    }
};

// An input that sets its colours at wake-up and on every enabled change.
class TestInput : public QLineEdit, public kvx_qobj {
    Q_OBJECT
public:
    TestInput(kvx::ConstructKey key, QWidget* parent) : QLineEdit(parent), kvx_qobj(key) {}
    // Counts runs of __kvxObjCustomization: 1 after the wake-up, 0 when a destroyer cancels it
    // first.
    int customizations = 0;
    // Lets a test act while the customisation runs, that is, during the wake-up.
    int ownFocusIns = 0;  // focus-in events that reached the widget itself
    std::function<void()> onCustomization;

protected:
    // Only focus-ins that Qt actually delivers to the widget are counted, so a focus-in the
    // framework swallows leaves the counter unchanged.
    void focusInEvent(QFocusEvent* e) override {
        ++ownFocusIns;
        QLineEdit::focusInEvent(e);
    }
    // Enabled changes and hover enter or leave are routed to the framework handlers, then the base
    // connection decides the result.
    bool __kvxConnect() override {
        kvxBinder().bindEvent(QEvent::EnabledChange, [this](QEvent* e) { return __kvx_QEnabledChange(e); });
        kvxBinder().bindEvent(QEvent::Enter, [this](QEvent*) { return __kvx_QHoverEvent(); });
        kvxBinder().bindEvent(QEvent::Leave, [this](QEvent*) { return __kvx_QHoverLeave(); });
        return kvx_qobj::__kvxConnect();
    }
    // Each run counts itself, calls the optional hook, then applies the colours and returns that
    // result.
    bool __kvxObjCustomization() override {
        ++customizations;
        if (onCustomization) onCustomization();
        return __kvxSetUpColor();
    }
    // Re-applies the colours for the new enabled state. Answering false leaves the event
    // unconsumed, so QLineEdit still handles the change.
    bool __kvx_QEnabledChange(QEvent* e) override {
        e->accept();
        __kvxSetUpColor();
        return false;
    }
};

// Counts the close events that reach the widget itself.
class CloseCounter : public QWidget, public kvx_qobj {
    Q_OBJECT
public:
    // closeEvents stays 0 in the close test because a bound Close handler consumes the event
    // before it reaches closeEvent.
    CloseCounter(kvx::ConstructKey key, QWidget* parent) : QWidget(parent), kvx_qobj(key) {}
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent* e) override {
        ++closeEvents;
        QWidget::closeEvent(e);
    }
};

// Emits a Qt object argument and a Qt index; the callbacks are the
// framework's helper with its options.
class TestEmitter : public QWidget, public kvx_qobj {
    Q_OBJECT
public:
    // Handed fires before and after the wake-up. Page fires only after it, without the owner as
    // first argument, with its index raised by one. Kept keeps its callable through KvxDestroyer,
    // though its binding is removed.
    TestEmitter(kvx::ConstructKey key, QWidget* parent) : QWidget(parent), kvx_qobj(key) {}
    KVX_CALLBACK(Handed, kvx::AnyTime);
    KVX_CALLBACK(Page, kvx::AfterWakeUp | kvx::OneBased | kvx::WithoutObject);
    KVX_CALLBACK(Kept, kvx::AnyTime | kvx::KeptByDestroyer);

protected:
    bool __kvxConnect() override {
        // Binds the three signals in order; the chain stops at the first binding that fails.
        return kvx_qobj::__kvxConnect() && bKvxHanded.bind(&TestEmitter::handed) && bKvxPage.bind(&TestEmitter::page) &&
               bKvxKept.bind(&TestEmitter::kept);
    }

signals:
    void handed(QObject* object);
    void page(int index, const QString& title, bool flag);
    void kept();
};

}  // namespace

// ---------------------------------------------------------------- construction

TEST_F(QObjTest, NamesAreUpperCaseOrGenerated) {
    struct Case {
        Value name;
        QString expected;  // empty: a generated name
    };
    // Worked cases: "edit1" and "Edit1" become "EDIT1". Nil, " x" with its leading space, "" and
    // the number 12 all get a generated "KVX_<n>" name.
    const Case cases[] = {{"edit1", "EDIT1"}, {"Edit1", "EDIT1"}, {Value(), ""}, {" x", ""}, {"", ""}, {12, ""}};
    for (const Case& c : cases) {
        // A literal 0 as parent makes a top-level widget even inside an open scope.
        kvx_widget* w = KVXWIDGET(c.name, 0);
        ASSERT_NE(w, nullptr);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(w->KvxName().startsWith("KVX_")) << w->KvxName().toStdString();
            // mid(4) drops "KVX_"; toInt returns 0 for non-digits, so > 0 proves a positive number
            // follows.
            EXPECT_GT(w->KvxName().mid(4).toInt(), 0);
        } else {
            EXPECT_EQ(w->KvxName(), c.expected);
        }
        // The Qt object name mirrors KvxName, which is why findChild by name works later.
        EXPECT_EQ(w->objectName(), w->KvxName());
        EXPECT_TRUE(w->kvxCreatedByFramework());
    }
}

TEST_F(QObjTest, ParentFromArgumentOrInnermostScope) {
    kvx_widget* form = KVXWIDGET("FORM", 0);
    kvx_widget* frame = KVXWIDGET("FRAME", form);
    EXPECT_EQ(frame->parent(), form);
    EXPECT_TRUE(frame->KvxHasParent());
    // With no parent argument and no open scope, the widget is top-level.
    EXPECT_EQ(KVXWIDGET("NOSCOPE")->parent(), nullptr);  // no scope open: top-level
    EXPECT_EQ(KVX_QWITH(), nullptr);
    {
        kvx::ObjectScope outer(form);
        EXPECT_EQ(KVX_QWITH(), form);
        // KVX_QWITH(n) looks n scopes outward from the innermost; past the outermost it returns
        // nullptr.
        EXPECT_EQ(KVX_QWITH(1), nullptr);  // one scope only
        {
            kvx::ObjectScope inner(frame);
            EXPECT_EQ(KVX_QWITH(), frame);
            EXPECT_EQ(KVX_QWITH(1), form);
            EXPECT_EQ(KVX_QWITH(2), nullptr);
            EXPECT_EQ(KVXWIDGET("INNER")->parent(), frame);
            // An explicit nil Value behaves like no argument: the innermost scope becomes the
            // parent.
            EXPECT_EQ(KVXWIDGET("VALUE", Value())->parent(), frame);  // no value: the scope
            kvx_widget* top = KVXWIDGET(Value(), 0);                   // 0: top-level even inside a scope
            EXPECT_EQ(top->parent(), nullptr);
            EXPECT_FALSE(top->KvxHasParent());
            EXPECT_EQ(KVXWIDGET("BYVALUE", Value::object(form))->parent(), form);
            // A parent may be given as a framework Value or as a QPointer; both resolve to the
            // form.
            EXPECT_EQ(KVXWIDGET("BYPOINTER", QPointer<kvx_widget>(form))->parent(), form);
        }
        EXPECT_EQ(KVX_QWITH(), form);
        EXPECT_EQ(KVXWIDGET("OUTER")->parent(), form);
    }
    EXPECT_EQ(KVX_QWITH(), nullptr);
    // A scope whose object is gone answers none; its children go top-level.
    auto* doomed = KVXWIDGET("DOOMED", 0);
    // Declared at function level, so this scope is still open when its object is deleted on the
    // next line.
    kvx::ObjectScope scope(doomed);
    delete doomed;
    EXPECT_EQ(KVX_QWITH(), nullptr);
    EXPECT_EQ(KVXWIDGET("ORPHAN")->parent(), nullptr);
}

TEST_F(QObjTest, DuplicateNamesAmongDescendantsRaise7003) {
    kvx_widget* form = KVXWIDGET("FORM", 0);
    kvx_widget* frame = KVXWIDGET("FRAME", form);
    // The tree is FORM > FRAME > EDIT1, plus FORM > DIRECT and FORM > SIDE, and a separate OTHER
    // window holding a plain QWidget named PLAIN.
    ASSERT_NE(KVXWIDGET("EDIT1", frame), nullptr);
    ASSERT_NE(KVXWIDGET("DIRECT", form), nullptr);
    ASSERT_NE(KVXWIDGET("SIDE", form), nullptr);
    kvx_widget* other = KVXWIDGET("OTHER", 0);
    auto* plain = new QWidget(other);
    plain->setObjectName("PLAIN");
    auto* formLayout = new QVBoxLayout(form);

    // inScope: made with no parent inside an object scope on `parent`.
    struct Case {
        const char* what;
        QObject* parent;
        const char* name;
        bool inScope;
        bool refused;
    };
    // The rule shown: names are compared upper-cased among the would-be parent's descendants only.
    // "edit1" under FORM clashes with the grandchild EDIT1, but DIRECT under FRAME does not clash
    // with FRAME's sibling DIRECT. Plain Qt children never clash, and a layout scope searches the
    // widget the layout sits in.
    const Case cases[] = {
        {"grandchild of the form", form, "edit1", false, true},
        {"direct child of the frame", frame, "EDIT1", false, true},
        {"the form's child, seen from the frame", frame, "DIRECT", false, false},
        {"an unrelated window", other, "EDIT1", false, false},
        {"a plain Qt child of that name", other, "PLAIN", false, false},
        {"no parent", nullptr, "EDIT1", false, false},
        {"grandchild of the form, scope on the form", form, "edit1", true, true},
        {"the form's child, scope on the frame", frame, "SIDE", true, false},
        {"scope on the form's layout: the form is searched", formLayout, "EDIT1", true, true},
        {"a new name in a scope on the frame", frame, "EDIT2", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorCapture capture;
        kvx_widget* w = nullptr;
        if (c.inScope) {
            // The scope closes at the brace, before the next case runs.
            kvx::ObjectScope scope(c.parent);
            w = KVXWIDGET(c.name);
        } else {
            w = c.parent ? KVXWIDGET(c.name, c.parent) : KVXWIDGET(c.name, 0);
        }
        EXPECT_EQ(w == nullptr, c.refused);
        if (w && c.inScope) {
            // Inside a scope the parent is the scope object's widget; for the layout case that is
            // FORM.
            EXPECT_EQ(w->parent(), kvx::widgetParent(c.parent));
        }
        // ASSERT rather than EXPECT, so errors[0] below is only read when it exists.
        ASSERT_EQ(capture.errors.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            const platform::ErrorRecord& e = capture.errors[0];
            EXPECT_EQ(e.subSystem, "KVXERR");
            EXPECT_EQ(e.subCode, 7003);
            EXPECT_EQ(e.genCode, 1000);
            EXPECT_EQ(e.description, "Control name already defined");
            ASSERT_TRUE(e.args.isList());
            // The error's first argument is the refused name upper-cased, so "edit1" reports
            // "EDIT1".
            EXPECT_EQ(e.args.listPtr()->at(0), Value(QString(c.name).toUpper()));
        }
    }
    // The refused constructions left no object behind.
    EXPECT_EQ(form->findChildren<QObject*>("EDIT1").size(), 1);
}

// A widget's Qt parent is always a widget: a layout or other object given
// as parent (or open as scope) stands for the widget it sits in.
TEST_F(QObjTest, WidgetParentFromAnyParentObject) {
    kvx_widget* form = KVXWIDGET("FORM", 0);
    auto* layout = new QVBoxLayout(form);
    // addLayout reparents the nested layout to the outer one, so it reaches FORM only through
    // another layout.
    auto* inner = new QHBoxLayout;
    layout->addLayout(inner);
    auto* helper = new QObject(form);
    auto* loose = new QObject;
    struct Case {
        const char* what;
        QObject* parent;
        QWidget* expected;
    };
    // Expected: each layout, however deeply nested, and a plain QObject child all resolve to FORM.
    // An object with no widget ancestor resolves to nullptr, which makes the new widget top-level.
    const Case cases[] = {{"the form", form, form},         {"its layout", layout, form},
                          {"a nested layout", inner, form}, {"an object of the form", helper, form},
                          {"an object of no widget", loose, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kvx::widgetParent(c.parent), c.expected);
        EXPECT_EQ(KVXWIDGET(Value(), c.parent)->parentWidget(), c.expected);
        // The scope lasts one iteration, so each case opens exactly one scope.
        kvx::ObjectScope scope(c.parent);
        EXPECT_EQ(KVXWIDGET()->parentWidget(), c.expected);
    }
    // Nothing else owns the parentless object. Widgets made with it as parent are top-level and
    // are removed by TearDown.
    delete loose;
}

TEST_F(QObjTest, OneFrameworkObjectPerQtObjectAndQtClassNames) {
    kvx_widget* form = KVXWIDGET("FORM", 0);
    kvx_widget* edit = KVXWIDGET("EDIT1", form);
    QObject* found = form->findChild<QObject*>("EDIT1");
    EXPECT_EQ(kvx::frameworkObject(found), static_cast<kvx_qobj*>(edit));
    // FORM is the only top-level widget at this point. value(0) returns nullptr on an empty list
    // instead of failing.
    EXPECT_EQ(kvx::frameworkObject(QApplication::topLevelWidgets().value(0)), static_cast<kvx_qobj*>(form));
    // A plain QWidget has no framework object; it is deleted with FORM.
    EXPECT_EQ(kvx::frameworkObject(new QWidget(form)), nullptr);
    EXPECT_EQ(kvx::frameworkObject(nullptr), nullptr);
    EXPECT_TRUE(kvx::boundQtObjects().contains(edit));

    // Ancestry is matched regardless of case, across Qt classes such as QWidget and framework
    // classes such as kvx_qobj.
    for (const char* name : {"KVX_WIDGET", "kvx_qobj", "KVX_BOBJ", "QWIDGET", "QObject"}) EXPECT_TRUE(edit->isDerivedFrom(name)) << name;
    for (const char* name : {"QLAYOUT", "KVX_HLIST", "QLINEEDIT", "KVX_ABSTRACTWIN"}) EXPECT_FALSE(edit->isDerivedFrom(name)) << name;
    // Class names come from the Qt meta-object.
    EXPECT_EQ(edit->className(), "KVX_WIDGET");
    auto* slider = kvx::construct<TestSlider>("S", form);
    // The class name is the Qt meta-object's name upper-cased: TestSlider gives "TESTSLIDER".
    EXPECT_EQ(slider->className(), "TESTSLIDER");
    // Qt ancestors count (QAbstractSlider), but a sibling framework class (KVX_WIDGET) does not.
    EXPECT_TRUE(slider->isDerivedFrom("QABSTRACTSLIDER"));
    EXPECT_TRUE(slider->isDerivedFrom("TestSlider"));
    EXPECT_FALSE(slider->isDerivedFrom("KVX_WIDGET"));

    // An object Qt destroys first leaves no dangling reference behind.
    const Value held = Value::object(edit);
    QPointer<kvx_widget> watch(edit);
    delete form;
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(held.object(), nullptr);
    EXPECT_FALSE(kvx::boundQtObjects().contains(watch.data()));
}

// ---------------------------------------------------------------- wake-up

TEST_F(QObjTest, CallbacksWaitForTheWakeUp) {
    // Parent 0 makes the slider top-level; TearDown deletes it.
    auto* slider = kvx::construct<TestSlider>("SLIDER", 0);
    ASSERT_NE(slider, nullptr);
    std::vector<Array> calls;
    slider->KvxOnValueChanged(block([&](const Array& a) { calls.push_back(a); }));
    EXPECT_FALSE(slider->KvxIsWakeUp());
    // The wake-up is driven by a single timer owned by the widget.
    EXPECT_EQ(slider->findChildren<QTimer*>().size(), 1);  // the pending wake-up timer
    // setValue emits valueChanged now, but the AfterWakeUp gate drops it, and nothing replays it
    // later.
    slider->setValue(5);
    EXPECT_TRUE(calls.empty());

    // Waiting runs the event loop, which lets the wake-up timer fire.
    ASSERT_TRUE(waitUntil([&] { return slider->KvxIsWakeUp(); }));
    EXPECT_TRUE(slider->findChildren<QTimer*>().isEmpty());  // gone as soon as it fired
    slider->setValue(7);
    slider->setValue(9);
    ASSERT_EQ(calls.size(), 2u);
    // Callback arguments are the owner first, then the signal's value, so setValue(7) gives
    // [slider, 7].
    EXPECT_EQ(calls[0].at(0).objectAs<kvx_qobj>(), static_cast<kvx_qobj*>(slider));
    EXPECT_EQ(calls[0].at(1), Value(7));
    EXPECT_EQ(calls[1].at(1), Value(9));
}

TEST_F(QObjTest, DeferredSetUpRunsOnceAndHoverWaitsForTheWakeUp) {
    auto* input = kvx::construct<TestInput>("IN", 0);
    std::vector<QString> hovers;
    input->KvxOnHoverEnter(block([&](const Array&) { hovers.push_back("enter"); }));
    input->KvxOnHoverLeave(block([&](const Array&) { hovers.push_back("leave"); }));
    // Handing a non-callable leaves the current callback in place and returns it, which is why the
    // answer is still a block.
    EXPECT_TRUE(input->KvxOnHoverEnter(Value(3)).isBlock());  // not a callable: kept
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // sendEvent delivers synchronously, so these hover events arrive before the wake-up and stay
    // silent.
    QCoreApplication::sendEvent(input, &enter);
    QCoreApplication::sendEvent(input, &leave);
    EXPECT_TRUE(hovers.empty());
    EXPECT_EQ(input->customizations, 0);

    // The customisation runs before the wake-up: what it sets off stays silent.
    bool awakeInCustomization = true;
    // The hook records whether the wake-up flag is already set and fires hover events from inside
    // the customisation. Neither hover reaches a callback.
    input->onCustomization = [&] {
        awakeInCustomization = input->KvxIsWakeUp();
        QCoreApplication::sendEvent(input, &enter);
        QCoreApplication::sendEvent(input, &leave);
    };
    ASSERT_TRUE(waitUntil([&] { return input->KvxIsWakeUp(); }));
    // Flushes anything posted during the wake-up before the counts are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(input->customizations, 1);
    EXPECT_FALSE(awakeInCustomization);
    EXPECT_TRUE(hovers.empty());
    QCoreApplication::sendEvent(input, &enter);
    QCoreApplication::sendEvent(input, &leave);
    EXPECT_EQ(hovers, std::vector<QString>({"enter", "leave"}));
    // Clearing with nil makes the next enter silent, so the list stays at two entries.
    input->KvxOnHoverEnter(Value());  // no value clears
    QCoreApplication::sendEvent(input, &enter);
    EXPECT_EQ(hovers.size(), 2u);
}

// ---------------------------------------------------------------- bindings

TEST_F(QObjTest, SignalBindingByName) {
    kvx_widget* w = KVXWIDGET("W", 0);
    std::vector<Array> calls;
    const Value cb = block([&](const Array& a) { calls.push_back(a); });
    // The signature is normalised before lookup, so spaces inside the parentheses are accepted.
    // The callback receives the owner, then the QString converted to a Value.
    ASSERT_TRUE(w->kvxBindSignal("objectNameChanged( QString )", cb));
    w->setObjectName("RENAMED");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at(0).objectAs<kvx_qobj>(), static_cast<kvx_qobj*>(w));
    EXPECT_EQ(calls[0].at(1), Value("RENAMED"));

    // A new binding to the same signal replaces the old one.
    int second = 0;
    // The same signal written without spaces counts as the same binding and replaces the first, so
    // the first callback stays at one call.
    ASSERT_TRUE(w->kvxBindSignal("objectNameChanged(QString)", block([&](const Array&) { ++second; })));
    w->setObjectName("AGAIN");
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(second, 1);

    // Qt object arguments arrive as their framework object, or as a plain pointer.
    auto* emitter = kvx::construct<TestEmitter>("EMITTER", 0);
    std::vector<Array> handed;
    ASSERT_TRUE(emitter->kvxBindSignal("handed(QObject*)", block([&](const Array& a) { handed.push_back(a); })));
    // A QObject with no framework object arrives as a raw pointer; w arrives as its framework
    // object, and nullptr as nil.
    QObject plain;
    emit emitter->handed(w);
    emit emitter->handed(&plain);
    emit emitter->handed(nullptr);
    ASSERT_EQ(handed.size(), 3u);
    EXPECT_EQ(handed[0].at(1).objectAs<kvx_qobj>(), static_cast<kvx_qobj*>(w));
    EXPECT_EQ(handed[1].at(1).pointer(), &plain);
    EXPECT_TRUE(handed[2].at(1).isNil());

    struct Bad {
        const char* signature;
        Value callable;
        const char* description;
    };
    // A wrong name or wrong argument types both report "Unknown signal"; a non-callable reports
    // "Not a callable". All three use subCode 7000.
    const Bad bad[] = {{"noSuchSignal()", cb, "Unknown signal"},
                       {"objectNameChanged(int)", cb, "Unknown signal"},
                       {"objectNameChanged(QString)", Value(3), "Not a callable"}};
    for (const Bad& b : bad) {
        ErrorCapture capture;
        EXPECT_FALSE(w->kvxBindSignal(b.signature, b.callable)) << b.signature;
        ASSERT_EQ(capture.errors.size(), 1u);
        EXPECT_EQ(capture.errors[0].subCode, 7000);
        EXPECT_EQ(capture.errors[0].description, b.description);
    }
}

// The callback helper: the wake-up gate or AnyTime, the owner first or left
// out, Qt indexes 1-based, what KvxDestroyer clears.
TEST_F(QObjTest, CallbackHelperGatesConvertsAndReleases) {
    auto* emitter = kvx::construct<TestEmitter>("EMITTER", 0);
    std::vector<Array> handed, pages;
    int kept = 0;
    emitter->KvxOnHanded(block([&](const Array& a) { handed.push_back(a); }));
    emitter->KvxOnPage(block([&](const Array& a) { pages.push_back(a); }));
    emitter->KvxOnKept(block([&](const Array&) { ++kept; }));
    // A non-callable leaves the existing callback and returns it.
    EXPECT_TRUE(emitter->KvxOnPage(Value(3)).isBlock());  // not a callable: kept as it was

    QObject plain;
    // Handed is AnyTime, so it fires before the wake-up, and the emitter itself arrives as its
    // framework object.
    emit emitter->handed(emitter);  // AnyTime: before the wake-up too
    emit emitter->handed(&plain);
    emit emitter->handed(nullptr);
    // Page is gated: this emit is dropped, not queued, so after the wake-up only the two later
    // emits are seen.
    emit emitter->page(0, "first", true);  // waits for the wake-up
    ASSERT_EQ(handed.size(), 3u);
    EXPECT_TRUE(pages.empty());
    const auto* self = static_cast<kvx_qobj*>(emitter);
    EXPECT_EQ(handed[0].at(0).objectAs<kvx_qobj>(), self);
    EXPECT_EQ(handed[0].at(1).objectAs<kvx_qobj>(), self);
    EXPECT_EQ(handed[1].at(1).pointer(), &plain);
    EXPECT_TRUE(handed[2].at(1).isNil());

    ASSERT_TRUE(waitUntil([&] { return emitter->KvxIsWakeUp(); }));
    emit emitter->page(0, "first", false);
    emit emitter->page(4, "fifth", true);
    ASSERT_EQ(pages.size(), 2u);
    // WithoutObject drops the owner and OneBased adds one to the index: 0 becomes 1, and 4 becomes
    // 5.
    EXPECT_EQ(pages[0], Array({Value(1), Value("first"), Value(false)}));  // no object, 1-based
    EXPECT_EQ(pages[1], Array({Value(5), Value("fifth"), Value(true)}));

    emit emitter->kept();
    EXPECT_EQ(kept, 1);
    // KvxDestroyer answers nil and clears the Handed and Page callbacks. Kept's callable survives,
    // but its signal is disconnected, so the next emit stays silent.
    EXPECT_TRUE(emitter->KvxDestroyer().isNil());
    EXPECT_TRUE(emitter->KvxOnHanded().isNil());
    EXPECT_TRUE(emitter->KvxOnPage().isNil());
    EXPECT_TRUE(emitter->KvxOnKept().isBlock());  // KeptByDestroyer
    emit emitter->kept();                          // but its binding is gone
    EXPECT_EQ(kept, 1);
    // After the destroyer a callback can still be set; a nil Value clears it and returns nil.
    emitter->KvxOnHanded(block([&](const Array& a) { handed.push_back(a); }));
    EXPECT_TRUE(emitter->KvxOnHanded(Value()).isNil());  // no value clears
}

TEST_F(QObjTest, EventHandlerAnswerConsumesAndCloseIsAlwaysConsumed) {
    auto* edit = kvx::construct<TestInput>("EDIT", 0);
    edit->show();
    bool consume = true;
    int seen = 0;
    // Index 1 of the handler's arguments is the QEvent pointer. Answering true consumes the key,
    // so 'a' never reaches QLineEdit; answering false lets 'b' through.
    ASSERT_TRUE(edit->kvxBindEvent(QEvent::KeyPress, Value::block([&](const Array& a) {
        ++seen;
        EXPECT_NE(a.at(1).pointer(), nullptr);
        return Value(consume);
    })));
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(edit->text(), "");
    consume = false;
    QTest::keyClick(edit, Qt::Key_B);
    EXPECT_EQ(edit->text(), "b");
    EXPECT_EQ(seen, 2);

    // Close: consumed even when the handler answers false; the event's own
    // acceptance decides whether the window closes.
    auto* win = kvx::construct<CloseCounter>("WIN", 0);
    win->show();
    bool accept = false;
    // The handler sets the event's acceptance but answers false. Close is consumed anyway, so
    // closeEvent never runs and closeEvents stays 0. close() returns false while the event is
    // ignored.
    win->kvxBindEvent(QEvent::Close, Value::block([&](const Array& a) {
        auto* e = static_cast<QEvent*>(a.at(1).pointer());
        e->setAccepted(accept);
        return Value(false);
    }));
    EXPECT_FALSE(win->close());
    EXPECT_TRUE(win->isVisible());
    accept = true;
    EXPECT_TRUE(win->close());
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(win->closeEvents, 0);

    // An exception escaping a handler goes to the error handler, not through Qt.
    ErrorCapture capture;
    // The exception stops inside the framework: sendEvent returns normally and one error is
    // recorded, with subCode 7000 and what() as its first argument.
    edit->kvxBindEvent(QEvent::User, Value::block([](const Array&) -> Value { throw std::runtime_error("boom"); }));
    QEvent user(QEvent::User);
    QCoreApplication::sendEvent(edit, &user);
    ASSERT_EQ(capture.errors.size(), 1u);
    EXPECT_EQ(capture.errors[0].subCode, 7000);
    EXPECT_EQ(capture.errors[0].args.listPtr()->at(0), Value("boom"));
}

TEST_F(QObjTest, DestroyerRemovesEveryBinding) {
    auto* slider = kvx::construct<TestSlider>("SLIDER", 0);
    // Waiting first lets the AfterWakeUp ValueChanged callback fire on setValue(3).
    ASSERT_TRUE(waitUntil([&] { return slider->KvxIsWakeUp(); }));
    int values = 0, events = 0;
    slider->KvxOnValueChanged(block([&](const Array&) { ++values; }));
    slider->kvxBindEvent(QEvent::User, Value::block([&](const Array&) {
        ++events;
        return Value(true);
    }));
    slider->KvxOnFocusIn(block([](const Array&) {}));
    // A property set here is also cleared by the destroyer, as checked below.
    slider->KvxProperty("key", 1);
    slider->setValue(3);
    QEvent user(QEvent::User);
    QCoreApplication::sendEvent(slider, &user);
    EXPECT_EQ(values, 1);
    EXPECT_EQ(events, 1);

    // After KvxDestroyer the signal binding, the event binding, the focus-in callback and the
    // property are all gone, so both counters stay at 1.
    EXPECT_TRUE(slider->KvxDestroyer().isNil());
    slider->setValue(4);
    QCoreApplication::sendEvent(slider, &user);
    EXPECT_EQ(values, 1);
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(slider->KvxOnFocusIn().isNil());
    EXPECT_TRUE(slider->KvxProperty("key").isNil());

    // A destroyer that runs before the wake-up cancels it.
    auto* fresh = kvx::construct<TestInput>("FRESH", 0);
    // A destroyer before the wake-up stops it: after the event loop and deferred deletes run,
    // there is still no wake-up and no customisation.
    fresh->KvxDestroyer();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(fresh->KvxIsWakeUp());
    EXPECT_EQ(fresh->customizations, 0);
}

// ---------------------------------------------------------------- operations

TEST_F(QObjTest, Tabstop) {
    struct Case {
        Qt::FocusPolicy start;
        bool on;
        int policy;
        bool answer;
    };
    // Qt focus policies are bit sets: NoFocus is 0, TabFocus 1, ClickFocus 2, StrongFocus 11.
    // Turning the tab stop off clears bit 1 (11 becomes 10, 1 becomes 0); turning it on sets it
    // (10 becomes 11, 2 becomes 3). The answer is the new state.
    const Case cases[] = {{Qt::StrongFocus, false, 10, false}, {Qt::FocusPolicy(10), true, 11, true},
                          {Qt::StrongFocus, true, 11, true},   {Qt::NoFocus, false, 0, false},
                          {Qt::TabFocus, false, 0, false},     {Qt::ClickFocus, true, 3, true}};
    kvx_widget* w = KVXWIDGET("W", 0);
    for (const Case& c : cases) {
        w->setFocusPolicy(c.start);
        // With an argument the call sets and answers; without one it only reads.
        EXPECT_EQ(w->KvxTabstop(c.on), c.answer) << c.start;
        EXPECT_EQ(int(w->focusPolicy()), c.policy) << c.start;
        EXPECT_EQ(w->KvxTabstop(), c.answer);
    }
    // Off and then on turns 11 into 10 and back into 11, so StrongFocus is restored exactly.
    w->setFocusPolicy(Qt::StrongFocus);
    w->KvxTabstop(false);
    w->KvxTabstop(true);
    EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus);
}

TEST_F(QObjTest, InputColoursFromTheFrameworkProperties) {
    kvx_main* app = KVX_FRAMEWORK();
    // These properties live on the shared framework object, so they are saved here and restored at
    // the end.
    const Value savedActive = app->KvxProperty("InputActiveColor");
    const Value savedDisabled = app->KvxProperty("InputDisabledColor");
    app->KvxProperty("InputActiveColor", Value());
    // The first colour becomes the Disabled Text colour and the second the Disabled Base colour.
    app->KvxProperty("InputDisabledColor",
                     Value::list({Value::list({48, 47, 45}), Value::list({204, 255, 102})}));

    // A plain QLineEdit supplies Qt's default palette for comparison.
    auto* reference = new QLineEdit;
    auto* disabled = kvx::construct<TestInput>("DISABLED", 0);
    auto* enabled = kvx::construct<TestInput>("ENABLED", 0);
    // Disabled before the wake-up, so the customisation applies the disabled colours.
    disabled->setEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return disabled->KvxIsWakeUp() && enabled->KvxIsWakeUp(); }));

    const QPalette p = disabled->palette();
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), QColor(48, 47, 45));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Base), QColor(204, 255, 102));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Text), reference->palette().color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(enabled->palette(), reference->palette());  // "InputActiveColor" unset: Qt's colours

    // The colours follow the enabled state; a colour object works as a list does.
    app->KvxProperty("InputActiveColor", Value::list({kvx::qtValue(QColor(1, 2, 3)), Value("not a colour")}));
    // Enabling sends EnabledChange, whose handler re-applies the colours from the current
    // properties.
    disabled->setEnabled(true);
    EXPECT_EQ(disabled->palette().color(QPalette::Active, QPalette::Text), QColor(1, 2, 3));
    EXPECT_EQ(disabled->palette().color(QPalette::Active, QPalette::Base),
              reference->palette().color(QPalette::Active, QPalette::Base));
    enabled->setEnabled(false);
    EXPECT_EQ(enabled->palette().color(QPalette::Disabled, QPalette::Base), QColor(204, 255, 102));

    app->KvxProperty("InputActiveColor", savedActive);
    app->KvxProperty("InputDisabledColor", savedDisabled);
    delete reference;
}

TEST_F(QObjTest, PaletteFontCaptionAndValue) {
    kvx_widget* w = KVXWIDGET("W", 0);
    const QPalette before = w->palette();
    // A colour name string is not accepted as a colour, and group 7 is refused; neither call
    // changes the palette.
    w->KvxSetColorPalette(Value("red"), 0, 10);  // not a colour: nothing
    w->KvxSetColorPalette(Value::list({1, 2, 3}), 7, 10);  // no such group: nothing
    EXPECT_EQ(w->palette(), before);
    // A fourth element is the alpha channel; the trailing true turns on autoFillBackground.
    w->KvxSetColorPalette(Value::list({10, 20, 30, 128}), QPalette::Active, QPalette::Window, true);
    EXPECT_EQ(w->palette().color(QPalette::Active, QPalette::Window), QColor(10, 20, 30, 128));
    EXPECT_TRUE(w->autoFillBackground());

    // darker(200) gives half the brightness; false turns autoFillBackground off again.
    w->KvxDark(200, QPalette::Button, false);
    EXPECT_EQ(w->palette().color(QPalette::Button), before.color(QPalette::Button).darker(200));
    EXPECT_FALSE(w->autoFillBackground());

    EXPECT_TRUE(w->KvxFontBold(true));
    EXPECT_TRUE(w->font().bold());
    EXPECT_TRUE(w->KvxFontItalic(true));
    // The size call answers the resulting size, so a refused -1 answers the 17 still in place.
    EXPECT_DOUBLE_EQ(w->KvxFontSize(17), 17.0);
    EXPECT_DOUBLE_EQ(w->KvxFontSize(-1), 17.0);  // refused
    EXPECT_EQ(w->font().pointSize(), 17);

    // A plain widget has no text; a line edit does.
    EXPECT_EQ(w->KvxCaption("x"), "");
    EXPECT_EQ(w->KvxValue(Value("x")), Value(""));
    auto* edit = kvx::construct<TestInput>("EDIT", w);
    EXPECT_EQ(edit->KvxCaption("abc"), "abc");
    // A non-text value leaves the text alone and answers the current text.
    EXPECT_EQ(edit->KvxValue(Value(12)), Value("abc"));  // not a text: unchanged
    EXPECT_EQ(edit->KvxValue(Value("def")), Value("def"));
    EXPECT_TRUE(edit->KvxEnabled());
    // The answer is the new enabled state.
    EXPECT_FALSE(edit->KvxEnabled(false));

    EXPECT_TRUE(w->KvxSetIcon(Value(5)).isNull());  // refused
    EXPECT_TRUE(w->KvxSetIcon(Value("")).isNull());
    // The count covers direct children: the edit, plus any timer W still owns directly, such as
    // its own pending wake-up timer.
    EXPECT_EQ(w->KvxChildItemCount(), 1 + w->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).size());
    EXPECT_TRUE(w->KvxChildItemList().contains(edit));
    // Text with no translation comes back as it was given.
    EXPECT_EQ(w->KvxTr("Some text"), "Some text");
}

TEST_F(QObjTest, LayoutPlacement) {
    kvx_widget* form = KVXWIDGET("FORM", 0);
    auto* grid = new QGridLayout(form);
    kvx_widget* a = KVXWIDGET("A", form);
    // Two values place the widget at row 1, column 2.
    a->KvxAddMeToLayout(grid, {Value(1), Value(2)});
    int row = -1, col = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(a), &row, &col, &rs, &cs);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 2);
    kvx_widget* b = KVXWIDGET("B", form);
    // Four values are row, column, row span and column span: row 3, column 0, spanning one row and
    // two columns.
    b->KvxAddMeToLayout(grid, {Value(3), Value(0), Value(1), Value(2)});
    grid->getItemPosition(grid->indexOf(b), &row, &col, &rs, &cs);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(cs, 2);

    kvx_widget* box = KVXWIDGET("BOX", 0);
    auto* v = new QVBoxLayout(box);
    kvx_widget* c = KVXWIDGET("C", box);
    c->KvxAddMeAsWidget(v);
    EXPECT_EQ(v->indexOf(c), 0);
    // A widget given in place of a layout is ignored, so C stays at index 0.
    c->KvxAddMeToLayout(box, {});  // not a layout: nothing
    EXPECT_EQ(v->indexOf(c), 0);
}

// ---------------------------------------------------------------- lookup

TEST_F(QObjTest, ChildLookupByNameAndMember) {
    kvx_widget* form = KVXWIDGET("FORM", 0);
    kvx_widget* frame = KVXWIDGET("FRAME", form);
    kvx_widget* edit = KVXWIDGET("EDIT1", frame);
    (new QWidget(form))->setObjectName("PLAIN");

    // Lookup ignores case and reaches grandchildren: EDIT1 sits under FRAME.
    EXPECT_EQ((*form)["edit1"], static_cast<kvx_qobj*>(edit));
    // Surrounding spaces are trimmed before matching.
    EXPECT_EQ(form->KvxChildGet("  Edit1 "), static_cast<kvx_qobj*>(edit));
    EXPECT_TRUE(form->KvxChildIsDefined("frame"));
    EXPECT_FALSE(form->KvxChildIsDefined("PLAIN"));  // not a framework object
    // Lookup searches downward only, so a child never finds its parent.
    EXPECT_FALSE(frame->KvxChildIsDefined("FORM"));
    EXPECT_EQ(form->KvxChildGet(""), nullptr);

    ErrorCapture capture;
    EXPECT_EQ(form->member("EDIT1"), static_cast<kvx_qobj*>(edit));
    // A leading "_", the assignment form, is stripped before the search.
    EXPECT_EQ(form->member("_edit1"), static_cast<kvx_qobj*>(edit));
    EXPECT_TRUE(capture.errors.empty());
    {
        // The trap catches errors raised inside this block. A miss raises genCode 13, subCode
        // 1000, severity 2, with neither retry nor default allowed. The description ends with the
        // upper-cased name, and args holds the list that was passed.
        platform::ErrorTrap trap;
        EXPECT_EQ(form->member("NOWHERE", Value::list({Value(1)})), nullptr);
        ASSERT_TRUE(trap.caught());
        const platform::ErrorRecord& e = trap.last();
        EXPECT_EQ(e.genCode, 13);
        EXPECT_EQ(e.subCode, 1000);
        EXPECT_EQ(e.severity, 2);
        EXPECT_FALSE(e.canRetry);
        EXPECT_FALSE(e.canDefault);
        EXPECT_EQ(e.description, "Message not found..:NOWHERE");
        EXPECT_EQ(e.args.listPtr()->size(), 1u);
        // Plain Qt children are not members.
        EXPECT_EQ(form->member("PLAIN"), nullptr);
        // The assignment form's "_" is gone before the search, and from the name.
        EXPECT_EQ(form->member("_nowhere"), nullptr);
        EXPECT_EQ(trap.last().description, "Message not found..:NOWHERE");
    }
}

// ---------------------------------------------------------------- focus-in guard

namespace {

struct FocusForm {
    kvx_widget* form;
    QLineEdit* other;
    TestInput* field;
};

// Activates through the platform (an X server or the offscreen one), as a
// window manager would, and waits until the platform agrees.
void activate(QWidget* window) {
    // activateWindow only requests activation; the wait fails the test if the platform never
    // reports the window active.
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

// Builds a form holding a plain line edit followed by the framework field, shows and activates it,
// and puts the focus on the plain edit. Each later move to the field is then a real focus-in.
FocusForm focusForm() {
    FocusForm f;
    f.form = KVXWIDGET("FORM", 0);
    auto* layout = new QVBoxLayout(f.form);
    f.other = new QLineEdit(f.form);
    f.field = kvx::construct<TestInput>("FIELD", f.form);
    layout->addWidget(f.other);
    layout->addWidget(f.field);
    f.form->show();
    activate(f.form);
    f.other->setFocus();
    EXPECT_TRUE(waitUntil([&] { return f.other->hasFocus(); }));
    return f;
}

// Enters the field and waits until it has the focus.
bool enter(QWidget* field) {
    field->setFocus();
    // Returns false on timeout so callers can ASSERT on it.
    return waitUntil([&] { return field->hasFocus(); });
}

}  // namespace

TEST_F(QObjTest, FocusInCallbackRunsEveryTime) {
    FocusForm f = focusForm();
    int calls = 0;
    f.field->KvxOnFocusIn(block([&](const Array& a) {
        ++calls;
        EXPECT_EQ(a.at(0).objectAs<kvx_qobj>(), static_cast<kvx_qobj*>(f.field));
    }));
    // Each round enters the field, which adds one call, then returns to the other edit.
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(enter(f.field));
        EXPECT_EQ(calls, round);
        ASSERT_TRUE(enter(f.other));
    }
}

// The "skip" pattern: the callback moves the focus on to the next field. The
// focus never left the window, so every entry runs the callback.
TEST_F(QObjTest, FocusInCallbackThatMovesTheFocusOnRunsOnEveryEntry) {
    FocusForm f = focusForm();
    int calls = 0;
    f.field->KvxOnFocusIn(block([&](const Array&) {
        ++calls;
        f.other->setFocus();
    }));
    for (int round = 1; round <= 3; ++round) {
        f.field->setFocus();
        // Waiting on both conditions proves the callback ran exactly once per entry and that its
        // focus move took effect.
        ASSERT_TRUE(waitUntil([&] { return calls == round && f.other->hasFocus(); })) << round;
    }
}

// The focus comes back to the form when the box closes: on some platforms
// while the box's loop still runs, on others (and here, where the test plays
// the window manager) only after the callback has returned. Either way that
// return is swallowed: neither the callback nor the field sees it.
TEST_F(QObjTest, FocusInCallbackThatOpensAModalBoxRunsOnce) {
    // True: the callback reactivates the form itself and waits for the field's focus before
    // returning. False: the focus returns only after the callback has finished.
    for (const bool returnsInsideCallback : {true, false}) {
        SCOPED_TRACE(returnsInsideCallback);
        FocusForm f = focusForm();
        int calls = 0;
        f.field->KvxOnFocusIn(block([&](const Array&) {
            ++calls;
            QDialog box(f.form);
            // Queued for the box's own loop: the box is activated and then accepted, so exec
            // returns.
            QTimer::singleShot(0, &box, [&] {
                activate(&box);
                box.accept();
            });
            box.exec();
            if (returnsInsideCallback) {
                activate(f.form);
                EXPECT_TRUE(waitUntil([&] { return f.field->hasFocus(); }));
            }
        }));
        // The focus-in, the callback and the whole box run inside this call, so the count is
        // already 1.
        f.field->setFocus();
        EXPECT_EQ(calls, 1);
        // An X server without a window manager gives the focus back by itself.
        if (!returnsInsideCallback && !f.field->hasFocus()) activate(f.form);
        ASSERT_TRUE(waitUntil([&] { return f.field->hasFocus(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        // Only the first entry reached focusInEvent; the focus-in on return was swallowed.
        EXPECT_EQ(f.field->ownFocusIns, 1);  // the return was consumed

        // A plain focus-in afterwards runs the callback again.
        f.field->KvxOnFocusIn(block([&](const Array&) { ++calls; }));
        for (int round = 2; round <= 3; ++round) {
            ASSERT_TRUE(enter(f.other));
            ASSERT_TRUE(enter(f.field));
            EXPECT_EQ(calls, round);
            EXPECT_EQ(f.field->ownFocusIns, round);
        }
        // Removes this round's form before the next round builds another.
        delete f.form;
    }
}

// A timer deletes the form while a field's focus-in callback waits in a
// modal box: the box's loop must not destroy the field under its callback
// (nor under Qt, which goes on delivering the focus-in afterwards).
TEST_F(QObjTest, FocusInCallbackOutlivesADeleteOfItsFormDuringABox) {
    FocusForm f = focusForm();
    QPointer<QObject> form(f.form), field(f.field);
    bool deleted = false, aliveAfterBox = false;
    f.field->KvxOnFocusIn(block([&](const Array&) {
        // The box has no parent, so deleting the form cannot take the box with it.
        QDialog box;
        QTimer::singleShot(0, &box, [&] {
            // Posted from the box's loop while the field's callback is still blocked in exec.
            KVX_DELETE(Value::object(f.form));
            deleted = true;
            // Two more passes of the box's loop: time for posted deletions.
            QTimer::singleShot(0, &box, [&] { QTimer::singleShot(0, &box, [&] { box.accept(); }); });
        });
        box.exec();
        // The field is still alive here even though its form was deleted during the box.
        aliveAfterBox = !field.isNull();
    }));
    f.field->setFocus();
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(aliveAfterBox);
    // After the callback returns, the form and the field are both destroyed.
    EXPECT_TRUE(waitUntil([&] { return form.isNull() && field.isNull(); }));
}

// ---------------------------------------------------------------- deletion

// A handler whose object dies during the call consumes its event: Qt must
// not deliver it to the dead object.
TEST_F(QObjTest, EventWhoseTargetDiesInItsHandlerIsConsumed) {
    kvx_widget* holder = KVXWIDGET("HOLDER", 0);
    kvx_widget* target = KVXWIDGET("TARGET", holder);
    target->kvxBindEvent(QEvent::User, Value::block([&](const Array&) {
        // Deleting the holder destroys the target while its own handler is running.
        delete holder;  // not through KVX_DELETE: at once
        return Value(false);
    }));
    QEvent e(QEvent::User);
    // sendEvent reports the event as handled although the handler answered false.
    EXPECT_TRUE(QCoreApplication::sendEvent(target, &e));
    // Runs any deletion the framework posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(QObjTest, DeleteInsideOwnHandlersIsDeferred) {
    enum class Where { OwnEvent, ChildEventDeletesParent, OwnSignal, WakeUp, Outside };
    const Where cases[] = {Where::OwnEvent, Where::ChildEventDeletesParent, Where::OwnSignal, Where::WakeUp,
                           Where::Outside};
    for (Where where : cases) {
        SCOPED_TRACE(int(where));
        kvx_widget* holder = KVXWIDGET("HOLDER", 0);
        kvx_widget* form = KVXWIDGET("FORM", holder);
        // Watches the object due for deletion; the signal and wake-up cases point it at their own
        // widget.
        QPointer<QObject> target(form);
        QString name = "FORM";
        bool aliveInHandler = false;
        switch (where) {
        case Where::OwnEvent:
            form->kvxBindEvent(QEvent::User, Value::block([&](const Array&) {
                // Deletion requested inside the object's own event handler.
                KVX_DELETE(form);
                aliveInHandler = !target.isNull();
                return Value(true);
            }));
            {
                QEvent e(QEvent::User);
                QCoreApplication::sendEvent(form, &e);
            }
            break;
        case Where::ChildEventDeletesParent: {
            kvx_widget* child = KVXWIDGET("CHILD", form);
            child->kvxBindEvent(QEvent::User, Value::block([&](const Array&) {
                // A child's handler deletes its parent, so the handler's own object dies with it.
                KVX_DELETE(Value::object(form));
                aliveInHandler = !target.isNull();
                return Value(true);
            }));
            QEvent e(QEvent::User);
            QCoreApplication::sendEvent(child, &e);
            break;
        }
        case Where::OwnSignal: {
            auto* slider = kvx::construct<TestSlider>("SLIDER", holder);
            target = slider;
            name = "SLIDER";
            ASSERT_TRUE(waitUntil([&] { return slider->KvxIsWakeUp(); }));
            slider->KvxOnValueChanged(block([&](const Array&) {
                KVX_DELETE(slider);
                aliveInHandler = !target.isNull();
            }));
            // QAbstractSlider goes on touching the slider after the emit, so the slider must
            // outlive the callback.
            slider->setValue(10);  // QAbstractSlider goes on after emitting
            break;
        }
        case Where::WakeUp: {
            auto* input = kvx::construct<TestInput>("INPUT", holder);
            target = input;
            name = "INPUT";
            input->onCustomization = [&] {
                // Deletion requested inside the customisation, which runs during the wake-up.
                KVX_DELETE(input);
                aliveInHandler = !target.isNull();
            };
            // The flag is set just after KVX_DELETE returns inside the customisation; it does not
            // wait for the deletion itself.
            ASSERT_TRUE(waitUntil([&] { return aliveInHandler; }));
            break;
        }
        case Where::Outside:
            KVX_DELETE(form);
            // Outside any handler the deletion is immediate, so the checks below do not apply.
            EXPECT_TRUE(target.isNull());  // at once
            continue;
        }
        EXPECT_TRUE(aliveInHandler);
        if (target) {
            // A deferred deletion first detaches the object from its parent and hides it.
            EXPECT_EQ(target->parent(), nullptr);  // detached from the holder
            EXPECT_FALSE(static_cast<QWidget*>(target.data())->isVisible());
        }
        // Once detached, the name is no longer found under the holder.
        EXPECT_FALSE(holder->KvxChildIsDefined(name));
        // The posted deletion then destroys the object.
        EXPECT_TRUE(waitUntil([&] { return target.isNull(); }));
    }
}

TEST_F(QObjTest, DeleteOfAnythingElseDoesNothing) {
    KVX_DELETE(Value(3));
    KVX_DELETE(static_cast<QObject*>(nullptr));
    auto* plain = new QWidget;
    QPointer<QWidget> plainWatch(plain);
    // A widget with no framework object is left untouched, so the test deletes it itself.
    KVX_DELETE(plain);  // not a framework object: nothing
    EXPECT_FALSE(plainWatch.isNull());
    delete plain;
}

TEST_F(QObjTest, SetNoParent) {
    kvx_widget* form = KVXWIDGET("FORM", 0);
    kvx_widget* box = KVXWIDGET("BOX", form);
    // Detaching makes the box a window of its own.
    KVX_SETNOPARENT(box);
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_TRUE(box->isWindow());
    delete form;
    // The box survives its former parent and still answers its name.
    EXPECT_EQ(box->KvxName(), "BOX");  // no longer destroyed with its former parent

    KVX_SETNOPARENT(Value("text"));  // nothing
    Value dead;
    {
        auto* gone = KVXWIDGET("GONE", 0);
        dead = Value::object(gone);
        delete gone;
    }
    platform::ErrorTrap trap;
    // A Value whose object is already destroyed raises an error, genCode 1 and subCode 9999,
    // instead of being ignored.
    KVX_SETNOPARENT(dead);
    ASSERT_TRUE(trap.caught());
    EXPECT_EQ(trap.last().genCode, 1);
    EXPECT_EQ(trap.last().subCode, 9999);
    // The box is top-level now, so it is deleted here.
    delete box;
}

#include "qobj_test.moc"
