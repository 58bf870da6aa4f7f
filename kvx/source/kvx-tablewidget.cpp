/*
 * Implements a table widget driven by column descriptors and row objects. Columns live in a
 * framework list; each records a caption, icon, width, alignments, cell styling and an optional
 * cell-model block that builds a widget for each cell. KvxEmptyRow builds rows as lists of cells,
 * and KvxInsertRow or KvxSetRow copy them into the grid through kvxPlaceRow, which styles each
 * placed item from its column. Header text, icons and widths are applied in __kvxObjCustomization,
 * and kvxSectionClicked routes header clicks column by column. Public row and column numbers start
 * at 1; Qt's start at 0.
 */
#include "kvx/source/kvx-tablewidget.h"

#include "kvx/source/kvx-utils.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>
#include <QVariant>
#include <algorithm>

using platform::Array;
using platform::Value;

namespace {

// Qt's sorting off (and the sort indicator as it was) for the life of the
// guard: with sorting on, setting the sorted column's item moves its row at
// once, and the row's later cells would land in another row.
class SortingPause {
public:
    // The indicator state is read before sorting is turned off and set again after sorting is
    // turned back on, so the pause leaves it as it found it.
    explicit SortingPause(QTableWidget* table)
        : m_table(table),
          m_sorting(table->isSortingEnabled()),
          m_indicator(table->horizontalHeader()->isSortIndicatorShown()) {
        if (m_sorting) m_table->setSortingEnabled(false);
    }
    ~SortingPause() {
        // There is nothing to restore when sorting was off. The QPointer also covers a table
        // destroyed while the guard was alive.
        if (!m_sorting || !m_table) return;
        m_table->setSortingEnabled(true);
        m_table->horizontalHeader()->setSortIndicatorShown(m_indicator);
    }
    SortingPause(const SortingPause&) = delete;
    SortingPause& operator=(const SortingPause&) = delete;

private:
    QPointer<QTableWidget> m_table;
    bool m_sorting;
    bool m_indicator;
};

kvx_tableWidgetColumn* descriptor(const Value& v) { return v.objectAs<kvx_tableWidgetColumn>(); }

// Stores the Qt value of type T that a Value holds (kvx::QtValueObject);
// anything else changes nothing.
template <class T>
void takeHeld(std::optional<T>& slot, const Value& v) {
    const auto* q = v.objectAs<kvx::QtValueObject>();
    // Only an exact type match is stored; for example, a held value of another type given for a
    // brush slot changes nothing.
    if (q && q->variant().userType() == qMetaTypeId<T>()) slot = q->variant().value<T>();
}

Value watched(QTableWidgetItem* item) {
    auto* cell = dynamic_cast<kvx::TableCellItem*>(item);
    // An item that is not a TableCellItem, or no item at all, answers an empty value.
    return cell ? Value::object(static_cast<platform::Object*>(cell)) : Value();
}

Value watched(QWidget* widget) {
    kvx_qobj* k = kvx::frameworkObject(widget);
    return k ? Value::object(k) : Value();
}

}  // namespace

// ---------------------------------------------------------------- column

kvx_tableWidgetColumn::kvx_tableWidgetColumn() {
    // The defaults come from a fresh Qt item, so an unset column matches an untouched cell.
    const QTableWidgetItem empty;
    cText = empty.text();
    nCellAlign = empty.textAlignment();
    nHeaderAlign = empty.textAlignment();
    nColumnWidth = empty.sizeHint().width();
}

bool kvx_tableWidgetColumn::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || kvx_bobj::isDerivedFrom(name);
}

QString kvx_tableWidgetColumn::KvxCaption(const QString& text) {
    cText = text;
    return cText;
}

int kvx_tableWidgetColumn::KvxCellAlign(int alignment) {
    nCellAlign = alignment;
    return nCellAlign;
}

QBrush kvx_tableWidgetColumn::KvxCellBackground(const QBrush& brush) {
    oCellBackground = brush;
    return brush;
}

