// The input-field base through the text input: entry and exit checks and
// the navigation between fields, function keys, case letters, alignment,
// colours, the validator and the text callbacks. Driven by keys and mouse.
#include "tests/kvx/inputs_support.h"

#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-validator.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <algorithm>
#include <memory>

using namespace inputs_test;

namespace {

// Global gtest environment that prepares the one application object before the first test runs.
// argc and argv are static because QApplication keeps referring to them for as long as it lives.
class Environment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char arg0[] = "kvx_inputs_tests";
        static char* argv[] = {arg0, nullptr};
        // Must run before the QApplication is built, since the platform plugin is chosen at
        // construction. Only an empty variable is replaced, so a run can still ask for another
        // platform and show the windows.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt allows a single application object, so one that already exists is reused.
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        KVX_FRAMEWORK();
    }
};
// Registering at namespace scope makes the environment known before main starts tests; gtest owns
// the pointer. The variable exists only so that the call runs during static initialisation.
const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new Environment);

// Three text fields; the middle one's entry and exit checks answer what the
// test sets and count their calls.
struct Three : Form {
    // Layout order is F1, label, F2, F3. The label's "&Second" mnemonic with F2 as its buddy is
    // what lets Alt+S aim at F2. The checks read whenAnswer and validAnswer through pointers, so a
    // test can change the answers after construction.
    Three() {
        f1 = text("F1");
        label = add(new QLabel("&Second", window));
        f2 = text("F2");
        f3 = text("F3");
        label->setBuddy(f2);
        f2->KvxWhen(check(&whenCalls, &whenAnswer));
        f2->KvxValid(check(&validCalls, &validAnswer));
        f2->KvxValue(Value("middle"));
    }
    // Closing here deletes the window, and with it the callbacks that point at the counters below,
    // before these members are destroyed. Leaving it to ~Form would run too late.
    ~Three() { close(); }
    kvx_inputText *f1, *f2, *f3;
    QLabel* label;
    // Counted by the check() callbacks on F2 only; tests reset them before the action they
    // measure.
    int whenCalls = 0, validCalls = 0;
    // Both start true, so F2 accepts entry and exit until a test says otherwise.
    bool whenAnswer = true, validAnswer = true;
};

using Field = kvx_inputText* Three::*;

}  // namespace

using NavTest = InputTest;

