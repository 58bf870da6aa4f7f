// The browse views: widths at wake-up, the click callbacks driven by keys
// and mouse, KvxRow and KvxCol, columns without a browse, the header view,
// the table view, and the requests a work-area browse makes at two sizes.
#include "tests/support/array_rows.h"
#include "tests/kvx/browse_support.h"
#include "tests/support/error_capture.h"
#include "kvx/kvxcpp/KVXItemModel.h"
#include "kvx/source/kvx-browse.h"
#include "kvx/source/kvx-browsearray.h"
#include "kvx/source/kvx-browsecolumn.h"
#include "kvx/source/kvx-browsedbf.h"
#include "kvx/source/kvx-headerview.h"
#include "kvx/source/kvx-modelarray.h"
#include "kvx/source/kvx-scope.h"
#include "kvx/source/kvx-tableview.h"
#include "kvx/source/kvx-widget.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using platform::Array;
using platform::Value;

namespace {

// Polls through QTest::qWaitFor, which keeps processing events, for up to 5000 ms. It answers
// false on a timeout, so the callers' ASSERT_TRUE fails the test instead of letting it hang.
bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

class BrowseTest : public testing::Test {
protected:
    // Deletes every top-level widget a test leaves behind. It then flushes deferred deletions, so
    // objects queued with deleteLater are gone before the next test starts.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

using testsupport::row;

// A shown array browse with three columns and four rows, awake.
kvx_browseArray* shownArrayBrowse() {
    kvx_browseArray* b = KVXBROWSEARRAY("grid", 0);
    // Each column gets the browse as its parent, which is how it joins the browse, and takes the
    // captions A, B and C in that order.
    for (const char* caption : {"A", "B", "C"}) KVXBROWSECOLUMN(Value(), static_cast<QObject*>(b))->KvxCaption(caption);
    Array rows;
    // Row i holds i, 10·i and 100·i; for example, row 3 is 3, 30, 300. Later tests read column 0
    // to check the row order.
    for (int i = 1; i <= 4; ++i) rows.push_back(row({Value(i), Value(i * 10), Value(i * 100)}));
    b->KvxItems(Value::list(rows));
    b->resize(400, 300);
    // The browse is shown but not awaited. Callers that need the wake-up wait for KvxIsWakeUp
    // themselves.
    b->show();
    return b;
}

TEST_F(BrowseTest, WidthsAreAppliedAtWakeUp) {
    kvx_browse* b = KVXBROWSE("widths", 0);
    b->KvxModel(Value::object(std::static_pointer_cast<platform::Object>(KVXMODELARRAY())));
    // Read before any column exists, so it is the header's own default that the plain column is
    // expected to get.
    const int defaultSize = b->horizontalHeader()->defaultSectionSize();
    auto hidden = KVXBROWSECOLUMN(Value(), static_cast<QObject*>(b));
    hidden->KvxWidth(Value(0));
    auto wide = KVXBROWSECOLUMN(Value(), static_cast<QObject*>(b));
    wide->KvxWidth(Value(80));
    auto plain = KVXBROWSECOLUMN(Value(), static_cast<QObject*>(b));
    EXPECT_EQ(plain->KvxWidth().toInt(), defaultSize);  // given by KvxAddColumn
    EXPECT_EQ(b->KvxColumnCount(), 3);
    // Widths stored before the wake-up are only held. The header shows them once the event loop
    // has woken the browse.
    EXPECT_FALSE(b->horizontalHeader()->isSectionHidden(0));  // not before the wake-up
    ASSERT_TRUE(waitUntil([&] { return b->KvxIsWakeUp(); }));
    EXPECT_TRUE(b->horizontalHeader()->isSectionHidden(0));
    EXPECT_EQ(b->horizontalHeader()->sectionSize(1), 80);
    EXPECT_EQ(b->horizontalHeader()->sectionSize(2), defaultSize);
}

TEST_F(BrowseTest, ClickCallbacksFollowKeysAndMouse) {
    kvx_browseArray* b = shownArrayBrowse();
    std::vector<std::pair<int, int>> clicks, doubles;
    // The block gets the 1-based row and column as its first two arguments.
    b->KvxOnUserClick(Value::block([&](const Array& a) {
        clicks.emplace_back(int(a[0].toInt()), int(a[1].toInt()));
        return Value();
    }));
    b->KvxOnUserDoubleClick(Value::block([&](const Array& a) {
        doubles.emplace_back(int(a[0].toInt()), int(a[1].toInt()));
        return Value();
    }));
    // Before the wake-up the callbacks stay silent.
    b->setCurrentIndex(b->model()->index(0, 0));
    EXPECT_TRUE(clicks.empty());
    ASSERT_TRUE(waitUntil([&] { return b->KvxIsWakeUp(); }));

    b->setFocus();
    QTest::keyClick(b, Qt::Key_Down);
    QTest::keyClick(b, Qt::Key_Right);
    // Down from row 1, column 1 gives (2,1), and Right then gives (2,2). Each key fires the block
    // once, with 1-based numbers.
    const std::vector<std::pair<int, int>> expected = {{2, 1}, {2, 2}};
    EXPECT_EQ(clicks, expected);

    // Model index (3,1) is the fourth row and second column, so KvxRow and KvxCol answer 4 and 2.
    const QRect cell = b->visualRect(b->model()->index(3, 1));
    QTest::mouseClick(b->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(b->KvxRow(), 4);
    EXPECT_EQ(b->KvxCol(), 2);
    QTest::mouseDClick(b->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // Guards back() against an empty vector. Only the last double-click entry is checked, because
    // a double click may also deliver plain clicks.
    ASSERT_FALSE(doubles.empty());
    EXPECT_EQ(doubles.back(), std::make_pair(4, 2));
}

TEST_F(BrowseTest, ClickCallbackMayDeleteItsBrowse) {
    // QPointer turns null when the browse is destroyed. This lets the test see the deletion
    // without touching freed memory.
    QPointer<kvx_browseArray> b = shownArrayBrowse();
    ASSERT_TRUE(waitUntil([&] { return b && b->KvxIsWakeUp(); }));
    int calls = 0;
    b->KvxOnUserClick(Value::block([&](const Array&) {
        ++calls;
        // The browse is deleted from inside its own key handling. A count of exactly 1 shows the
        // handler does not call the block again afterwards.
        KVX_DELETE(b.data());
        return Value();
    }));
    b->setFocus();
    QTest::keyClick(b.data(), Qt::Key_Down);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(waitUntil([&] { return b.isNull(); }));
}

TEST_F(BrowseTest, AreaClosedWhilePaintingLeavesEmptyCells) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int area = browsetest::makeNumberedTable(dir.path(), "SHUT", 20);
    ASSERT_GT(area, 0);
    kvx_browseDbf* b = KVXBROWSEDBF("shut", 0);
    int reads = 0;
    auto c = KVXBROWSECOLUMN(Value(), static_cast<QObject*>(b));
    c->KvxCellDisplay(Value::block([&](const Array&) {
        // The third read closes the area. From then on engine::area answers null, and the block
        // returns "gone" for that read.
        if (++reads == 3) engine::close(area);  // the area goes in the middle of a paint
        engine::WorkArea* w = engine::area(QStringLiteral("shut"));
        return w ? w->get(1) : Value("gone");
    }));
    b->KvxWarea(Value(area));
    b->KvxAttach();
    b->resize(300, 300);
    b->show();
    ASSERT_TRUE(waitUntil([&] { return b->KvxIsWakeUp(); }));
    b->repaint();
    // A count still at 3 after a full repaint means that no cell asked the block again once the
    // area was closed.
    EXPECT_EQ(reads, 3);  // nothing is read once the area is gone
    EXPECT_FALSE(b->model()->data(b->model()->index(5, 0)).isValid());
    b->KvxRefresh();
    // After a refresh on the closed area, the model reports no rows at all.
    EXPECT_EQ(b->model()->rowCount(), 0);
}

TEST_F(BrowseTest, RowAndColSelectWithoutMovingTheCurrentItem) {
    kvx_browseArray* b = shownArrayBrowse();
    EXPECT_EQ(b->KvxRow(), 0);
    // KvxRow(3) selects the third row but leaves the current index alone. Because of that, the
    // result is still 0.
    EXPECT_EQ(b->KvxRow(3), 0);  // row 3, column 1 selected; the current item is not
    EXPECT_TRUE(b->selectionModel()->isSelected(b->model()->index(2, 0)));
    EXPECT_EQ(b->KvxCol(), 0);

    b->setCurrentIndex(b->model()->index(1, 2));  // selects row 2 whole
    EXPECT_EQ(b->KvxRow(), 2);
    EXPECT_EQ(b->KvxCol(), 3);
    b->selectionModel()->clearSelection();
    // KvxRow follows the selection: clearing it gives 0 again, even though the current index is
    // still row 2.
    EXPECT_EQ(b->KvxRow(), 0);
}

TEST_F(BrowseTest, HeaderClicksAndSorting) {
    kvx_browseArray* b = shownArrayBrowse();
    ASSERT_TRUE(waitUntil([&] { return b->KvxIsWakeUp(); }));
    auto* m = b->KvxModel().objectAs<kvx_modelArray>();
    // Header item 2, which is section 1, is the only column given a header-click block.
    auto* second = m->KvxHorizontalHeaderItem(Value(2)).objectAs<kvx_browseColumn>();
    std::vector<Array> calls;
    second->KvxHeaderClick(Value::block([&](const Array& a) {
        calls.push_back(a);
        return Value();
    }));
    QHeaderView* header = b->horizontalHeader();
    // Header clicks reach the block only while the sections are clickable.
    header->setSectionsClickable(true);
    const auto clickSection = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    clickSection(0);  // no callback there
    EXPECT_TRUE(calls.empty());
    clickSection(1);
    ASSERT_EQ(calls.size(), 1u);
    // The block gets the 1-based column number, then the column object itself.
    EXPECT_EQ(calls[0][0].toInt(), 2);
    EXPECT_EQ(calls[0][1].object(), static_cast<platform::Object*>(second));

    EXPECT_TRUE(b->KvxSortEnable(true));
    second->KvxSortOrder(1);
    EXPECT_TRUE(b->KvxSort(Value(2)));
    // A column number past the three columns still answers true.
    EXPECT_TRUE(b->KvxSort(Value(9)));
    clickSection(0);
    EXPECT_EQ(b->model()->data(b->model()->index(0, 0)).toInt(), 1);  // the rows keep their order
    EXPECT_EQ(b->model()->data(b->model()->index(3, 0)).toInt(), 4);
}

TEST_F(BrowseTest, ColumnWithoutBrowseRaises7007) {
    testsupport::ErrorCapture capture;
    auto loose = KVXBROWSECOLUMN("X");
    ASSERT_EQ(capture.errors.size(), 1u);
    // A column made with no browse to join raises error 7007 once, with the caption as its first
    // argument, and ends up with no owner.
    EXPECT_EQ(capture.errors[0].subCode, 7007);
    EXPECT_EQ(capture.errors[0].args.listPtr()->at(0).toText(), QStringLiteral("X"));
    EXPECT_EQ(loose->KvxOwner(), nullptr);

    kvx_widget* notABrowse = KVXWIDGET("w", 0);
    // A widget parent that is not a browse raises the same error again.
    KVXBROWSECOLUMN("Y", static_cast<QObject*>(notABrowse));
    EXPECT_EQ(capture.errors.size(), 2u);

    // Inside an object scope the browse is the parent.
    kvx_browseArray* b = KVXBROWSEARRAY("scoped", 0);
    {
        // While the scope is alive, a column made without a parent joins b. It raises no error, as
        // the unchanged count of 2 shows.
        kvx::ObjectScope scope(b);
        auto c = KVXBROWSECOLUMN("Z");
        EXPECT_EQ(c->KvxOwner(), b);
    }
    EXPECT_EQ(b->KvxColumnCount(), 1);
    EXPECT_EQ(capture.errors.size(), 2u);
}

TEST_F(BrowseTest, DestroyerDetachesTheItemModel) {
    kvx_browseArray* b = shownArrayBrowse();
    QAbstractItemModel* shown = b->model();
    ASSERT_EQ(shown->rowCount(), 4);
    // The destroyer empties the model and clears KvxModel, but the view keeps its pointer to it.
    EXPECT_TRUE(b->KvxDestroyer().toBool());
    EXPECT_EQ(b->model(), shown);  // the view keeps it
    EXPECT_EQ(shown->rowCount(), 0);
    EXPECT_TRUE(b->KvxModel().isNil());
    delete b;
}

TEST_F(BrowseTest, HeaderViewAndTableView) {
    kvx_tableview* view = KVXTABLEVIEW("view", 0);
    auto* h = dynamic_cast<kvx_headerView*>(view->horizontalHeader());
    ASSERT_NE(h, nullptr);
    EXPECT_NE(dynamic_cast<kvx_headerView*>(view->verticalHeader()), nullptr);
    // The header created by the table view is left without an object name.
    EXPECT_TRUE(h->objectName().isEmpty());
    auto rows = KVXITEMMODEL(Value::block([](const Array& a) {
        return a[0].toInt() >= 3001 ? Value(3) : a[1].toInt() == 0 ? Value("x") : Value();
    }));
    view->setModel(rows->model());
    view->resize(300, 200);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return h->KvxIsWakeUp(); }));

