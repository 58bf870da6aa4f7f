// The framework models: the plain model's answers, the column model's
// header, the array model's edits and the work-area model over a real table.
#include "tests/support/array_rows.h"
#include "tests/kvx/browse_support.h"
#include "kvx/kvxcpp/KVXItemModel.h"
#include "kvx/source/kvx-browsecolumn.h"
#include "kvx/source/kvx-model.h"
#include "kvx/source/kvx-modelarray.h"
#include "kvx/source/kvx-modelcolumn.h"
#include "kvx/source/kvx-modeldbf.h"
#include "tests/support/error_capture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using platform::Array;
using platform::Value;

namespace {

// Wraps a shared framework object in a Value so it can be passed where the models take values.
Value obj(std::shared_ptr<platform::Object> o) { return Value::object(std::move(o)); }

// A column with no browse (the literal 0 as parent raises nothing).
std::shared_ptr<kvx_browseColumn> looseColumn(const QString& caption) {
    auto c = KVXBROWSECOLUMN(Value(), 0);
    // Sets the caption that the column model later answers as header text.
    c->KvxCaption(caption);
    return c;
}

using testsupport::row;

// The texts of the rows of an array model (first cell of each row).
QStringList firstCells(kvx_modelArray& m) {
    QStringList out;
    // Reads the first cell of each stored row; the rules tested below keep rows shorter than the
    // column count out of the list, so each row has that cell.
    for (const Value& r : *m.KvxItems().listPtr()) out << r.listPtr()->at(0).toText();
    return out;
}

TEST(FrameworkModels, PlainModelAnswers) {
    auto m = KVXMODEL();
    EXPECT_EQ(m->QueryData(3001, 0, 0, 0).toInt(), 0);
    EXPECT_EQ(m->QueryData(3002, 0, 0, 0).toInt(), 0);
    // The row and column indexes 1 and 4 are shown one-based in the text: "cell 2,5".
    EXPECT_EQ(m->QueryData(1001, 0, 1, 4).toText(), QStringLiteral("cell 2,5"));
    EXPECT_EQ(m->QueryData(1001, 2, 1, 4).toText(), QStringLiteral("edit cell 2,5"));
    EXPECT_EQ(m->QueryData(1001, 7, 0, 0).toInt(), 132);
    EXPECT_TRUE(m->QueryData(1001, 3, 0, 0).isNil());
    EXPECT_EQ(m->QueryData(1003, 0, 0, 0).toInt(), 35);
    // Here the answer is the second index plus one: index 9 gives "10".
    EXPECT_EQ(m->QueryData(2001, 0, 2, 9).toText(), QStringLiteral("10"));
    EXPECT_TRUE(m->QueryData(4711, 0, 0, 0).isNil());
}

TEST(FrameworkModels, ColumnModelHeader) {
    auto m = KVXMODELCOLUMN();
    auto c = looseColumn("Nome");
    c->KvxHeaderAlign(Qt::AlignRight);
    // A number is not a column: nothing is added and the answer is nil.
    EXPECT_TRUE(m->KvxAddColumn(Value(3)).isNil());
    // Answers the column count after the addition, here 1.
    EXPECT_EQ(m->KvxAddColumn(obj(c)).toInt(), 1);
    EXPECT_EQ(m->HeaderData(0, 1, 0).toText(), QStringLiteral("Nome"));
    EXPECT_EQ(m->HeaderData(7, 1, 0).toInt(), int(Qt::AlignRight));
    EXPECT_EQ(m->HeaderData(0, 2, 0).toText(), QStringLiteral("1"));  // rows numbered
    EXPECT_EQ(m->HeaderData(0, 1, 1).toText(), QStringLiteral("2"));  // no such column
    // Only the number 1 names the column: 0 and 2 are out of range, and the string "1" is not a
    // number.
    for (const Value& bad : {Value(0), Value("1"), Value(2)}) EXPECT_TRUE(m->KvxHorizontalHeaderItem(bad).isNil());
    EXPECT_EQ(m->KvxHorizontalHeaderItem(Value(1)).object(), static_cast<platform::Object*>(c.get()));
    EXPECT_TRUE(m->KvxDeleteAllHeaders());
    EXPECT_EQ(m->ColumnCount(), 0);
}

// Two columns, rows "a", "b", "c".
std::shared_ptr<kvx_modelArray> threeRows() {
    // Each call builds a fresh model, so one case's edits never reach the next.
    auto m = KVXMODELARRAY();
    m->KvxAddColumn(obj(looseColumn("A")));
    m->KvxAddColumn(obj(looseColumn("B")));
    m->KvxItems(Value::list({row({"a", 1}), row({"b", 2}), row({"c", 3})}));
    return m;
}

TEST(FrameworkModels, ArrayModelInsertCases) {
    struct Case {
        const char* what;
        std::function<void(kvx_modelArray&)> edit;
        QStringList rows;
    };
    // Positions are one-based. In the "several at 3" case x goes to 3 (a, b, x, c); the bad row
    // would be at 4 and is skipped, yet y still goes to 5, after c.
    const Case cases[] = {
        {"a row of one value changes nothing", [](kvx_modelArray& m) { m.KvxInsertItem(row({"x"})); },
         {"a", "b", "c"}},
        {"position past the end appends", [](kvx_modelArray& m) { m.KvxInsertItem(row({"x", 0}), Value(5)); },
         {"a", "b", "c", "x"}},
        {"position 2 inserts before row 2", [](kvx_modelArray& m) { m.KvxInsertItem(row({"x", 0}), Value(2)); },
         {"a", "x", "b", "c"}},
        {"no position appends", [](kvx_modelArray& m) { m.KvxInsertItem(row({"x", 0})); }, {"a", "b", "c", "x"}},
        {"several without position go on top in order",
         [](kvx_modelArray& m) { m.KvxInsertItems(Value::list({row({"x", 0}), row({"y", 0})})); },
         {"x", "y", "a", "b", "c"}},
        {"several at 3, a bad one keeps its place counted",
         [](kvx_modelArray& m) { m.KvxInsertItems(Value::list({row({"x", 0}), row({"bad"}), row({"y", 0})}), Value(3)); },
         {"a", "b", "x", "c", "y"}},
        {"delete row 2", [](kvx_modelArray& m) { m.KvxDeleteItem(Value(2)); }, {"a", "c"}},
        {"delete out of range", [](kvx_modelArray& m) { m.KvxDeleteItem(Value(4)); }, {"a", "b", "c"}},
        {"replace row 3", [](kvx_modelArray& m) { m.KvxItem(Value(3), row({"z", 9})); }, {"a", "b", "z"}},
        {"replace with a short row", [](kvx_modelArray& m) { m.KvxItem(Value(3), row({"z"})); }, {"a", "b", "c"}},
        {"items with one bad row", [](kvx_modelArray& m) { m.KvxItems(Value::list({row({"x", 1}), row({"y"})})); },
         {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        auto m = threeRows();
        c.edit(*m);
        EXPECT_EQ(firstCells(*m), c.rows) << c.what;
    }
    // Into an empty list, several rows go in their order.
    auto empty = threeRows();
    empty->KvxDeleteAllItems();
    empty->KvxInsertItems(Value::list({row({"x", 0}), row({"y", 0})}));
    EXPECT_EQ(firstCells(*empty), (QStringList{"x", "y"}));
}

TEST(FrameworkModels, ArrayModelCellsAndResets) {
    auto m = threeRows();
    // The block forwards its four arguments to QueryData. It holds `m` by shared_ptr, which keeps
    // the array model alive as long as the handle keeps the block.
    auto handle = KVXITEMMODEL(Value::block([m](const Array& a) {
        return m->QueryData(int(a[0].toInt()), int(a[1].toInt()), int(a[2].toInt()), int(a[3].toInt()));
    }));
    // Links the array model to the handle, so edits can reset the Qt model that views it.
    m->KvxAbstractModel(Value::object(handle.get()));
    // Counts the Qt model's resets, one per accepted change.
    QSignalSpy resets(handle->model(), &QAbstractItemModel::modelReset);

    // The rejected value leaves the cell "a" and the call answers that old text, with no reset.
    EXPECT_EQ(m->KvxCell(Value(1), Value(1), Value(42)).toText(), QStringLiteral("a"));  // a number is not stored
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(m->KvxCell(Value(1), Value(1), Value("42")).toText(), QStringLiteral("42"));
    EXPECT_EQ(resets.count(), 1);
    // Row 4 does not exist in three rows, so the answer is nil.
    EXPECT_TRUE(m->KvxCell(Value(4), Value(1)).isNil());

    // Two rows in, one reset.
    m->KvxInsertItems(Value::list({row({"x", 0}), row({"y", 0})}));
    // A whole batch of rows costs a single reset, not one per row.
    EXPECT_EQ(resets.count(), 2);
    // A bad list: nothing changes, no reset.
    m->KvxItems(Value::list({row({"x", 1}), row({"y"})}));
    EXPECT_EQ(resets.count(), 2);

    // The caller's list is kept itself.
    Value mine = Value::list({row({"p", 1})});
    m->KvxItems(mine);
    // The model keeps the caller's own list: both Values point at the same list object.
    EXPECT_EQ(m->KvxItems().listPtr(), mine.listPtr());

    KVXItemModel* qm = handle->model();
    // Only the row set from `mine`, {"p", 1}, is left, so index (0, 1) reads 1.
    EXPECT_EQ(qm->rowCount(), 1);
    EXPECT_EQ(qm->data(qm->index(0, 1)).toInt(), 1);
    EXPECT_EQ(qm->data(qm->index(0, 0), Qt::TextAlignmentRole).toInt(), 129);  // the column's cell alignment
    EXPECT_EQ(qm->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));

    // A column added after the rows: the short rows' new cell is empty.
    m->KvxAddColumn(obj(looseColumn("C")));
    // The new column's index 2 is past the two cells of each row, so both the display role and the
    // edit role answer an invalid QVariant.
    EXPECT_FALSE(qm->data(qm->index(0, 2)).isValid());
    EXPECT_FALSE(qm->data(qm->index(0, 2), Qt::EditRole).isValid());
}

// The work-area model over a table of 10 records, 3 of them deleted, with
// a descending order focused.
class WorkAreaModel : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Answers the area number, positive on success.
        areaNumber = browsetest::makeNumberedTable(dir.path(), QStringLiteral("NUMS"), 10);
        ASSERT_GT(areaNumber, 0);
        engine::WorkArea* area = engine::area(areaNumber);
        // Records 2, 5 and 9 are deleted, and an order with a descending key and a not-deleted
        // condition is focused. The tests below still expect all ten records in record-number
        // order.
        for (int n : {2, 5, 9}) {
            ASSERT_TRUE(area->goTo(n));
            ASSERT_TRUE(area->deleteRecord());
        }
        ASSERT_TRUE(area->setOrderCondition(QStringLiteral("!DELETED()")));
        ASSERT_TRUE(area->createOrder(dir.path() + QStringLiteral("/NUMS"), QStringLiteral("DOWN"),
                                      QStringLiteral("STR(999-NUM,3)")));
        area->goTop();
        model = KVXMODELDBF();
        column = looseColumn("Num");
        // Counts every read, so a test can check that the callback was not called. It answers
        // "record:field", for example "1:1" for the first row.
        column->KvxCellDisplay(Value::block([this](const Array& a) {
            ++reads;
            engine::WorkArea* w = engine::area(QStringLiteral("nums"));
            // The record read through its area: its number and field.
            return Value(QString::number(a[0].toInt()) + QLatin1Char(':') + QString::number(w->get(1).toInt()));
        }));
        model->KvxAddColumn(obj(column));
    }
    // Runs even when the test has already closed the area itself.
    void TearDown() override { engine::close(areaNumber); }

