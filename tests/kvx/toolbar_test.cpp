// Tool bar and tool button: docking in a main window at the wake-up, button
// sizes and styles taken at the buttons' wake-up, KvxAddButton, the context
// menu switch, the movable-changed callback of a derived tool bar, and a
// screenshot of a main window with a tool bar and a label picture.
#include "kvx/source/kvx-label.h"
#include "kvx/source/kvx-mainwindow.h"
#include "kvx/source/kvx-toolbar.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-widget.h"
#include "tests/kvx/widget_test_support.h"
#include "tests/support/error_capture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>

using platform::Array;
using platform::Value;

namespace {

const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_toolbar_tests"));

using kvxtest::Recorder;
using kvxtest::waitUntil;

class ToolBarTest : public testing::Test {
protected:
    void TearDown() override { deleteWindows(); }

    static void deleteWindows() { kvxtest::deleteTopLevelWidgets(); }

    // A shown main window with a plain central widget.
    kvx_mainWindow* mainWindow() {
        kvx_mainWindow* w = KVXMAINWINDOW("MAIN");
        w->setGeometry(100, 100, 500, 400);
        KVXWIDGET("CENTRAL", w)->KvxSetCentralWidgetOf(w);
        w->show();
        return w;
    }
};

std::optional<QSize> sizeOf(int w, int h) { return QSize(w, h); }

// A tool bar whose derived class sets the movable-changed callback, which
// has no public setter.
class WatchedToolBar : public kvx_toolBar {
public:
    WatchedToolBar(kvx::ConstructKey key, QWidget* parent) : kvx_toolBar(key, parent) {}
    Value onMovableChanged(const Value& cb) { return bKvxMovableChanged.set(cb); }
    Value movableChanged() const { return bKvxMovableChanged.get(); }
};

}  // namespace

// ---------------------------------------------------------------- docking

TEST_F(ToolBarTest, DocksInItsMainWindowAtTheWakeUpInTheStoredPlace) {
    struct Case {
        const char* what;
        std::vector<Value> places;  // given in turn to KvxPlace
        Value stored;
        Qt::ToolBarArea area;
    };
    const Case cases[] = {
        {"left", {Value(1)}, Value(1), Qt::LeftToolBarArea},
        {"right", {Value(2)}, Value(2), Qt::RightToolBarArea},
        {"top", {Value(4)}, Value(4), Qt::TopToolBarArea},
        {"bottom", {Value(8)}, Value(8), Qt::BottomToolBarArea},
        {"no place: Qt's default, the top", {}, Value(), Qt::TopToolBarArea},
        // Stored as given, but Qt has no such area: the top, not undocked.
        {"3 is stored, docks at the top", {Value(3)}, Value(3), Qt::TopToolBarArea},
        {"7 is stored, docks at the top", {Value(7)}, Value(7), Qt::TopToolBarArea},
        {"9 and 0 are refused, the old place stays", {Value(2), Value(9), Value(0)}, Value(2), Qt::RightToolBarArea},
        {"neither a fraction nor a text", {Value(8), Value(1.5), Value("1")}, Value(8), Qt::BottomToolBarArea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvx_mainWindow* w = mainWindow();
        kvx_toolBar* bar = KVXTOOLBAR("BAR", w);
        ASSERT_NE(bar, nullptr);
        KVXTOOLBUTTON("B1", bar)->setText("Salva");
        for (const Value& p : c.places) bar->KvxPlace(p);
        EXPECT_TRUE(bar->KvxPlace() == c.stored) << bar->KvxPlace().literal().toStdString();
        EXPECT_EQ(w->toolBarArea(bar), Qt::NoToolBarArea);  // not before the wake-up

        ASSERT_TRUE(waitUntil([&] { return bar->KvxIsWakeUp(); }));
        EXPECT_EQ(w->toolBarArea(bar), c.area);
        EXPECT_EQ(bar->parentWidget(), w);
        QWidget* central = w->centralWidget();
        ASSERT_TRUE(waitUntil([&] { return !bar->geometry().intersects(central->geometry()); }))
            << "the tool bar lies over the window's content";
        deleteWindows();
    }
}

TEST_F(ToolBarTest, ToolBarWhoseParentIsNoMainWindowStaysWhereQtPutIt) {
    kvx_mainWindow* w = mainWindow();
    auto* holder = qobject_cast<kvx_widget*>(w->centralWidget());
    kvx_toolBar* bar = KVXTOOLBAR("BAR", holder);
    bar->KvxPlace(1);
    bar->move(10, 20);
    ASSERT_TRUE(waitUntil([&] { return bar->KvxIsWakeUp(); }));
    EXPECT_EQ(bar->parentWidget(), holder);
    EXPECT_EQ(w->toolBarArea(bar), Qt::NoToolBarArea);
    EXPECT_EQ(bar->pos(), QPoint(10, 20));

    // A tool bar in a tool bar: added to it as a widget, never docked.
    kvx_toolBar* inner = bar->KvxAddToolBar("INNER");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->parentWidget(), bar);
    EXPECT_NE(bar->widgetForAction(bar->actions().value(0)), nullptr);
    EXPECT_EQ(bar->widgetForAction(bar->actions().value(0)), inner);
    ASSERT_TRUE(waitUntil([&] { return inner->KvxIsWakeUp(); }));
    EXPECT_EQ(inner->parentWidget(), bar);
    EXPECT_EQ(w->toolBarArea(inner), Qt::NoToolBarArea);

    testsupport::ErrorCapture errors;
    EXPECT_EQ(bar->KvxAddToolBar("inner"), nullptr);  // the name is taken below the tool bar
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].subCode, 7003);
}

