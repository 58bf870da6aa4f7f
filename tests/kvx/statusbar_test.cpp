// Status bar, clock and tray icon: the parent rule, items with and without
// an icon, the permanent and normal areas, the clock's text and refresh
// interval, and the tray's callbacks and menu.
#include "kvx/source/kvx-dialog.h"
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-menu.h"
#include "kvx/source/kvx-statusbar.h"
#include "kvx/source/kvx-systemtrayicon.h"
#include "platform/date.h"
#include "tests/kvx/locale_switch.h"
#include "tests/kvx/widget_test_support.h"
#include "tests/support/error_capture.h"

#include <QMainWindow>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using platform::Value;
using testsupport::ErrorCapture;

namespace {

// The returned pointer is kept in a namespace-scope constant so the environment is registered
// during static initialisation, before any test runs; gtest takes ownership of the object passed
// with new.
const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_status_tests"));

using kvxtest::LocaleSwitch;
using kvxtest::Recorder;
using kvxtest::waitUntil;

// Every test in this file uses this fixture, so each one starts with the clock override cleared
// and with no windows left over from earlier tests.
class StatusTest : public testing::Test {
protected:
    void TearDown() override {
        // An empty function clears the clock that the type-three clock test installs, so its fixed
        // moment does not carry into later tests.
        platform::setClock({});
        // The QMainWindow that each Window allocates with new is not deleted in that struct;
        // disposing of it is left to this call.
        kvxtest::deleteTopLevelWidgets();
    }
};

// What a label shows, as a reader sees it.
QString shownText(QLabel* label) {
    // A plain-text label already shows its text as is; any other label is parsed as HTML, so that
    // entities such as &lt; and &amp; read as the characters a user sees.
    if (label->textFormat() == Qt::PlainText) return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    // An img tag becomes one object replacement character in the plain text. Removing it leaves
    // only the words, for example " Sat ..." with a leading space, which is why callers trim.
    return doc.toPlainText().remove(QChar::ObjectReplacementCharacter);  // the image
}

// Builds a main window with a status bar named BAR, then sizes and shows it. The bar needs a real
// layout so that the tests can compare the x positions and visibility of its items.
struct Window {
    QMainWindow* window = new QMainWindow;
    kvx_statusBar* bar = nullptr;
    Window() {
        bar = KVXSTATUSBAR("BAR", window);
        window->resize(800, 200);
        window->show();
    }
};

}  // namespace

// ---------------------------------------------------------------- status bar