    // QTemporaryDir removes the table's directory when the fixture is destroyed.
    QTemporaryDir dir;
    int areaNumber = 0;
    std::shared_ptr<kvx_modelDbf> model;
    std::shared_ptr<kvx_browseColumn> column;
    int reads = 0;
};

TEST_F(WorkAreaModel, ShowsEveryPhysicalRecordInOrder) {
    EXPECT_FALSE(model->KvxAttach());  // no work area yet
    EXPECT_EQ(model->RowCount(), 0);
    // The area is named three ways, by number and by alias in both cases; each must attach to the
    // same ten rows.
    for (const Value& area : {Value(areaNumber), Value("nums"), Value("NUMS")}) {
        model->KvxWareaSet(area);
        EXPECT_TRUE(model->KvxAttach());
        ASSERT_EQ(model->RowCount(), 10);
        for (int r = 0; r < 10; ++r) {
            // For row 0 the expected text is "1:1"; rows map to records one to ten, the deleted
            // ones included.
            const QString expected = QString::number(r + 1) + QLatin1Char(':') + QString::number(r + 1);
            EXPECT_EQ(model->Data(0, 0, r).toText(), expected);
        }
        EXPECT_EQ(model->Data(7, 0, 0).toInt(), 129);
        EXPECT_TRUE(model->Data(1, 0, 0).isNil());  // no decoration callback
    }
    // After detaching, the model answers no rows.
    model->KvxDetach();
    EXPECT_EQ(model->RowCount(), 0);
}

