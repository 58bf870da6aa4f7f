// kvx_tableWidget: the framework's grid of cells over Qt's table widget.
// Columns are described by kvx_tableWidgetColumn objects (caption, icon,
// width, alignments, colours, font, editability, an optional cell-widget
// builder), applied to the header at the wake-up; rows travel as
// kvx_tableWidgetRow lists holding, per column, the cell's item or, in
// builder columns, its widget. Row and column numbers are 1-based, except
// the rows answered by KvxCurrentRows (0-based).
//
// Entries of a row object are watched: a cell Qt has deleted (a cleared or
// removed row, a replaced cell) reads as no value, and placing a row skips
// such entries. An item that already sits in a grid is placed as a copy
// (Qt refuses it). Qt's sorting is off while a row's cells are placed.
#pragma once

#include "kvx/source/kvx-alist.h"
#include "kvx/source/kvx-headerview.h"
#include "kvx/source/kvx-qobj.h"

#include <QBrush>
#include <QFont>
#include <QIcon>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <memory>
#include <optional>
#include <vector>

class kvx_tableWidget;

namespace kvx {

// The items of a framework table: a Qt table item that a Value can watch
// (class name "QTABLEWIDGETITEM"). Copies are of the same class, so the
// items Qt makes from the table's prototype are watched too.
class TableCellItem : public QTableWidgetItem, public platform::Object {
public:
    TableCellItem() = default;
    QString className() const override { return QStringLiteral("QTABLEWIDGETITEM"); }
    QTableWidgetItem* clone() const override { return new TableCellItem(*this); }
};

}  // namespace kvx

// A column descriptor; owns no Qt object.
class kvx_tableWidgetColumn : public kvx_bobj {
public:
    // Init: the text, alignment and size-hint width of an empty Qt item
    // ("", 0, 0 and -1).
    kvx_tableWidgetColumn();

    QString className() const override { return QStringLiteral("KVX_TABLEWIDGETCOLUMN"); }
    bool isDerivedFrom(const QString& name) const override;

    QString KvxCaption() const { return cText; }
    QString KvxCaption(const QString& text);
    int KvxCellAlign() const { return nCellAlign; }
    int KvxCellAlign(int alignment);
    // A brush, or a Value holding one; a default brush when none is stored.
    QBrush KvxCellBackground() const { return oCellBackground.value_or(QBrush()); }
    QBrush KvxCellBackground(const QBrush& brush);
    QBrush KvxCellBackground(const platform::Value& brush);
    // A font, or a Value holding one; a default font when none is stored.
    QFont KvxCellFont() const { return oCellFont.value_or(QFont()); }
    QFont KvxCellFont(const QFont& font);
    QFont KvxCellFont(const platform::Value& font);
    QBrush KvxCellForeground() const { return oCellForeground.value_or(QBrush()); }
    QBrush KvxCellForeground(const QBrush& brush);
    QBrush KvxCellForeground(const platform::Value& brush);
    bool KvxCellEditable() const { return lCellEditable; }
    bool KvxCellEditable(bool on);
    // The cell-widget builder: called with no arguments, it answers the
    // framework widget to place in a new cell. No value removes it.
    platform::Value KvxCellModel() const { return bCellModel; }
    platform::Value KvxCellModel(const platform::Value& builder);
    int KvxHeaderAlign() const { return nHeaderAlign; }
    int KvxHeaderAlign(int alignment);
    // Stores what KVXISVALIDICON accepts; answers the icon (an empty icon
    // when none is stored).
    QIcon KvxIcon() const;
    QIcon KvxIcon(const platform::Value& nameOrIcon);
    QIcon KvxIcon(const QIcon& icon);
    // A width of 0 or more; 0 hides the column at the wake-up.
    int KvxWidth() const { return nColumnWidth; }
    int KvxWidth(int width);

protected:
    friend class kvx_tableWidget;

    int nCellAlign = 0;
    std::optional<QBrush> oCellBackground;
    bool lCellEditable = true;
    std::optional<QFont> oCellFont;
    std::optional<QBrush> oCellForeground;
    platform::Value bCellModel;
    int nColumnWidth = 0;
    platform::Value xIcon;
    QString cText;
    int nHeaderAlign = 0;
    // The section-click callback given to KvxNewColumn: runs for clicks on
    // this column's header section, with the 1-based section.
    platform::Value bSectionClicked;
};

// A row: entry i is the cell of column i, a watched Qt item
// (kvx::TableCellItem) or, in builder columns, the watched cell widget.
// The cells a row made (KvxEmptyRow) and that were never placed in a grid
// are deleted with it.
class kvx_tableWidgetRow : public kvx_alist {
public:
    kvx_tableWidgetRow() = default;
    ~kvx_tableWidgetRow() override;

    QString className() const override { return QStringLiteral("KVX_TABLEWIDGETROW"); }
    bool isDerivedFrom(const QString& name) const override;

    int KvxColumnCount() const { return size(); }
    // Entry i as a Qt item or as a widget; nullptr when it is no such cell
    // (or Qt has deleted it).
    QTableWidgetItem* item(int position) const;
    QWidget* widget(int position) const;

private:
    friend class kvx_tableWidget;
    // Cells made for this row; deleted with it while still outside a grid.
    std::vector<platform::Value> m_made;
};