// ---------------------------------------------------------------- sizes and styles

TEST_F(ToolBarTest, ButtonSizeTakesOnlySizesWithBothSidesAtLeastOne) {
    kvx_toolBar* bar = KVXTOOLBAR("BAR", 0);
    kvx_toolButton* button = KVXTOOLBUTTON("BUTTON", 0);
    // The same rule for both; each step answers the stored size.
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "tool bar" : "tool button");
        const auto one = [&](const Value& v) { return which == 0 ? bar->KvxButtonSize(v) : button->KvxButtonSize(v); };
        const auto two = [&](const Value& a, const Value& b) {
            return which == 0 ? bar->KvxButtonSize(a, b) : button->KvxButtonSize(a, b);
        };
        const auto none = [&] { return which == 0 ? bar->KvxButtonSize() : button->KvxButtonSize(); };
        EXPECT_EQ(none(), std::nullopt);
        EXPECT_EQ(one(0), std::nullopt);
        EXPECT_EQ(two(40, 0), std::nullopt);
        EXPECT_EQ(one(32), sizeOf(32, 32));
        EXPECT_EQ(one(0), sizeOf(32, 32));
        EXPECT_EQ(one(-5), sizeOf(32, 32));
        EXPECT_EQ(two(40, 0), sizeOf(32, 32));
        EXPECT_EQ(two(0, 40), sizeOf(32, 32));
        EXPECT_EQ(two(40, Value()), sizeOf(32, 32));
        EXPECT_EQ(two(Value("40"), 20), sizeOf(32, 32));
        EXPECT_EQ(one(Value("48")), sizeOf(32, 32));
        EXPECT_EQ(one(kvx::qtValue(QSize(0, 10))), sizeOf(32, 32));
        EXPECT_EQ(two(40, 24), sizeOf(40, 24));
        EXPECT_EQ(one(kvx::qtValue(QSize(30, 20))), sizeOf(30, 20));
        EXPECT_EQ(none(), sizeOf(30, 20));
    }
    EXPECT_EQ(bar->KvxButtonSize(QSize(0, 0)), sizeOf(30, 20));
    bar->KvxDestroyer();
    button->KvxDestroyer();
    EXPECT_EQ(bar->KvxButtonSize(), std::nullopt);
    EXPECT_EQ(button->KvxButtonSize(), std::nullopt);
    delete button;
    delete bar;
}

TEST_F(ToolBarTest, ButtonsTakeTheToolBarsStyleAndSizeAtTheirWakeUpTheirOwnSizeWins) {
    kvx_mainWindow* w = mainWindow();
    kvx_toolBar* bar = KVXTOOLBAR("BAR", w);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->KvxButtonSize(48);
    kvx_toolButton* plain = KVXTOOLBUTTON("PLAIN", bar);
    kvx_toolButton* own = KVXTOOLBUTTON("OWN", bar);
    own->KvxButtonSize(20, 20);
    kvx_toolButton* half = bar->KvxAddButton("HALF", "Metà", Value(), Value(), Value(), Value(30));
    kvx_toolButton* both = bar->KvxAddButton("BOTH", "Tutto", Value(), Value(), Value(), Value(36), Value(28));
    EXPECT_EQ(half->KvxButtonSize(), std::nullopt);  // a width without a height is no size
    EXPECT_EQ(both->KvxButtonSize(), sizeOf(36, 28));
    // Each made with the tool bar as parent sits in it as a widget.
    EXPECT_EQ(bar->actions().size(), 4);
    for (kvx_toolButton* b : {plain, own, half, both}) {
        const QList<QAction*> actions = bar->actions();
        EXPECT_TRUE(
            std::any_of(actions.begin(), actions.end(), [&](QAction* a) { return bar->widgetForAction(a) == b; }));
    }
    EXPECT_EQ(plain->toolButtonStyle(), Qt::ToolButtonIconOnly);  // nothing before the wake-up

    ASSERT_TRUE(waitUntil([&] { return plain->KvxIsWakeUp() && both->KvxIsWakeUp(); }));
    const auto fixed = [](QWidget* b) { return b->minimumSize() == b->maximumSize() ? b->minimumSize() : QSize(); };
    EXPECT_EQ(fixed(plain), QSize(48, 48));
    EXPECT_EQ(fixed(own), QSize(20, 20));
    EXPECT_EQ(fixed(half), QSize(48, 48));
    EXPECT_EQ(fixed(both), QSize(36, 28));
    for (kvx_toolButton* b : {plain, own, half, both}) EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    ASSERT_TRUE(waitUntil([&] { return own->size() == QSize(20, 20) && plain->size() == QSize(48, 48); }));

    // A button of a plain Qt tool bar keeps Qt's style and has no fixed size.
    auto* qtBar = new QToolBar(w);
    qtBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    kvx_toolButton* stray = KVXTOOLBUTTON("STRAY", qtBar);
    EXPECT_EQ(qtBar->actions().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return stray->KvxIsWakeUp(); }));
    EXPECT_EQ(stray->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(fixed(stray), QSize());
}