TEST_F(WorkAreaModel, AreaClosedWhileAttachedAnswersNothing) {
    model->KvxWareaSet(Value("nums"));
    ASSERT_TRUE(model->KvxAttach());
    ASSERT_EQ(model->RowCount(), 10);
    engine::close(areaNumber);
    // Reset after the area is closed, so any read that follows counts as a call of the display
    // callback.
    reads = 0;
    EXPECT_EQ(model->RowCount(), 0);
    EXPECT_TRUE(model->Data(0, 0, 3).isNil());
    EXPECT_TRUE(model->Data(2, 0, 3).isNil());
    EXPECT_EQ(reads, 0);  // the display callback is not called
    // A number naming no open area, and an empty alias, answer the same.
    model->KvxWareaSet(Value(99));
    EXPECT_EQ(model->RowCount(), 0);
    model->KvxWareaSet(Value(""));
    EXPECT_EQ(model->RowCount(), 0);
}

TEST_F(WorkAreaModel, DecorationAndTheDefaultDisplay) {
    model->KvxWareaSet(Value(areaNumber));
    model->KvxAttach();
    auto plain = looseColumn("Plain");
    model->KvxAddColumn(obj(plain));
    // With no display callback, the text joins the record number (row 2 gives record 3) and the
    // one-based column (index 1 gives 2), each right-aligned in ten characters.
    EXPECT_EQ(model->Data(0, 1, 2).toText(), QStringLiteral("         3,         2"));
    plain->KvxCellDecoration(Value::block([](const Array& a) { return Value(a[0].toInt() * 100 + a[1].toInt()); }));
    // The decoration gets the record number and the one-based column: row 4 is record 5 and column
    // index 1 is 2, so 5*100+2 = 502.
    EXPECT_EQ(model->Data(1, 1, 4).toInt(), 502);
    // Reading row 4 leaves the area on record 5.
    EXPECT_EQ(engine::area(areaNumber)->recno(), 5);  // the pointer stays where the model put it
}

}  // namespace
