// The table widget: the edge cases of its operations, rows kept together in
// a sorted grid, row objects that outlive their cells, items of a grid
// placed as copies, cell and section callbacks driven by mouse and keys,
// and the columns' captions, alignments and widths applied at the wake-up.
#include "kvx/source/kvx-tablewidget.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-widget.h"
#include "tests/kvx/itemwidgets_support.h"
#include "tests/support/wait.h"

#include <QHeaderView>
#include <QPointer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using platform::Array;
using platform::Value;
using testsupport::waitUntil;
using Row = kvx_tableWidget::Row;

namespace {

using TableWidgetTest = itemwidgets::WidgetTest;

using itemwidgets::block;

// Sets the texts of a row object's items, column by column.
void fill(const Row& row, const std::vector<QString>& texts) {
    // Row items are 1-based: texts[0] goes to item(1), the first column.
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) row->item(i + 1)->setText(texts[i]);
}

// KvxEmptyRow gives one item per defined column, not yet placed in the grid; the texts fill those
// items in column order.
Row filledRow(kvx_tableWidget* t, const std::vector<QString>& texts) {
    Row row = t->KvxEmptyRow();
    fill(row, texts);
    return row;
}

std::vector<int> numbers(const Value& list) {
    std::vector<int> out;
    // The argument must be a list value; each entry is converted with toInt, for example the
    // selected rows.
    for (const Value& v : *list.listPtr()) out.push_back(static_cast<int>(v.toInt()));
    return out;
}

QString cell(const kvx_tableWidget* t, int r, int c) {
    const QTableWidgetItem* i = t->item(r, c);
    return i ? i->text() : QStringLiteral("<none>");
}

// The grid's rows as "name|number" texts, top to bottom.
std::vector<QString> rowsOf(const kvx_tableWidget* t) {
    std::vector<QString> out;
    for (int r = 0; r < t->rowCount(); ++r) {
        QString line;
        // The separator only goes between columns, so a two-column row reads "b|2".
        for (int c = 0; c < t->columnCount(); ++c) line += (c ? "|" : "") + cell(t, r, c);
        out.push_back(line);
    }
    return out;
}

// A shown table with the columns "Name" and "Num" and the rows b|2, a|1.
kvx_tableWidget* twoByTwo() {
    // An unnamed table, sized and shown so that the click tests can use visual geometry. Callers
    // delete it.
    kvx_tableWidget* t = KVXTABLEWIDGET(Value(), 0);
    t->KvxNewColumn("Name");
    t->KvxNewColumn("Num");
    t->KvxInsertRow(filledRow(t, {"b", "2"}));
    t->KvxInsertRow(filledRow(t, {"a", "1"}));
    t->resize(400, 300);
    t->show();
    return t;
}