// Where a field that refuses entry sends the focus, for each way of
// arriving at it.
TEST_F(NavTest, RefusingFieldPassesTheFocusOnInTheDirectionOfTravel) {
    // from is the field that holds the focus first, arrive moves towards F2 by one means, and
    // lands is the object name expected to end up with the focus.
    struct Case {
        const char* how;
        Field from;
        std::function<void(Three&)> arrive;
        const char* lands;
    };
    // The expected landing depends only on where the focus came from. Starting in F1 it goes on to
    // F3, and starting in F3 it goes back to F1, whether by key, mouse, shortcut or a program
    // request.
    const Case cases[] = {
        {"Tab", &Three::f1, [](Three&) { press(Qt::Key_Tab); }, "F3"},
        {"Enter", &Three::f1, [](Three&) { press(Qt::Key_Return); }, "F3"},
        {"keypad Enter", &Three::f1, [](Three&) { press(Qt::Key_Enter, Qt::KeypadModifier); }, "F3"},
        {"Down", &Three::f1, [](Three&) { press(Qt::Key_Down); }, "F3"},
        {"mouse click", &Three::f1, [](Three& t) { QTest::mouseClick(t.f2, Qt::LeftButton); }, "F3"},
        {"Backtab", &Three::f3, [](Three&) { press(Qt::Key_Backtab, Qt::ShiftModifier); }, "F1"},
        {"Up", &Three::f3, [](Three&) { press(Qt::Key_Up); }, "F1"},
        {"shortcut Alt+S", &Three::f3, [](Three&) { press(Qt::Key_S, Qt::AltModifier); }, "F1"},
        {"program request (KvxSetFocus)", &Three::f3, [](Three& t) { t.f2->KvxSetFocus(); }, "F1"},
        {"program request (menu bar reason)", &Three::f3,
         [](Three& t) { t.f2->setFocus(Qt::MenuBarFocusReason); }, "F1"},
        {"window activation", &Three::f2,
         [](Three& t) {
             // Starts in F2. Activating a second top-level window takes the focus away. F2 is then
             // made to refuse entry before the form is reactivated, so when the focus is restored
             // to F2 it must pass on to F1.
             auto* other = KVXWIDGET("OTHER", 0);
             other->show();
             activate(other);
             t.whenAnswer = false;
             activate(t.window);
         },
         "F1"},
        {"a popup closing", &Three::f2,
         [](Three& t) {
             // The menu pops up at F2's top-left corner and the test waits until Qt reports it as
             // the active popup. Only then does F2 start refusing, and Escape closes the menu so
             // that the focus returns to a refusing F2.
             auto* menu = new QMenu(t.window);
             menu->addAction("item");
             menu->popup(t.f2->mapToGlobal(QPoint(0, 0)));
             ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == menu; }));
             t.whenAnswer = false;
             QTest::keyClick(menu, Qt::Key_Escape);
         },
         "F1"},
    };
    // A fresh Three for each case, so focus, counters and answers never carry over from the
    // previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Three t;
        t.show();
        ASSERT_TRUE(enter(t.*c.from));
        // In the two cases that start in F2, enter() must get into F2, so its entry check answers
        // true there and is turned off inside arrive. In the others F2 refuses from the start. The
        // counters are reset afterwards so that a pass made by enter() is not counted.
        t.whenAnswer = c.from == &Three::f2;  // reached only to be left
        t.whenCalls = 0;
        t.validCalls = 0;
        c.arrive(t);
        // The window's focus widget: offscreen, a closing popup leaves no
        // window active.
        const auto lands = [&] { return t.window->focusWidget() ? t.window->focusWidget()->objectName() : QString(); };
        // Focus moves through posted events, so the test polls instead of checking once; on
        // failure the widget actually reached is printed.
        EXPECT_TRUE(waitUntil([&] { return lands() == c.lands; })) << lands().toStdString();
        // Exactly one entry check, the refused arrival at F2.
        EXPECT_EQ(t.whenCalls, 1);
        // The posted key ran the skipped field's exit check.
        EXPECT_EQ(t.validCalls, 1);
        t.close();
    }
}

// The Tab posted to skip a field runs its exit check: one that fails holds
// the focus in the field, with its text selected.
TEST_F(NavTest, SkipHeldByTheSkippedFieldsExitCheck) {
    // Entry is refused and the exit check also fails, the combination in which the pass-on Tab
    // cannot leave.
    Three t;
    t.show();
    ASSERT_TRUE(enter(t.f1));
    t.whenAnswer = false;
    t.validAnswer = false;
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "F2");
    EXPECT_EQ(t.whenCalls, 1);
    EXPECT_EQ(t.validCalls, 1);
    // The whole text is selected, so the next keystroke replaces the refused value.
    EXPECT_EQ(t.f2->selectedText(), "middle");
}

// Enter on F2 with each combination of passing exit check and KvxReturnNext.
TEST_F(NavTest, EnterRunsTheExitCheckOnceThenTheReturnCallbackAndMovesOn) {
    struct Case {
        bool passes;
        bool returnNext;
        const char* lands;
        int returnCalls;
    };
    // Traced: a passing check with returnNext goes to F3 and calls the return callback once. A
    // passing check without it stays in F2 but still calls the callback. A failing check stays in
    // F2 and skips the callback in both cases.
    const Case cases[] = {{true, true, "F3", 1}, {true, false, "F2", 1}, {false, true, "F2", 0}, {false, false, "F2", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "passes " << c.passes << " returnNext " << c.returnNext);
        int returnCalls = 0, returnPressed = 0;
        Three t;
        // The return callback gets the field itself as its first argument.
        t.f2->KvxOnReturnPressed(block([&](const Array& a) {
            ++returnCalls;
            EXPECT_EQ(a.at(0).objectAs<kvx_inputText>(), t.f2);
        }));
        // Counts Qt's own returnPressed signal, separately from the framework's return callback.
        QObject::connect(t.f2, &QLineEdit::returnPressed, [&] { ++returnPressed; });
        // The setter answers the value it stored.
        EXPECT_EQ(t.f2->KvxReturnNext(c.returnNext), c.returnNext);
        t.show();
        ASSERT_TRUE(enter(t.f2));
        // Entering may select the text, so it is cleared first. Any selection seen afterwards then
        // comes from the failing check.
        t.f2->deselect();
        t.validAnswer = c.passes;
        press(Qt::Key_Return);
        EXPECT_EQ(focusName(), c.lands);
        // One exit check per Enter, even when the Enter also moves on to F3.
        EXPECT_EQ(t.validCalls, 1);
        EXPECT_EQ(returnCalls, c.returnCalls);
        // A failing check selects the text and consumes the key; a passing
        // one lets it through to the line edit.
        EXPECT_EQ(returnPressed, c.passes ? 1 : 0);
        if (!c.passes) {
            EXPECT_EQ(t.f2->selectedText(), "middle");
        }
        t.close();
    }
}

