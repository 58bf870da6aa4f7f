// Mixins, layouts, containers and the simple controls: callbacks and their
// wake-up gate, values, layout placement, captions reached through the base.
#include "tests/support/error_capture.h"
#include "tests/kvx/widget_test_support.h"
#include "kvx/source/kvx-containers.h"
#include "kvx/source/kvx-controls.h"
#include "kvx/source/kvx-layout.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-widget.h"

#include <QApplication>
#include <QPointer>
#include <QStackedLayout>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using platform::Array;
using platform::Value;

namespace {

// Registered at static initialization so the application environment is set up before any test;
// gtest owns it.
const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_controls_tests"));

using kvxtest::Recorder;
using kvxtest::waitUntil;

// Deleting the top-level widgets after each test also deletes every child created on them.
class ControlsTest : public testing::Test {
protected:
    void TearDown() override { kvxtest::deleteTopLevelWidgets(); }
};

// Joins the values' literals with ", " so a failing comparison of call arguments can be printed.
QString literal(const Array& a) {
    QStringList parts;
    for (const Value& v : a) parts << v.literal();
    return parts.join(", ");
}

}  // namespace

// ---------------------------------------------------------------- callbacks

TEST_F(ControlsTest, ValueAndClickCallbacksWaitForTheWakeUpAndStopAfterTheDestroyer) {
    // Each case is a control with its own way to set the callback, to fire it, and to list the
    // signal's arguments that should follow the object. The two flags tell whether a call is held
    // back until the wake-up and whether the callable survives KvxDestroyer.
    struct Case {
        const char* what;
        std::function<kvx_qobj*(QWidget*)> make;
        std::function<Value(kvx_qobj*, const Value&)> setCallback;
        std::function<void(kvx_qobj*)> fire;                // as a person would, where one can
        std::function<Array(kvx_qobj*)> signalArguments;    // after the object, read after firing
        bool waitsForWakeUp;
        bool keepsCallbackAfterDestroyer;
    };
    // The dynamic_cast picks the mixin that declares the setter; the case list pairs each control
    // with the setter its class has.
    const auto onValue = [](kvx_qobj* o, const Value& cb) { return dynamic_cast<kvx_abstract001*>(o)->KvxOnValueChanged(cb); };
    const auto onClick = [](kvx_qobj* o, const Value& cb) { return dynamic_cast<kvx_abstract002*>(o)->KvxOnClicked(cb); };
    const auto click = [](kvx_qobj* o) { QTest::mouseClick(o->qtWidget(), Qt::LeftButton); };
    const auto keyUp = [](kvx_qobj* o) { QTest::keyClick(o->qtWidget(), Qt::Key_Up); };
    const auto none = [](kvx_qobj*) { return Array{}; };
    const auto value = [](kvx_qobj* o) { return Array{o->KvxValue()}; };
    // The progress bar takes no keys, so it is fired by raising its value by 7. The group box
    // starts checkable and unchecked, so Space toggles it, and the argument expected is its
    // checked state read after firing. The action is the one case that calls back before the
    // wake-up and keeps its callable after the destroyer.
    const Case cases[] = {
        {"push button", [](QWidget* p) { return KVXPUSHBUTTON("B", p); }, onClick, click, none, true, false},
        {"button (second name)", [](QWidget* p) { return KVXBUTTON("B", p); }, onClick, click, none, true, false},
        {"command-link button", [](QWidget* p) { return KVXCOMMANDLINKBUTTON("B", p); }, onClick, click, none, true,
         false},
        {"dial", [](QWidget* p) { return KVXDIAL("D", p); }, onValue, keyUp, value, true, false},
        {"slider", [](QWidget* p) { return KVXSLIDER("S", p); }, onValue, keyUp, value, true, false},
        {"spin box", [](QWidget* p) { return KVXSPINBOX("S", p); }, onValue, keyUp, value, true, false},
        {"progress bar", [](QWidget* p) { return KVXPROGRESSBAR("P", p); }, onValue,
         [](kvx_qobj* o) { o->KvxValue(o->KvxValue().toInt() + 7); }, value, true, false},
        {"checkable group box",
         [](QWidget* p) {
             kvx_groupBox* g = KVXGROUPBOX("G", p);
             g->setCheckable(true);
             g->setChecked(false);
             return g;
         },
         [](kvx_qobj* o, const Value& cb) { return dynamic_cast<kvx_groupBox*>(o)->KvxOnClicked(cb); },
         [](kvx_qobj* o) { QTest::keyClick(o->qtWidget(), Qt::Key_Space); },
         [](kvx_qobj* o) { return Array{Value(dynamic_cast<kvx_groupBox*>(o)->isChecked())}; }, true, false},
        {"action", [](QWidget* p) { return KVXACTION("A", p); },
         [](kvx_qobj* o, const Value& cb) { return dynamic_cast<kvx_action*>(o)->KvxOnTriggered(cb); },
         [](kvx_qobj* o) { dynamic_cast<kvx_action*>(o)->trigger(); }, none, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvx_widget* window = KVXWIDGET("WINDOW", 0);
        window->resize(300, 200);
        window->show();
        kvx_qobj* object = c.make(window);
        ASSERT_NE(object, nullptr);
        // An object with no widget, such as the action here, skips this. The others get a fixed
        // frame so that mouse clicks and key presses reach them.
        if (QWidget* w = object->qtWidget()) w->setGeometry(10, 10, 120, 60);
        Recorder rec;
        const Value cb = rec.callback();
        EXPECT_TRUE(c.setCallback(object, cb) == cb);
        // A non-callable is ignored, and the setter still returns the callable already set.
        EXPECT_TRUE(c.setCallback(object, Value(12)) == cb);  // not a callable: ignored

        // Before the first pass of the event loop.
        ASSERT_FALSE(object->KvxIsWakeUp());
        c.fire(object);
        if (c.waitsForWakeUp) {
            EXPECT_TRUE(rec.calls.empty());
        } else {
            ASSERT_EQ(rec.calls.size(), 1u);
            EXPECT_TRUE(rec.calls[0] == (Array{Value::object(object)})) << literal(rec.calls[0]).toStdString();
        }

        // The calls made before the wake-up are cleared, so the rounds below count only calls made
        // after it.
        ASSERT_TRUE(waitUntil([&] { return object->KvxIsWakeUp(); }));
        rec.calls.clear();
        // Two rounds check that each firing adds exactly one call: first 1, then 2. The expected
        // arguments are built after the fire, so a value such as the slider's is read once it has
        // changed.
        for (int round = 0; round < 2; ++round) {
            c.fire(object);
            ASSERT_EQ(rec.calls.size(), size_t(round + 1));
            Array expected{Value::object(object)};
            for (const Value& v : c.signalArguments(object)) expected.push_back(v);
            EXPECT_TRUE(rec.calls.back() == expected)
                << literal(rec.calls.back()).toStdString() << " instead of " << literal(expected).toStdString();
        }

        object->KvxDestroyer();
        // A button drops its callable; an action keeps its own (unbound).
        EXPECT_EQ(c.setCallback(object, Value(12)).isBlock(), c.keepsCallbackAfterDestroyer);
        c.fire(object);
        // The count must stay at the two calls from the rounds; a third means the firing reached
        // the callback.
        EXPECT_EQ(rec.calls.size(), 2u) << "a callback ran after the destroyer";
        delete window;
    }
}

// ---------------------------------------------------------------- values, names, classes

TEST_F(ControlsTest, ValuesAreIntegersOrTexts) {
    // Integer controls reject a text and keep their value. An out-of-range integer is held at the
    // nearest end of the range: with -10..100, three billion gives 100, not a wrapped value. Text
    // controls reject a number and keep their text.
    kvx_widget* window = KVXWIDGET("WINDOW", 0);
    kvx_slider* slider = KVXSLIDER("S", window);
    EXPECT_TRUE(slider->KvxValue(42) == Value(42));
    EXPECT_EQ(slider->value(), 42);
    EXPECT_TRUE(slider->KvxValue("7") == Value(42));  // a text changes nothing
    slider->setRange(-10, 100);
    EXPECT_TRUE(slider->KvxValue(Value(3000000000LL)) == Value(100));  // held at the end, not wrapped
    EXPECT_TRUE(slider->KvxValue(Value(-3000000000LL)) == Value(-10));

    kvx_lcdNumber* lcd = KVXLCD("L", window);
    EXPECT_TRUE(lcd->KvxValue(42) == Value(42));
    EXPECT_EQ(lcd->intValue(), 42);
    EXPECT_TRUE(lcd->KvxValue("9") == Value(42));

    kvx_pushButton* button = KVXPUSHBUTTON("B", window);
    EXPECT_TRUE(button->KvxValue("Ok") == Value("Ok"));
    EXPECT_TRUE(button->KvxValue(3) == Value("Ok"));
    EXPECT_EQ(button->text(), "Ok");

    kvx_action* action = KVXACTION("A", window);
    EXPECT_TRUE(action->KvxValue("&File") == Value("&File"));
    EXPECT_EQ(action->text(), "&File");
}

// className is the upper-case name. The first case spells one base in lower case and still expects
// true, so these checks expect a name in any case to match. The form layout has no parent, so it
// is deleted by hand. The command-link button, named "ok", is found as "OK". The last check shows
// both button makers build the same dynamic type.
TEST_F(ControlsTest, ClassNamesAndDerivation) {
    kvx_widget* window = KVXWIDGET("WINDOW", 0);
    struct Case {
        kvx_qobj* object;
        QString className;
        QStringList derivedFrom;
    };
    const Case cases[] = {
        {KVXBUTTON("B1", window), "KVX_PUSHBUTTON", {"kvx_abstract002", "QPUSHBUTTON", "QABSTRACTBUTTON", "KVX_QOBJ"}},
        {KVXCOMMANDLINKBUTTON("ok", window), "KVX_COMMANDLINKBUTTON", {"KVX_ABSTRACT002", "QPUSHBUTTON"}},
        {KVXSPINBOX("S", window), "KVX_SPINBOX", {"KVX_ABSTRACT001", "QABSTRACTSPINBOX"}},
        {KVXLCDNUMBER("L", window), "KVX_LCDNUMBER", {"QFRAME", "KVX_QOBJ"}},
        {KVXVBOXLAYOUT("V", window), "KVX_VBOXLAYOUT", {"KVX_LAYOUT", "KVX_ABSTRACT004", "QBOXLAYOUT", "QLAYOUT"}},
        {KVXFORMLAYOUT("F", 0), "KVX_FORMLAYOUT", {"KVX_LAYOUT", "QFORMLAYOUT"}},
        {KVXACTION("A", window), "KVX_ACTION", {"KVX_ABSTRACT003", "QACTION", "QOBJECT"}},
        {KVXDOCKWIDGET("D", window), "KVX_DOCKWIDGET", {"QDOCKWIDGET", "QWIDGET"}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.object, nullptr);
        SCOPED_TRACE(c.className.toStdString());
        EXPECT_EQ(c.object->className(), c.className);
        EXPECT_TRUE(c.object->isDerivedFrom(c.className));
        for (const QString& n : c.derivedFrom) EXPECT_TRUE(c.object->isDerivedFrom(n)) << n.toStdString();
        EXPECT_FALSE(c.object->isDerivedFrom("KVX_ABSTRACTWIN"));
    }
    EXPECT_FALSE(cases[0].object->isDerivedFrom("KVX_ABSTRACT001"));
    delete cases[5].object;
    // Found by the parent under the upper-cased name.
    EXPECT_EQ(window->KvxChildGet("OK"), cases[1].object);
    EXPECT_EQ(typeid(*KVXBUTTON("B2", window)), typeid(*KVXPUSHBUTTON("B3", window)));
}

// KvxCaption is called through kvx_qobj*, and it must still set the title of the group box and the
// text of the push button.
TEST_F(ControlsTest, CaptionRedefinedByTheClassActsTheSameThroughTheBase) {
    kvx_widget* window = KVXWIDGET("WINDOW", 0);
    KVXGROUPBOX("GROUP", window);
    KVXPUSHBUTTON("BUTTON", window);
    kvx_qobj* group = window->member("GROUP");
    kvx_qobj* button = window->member("BUTTON");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->KvxCaption("Totals"), "Totals");
    EXPECT_EQ(dynamic_cast<QGroupBox*>(group)->title(), "Totals");
    EXPECT_EQ(button->KvxCaption("Go"), "Go");
    EXPECT_EQ(dynamic_cast<QPushButton*>(button)->text(), "Go");
}