TEST_F(TableWidgetTest, EdgeCasesOfTheOperations) {
    struct Case {
        const char* name;
        std::function<void(kvx_tableWidget*)> check;
    };
    const std::vector<Case> cases = {
        {"no columns: a row with no cells",
         [](kvx_tableWidget*) {
             // This case ignores the shared table and builds its own with no columns. Adding a row
             // still adds a grid row, with an empty row object.
             kvx_tableWidget* bare = KVXTABLEWIDGET(Value(), 0);
             Row row = bare->KvxAddRow();
             EXPECT_EQ(bare->rowCount(), 1);
             EXPECT_EQ(row->KvxColumnCount(), 0);
             delete bare;
         }},
        {"a short row or a plain list inserts nothing",
         [](kvx_tableWidget* t) {
             Row shortRow = t->KvxEmptyRow();
             // Dropping one entry makes the row shorter than the column count. Such a row and a
             // plain list are ignored by both insert and set.
             shortRow->takeAt(2);
             t->KvxInsertRow(shortRow);
             t->KvxInsertRow(Value::list({Value("x"), Value("y")}));
             t->KvxSetRow(1, shortRow);
             EXPECT_EQ(rowsOf(t), std::vector<QString>({"b|2", "a|1"}));
         }},
        {"set row 0 and row count + 1 append",
         [](kvx_tableWidget* t) {
             // Row 0 appends, giving three rows; 4 is then count + 1 and appends too.
             t->KvxSetRow(0, filledRow(t, {"c", "3"}));
             t->KvxSetRow(4, filledRow(t, {"d", "4"}));
             EXPECT_EQ(rowsOf(t), std::vector<QString>({"b|2", "a|1", "c|3", "d|4"}));
         }},
        {"insert before a row; set a row",
         [](kvx_tableWidget* t) {
             // Inserting at 2 puts c|3 before b|2, which is now row 3 among a, c, b? No: inserting
             // before 1-based row 2 gives b, c, a, and setting row 1 then replaces b with e.
             t->KvxInsertRow(filledRow(t, {"c", "3"}), 2);
             t->KvxSetRow(1, filledRow(t, {"e", "5"}));
             EXPECT_EQ(rowsOf(t), std::vector<QString>({"e|5", "c|3", "a|1"}));
         }},
        {"get row 0: empty items outside the grid",
         [](kvx_tableWidget* t) {
             // Row 0 returns fresh empty items that sit outside the grid and adds no row.
             Row row = t->KvxGetRow(0);
             ASSERT_EQ(row->KvxColumnCount(), 2);
             EXPECT_EQ(row->item(1)->tableWidget(), nullptr);
             EXPECT_EQ(row->item(2)->text(), "");
             EXPECT_EQ(t->rowCount(), 2);
         }},
        {"get row: the live items",
         [](kvx_tableWidget* t) {
             // Row 2 is the 0-based grid row 1; its items are the grid's own, so an edit through
             // the row object shows in the grid.
             Row row = t->KvxGetRow(2);
             EXPECT_EQ(row->item(1), t->item(1, 0));
             row->item(2)->setText("9");
             EXPECT_EQ(cell(t, 1, 1), "9");
         }},
        {"delete row: none empties, 0 and 3 do nothing, 1 removes",
         [](kvx_tableWidget* t) {
             // 0 and 3 are outside the two rows and are ignored, 1 removes b|2, and no argument
             // removes every row while keeping the columns.
             t->KvxDelRow(0);
             t->KvxDelRow(3);
             EXPECT_EQ(t->rowCount(), 2);
             t->KvxDelRow(1);
             EXPECT_EQ(rowsOf(t), std::vector<QString>({"a|1"}));
             t->KvxDelRow();
             EXPECT_EQ(t->rowCount(), 0);
             EXPECT_EQ(t->columnCount(), 2);
         }},
        {"current row 3 of two selects nothing",
         [](kvx_tableWidget* t) {
             // An out-of-range row returns 0 and leaves nothing selected.
             EXPECT_EQ(t->KvxCurrentRow(3), 0);
             EXPECT_TRUE(numbers(t->KvxCurrentRows()).empty());
         }},
        {"current row 2: rows {1}, column 1",
         [](kvx_tableWidget* t) {
             // Row 2 selects the 0-based row {1}, and the current column reads 1, the first column
             // counted from one.
             EXPECT_EQ(t->KvxCurrentRow(2), 2);
             EXPECT_EQ(numbers(t->KvxCurrentRows()), std::vector<int>({1}));
             EXPECT_EQ(t->KvxCurrentCol(), 1);
             EXPECT_EQ(t->KvxCurrentRow(), 2);
         }},
        {"sort column 2 with order 5 is ascending; column 0 does nothing",
         [](kvx_tableWidget* t) {
             // Column 0 is ignored. Order 5 sorts ascending and order 1 descending.
             t->KvxSort(0, 1);
             EXPECT_EQ(rowsOf(t), std::vector<QString>({"b|2", "a|1"}));
             t->KvxSort(2, 5);
             EXPECT_EQ(rowsOf(t), std::vector<QString>({"a|1", "b|2"}));
             t->KvxSort(1, 1);
             EXPECT_EQ(rowsOf(t), std::vector<QString>({"b|2", "a|1"}));
         }},
        {"width -5 is refused",
         [](kvx_tableWidget* t) {
             // A negative width is refused and the set 70 comes back; 0 is accepted.
             auto column = t->KvxNewColumn("W", Value(), Value(), 70);
             EXPECT_EQ(column->KvxWidth(-5), 70);
             EXPECT_EQ(column->KvxWidth(0), 0);
         }},
        {"setters ignore the wrong kind",
         [](kvx_tableWidget* t) {
             // Every argument here has the wrong kind, so each setting keeps its default.
             auto column = t->KvxNewColumn(42, 7, "no callable", "wide", "left");
             EXPECT_EQ(column->KvxCaption(), "");
             EXPECT_EQ(column->KvxWidth(), t->horizontalHeader()->defaultSectionSize());
             EXPECT_EQ(column->KvxCellAlign(), 0);
             EXPECT_TRUE(column->KvxIcon().isNull());
             EXPECT_TRUE(column->KvxCellEditable());
             EXPECT_TRUE(column->KvxCellModel(Value("x")).isNil());
             EXPECT_EQ(column->KvxCellBackground(Value(3)), QBrush());
         }},
        {"index operator reads and sets rows",
         [](kvx_tableWidget* t) {
             // The int index reads a 1-based row. Assigning sets that row and returns its live
             // items, an index past the end gives a detached row, and a string looks up a child by
             // name.
             Row first = (*t)[1];
             EXPECT_EQ(first->item(1)->text(), "b");
             Row set = ((*t)[2] = filledRow(t, {"z", "26"}));
             EXPECT_EQ(set->item(1)->text(), "z");
             EXPECT_EQ(set->item(1), t->item(1, 0));
             EXPECT_EQ(rowsOf(t), std::vector<QString>({"b|2", "z|26"}));
             EXPECT_EQ((*t)[9].get()->item(1)->tableWidget(), nullptr);
             EXPECT_EQ((*t)["no such child"], nullptr);  // by name: the child lookup
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvx_tableWidget* t = twoByTwo();
        c.check(t);
        delete t;
    }
}

// With Qt's sorting on, setting the sorted column's item moves its row at
// once: a row's later cells must not land in the row that moved in.
TEST_F(TableWidgetTest, SortedGridKeepsEachRowsCellsTogether) {
    // Sorting is turned on and the rows are sorted by Name ascending, so every insert below lands
    // in a grid that Qt reorders.
    kvx_tableWidget* t = twoByTwo();
    t->KvxSortable(true);
    t->KvxSort(1, 0);
    ASSERT_EQ(rowsOf(t), std::vector<QString>({"a|1", "b|2"}));
    // A row is intact when its number is its letter's position: for "c", 'c' - 'a' + 1 = 3. The
    // names must also stay in ascending order.
    auto keptTogether = [&] {
        for (int r = 0; r < t->rowCount(); ++r) {
            const QString name = cell(t, r, 0);
            if (name.size() != 1) return false;
            if (cell(t, r, 1) != QString::number(name.at(0).unicode() - 'a' + 1)) return false;
            if (r && cell(t, r - 1, 0) > name) return false;  // still sorted
        }
        return true;
    };
    t->KvxInsertRow(filledRow(t, {"d", "4"}));
    // Inserting at 1 with sorting on moves the row as soon as its Name cell is set; the Num cell
    // must follow the moved row.
    t->KvxInsertRow(filledRow(t, {"c", "3"}), 1);
    EXPECT_TRUE(keptTogether());
    t->KvxSetRow(1, filledRow(t, {"e", "5"}));
    EXPECT_TRUE(keptTogether());
    // Copying row 4 (e|5) into row 2 leaves two e|5 rows, and the count stays 4.
    t->KvxSetRow(2, t->KvxGetRow(4));  // a copy of row 4 ("e|5") into row 2
    EXPECT_TRUE(keptTogether());
    EXPECT_EQ(t->rowCount(), 4);

    // Reloaded: emptied, then rows added and filled through their objects.
    t->KvxClear();
    for (const char* name : {"f", "b", "d", "a"}) {
        Row row = t->KvxAddRow();
        fill(row, {name, QString::number(name[0] - 'a' + 1)});
    }
    for (const char* name : {"e", "c"}) t->KvxInsertRow(filledRow(t, {name, QString::number(name[0] - 'a' + 1)}));
    EXPECT_TRUE(keptTogether());
    EXPECT_EQ(rowsOf(t), std::vector<QString>({"a|1", "b|2", "c|3", "d|4", "e|5", "f|6"}));
    EXPECT_TRUE(t->isSortingEnabled());
    EXPECT_TRUE(t->horizontalHeader()->isSortIndicatorShown());
}

// Entries of a row object whose cells Qt has deleted read as no value and
// are skipped; nothing touches the deleted cells.
TEST_F(TableWidgetTest, RowObjectOutlivingItsCellsChangesNothing) {
    kvx_tableWidget* t = twoByTwo();
    // Both objects refer to items that the clear below deletes.
    Row cleared = t->KvxGetRow(1);
    Row removed = t->KvxGetRow(2);
    t->KvxClear();
    // Deleted items read as null and their entries as no object, yet the row keeps its column
    // count of 2.
    EXPECT_EQ(cleared->item(1), nullptr);
    EXPECT_EQ(cleared->at(2).object(), nullptr);
    EXPECT_EQ(cleared->KvxColumnCount(), 2);

    t->KvxInsertRow(filledRow(t, {"x", "24"}));
    // A set from a row of deleted cells leaves the grid unchanged, and so does assigning through
    // the index operator.
    t->KvxSetRow(1, cleared);
    EXPECT_EQ(rowsOf(t), std::vector<QString>({"x|24"}));
    (*t)[1] = removed;
    EXPECT_EQ(rowsOf(t), std::vector<QString>({"x|24"}));

    // A row replaced under its object, and one removed.
    Row replaced = t->KvxGetRow(1);
    // Setting row 1 deletes its old items, so the object taken before the set now reads null.
    t->KvxSetRow(1, filledRow(t, {"y", "25"}));
    EXPECT_EQ(replaced->item(1), nullptr);
    t->KvxSetRow(1, replaced);
    t->KvxInsertRow(filledRow(t, {"w", "23"}));
    // The object of a deleted row reads null too, and setting from it changes nothing.
    Row gone = t->KvxGetRow(2);
    t->KvxDelRow(2);
    t->KvxSetRow(1, gone);
    EXPECT_EQ(rowsOf(t), std::vector<QString>({"y|25"}));

    // Inserted, such a row gets a row whose cells hold nothing.
    t->KvxInsertRow(cleared);
    EXPECT_EQ(rowsOf(t), std::vector<QString>({"y|25", "<none>|<none>"}));
    Row live = t->KvxGetRow(1);
    // Deleting the table also empties the objects that still hold its rows.
    delete t;
    EXPECT_EQ(live->item(2), nullptr);
}

// Qt refuses an item that already sits in a grid: it is placed as a copy,
// and customised like any other.
TEST_F(TableWidgetTest, ItemsOfAGridArePlacedAsCopies) {
    const int right = static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
    kvx_tableWidget* t = KVXTABLEWIDGET(Value(), 0);
    t->KvxNewColumn("Name");
    t->KvxNewColumn("Num", Value(), Value(), 100, right);
    t->KvxInsertRow(filledRow(t, {"b", "2"}));
    t->KvxInsertRow(filledRow(t, {"a", "1"}));
    // Aligning this cell by hand shows whether a copy keeps the item's own alignment or takes the
    // column's.
    t->item(0, 1)->setTextAlignment(Qt::AlignLeft);
    QTableWidgetItem* original = t->item(0, 0);

    // Row 1's items already sit in the grid, so row 2 receives copies; the original stays at (0,
    // 0).
    t->KvxSetRow(2, t->KvxGetRow(1));
    EXPECT_EQ(rowsOf(t), std::vector<QString>({"b|2", "b|2"}));
    EXPECT_EQ(t->item(0, 0), original);
    EXPECT_NE(t->item(1, 0), original);
    // The copy of a left-aligned cell is right-aligned, so placement applies the column's
    // alignment to the copy.
    EXPECT_EQ(t->item(1, 1)->textAlignment(), right);
    EXPECT_EQ(t->item(0, 1)->textAlignment(), static_cast<int>(Qt::AlignLeft));
    // The copy is independent: editing it leaves row 1 as it was.
    t->item(1, 0)->setText("c");
    EXPECT_EQ(cell(t, 0, 0), "b");

    // Inserting with no index appends a copy, customised the same way.
    t->KvxInsertRow(t->KvxGetRow(1));
    EXPECT_EQ(rowsOf(t), std::vector<QString>({"b|2", "c|2", "b|2"}));
    EXPECT_EQ(t->item(2, 1)->textAlignment(), right);

    // A row of another grid.
    kvx_tableWidget* other = twoByTwo();
    // Items from another grid are copied as well; the source table is left unchanged.
    other->KvxSetRow(1, t->KvxGetRow(2));
    EXPECT_EQ(rowsOf(other), std::vector<QString>({"c|2", "a|1"}));
    EXPECT_EQ(rowsOf(t), std::vector<QString>({"b|2", "c|2", "b|2"}));
}

TEST_F(TableWidgetTest, CellCallbacksAreOneBasedAndSilentBeforeTheWakeUp) {
    kvx_tableWidget* t = twoByTwo();
    t->KvxInsertRow(filledRow(t, {"c", "3"}));
    std::vector<Array> clicks, doubles, activations;
    t->KvxOnUserClick(block([&](const Array& a) { clicks.push_back(a); }));
    t->KvxOnUserDoubleClick(block([&](const Array& a) { doubles.push_back(a); }));
    t->KvxOnCellActivated(block([&](const Array& a) { activations.push_back(a); }));
    // The centre of a 0-based cell in viewport coordinates, the target for the simulated mouse
    // clicks.
    auto centre = [&](int r, int c) { return t->visualRect(t->model()->index(r, c)).center(); };

    ASSERT_FALSE(t->KvxIsWakeUp());
    // Before the wake-up Qt still handles the click and moves the current row, but no callback
    // runs.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, centre(1, 1));
    ASSERT_FALSE(t->KvxIsWakeUp());
    EXPECT_EQ(t->KvxCurrentRow(), 2);  // Qt saw the click
    EXPECT_TRUE(clicks.empty());

    ASSERT_TRUE(waitUntil([&] { return t->KvxIsWakeUp(); }));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, centre(2, 1));
    ASSERT_EQ(clicks.size(), 1u);
    // The 0-based cell (2, 1) is reported 1-based as row 3, column 2.
    EXPECT_EQ(clicks[0], Array({Value(3), Value(2)}));                               // row, column only
    // The plain click comes first so that the double click arrives in the same order as from a
    // real mouse.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 0));  // the first click
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 0));
    ASSERT_FALSE(doubles.empty());
    EXPECT_EQ(doubles.back(), Array({Value(1), Value(1)}));

    activations.clear();
    t->setFocus();
    t->setCurrentCell(1, 1);
    // Return on the current 0-based cell (1, 1) activates it, reported as (2, 2).
    QTest::keyClick(t, Qt::Key_Return);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0], Array({Value(2), Value(2)}));

    // Callbacks are dropped by the destroyer.
    t->KvxDestroyer();
    EXPECT_TRUE(t->KvxOnUserClick().isNil());
    EXPECT_TRUE(t->KvxOnCellActivated().isNil());
    // The destroyer also empties the list of defined columns.
    EXPECT_EQ(t->KvxDefinedColumns()->size(), 0);
}