class kvx_tableWidget : public QTableWidget, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXTABLEWIDGET: it runs the construction protocol around this
    // constructor, which puts in the framework's two header views and sets
    // no edit triggers, row selection, extended selection and alternating
    // row colours.
    kvx_tableWidget(kvx::ConstructKey key, QWidget* parent);

    using Row = std::shared_ptr<kvx_tableWidgetRow>;

    std::shared_ptr<kvx_tableWidgetColumn> KvxAddColumn();
    Row KvxAddRow();
    bool KvxClear();
    // With a number in 1..column count selects that column; answers the
    // current cell's column when it is selected, else 0.
    int KvxCurrentCol();
    int KvxCurrentCol(int column);
    int KvxCurrentRow();
    int KvxCurrentRow(int row);
    // The rows whose every cell is selected, 0-based, ascending.
    platform::Value KvxCurrentRows() const;
    std::shared_ptr<kvx_alist> KvxDefinedColumns() const { return oKvxColumns; }
    // No argument: KvxClear; a number in 1..row count: removes that row.
    kvx_tableWidget* KvxDelRow();
    kvx_tableWidget* KvxDelRow(int row);
    platform::Value KvxDestroyer() override;
    Row KvxEmptyRow();
    // A new row object holding the live cells of that row, or KvxEmptyRow.
    Row KvxGetRow(int row);
    kvx_headerView* KvxHorizontalHeader() const;
    // A row object (at least one entry per column) inserted before row
    // `row` (1..row count), else appended; anything else changes nothing.
    kvx_tableWidget* KvxInsertRow(const platform::Value& rowObject, int row = -1);
    kvx_tableWidget* KvxInsertRow(const Row& rowObject, int row = -1);
    // Each argument goes to the setter of the same meaning, which ignores a
    // wrong kind (so no value leaves its default).
    std::shared_ptr<kvx_tableWidgetColumn> KvxNewColumn(
        const platform::Value& caption = platform::Value(), const platform::Value& icon = platform::Value(),
        const platform::Value& sectionClicked = platform::Value(), const platform::Value& width = 100,
        const platform::Value& cellAlign = 129, const platform::Value& foreground = platform::Value(),
        const platform::Value& background = platform::Value(), const platform::Value& font = platform::Value(),
        const platform::Value& cellModel = platform::Value(), const platform::Value& editable = platform::Value(),
        const platform::Value& headerAlign = platform::Value());
    // Cell callbacks receive the 1-based row and column only.
    platform::Value KvxOnCellActivated() const { return bKvxCellActivated.get(); }
    platform::Value KvxOnCellActivated(const platform::Value& cb) { return bKvxCellActivated.set(cb); }
    // The horizontal header's callback (the 1-based section); it runs for
    // the sections whose column has no section-click callback of its own.
    platform::Value KvxOnSectionClicked() const;
    platform::Value KvxOnSectionClicked(const platform::Value& cb);
    platform::Value KvxOnUserClick() const { return bKvxCellClicked.get(); }
    platform::Value KvxOnUserClick(const platform::Value& cb) { return bKvxCellClicked.set(cb); }
    platform::Value KvxOnUserDoubleClick() const { return bKvxCellDoubleClicked.get(); }
    platform::Value KvxOnUserDoubleClick(const platform::Value& cb) { return bKvxCellDoubleClicked.set(cb); }
    // Replaces the cells of row `row` (1..row count), else appends the row.
    kvx_tableWidget* KvxSetRow(int row, const platform::Value& rowObject);
    kvx_tableWidget* KvxSetRow(int row, const Row& rowObject);
    // Order 0 ascending, 1 descending (anything else 0); a column outside
    // 1..column count does nothing.
    kvx_tableWidget* KvxSort(int column = 1, int order = 0);
    kvx_tableWidget* KvxSortable(bool on = true);
    kvx_headerView* KvxVerticalHeader() const;

    // Indexing by row: table[n] reads KvxGetRow(n); table[n] = row runs
    // KvxSetRow(n, row) and answers KvxGetRow(n).
    class RowRef {
    public:
        RowRef(kvx_tableWidget& table, int row) : m_table(table), m_row(row) {}
        operator Row() const { return get(); }  // NOLINT
        Row get() const { return m_table.KvxGetRow(m_row); }
        Row operator=(const Row& rowObject);
        Row operator=(const platform::Value& rowObject);

    private:
        kvx_tableWidget& m_table;
        int m_row;
    };
    RowRef operator[](int row) { return RowRef(*this, row); }
    using kvx_qobj::operator[];

protected:
    Row __kvxBuildRow() const { return std::make_shared<kvx_tableWidgetRow>(); }
    bool __kvxConnect() override;
    void __kvxCustomizeItem(QTableWidgetItem* item, const kvx_tableWidgetColumn& column);
    bool __kvxObjCustomization() override;

    std::shared_ptr<kvx_alist> oKvxColumns;
    kvx::Callback bKvxCellActivated{this, kvx::OneBased | kvx::WithoutObject};
    kvx::Callback bKvxCellClicked{this, kvx::OneBased | kvx::WithoutObject};
    kvx::Callback bKvxCellDoubleClicked{this, kvx::OneBased | kvx::WithoutObject};

private:
    // The descriptors as they stand (a copy of the list: each one is kept
    // alive while it is used, whatever a builder does to the list).
    platform::Array columns() const;
    // Places the row's entries into row index `r` (sorting already off).
    void kvxPlaceRow(const kvx_tableWidgetRow& row, int r, const platform::Array& cols);
    // The header's click: the column's own callback, else the header's.
    void kvxSectionClicked(int section);
};

// A new table widget named `name` under `parent` (see kvx::ParentArg);
// nullptr when the name is taken. Owned by its Qt parent (or the caller).
kvx_tableWidget* KVXTABLEWIDGET(const platform::Value& name = platform::Value(),
                                const kvx::ParentArg& parent = kvx::ParentArg());
kvx_tableWidget* KVXTABLE(const platform::Value& name = platform::Value(),
                          const kvx::ParentArg& parent = kvx::ParentArg());