// A text property name is left unset, and only a QByteArray sets it. The slider's wake-up shows
// the event loop has run, yet the animation still has not woken.
TEST_F(ControlsTest, PropertyAnimationTakesThePropertyOnlyAsBytesAndNeverWakes) {
    kvx_widget* window = KVXWIDGET("WINDOW", 0);
    kvx_propertyAnimation* asText = KVXPROPERTYANIMATION("A1", window, window, Value("geometry"));
    ASSERT_NE(asText, nullptr);
    EXPECT_EQ(asText->targetObject(), window);
    EXPECT_TRUE(asText->propertyName().isEmpty());
    kvx_propertyAnimation* asBytes =
        KVXPROPERTYANIMATION("A2", window, window, kvx::qtValue(QVariant(QByteArray("geometry"))));
    EXPECT_EQ(asBytes->propertyName(), QByteArray("geometry"));
    kvx_propertyAnimation* bare = KVXPROPERTYANIMATION("A3", window);
    EXPECT_EQ(bare->targetObject(), nullptr);
    EXPECT_TRUE(bare->KvxValue().isNil());
    kvx_slider* witness = KVXSLIDER("S", window);
    ASSERT_TRUE(waitUntil([&] { return witness->KvxIsWakeUp(); }));
    EXPECT_FALSE(asBytes->KvxIsWakeUp());
}

