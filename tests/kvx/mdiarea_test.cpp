// MDI area, sub-windows and tab widget: tiling, maximizing, pages by number
// and by name, the current page as value, and their callbacks.
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-mdiarea.h"
#include "kvx/source/kvx-tabwidget.h"
#include "kvx/source/kvx-widget.h"
#include "tests/kvx/widget_test_support.h"
#include "tests/support/error_capture.h"

#include <QPointer>
#include <QRect>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using platform::Array;
using platform::Value;
using testsupport::ErrorCapture;

namespace {

// Registered at static initialisation so the kvxtest application environment exists before the
// first test. The pointer is never read.
const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_mdi_tests"));

using kvxtest::Recorder;
using kvxtest::waitUntil;

class MdiTest : public testing::Test {
protected:
    // Deletes every top-level widget the test left behind, so areas and loose sub-windows do not
    // carry over to the next test.
    void TearDown() override { kvxtest::deleteTopLevelWidgets(); }
};

// A shown area whose viewport is `size`, with `count` sub-windows made by
// the constructor function and attached to it.
struct Area {
    // The shown area. The struct never deletes it; TearDown or the tests' own
    // deleteTopLevelWidgets calls do.
    kvx_mdiArea* area = nullptr;
    // The sub-windows in creation order, so index i is named DOC<i>.
    std::vector<kvx_mdiSubWindow*> windows;

    // The area is shown and exposed first so its frame size is real. It is then resized by that
    // frame, so a 502x402 area with a 500x400 viewport asked for 1000x600 becomes 1002x602.
    // waitUntil's result is ignored because the next EXPECT checks the size anyway.
    Area(QSize size, int count) {
        area = KVXMDIAREA("AREA", 0);
        area->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(area));
        area->resize(size + (area->size() - area->viewport()->size()));
        waitUntil([&] { return area->viewport()->size() == size; });
        EXPECT_EQ(area->viewport()->size(), size);
        for (int i = 0; i < count; ++i) {
            // Each sub-window is made with the area as parent. KvxSubWindowOf with no argument
            // answers the sub-window itself.
            kvx_mdiSubWindow* w = KVXMDISUBWINDOW(QString("DOC%1").arg(i), area);
            EXPECT_NE(w, nullptr);
            EXPECT_EQ(w->KvxSubWindowOf(), w);
            w->setWidget(new QWidget);
            w->show();
            windows.push_back(w);
        }
    }
};

// Puts every geometry into one string so a mismatch shows the whole layout at once.
QString rects(const std::vector<QRect>& list) {
    QStringList parts;
    for (const QRect& r : list) parts << QString("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return parts.join(" ");
}

}  // namespace

// ---------------------------------------------------------------- MDI area

