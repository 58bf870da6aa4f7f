// The date inputs, typed into by keys in the Italian locale with the
// century on: the mask and its blanks, the value, dates that cannot be,
// the exit check, leaving by mouse, other date formats; the calendar of
// kvx_inputDateC (opening day, a day click, disabled popup) and its
// placement over the screen's edges.
#include "tests/kvx/inputs_support.h"
#include "tests/kvx/widget_test_support.h"

#include "kvx/source/kvx-dateedit.h"
#include "kvx/source/kvx-inputdate.h"
#include "kvx/source/kvx-utils.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDesktopWidget>
#include <QDir>
#include <QScreen>
#include <QTableView>
#include <QToolButton>

using namespace inputs_test;
using platform::Date;

namespace {

// Prepares the one application every test in this binary shares; gtest runs its SetUp before the
// first test.
class Environment : public testing::Environment {
public:
    void SetUp() override {
        // The arguments are static because QApplication keeps references to argc and argv for its
        // whole life, so locals of SetUp would dangle.
        static int argc = 1;
        static char arg0[] = "kvx_dates_tests";
        static char* argv[] = {arg0, nullptr};
        // With no platform chosen from outside, the offscreen one runs the tests without a
        // display; the screenshot test skips unless the platform is xcb.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // An application made earlier is reused, since a process may hold only one.
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        KVX_FRAMEWORK();
        // With the century on, the year takes four digits, so a whole date is typed as eight
        // digits, as in "01022024".
        KVXSETCENTURY(true);  // as the program sets it
    }
};
// Registered during static initialisation; gtest takes ownership of the environment.
const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new Environment);

// A date field between two text fields, in the Italian locale.
struct Row : Form {
    // The calendar variant is kept through a kvx_inputDate pointer, so tests that need its popup
    // methods cast it back to kvx_inputDateC.
    explicit Row(bool withCalendar = false) {
        before = text("BEFORE");
        field = withCalendar ? add<kvx_inputDate>(KVXINPUTDATEC("DATE", window)) : add(KVXINPUTDATE("DATE", window));
        after = text("AFTER");
    }
    // Counts the VALID calls, answering `validAnswer`; shows the form,
    // enters the date field and types `digits` from its start.
    void typeIn(const char* digits) {
        // The callback is attached before the form is shown; it reads validAnswer at each call, so
        // a test may change the answer after building the Row.
        field->KvxValid(check(&validCalls, &validAnswer));
        show();
        ASSERT_TRUE(enter(field));
        // Moving home without selecting makes the digits fill the mask from its first place,
        // skipping the slashes: "01022024" leaves "01/02/2024".
        field->home(false);
        type(digits);
    }
    // Members are initialised before the constructor body runs, so the Italian locale is already
    // in force when the fields are made, which gives them the dd/MM/yyyy mask.
    LocaleSwitch italian{QLocale::Italian, QLocale::Italy};
    int validCalls = 0;
    bool validAnswer = true;
    kvx_inputText* before;
    kvx_inputDate* field;
    kvx_inputText* after;
};

// Ten characters: a blank for each of the eight digits, with the two slashes kept.
const QString kBlank = QStringLiteral("  /  /    ");

// Each helper returns the first child of that type, or null when the field has none.
QCalendarWidget* calendarOf(QWidget* field) { return field->findChild<QCalendarWidget*>(); }
QToolButton* buttonOf(QWidget* field) { return field->findChild<QToolButton*>(); }

// Clicks the cell of day `day` of the month shown (a day from 15 to 17
// appears once in the grid, and is no week number of its first 23 weeks).
void clickDay(QCalendarWidget* calendar, int day) {
    // The calendar draws its day grid in a table view; the first one found is searched.
    auto* view = calendar->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    // Every cell is compared by its shown text, header and week-number cells included.
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex i = model->index(r, c);
            if (model->data(i).toString() == QString::number(day)) {
                // Through the popup's window, as the platform delivers a click.
                const QPoint at = view->viewport()->mapTo(calendar, view->visualRect(i).center());
                QTest::mouseClick(calendar->windowHandle(), Qt::LeftButton, {}, at);
                return;
            }
        }
    // FAIL only returns from this helper; the calling test goes on, with the failure recorded.
    FAIL() << "no day " << day;
}

}  // namespace

