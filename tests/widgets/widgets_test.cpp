// The styled table, the rich-text label, the self-sizing modal window and
// the icon tool bar.
#include "kvx/source/kvx-mainwindow.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-toolbutton.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-widget.h"
#include "platform/trace.h"
#include "tests/kvx/widget_test_support.h"
#include "widgets/zbtHtmlLabel.h"
#include "widgets/zbtmodalwindow.h"
#include "widgets/zbttable.h"
#include "widgets/zbttoolbar.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Registering the environment during static initialisation lets gtest set up the application named
// "widgets_tests" before any test runs.
const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("widgets_tests"));

using kvxtest::waitUntil;
using platform::Array;
using platform::Value;

class WidgetsTest : public ::testing::Test {
protected:
    // Undoes what a test installed: any custom message box runner is replaced with an empty one,
    // tracing is switched off, and every top-level window is deleted so widgets do not carry over
    // into the next test.
    void TearDown() override {
        kvx::setMessageBoxRunner({});
        platform::trace::off();
        kvxtest::deleteTopLevelWidgets();
    }
};

// A styled table in a window of its own with `rows` rows of two columns
// (60 and 80 wide), shown and awake.
zbt_Table* styledTable(int rows, bool resize = true) {
    // A nameless widget with parent 0 is a top-level host for the table, and TearDown deletes it.
    kvx_widget* window = KVXWIDGET(Value(), 0);
    zbt_Table* t = ZBTTABLE("GRID", window);
    // This must be set before the window is shown, because the minimum size is computed only once,
    // at wake-up.
    t->lResize = resize;
    // The two widths, 60 + 80 = 140, are what describedWidth sums and what the width check
    // compares against.
    t->KvxNewColumn("A", Value(), Value(), 60);
    t->KvxNewColumn("B", Value(), Value(), 80);
    // Rows are added before showing so that the wake-up counts them; the second column holds r +
    // 1.
    for (int r = 0; r < rows; ++r) {
        auto row = t->KvxAddRow();
        row->item(1)->setText(QString::number(r + 1));
    }
    window->resize(600, 900);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    // Once the table is awake its customisation has run, so any minimum size is already in place
    // for the caller.
    EXPECT_TRUE(waitUntil([&] { return t->KvxIsWakeUp(); }));
    return t;
}

// The number of rows the viewport shows whole at the table's minimum size.
int rowsShownAtMinimum(zbt_Table* t) {
    t->resize(t->minimumSize());
    QCoreApplication::processEvents();
    // Integer division drops a partly visible row and assumes every row is as tall as row 0.
    return t->viewport()->height() / t->rowHeight(0);
}

