// The numeric input: its mask language, the shown and edit faces in both
// separator styles, typed text accepted or refused, the settings that keep
// the value, and the focus cases around callbacks and message boxes.
#include "tests/kvx/inputs_support.h"

#include "tests/kvx/locale_switch.h"

#include "kvx/source/kvx-abstractwin.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-validator.h"
#include "platform/decimal.h"

#include <QDialog>
#include <QLocale>
#include <algorithm>
#include <vector>

using namespace inputs_test;
using platform::Decimal;
using platform::Number;

namespace {

Value number(const char* text) { return Value(Number(*Decimal::parse(text))); }

using kvxtest::LocaleSwitch;

// A numeric field between two text fields.
struct Row : Form {
    Row() {
        before = text("BEFORE");
        field = numeric("AMOUNT");
        after = text("AFTER");
    }
    kvx_inputText* before;
    kvx_inputNumeric* field;
    kvx_inputText* after;
};

bool rightAligned(const QLineEdit* e) { return (e->alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignRight; }
bool leftAligned(const QLineEdit* e) { return (e->alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignLeft; }

}  // namespace

using NumericTest = InputTest;

TEST_F(NumericTest, NewFieldShowsZeroRightAligned) {
    Form f;
    kvx_inputNumeric* field = f.numeric("N");
    EXPECT_EQ(field->text(), "0");
    EXPECT_TRUE(rightAligned(field));
    EXPECT_EQ(field->KvxValue(), Value(0));
    EXPECT_EQ(field->KvxFormat(), "A");
    EXPECT_EQ(field->KvxIntegers(), -1);
    EXPECT_EQ(field->KvxDecimals(), -1);
    EXPECT_FALSE(field->KvxThousands());
    EXPECT_TRUE(field->inputMask().isEmpty());
}

TEST_F(NumericTest, SeparatorStyleComesFromTheLocale) {
    {
        LocaleSwitch italian(QLocale::Italian, QLocale::Italy);
        Form f;
        kvx_inputNumeric* field = f.numeric("N");
        EXPECT_EQ(field->KvxFormat(), "E");
        field->KvxValue(number("1234.5"));
        EXPECT_EQ(field->text(), "1234,5");
        field->KvxFormat("a");
        EXPECT_EQ(field->text(), "1234.5");
        EXPECT_EQ(field->KvxMaskAsLang(), field);
        EXPECT_EQ(field->KvxFormat(), "E");
        EXPECT_EQ(field->text(), "1234,5");
        f.close();
    }
    Form f;
    EXPECT_EQ(f.numeric("N")->KvxFormat(), "A");
}

TEST_F(NumericTest, MaskLanguage) {
    struct Case {
        const char* mask;
        int integers;
        int decimals;
        bool thousands;
        const char* format;
        const char* stored;
    };
    const Case cases[] = {
        {"999", 3, 0, false, "A", "999"},
        {"9,999", 4, 0, true, "A", "9,999"},
        {"999,999", 6, 0, true, "A", "999,999"},
        {"99,999,999", 8, 0, true, "A", "99,999,999"},
        {"99,999.99", 5, 2, true, "A", "99,999.99"},
        {"E999", 3, 0, false, "E", "E999"},
        {"  e 9.99 x", 1, 2, false, "E", "E9.99"},
        {".99", 1, 2, false, "A", ".99"},
        {"@R 999", 3, 0, false, "A", "999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        Form f;
        kvx_inputNumeric* field = f.numeric("N");
        EXPECT_EQ(field->KvxInputMask(c.mask), c.stored);
        EXPECT_EQ(field->KvxIntegers(), c.integers);
        EXPECT_EQ(field->KvxDecimals(), c.decimals);
        EXPECT_EQ(field->KvxThousands(), c.thousands);
        EXPECT_EQ(field->KvxFormat(), c.format);
        EXPECT_TRUE(field->inputMask().isEmpty());  // only the validator restricts typing
        f.close();
    }
    // A mask with nothing of the language changes nothing; an empty one
    // resets the counts and keeps the stored text.
    Form f;
    kvx_inputNumeric* field = f.numeric("N");
    field->KvxInputMask("E99,999.99");
    EXPECT_EQ(field->KvxInputMask("xyz"), "E99,999.99");
    EXPECT_EQ(field->KvxIntegers(), 5);
    EXPECT_EQ(field->KvxInputMask("   "), "E99,999.99");
    EXPECT_EQ(field->KvxIntegers(), -1);
    EXPECT_EQ(field->KvxDecimals(), -1);
    EXPECT_FALSE(field->KvxThousands());
    EXPECT_EQ(field->KvxFormat(), "E");
}

TEST_F(NumericTest, ShownTextInBothStyles) {
    struct Case {
        const char* mask;  // "" for none
        Value value;
        const char* shown;
    };
    const Case cases[] = {
        {"", Value(7), "7"},
        {"", number("1.50"), "1.50"},
        {"", number("-12.5"), "-12.5"},
        {"", number("0.25"), "0.25"},
        {"99,999.99", number("1234.5"), "1,234.50"},
        {"99,999.99", Value(3), "3.00"},
        {"99,999.99", number("1.005"), "1.01"},
        {"99,999.99", number("-1.005"), "-1.01"},
        {"99,999.99", number("2.675"), "2.68"},
        {"99,999.99", number("-1234.5"), "-1,234.50"},
        {"99,999.99", number("99999.994"), "99,999.99"},
        {"99,999.99", number("99999.995"), "*********"},
        {"99,999.99", number("-9999.5"), "-9,999.50"},
        {"99,999.99", number("-99999"), "*********"},
        {"999", Value(12345), "***"},
        {"999", Value(-99), "-99"},
        {"999", Value(-999), "***"},
        {"999", number("12.5"), "13"},
        {"9,999", Value(999), "999"},
        {"99,999,999", Value(12345678), "12,345,678"},
        {"99,999,999", Value(-1234567), "-1,234,567"},
    };
    for (const char* style : {"A", "E"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << style << " " << c.mask << " " << c.value.literal().toStdString());
            Form f;
            kvx_inputNumeric* field = f.numeric("N");
            field->KvxInputMask(c.mask);
            field->KvxFormat(style);
            field->KvxValue(c.value);
            QString expected = c.shown;
            if (QString(style) == "E") {
                for (QChar& ch : expected) ch = ch == '.' ? ',' : ch == ',' ? '.' : ch;
            }
            EXPECT_EQ(field->text(), expected);
            EXPECT_TRUE(rightAligned(field));
            f.close();
        }
    }
}

TEST_F(NumericTest, SettingsKeepTheValue) {
    Form f;
    kvx_inputNumeric* field = f.numeric("N");
    field->KvxInputMask("99,999.99");
    field->KvxValue(number("1234.5"));
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* shown;
    };
    const Step steps[] = {
        {"decimals 1", [&] { EXPECT_EQ(field->KvxDecimals(1), 1); }, "1,234.5"},
        {"decimals -2 ignored", [&] { EXPECT_EQ(field->KvxDecimals(-2), 1); }, "1,234.5"},
        {"no grouping", [&] { EXPECT_FALSE(field->KvxThousands(false)); }, "1234.5"},
        {"style E", [&] { EXPECT_EQ(field->KvxFormat("e"), "E"); }, "1234,5"},
        {"style X ignored", [&] { EXPECT_EQ(field->KvxFormat("X"), "E"); }, "1234,5"},
        {"integers 0 stored as 1", [&] { EXPECT_EQ(field->KvxIntegers(0), 1); }, "***"},
        {"integers as needed", [&] { EXPECT_EQ(field->KvxIntegers(-1), -1); }, "1234,5"},
        {"decimals 0", [&] { EXPECT_EQ(field->KvxDecimals(0), 0); }, "1235"},
        {"mask 9,999.99 style A", [&] { EXPECT_EQ(field->KvxInputMask("A9,999.99"), "A9,999.99"); }, "1,235.00"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(field->text(), s.shown);
    }
    // A text is no value for a numeric field.
    EXPECT_EQ(field->KvxValue(Value("12")), Value(1235));
    EXPECT_EQ(field->text(), "1,235.00");
}

// Typing into an emptied field: what each keystroke leaves.
TEST_F(NumericTest, TypedTextAcceptedOrRefused) {
    struct Case {
        const char* mask;
        const char* typed;
        const char* text;
        int cursor;
        const char* value;
    };
    const Case cases[] = {
        {"99999", "12345", "12345", 5, "12345"},
        {"99999", "-12345", "-1234", 5, "-1234"},
        {"999", "1.5", "15", 2, "15"},
        {"99,999.99", "1,2", "12", 2, "12"},
        {"99,999.99", "1.2.3", "1.23", 4, "1.23"},
        {"99,999.99", "1.234", "1.23", 4, "1.23"},
        {"99,999.99", "12a", "12", 2, "12"},
        {"99,999.99", "1-2", "12", 2, "12"},
        {"99,999.99", "+1", "+1", 2, "1"},
        {"99,999.99", "+-1", "+1", 2, "1"},
        {"99,999.99", "--1", "-1", 2, "-1"},
        {"99,999.99", ".5", "0.5", 3, "0.5"},
        {"99,999.99", "-.5", "-0.5", 4, "-0.5"},
        {"", "123456789.12345", "123456789.12345", 15, "123456789.12345"},
        {"E99,999.99", ",", "0,", 2, "0"},
        {"E99,999.99", "-,", "-0,", 3, "0"},
        {"E99,999.99", "1.2", "12", 2, "12"},
        {"E99,999.99", "1,5", "1,5", 3, "1.5"},
        {"E99,999.99", "1,2,3", "1,23", 4, "1.23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << " typed " << c.typed);
        Row r;
        r.field->KvxInputMask(c.mask);
        r.show();
        ASSERT_TRUE(enter(r.field));
        r.field->clear();
        type(c.typed);
        EXPECT_EQ(r.field->text(), c.text);
        EXPECT_EQ(r.field->cursorPosition(), c.cursor);
        EXPECT_EQ(r.field->KvxValue(), number(c.value));
        r.close();
    }
}

// Without a mask a field takes as many places as the value needs, up to what
// an exact number holds: the keystroke that would go past it is refused, so
// the value always reads back as typed, in both faces.
TEST_F(NumericTest, TypedNumbersStayExactWithoutAMask) {
    struct Case {
        const char* typed;
        const char* kept;  // the text and the value after typing
    };
    const Case cases[] = {
        {"1234567890123456789", "1234567890123456789"},
        {"-1234567890123456789", "-1234567890123456789"},
        {"9999999999999999999", "999999999999999999"},
        {"12345678901234567890", "1234567890123456789"},
        {"1234567890.123456789", "1234567890.123456789"},
        {"9999999999.999999999", "9999999999.99999999"},
        {"0.123456789012345678", "0.123456789012345678"},
        {"0.1234567890123456789", "0.123456789012345678"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Row r;
        r.show();
        ASSERT_TRUE(enter(r.field));
        r.field->clear();
        type(c.typed);
        EXPECT_EQ(r.field->text(), c.kept);
        EXPECT_EQ(r.field->KvxValue(), number(c.kept));
        press(Qt::Key_Tab);
        EXPECT_EQ(r.field->text(), c.kept);
        EXPECT_EQ(r.field->KvxValue(), number(c.kept));
        r.close();
    }
}

// The user's validator runs last, on the text as the field's own rules left
// it (the zero already in front of a leading separator).
TEST_F(NumericTest, UserValidatorSeesTheCompletedText) {
    std::vector<QString> seen;
    Row r;
    r.field->KvxInputMask("99,999.99");
    r.field->KvxValidator(Value::block([&](const Array& a) {
        const QString text = kvx::fromRef(a.at(0)).toText();
        seen.push_back(text);
        return Value(!text.startsWith('-'));  // no negatives here
    }));
    r.show();
    ASSERT_TRUE(enter(r.field));
    r.field->clear();
    type(".5");
    EXPECT_EQ(r.field->text(), "0.5");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "0."), seen.end());
    r.field->clear();
    type("-1");
    EXPECT_EQ(r.field->text(), "1");
}

// The shown face without the focus, the edit face with it.
TEST_F(NumericTest, TwoFaces) {
    struct Case {
        const char* mask;
        const char* shown;
        const char* edit;
    };
    const Case cases[] = {{"99,999.99", "1,234.50", "1234.50"}, {"E99,999.99", "1.234,50", "1234,50"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        Row r;
        r.field->KvxInputMask(c.mask);
        r.field->KvxValue(number("1234.5"));
        r.show();
        ASSERT_TRUE(enter(r.before));
        EXPECT_EQ(r.field->text(), c.shown);
        EXPECT_TRUE(rightAligned(r.field));
        press(Qt::Key_Tab);
        ASSERT_EQ(focusName(), "AMOUNT");
        EXPECT_EQ(r.field->text(), c.edit);
        EXPECT_EQ(r.field->selectedText(), c.edit);
        EXPECT_TRUE(leftAligned(r.field));
        EXPECT_EQ(r.field->KvxValue(), number("1234.5"));
        press(Qt::Key_Tab);
        EXPECT_EQ(r.field->text(), c.shown);
        EXPECT_TRUE(rightAligned(r.field));
        // Typed text, once left, shows in the picture.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        type("98765");
        press(Qt::Key_Return);
        EXPECT_EQ(focusName(), "AFTER");
        EXPECT_EQ(r.field->text(), QString(c.shown).startsWith("1,") ? "98,765.00" : "98.765,00");
        EXPECT_EQ(r.field->KvxValue(), Value(98765));
        r.close();
    }
}

// ---------------------------------------------------------------- mended faults

// Every focusable field refuses entry: the skip chain stops where it began
// instead of nesting posted keys without end.
TEST_F(NumericTest, TwoRefusingFieldsAloneInAWindow) {
    int whens1 = 0, whens2 = 0;
    const bool no = false;
    Form f;
    kvx_inputNumeric* r1 = f.numeric("R1");
    kvx_inputText* r2 = f.text("R2");
    r1->KvxWhen(check(&whens1, &no));
    r2->KvxWhen(check(&whens2, &no));
    f.show();  // activation gives R1 the focus: R1 -> R2 -> back to R1
    EXPECT_EQ(focusName(), "R1");
    EXPECT_LE(whens1 + whens2, 2);
    struct Case {
        const char* how;
        std::function<void()> act;
        const char* stays;
    };
    const Case cases[] = {
        {"Tab", [] { press(Qt::Key_Tab); }, "R2"},
        {"Backtab", [] { press(Qt::Key_Backtab, Qt::ShiftModifier); }, "R1"},
        {"Enter", [] { press(Qt::Key_Return); }, "R2"},
        {"Up", [] { press(Qt::Key_Up); }, "R1"},
        {"program request", [&] { r2->KvxSetFocus(); }, "R2"},
        {"mouse click", [&] { QTest::mouseClick(r1, Qt::LeftButton); }, "R1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        whens1 = whens2 = 0;
        c.act();
        EXPECT_TRUE(waitUntil([&] { return focusName() == c.stays; })) << focusName().toStdString();
        EXPECT_LE(whens1 + whens2, 2);
    }
}

// A number too wide for the picture shows asterisks and keeps its value
// through entering, leaving and changed settings.
TEST_F(NumericTest, TooWideNumberKeepsItsValue) {
    Row r;
    r.field->KvxInputMask("999");
    r.field->KvxValue(Value(12345));
    r.show();
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* text;
    };
    const Step steps[] = {
        {"assigned", [] {}, "***"},
        {"Tab in", [&] { ASSERT_TRUE(enter(r.before)); press(Qt::Key_Tab); }, "***"},
        {"Tab out", [] { press(Qt::Key_Tab); }, "***"},
        {"Backtab in", [] { press(Qt::Key_Backtab, Qt::ShiftModifier); }, "***"},
        {"Enter out", [] { press(Qt::Key_Return); }, "***"},
        {"decimals 1", [&] { r.field->KvxDecimals(1); }, "*****"},
        {"integers 5", [&] { r.field->KvxIntegers(5); }, "12345.0"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(r.field->text(), s.text);
        EXPECT_EQ(r.field->KvxValue(), Value(12345));
    }
    // A number typed over the asterisks is the new value.
    r.field->KvxIntegers(3);
    ASSERT_TRUE(enter(r.before));
    press(Qt::Key_Tab);
    type("7");
    press(Qt::Key_Tab);
    EXPECT_EQ(r.field->text(), "7.0");
    EXPECT_EQ(r.field->KvxValue(), Value(7));
}

// Re-entries after a focus-in callback: the first one opens a message box,
// the later ones do not. Whichever focus-in the base consumes, a field with
// the focus shows its edit face (in the shown face the line edit would keep
// refused keys: "1,234.50" and "5" gave "1,234.505"), and one without the
// focus its shown face.
TEST_F(NumericTest, TypingAfterReEntryFromAFocusInCallback) {
    int calls = 0;
    Row r;
    r.field->KvxInputMask("99,999.99");
    r.field->KvxValue(number("1234.5"));
    r.field->KvxOnFocusIn(block([&](const Array&) {
        if (++calls > 1) return;
        BoxAnswer answer;
        MSGINFO(Value("Entering the amount"));
        EXPECT_EQ(answer.answered, 1);
    }));
    r.show();
    ASSERT_TRUE(enter(r.before));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        press(Qt::Key_Tab);
        if (!r.field->hasFocus()) {
            EXPECT_EQ(r.field->text(), "1,234.50");  // the box took the focus
        }
        ASSERT_TRUE(backToForm(r.window, r.field));
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, round);
        EXPECT_EQ(r.field->text(), "1234.50");
        EXPECT_TRUE(leftAligned(r.field));
        press(Qt::Key_End);
        type("5");
        EXPECT_EQ(r.field->text(), "1234.50");
        press(Qt::Key_Tab);
        EXPECT_EQ(r.field->text(), "1,234.50");
        EXPECT_EQ(r.field->KvxValue(), number("1234.5"));
        QTest::mouseClick(r.before, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return focusName() == "BEFORE"; }));
    }
}