    h->setSectionsClickable(false);
    // Storing nil leaves clickability as it was. Only a block turns it on, as the next check
    // shows.
    h->KvxOnSectionClicked(Value());
    EXPECT_FALSE(h->sectionsClickable());  // storing none leaves it
    std::vector<int> sections;
    h->KvxOnSectionClicked(Value::block([&](const Array& a) {
        sections.push_back(int(a[0].toInt()));
        return Value();
    }));
    EXPECT_TRUE(h->sectionsClickable());
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(h->sectionViewportPosition(2) + 5, h->height() / 2));
    EXPECT_EQ(sections, std::vector<int>{3});
    EXPECT_TRUE(h->KvxDestroyer().isNil());
    // After the destroyer, the stored section-click block reads back as nil.
    EXPECT_TRUE(h->KvxOnSectionClicked().isNil());
    view->setModel(nullptr);
}

// Opening a work-area browse, going to the end and paging down asks the
// same number of requests and reads the same number of records whatever
// the table's size: nothing scans the table.
struct Counts {
    // The total from kvx::itemModelRequests once the walk is done.
    int64_t requests = 0;
    // The number of times a display block ran during the walk.
    int reads = 0;
};

Counts browseWalk(const QString& dir, const QString& name, int records) {
    const int area = browsetest::makeNumberedTable(dir, name, records);
    EXPECT_GT(area, 0);
    int reads = 0;
    kvx_browseDbf* b = KVXBROWSEDBF("walk_" + name, 0);
    for (int field : {1, 2}) {
        auto c = KVXBROWSECOLUMN(Value(), static_cast<QObject*>(b));
        // Each block reads its field through the alias, so the value always comes from the area's
        // current record.
        c->KvxCellDisplay(Value::block([&reads, name, field](const Array&) {
            ++reads;
            return engine::area(name)->get(field);
        }));
    }
    b->resize(500, 400);
    // Cleared before attaching, so both walks start from the same shared model state. This keeps
    // their request totals comparable.
    kvx::clearModelsSharedState();
    b->KvxWarea(Value(name));
    b->KvxAttach();
    b->show();
    EXPECT_TRUE(waitUntil([&] { return b->KvxIsWakeUp(); }));
    b->repaint();
    b->setFocus();
    // Ctrl+End jumps to the last record, and PageUp followed by PageDown returns to it. The
    // repaint after each key forces the reads at once instead of leaving them to a later paint.
    QTest::keyClick(b, Qt::Key_End, Qt::ControlModifier);
    b->repaint();
    QTest::keyClick(b, Qt::Key_PageUp);
    b->repaint();
    QTest::keyClick(b, Qt::Key_PageDown);
    b->repaint();
    // The last record is 1-based, so the row equals the record count: 1000 or 100000.
    EXPECT_EQ(b->KvxRow(), records);
    const Counts counts{kvx::itemModelRequests(), reads};
    // The browse goes before the area, because its display blocks read through the area's alias.
    delete b;
    engine::close(area);
    return counts;
}

TEST_F(BrowseTest, WorkAreaBrowseCostDoesNotGrowWithTheTable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Counts small = browseWalk(dir.path(), "SMALL", 1000);
    const Counts large = browseWalk(dir.path(), "LARGE", 100000);
    // Without this check, two walks that read nothing would still pass the equality checks below.
    EXPECT_GT(small.reads, 0);
    // With 1000 and 100000 records giving equal totals, neither total depends on the table's size.
    EXPECT_EQ(small.requests, large.requests);
    EXPECT_EQ(small.reads, large.reads);
}

}  // namespace