// Status bars, tray icons and context menus made without a parent they can
// live on: error 7007 with the name, and no object.
TEST_F(StatusTest, ObjectsThatNeedAParentRaise7007WithoutOne) {
    // A dialog is a real widget, yet the first case below still expects a refusal on it, so a
    // widget parent alone is not enough for a status bar.
    kvx_dialog* dialog = KVXDIALOG("DLG", 0);
    ASSERT_NE(dialog, nullptr);
    // A bare QObject with no widget around it. The tray icon test near the end accepts this kind
    // of parent, but a context menu refuses it here.
    QObject loose;
    struct Case {
        const char* name;
        std::function<QObject*()> make;
    };
    // Each lambda defers creation so that it runs inside its own ErrorCapture. Two of the cases
    // use the forms that take no parent argument at all.
    const std::vector<Case> cases{
        {"BARONDIALOG", [&] { return KVXSTATUSBAR("BARONDIALOG", dialog); }},
        {"BARNOPARENT", [] { return KVXSTATUSBAR("BARNOPARENT", 0); }},
        {"TRAYNOPARENT", [] { return KVXSYSTEMTRAYICON("TRAYNOPARENT", 0); }},
        {"TRAYNOSCOPE", [] { return KVXSYSTEMTRAY("TRAYNOSCOPE"); }},
        {"MENUNOPARENT", [] { return KVXCONTEXTMENU("MENUNOPARENT", 0); }},
        {"MENUNOSCOPE", [] { return KVXCONTEXTMENU("MENUNOSCOPE"); }},
        {"MENUONOBJECT", [&] { return KVXCONTEXTMENU("MENUONOBJECT", &loose); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture is scoped to one iteration, so each case must raise exactly one error of its
        // own and none from an earlier case.
        ErrorCapture capture;
        EXPECT_EQ(c.make(), nullptr);
        ASSERT_EQ(capture.errors.size(), 1u);
        const platform::ErrorRecord& e = capture.errors[0];
        EXPECT_EQ(e.subSystem, "KVXERR");
        EXPECT_EQ(e.subCode, kvx::errcode::kParentRequired);
        EXPECT_EQ(e.description, "Valid parent required");
        // The error's arguments are a one-element list holding the object's name; for BARNOPARENT
        // the literal is {"BARNOPARENT"}.
        EXPECT_EQ(e.args.literal(), QString("{\"%1\"}").arg(c.name));
    }
}

TEST_F(StatusTest, TheBarSitsInItsMainWindow) {
    ErrorCapture capture;
    Window w;
    ASSERT_NE(w.bar, nullptr);
    // Getting the same pointer back from statusBar() shows that the bar was installed as the
    // window's status bar, not merely parented to it.
    EXPECT_EQ(w.window->statusBar(), w.bar);
    EXPECT_EQ(w.bar->objectName(), "BAR");
    EXPECT_TRUE(capture.errors.empty());
}

TEST_F(StatusTest, ItemsShowTheirTextLiterallyWithOrWithoutAnIcon) {
    Window w;
    struct Case {
        const char* what;
        Value text;
        Value icon;
        const char* labelText;  // the label's text as set
        const char* shown;      // what a reader sees
    };
    // In the icon case the text is escaped inside HTML, so the markup reads back literally. The
    // fourth case shows that a quote in the icon name becomes &quot; and stays inside src. A
    // number as the text leaves the label empty.
    const Case cases[] = {
        {"plain text", "Ready", Value(), "Ready", "Ready"},
        {"markup without an icon", "<b>bold</b>", Value(), "<b>bold</b>", "<b>bold</b>"},
        {"markup with an icon", "<b>bold</b> & co", ":/kvxres/KVX16",
         "<img src=\":/kvxres/KVX16\"> &lt;b&gt;bold&lt;/b&gt; &amp; co", "<b>bold</b> & co"},
        {"an icon name that tries to leave the attribute", "x", "a\" onload=\"y",
         "<img src=\"a&quot; onload=&quot;y\"> x", "x"},
        {"not a text, no icon", 12, Value(), "", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pre-increment gives the items the distinct names ITEM1, ITEM2 and so on.
        kvx_label* item = w.bar->KvxAddItem(c.text, c.icon, QString("ITEM%1").arg(++n));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->parent(), w.bar);
        EXPECT_EQ(item->text(), c.labelText);
        // Both sides are trimmed because removing the image leaves the space that follows it.
        EXPECT_EQ(shownText(item).trimmed(), QString(c.shown).trimmed());
    }
}

TEST_F(StatusTest, WidgetsGoToThePermanentOrTheNormalAreaAtTheirIndex) {
    Window w;
    // Going by the expectations below, the last two arguments are the index and the permanent
    // flag: -1 with false appends NORMAL to the normal area, and index 0 puts FIRST to its left.
    kvx_label* normal = w.bar->KvxAddItem("normal", Value(), "NORMAL", 0, -1, false);
    kvx_label* first = w.bar->KvxAddItem("first", Value(), "FIRST", 0, 0, false);
    kvx_label* right = w.bar->KvxAddItem("right", Value(), "RIGHT");           // permanent by default
    kvx_statusDateTime* clock = w.bar->KvxAddDateTime();                       // permanent, appended
    // Strings where numbers and a flag are expected fall back to the defaults, so ODD is permanent
    // and appended after the clock.
    kvx_label* odd = w.bar->KvxAddItem("odd", Value(), "ODD", "x", "y", "z");  // wrong kinds: the defaults
    // Positions and visibility only mean something once the layout has shown the widgets, hence
    // the wait.
    ASSERT_TRUE(waitUntil([&] { return clock->isVisible() && odd->isVisible() && normal->isVisible(); }));
    EXPECT_EQ(clock->KvxType(), 1);
    // The expected left-to-right order is FIRST, NORMAL, RIGHT, the clock, ODD: the normal area
    // first, then the permanent widgets in the order they were added.
    EXPECT_LT(first->x(), normal->x());
    EXPECT_LT(normal->x(), right->x());
    EXPECT_LT(right->x(), clock->x());
    EXPECT_LT(clock->x(), odd->x());

    // A temporary message covers the normal area only.
    w.bar->showMessage("busy");
    EXPECT_FALSE(normal->isVisible());
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(right->isVisible());
    EXPECT_TRUE(clock->isVisible());
    EXPECT_TRUE(odd->isVisible());
    // Adding a null widget is refused and returns null.
    EXPECT_EQ(w.bar->KvxAddWidget(nullptr), nullptr);
}

// ---------------------------------------------------------------- clock

TEST_F(StatusTest, ClockTextByTypeInAFixedLocale) {
    // Day names depend on the locale; fixing it makes the abbreviation "Sat" stable.
    LocaleSwitch english(QLocale::English, QLocale::UnitedStates);
    const QDateTime when(QDate(2026, 3, 14), QTime(9, 5, 7));
    struct Case {
        int type;
        const char* text;
    };
    // Type 1 is the short day name and the date, type 2 the time, and type 3 both joined by a
    // space.
    const Case cases[] = {{1, "Sat 2026-03-14"}, {2, "09:05:07"}, {3, "Sat 2026-03-14 09:05:07"}};
    for (const Case& c : cases) EXPECT_EQ(kvx::statusClockText(c.type, when), c.text) << c.type;
}

TEST_F(StatusTest, ClockOfTypeThreeShowsTheSeamTimeOneIntervalAfterTheWakeUp) {
    LocaleSwitch english(QLocale::English, QLocale::UnitedStates);
    // The injected clock always returns the same fixed moment, so the text after the first refresh
    // is predictable.
    platform::setClock([] { return QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7)); });
    Window w;
    kvx_statusDateTime* clock = w.bar->KvxAddDateTime(3, ":/kvxres/KVX16", "CLOCK");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->objectName(), "CLOCK");
    EXPECT_EQ(clock->KvxType(), 3);
    EXPECT_EQ(clock->KvxIcon().toText(), ":/kvxres/KVX16");
    // Right after creation the text is still empty; it is filled only once the clock refreshes
    // after the wake-up.
    EXPECT_TRUE(clock->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !clock->text().isEmpty(); }));
    // The icon given at creation prefixes the time as an img tag, in the same form that KvxAddItem
    // uses.
    EXPECT_EQ(clock->text(), "<img src=\":/kvxres/KVX16\"> Sat 2026-03-14 09:05:07");
    EXPECT_EQ(shownText(clock).trimmed(), "Sat 2026-03-14 09:05:07");
}