// A skip held by the skipped field's exit check keeps the focus in a field
// whose focus-in the base consumed: edit face there too.
TEST_F(NumericTest, TypingAfterASkipHeldByTheExitCheck) {
    int whens = 0, valids = 0;
    const bool no = false;
    Row r;
    r.field->KvxInputMask("99,999.99");
    r.field->KvxValue(number("1234.5"));
    r.field->KvxWhen(check(&whens, &no));
    r.field->KvxValid(check(&valids, &no));
    r.show();
    ASSERT_TRUE(enter(r.before));
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "AMOUNT");
    EXPECT_EQ(whens, 1);
    EXPECT_EQ(valids, 1);
    EXPECT_EQ(r.field->text(), "1234.50");
    EXPECT_EQ(r.field->selectedText(), "1234.50");
    press(Qt::Key_End);
    type("5");
    EXPECT_EQ(r.field->text(), "1234.50");
    EXPECT_EQ(r.field->KvxValue(), number("1234.5"));
}

// A focus-in callback that opens a real message box runs once for one
// entry; a plain re-entry runs the entry check and the callback again.
TEST_F(NumericTest, FocusInCallbackWithABoxRunsOncePerEntry) {
    int calls = 0, whens = 0;
    const bool yes = true;
    Row r;
    r.field->KvxWhen(check(&whens, &yes));
    r.field->KvxOnFocusIn(block([&](const Array& a) {
        ++calls;
        EXPECT_EQ(a.at(0).objectAs<kvx_inputNumeric>(), r.field);
        BoxAnswer answer;
        MSGINFO(Value("Entering"));
    }));
    r.show();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(enter(r.before));
        press(Qt::Key_Tab);
        ASSERT_TRUE(backToForm(r.window, r.field));
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, round);
        EXPECT_EQ(whens, round);
    }
}