// Up and Down behave like Backtab and Tab: the check runs once, and a failure keeps F2 with its
// text selected.
TEST_F(NavTest, UpAndDownRunTheExitCheckOnTheirPostedKeys) {
    struct Case {
        int key;
        bool passes;
        const char* lands;
    };
    const Case cases[] = {{Qt::Key_Up, true, "F1"}, {Qt::Key_Down, true, "F3"}, {Qt::Key_Up, false, "F2"},
                          {Qt::Key_Down, false, "F2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " passes " << c.passes);
        Three t;
        t.show();
        ASSERT_TRUE(enter(t.f2));
        // Same reason as in the Enter test: any selection afterwards must be the failing check's.
        t.f2->deselect();
        t.validAnswer = c.passes;
        press(c.key);
        EXPECT_EQ(focusName(), c.lands);
        EXPECT_EQ(t.validCalls, 1);
        if (!c.passes) {
            EXPECT_EQ(t.f2->selectedText(), "middle");
        }
        t.close();
    }
}

// With a Tab callback the field keeps the focus on Tab, Backtab and the Tab
// that Enter posts; the callback runs after the exit check passed.
TEST_F(NavTest, TabCallbackKeepsTheFocus) {
    int tabs = 0;
    Three t;
    t.f2->KvxOnTabPressed(block([&](const Array& a) {
        ++tabs;
        EXPECT_EQ(a.at(0).objectAs<kvx_inputText>(), t.f2);
    }));
    t.show();
    ASSERT_TRUE(enter(t.f2));
    // Tab, Backtab and Enter each reach the Tab callback once, giving three calls in total.
    press(Qt::Key_Tab);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Return);
    EXPECT_EQ(focusName(), "F2");
    EXPECT_EQ(tabs, 3);
    EXPECT_EQ(t.validCalls, 3);  // Enter's own check; its Tab passes unchecked
    // With the exit check now failing, a Tab never reaches the callback, so tabs stays at 3.
    t.validAnswer = false;
    press(Qt::Key_Tab);
    EXPECT_EQ(tabs, 3);
}

// A mouse click elsewhere leaves a field whose exit check fails, unless the
// check is hard: then the focus comes back with the text selected.
TEST_F(NavTest, MouseExitAndHardPostValid) {
    // Runs the same clicks once with a soft exit check and once with a hard one.
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard);
        Three t;
        EXPECT_EQ(t.f2->KvxHardPostValid(hard), hard);
        t.show();
        ASSERT_TRUE(enter(t.f2));
        t.f2->deselect();
        t.validAnswer = false;
        QTest::mouseClick(t.f3, Qt::LeftButton);
        // Traced: a soft check is not run at all on a mouse exit (zero calls) and the focus
        // reaches F3. A hard check runs once, fails, and brings the focus back to F2.
        EXPECT_TRUE(waitUntil([&] { return focusName() == (hard ? "F2" : "F3"); })) << focusName().toStdString();
        EXPECT_EQ(t.validCalls, hard ? 1 : 0);
        if (hard) {
            EXPECT_EQ(t.f2->selectedText(), "middle");
        }
        // Leaving by a passing check goes through.
        t.validAnswer = true;
        // The check now passes, so in both modes a click on F1 takes the focus there.
        QTest::mouseClick(t.f1, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return focusName() == "F1"; }));
        t.close();
    }
}

// ---------------------------------------------------------------- function keys