using InputDateTest = InputTest;

TEST_F(InputDateTest, ItalianMaskAndBlankField) {
    Row f;
    EXPECT_EQ(f.field->KvxInputMask(), "dd/MM/yyyy");
    // Qt's mask spells each digit as 0 and may be followed by a blank-character part, hence the
    // prefix check.
    EXPECT_TRUE(f.field->inputMask().startsWith("00/00/0000"));
    EXPECT_EQ(f.field->displayText(), kBlank);
    EXPECT_EQ(f.field->KvxValue(), Value(Date()));
    EXPECT_TRUE(f.field->isDerivedFrom("KVX_ABSTRACT007"));
    EXPECT_EQ(f.field->className(), "KVX_INPUTDATE");
}

TEST_F(InputDateTest, AssignedValues) {
    Row f;
    f.field->KvxValue(Date::fromYmd(2024, 2, 1));
    EXPECT_EQ(f.field->text(), "01/02/2024");
    // Assigning a value leaves the cursor after the last of the ten characters; once
    // KvxCursorToInit(true) is set, it goes to 0.
    EXPECT_EQ(f.field->cursorPosition(), 10);
    EXPECT_EQ(f.field->KvxValue(), Value(Date::fromYmd(2024, 2, 1)));
    // Values that are not dates, whether a text, a number or a timestamp, leave the shown date as
    // it was.
    for (const Value& ignored : {Value("03/03/2024"), Value(1), Value(platform::Timestamp::now())}) {
        f.field->KvxValue(ignored);
        EXPECT_EQ(f.field->text(), "01/02/2024");
    }
    f.field->KvxCursorToInit(true);
    f.field->KvxValue(Date::fromYmd(1999, 12, 31));
    EXPECT_EQ(f.field->text(), "31/12/1999");
    EXPECT_EQ(f.field->cursorPosition(), 0);
    f.field->KvxValue(Date());
    EXPECT_EQ(f.field->displayText(), kBlank);
    EXPECT_EQ(f.field->cursorPosition(), 0);
}

TEST_F(InputDateTest, OtherDateFormatsKeepTheValue) {
    struct Case {
        const char* format;
        const char* dateFormat;
        const char* mask;
        const char* shown;
    };
    const std::vector<Case> cases{
        {"yyyy-MM-dd", "yyyy-MM-dd", "0000-00-00", "2024-02-01"},
        {"MM.dd.yy", "MM.dd.yyyy", "00.00.0000", "02.01.2024"},
        {"MM/dd", "yyyyMMdd", "00000000", "20240201"},  // no year
        {"", "yyyyMMdd", "00000000", "20240201"},
    };
    Row f;
    f.field->KvxValue(Date::fromYmd(2024, 2, 1));
    for (const Case& c : cases) {
        // The returned format widens a two-digit year to yyyy. A format without a year, or an
        // empty one, falls back to yyyyMMdd, eight digits with no separator. Through every case
        // the value stays 1 February 2024.
        EXPECT_EQ(f.field->KvxInputMask(QString(c.format)), c.dateFormat) << c.format;
        EXPECT_TRUE(f.field->inputMask().startsWith(c.mask)) << c.format;
        EXPECT_EQ(f.field->text(), c.shown) << c.format;
        EXPECT_EQ(f.field->KvxValue(), Value(Date::fromYmd(2024, 2, 1))) << c.format;
    }
    // KvxMaskAsLang returns the field and brings back the locale's dd/MM/yyyy.
    EXPECT_EQ(f.field->KvxMaskAsLang(), f.field);
    EXPECT_EQ(f.field->text(), "01/02/2024");
    f.field->KvxValue(Date());
    f.field->KvxInputMask(QString("yyyy-MM-dd"));
    // Blanks in place of the digits, following the yyyy-MM-dd layout: four, then two, then two.
    EXPECT_EQ(f.field->displayText(), "    -  -  ");
}