QBrush kvx_tableWidgetColumn::KvxCellBackground(const Value& brush) {
    takeHeld(oCellBackground, brush);
    return KvxCellBackground();
}

QFont kvx_tableWidgetColumn::KvxCellFont(const QFont& font) {
    oCellFont = font;
    return font;
}

QFont kvx_tableWidgetColumn::KvxCellFont(const Value& font) {
    takeHeld(oCellFont, font);
    return KvxCellFont();
}

QBrush kvx_tableWidgetColumn::KvxCellForeground(const QBrush& brush) {
    oCellForeground = brush;
    return brush;
}

QBrush kvx_tableWidgetColumn::KvxCellForeground(const Value& brush) {
    takeHeld(oCellForeground, brush);
    return KvxCellForeground();
}

bool kvx_tableWidgetColumn::KvxCellEditable(bool on) {
    lCellEditable = on;
    return on;
}

Value kvx_tableWidgetColumn::KvxCellModel(const Value& builder) {
    // Only a block or nil is taken. Nil clears the model, so the column's cells go back to being
    // plain items.
    if (builder.isBlock() || builder.isNil()) bCellModel = builder;
    return bCellModel;
}

int kvx_tableWidgetColumn::KvxHeaderAlign(int alignment) {
    nHeaderAlign = alignment;
    return nHeaderAlign;
}

QIcon kvx_tableWidgetColumn::KvxIcon() const { return xIcon.isNil() ? QIcon() : KVXQICONRETURNED(xIcon); }

QIcon kvx_tableWidgetColumn::KvxIcon(const Value& nameOrIcon) {
    // A value that is not a valid icon leaves the stored icon unchanged.
    if (KVXISVALIDICON(nameOrIcon)) xIcon = nameOrIcon;
    return KvxIcon();
}

// The QIcon is wrapped as a held Qt value, so it goes through the same check and storage as a
// name.
QIcon kvx_tableWidgetColumn::KvxIcon(const QIcon& icon) { return KvxIcon(kvx::qtValue(QVariant(icon))); }

int kvx_tableWidgetColumn::KvxWidth(int width) {
    // Negative widths are ignored. A width of 0 is kept, and __kvxObjCustomization later hides the
    // column for it.
    if (width >= 0) nColumnWidth = width;
    return nColumnWidth;
}

// ---------------------------------------------------------------- row

kvx_tableWidgetRow::~kvx_tableWidgetRow() {
    // Frees only the cells this row made that never reached a grid: items without a table and
    // widgets without a parent widget. Cells that were placed belong to the table.
    for (const Value& v : m_made) {
        if (auto* cell = v.objectAs<kvx::TableCellItem>()) {
            if (!cell->tableWidget()) delete cell;
        } else if (auto* k = v.objectAs<kvx_qobj>()) {
            QWidget* w = k->qtWidget();
            if (w && !w->parentWidget()) KVX_DELETE(w);
        }
    }
}

bool kvx_tableWidgetRow::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || kvx_alist::isDerivedFrom(name);
}

// Positions start at 1, since kvxPlaceRow passes the column index + 1. A cell that is not a
// TableCellItem answers nullptr.
QTableWidgetItem* kvx_tableWidgetRow::item(int position) const { return at(position).objectAs<kvx::TableCellItem>(); }

QWidget* kvx_tableWidgetRow::widget(int position) const {
    const auto* k = at(position).objectAs<kvx_qobj>();
    return k ? k->qtWidget() : nullptr;
}

// ---------------------------------------------------------------- table

