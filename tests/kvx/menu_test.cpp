// Menus on the offscreen platform: items and sub-menus, the menu bar of a
// main window, context menus popping up at the request's global position,
// the before-show decision, and an item that closes its own window.
#include "tests/support/error_capture.h"
#include "tests/kvx/widget_test_support.h"
#include "kvx/source/kvx-controls.h"
#include "kvx/source/kvx-dialog.h"
#include "kvx/source/kvx-mainwindow.h"
#include "kvx/source/kvx-menu.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-widget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using platform::Array;
using platform::Value;

namespace {

// The constant exists only so the environment is registered during static initialisation, before
// any test runs; gtest takes ownership of the environment object.
const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_menu_tests"));

using kvxtest::Recorder;
using kvxtest::waitUntil;

using testsupport::ErrorCapture;

class MenuTest : public testing::Test {
protected:
    // Runs after every test, so top-level widgets a test makes (windows with parent 0, popups) do
    // not carry over into the next test's lookups or pop-ups.
    void TearDown() override { kvxtest::deleteTopLevelWidgets(); }
};

// Polls until a pop-up menu is showing, hands it to `act`, and closes it in
// any case after five seconds so a test never hangs in the menu's loop.
class PopupWatcher {
public:
    explicit PopupWatcher(std::function<void(QMenu*)> act) : m_act(std::move(act)) {
        // The poll only fires while something spins the event loop: the pop-up's own loop,
        // waitUntil or qWait. A menu that is never shown therefore leaves seen() false.
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // m_seen makes `act` run at most once, even if a pop-up is still active on later ticks
            // or another one opens afterwards.
            if (!menu || m_seen) return;
            m_seen = true;
            m_act(menu);
        });
        // Both timers start in the constructor, so a watcher must exist before the request that
        // opens the menu; a pop-up with its own loop does not hand control back to the test until
        // it closes.
        m_poll.start(10);
        m_watchdog.setSingleShot(true);
        QObject::connect(&m_watchdog, &QTimer::timeout, [] {
            // Closes whichever pop-up is active when the time runs out, not only the one handed to
            // `act`.
            if (QWidget* p = QApplication::activePopupWidget()) p->close();
        });
        m_watchdog.start(5000);
    }
    bool seen() const { return m_seen; }

private:
    std::function<void(QMenu*)> m_act;
    // Both timers are members, so destroying the watcher stops them; a watcher in an inner block
    // stops polling when the block ends.
    QTimer m_poll;
    QTimer m_watchdog;
    bool m_seen = false;
};

// A shown top-level widget holding a target widget at (20, 30).
struct Window {
    // Members are initialised in declaration order, so `window` exists before `target` takes it as
    // parent; swapping the two lines would parent the target to a null window.
    kvx_widget* window = KVXWIDGET("WINDOW", 0);
    kvx_widget* target = KVXWIDGET("TARGET", window);
    Window() {
        window->setGeometry(100, 80, 400, 300);
        target->setGeometry(20, 30, 200, 150);
        // Shown so that mapToGlobal gives real screen positions and pop-ups have a visible window
        // to open over.
        window->show();
    }
};

// An item callback that counts its calls and closes the window.
Value closesOnCall(const QPointer<QMainWindow>& window, int& calls) {
    // The QPointer is captured by value and the counter by reference, so `calls` must outlive the
    // callback. Once the window is destroyed the pointer reads null, and a later call touches
    // nothing.
    return Value::block([window, &calls](const Array&) {
        ++calls;
        if (window) window->close();
        return Value();
    });
}

void requestContextMenu(QWidget* target, const QPoint& pos) {
    // The event carries the local position and its matching global one, as a real mouse request
    // would.
    QContextMenuEvent e(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    // sendEvent delivers at once, so a pop-up loop started by the request runs inside this call.
    // That is why the tests check watcher.seen() right after it without waiting.
    QApplication::sendEvent(target, &e);
}

}  // namespace

// ---------------------------------------------------------------- items and sub-menus