TEST_F(WidgetsTest, StyledTableLooksAsDesigned) {
    zbt_Table* t = styledTable(0);
    EXPECT_EQ(t->frameStyle(), 0);
    EXPECT_FALSE(t->isCornerButtonEnabled());
    EXPECT_EQ(t->horizontalHeader()->styleSheet(),
              "::section{padding-right:3px; border: 0px; padding: 4px;  background-color: qlineargradient(x1:0, "
              "y1:0, x2:0, y2:1, stop:0 #f4f4f6, stop:1 #ceced6);}");
    EXPECT_EQ(t->styleSheet(), "QTableWidget {padding-right:3px; border: 0px; alternate-background-color: #edf6fb}");
    EXPECT_TRUE(t->verticalHeader()->isHidden());
    if (QGuiApplication::platformName() == "xcb") {
        EXPECT_EQ(t->verticalHeader()->defaultSectionSize(), 22);  // offscreen fonts ask for more
    }
    EXPECT_FALSE(t->showGrid());
    EXPECT_EQ(t->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(t->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(t->className(), "ZBT_TABLE");
    EXPECT_TRUE(t->isDerivedFrom("KVX_TABLEWIDGET"));
}

// The wake-up's minimum size: the rows held then, at most 24, and every
// described column whole beside the vertical scroll bar.
TEST_F(WidgetsTest, StyledTableSizesItselfForItsRowsUpToTwentyFour) {
    // Three rows fit as three; thirty are capped at 24 by the std::min in __kvxObjCustomization.
    const struct { int rows, shown; } cases[] = {{3, 3}, {30, 24}};
    for (const auto& c : cases) {
        zbt_Table* t = styledTable(c.rows);
        // Mirrors the wake-up formula. For example, a 25-pixel header, 22-pixel rows and 3 rows
        // give 25 + 8 + 66 = 99.
        EXPECT_EQ(t->minimumHeight(), t->horizontalHeader()->height() + 8 + c.shown * t->rowHeight(0)) << c.rows;
        EXPECT_EQ(rowsShownAtMinimum(t), c.shown) << c.rows;
        // The minimum width adds the header and scroll bar to 140, so the viewport must still hold
        // both columns whole.
        EXPECT_GE(t->viewport()->width(), 60 + 80) << c.rows;
        // Rows added later change nothing.
        const QSize before = t->minimumSize();
        t->KvxAddRow();
        QCoreApplication::processEvents();
        EXPECT_EQ(t->minimumSize(), before);
        // Each case deletes its window so the next table starts alone.
        kvxtest::deleteTopLevelWidgets();
    }
}

TEST_F(WidgetsTest, StyledTableWithoutResizeKeepsQtsMinimumSize) {
    // With lResize false the wake-up leaves Qt's default minimum size of 0×0.
    zbt_Table* t = styledTable(30, false);
    EXPECT_EQ(t->minimumSize(), QSize(0, 0));
}

TEST_F(WidgetsTest, SizeDiagnosticTracesEachColumnAndShowsTheSums) {
    QStringList traced;
    platform::trace::setLevel(platform::trace::Level::Debug);
    platform::trace::toFunction([&](platform::trace::Level, const QString& line) { traced << line; });
    QStringList boxes;
    // Captures each box's text instead of showing a dialog, and answers 1024.
    kvx::setMessageBoxRunner([&](const kvx::MessageBoxRequest& r) {
        boxes << r.text;
        return 1024;
    });
    zbt_Table* t = styledTable(2, false);
    const QSize size = t->myGetQTableWidgetSize();
    // Recomputes the sums the diagnostic makes: header plus 4, plus each column width or row
    // height.
    const int w = t->verticalHeader()->width() + 4 + 60 + 80;
    const int h = t->horizontalHeader()->height() + 4 + t->rowHeight(0) + t->rowHeight(1);
    EXPECT_EQ(size, QSize(w, h));
    // The lines run from index 2 down to 0. Index 2 has no column and so reports cw 0, and every
    // number is right-justified to 10 characters.
    const QStringList lines = {"I=         2 cw=         0", "I=         1 cw=        80",
                               "I=         0 cw=        60"};
    EXPECT_EQ(traced, lines);
    ASSERT_EQ(boxes.size(), 1);
    // The box text is w and h, each right-justified, followed by every traced line, each ending in
    // <br>.
    EXPECT_EQ(boxes[0], "w=" + QString::number(w).rightJustified(10) +
                            "<br>h=" + QString::number(h).rightJustified(10) + "<br>" + lines.join("<br>") + "<br>");
}

TEST_F(WidgetsTest, HtmlLabelShowsRichTextWrappedWithoutFrame) {
    kvx_widget* window = KVXWIDGET(Value(), 0);
    // The third argument is ignored by ZBTHTMLLABEL.
    zbt_HtmlLabel* l = ZBTHTMLLABEL("NOTE", window, Value("ignored"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->KvxName(), "NOTE");
    EXPECT_EQ(l->parentWidget(), window);
    EXPECT_EQ(l->textFormat(), Qt::RichText);
    EXPECT_EQ(l->frameStyle(), 0);
    EXPECT_TRUE(l->wordWrap());
    EXPECT_TRUE(l->isDerivedFrom("KVX_LABEL"));
}

// The caller's activate-post callback, given through the window base, runs
// once the window has fitted its contents and centred itself again.
TEST_F(WidgetsTest, ModalWindowFitsAndCentresBeforeTheCallersCallback) {
    zbt_ModalWindow* w = ZBTMODALWINDOW("DLG", 0);
    ASSERT_NE(w, nullptr);
    // The constructor fixes the minimum size to the size hint of that moment, before any contents
    // exist.
    EXPECT_EQ(w->minimumSize(), w->sizeHint());
    EXPECT_TRUE(w->KvxCentered());
    // Contents added after Init ask for more room than the window had.
    kvx_widget* body = KVXWIDGET("BODY", w);
    // 520×380 is larger than the 100×80 forced below, so only the adjustSize in __onActivatePost
    // can make room for it.
    body->setMinimumSize(520, 380);
    body->KvxSetCentralWidgetOf(w);
    w->resize(100, 80);

    QSize sizeAtCallback;
    QPoint centreAtCallback;
    int calls = 0;
    // Storing through the base pointer checks that the override is reached there, so the caller's
    // callback goes aside and the fitting step stays.
    kvx_abstractwin* base = w;
    const Value mine = Value::block([&](const Array& args) {
        ++calls;
        EXPECT_TRUE(args.empty());
        sizeAtCallback = w->size();
        centreAtCallback = w->frameGeometry().center();
        // Closing from inside the callback ends the modal run, so KvxActivate returns.
        w->close();
        return Value();
    });
    EXPECT_TRUE(base->KvxOnActivatePost(mine).isBlock());
    // Value(5) is neither a callable nor nil, so it is ignored and the answer is still the block
    // stored before.
    EXPECT_TRUE(base->KvxOnActivatePost(Value(5)).isBlock());  // not a callable: kept
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // After 10 seconds the watchdog deletes every top-level window, ending the modal window if the
    // callback never closed it.
    QObject::connect(&watchdog, &QTimer::timeout, [] { kvxtest::deleteTopLevelWidgets(); });
    watchdog.start(10000);
    // The screen area is read before activation; the centre checks allow 1 pixel for integer
    // rounding.
    const QRect area = w->screen()->availableGeometry();
    w->KvxActivate();
    // Exactly one call shows that the callback runs once per activation.
    ASSERT_EQ(calls, 1);
    EXPECT_GE(sizeAtCallback.width(), 520);
    EXPECT_GE(sizeAtCallback.height(), 380);
    EXPECT_LE(std::abs(centreAtCallback.x() - area.center().x()), 1);
    EXPECT_LE(std::abs(centreAtCallback.y() - area.center().y()), 1);
}

TEST_F(WidgetsTest, ModalWindowKeepsItsOwnStepWhenTheCallbackIsCleared) {
    zbt_ModalWindow* w = ZBTMODALWINDOW("DLG", 0);
    w->KvxOnActivatePost(Value::block([](const Array&) { return Value(); }));
    // A nil callback is stored and answered, but the base's activate-post still runs
    // __onActivatePost.
    EXPECT_TRUE(w->KvxOnActivatePost(Value()).isNil());
    kvx_widget* body = KVXWIDGET("BODY", w);
    body->setMinimumSize(400, 300);
    body->KvxSetCentralWidgetOf(w);
    w->resize(50, 50);
    w->show();
    // Showing the window is enough for the fitting step to grow it to the body's 400×300.
    EXPECT_TRUE(waitUntil([&] { return w->width() >= 400 && w->height() >= 300; }));
}

TEST_F(WidgetsTest, ToolbarShowsIconsOnlyAtFortyEight) {
    kvx_mainWindow* main = KVXMAINWINDOW("MAIN");
    zbt_Toolbar* bar = nullptr;
    {
        // While the scope is open, the unnamed toolbar gets main as its parent; the scope ends
        // before the window is shown.
        kvx::ObjectScope scope(main);
        bar = ZBTTOOLBAR();  // as the editor forms: unnamed, in the scope
    }
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), main);
    // An unnamed object gets a generated name starting with KVX_.
    EXPECT_TRUE(bar->KvxName().startsWith("KVX_"));
    QImage img(48, 48, QImage::Format_ARGB32);
    img.fill(Qt::red);
    // A 48×48 red icon wrapped as a Value, the size the toolbar is expected to use.
    const Value icon = kvx::qtValue(QVariant(QIcon(QPixmap::fromImage(img))));
    kvx_toolButton* save = bar->KvxAddButton("SAVE", "Salva", Value(), icon, "Salva il record");
    main->resize(500, 300);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // Style and icon size are checked only after both the button and the bar have woken up.
    ASSERT_TRUE(waitUntil([&] { return save->KvxIsWakeUp() && bar->KvxIsWakeUp(); }));
    EXPECT_EQ(save->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(bar->iconSize(), QSize(48, 48));
    EXPECT_EQ(save->iconSize(), QSize(48, 48));
    EXPECT_EQ(save->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));  // no fixed size
    EXPECT_TRUE(waitUntil([&] { return save->height() >= 48; })) << save->height();
    EXPECT_FALSE(bar->isFloatable());
    EXPECT_FALSE(bar->isMovable());
    EXPECT_FALSE(bar->KvxClosable());
    EXPECT_EQ(main->toolBarArea(bar), Qt::TopToolBarArea);
}

}  // namespace
