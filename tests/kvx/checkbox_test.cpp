// Check box and radio button: values of the right and wrong kinds, the
// callbacks before and after the wake-up, a group of two radio buttons.
#include "kvx/source/kvx-checkbox.h"
#include "kvx/source/kvx-radiobutton.h"
#include "kvx/source/kvx-widget.h"
#include "tests/kvx/widget_test_support.h"

#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using platform::Array;
using platform::Value;

namespace {

// Registered at static initialization, so the application environment exists before the first
// test; gtest owns it.
const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_checkbox_tests"));

using kvxtest::Recorder;
using kvxtest::waitUntil;

class CheckBoxTest : public testing::Test {
protected:
    // Runs after every test, so each one starts with no top-level windows left from the last.
    void TearDown() override { kvxtest::deleteTopLevelWidgets(); }

    // The window is shown at a fixed geometry so that child widgets, and the clicks aimed at
    // points inside them, land at predictable screen positions.
    kvx_widget* window() {
        kvx_widget* w = KVXWIDGET("WINDOW", 0);
        w->setGeometry(100, 100, 300, 200);
        w->show();
        return w;
    }
};

}  // namespace

// Each case uses a fresh widget: it sets the start value, then sets the new one and compares the
// returned value. For the box, the expected value cast to Qt::CheckState must match the real state
// (0 unchecked, 1 partly, 2 checked). So anything rejected must leave the start state untouched on
// both sides.
TEST_F(CheckBoxTest, ValuesOfTheWrongKindLeaveTheStateAsItWas) {
    struct Case {
        const char* what;
        Value start;  // set first (0 to 2 for the box, a logical for the radio)
        Value set;
        Value expected;  // KvxValue afterwards
    };
    const Case boxCases[] = {
        {"2 checks", Value(0), Value(2), Value(2)},
        {"1 is partly checked", Value(0), Value(1), Value(1)},
        {"0 unchecks", Value(2), Value(0), Value(0)},
        {"3 is out of range", Value(0), Value(3), Value(0)},
        {"-1 is out of range", Value(2), Value(-1), Value(2)},
        {"1.5 is no state", Value(0), Value(1.5), Value(0)},
        {"true is no number", Value(0), Value(true), Value(0)},
        {"a text is no number", Value(2), Value("0"), Value(2)},
        {"no value", Value(2), Value(), Value(2)},
    };
    kvx_widget* w = window();
    for (const Case& c : boxCases) {
        SCOPED_TRACE(c.what);
        kvx_checkBox* box = KVXCHECKBOX("BOX", w);
        ASSERT_NE(box, nullptr);
        box->KvxValue(c.start);
        EXPECT_TRUE(box->KvxValue(c.set) == c.expected) << box->KvxValue().literal().toStdString();
        EXPECT_EQ(box->checkState(), static_cast<Qt::CheckState>(c.expected.toInt()));
        delete box;
    }
    const Case radioCases[] = {
        {"true checks", Value(false), Value(true), Value(true)},
        {"1 is no logical", Value(false), Value(1), Value(false)},
        {"a text is no logical", Value(false), Value("T"), Value(false)},
        {"false unchecks a lone button", Value(true), Value(false), Value(false)},
        {"0 is no logical", Value(true), Value(0), Value(true)},
    };
    for (const Case& c : radioCases) {
        SCOPED_TRACE(c.what);
        kvx_radioButton* radio = KVXRADIOBUTTON("RADIO", 0);
        ASSERT_NE(radio, nullptr);
        // With auto-exclusivity off, a lone checked button can be unchecked through code, which
        // the "false unchecks a lone button" case needs.
        radio->setAutoExclusive(false);
        radio->KvxValue(c.start);
        EXPECT_TRUE(radio->KvxValue(c.set) == c.expected) << radio->KvxValue().literal().toStdString();
        EXPECT_EQ(radio->isChecked(), c.expected.toBool());
        delete radio;
    }
}

