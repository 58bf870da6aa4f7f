/*
 * Implements a model whose rows are lists stored in aArrayData, with the columns inherited from
 * kvx_modelColumn. Every change made through these operations is checked against the current
 * column count before it is stored. validPosition turns a 1-based position into 1..row count, or
 * into 0 for "none". KvxInsertItems turns off the per-row reset through lDoReset so that it resets
 * only once.
 */
#include "kvx/source/kvx-modelarray.h"

#include "kvx/source/kvx-browsecolumn.h"

using platform::Array;
using platform::Value;

// Starts with an empty list, so rows() always has a list to dereference.
kvx_modelArray::kvx_modelArray() : aArrayData(Value::list()) {}

bool kvx_modelArray::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("KVX_MODELARRAY"), Qt::CaseInsensitive) == 0 ||
           kvx_modelColumn::isDerivedFrom(name);
}

bool kvx_modelArray::isRow(const Value& row) {
    // Rows are checked against the column count of this moment. With no columns, only empty lists
    // fit, and adding a column later leaves the stored rows short.
    return row.isList() && static_cast<int>(row.listPtr()->size()) == ColumnCount();
}

int kvx_modelArray::validPosition(const Value& position) {
    if (!position.isNumber()) return 0;
    const int64_t n = position.toInt();
    // Example with 3 rows: 0, 4 and non-numbers give 0, and 2 gives 2.
    return n >= 1 && n <= RowCount() ? static_cast<int>(n) : 0;
}

Value kvx_modelArray::KvxCell(const Value& row, const Value& column) {
    const int r = validPosition(row);
    // The column is checked against the column count, not against this row's length.
    if (r == 0 || !column.isNumber() || column.toInt() < 1 || column.toInt() > ColumnCount()) return Value();
    const Array& cells = *rows()[static_cast<size_t>(r - 1)].listPtr();
    const size_t c = static_cast<size_t>(column.toInt() - 1);
    // A cell past the end of a short row answers no value.
    return c < cells.size() ? cells[c] : Value();
}

Value kvx_modelArray::KvxCell(const Value& row, const Value& column, const Value& value) {
    const int r = validPosition(row);
    if (value.isText() && r != 0 && column.isNumber() && column.toInt() >= 1 && column.toInt() <= ColumnCount()) {
        Array& cells = *rows()[static_cast<size_t>(r - 1)].listPtr();
        const size_t c = static_cast<size_t>(column.toInt() - 1);
        if (c < cells.size()) {
            cells[c] = value;
            // The model resets only when a cell was really written.
            KvxReset();
        }
    }
    // Answers the cell as read back, so a refused write shows the old value.
    return KvxCell(row, column);
}

bool kvx_modelArray::KvxDeleteAllItems() {
    // The shared list is cleared in place, so a caller holding it sees it empty too.
    rows().clear();
    KvxReset();
    return true;
}

Value kvx_modelArray::KvxDeleteItem(const Value& position) {
    if (const int p = validPosition(position)) {
        rows().erase(rows().begin() + (p - 1));
        KvxReset();
    }
    return aArrayData;
}

Value kvx_modelArray::KvxInsertItem(const Value& row, const Value& position) {
    const int p = validPosition(position);
    if (!isRow(row)) return aArrayData;
    // A missing or out-of-range position appends, and so does any position on an empty model.
    if (rows().empty() || p == 0) {
        rows().push_back(row);
    } else {
        rows().insert(rows().begin() + (p - 1), row);
    }
    // False only while KvxInsertItems runs, so its rows cause one reset instead of one per row.
    if (lDoReset) KvxReset();
    return aArrayData;
}

Value kvx_modelArray::KvxInsertItems(const Value& newRows, const Value& position) {
    // An invalid position becomes 1, which means the top. Example: [A,B] inserted at 2 into [X,Y]
    // inserts A at 2 and B at 3, giving X,A,B,Y.
    const int p = std::max(validPosition(position), 1);
    if (newRows.isList()) {
        // The copy keeps the loop's length fixed while the stored list grows.
        const Array given = *newRows.listPtr();  // the list may be our own
        lDoReset = false;
        for (size_t i = 0; i < given.size(); ++i) KvxInsertItem(given[i], Value(p + static_cast<int>(i)));
        lDoReset = true;
        KvxReset();
    }
    return aArrayData;
}

Value kvx_modelArray::KvxItem(const Value& position) {
    const int p = validPosition(position);
    // The stored row list itself: changes made to it show after a refresh.
    return p == 0 ? Value() : rows()[static_cast<size_t>(p - 1)];
}

Value kvx_modelArray::KvxItem(const Value& position, const Value& row) {
    const int p = validPosition(position);
    if (p != 0 && isRow(row)) {
        rows()[static_cast<size_t>(p - 1)] = row;
        KvxReset();
    }
    return KvxItem(position);
}

Value kvx_modelArray::KvxItems(const Value& newRows) {
    if (!newRows.isList()) return aArrayData;
    // Every row is checked before anything changes, so one bad row leaves the model as it was.
    for (const Value& row : *newRows.listPtr()) {
        if (!isRow(row)) return aArrayData;
    }
    // The model now shares the caller's list instead of copying it.
    aArrayData = newRows;
    KvxReset();
    return aArrayData;
}

Value kvx_modelArray::Data(int role, int column, int row) {
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // A row outside the list falls through to the base's placeholder text.
        if (row >= 0 && row < RowCount()) {
            const Value& line = rows()[static_cast<size_t>(row)];
            const Array* cells = line.listPtr();
            // A row shorter than the columns (a column added later): empty.
            if (!cells || column < 0 || column >= static_cast<int>(cells->size())) return Value();
            return (*cells)[static_cast<size_t>(column)];
        }
    } else if (role == Qt::TextAlignmentRole) {
        // column() is 1-based, while the protocol's columns start at 0.
        if (kvx_browseColumn* c = this->column(column + 1)) return Value(c->KvxCellAlign());
    }
    return kvx_model::Data(role, column, row);
}

int kvx_modelArray::RowCount() { return static_cast<int>(rows().size()); }

std::shared_ptr<kvx_modelArray> KVXMODELARRAY() {
    auto m = std::make_shared<kvx_modelArray>();
    m->Init();
    return m;
}