// ---------------------------------------------------------------- add button

TEST_F(ToolBarTest, AddButtonSetsUpTheButtonAndItsClickCallback) {
    QTemporaryDir dir;
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::darkGreen);
    const QString iconFile = dir.filePath("save.png");
    ASSERT_TRUE(img.save(iconFile));

    kvx_mainWindow* w = mainWindow();
    kvx_toolBar* bar = KVXTOOLBAR("BAR", w);
    Recorder rec;
    kvx_toolButton* save = bar->KvxAddButton("save", "Salva", rec.callback(), Value(iconFile), "Salva la scheda");
    kvx_toolButton* off = bar->KvxAddButton("OFF", Value(12), Value(12), Value(12), Value(12), Value(), Value(),
                                            Value(true), Value(false));
    kvx_toolButton* odd =
        bar->KvxAddButton("ODD", "Strano", Value(), Value(), Value(), Value(), Value(), Value(1), Value("no"));
    ASSERT_TRUE(save && off && odd);
    EXPECT_EQ(save->objectName(), QStringLiteral("SAVE"));
    EXPECT_EQ(save->text(), QStringLiteral("Salva"));
    EXPECT_EQ(save->toolTip(), QStringLiteral("Salva la scheda"));
    EXPECT_FALSE(save->icon().isNull());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(save->KvxTabstop());
    EXPECT_EQ(save->focusPolicy(), Qt::NoFocus);
    // Arguments of the wrong kind: nothing set, or the default taken.
    EXPECT_EQ(off->text(), QString());
    EXPECT_EQ(off->toolTip(), QString());
    EXPECT_TRUE(off->icon().isNull());
    EXPECT_TRUE(off->KvxOnClicked().isNil());
    EXPECT_FALSE(off->isEnabled());
    EXPECT_TRUE(off->KvxTabstop());
    EXPECT_TRUE(odd->isEnabled());
    EXPECT_FALSE(odd->KvxTabstop());

    testsupport::ErrorCapture errors;
    EXPECT_EQ(bar->KvxAddButton("SAVE", "Ancora"), nullptr);
    EXPECT_EQ(errors.errors.size(), 1u);

    // The click callback waits for the wake-up, then gets the button.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(rec.calls.empty());
    ASSERT_TRUE(waitUntil([&] { return save->KvxIsWakeUp(); }));
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_TRUE(rec.calls[0] == Array{Value::object(save)});
    QTest::mouseClick(off, Qt::LeftButton);  // disabled
    EXPECT_EQ(rec.calls.size(), 1u);
}

// ---------------------------------------------------------------- context menu, movable

TEST_F(ToolBarTest, ClosableFalseKeepsTheMainWindowsToolBarMenuOffThisToolBar) {
    kvx_mainWindow* w = mainWindow();
    kvx_toolBar* bar = KVXTOOLBAR("BAR", w);
    KVXTOOLBUTTON("B1", bar)->setText("Salva");
    ASSERT_TRUE(waitUntil([&] { return bar->KvxIsWakeUp() && w->toolBarArea(bar) == Qt::TopToolBarArea; }));
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->width() > 100; }));
    // A right click on the tool bar's empty end, as a person would: the main
    // window's menu of tool bars opens at once (or not at all) and is closed.
    const auto menuOpens = [&] {
        const QPoint at = bar->mapTo(w, QPoint(bar->width() - 10, bar->height() / 2));
        QTest::mouseClick(w->windowHandle(), Qt::RightButton, {}, at);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return false;
        const bool offersThisBar = menu->actions().contains(bar->toggleViewAction());
        menu->close();
        return offersThisBar;
    };
    EXPECT_TRUE(bar->KvxClosable());
    EXPECT_TRUE(menuOpens());
    EXPECT_FALSE(bar->KvxClosable(false));
    EXPECT_EQ(bar->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_FALSE(bar->KvxClosable());
    EXPECT_FALSE(menuOpens());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->KvxClosable(true));
    EXPECT_EQ(bar->contextMenuPolicy(), Qt::DefaultContextMenu);
    EXPECT_TRUE(menuOpens());
}