kvx_tableWidget::kvx_tableWidget(kvx::ConstructKey key, QWidget* parent)
    : QTableWidget(parent), kvx_qobj(key), oKvxColumns(KVXALIST()) {
    QObject* self = this;
    if (kvx_headerView* h = KVXHEADERVIEW(1, self)) setHorizontalHeader(h);
    if (kvx_headerView* v = KVXHEADERVIEW(2, self)) setVerticalHeader(v);
    // Items Qt makes on its own are watched like the framework's.
    setItemPrototype(new kvx::TableCellItem);
    // The table starts read-only, with multi-row selection of whole rows; each column's
    // editability is applied to its items when they are placed.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
}

// Answers a copy of the column list, so callers walk a snapshot.
Array kvx_tableWidget::columns() const { return *oKvxColumns->items().listPtr(); }

std::shared_ptr<kvx_tableWidgetColumn> kvx_tableWidget::KvxAddColumn() {
    const int n = columnCount() + 1;
    setColumnCount(n);
    // Each new column gets a header item at once. For example, with 3 columns the new one is index
    // 3 and is shown as column 4.
    setHorizontalHeaderItem(n - 1, new kvx::TableCellItem);
    auto column = std::make_shared<kvx_tableWidgetColumn>();
    // Header alignment and width start from the header's defaults rather than the item defaults
    // set by the column constructor, so an untouched width equals defaultSectionSize and is
    // skipped at customization.
    column->nHeaderAlign = static_cast<int>(horizontalHeader()->defaultAlignment());
    column->nColumnWidth = horizontalHeader()->defaultSectionSize();
    oKvxColumns->append(Value::object(std::static_pointer_cast<platform::Object>(column)));
    return column;
}

kvx_tableWidget::Row kvx_tableWidget::KvxAddRow() {
    // The table is guarded because building the cells can run blocks that close its window.
    QPointer<QObject> self(this);
    Row row = KvxEmptyRow();
    if (self) KvxInsertRow(row, -1);  // a builder may have closed the table's window
    return row;
}

bool kvx_tableWidget::KvxClear() {
    // Removes every row but keeps the columns and their descriptors.
    setRowCount(0);
    return true;
}

int kvx_tableWidget::KvxCurrentCol() {
    const QItemSelectionModel* sel = selectionModel();
    // Answers 0 unless the current cell is itself selected; otherwise answers the 1-based column.
    if (!sel || !sel->hasSelection() || !sel->isSelected(currentIndex())) return 0;
    return currentColumn() + 1;
}

int kvx_tableWidget::KvxCurrentCol(int column) {
    if (column >= 1 && column <= columnCount()) {
        selectColumn(column - 1);
        horizontalScrollBar()->setSliderPosition(column - 1);
    }
    return KvxCurrentCol();
}

int kvx_tableWidget::KvxCurrentRow() {
    const QItemSelectionModel* sel = selectionModel();
    if (!sel || !sel->hasSelection() || !sel->isSelected(currentIndex())) return 0;
    return currentRow() + 1;
}

int kvx_tableWidget::KvxCurrentRow(int row) {
    if (row >= 1 && row <= rowCount()) {
        selectRow(row - 1);
        verticalScrollBar()->setSliderPosition(row - 1);
    }
    return KvxCurrentRow();
}

Value kvx_tableWidget::KvxCurrentRows() const {
    std::vector<int> rows;
    if (const QItemSelectionModel* sel = selectionModel()) {
        // selectedRows lists only fully selected rows; they are sorted because the selection model
        // gives them in no fixed order.
        for (const QModelIndex& i : sel->selectedRows()) rows.push_back(i.row());
    }
    std::sort(rows.begin(), rows.end());
    Array out;
    for (int r : rows) out.push_back(Value(r));
    return Value::list(out);
}

kvx_tableWidget* kvx_tableWidget::KvxDelRow() {
    // With no row number given, every row is removed.
    KvxClear();
    return this;
}

kvx_tableWidget* kvx_tableWidget::KvxDelRow(int row) {
    // Row numbers out of range, 0 included, are ignored.
    if (row >= 1 && row <= rowCount()) removeRow(row - 1);
    return this;
}

