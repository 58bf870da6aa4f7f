// The calculator window: key sequences typed into the display (a few
// through the buttons) with the display and the tape they leave, the menu,
// the memory indicator, the tape across hiding, and a picture of the window.
#include "kvx/source/custom/kvx-calc.h"
#include "kvx/source/kvx-label.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-menu.h"
#include "kvx/source/kvx-textedit.h"
#include "kvx/source/kvx-toolbutton.h"
#include "kvx/source/kvx-widget.h"
#include "tests/kvx/locale_switch.h"
#include "tests/kvx/widget_test_support.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextLayout>

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using kvxtest::waitUntil;
using platform::Value;

namespace {

// Registering through a namespace-scope initializer makes gtest set up the application environment
// before any test of this binary runs; gtest takes ownership of it and tears it down after the
// last test.
testing::Environment* const kApp =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_calc_tests"));

using kvxtest::LocaleSwitch;

// A calculator on the screen with its tape and key pad shown (through the
// menu), awake, the focus in the display.
struct Calc {
    // A QPointer becomes null once the dialog is deleted, which lets ExitClosesTheDialog and the
    // key sequences test for a dialog that is gone without touching freed memory.
    QPointer<kvx_calc> calc;
    QLineEdit* display = nullptr;
    kvx_textEdit* tape = nullptr;

    // The rounding is set before KvxActivate, so the dialog starts with it. The display and tape
    // are the first QLineEdit and kvx_textEdit children found. Triggering the two menu items shows
    // the tape and the key pad. The tool buttons are collected only after that. The wait then
    // holds until the display has the focus and each of those buttons reports KvxIsWakeUp. In the
    // other files' tests, callbacks stay silent before the wake-up, so [caption] clicks made
    // earlier could be lost.
    explicit Calc(int rounding = -1) {
        calc = KVXCALC(Value(), kvx::ParentArg(0));
        calc->KvxRound(Value(rounding));
        display = calc->findChild<QLineEdit*>();
        tape = calc->findChild<kvx_textEdit*>();
        calc->KvxActivate();
        menuItem("&History")->trigger();
        menuItem("&Num. key pad")->trigger();
        const auto keys = calc->findChildren<kvx_toolButton*>();
        EXPECT_TRUE(waitUntil([&] {
            return QApplication::focusWidget() == display &&
                   std::all_of(keys.begin(), keys.end(), [](kvx_toolButton* k) { return k->KvxIsWakeUp(); });
        }));
    }
    // Deleting every top-level widget leaves the next test with an empty screen; the QPointer in
    // calc simply turns null.
    ~Calc() { kvxtest::deleteTopLevelWidgets(); }