TEST_F(ToolBarTest, MovableChangedCallbackOfADerivedToolBarWaitsForTheWakeUp) {
    kvx_mainWindow* w = mainWindow();
    WatchedToolBar* bar = kvx::construct<WatchedToolBar>(Value("WATCHED"), w);
    ASSERT_NE(bar, nullptr);
    Recorder rec;
    bar->onMovableChanged(rec.callback());
    bar->setMovable(false);
    EXPECT_TRUE(rec.calls.empty());
    ASSERT_TRUE(waitUntil([&] { return bar->KvxIsWakeUp(); }));
    bar->setMovable(true);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_TRUE(rec.calls[0] == (Array{Value::object(bar), Value(true)}));
    bar->KvxDestroyer();
    EXPECT_TRUE(bar->movableChanged().isNil());
    bar->setMovable(false);
    EXPECT_EQ(rec.calls.size(), 1u);
}

// ---------------------------------------------------------------- screenshot

// On a real X server: a main window with a tool bar of icon buttons and a
// label showing an icon-and-text picture, saved as a build artefact.
TEST_F(ToolBarTest, ScreenshotOfAMainWindowWithToolBarAndLabelPicture) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    QTemporaryDir dir;
    const auto icon = [&](const char* name, const QColor& colour, int shape) {
        QImage img(48, 48, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colour);
        p.setPen(QPen(Qt::black, 2));
        if (shape == 0) p.drawEllipse(6, 6, 36, 36);
        if (shape == 1) p.drawRect(8, 8, 32, 32);
        if (shape == 2) p.drawPolygon(QPolygon({QPoint(24, 4), QPoint(44, 42), QPoint(4, 42)}));
        p.end();
        const QString path = dir.filePath(QString::fromLatin1(name) + ".png");
        img.save(path);
        return path;
    };
    kvx_mainWindow* w = KVXMAINWINDOW("MAIN");
    w->setWindowTitle("Fondolino");
    w->setGeometry(100, 100, 520, 300);
    kvx_toolBar* bar = KVXTOOLBAR("BAR", w);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->KvxButtonSize(64);
    bar->KvxAddButton("NEW", "Nuovo", Value(), icon("new", QColor(80, 160, 80), 0));
    bar->KvxAddButton("SAVE", "Salva", Value(), icon("save", QColor(60, 100, 200), 1));
    bar->KvxAddButton("EXIT", "Esce", Value(), icon("exit", QColor(220, 60, 50), 2));
    kvx_widget* central = KVXWIDGET("CENTRAL", w);
    central->KvxSetCentralWidgetOf(w);
    kvx_label* picture = KVXLABEL("PICTURE", central);
    picture->setGeometry(40, 60, 260, 48);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_TRUE(picture->KvxIconText("Cassa generale", icon("cash", QColor(240, 180, 40), 0)));
    ASSERT_TRUE(waitUntil([&] { return bar->KvxIsWakeUp() && w->toolBarArea(bar) == Qt::TopToolBarArea; }));
    ASSERT_TRUE(waitUntil([&] { return w->findChild<kvx_toolButton*>("EXIT")->size() == QSize(64, 64); }));
    QTest::qWait(200);  // let the server paint; the picture is what the screen shows

    const QRect frame = w->frameGeometry();
    const QPixmap shot = w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    ASSERT_FALSE(shot.isNull());
    const QString folder = QStringLiteral(FONDO_ARTEFACT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(shot.save(folder + QStringLiteral("/kvx-toolbar-label.png")));
    // The tool bar and the label's picture are on the screen, in their places,
    // as they draw themselves (a few pixels may differ: the cursor, the frame).
    const QPoint origin = w->geometry().topLeft() - frame.topLeft();
    EXPECT_GT(kvxtest::shownAsDrawn(shot.toImage(), picture->mapTo(w, QPoint(0, 0)) + origin, picture), 0.9);
    EXPECT_GT(kvxtest::shownAsDrawn(shot.toImage(), bar->mapTo(w, QPoint(0, 0)) + origin, bar), 0.9);
}