TEST_F(StatusTest, ClockTypeAndIconTakeOnlyTheirKinds) {
    Window w;
    // Type 7 is out of range, so the clock keeps the default type 1.
    kvx_statusDateTime* clock = w.bar->KvxAddDateTime(7);
    EXPECT_EQ(clock->KvxType(), 1);
    struct Case {
        Value type;
        int after;
    };
    // The setter returns the current type: the integers 2 and 3 are taken, while 0, 4, a fraction
    // and the string "3" leave the previous value in place.
    const Case cases[] = {{2, 2}, {0, 2}, {4, 2}, {2.5, 2}, {"3", 2}, {3, 3}};
    for (const Case& c : cases) EXPECT_EQ(clock->KvxType(c.type), c.after) << c.type.literal().toStdString();
    // A number is not an icon; with no icon set yet, the getter returns nil.
    EXPECT_TRUE(clock->KvxIcon(5).isNil());
    EXPECT_EQ(clock->KvxIcon("pic.png").toText(), "pic.png");
    // The destroyer drops the icon and the timer, so both read back as nil and null.
    clock->KvxDestroyer();
    EXPECT_TRUE(clock->KvxIcon().isNil());
    EXPECT_EQ(clock->kvxTimer(), nullptr);
}

TEST_F(StatusTest, UpdateEveryTakesZeroOrAtLeastASecondAndKeepsARunningTimerRunning) {
    Window w;
    kvx_statusDateTime* clock = w.bar->KvxAddDateTime(2);
    // Before the wake-up the timer is not running; a new interval keeps it so.
    EXPECT_EQ(clock->KvxUpdateEvery(3000), 3000);
    ASSERT_NE(clock->kvxTimer(), nullptr);
    EXPECT_FALSE(clock->kvxTimer()->isActive());
    // The wake-up is what starts the timer that was created idle above.
    ASSERT_TRUE(waitUntil([&] { return clock->KvxIsWakeUp(); }));
    ASSERT_TRUE(clock->kvxTimer()->isActive());

    struct Case {
        Value ms;
        int interval;
        bool replaced;
    };
    // Values below 1000 (but not 0), negatives, strings and nil keep 3000 and the same timer. The
    // values 2000, 1000 and 0 take effect, and each one replaces the timer with a new running one.
    const Case cases[] = {
        {500, 3000, false},     {999, 3000, false}, {-1000, 3000, false}, {"2000", 3000, false},
        {Value(), 3000, false}, {2000, 2000, true}, {1000, 1000, true},   {0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms.literal().toStdString());
        // A QPointer reads null if the old timer is deleted, so the comparison with the current
        // timer stays valid whether the replacement deleted it or not.
        QPointer<QTimer> before = clock->kvxTimer();
        EXPECT_EQ(clock->KvxUpdateEvery(c.ms), c.interval);
        // Calling with no argument reads the interval back without changing it.
        EXPECT_EQ(clock->KvxUpdateEvery(), c.interval);
        ASSERT_NE(clock->kvxTimer(), nullptr);
        EXPECT_EQ(clock->kvxTimer() != before.data(), c.replaced);
        EXPECT_EQ(clock->kvxTimer()->interval(), c.interval);
        EXPECT_TRUE(clock->kvxTimer()->isActive());
    }
    // The replacement still refreshes the text.
    ASSERT_TRUE(waitUntil([&] { return !clock->text().isEmpty(); }));
}