// Without a box the focus never leaves the window: every entry runs the
// entry check and the callback, none is swallowed.
TEST_F(NumericTest, FocusInCallbackWithoutABoxRunsOnEveryEntry) {
    int calls = 0, whens = 0;
    const bool yes = true;
    Row r;
    r.field->KvxWhen(check(&whens, &yes));
    r.field->KvxOnFocusIn(block([&](const Array&) { ++calls; }));
    r.show();
    ASSERT_TRUE(enter(r.before));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        press(Qt::Key_Tab);
        EXPECT_EQ(focusName(), "AMOUNT");
        EXPECT_EQ(whens, round);
        EXPECT_EQ(calls, round);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focusName(), "BEFORE");
    }
}

// On X the answer to an activation asked while a box was up may come after
// the box has closed: Qt then activates the hidden box and the next keys
// are lost. The activation goes back to the window underneath.
TEST_F(NumericTest, LateActivationOfAClosedBoxGoesBack) {
    Row r;
    r.show();
    ASSERT_TRUE(enter(r.field));
    auto* box = new QDialog(r.window);
    {
        const kvx::FocusReturn back(box);
        box->show();
        activate(box);
        box->hide();
    }
    ASSERT_TRUE(waitUntil([&] { return r.field->hasFocus(); }));
    QApplication::setActiveWindow(box);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == r.window && r.field->hasFocus(); }));
    r.field->selectAll();
    type("42");
    EXPECT_EQ(r.field->text(), "42");
    r.close();
}