// ---------------------------------------------------------------- layouts

TEST_F(ControlsTest, VerticalBoxOnAWindowIsItsLayoutOnALayoutWaitsToBeAdded) {
    kvx_widget* window = KVXWIDGET("WINDOW", 0);
    kvx_vboxLayout* outer = KVXVBOXLAYOUT("OUTER", window);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(window->layout(), outer);
    EXPECT_EQ(outer->parent(), window);

    kvx_vboxLayout* inner = KVXVBOXLAYOUT("INNER", outer);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->parent(), nullptr);
    EXPECT_FALSE(inner->KvxHasParent());
    EXPECT_EQ(inner->KvxAddMeToLayout(outer), inner);
    EXPECT_EQ(inner->parent(), outer);
    ASSERT_EQ(outer->count(), 1);
    EXPECT_EQ(outer->itemAt(0)->layout(), inner);
    EXPECT_EQ(window->KvxChildGet("INNER"), inner);

    // A box layout takes a stretch factor; widgets go in with theirs.
    kvx_hboxLayout* row = KVXHBOXLAYOUT("ROW", 0);
    // Inner occupies index 0, so the row lands at index 1 with the stretch factor 3 given as its
    // first argument.
    row->KvxAddMeToLayout(outer, {Value(3)});
    EXPECT_EQ(outer->stretch(1), 3);
    kvx_pushButton* button = KVXPUSHBUTTON("B", window);
    EXPECT_TRUE(row->KvxAddWidget(button, {Value(2)}));
    EXPECT_EQ(row->indexOf(button), 0);
    EXPECT_EQ(row->stretch(0), 2);
    // A layout or a plain Qt object is not a widget to add.
    EXPECT_TRUE(row->KvxAddWidget(KVXVBOXLAYOUT("NOTAWIDGET", 0)));
    EXPECT_TRUE(row->KvxAddWidget(new QWidget(window)));
    EXPECT_TRUE(row->KvxAddWidget(nullptr));
    EXPECT_EQ(row->count(), 1);
    delete window->KvxChildGet("NOTAWIDGET");

    // Reached as a kvx_qobj* (member lookup answers one), a layout still
    // places itself as a layout.
    kvx_hboxLayout* last = KVXHBOXLAYOUT("LAST", 0);
    // Reached through the base pointer, the call must still add a layout item, landing at index 2
    // after inner and row.
    static_cast<kvx_qobj*>(last)->KvxAddMeToLayout(outer);
    EXPECT_EQ(last->parent(), outer);
    EXPECT_EQ(outer->itemAt(2)->layout(), last);
}