TEST_F(InputDateTest, TypedDateMovesOn) {
    Row f;
    f.typeIn("01022024");
    EXPECT_EQ(f.field->text(), "01/02/2024");
    press(Qt::Key_Return);
    EXPECT_EQ(focusName(), "AFTER");
    EXPECT_EQ(f.validCalls, 1);
    EXPECT_EQ(f.field->KvxValue(), Value(Date::fromYmd(2024, 2, 1)));
}

// 31 February cannot be: Enter, Tab, Backtab, Up and Down keep the focus
// with the text selected, without asking VALID.
TEST_F(InputDateTest, ImpossibleDateKeepsTheFocus) {
    // A fresh Row for each key, so every key meets the same typed state. No VALID call shows that
    // the impossible date is refused before the callback is asked.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Up, Qt::Key_Down}) {
        Row f;
        f.typeIn("31022024");
        press(key);
        EXPECT_EQ(focusName(), "DATE") << key;
        EXPECT_EQ(f.field->selectedText(), "31/02/2024") << key;
        EXPECT_EQ(f.validCalls, 0) << key;
        EXPECT_EQ(f.field->KvxValue(), Value(Date())) << key;
    }
}

TEST_F(InputDateTest, LeavingByMouseBlanksAnImpossibleDate) {
    Row f;
    f.typeIn("31022024");
    QTest::mouseClick(f.after, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.after->hasFocus(); }));
    EXPECT_EQ(f.field->displayText(), kBlank);
    EXPECT_EQ(f.field->KvxValue(), Value(Date()));
}

// Zeros and blanks stand for no date: valid, read as the empty date, and
// the VALID callback still decides.
TEST_F(InputDateTest, ZerosAndBlanksAreNoDate) {
    // An empty string types nothing, so the field stays as kBlank.
    for (const char* typed : {"00000000", ""}) {
        for (bool answer : {true, false}) {
            Row f;
            f.validAnswer = answer;
            f.typeIn(typed);
            press(Qt::Key_Return);
            EXPECT_EQ(f.validCalls, 1) << typed;
            // A false VALID answer keeps the focus even on a date that is no date.
            EXPECT_EQ(focusName(), answer ? "AFTER" : "DATE") << typed;
            EXPECT_EQ(f.field->KvxValue(), Value(Date())) << typed;
        }
    }
}

// ---------------------------------------------------------------- calendar

TEST_F(InputDateTest, CalendarOpensOnTodayOrTheFieldsDate) {
    // Fixes today as 17 May 2024, so a blank field's calendar opens on a known day.
    ClockScope clock(QDateTime(QDate(2024, 5, 17), QTime(12, 0)));
    Row f(true);
    f.show();
    QCalendarWidget* calendar = calendarOf(f.field);
    ASSERT_NE(calendar, nullptr);
    EXPECT_FALSE(calendar->isVisible());
    QTest::mouseClick(buttonOf(f.field), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return calendar->isVisible(); }));
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 5, 17));
    EXPECT_TRUE(calendar->windowFlags() & Qt::Popup);
    // Hiding the popup directly lets the next button click open it again.
    calendar->hide();

    f.field->KvxValue(Date::fromYmd(2023, 11, 3));
    QTest::mouseClick(buttonOf(f.field), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return calendar->isVisible(); }));
    EXPECT_EQ(calendar->selectedDate(), QDate(2023, 11, 3));
    calendar->hide();
}

TEST_F(InputDateTest, DayClickSetsTheValue) {
    ClockScope clock(QDateTime(QDate(2024, 5, 17), QTime(12, 0)));
    Row f(true);
    // Records each text-changed callback; a day click must fire at least one.
    kvxtest::Recorder changed;
    f.field->KvxOnTextChanged(changed.callback());
    f.show();
    QCalendarWidget* calendar = calendarOf(f.field);
    QTest::mouseClick(buttonOf(f.field), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return calendar->isVisible(); }));
    // The month shown is May 2024, taken from the fixed clock.
    clickDay(calendar, 15);
    EXPECT_TRUE(waitUntil([&] { return !calendar->isVisible(); }));
    EXPECT_EQ(f.field->KvxValue(), Value(Date::fromYmd(2024, 5, 15)));
    EXPECT_EQ(f.field->text(), "15/05/2024");
    EXPECT_FALSE(changed.calls.empty());
}