TEST_F(InputTest, FunctionKeysMatchTheExactModifiers) {
    // Declared before the Form so that it outlives the window whose callbacks write to it.
    std::vector<QString> fired;
    Form f;
    kvx_inputText* field = f.text("FIELD");
    // Each callback records its name and checks that it received the field. The name is captured
    // by value because named() returns before the key is pressed.
    const auto named = [&](const QString& name) {
        return block([&fired, name, field](const Array& a) {
            EXPECT_EQ(a.at(0).objectAs<kvx_inputText>(), field);
            fired.push_back(name);
        });
    };
    // Before the wake-up function keys are silent.
    field->KvxSetFunctionKey(Qt::Key_F2, 0, named("F2"));
    // Sent straight to the field, since nothing has the focus before show().
    QTest::keyClick(field, Qt::Key_F2);
    EXPECT_TRUE(fired.empty());
    f.show();
    ASSERT_TRUE(enter(field));

    field->KvxSetFunctionKey(Qt::Key_F2, Qt::ShiftModifier, named("Shift+F2"));
    field->KvxSetFunctionKey(Qt::Key_5, Qt::KeypadModifier, named("keypad 5"));
    field->KvxSetFunctionKey(Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier, named("Ctrl+Shift+F3"));
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* fires;  // "" for none
    };
    // Modifiers must match exactly. Ctrl+F2 matches neither F2 nor Shift+F2, a plain 5 is not
    // keypad 5, and Ctrl+F3 is not Ctrl+Shift+F3.
    const Case cases[] = {
        {Qt::Key_F2, Qt::NoModifier, "F2"},
        {Qt::Key_F2, Qt::ShiftModifier, "Shift+F2"},
        {Qt::Key_F2, Qt::ControlModifier, ""},
        {Qt::Key_5, Qt::KeypadModifier, "keypad 5"},
        {Qt::Key_5, Qt::NoModifier, ""},
        {Qt::Key_F3, Qt::ControlModifier, ""},
        {Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+F3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << int(c.modifiers));
        fired.clear();
        // Clears text left over from keys that reached the line edit in earlier cases.
        field->clear();
        press(c.key, c.modifiers);
        EXPECT_EQ(fired.empty() ? QString() : fired.front(), QString(c.fires));
        // A single press fires at most one binding.
        EXPECT_LE(fired.size(), 1u);
    }
    // A bound key is consumed: the keypad 5 did not reach the text, the
    // plain 5 did.
    field->clear();
    press(Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(field->text(), "");
    press(Qt::Key_5);
    EXPECT_EQ(field->text(), "5");
}

TEST_F(InputTest, FunctionKeyTable) {
    int calls = 0;
    Form f;
    kvx_inputText* field = f.text("FIELD");
    f.show();
    ASSERT_TRUE(enter(field));
    const Value cb = block([&](const Array&) { ++calls; });
    const Value other = block([&](const Array&) { calls += 10; });

    // A setter call answers the previous entry, nil when the key had none. Traced: nil, then the
    // read gives cb, then replacing with other answers cb.
    EXPECT_TRUE(field->KvxSetFunctionKey(Qt::Key_A, 0, cb).isNil());
    EXPECT_EQ(field->KvxSetFunctionKey(Qt::Key_A, 0), cb);  // two arguments only read
    EXPECT_EQ(field->KvxSetFunctionKey(Qt::Key_A, 0, other), cb);
    // Only the newest callback runs, adding 10 and not 1, and the bound key leaves no character in
    // the text.
    press(Qt::Key_A);
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(field->text(), "");
    // A third argument of another kind changes nothing.
    EXPECT_EQ(field->KvxSetFunctionKey(Qt::Key_A, 0, Value(3)), other);
    EXPECT_EQ(field->KvxSetFunctionKey(Qt::Key_A, 0), other);
    // No value removes the entry; the key reaches the text again.
    EXPECT_EQ(field->KvxSetFunctionKey(Qt::Key_A, 0, Value()), other);
    EXPECT_TRUE(field->KvxSetFunctionKey(Qt::Key_A, 0).isNil());
    press(Qt::Key_A);
    EXPECT_EQ(field->text(), "a");
    // No value for a key without entry appends an inert entry, which does
    // not consume its key.
    EXPECT_TRUE(field->KvxSetFunctionKey(Qt::Key_B, 0, Value()).isNil());
    press(Qt::Key_B);
    EXPECT_EQ(field->text(), "ab");

    // KvxClearFunctionKey with a key removes that entry alone, so D still answers cb. Called
    // without arguments it removes every entry; both calls answer true.
    field->KvxSetFunctionKey(Qt::Key_C, 0, cb);
    field->KvxSetFunctionKey(Qt::Key_D, 0, cb);
    EXPECT_TRUE(field->KvxClearFunctionKey(Qt::Key_C, 0));
    EXPECT_TRUE(field->KvxSetFunctionKey(Qt::Key_C, 0).isNil());
    EXPECT_EQ(field->KvxSetFunctionKey(Qt::Key_D, 0), cb);
    EXPECT_TRUE(field->KvxClearFunctionKey());
    EXPECT_TRUE(field->KvxSetFunctionKey(Qt::Key_D, 0).isNil());
}