TEST_F(MenuTest, ItemsFollowTheCheckMarkEnabledAndIconRules) {
    kvx_widget* window = KVXWIDGET("WINDOW", 0);
    kvx_menu* menu = KVXMENU("FILE", window);
    ASSERT_NE(menu, nullptr);
    // The first four Values go to KvxAddMenuItem as icon, enabled, checkable and check mark; the
    // four bools are the expected outcome.
    struct Case {
        const char* what;
        Value icon, enabled, checkable, checkMark;
        bool hasIcon, isEnabled, isCheckable, isChecked;
    };
    // The check mark counts only when checkable is true. In "non-logicals take the defaults",
    // enabled 0 still leaves the item enabled and checkable "yes" leaves it not checkable, so the
    // true check mark is ignored.
    const Case cases[] = {
        {"all defaults", Value(), Value(), Value(), Value(), false, true, false, false},
        {"check mark without checkable", Value(), Value(), Value(false), Value(true), false, true, false, false},
        {"checkable and checked", Value(), Value(), Value(true), Value(true), false, true, true, true},
        {"checkable, unchecked", Value(), Value(), Value(true), Value(false), false, true, true, false},
        {"non-logicals take the defaults", Value(), Value(0), Value("yes"), Value(true), false, true, false, false},
        {"disabled", Value(), Value(false), Value(), Value(), false, false, false, false},
        {"an empty icon name gives no icon", Value(""), Value(), Value(), Value(), false, true, false, false},
        {"a number gives no icon", Value(5), Value(), Value(), Value(), false, true, false, false},
        {"a resource name", Value(":/kvxres/KVX16"), Value(), Value(), Value(), true, true, false, false},
        {"an icon object", kvx::qtValue(QVariant::fromValue(QIcon(":/kvxres/KVX16"))), Value(), Value(), Value(),
         true, true, false, false},
    };
    std::vector<kvx_action*> made;
    // Gives each case a distinct name, ITEM1 to ITEM10, so no addition collides with an earlier
    // one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec;
        // The pre-increment makes the first name ITEM1; the third case is ITEM3, which the lookup
        // below finds as "item3".
        kvx_action* item = menu->KvxAddMenuItem(QString("ITEM%1").arg(++n), c.what, rec.callback(), c.icon, c.enabled,
                                                c.checkable, c.checkMark);
        ASSERT_NE(item, nullptr);
        made.push_back(item);
        EXPECT_EQ(item->parent(), menu);
        EXPECT_EQ(item->text(), c.what);
        EXPECT_EQ(!item->icon().isNull(), c.hasIcon);
        EXPECT_EQ(item->isEnabled(), c.isEnabled);
        EXPECT_EQ(item->isCheckable(), c.isCheckable);
        EXPECT_EQ(item->isChecked(), c.isChecked);
        EXPECT_TRUE(item->KvxOnTriggered().isBlock());
    }
    // Kept in the order of addition, and found by name.
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), int(made.size()));
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(actions[int(i)], made[i]);
    // The lookup starts from the window, two levels above the item, and is given the name in lower
    // case.
    EXPECT_EQ(window->KvxChildGet("item3"), made[2]);
    // A name already used below the container makes no item.
    ErrorCapture capture;
    EXPECT_EQ(menu->KvxAddMenuItem("ITEM1", "again"), nullptr);
    ASSERT_EQ(capture.errors.size(), 1u);
    EXPECT_EQ(capture.errors[0].subCode, 7003);
    // The refused name leaves the count at the ten items made above.
    EXPECT_EQ(menu->actions().size(), int(made.size()));
}