TEST_F(InputDateTest, ClickOutsideClosesTheCalendarKeepingTheValue) {
    Row f(true);
    f.field->KvxValue(Date::fromYmd(2023, 11, 3));
    f.show();
    QCalendarWidget* calendar = calendarOf(f.field);
    QTest::mouseClick(buttonOf(f.field), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return calendar->isVisible(); }));
    // (-20, -20) is outside the popup in its window's coordinates, and a Qt popup closes on a
    // click outside itself.
    QTest::mouseClick(calendar->windowHandle(), Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_TRUE(waitUntil([&] { return !calendar->isVisible(); }));
    EXPECT_EQ(f.field->KvxValue(), Value(Date::fromYmd(2023, 11, 3)));
}

TEST_F(InputDateTest, DisabledPopUpStillTakesTyping) {
    Row f(true);
    auto* field = static_cast<kvx_inputDateC*>(f.field);
    // Called with no argument it reads the setting; with one it sets it and returns the new state.
    EXPECT_TRUE(field->KvxEnablePopUp());
    EXPECT_FALSE(field->KvxEnablePopUp(false));
    f.show();
    EXPECT_FALSE(buttonOf(field)->isEnabled());
    QTest::mouseClick(buttonOf(field), Qt::LeftButton);
    // Lets any open request posted by the click run before the calendar is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(calendarOf(field)->isVisible());
    ASSERT_TRUE(enter(field));
    field->home(false);
    type("05062024");
    EXPECT_EQ(field->KvxValue(), Value(Date::fromYmd(2024, 6, 5)));
    EXPECT_TRUE(field->KvxEnablePopUp(true));
}

TEST_F(InputDateTest, ButtonSitsInsideTheFieldsRightEnd) {
    Row f(true);
    f.show();
    QToolButton* button = buttonOf(f.field);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->arrowType(), Qt::DownArrow);
    EXPECT_EQ(button->focusProxy(), f.field);
    EXPECT_EQ(button->height(), f.field->height());
    // The button's right edge sits one pixel inside the field; the padding keeps the text from
    // running under it.
    EXPECT_EQ(button->geometry().right(), f.field->rect().right() - 1);
    EXPECT_TRUE(f.field->styleSheet().contains("padding-right"));
    EXPECT_GE(f.field->minimumWidth(), button->sizeHint().width());
}

TEST_F(InputDateTest, DestroyerDropsButtonAndCalendar) {
    Row f(true);
    auto* field = static_cast<kvx_inputDateC*>(f.field);
    f.show();
    // After this the button and the calendar are still children of the field, but the popup reads
    // as disabled and a click no longer opens it.
    field->KvxDestroyer();
    EXPECT_FALSE(field->KvxEnablePopUp());
    QTest::mouseClick(buttonOf(field), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(calendarOf(field)->isVisible());
}

// Screen 0..999 x 0..799 available; a field 100 x 20 at (x, y); calendar
// 250 x 180. Where the calendar's top-left corner goes.
TEST(CalendarPlacement, OverTheScreensEdges) {
    struct Case {
        const char* what;
        int x, y;
        bool rightToLeft;
        QPoint expected;
    };
    const QRect screen(0, 0, 1000, 800);
    const QSize size(250, 180);
    const std::vector<Case> cases{
        {"room below", 100, 100, false, {100, 119}},
        {"near the bottom: above, touching the top edge", 100, 700, false, {100, 520}},
        {"near the right edge: shifted to end at it", 900, 100, false, {749, 119}},
        {"bottom right corner", 900, 780, false, {749, 600}},
        {"right to left: ends at the field's right edge", 500, 100, true, {349, 119}},
        {"right to left near the left edge", 50, 100, true, {0, 119}},
        {"right to left near the bottom", 500, 700, true, {349, 520}},
        {"above the screen's top", 100, -50, false, {100, 0}},
    };
    // The field's bottom row is y + 19, so at (100, 100) the calendar goes to y = 119. At y = 700
    // there is no room below, so it goes above: 700 − 180 = 520. At x = 900 it would pass the
    // edge, so it is moved to end on column 999: 999 − 250 = 749. Right to left at x = 50, it
    // would start at 149 − 250 = −101, so it is clamped to 0.
    for (const Case& c : cases)
        EXPECT_EQ(kvx::calendarPopupPosition(QRect(c.x, c.y, 100, 20), c.rightToLeft, size, screen), c.expected)
            << c.what;
    // A smaller available area (a panel at the top).
    EXPECT_EQ(kvx::calendarPopupPosition(QRect(100, 10, 100, 20), false, size, QRect(0, 40, 1000, 760)),
              QPoint(100, 40));
}

TEST_F(InputDateTest, CalendarNearTheScreensBottomOpensAbove) {
    Row f(true);
    f.show();
    const QRect available = KVX_FRAMEWORK()->QtDesktop()->availableGeometry(f.field);
    // The window's frame ends 6 pixels above the available bottom, too little room for the
    // calendar below the field, as the expectation above shows.
    const QPoint corner(available.left() + 10, available.bottom() - f.window->frameGeometry().height() - 5);
    f.window->move(corner);
    ASSERT_TRUE(waitUntil([&] { return f.window->frameGeometry().topLeft() == corner; }))
        << "the window manager kept the window away from the bottom";
    QCalendarWidget* calendar = calendarOf(f.field);
    QTest::mouseClick(buttonOf(f.field), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return calendar->isVisible(); }));
    const QPoint top = f.field->mapToGlobal(QPoint(0, 0));
    // Where it was moved (the offscreen platform gives even a popup a frame).
    const QPoint placed = calendar->windowHandle()->framePosition();
    // The calendar's bottom touches the field's top: its height is taken from its size hint.
    EXPECT_EQ(placed.y(), top.y() - calendar->sizeHint().height());
    EXPECT_EQ(placed.x(), top.x());
    calendar->hide();
}