// ---------------------------------------------------------------- text, case and alignment

TEST_F(InputTest, CaseLettersOfTypedAndAssignedText) {
    // Mode 0 leaves letters as typed, 1 makes them capitals and 2 makes them small.
    struct Case {
        int mode;
        const char* typed;
        const char* shown;
    };
    // One character for one: ß has no single capital.
    const Case cases[] = {{0, "aBc", "aBc"}, {1, "aBc", "ABC"}, {2, "aBc", "abc"}, {1, "straße è", "STRAßE È"},
                          {2, "STRAßE È", "straße è"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Form f;
        kvx_inputText* field = f.text("FIELD");
        // Setting the mode answers the mode now in force.
        EXPECT_EQ(field->KvxCaseLetter(c.mode), c.mode);
        EXPECT_EQ(field->KvxCaseLetter(3), c.mode);  // out of range: unchanged
        f.show();
        ASSERT_TRUE(enter(field));
        // Non-ASCII letters arrive as text with no key code, so the conversion has to work on the
        // event text.
        type(c.typed);
        EXPECT_EQ(field->text(), c.shown);
        // Assigning a value goes through the same conversion, and the call answers the converted
        // text.
        EXPECT_EQ(field->KvxValue(Value(QString(c.typed))), Value(QString(c.shown)));
        f.close();
    }
}

// KvxValue accepts only texts. Traced: "hello" is stored, then the number and the date are ignored
// and the call still answers "hello".
TEST_F(InputTest, TextValueTakesTextsOnly) {
    Form f;
    kvx_inputText* field = f.text("FIELD");
    EXPECT_EQ(field->KvxValue(Value("hello")), Value("hello"));
    EXPECT_EQ(field->KvxValue(Value(12)), Value("hello"));
    EXPECT_EQ(field->KvxValue(Value(platform::Date::fromYmd(2024, 3, 15))), Value("hello"));

    // The cursor goes to 0 after every assignment with KvxCursorToInit(true),
    // and after a blank text always.
    field->KvxValue(Value("abc"));
    // A plain assignment leaves the cursor at the end of the text, here 3.
    EXPECT_EQ(field->cursorPosition(), 3);
    field->KvxValue(Value("   "));
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_TRUE(field->KvxCursorToInit(true));
    field->KvxValue(Value("abcdef"));
    EXPECT_EQ(field->cursorPosition(), 0);
    field->setCursorPosition(4);
    // The call without argument answers the current setting and, as the next check shows, also
    // moves the cursor to 0.
    EXPECT_TRUE(field->KvxCursorToInit());
    EXPECT_EQ(field->cursorPosition(), 0);

    // A Qt input mask through KvxInputMask.
    EXPECT_EQ(field->KvxInputMask(">Aaaaaaaa"), ">Aaaaaaaa");
    EXPECT_EQ(field->inputMask(), ">Aaaaaaaa");
    f.show();
    ASSERT_TRUE(enter(field));
    field->clear();
    // The cursor starts at the first mask position, so typing fills the mask from the start.
    field->home(false);
    type("rossi");
    EXPECT_EQ(field->text(), "ROSSI");
}

TEST_F(InputTest, AlignAndEchoMode) {
    struct Case {
        int start;
        int argument;
        int answer;
        int after;
    };
    const int vcentre = Qt::AlignVCenter;
    // Arguments are Qt's horizontal flags: 2 gives right and 4 gives centre. The vertical bits and
    // AlignAbsolute are kept, and AlignAbsolute appears in the answer too. 9 and 0 are refused:
    // the answer is the current horizontal part, 1, and nothing changes.
    const Case cases[] = {
        {Qt::AlignLeft | vcentre, 2, 2, Qt::AlignRight | vcentre},
        {Qt::AlignRight | vcentre, 2, 2, Qt::AlignRight | vcentre},
        {Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop, 4, 4 | Qt::AlignAbsolute,
         Qt::AlignHCenter | Qt::AlignAbsolute | Qt::AlignTop},
        {Qt::AlignLeft | vcentre, 9, 1, Qt::AlignLeft | vcentre},
        {Qt::AlignLeft | vcentre, 0, 1, Qt::AlignLeft | vcentre},
    };
    Form f;
    kvx_inputText* field = f.text("FIELD");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        field->setAlignment(Qt::Alignment(c.start));
        EXPECT_EQ(field->KvxAlign(c.argument), c.answer);
        EXPECT_EQ(int(field->alignment()), c.after);
    }
    // Mode 2 is QLineEdit::Password. The out-of-range 4 answers 2 and leaves the mode as it was.
    EXPECT_EQ(field->KvxEchoMode(2), 2);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->KvxEchoMode(4), 2);
}