// ---------------------------------------------------------------- tray icon

TEST_F(StatusTest, TrayIconLivesOnAnyParentObject) {
    // Unlike the status bar and the context menu, the tray icon accepts a plain QObject as its
    // parent, is visible at once and raises no error.
    ErrorCapture capture;
    QObject owner;
    kvx_systemtrayicon* tray = KVXSYSTEMTRAY("TRAY", &owner);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->parent(), &owner);
    EXPECT_TRUE(tray->isVisible());
    EXPECT_TRUE(capture.errors.empty());
}

TEST_F(StatusTest, TrayCallbacksRunOnceAwakeButTheReasonIsAlwaysKept) {
    QMainWindow window;
    kvx_systemtrayicon* tray = KVXSYSTEMTRAYICON("TRAY", &window);
    Recorder activated, clicked;
    tray->KvxOnActivated(activated.callback());
    tray->KvxOnMessageClicked(clicked.callback());
    // The reason reads 0 before any activation.
    EXPECT_EQ(tray->KvxActivatedReason(), 0);
    // The signals are emitted directly before the wake-up. Trigger is still stored as reason 3,
    // but neither callback runs.
    emit tray->activated(QSystemTrayIcon::Trigger);
    emit tray->messageClicked();
    EXPECT_EQ(tray->KvxActivatedReason(), 3);
    EXPECT_TRUE(activated.calls.empty());
    EXPECT_TRUE(clicked.calls.empty());

    ASSERT_TRUE(waitUntil([&] { return tray->KvxIsWakeUp(); }));
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        int number;
    };
    // The numbers match the values of Qt's QSystemTrayIcon::ActivationReason enumerators, and
    // Unknown gives 0.
    const Case cases[] = {{QSystemTrayIcon::DoubleClick, 2},
                          {QSystemTrayIcon::Context, 1},
                          {QSystemTrayIcon::MiddleClick, 4},
                          {QSystemTrayIcon::Unknown, 0}};
    for (const Case& c : cases) {
        emit tray->activated(c.reason);
        EXPECT_EQ(tray->KvxActivatedReason(), c.number);
        ASSERT_FALSE(activated.calls.empty());
        // The activated callback gets the reason number as its only argument; the message-click
        // callback below gets the tray object itself.
        EXPECT_EQ(activated.calls.back().size(), 1u);  // the reason only
        EXPECT_EQ(activated.calls.back()[0].toInt(), c.number);
    }
    emit tray->messageClicked();
    ASSERT_EQ(clicked.calls.size(), 1u);
    EXPECT_EQ(clicked.calls[0][0].objectAs<kvx_systemtrayicon>(), tray);

    // The destroyer clears both callbacks, so their getters return nil.
    tray->KvxDestroyer();
    EXPECT_TRUE(tray->KvxOnActivated().isNil());
    EXPECT_TRUE(tray->KvxOnMessageClicked().isNil());
}

TEST_F(StatusTest, TrayMenuSitsOnTheWindowHoldingTheIcon) {
    QMainWindow window;
    QWidget* inner = new QWidget(&window);
    kvx_systemtrayicon* tray = KVXSYSTEMTRAYICON("TRAY", inner);
    // The menu is parented to the window around the inner widget, not to the widget holding the
    // icon. The window is switched to the CustomContextMenu policy.
    kvx_contextMenu* menu = tray->KvxAddMenu("TRAYMENU");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parent(), &window);
    EXPECT_EQ(tray->contextMenu(), menu);
    EXPECT_EQ(window.contextMenuPolicy(), Qt::CustomContextMenu);

    // An icon on an object with no window around it gets no menu.
    QObject loose;
    // The icon itself is created on a bare object, but adding a menu raises the parent-required
    // error, returns null and leaves no context menu.
    kvx_systemtrayicon* lone = KVXSYSTEMTRAYICON("LONE", &loose);
    ErrorCapture capture;
    EXPECT_EQ(lone->KvxAddMenu("NOMENU"), nullptr);
    ASSERT_EQ(capture.errors.size(), 1u);
    EXPECT_EQ(capture.errors[0].subCode, kvx::errcode::kParentRequired);
    EXPECT_EQ(lone->contextMenu(), nullptr);
}