TEST_F(MenuTest, SubMenusBarsAndCaptions) {
    kvx_widget* window = KVXWIDGET("WINDOW", 0);
    kvx_menubar* bar = KVXMENUBAR("BAR", window);
    // The arguments are name, title and icon; the enabled flag is left to its default, true.
    kvx_menu* file = bar->KvxAddMenuPopup("FILE", "&File", Value(":/kvxres/KVX16"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->parent(), bar);
    EXPECT_EQ(file->title(), "&File");
    EXPECT_FALSE(file->icon().isNull());
    EXPECT_TRUE(file->isEnabled());
    kvx_menu* recent = file->KvxAddMenuPopup("RECENT", "Recent", Value(), Value(false));
    EXPECT_FALSE(recent->isEnabled());
    // QList::value returns a null pointer when the list is empty, so a missing action shows up as
    // a failed comparison rather than a crash.
    EXPECT_EQ(bar->actions().value(0), file->menuAction());
    EXPECT_EQ(file->actions().value(0), recent->menuAction());

    // The title is the caption, also through the base class.
    kvx_qobj* asBase = window->member("RECENT");
    // KvxCaption answers the caption it has just set.
    EXPECT_EQ(asBase->KvxCaption("Last files"), "Last files");
    EXPECT_EQ(recent->title(), "Last files");

    // An action is a container only by inheritance: an item is its child,
    // a sub-menu cannot be made.
    kvx_action* action = file->KvxAddMenuItem("OPEN", "Open");
    EXPECT_EQ(action->KvxAddMenuPopup("SUB", "Sub"), nullptr);
    // The item made on an action is parented to the action itself.
    EXPECT_EQ(action->KvxAddMenuItem("INNER", "Inner")->parent(), action);
}

TEST_F(MenuTest, MainMenuInstallsItselfOnlyInAMainWindow) {
    kvx_mainWindow* main = KVXMAINWINDOW("MAIN");
    ASSERT_NE(main, nullptr);
    kvx_menubar* bar = KVXMAINMENU("BAR", main);
    ASSERT_NE(bar, nullptr);
    // Made with the main window as parent, the bar installs itself as that window's menu bar.
    EXPECT_EQ(main->menuBar(), bar);

    kvx_dialog* dialog = KVXDIALOG("DIALOG", 0);
    kvx_menubar* onDialog = KVXMAINMENU("BAR", dialog);
    ASSERT_NE(onDialog, nullptr);
    EXPECT_EQ(onDialog->parent(), dialog);
    EXPECT_EQ(onDialog->KvxSetMenuBarOf(), onDialog);  // not a main window: nothing

    kvx_menubar* loose = KVXMENUBAR("LOOSE", 0);
    // Given a main window, the call installs the bar there and still answers the bar itself.
    EXPECT_EQ(loose->KvxSetMenuBarOf(main), loose);
    EXPECT_EQ(main->menuBar(), loose);
    // Runs the pending deferred deletions now, while `main` still exists, rather than leaving them
    // for a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the replaced bar
}

// ---------------------------------------------------------------- context menus

// Without a widget to live on a context menu raises 7007 (the table of
// such objects is in statusbar_test.cpp).
TEST_F(MenuTest, ContextMenuLivesOnTheWidgetOfItsScopeOrLayout) {
    // Created first, so any error raised while the menus are made is recorded.
    ErrorCapture capture;
    Window w;
    kvx_contextMenu* menu = nullptr;
    {
        // While the scope lives, a menu made with no parent argument lands on the target. The
        // scope ends with the block, so later creations are not affected.
        kvx::ObjectScope scope(w.target);
        menu = KVXCONTEXTMENU("POPUP");
    }
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(capture.errors.empty());
    EXPECT_EQ(menu->parent(), w.target);
    // Under Qt::CustomContextMenu the widget emits customContextMenuRequested instead of running
    // its own context-menu handling.
    EXPECT_EQ(w.target->contextMenuPolicy(), Qt::CustomContextMenu);
    // A layout stands for the widget it lays out, as for every widget class.
    kvx_widget* other = KVXWIDGET("OTHER", w.window);
    auto* layout = new QVBoxLayout(other);
    // The layout is passed as the parent; the menu ends up on `other`, the widget it lays out.
    kvx_contextMenu* onLayout = KVXCONTEXTMENU("ONLAYOUT", layout);
    ASSERT_NE(onLayout, nullptr);
    EXPECT_EQ(onLayout->parent(), other);
    EXPECT_EQ(other->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(capture.errors.empty());
}

TEST_F(MenuTest, ContextMenuPopsUpAtTheGlobalPositionOfTheRequest) {
    Window w;
    kvx_contextMenu* menu = KVXCONTEXTMENU("POPUP", w.target);
    menu->KvxAddMenuItem("ONE", "One");
    Recorder beforeShow;
    menu->KvxOnBeforeShow(beforeShow.callback());
    // The before-show callback is called only once the menu is awake (see the next test), so the
    // request waits for it.
    ASSERT_TRUE(waitUntil([&] { return menu->KvxIsWakeUp(); }));

    // The point (15, 25) lies inside the target's 200×150 area.
    const QPoint pos(15, 25);
    const QPoint global = w.target->mapToGlobal(pos);
    QPoint shownAt;
    // Records where the pop-up appeared, then closes it so the pop-up's loop ends and
    // requestContextMenu returns.
    PopupWatcher watcher([&](QMenu* m) {
        shownAt = m->pos();
        m->close();
    });
    requestContextMenu(w.target, pos);
    EXPECT_TRUE(watcher.seen());
    EXPECT_EQ(shownAt, global);
    ASSERT_EQ(beforeShow.calls.size(), 1u);
    const Array& args = beforeShow.calls[0];
    ASSERT_EQ(args.size(), 2u);
    EXPECT_TRUE(args[0] == Value::object(menu));
    // The second argument wraps the request's global point as a Qt value, not the local one.
    const auto* point = args[1].objectAs<kvx::QtValueObject>();
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->variant().toPoint(), global);

    // A right click goes through the same request.
    PopupWatcher second([&](QMenu* m) {
        shownAt = m->pos();
        m->close();
    });
    // QTest clicks on the QWindow take window coordinates, so the target's point (40, 50) is
    // mapped into the window first.
    QTest::mouseClick(w.window->windowHandle(), Qt::RightButton, {}, w.target->mapTo(w.window, QPoint(40, 50)));
    ASSERT_TRUE(waitUntil([&] { return second.seen(); }));
    EXPECT_EQ(shownAt, w.target->mapToGlobal(QPoint(40, 50)));
}

TEST_F(MenuTest, BeforeShowDecides) {
    struct Case {
        const char* what;
        Value answer;
        bool shows;
    };
    // Only an explicit false refuses; no value, true and even the number 0 let the menu show.
    const Case cases[] = {
        {"no value", Value(), true}, {"true", Value(true), true}, {"a number", Value(0), true},
        {"false", Value(false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh window; it is deleted at the end of the case, taking its menu
        // along, so no earlier menu answers a later request.
        Window w;
        kvx_contextMenu* menu = KVXCONTEXTMENU("POPUP", w.target);
        Recorder beforeShow;
        beforeShow.answer = c.answer;
        menu->KvxOnBeforeShow(beforeShow.callback());
        ASSERT_TRUE(waitUntil([&] { return menu->KvxIsWakeUp(); }));
        PopupWatcher watcher([](QMenu* m) { m->close(); });
        // Called directly with a global point, bypassing the widget's request; it answers what the
        // pop-up ended with.
        const Value answer = menu->__kvx_PopupInvoked(QPoint(200, 200));
        EXPECT_EQ(watcher.seen(), c.shows);
        EXPECT_EQ(beforeShow.calls.size(), 1u);
        // Refused: false; shown and closed without a choice: no value.
        EXPECT_TRUE(c.shows ? answer.isNil() : answer == Value(false)) << answer.literal().toStdString();
        // Deleting the window removes the target and the menu that lives on it.
        delete w.window;
    }
}

TEST_F(MenuTest, BeforeShowIsSilentBeforeTheWakeUpAndGoneAfterTheDestroyer) {
    Window w;
    kvx_contextMenu* menu = KVXCONTEXTMENU("POPUP", w.target);
    Recorder beforeShow;
    // Would refuse the pop-up if it were ever called, so a pop-up that shows proves the callback
    // was skipped.
    beforeShow.answer = Value(false);
    menu->KvxOnBeforeShow(beforeShow.callback());
    {
        PopupWatcher watcher([](QMenu* m) { m->close(); });
        requestContextMenu(w.target, QPoint(5, 5));  // not awake: pops up all the same
        EXPECT_TRUE(watcher.seen());
        EXPECT_TRUE(beforeShow.calls.empty());
    }
    ASSERT_TRUE(waitUntil([&] { return menu->KvxIsWakeUp(); }));
    // Clears the before-show callback and unbinds the menu from the target's request.
    menu->KvxDestroyer();
    EXPECT_TRUE(menu->KvxOnBeforeShow().isNil());
    PopupWatcher watcher([](QMenu* m) { m->close(); });
    requestContextMenu(w.target, QPoint(5, 5));
    // Fifty milliseconds spins the loop through several 10 ms polls, enough for a pop-up to have
    // been seen if one had opened.
    QTest::qWait(50);
    EXPECT_FALSE(watcher.seen()) << "the request is no longer bound";
}

TEST_F(MenuTest, ItemChosenFromThePopupRunsItsCallbackAndIsAnswered) {
    Window w;
    kvx_contextMenu* menu = KVXCONTEXTMENU("POPUP", w.target);
    Recorder rec;
    menu->KvxAddMenuItem("ONE", "One", rec.callback());
    kvx_action* two = menu->KvxAddMenuItem("TWO", "Two", rec.callback());
    // Clicks the centre of TWO's row inside the open pop-up.
    PopupWatcher watcher([&](QMenu* m) { QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(two).center()); });
    const Value answer = menu->__kvx_PopupInvoked(w.target->mapToGlobal(QPoint(10, 10)));
    // The answer is the chosen item, not the menu.
    EXPECT_TRUE(answer == Value::object(two));
    ASSERT_EQ(rec.calls.size(), 1u);
    // The item's callback gets the item as its only argument.
    EXPECT_TRUE(rec.calls[0] == Array{Value::object(two)});
}

// An item's callback closes the main window holding its menu: a context
// menu (run in a loop of its own) or a drop-down of the window's menu bar
// (shown without one). The menu, its items and the window go away afterwards.
TEST_F(MenuTest, ItemCallbackClosesTheWindowHoldingTheMenu) {
    struct Opened {
        QMenu* menu;
        std::function<void()> open;  // opens the menu as a user does
    };
    struct Case {
        const char* kind;
        // Builds the menu with the item in the shown window.
        std::function<Opened(kvx_mainWindow*, kvx_widget*, const Value&, kvx_action*&)> build;
        bool byKeys;  // the item chosen with the keys, else clicked
    };
    // The context menu has only QUIT, so one Down key selects it and Return triggers it. The
    // menu-bar drop-down is chosen by a click instead.
    const std::vector<Case> cases{
        {"context menu",
         [](kvx_mainWindow*, kvx_widget* target, const Value& cb, kvx_action*& item) {
             kvx_contextMenu* menu = KVXCONTEXTMENU("POPUP", target);
             item = menu->KvxAddMenuItem("QUIT", "Quit", cb);
             return Opened{menu, [target] { requestContextMenu(target, QPoint(10, 10)); }};
         },
         true},
        {"menu bar",
         [](kvx_mainWindow* main, kvx_widget*, const Value& cb, kvx_action*& item) {
             kvx_menubar* bar = KVXMAINMENU("BAR", main);
             kvx_menu* file = bar->KvxAddMenuPopup("FILE", "File");
             item = file->KvxAddMenuItem("QUIT", "Quit", cb);
             // Opens the drop-down as a user does, by clicking the FILE title in the bar.
             return Opened{file, [bar, file] {
                               QTest::mouseClick(bar, Qt::LeftButton, {},
                                                 bar->actionGeometry(file->menuAction()).center());
                           }};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        kvx_mainWindow* main = KVXMAINWINDOW("MAIN");
        ASSERT_NE(main, nullptr);
        kvx_widget* target = KVXWIDGET("TARGET", main);
        // As the central widget, the target gives the context-menu case a place to request from.
        main->setCentralWidget(target);
        // Watches for the window's destruction; the callback also uses it to avoid touching a
        // window already gone.
        QPointer<QMainWindow> window(main);
        int calls = 0;
        kvx_action* item = nullptr;
        // `calls` and `window` are captured by the callback and live until the end of this loop
        // body.
        const Opened opened = c.build(main, target, closesOnCall(window, calls), item);
        // Both guards turn null only if the menu and the item are destroyed along with the window.
        QPointer<QMenu> guardMenu(opened.menu);
        QPointer<QAction> guardItem(item);
        main->setGeometry(100, 80, 400, 300);
        main->show();
        // Waits until the item is awake before opening the menu.
        ASSERT_TRUE(waitUntil([&] { return item->KvxIsWakeUp(); }));
        PopupWatcher watcher([&](QMenu* m) {
            if (c.byKeys) {
                QTest::keyClick(m, Qt::Key_Down);
                QTest::keyClick(m, Qt::Key_Return);
            } else {
                QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(item).center());
            }
        });
        opened.open();
        // Waits for the window object to be destroyed, not merely hidden.
        ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
        EXPECT_TRUE(watcher.seen());
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(guardMenu.isNull());
        EXPECT_TRUE(guardItem.isNull());
    }
}

// The window is deleted outright while the pop-up's loop runs.
TEST_F(MenuTest, WindowDeletedWhileThePopupRuns) {
    Window w;
    kvx_contextMenu* menu = KVXCONTEXTMENU("POPUP", w.target);
    menu->KvxAddMenuItem("ONE", "One");
    QPointer<QMenu> guardMenu(menu);
    QPointer<QWidget> window(w.window);
    // Posting the deletion to a zero timer makes it run from the pop-up's loop after `act` has
    // returned, not inside the poll callback itself.
    PopupWatcher watcher([&](QMenu*) { QTimer::singleShot(0, [&] { delete window.data(); }); });
    requestContextMenu(w.target, QPoint(10, 10));
    EXPECT_TRUE(watcher.seen());
    // Checked right after the request, since the pop-up's loop, and the deletion within it, ran
    // inside requestContextMenu.
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(guardMenu.isNull());
}