Value kvx_tableWidget::KvxDestroyer() {
    // Replaces the column list with a new empty one, dropping the table's references to the
    // descriptors.
    oKvxColumns = KVXALIST();
    kvx_qobj::KvxDestroyer();
    return Value();
}

kvx_tableWidget::Row kvx_tableWidget::KvxEmptyRow() {
    Row row = __kvxBuildRow();
    QPointer<QObject> self(this);
    // Makes one cell per column, in column order. m_made records each cell so that the row's
    // destructor can free those never placed.
    for (const Value& c : columns()) {
        const kvx_tableWidgetColumn* column = descriptor(c);
        Value cell;
        const bool built = column && column->bCellModel.isBlock();
        if (built)
            cell = column->bCellModel.call();
        else
            cell = Value::object(static_cast<platform::Object*>(new kvx::TableCellItem));
        row->m_made.push_back(cell);
        row->append(cell);
        if (built && !self) break;  // the builder closed the table's window
    }
    return row;
}

kvx_tableWidget::Row kvx_tableWidget::KvxGetRow(int row) {
    // A row number out of range, 0 included, answers a fresh empty row rather than nothing.
    if (row < 1 || row > rowCount()) return KvxEmptyRow();
    Row out = __kvxBuildRow();
    const Array cols = columns();
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
        const kvx_tableWidgetColumn* column = descriptor(cols[i]);
        // A column with a cell model reads the cell widget; any other column reads the item. A
        // missing cell, or one of another kind, answers an empty value.
        if (column && column->bCellModel.isBlock())
            out->append(watched(cellWidget(row - 1, i)));
        else
            out->append(watched(item(row - 1, i)));
    }
    return out;
}

kvx_headerView* kvx_tableWidget::KvxHorizontalHeader() const {
    return qobject_cast<kvx_headerView*>(horizontalHeader());
}

kvx_headerView* kvx_tableWidget::KvxVerticalHeader() const { return qobject_cast<kvx_headerView*>(verticalHeader()); }

kvx_tableWidget* kvx_tableWidget::KvxInsertRow(const Row& rowObject, int row) {
    return KvxInsertRow(Value::object(std::static_pointer_cast<platform::Object>(rowObject)), row);
}

kvx_tableWidget* kvx_tableWidget::KvxInsertRow(const Value& rowObject, int row) {
    const auto* source = rowObject.objectAs<kvx_tableWidgetRow>();
    const Array cols = columns();
    // A row with fewer cells than there are columns is ignored; cells beyond the column count are
    // never read.
    if (!source || source->size() < static_cast<int>(cols.size())) return this;
    SortingPause pause(this);
    int target = rowCount();
    // Row numbers outside 1..rowCount append. For example, with 5 rows, row 2 inserts at index 1,
    // while row 0 or row 9 inserts at index 5.
    if (row >= 1 && row <= rowCount()) target = row - 1;
    insertRow(target);
    kvxPlaceRow(*source, target, cols);
    return this;
}

kvx_tableWidget* kvx_tableWidget::KvxSetRow(int row, const Row& rowObject) {
    return KvxSetRow(row, Value::object(std::static_pointer_cast<platform::Object>(rowObject)));
}

kvx_tableWidget* kvx_tableWidget::KvxSetRow(int row, const Value& rowObject) {
    const auto* source = rowObject.objectAs<kvx_tableWidgetRow>();
    const Array cols = columns();
    if (!source || source->size() < static_cast<int>(cols.size())) return this;
    // A row number out of range appends the row through KvxInsertRow with -1 instead of failing.
    if (row < 1 || row > rowCount()) return KvxInsertRow(rowObject, -1);
    SortingPause pause(this);
    kvxPlaceRow(*source, row - 1, cols);
    return this;
}