    // The match is on the action's full text, '&' mnemonic included, and the first match in
    // findChildren order wins. With no match it records a non-fatal failure and returns nullptr.
    QAction* menuItem(const QString& text) const {
        for (QAction* a : calc->findChildren<QAction*>())
            if (a->text() == text) return a;
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }
    // Matches the tool button's caption exactly, e.g. "M+" or "Ce". With no match it records a
    // non-fatal failure and returns nullptr, as menuItem does.
    kvx_toolButton* button(const QString& caption) const {
        for (kvx_toolButton* b : calc->findChildren<kvx_toolButton*>())
            if (b->text() == caption) return b;
        ADD_FAILURE() << "no button " << caption.toStdString();
        return nullptr;
    }
    // QString::split on an empty text gives one empty string, so an empty tape is turned into an
    // empty list instead. For example, "2 + \n3 = " gives {"2 + ", "3 = "}, trailing blanks kept.
    QStringList tapeLines() const {
        const QString text = tape->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    // Keys as a person types them: characters; <Alt+r>, <Ctrl+Alt+r>, <Esc>,
    // <Tab>, <Del>, <Bs>, <Left>, <Enter> and <N×c> (the character c N
    // times); [caption] clicks that button.
    void type(const QString& keys) {
        // Each step either sends one plain character or consumes a whole <...> or [...] group. In
        // the latter case i is moved onto the closing bracket, so the loop's ++i resumes just
        // after it.
        for (int i = 0; i < keys.size(); ++i) {
            const QChar c = keys[i];
            if (c == '<' || c == '[') {
                // For "5<Bs>7" at i = 1: end = 4, name = mid(2, 2) = "Bs", and typing resumes at
                // index 5 with '7'.
                const int end = keys.indexOf(c == '<' ? '>' : ']', i + 1);
                const QString name = keys.mid(i + 1, end - i - 1);
                i = end;
                if (c == '[') {
                    QTest::mouseClick(button(name), Qt::LeftButton);
                    continue;
                }
                // A repeat such as "400×9" is split at the multiplication sign: the part before
                // it, 400, is the count and the last character, '9', is the key. Multi-digit
                // counts therefore work, but only the final character is repeated.
                if (name.contains(QStringLiteral("\u00D7"))) {
                    const int n = name.section(QStringLiteral("\u00D7"), 0, 0).toInt();
                    for (int k = 0; k < n; ++k) QTest::keyClick(display, name.at(name.size() - 1).toLatin1());
                    continue;
                }
                // The map is built once, on first use, and is shared by every call.
                static const QMap<QString, Qt::Key> named = {{"Esc", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},
                                                             {"Del", Qt::Key_Delete}, {"Bs", Qt::Key_Backspace},
                                                             {"Left", Qt::Key_Left},  {"Enter", Qt::Key_Enter}};
                if (named.contains(name)) {
                    QTest::keyClick(display, named[name]);
                } else {
                    // Any name not in the map is a chord. Alt is always held, Ctrl is added when
                    // the name starts with "Ctrl+", and the key is the last character. So
                    // "Ctrl+Alt+r" sends 'r' with Ctrl and Alt, and "Alt+s" sends 's' with Alt
                    // only.
                    Qt::KeyboardModifiers mods = Qt::AltModifier;
                    if (name.startsWith(QStringLiteral("Ctrl+"))) mods |= Qt::ControlModifier;
                    QTest::keyClick(display, name.at(name.size() - 1).toLatin1(), mods);
                }
                continue;
            }
            QTest::keyClick(display, c.toLatin1());
        }
    }
};

// One key-sequence case: name is the test's name, keys uses the notation of Calc::type, display
// and tape are what must be left afterwards, rounding goes to the Calc constructor, and italian
// builds the dialog under the Italian locale.
struct Sequence {
    const char* name;
    const char* keys;
    const char* display;
    std::vector<const char*> tape;
    int rounding = -1;
    bool italian = false;
};

// Without this, gtest would print the struct's raw bytes; with it, a failing case reads as its
// name.
void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

class CalcKeys : public testing::TestWithParam<Sequence> {};

// The locale switch is declared before the dialog, so it takes effect before the dialog is built.
// Because destruction runs in reverse order, the dialog is deleted before the locale is restored.
TEST_P(CalcKeys, DisplayAndTape) {
    const Sequence& s = GetParam();
    std::unique_ptr<LocaleSwitch> locale;
    if (s.italian) locale = std::make_unique<LocaleSwitch>(QLocale::Italian, QLocale::Italy);
    Calc c(s.rounding);
    c.type(QString::fromUtf8(s.keys));
    EXPECT_EQ(c.display->text(), QString::fromUtf8(s.display));
    QStringList tape;
    for (const char* line : s.tape) tape << QString::fromUtf8(line);
    EXPECT_EQ(c.tapeLines(), tape);
    // No key leaves the dialog or the display.
    EXPECT_TRUE(c.calc && c.calc->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), c.display);
}

// The tape line expected for OverflowSquare: "1" followed by the 200 zeros its keys type, then "
// x2". It lives at namespace scope because that case keeps only its c_str() pointer, which must
// stay valid for every run of the suite.
const std::string kBigSquared = "1" + std::string(200, '0') + " x2";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Calc, CalcKeys,
    testing::Values(
        Sequence{"LeftToRight", "2+3*4=", "20", {"2 + ", "3 * ", "4 = ", "20   "}},
        Sequence{"LeftToRightButtons", "[2][+][3][*][4][=]", "20", {"2 + ", "3 * ", "4 = ", "20   "}},
        Sequence{"RootCompletesPending", "5+4?", "3", {"5 + ", "4 = ", "9 \u221A ", "3   "}},
        Sequence{"EqualsRepeatsEntry", "5+=", "10", {"5 + ", "5 = ", "10   "}},
        Sequence{"SecondOperatorIgnored", "5++3<Enter>", "8", {"5 + ", "3 = ", "8   "}},
        Sequence{"DivisionByZero", "8/0=", "######", {"8 / ", "0 = "}},
        Sequence{"ErrorReadsZero", "8/0=+5=", "5", {"8 / ", "0 = ", "0 + ", "5 = ", "5   "}},
        Sequence{"DigitsAfterError", "8/0=12", "12", {"8 / ", "0 = "}},
        Sequence{"PointAfterError", "8/0=.5+", "0.5", {"8 / ", "0 = ", "0.5 + "}},
        Sequence{"OneThird", "1/3=", "0.333333333333333", {"1 / ", "3 = ", "0.333333333333333   "}},
        Sequence{"OneThirdRounded", "1/3=", "0.33", {"1.00 / ", "3.00 = ", "0.33   "}, 2},
        Sequence{"RootOfZero", "0?", "0", {"0 \u221A ", "0   "}},
        Sequence{"RootOfNegative", "-4?", "######", {"-4 \u221A "}},
        Sequence{"ReciprocalOfZero", "0r", "######", {"0 1/"}},
        Sequence{"Percent", "200*15%", "30", {"200 * ", "15 % ", "30   "}},
        Sequence{"SubtractPercent", "200*15j", "170", {"200 * ", "15 -%", "170   "}},
        Sequence{"AddPercentButtons", "[2][0][0][*][1][5][+%]", "230", {"200 * ", "15 +%", "230   "}},
        Sequence{"PercentOnlyAfterTimes", "200+15%", "15", {"200 + "}},
        Sequence{"SignOfZero", "0i", "0", {"0 \u00B1 ", "0   "}},
        Sequence{"SignTwice", "12.5ii", "12.5", {"12.5 \u00B1 ", "-12.5   ", "-12.5 \u00B1 ", "12.5   "}},
        Sequence{"SignItalian", "12,5i", "-12,5", {"12,5 \u00B1 ", "-12,5   "}, -1, true},
        Sequence{"SignWhilePending", "5+3i=", "2", {"5 + ", "3 \u00B1 ", "-3   ", "-3 = ", "2   "}},
        Sequence{"SeparatorsItalian", "1,5+2.5=1.2,3", "41,23", {"1,5 + ", "2,5 = ", "4   "}, -1, true},
        Sequence{"BackspaceLastCharacter", "5<Bs>7", "7", {}},
        Sequence{"BackspaceAtStart", "12<Left><Left><Bs>", "12", {}},
        Sequence{"DeleteWithoutTape", "123<Left><Left><Del>", "13", {}},
        Sequence{"ClearEntryKeepsTyping", "12d7+", "7", {"7 + "}},
        Sequence{"DigitExtendsResult", "2+3=7", "57", {"2 + ", "3 = ", "5   "}},
        Sequence{"Pi", "2*p=", "6.283185307179586",
                 {"2 * ", "3.141592653589793 \u03C0 ", "3.141592653589793 = ", "6.283185307179586   "}},
        Sequence{"TieTwoAndAHalf", "2.5=", "3", {"3   "}, 0},
        Sequence{"TieMinusTwoAndAHalf", "-2.5=", "-3", {"-3   "}, 0},
        Sequence{"TieEighth", "0.125=", "0.13", {"0.13   "}, 2},
        Sequence{"TieOnePointZeroZeroFive", "1.005=", "1.01", {"1.01   "}, 2},
        Sequence{"ChainKeepsPrecision", "10/3*3=", "10.00", {"10.00 / ", "3.00 * ", "3.00 = ", "10.00   "}, 2},
        Sequence{"ChainFromShownValue", "10/3=*3=", "9.99",
                 {"10.00 / ", "3.00 = ", "3.33   ", "3.33 * ", "3.00 = ", "9.99   "}, 2},
        Sequence{"OverflowSquare", "1<200\u00D70>^", "######", {kBigSquared.c_str()}},
        Sequence{"EntryTooLong", "<400\u00D79>+", "######", {}},
        Sequence{"MemoryReadWithAlt", "4<Alt+s>2<Alt+r>", "4", {}},
        Sequence{"ReciprocalWithoutAlt", "4r", "0.25", {"4 1/", "0.25   "}},
        Sequence{"CtrlAltIsNotAlt", "4<Ctrl+Alt+r>", "0.25", {"4 1/", "0.25   "}},
        Sequence{"AltCClearsMemory", "5<Alt+s><Alt+c>3<Alt+r>", "0", {}},
        Sequence{"CClearsAll", "5+3c", "0", {}},
        Sequence{"AAndSWithoutAlt", "5as", "5", {}},
        Sequence{"MemoryAddWhilePending", "5<Alt+s>+2<Alt+a>=<Alt+r>", "7", {"5 + ", "2 = ", "7   "}},
        Sequence{"MinusKeyWhileWaiting", "5+-3=", "2", {"5 + ", "-3 = ", "2   "}},
        Sequence{"MinusButtonWhileWaiting", "5+[-]3=", "8", {"5 + ", "3 = ", "8   "}},
        Sequence{"KeysOutsideTheMap", "5<Esc><Tab>x", "5", {}}),
    [](const testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });
// clang-format on

TEST(CalcWindow, RoundSetterTakesNumbersOfZeroOrMore) {
    // A call with no value reads the setting, and a call with a value returns the setting that
    // results. The expectations show 2 kept and -5 returned as -1. After 3 is set, the text "2"
    // also comes back as -1, not 3. 1e20 is held at 99.
    Calc c;
    EXPECT_EQ(c.calc->KvxRound(), -1);
    EXPECT_EQ(c.calc->KvxRound(Value(2)), 2);
    EXPECT_EQ(c.display->text(), "0");  // not redrawn
    EXPECT_EQ(c.calc->KvxRound(), 2);
    EXPECT_EQ(c.calc->KvxRound(Value(-5)), -1);
    c.calc->KvxRound(Value(3));
    EXPECT_EQ(c.calc->KvxRound(Value("2")), -1);
    EXPECT_EQ(c.calc->KvxRound(Value(1e20)), 99);  // no overflow, no huge text
}

// The indicator is the dialog's first kvx_label. It shows a blank while the memory is cleared and
// "M" after a store, even though the display still reads 0 right after opening. The tooltips end
// with the key that does the same thing.
TEST(CalcWindow, MemoryIndicatorAndKeyCaptions) {
    Calc c;
    kvx_label* led = c.calc->findChild<kvx_label*>();
    ASSERT_TRUE(led);
    EXPECT_EQ(led->text(), " ");
    c.type("<Alt+s>");
    EXPECT_EQ(led->text(), "M");  // also when the memory holds 0
    QTest::mouseClick(c.button("MC"), Qt::LeftButton);
    EXPECT_EQ(led->text(), " ");
    QTest::mouseClick(c.button("M+"), Qt::LeftButton);
    EXPECT_EQ(led->text(), "M");
    EXPECT_EQ(c.button("Ce")->toolTip(), "Delete operand; keyb. D");
    EXPECT_EQ(c.button("7")->toolTip(), "Seven; keyb. 7");
    EXPECT_EQ(c.button(".")->toolTip(), "decimal separator; keyb. .");
    EXPECT_EQ(c.calc->windowTitle(), "KVXCALC");
    EXPECT_TRUE(c.calc->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(c.calc->windowFlags() & Qt::WindowMaximizeButtonHint);
}

// History is triggered twice: the first hides the tape and the second shows it again. Neither that
// nor hiding and reactivating the dialog loses the three lines. Only "c" empties the tape, and
// afterwards it is still read-only with the same font.
TEST(CalcWindow, TapeKeptAcrossHiding) {
    Calc c;
    c.type("2+3=");
    const QStringList lines = {"2 + ", "3 = ", "5   "};
    c.menuItem("&History")->trigger();
    EXPECT_TRUE(c.tape->isHidden() || !c.tape->isVisibleTo(c.calc));
    c.menuItem("&History")->trigger();
    EXPECT_TRUE(c.tape->isVisibleTo(c.calc));
    EXPECT_EQ(c.tapeLines(), lines);
    c.calc->hide();
    c.calc->KvxActivate();
    EXPECT_EQ(c.tapeLines(), lines);
    c.type("c");  // clear all empties it and sets it up again
    EXPECT_TRUE(c.tapeLines().isEmpty());
    EXPECT_TRUE(c.tape->isReadOnly());
    EXPECT_EQ(c.tape->font().family(), "Consolas");
}

// After KvxDestroyer, keys reach the line edit directly. "5+" left the display at "5" and the tape
// at "5 + ", so a '7' is simply appended to give "57", and nothing new reaches the tape.
TEST(CalcWindow, DestroyerDropsTheKeyBinding) {
    Calc c;
    c.type("5+");
    c.calc->KvxDestroyer();
    QTest::keyClick(c.display, '7');  // the line edit's own handling now
    EXPECT_EQ(c.display->text(), "57");
    EXPECT_EQ(c.tapeLines(), QStringList({"5 + "}));
}

// Either a deleted dialog (null QPointer) or a hidden one counts as closed; waitUntil gives the
// event loop time to process the close.
TEST(CalcWindow, ExitClosesTheDialog) {
    Calc c;
    c.menuItem("&Exit")->trigger();
    EXPECT_TRUE(waitUntil([&] { return !c.calc || !c.calc->isVisible(); }));
}

// The right edges of the tape's lines, trailing blanks included.
std::vector<qreal> rightEdges(kvx_textEdit* tape) {
    // Each block's edge is its layout's x position plus the cursor x after its last character, so
    // trailing blanks count. Only the first visual line of each block is measured, so a wrapped
    // line would be measured only up to its first break.
    std::vector<qreal> edges;
    for (QTextBlock b = tape->document()->begin(); b.isValid(); b = b.next()) {
        const QTextLine line = b.layout()->lineAt(0);
        edges.push_back(b.layout()->position().x() + line.cursorToX(b.text().size()));
    }
    return edges;
}

// Under a real X server with its fonts: the numbers line up with the signs'
// column at the right edge; the picture is kept in the build's artefacts.
TEST(CalcScreen, TapeColumnsLineUp) {
    // Going by the parameterized cases, the keys leave 4 lines for "2+3*4=", 5 for "+12.5i="
    // (operator, sign, result, equals, result), 3 for "/3=" and 2 for "?", 14 in all. The memory
    // store adds none.
    Calc c;
    c.type("2+3*4=+12.5i=/3=?<Alt+s>");
    c.calc->resize(c.calc->sizeHint().width() + 120, c.calc->sizeHint().height() + 80);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.calc));
    // Until the first block has been laid out, lineAt(0) has no valid line to measure, so this
    // waits for the layout to happen.
    ASSERT_TRUE(waitUntil([&] { return c.tape->document()->begin().layout()->lineCount() > 0; }));
    EXPECT_TRUE(QFontInfo(c.tape->font()).fixedPitch());
    const std::vector<qreal> edges = rightEdges(c.tape);
    ASSERT_EQ(edges.size(), 14u);
    // Every line must end within half a pixel of the first one, which is what a right-aligned
    // column in a fixed-pitch font gives.
    for (qreal e : edges) EXPECT_NEAR(e, edges.front(), 0.5);
    const QPixmap shot = c.calc->grab();
    ASSERT_FALSE(shot.isNull());
    // FONDO_ARTEFACT_DIR comes from the build; mkpath creates the folder if needed and succeeds if
    // it already exists.
    const QString folder = QStringLiteral(FONDO_ARTEFACT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(shot.save(folder + QStringLiteral("/kvx-calc.png")));
}

}  // namespace