TEST_F(InputDateTest, RightToLeftCalendarEndsAtTheFieldsRightEdge) {
    Row f(true);
    // The layout direction set on the window passes down to the field inside it.
    f.window->setLayoutDirection(Qt::RightToLeft);
    f.window->resize(400, 120);
    f.window->move(300, 100);
    f.show();
    QCalendarWidget* calendar = calendarOf(f.field);
    QTest::mouseClick(buttonOf(f.field), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return calendar->isVisible(); }));
    const QPoint placed = calendar->windowHandle()->framePosition();
    const QPoint bottomRight = f.field->mapToGlobal(f.field->rect().bottomRight());
    // Its right end meets the field's right edge, and its top is the field's bottom row, as in the
    // placement cases.
    EXPECT_EQ(placed, QPoint(bottomRight.x() - calendar->sizeHint().width(), bottomRight.y()));
    calendar->hide();
}

// Under Xvfb: a picture of the screen with the calendar open, saved in the
// build's artefacts folder for a person to look at.
TEST_F(InputDateTest, ScreenshotWithTheCalendarOpen) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    ClockScope clock(QDateTime(QDate(2024, 5, 17), QTime(12, 0)));
    Row f(true);
    f.window->setWindowTitle("Date input");
    f.window->resize(300, 120);
    f.window->move(40, 40);
    f.field->KvxValue(Date::fromYmd(2024, 5, 17));
    f.show();
    QCalendarWidget* calendar = calendarOf(f.field);
    QTest::mouseClick(buttonOf(f.field), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return calendar->isVisible(); }));
    QTest::qWait(200);  // let the server paint both windows
    // Window 0 is the whole screen; the 600 × 500 area from (0, 0) holds the window at (40, 40)
    // and its open calendar.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 600, 500);
    ASSERT_FALSE(shot.isNull());
    // FONDO_ARTEFACT_DIR is a string macro that the build defines.
    const QString folder = QStringLiteral(FONDO_ARTEFACT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/kvx-inputdatec-calendar.png")));
    // The calendar is on the picture, at its place: that part of the shot is
    // the calendar as it draws itself (a few pixels may differ: the cursor,
    // anti-aliasing at the frame).
    EXPECT_GT(kvxtest::shownAsDrawn(shot.toImage(), calendar->mapToGlobal(QPoint(0, 0)), calendar), 0.9);
    calendar->hide();
}