void kvx_tableWidget::kvxPlaceRow(const kvx_tableWidgetRow& row, int r, const Array& cols) {
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
        const kvx_tableWidgetColumn* column = descriptor(cols[i]);
        if (column && column->bCellModel.isBlock()) {
            QWidget* w = row.widget(i + 1);
            // Setting the widget only when it differs leaves a widget already in this cell in
            // place.
            if (w && cellWidget(r, i) != w) setCellWidget(r, i, w);
            continue;
        }
        QTableWidgetItem* cell = row.item(i + 1);
        if (!cell) continue;  // gone or no item: the cell keeps what it has
        // Qt refuses an item that already sits in a grid.
        if (cell->tableWidget()) cell = cell->clone();
        setItem(r, i, cell);
        if (column) {
            // The placed item is fetched again with item(r, i) and styled from the column's
            // alignment, brushes, font and editability.
            if (QTableWidgetItem* placed = item(r, i)) __kvxCustomizeItem(placed, *column);
        }
    }
}

std::shared_ptr<kvx_tableWidgetColumn> kvx_tableWidget::KvxNewColumn(const Value& caption, const Value& icon,
                                                                     const Value& sectionClicked, const Value& width,
                                                                     const Value& cellAlign, const Value& foreground,
                                                                     const Value& background, const Value& font,
                                                                     const Value& cellModel, const Value& editable,
                                                                     const Value& headerAlign) {
    // KvxAddColumn grows the grid and the column list first, so every later setting lands on the
    // new column.
    auto column = KvxAddColumn();
    if (caption.isText()) column->KvxCaption(caption.toText());
    column->KvxIcon(icon);
    if (sectionClicked.isBlock()) {
        column->bSectionClicked = sectionClicked;
        // A per-column click callback makes the header sections clickable.
        if (QHeaderView* h = horizontalHeader()) h->setSectionsClickable(true);
    }
    if (width.isNumber()) column->KvxWidth(static_cast<int>(width.toInt()));
    if (cellAlign.isNumber()) column->KvxCellAlign(static_cast<int>(cellAlign.toInt()));
    // Foreground, background and font are always passed on; values not holding the matching Qt
    // type leave them unset through takeHeld.
    column->KvxCellForeground(foreground);
    column->KvxCellBackground(background);
    column->KvxCellFont(font);
    if (cellModel.isBlock()) column->KvxCellModel(cellModel);
    if (editable.isLogical()) column->KvxCellEditable(editable.toBool());
    if (headerAlign.isNumber()) column->KvxHeaderAlign(static_cast<int>(headerAlign.toInt()));
    return column;
}

Value kvx_tableWidget::KvxOnSectionClicked() const {
    const kvx_headerView* h = KvxHorizontalHeader();
    return h ? h->KvxOnSectionClicked() : Value();
}

Value kvx_tableWidget::KvxOnSectionClicked(const Value& cb) {
    kvx_headerView* h = KvxHorizontalHeader();
    return h ? h->KvxOnSectionClicked(cb) : Value();
}

kvx_tableWidget* kvx_tableWidget::KvxSort(int column, int order) {
    // Any order other than 0 or 1 becomes 0, Qt's ascending order. Columns outside 1..columnCount
    // do nothing.
    if (order != 0 && order != 1) order = 0;
    if (column >= 1 && column <= columnCount()) sortItems(column - 1, static_cast<Qt::SortOrder>(order));
    return this;
}

kvx_tableWidget* kvx_tableWidget::KvxSortable(bool on) {
    QHeaderView* h = horizontalHeader();
    // The sort indicator and Qt's sorting both follow the flag. Sections are made clickable when
    // sorting is turned on, but are not made unclickable when it is turned off.
    if (on && !h->sectionsClickable()) h->setSectionsClickable(true);
    h->setSortIndicatorShown(on);
    setSortingEnabled(on);
    return this;
}

kvx_tableWidget::Row kvx_tableWidget::RowRef::operator=(const Row& rowObject) {
    // Assigning through a row reference sets that row, or appends when the number is out of range,
    // then answers what get() gives.
    m_table.KvxSetRow(m_row, rowObject);
    return get();
}