// Grid arguments are row and column, then optionally row span and column span: {3,0,1,2} puts WIDE
// at row 3, column 0, one row high and two columns wide, so position (3,1) also reports it. The
// count of 3 is the cell, the wide row and the button; the stretch call added nothing.
TEST_F(ControlsTest, GridAndFormLayoutsHoldALayout) {
    kvx_widget* window = KVXWIDGET("WINDOW", 0);
    kvx_gridLayout* grid = KVXGRIDLAYOUT("GRID", window);
    kvx_hboxLayout* cell = KVXHBOXLAYOUT("CELL", 0);
    EXPECT_EQ(cell->KvxAddMeToLayout(grid, {Value(1), Value(2)}), cell);
    ASSERT_NE(grid->itemAtPosition(1, 2), nullptr);
    EXPECT_EQ(grid->itemAtPosition(1, 2)->layout(), cell);
    kvx_hboxLayout* wide = KVXHBOXLAYOUT("WIDE", 0);
    wide->KvxAddMeToLayout(grid, {Value(3), Value(0), Value(1), Value(2)});
    EXPECT_EQ(grid->itemAtPosition(3, 1)->layout(), wide);  // spans two columns
    kvx_pushButton* button = KVXPUSHBUTTON("B", window);
    grid->KvxAddWidget(button, {Value(0), Value(4)});
    EXPECT_EQ(grid->itemAtPosition(0, 4)->widget(), button);
    EXPECT_EQ(grid->KvxInsertStretch(), grid);  // a grid has no stretch to insert
    EXPECT_EQ(grid->count(), 3);

    kvx_widget* page = KVXWIDGET("PAGE", 0);
    kvx_formLayout* form = KVXFORMLAYOUT("FORM", page);
    kvx_vboxLayout* rowLayout = KVXVBOXLAYOUT("ROWLAYOUT", 0);
    rowLayout->KvxAddMeToLayout(form);
    ASSERT_EQ(form->rowCount(), 1);
    ASSERT_NE(form->itemAt(0, QFormLayout::SpanningRole), nullptr);
    EXPECT_EQ(form->itemAt(0, QFormLayout::SpanningRole)->layout(), rowLayout);
    EXPECT_EQ(rowLayout->parent(), form);
    // The form's stretch call returns the form but adds no row, so the count stays at the one
    // spanning row.
    EXPECT_EQ(form->KvxInsertStretch(0, 5), form);
    EXPECT_EQ(form->rowCount(), 1);

    // A layout kind that cannot hold a layout: nothing.
    auto* stacked = new QStackedLayout(KVXWIDGET("STACKPAGE", 0));
    kvx_vboxLayout* lost = KVXVBOXLAYOUT("LOST", 0);
    lost->KvxAddMeToLayout(stacked);
    EXPECT_EQ(lost->parent(), nullptr);
    EXPECT_EQ(stacked->count(), 0);
    delete lost;
}