// The setter returns the callback in force, so a non-callable leaves cb in place. State changes
// made before the wake-up are silent. Afterwards, each real change calls back once with the box
// and its new state, while setting the same state again calls nothing. After KvxDestroyer the
// callback reads as nil and changes are no longer recorded.
TEST_F(CheckBoxTest, CheckBoxCallsBackWithItsNewStateOnlyOnceAwake) {
    kvx_widget* w = window();
    kvx_checkBox* box = KVXCHECKBOX("BOX", w);
    box->setGeometry(10, 10, 150, 30);
    box->setText("Paid");
    box->show();
    Recorder rec;
    const Value cb = rec.callback();
    EXPECT_TRUE(box->KvxOnStateChanged(cb) == cb);
    EXPECT_TRUE(box->KvxOnStateChanged(Value("not a callable")) == cb);

    // Before the first pass of the event loop: checked, silently.
    EXPECT_TRUE(box->KvxValue(2) == Value(2));
    EXPECT_TRUE(rec.calls.empty());
    box->KvxValue(0);

    ASSERT_TRUE(waitUntil([&] { return box->KvxIsWakeUp(); }));
    EXPECT_TRUE(box->KvxValue(2) == Value(2));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_TRUE(rec.calls[0] == (Array{Value::object(box), Value(2)}));
    box->KvxValue(2);  // no change, no call
    EXPECT_EQ(rec.calls.size(), 1u);

    // As a person would: a click and the space bar.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 15));
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_TRUE(rec.calls[1] == (Array{Value::object(box), Value(0)}));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    ASSERT_EQ(rec.calls.size(), 3u);
    EXPECT_TRUE(rec.calls[2] == (Array{Value::object(box), Value(2)}));

    box->KvxDestroyer();
    EXPECT_TRUE(box->KvxOnStateChanged().isNil());
    box->KvxValue(0);
    EXPECT_EQ(rec.calls.size(), 3u);
}

// Both buttons share the window as parent, so auto-exclusivity ties them together: one click
// checks one and unchecks the other, giving two calls. Qt does not fix the order of the two
// toggles, so the expected pair is swapped when the second button's call comes first.
TEST_F(CheckBoxTest, RadioButtonsOfOneGroupEachCallBackWithTheirOwnWidget) {
    kvx_widget* w = window();
    kvx_radioButton* first = KVXRADIOBUTTON("FIRST", w);
    kvx_radioButton* second = KVXRADIOBUTTON("SECOND", w);
    first->setGeometry(10, 10, 150, 30);
    second->setGeometry(10, 50, 150, 30);
    first->show();
    second->show();
    // Each call records the widget received and its value at that moment.
    std::vector<std::pair<Value, Value>> calls;
    // The value is read inside the callback, so it records each button's state at the moment of
    // its own call, not after both toggles have finished.
    const Value cb = Value::block([&](const Array& a) {
        EXPECT_EQ(a.size(), 1u);  // the widget only, not the signal's logical
        auto* radio = a.empty() ? nullptr : a[0].objectAs<kvx_radioButton>();
        calls.emplace_back(a.empty() ? Value() : a[0], radio ? radio->KvxValue() : Value());
        return Value();
    });
    first->KvxOnToggled(cb);
    second->KvxOnToggled(cb);

    first->KvxValue(true);  // before the wake-up: silent
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(waitUntil([&] { return first->KvxIsWakeUp() && second->KvxIsWakeUp(); }));

    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(8, 15));
    EXPECT_TRUE(second->KvxValue() == Value(true));
    EXPECT_TRUE(first->KvxValue() == Value(false));
    ASSERT_EQ(calls.size(), 2u);
    std::vector<std::pair<Value, Value>> expected{{Value::object(first), Value(false)},
                                                  {Value::object(second), Value(true)}};
    if (calls[0].first == Value::object(second)) std::swap(expected[0], expected[1]);
    EXPECT_TRUE(calls[0] == expected[0]);
    EXPECT_TRUE(calls[1] == expected[1]);

    // KvxValue toggles too: both callbacks again.
    calls.clear();
    // Checking the first button through KvxValue toggles both buttons back, so each callback runs
    // once more.
    EXPECT_TRUE(first->KvxValue(true) == Value(true));
    EXPECT_EQ(calls.size(), 2u);
}