TEST_F(TableWidgetTest, ColumnsAreAppliedAtTheWakeUp) {
    kvx_tableWidget* t = KVXTABLE("cols", 0);
    const int headerDefault = t->horizontalHeader()->defaultSectionSize();
    const int right = static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
    const Value icon = kvx::qtValue(QVariant(QIcon(QPixmap(8, 8))));
    // Going by the expectations below, the arguments include caption, icon, width 150, cell
    // alignment and a red foreground. The false makes the cells read-only, and the last argument
    // becomes the header's alignment.
    t->KvxNewColumn("Nome", icon, Value(), 150, right, kvx::qtValue(QVariant(QBrush(Qt::red))), Value(), Value(),
                    Value(), false, static_cast<int>(Qt::AlignRight));
    // A width of 0 hides the column, but only once the wake-up applies it.
    t->KvxNewColumn("Hidden", Value(), Value(), 0);
    t->KvxNewColumn("Plain", Value(), Value(), headerDefault);
    Row row = t->KvxAddRow();
    t->resize(500, 300);
    t->show();

    // Items are customised as they are placed.
    EXPECT_EQ(row->item(1)->textAlignment(), right);
    EXPECT_EQ(row->item(1)->foreground().color(), QColor(Qt::red));
    EXPECT_FALSE(row->item(1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(row->item(2)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(row->item(2)->textAlignment(), 129);

    // The header only at the wake-up.
    EXPECT_EQ(t->horizontalHeaderItem(0)->text(), "");
    EXPECT_FALSE(t->isColumnHidden(1));
    EXPECT_EQ(t->columnWidth(0), headerDefault);
    ASSERT_TRUE(waitUntil([&] { return t->KvxIsWakeUp(); }));
    EXPECT_EQ(t->horizontalHeaderItem(0)->text(), "Nome");
    EXPECT_EQ(t->horizontalHeaderItem(0)->textAlignment(), static_cast<int>(Qt::AlignRight));
    EXPECT_FALSE(t->horizontalHeaderItem(0)->icon().isNull());
    EXPECT_EQ(t->columnWidth(0), 150);
    EXPECT_TRUE(t->isColumnHidden(1));
    EXPECT_EQ(t->horizontalHeaderItem(2)->text(), "Plain");
    EXPECT_EQ(t->columnWidth(2), headerDefault);

    // A column added after the wake-up keeps what the header gives it.
    t->KvxNewColumn("Late", Value(), Value(), 40);
    // Pending events are processed so that an empty caption is not just a check made too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(t->horizontalHeaderItem(3)->text(), "");
    EXPECT_EQ(t->columnWidth(3), headerDefault);
}

// A column's own section-click callback runs for its section; the table's
// runs for the others. Both get the 1-based section.
TEST_F(TableWidgetTest, SectionClicksGoToTheColumnOrTheTable) {
    kvx_tableWidget* t = KVXTABLEWIDGET("sections", 0);
    std::vector<QString> calls;
    // Only column A has its own section-click callback; B and C do not.
    t->KvxNewColumn("A", Value(),
                    block([&](const Array& a) { calls.push_back("column " + QString::number(a.at(0).toInt())); }));
    t->KvxNewColumn("B");
    t->KvxNewColumn("C");
    EXPECT_TRUE(t->horizontalHeader()->sectionsClickable());
    t->KvxOnSectionClicked(
        block([&](const Array& a) { calls.push_back("table " + QString::number(a.at(0).toInt())); }));
    EXPECT_TRUE(t->KvxOnSectionClicked().isBlock());
    // The table's section callback is the same one its header reports.
    EXPECT_TRUE(t->KvxHorizontalHeader()->KvxOnSectionClicked().isBlock());
    t->resize(400, 200);
    t->show();
    QHeaderView* h = t->horizontalHeader();
    // Clicks the middle of a 0-based section in the header's viewport.
    auto clickSection = [&](int s) {
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(h->sectionViewportPosition(s) + h->sectionSize(s) / 2, h->height() / 2));
    };
    // The test waits for both the table and its header to wake up before clicking.
    ASSERT_TRUE(waitUntil([&] { return t->KvxIsWakeUp() && t->KvxHorizontalHeader()->KvxIsWakeUp(); }));
    clickSection(0);
    clickSection(2);
    // Section 0 goes to column A's callback as 1, and section 2, which has no callback of its own,
    // goes to the table's as 3.
    EXPECT_EQ(calls, std::vector<QString>({"column 1", "table 3"}));
}

// A builder column: a fresh widget per row built, the same widgets read back;
// widgets of a row never placed go with the row.
TEST_F(TableWidgetTest, BuilderColumnsGetAFreshWidgetPerRow) {
    kvx_tableWidget* t = KVXTABLEWIDGET(Value(), 0);
    int built = 0;
    t->KvxNewColumn("Text");
    // The block passed here builds each row's widget and counts how many times it runs.
    t->KvxNewColumn("Widget", Value(), Value(), 100, 129, Value(), Value(), Value(), Value::block([&](const Array&) {
                        ++built;
                        return Value::object(KVXWIDGET(Value(), 0));
                    }));
    Row first = t->KvxAddRow();
    Row second = t->KvxAddRow();
    EXPECT_EQ(built, 2);
    ASSERT_NE(first->widget(2), nullptr);
    EXPECT_NE(first->widget(2), second->widget(2));
    EXPECT_EQ(t->cellWidget(0, 1), first->widget(2));
    // Reading a row back returns the widget already placed and does not build a new one.
    EXPECT_EQ(t->KvxGetRow(2)->widget(2), second->widget(2));
    EXPECT_EQ(t->KvxGetRow(1)->item(1), first->item(1));

    QPointer<QWidget> loose;
    {
        // A row that is never placed still runs the builder; its widget goes when the row object
        // ends.
        Row unplaced = t->KvxEmptyRow();
        loose = unplaced->widget(2);
        ASSERT_FALSE(loose.isNull());
    }
    // The widget is gone only after the DeferredDelete events are delivered, so the row's end
    // schedules a deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(loose.isNull());
    // A widget placed in the grid survives this, since the grid holds it.
    EXPECT_FALSE(first->widget(2) == nullptr);  // placed: Qt's now
    delete t;
}

// A builder that deletes its table: the row comes back, nothing touches
// the table afterwards.
TEST_F(TableWidgetTest, BuilderMayDeleteItsTable) {
    // A QPointer lets the test see that the builder deleted the table.
    QPointer<kvx_tableWidget> t = KVXTABLEWIDGET(Value(), 0);
    t->KvxNewColumn("Text");
    t->KvxNewColumn("Widget", Value(), Value(), 100, 129, Value(), Value(), Value(), Value::block([&](const Array&) {
                        KVX_DELETE(t.data());
                        return Value::object(KVXWIDGET(Value(), 0));
                    }));
    t->KvxNewColumn("After");
    // The call still returns a row. It has items only for the columns up to the builder, none of
    // them in a grid, and the builder's widget.
    Row row = t->KvxAddRow();
    EXPECT_TRUE(t.isNull());
    ASSERT_EQ(row->KvxColumnCount(), 2);  // the columns up to the builder
    EXPECT_EQ(row->item(1)->tableWidget(), nullptr);
    EXPECT_NE(row->widget(2), nullptr);
}

}  // namespace