kvx_tableWidget::Row kvx_tableWidget::RowRef::operator=(const Value& rowObject) {
    m_table.KvxSetRow(m_row, rowObject);
    return get();
}

bool kvx_tableWidget::__kvxConnect() {
    if (!kvx_qobj::__kvxConnect()) return false;
    // The header's clicks come here first: a column's own callback, else the
    // header's (replacing the header's own binding of the signal).
    if (kvx_headerView* h = KvxHorizontalHeader())
        h->kvxBinder().bindSignal(&QHeaderView::sectionClicked, [this](int section) { kvxSectionClicked(section); });
    // Each callback binding runs only if every binding before it succeeded.
    return bKvxCellActivated.bind(&QTableWidget::cellActivated) &&
           bKvxCellDoubleClicked.bind(&QTableWidget::cellDoubleClicked) &&
           bKvxCellClicked.bind(&QTableWidget::cellClicked);
}

void kvx_tableWidget::kvxSectionClicked(int section) {
    const kvx_headerView* h = KvxHorizontalHeader();
    // Clicks are dropped until the header is awake.
    if (!h || !h->KvxIsWakeUp()) return;
    const Array cols = columns();
    const kvx_tableWidgetColumn* column =
        section >= 0 && section < static_cast<int>(cols.size()) ? descriptor(cols[section]) : nullptr;
    const Value callback =
        column && column->bSectionClicked.isBlock() ? column->bSectionClicked : h->KvxOnSectionClicked();
    // The callback gets the 1-based column; for example, a click on the first section passes 1.
    callback.call({Value(section + 1)});
}

void kvx_tableWidget::__kvxCustomizeItem(QTableWidgetItem* item, const kvx_tableWidgetColumn& column) {
    item->setTextAlignment(column.KvxCellAlign());
    item->setBackground(column.KvxCellBackground());
    item->setForeground(column.KvxCellForeground());
    item->setFont(column.KvxCellFont());
    const Qt::ItemFlags flags = item->flags();
    // Editability is made to match the column's flag in both directions, and the flags are touched
    // only when they differ.
    if (flags.testFlag(Qt::ItemIsEditable) && !column.KvxCellEditable())
        item->setFlags(flags & ~Qt::ItemIsEditable);
    else if (!flags.testFlag(Qt::ItemIsEditable) && column.KvxCellEditable())
        item->setFlags(flags | Qt::ItemIsEditable);
}

bool kvx_tableWidget::__kvxObjCustomization() {
    QHeaderView* header = horizontalHeader();
    const Array cols = columns();
    // Walks only the columns that both have an entry in the list and exist in the grid.
    for (int i = 0; i < static_cast<int>(cols.size()) && i < columnCount(); ++i) {
        const kvx_tableWidgetColumn* column = descriptor(cols[i]);
        if (!column) continue;
        QTableWidgetItem* h = horizontalHeaderItem(i);
        if (!h) {
            h = new kvx::TableCellItem;
            setHorizontalHeaderItem(i, h);
        }
        h->setText(column->KvxCaption());
        h->setTextAlignment(column->KvxHeaderAlign());
        h->setIcon(column->KvxIcon());
        const int width = column->KvxWidth();
        // A width equal to the header's default is left alone, 0 hides the column, and any other
        // width is set. For example, with a default section size of 100, a width of 150 sets 150
        // and a width of 100 does nothing.
        if (width == header->defaultSectionSize()) continue;
        if (width == 0)
            hideColumn(i);
        else
            setColumnWidth(i, width);
    }
    return true;
}

kvx_tableWidget* KVXTABLEWIDGET(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_tableWidget>(name, parent);
}

// KVXTABLE is a second name for KVXTABLEWIDGET.
kvx_tableWidget* KVXTABLE(const Value& name, const kvx::ParentArg& parent) { return KVXTABLEWIDGET(name, parent); }