// The stretch call with no arguments appends a spacer with factor 0; (0, 4) inserts one at index 0
// with factor 4. KvxSetLayoutOf with no argument uses the parent widget, so it returns nullptr
// before the box is set on the window and the window afterwards.
TEST_F(ControlsTest, StretchesAndLayoutOfAWidget) {
    kvx_widget* window = KVXWIDGET("WINDOW", 0);
    kvx_vboxLayout* box = KVXVBOXLAYOUT("BOX", 0);
    box->KvxAddWidget(KVXPUSHBUTTON("B1", window));
    EXPECT_EQ(box->KvxInsertStretch(), box);
    ASSERT_EQ(box->count(), 2);
    EXPECT_NE(box->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(box->stretch(1), 0);
    box->KvxInsertStretch(0, 4);
    EXPECT_NE(box->itemAt(0)->spacerItem(), nullptr);
    EXPECT_EQ(box->stretch(0), 4);

    EXPECT_EQ(box->KvxSetLayoutOf(), nullptr);  // no widget and no parent
    EXPECT_EQ(box->KvxSetLayoutOf(window), window);
    EXPECT_EQ(window->layout(), box);
    EXPECT_EQ(box->KvxSetLayoutOf(), window);  // its parent now

    // A plain box layout runs top to bottom and has no parent, so it is deleted by hand. The
    // generic layout maker returns nullptr for a window.
    kvx_boxLayout* plain = KVXBOXLAYOUT("PLAIN", 0);
    EXPECT_EQ(plain->direction(), QBoxLayout::TopToBottom);
    delete plain;
    EXPECT_EQ(KVXLAYOUT("ABSTRACT", window), nullptr);
}