TEST_F(InputTest, ColoursFollowTheEnabledState) {
    kvx_main* app = KVX_FRAMEWORK();
    // These properties belong to the framework object shared by every test, so they are saved here
    // and restored at the end. A failing EXPECT does not return, so the restore always runs.
    const Value savedActive = app->KvxProperty("InputActiveColor");
    const Value savedDisabled = app->KvxProperty("InputDisabledColor");
    // With no active colour the field keeps Qt's default palette, compared at 623 with that of a
    // plain QLineEdit.
    app->KvxProperty("InputActiveColor", Value());
    // A pair of RGB lists, the first for text and the second for the base, as the checks at 621
    // and 622 read them.
    app->KvxProperty("InputDisabledColor", Value::list({Value::list({48, 47, 45}), Value::list({204, 255, 102})}));

    Form f;
    kvx_inputText* field = f.text("FIELD");
    kvx_inputNumeric* number = f.numeric("NUMBER");
    const QPalette qtPalette = QLineEdit().palette();
    number->setEnabled(false);
    f.show();
    EXPECT_EQ(number->palette().color(QPalette::Disabled, QPalette::Text), QColor(48, 47, 45));
    EXPECT_EQ(number->palette().color(QPalette::Disabled, QPalette::Base), QColor(204, 255, 102));
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Base), qtPalette.color(QPalette::Active, QPalette::Base));

    app->KvxProperty("InputActiveColor", Value::list({Value::list({1, 2, 3}), Value::list({250, 250, 200})}));
    // Disabling and re-enabling makes the field apply the active colour set just above.
    field->setEnabled(false);
    field->setEnabled(true);
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Text), QColor(1, 2, 3));
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Base), QColor(250, 250, 200));

    app->KvxProperty("InputActiveColor", savedActive);
    app->KvxProperty("InputDisabledColor", savedDisabled);
}

// ---------------------------------------------------------------- validator and text callbacks

TEST_F(InputTest, ValidatorCallbackGetsTextAndPositionByReference) {
    std::vector<QString> seen;
    Form f;
    kvx_inputText* field = f.text("FIELD");
    // Capitals mode, so the validator below only ever sees converted text.
    field->KvxCaseLetter(1);
    // Refuses a fourth character; turns "X" into "XY" with the cursor after it.
    field->KvxValidator(Value::block([&](const Array& a) {
        const QString text = kvx::fromRef(a.at(0)).toText();
        seen.push_back(text);
        if (text.size() > 3) return Value(false);
        if (text.endsWith('X')) {
            (*a.at(0).listPtr())[0] = Value(text + "Y");
            (*a.at(1).listPtr())[0] = Value(text.size() + 1);
        }
        return Value("anything but false");
    }));
    f.show();
    ASSERT_TRUE(enter(field));
    // Traced: 'a' becomes "A" and is accepted. 'x' becomes "AX", which ends in X, so the callback
    // rewrites it to "AXY" with the cursor at 3.
    type("ax");
    EXPECT_EQ(field->text(), "AXY");
    EXPECT_EQ(field->cursorPosition(), 3);
    // The case is converted before the callback sees the text.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "AX"), seen.end());
    for (const QString& s : seen) EXPECT_EQ(s, s.toUpper());
    // "AXYB" has four characters and is refused, so the text stays "AXY".
    type("b");
    EXPECT_EQ(field->text(), "AXY");
}