TEST_F(MdiTest, TilingSharesTheViewportAndKeepsTheActiveSubWindow) {
    struct Case {
        const char* what;
        QSize viewport;
        int count;
        bool sideBySide;
        std::vector<QRect> expected;
    };
    // For three side by side, 1000 / 3 = 333.33 gives x = 0, 333, 666, each 333 wide, with the
    // last pixel column left uncovered.
    const Case cases[] = {
        {"three side by side in 1000 pixels",
         {1000, 600},
         3,
         true,
         {{0, 0, 333, 600}, {333, 0, 333, 600}, {666, 0, 333, 600}}},
        {"three stacked in 600 pixels",
         {1000, 600},
         3,
         false,
         {{0, 0, 1000, 200}, {0, 200, 1000, 200}, {0, 400, 1000, 200}}},
        // The exact share accumulates: 85.71... gives 0, 85, 171, 257, 342, 428, 514.
        {"seven stacked in 600 pixels",
         {800, 600},
         7,
         false,
         {{0, 0, 800, 85},
          {0, 85, 800, 85},
          {0, 171, 800, 85},
          {0, 257, 800, 85},
          {0, 342, 800, 85},
          {0, 428, 800, 85},
          {0, 514, 800, 85}}},
        {"one side by side", {640, 480}, 1, true, {{0, 0, 640, 480}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Area a(c.viewport, c.count);
        // Index count / 2 picks 1 of 3, 3 of 7 and 0 of 1. The active window sits in the middle,
        // so tiling must keep it active rather than activating the first or last.
        kvx_mdiSubWindow* active = a.windows[c.count / 2];
        a.area->setActiveSubWindow(active);
        ASSERT_EQ(a.area->activeSubWindow(), active);
        EXPECT_EQ(c.sideBySide ? a.area->KvxTileHorizontally() : a.area->KvxTileVertically(), a.area);
        std::vector<QRect> got;
        for (kvx_mdiSubWindow* w : a.windows) got.push_back(w->geometry());
        EXPECT_EQ(rects(got), rects(c.expected));
        EXPECT_EQ(a.area->activeSubWindow(), active);
        // Deletes this case's area before the next case builds its own, so each case has a single
        // area on screen.
        kvxtest::deleteTopLevelWidgets();
    }
}

// With no sub-windows every arrangement still answers the area.
TEST_F(MdiTest, TilingAnEmptyAreaPlacesNothing) {
    Area a({500, 400}, 0);
    EXPECT_EQ(a.area->KvxTileHorizontally(), a.area);
    EXPECT_EQ(a.area->KvxTileVertically(), a.area);
    EXPECT_EQ(a.area->KvxMaximized(), a.area);
}

TEST_F(MdiTest, MaximizedMaximizesAndKeepsTheActiveSubWindow) {
    Area a({800, 600}, 3);
    a.area->setActiveSubWindow(a.windows[0]);
    EXPECT_EQ(a.area->KvxMaximized(), a.area);
    EXPECT_EQ(a.area->activeSubWindow(), a.windows[0]);
    // Maximizing applies to the active sub-window, and that window stays active.
    EXPECT_TRUE(a.windows[0]->isMaximized());
}

// A callback run by an arrangement deletes a sub-window the arrangement has
// yet to reach: the sub-window leaves the area at once and is destroyed once
// the arrangement has returned, never under it.
TEST_F(MdiTest, ACallbackDeletingASubWindowDuringAnArrangement) {
    struct Case {
        const char* name;
        // A pointer to member lets one body run each arrangement.
        kvx_mdiArea* (kvx_mdiArea::*arrange)();
        bool byActivation;  // else the first sub-window's Resize handler
    };
    const std::vector<Case> cases{
        {"maximized, activation callback", &kvx_mdiArea::KvxMaximized, true},
        {"maximized, resize handler", &kvx_mdiArea::KvxMaximized, false},
        {"tiled horizontally, resize handler", &kvx_mdiArea::KvxTileHorizontally, false},
        {"tiled vertically, resize handler", &kvx_mdiArea::KvxTileVertically, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Area a({600, 400}, 3);
        a.area->setActiveSubWindow(a.windows[2]);
        // Activation callbacks and event bindings run only once the area and the sub-window are
        // awake, so the test waits for both.
        ASSERT_TRUE(waitUntil([&] { return a.area->KvxIsWakeUp() && a.windows[0]->KvxIsWakeUp(); }));
        // QPointer turns null when the victim is destroyed. This lets the test tell a window that
        // has only left the area from one that is gone.
        QPointer<kvx_mdiSubWindow> victim(a.windows[2]);
        int deletions = 0;
        // Deletes only while the victim is still in an area, so a second call does nothing and
        // deletions counts to 1. Right after KVX_DELETE the victim may still exist, but it must
        // already be out of the area and hidden. The block answers false.
        const Value deleteVictim = Value::block([&](const Array&) {
            if (victim && victim->mdiArea()) {
                KVX_DELETE(victim.data());
                ++deletions;
                if (victim) {
                    EXPECT_EQ(victim->mdiArea(), nullptr);
                    EXPECT_FALSE(victim->isVisible());
                }
            }
            return Value(false);
        });
        if (c.byActivation)
            a.area->KvxOnSubWindowActivated(deleteVictim);
        else
            ASSERT_TRUE(a.windows[0]->kvxBindEvent(QEvent::Resize, deleteVictim));
        // Each arrangement answers the area even though its callback removed a sub-window part way
        // through.
        EXPECT_EQ((a.area->*c.arrange)(), a.area);
        EXPECT_EQ(deletions, 1);
        EXPECT_EQ(a.area->subWindowList().size(), 2);
        // Destruction is deferred. Flushing the posted DeferredDelete events is what finally
        // destroys the victim.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(victim.isNull());
        kvxtest::deleteTopLevelWidgets();
    }
}

TEST_F(MdiTest, SubWindowJoinsTheAreaGivenOrItsParent) {
    Area a({400, 300}, 0);
    kvx_mdiSubWindow* loose = KVXMDISUBWINDOW("LOOSE", 0);
    ASSERT_NE(loose, nullptr);
    // Without an area given, and with no parent area, the sub-window joins nothing.
    EXPECT_EQ(loose->KvxSubWindowOf(), loose);  // no area anywhere: nothing
    EXPECT_TRUE(a.area->subWindowList().isEmpty());
    // Passing the area attaches the sub-window, and it then appears in the area's list.
    EXPECT_EQ(loose->KvxSubWindowOf(a.area), loose);
    EXPECT_EQ(a.area->subWindowList(), QList<QMdiSubWindow*>{loose});
    EXPECT_EQ(loose->mdiArea(), a.area);
}

TEST_F(MdiTest, ActivationCallbacksWaitForTheWakeUp) {
    // Made and used before the first event-loop pass.
    struct {
        // Made without showing and before any event loop pass, so nothing is awake yet.
        kvx_mdiArea* area = KVXMDIAREA("AREA", 0);
        std::vector<kvx_mdiSubWindow*> windows;
    } a;
    for (const char* name : {"DOC0", "DOC1"}) {
        // KvxSubWindowOf answers the sub-window itself, so the chained call stores the new window.
        a.windows.push_back(KVXMDISUBWINDOW(name, a.area)->KvxSubWindowOf());
        a.windows.back()->setWidget(new QWidget);
    }
    Recorder areaCalls, subCalls;
    a.area->KvxOnSubWindowActivated(areaCalls.callback());
    a.windows[1]->KvxAboutToActivate(subCalls.callback());
    // Activating 0 then 1 before the wake-up changes the active window but runs neither callback.
    a.area->setActiveSubWindow(a.windows[0]);
    a.area->setActiveSubWindow(a.windows[1]);
    EXPECT_EQ(a.area->activeSubWindow(), a.windows[1]);
    EXPECT_TRUE(areaCalls.calls.empty());
    EXPECT_TRUE(subCalls.calls.empty());

    ASSERT_TRUE(waitUntil([&] { return a.area->KvxIsWakeUp() && a.windows[1]->KvxIsWakeUp(); }));
    // Switching away and back after the wake-up makes sure window 1 is activated again, this time
    // with callbacks live.
    a.area->setActiveSubWindow(a.windows[0]);
    a.area->setActiveSubWindow(a.windows[1]);
    ASSERT_FALSE(areaCalls.calls.empty());
    // The area's callback receives only the sub-window Qt reports.
    EXPECT_EQ(areaCalls.calls.back().size(), 1u);
    EXPECT_EQ(areaCalls.calls.back()[0].objectAs<kvx_mdiSubWindow>(), a.windows[1]);
    // The sub-window's own callback runs once, for its single activation, and receives the window
    // itself.
    ASSERT_EQ(subCalls.calls.size(), 1u);
    EXPECT_EQ(subCalls.calls[0].size(), 1u);
    EXPECT_EQ(subCalls.calls[0][0].objectAs<kvx_mdiSubWindow>(), a.windows[1]);

    // The destroyers clear both callbacks, so each getter then reads nil.
    a.area->KvxDestroyer();
    a.windows[1]->KvxDestroyer();
    EXPECT_TRUE(a.area->KvxOnSubWindowActivated().isNil());
    EXPECT_TRUE(a.windows[1]->KvxAboutToActivate().isNil());
}

// ---------------------------------------------------------------- tab widget

namespace {

// Lists the pages in tab order as objectName/tabText. Names are upper-cased, so "first" labelled
// "One" reads FIRST/One.
QString pageNames(kvx_tabWidget* tabs) {
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i) names << tabs->widget(i)->objectName() + "/" + tabs->tabText(i);
    return names.join(" ");
}

}  // namespace

TEST_F(MdiTest, PagesAreAddedAtTheirPositionAndFoundByNumberOrName) {
    kvx_tabWidget* tabs = KVXTABWIDGET("TABS", 0);
    ASSERT_NE(tabs, nullptr);
    struct Add {
        Value name;
        const char* label;
        Value position;
        const char* after;
    };
    // Positions count from 1: 1 puts a page in front, and 3 puts it before the page then third. 99
    // is past the end and appends. The text "2" is not a number and also appends. None of these
    // raise an error.
    const Add adds[] = {
        {"first", "One", Value(), "FIRST/One"},
        {"second", "Two", Value(), "FIRST/One SECOND/Two"},
        {"front", "Zero", 1, "FRONT/Zero FIRST/One SECOND/Two"},
        {"middle", "Half", 3, "FRONT/Zero FIRST/One MIDDLE/Half SECOND/Two"},
        {"far", "Far", 99, "FRONT/Zero FIRST/One MIDDLE/Half SECOND/Two FAR/Far"},
        {"nonum", "Text", "2", "FRONT/Zero FIRST/One MIDDLE/Half SECOND/Two FAR/Far NONUM/Text"},
    };
    ErrorCapture capture;
    for (const Add& a : adds) {
        SCOPED_TRACE(a.label);
        kvx_widget* page = tabs->KvxAddPage(a.name, a.label, Value(), a.position);
        ASSERT_NE(page, nullptr);
        // The page's object name is its name upper-cased.
        EXPECT_EQ(page->objectName(), a.name.toText().toUpper());
        EXPECT_EQ(pageNames(tabs), a.after);
        // Each page becomes a descendant of the tab widget, not a loose window.
        EXPECT_TRUE(tabs->isAncestorOf(page));
    }
    EXPECT_TRUE(capture.errors.empty());

    struct Find {
        Value page;
        const char* name;  // nullptr: no page
    };
    // Lookup numbers count from 1, so 0 and 7 find nothing among six pages. Names match without
    // regard to case, as "Second" finds SECOND. Empty and boolean values find nothing.
    const Find finds[] = {
        {1, "FRONT"}, {6, "NONUM"},         {"middle", "MIDDLE"}, {"Second", "SECOND"},   {0, nullptr},
        {7, nullptr}, {"nothing", nullptr}, {Value(), nullptr},   {Value(true), nullptr},
    };
    for (const Find& f : finds) {
        SCOPED_TRACE(f.page.literal().toStdString());
        kvx_widget* page = tabs->KvxGetPage(f.page);
        if (f.name)
            EXPECT_EQ(page ? page->objectName() : QString("none"), f.name);
        else
            EXPECT_EQ(page, nullptr);
    }
}

TEST_F(MdiTest, AnIconedPageAndABlankNameGetTheirParts) {
    kvx_tabWidget* tabs = KVXTABWIDGET("TABS", 0);
    // The third argument is a resource path, and the tab gets the icon loaded from it.
    kvx_widget* iconed = tabs->KvxAddPage("pic", "Pic", ":/kvxres/KVX16");
    kvx_widget* generated = tabs->KvxAddPage(" padded ", "Gen");
    EXPECT_FALSE(tabs->tabIcon(tabs->indexOf(iconed)).isNull());
    // A name with surrounding spaces gets a generated object name beginning with "KVX_".
    EXPECT_TRUE(generated->objectName().startsWith("KVX_"));
}

TEST_F(MdiTest, ADuplicatePageNameRaises7003AndThePageIsStillAdded) {
    kvx_tabWidget* tabs = KVXTABWIDGET("TABS", 0);
    tabs->KvxAddPage("Page", "A");
    ErrorCapture capture;
    // Names are compared without regard to case, so "pAGE" clashes with "Page".
    kvx_widget* again = tabs->KvxAddPage("pAGE", "B");
    ASSERT_EQ(capture.errors.size(), 1u);
    EXPECT_EQ(capture.errors[0].subCode, kvx::errcode::kNameDefined);
    // The error carries the clashing name upper-cased. Even so the page is added and the count
    // rises to 2.
    EXPECT_EQ(capture.errors[0].args.literal(), "{\"PAGE\"}");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->KvxGetPage("page"), again);  // the last of that name
}

TEST_F(MdiTest, ARemovedPageLeavesTheTabWidgetAndItsNameCanBeUsedAgain) {
    QPointer<kvx_tabWidget> tabs = KVXTABWIDGET("TABS", 0);
    tabs->KvxAddPage("A", "A");
    QPointer<kvx_widget> b = tabs->KvxAddPage("B", "B");
    tabs->KvxAddPage("C", "C");
    struct Remove {
        Value number;
        int left;
        const char* pages;
    };
    const Remove removes[] = {
        {0, 3, "A/A B/B C/C"},
        {4, 3, "A/A B/B C/C"},
        {"2", 3, "A/A B/B C/C"},
        {2, 2, "A/A C/C"},
    };
    // Removal numbers count from 1. 0, 4 (beyond three pages) and the text "2" remove nothing. 2
    // removes B. Each call answers how many pages are left.
    for (const Remove& r : removes) {
        SCOPED_TRACE(r.number.literal().toStdString());
        EXPECT_EQ(tabs->KvxRemovePage(r.number), r.left);
        EXPECT_EQ(pageNames(tabs), r.pages);
    }
    // The removed page survives but is detached from the tab widget and hidden.
    ASSERT_TRUE(b);  // not deleted
    EXPECT_FALSE(tabs->isAncestorOf(b));
    EXPECT_FALSE(b->isVisible());

    ErrorCapture capture;
    kvx_widget* newB = tabs->KvxAddPage("b", "B again");
    // Once its page is removed, the name B can be used again without raising an error.
    EXPECT_TRUE(capture.errors.empty());
    ASSERT_NE(newB, nullptr);
    EXPECT_EQ(tabs->KvxGetPage("B"), newB);

    delete tabs.data();  // the removed page goes with the tab widget
    EXPECT_FALSE(b);
}

TEST_F(MdiTest, TheValueIsTheCurrentPageAndTheCallbackGetsItOnceAwake) {
    kvx_tabWidget* tabs = KVXTABWIDGET("TABS", 0);
    Recorder calls;
    tabs->KvxOnCurrentChanged(calls.callback());
    // The value is the 1-based current page, and 0 while there are no pages.
    EXPECT_EQ(tabs->KvxValue().toInt(), 0);
    tabs->KvxAddPage("A", "A");
    tabs->KvxAddPage("B", "B");
    tabs->KvxAddPage("C", "C");
    // The first page added becomes current.
    EXPECT_EQ(tabs->KvxValue().toInt(), 1);
    EXPECT_EQ(tabs->KvxValue(3).toInt(), 3);  // before the wake-up: no callback
    EXPECT_TRUE(calls.calls.empty());

    tabs->show();
    ASSERT_TRUE(waitUntil([&] { return tabs->KvxIsWakeUp(); }));
    struct Step {
        Value value;
        int current;
        int callbacks;  // total so far
    };
    // Setting 2 changes the page and runs the callback once. "3", 9 and an empty value are
    // ignored: the page stays 2 and no new call is made. Setting 1 then makes the second call.
    const Step steps[] = {{2, 2, 1}, {"3", 2, 1}, {9, 2, 1}, {Value(), 2, 1}, {1, 1, 2}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value.literal().toStdString());
        EXPECT_EQ(tabs->KvxValue(s.value).toInt(), s.current);
        // The count is the total so far, so an ignored value must add no call.
        ASSERT_EQ(int(calls.calls.size()), s.callbacks);
        EXPECT_EQ(calls.calls.back().size(), 1u);  // the page number only
        // The last call carries the current page number, which for ignored values is still the one
        // from the earlier change.
        EXPECT_EQ(calls.calls.back()[0].toInt(), s.current);
    }
    // Removing every page: the callback receives 0 and the value reads 0.
    while (tabs->count() > 0) tabs->KvxRemovePage(1);
    // The last removal leaves no current page, so the callback's argument is 0.
    EXPECT_EQ(calls.calls.back()[0].toInt(), 0);
    EXPECT_EQ(tabs->KvxValue().toInt(), 0);
}

TEST_F(MdiTest, TheTabDestroyerDismantlesEveryPage) {
    kvx_tabWidget* tabs = KVXTABWIDGET("TABS", 0);
    kvx_widget* page = tabs->KvxAddPage("A", "A");
    Recorder calls;
    page->KvxOnHoverEnter(calls.callback());
    tabs->KvxOnCurrentChanged(calls.callback());
    // The tab widget's destroyer also dismantles its pages, so the hover callback on the page is
    // cleared along with the tab widget's own callback.
    tabs->KvxDestroyer();
    EXPECT_TRUE(page->KvxOnHoverEnter().isNil());
    EXPECT_TRUE(tabs->KvxOnCurrentChanged().isNil());
}