// The exit check opens a real message box (answered by a timer) and refuses:
// the focus stays, the check ran once, the field shows its edit face.
TEST_F(NumericTest, ExitCheckWithAMessageBox) {
    for (const int key : {int(Qt::Key_Tab), int(Qt::Key_Return)}) {
        SCOPED_TRACE(key);
        int valids = 0, boxes = 0;
        Row r;
        r.field->KvxInputMask("99,999.99");
        r.field->KvxValid(Value::block([&](const Array& a) {
            ++valids;
            auto* field = a.at(0).objectAs<kvx_inputNumeric>();
            if (field->KvxValue().toNumber() < Number(10000)) {
                BoxAnswer answer;
                MSGSTOP(Value("At least 10,000"));
                boxes += answer.answered;
                return Value(false);
            }
            return Value(true);
        }));
        r.show();
        ASSERT_TRUE(enter(r.before));
        press(Qt::Key_Tab);
        type("1234.56");
        press(key);
        ASSERT_TRUE(backToForm(r.window, r.field));
        QCoreApplication::processEvents();
        EXPECT_EQ(valids, 1);
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(focusName(), "AMOUNT");
        // Whether or not the box got the focus (an X server may refuse it to
        // a box that closes at once), the field shows its edit face.
        EXPECT_EQ(r.field->text(), "1234.56");
        EXPECT_TRUE(leftAligned(r.field));
        press(Qt::Key_End);
        type("5");
        EXPECT_EQ(r.field->text(), "1234.56");
        // A passing value leaves.
        r.field->selectAll();
        type("15000");
        press(key);
        EXPECT_EQ(focusName(), "AFTER");
        EXPECT_EQ(valids, 2);
        EXPECT_EQ(r.field->text(), "15,000.00");
        r.close();
    }
}