// Qt asks for a fix-up of a text the validator refuses when editing ends.
TEST_F(InputTest, FixupCallbackMendsTheTextOnEnter) {
    int fixups = 0;
    Form f;
    kvx_inputText* field = f.text("FIELD");
    // Accepts three characters at most, so the assigned "abcdef" is not acceptable when editing
    // ends.
    field->KvxValidator(
        Value::block([](const Array& a) { return Value(kvx::fromRef(a.at(0)).toText().size() <= 3); }));
    field->KvxFixup(Value::block([&](const Array& a) {
        ++fixups;
        (*a.at(0).listPtr())[0] = Value(kvx::fromRef(a.at(0)).toText().left(3));
        return Value();
    }));
    field->KvxValue(Value("abcdef"));
    f.show();
    ASSERT_TRUE(enter(field));
    // Traced: Return on "abcdef" leads to a fix-up, which cuts the text to "abc"; that text passes
    // and is kept.
    press(Qt::Key_Return);
    EXPECT_EQ(fixups, 1);
    EXPECT_EQ(field->text(), "abc");
}

TEST_F(InputTest, TextCallbacksWaitForTheWakeUp) {
    std::vector<QString> changed, edited;
    Form f;
    kvx_inputText* field = f.text("FIELD");
    field->KvxOnTextChanged(block([&](const Array& a) {
        EXPECT_EQ(a.at(0).objectAs<kvx_inputText>(), field);
        changed.push_back(a.at(1).toText());
    }));
    field->KvxOnTextEdited(block([&](const Array& a) { edited.push_back(a.at(1).toText()); }));
    // Before the wake-up no text callback runs, not even for an assignment.
    field->KvxValue(Value("before"));
    EXPECT_TRUE(changed.empty());
    f.show();
    // After show() an assignment reports a change but not an edit. Typing reports both, with the
    // new text as the second argument.
    field->KvxValue(Value("set"));
    EXPECT_EQ(changed, std::vector<QString>{"set"});
    EXPECT_TRUE(edited.empty());
    ASSERT_TRUE(enter(field));
    field->end(false);
    type("!");
    EXPECT_EQ(changed.back(), "set!");
    EXPECT_EQ(edited, std::vector<QString>{"set!"});
}

TEST_F(InputTest, DestroyerDropsTheCallbacksAndKeys) {
    int focusIns = 0, tabs = 0, keys = 0;
    Three t;
    t.f2->KvxOnFocusIn(block([&](const Array&) { ++focusIns; }));
    t.f2->KvxOnTabPressed(block([&](const Array&) { ++tabs; }));
    t.f2->KvxSetFunctionKey(Qt::Key_F2, 0, block([&](const Array&) { ++keys; }));
    t.f2->KvxValidator(Value::block([](const Array&) { return Value(false); }));
    t.show();
    // KvxDestroyer answers nil. Afterwards every callback getter and the F2 binding answer nil as
    // well.
    EXPECT_TRUE(t.f2->KvxDestroyer().isNil());
    for (const Value& v : {t.f2->KvxWhen(), t.f2->KvxValid(), t.f2->KvxOnFocusIn(), t.f2->KvxOnTabPressed(),
                           t.f2->KvxOnReturnPressed(), t.f2->KvxOnTextChanged(), t.f2->KvxOnTextEdited(),
                           t.f2->KvxValidator(), t.f2->KvxFixup()})
        EXPECT_TRUE(v.isNil());
    EXPECT_TRUE(t.f2->KvxSetFunctionKey(Qt::Key_F2, 0).isNil());
    // Only the line edit's own behaviour is left.
    t.whenAnswer = false;
    ASSERT_TRUE(enter(t.f2));
    // F2 is no longer consumed, the refusing validator no longer blocks 'x', and Tab moves on
    // without any callback.
    press(Qt::Key_F2);
    type("x");
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "F3");
    EXPECT_EQ(focusIns + tabs + keys + t.whenCalls + t.validCalls, 0);
    EXPECT_EQ(t.f2->text(), "middlex");
}

TEST_F(InputTest, ClassNamesAndConstruction) {
    Form f;
    // A lower-case name comes back in capitals. An empty name is replaced by a generated one
    // beginning with "KVX_".
    kvx_inputText* field = f.text("name1");
    kvx_inputNumeric* number = f.numeric("");
    EXPECT_EQ(field->objectName(), "NAME1");
    EXPECT_EQ(field->className(), "KVX_INPUTTEXT");
    EXPECT_TRUE(number->objectName().startsWith("KVX_"));
    // isDerivedFrom matches names in capitals along the class chain, including Qt's own classes.
    for (const char* name : {"KVX_INPUTNUMERIC", "KVX_ABSTRACT007", "KVX_QOBJ", "QLINEEDIT", "QWIDGET"})
        EXPECT_TRUE(number->isDerivedFrom(name)) << name;
    EXPECT_FALSE(field->isDerivedFrom("KVX_INPUTNUMERIC"));
    // The field carries a kvx::CallbackValidator even though no validator callback has been set.
    EXPECT_NE(dynamic_cast<const kvx::CallbackValidator*>(field->KvxQvalidator()), nullptr);
    // Lookup by the name as written in lower case still finds the field.
    EXPECT_EQ(f.window->KvxChildGet("name1"), field);
}

// A callback deletes its own window while the field's handler runs (a form
// closed from a check, a box in between): nothing is touched afterwards.
TEST_F(NavTest, CallbackDeletesItsWindow) {
    enum class Where { When, Valid, FocusIn, Return, TabCallback, FunctionKey };
    struct Case {
        const char* what;
        Where where;
        int key;
    };
    const Case cases[] = {
        {"entry check", Where::When, Qt::Key_Tab},       {"exit check", Where::Valid, Qt::Key_Tab},
        {"exit check on Enter", Where::Valid, Qt::Key_Return},
        {"focus-in callback", Where::FocusIn, Qt::Key_Tab},
        {"return callback", Where::Return, Qt::Key_Return},
        {"tab callback", Where::TabCallback, Qt::Key_Tab},
        {"function key", Where::FunctionKey, Qt::Key_F2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool ran = false;
        // Form's guard is a QPointer, so when this case's deletion has already happened, t's
        // close() finds it null and deletes nothing.
        Three t;
        // Captured by value. It becomes null when the window is deleted, so the callback and the
        // final wait never touch freed memory.
        QPointer<QWidget> window(t.window);
        // BoxAnswer is built before MSGINFO so that its timers answer the real box while it
        // blocks. The window is deleted from inside the field's handler, and false is what the
        // check cases need as a refusal.
        const Value closeForm = Value::block([&, window](const Array&) {
            ran = true;
            BoxAnswer answer;
            MSGINFO(Value("Closing"));
            KVX_DELETE(window.data());
            return Value(false);
        });
        switch (c.where) {
        case Where::When: t.f2->KvxWhen(closeForm); break;
        case Where::Valid: t.f2->KvxValid(closeForm); break;
        case Where::FocusIn: t.f2->KvxOnFocusIn(closeForm); break;
        case Where::Return: t.f2->KvxOnReturnPressed(closeForm); break;
        case Where::TabCallback: t.f2->KvxOnTabPressed(closeForm); break;
        case Where::FunctionKey: t.f2->KvxSetFunctionKey(Qt::Key_F2, 0, closeForm); break;
        }
        t.show();
        // The entry check and the focus-in callback run on arrival at F2, so those cases start in
        // F1 and Tab into F2. The others start in F2 itself.
        const bool arriving = c.where == Where::When || c.where == Where::FocusIn;
        ASSERT_TRUE(enter(arriving ? t.f1 : t.f2));
        press(c.key);
        EXPECT_TRUE(ran);
        // Polls until the window is gone instead of checking once.
        EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
    }
}
