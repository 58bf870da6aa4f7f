// kvx_browse: a read-only grid over a framework model (kvx-model.h). The
// browse makes one item model (KVXItemModel) whose request callback hands
// every question to the browse's current model; the columns are browse
// column objects that the browse gives its model. Rows are selected whole;
// nothing is edited. Rows and columns that cross its interface are 1-based.
//
// kvx_browseArray shows a list of rows (kvx_modelArray), kvx_browseDbf the
// records of a table work area (kvx_modelDbf, which moves the area's record
// pointer). A plain kvx_browse shows nothing until KvxModel gives it one.
//
// The click and double-click callbacks receive the row and the column
// (1-based) only, and stay silent until the wake-up, which also applies the
// columns' widths.
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <memory>

class KVXItemModelHandle;
class kvx_model;

class kvx_browse : public QTableView, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXBROWSE: it runs the construction protocol around this constructor.
    kvx_browse(kvx::ConstructKey key, QWidget* parent);
    ~kvx_browse() override;

    // A column object whose width is none first gets the header's default
    // section size; then the model adds it (and resets). Anything else is
    // ignored. Answers the argument.
    platform::Value KvxAddColumn(const platform::Value& column);
    // The current column, 1-based, while the current item is selected, else
    // 0; with a number, that column in the current row is selected first.
    int KvxCol() const;
    int KvxCol(int column);
    int KvxColumnCount() const;
    platform::Value KvxDeleteAllHeaders();
    // Detaches the item model (the view keeps it; it answers nothing from
    // now on), drops every reference, then the base destroyer. Answers true.
    platform::Value KvxDestroyer() override;
    QHeaderView* KvxHorizontalHeader() const { return oQtHorizontalHeader.data(); }
    // The model; an object given becomes the model first: a new item model
    // over it is set on the view and the signals are bound.
    platform::Value KvxModel() const { return oModel; }
    platform::Value KvxModel(const platform::Value& model);
    platform::Value KvxOnUserClick() const { return bOnUserClick.get(); }
    platform::Value KvxOnUserClick(const platform::Value& callback) { return bOnUserClick.set(callback); }
    platform::Value KvxOnUserDoubleClick() const { return bOnUserDoubleClick.get(); }
    platform::Value KvxOnUserDoubleClick(const platform::Value& callback) { return bOnUserDoubleClick.set(callback); }
    // The item model's full reset; answers the browse.
    virtual platform::Value KvxRefresh();
    // The current row, 1-based, while the current item is selected, else 0;
    // with a number, that row (in the current column) is selected first.
    int KvxRow() const;
    int KvxRow(int row);
    int KvxRowCount() const;
    QItemSelectionModel* KvxSelectionModel() const { return oQtSelectionModel.data(); }
    // Answers true; the rows shown keep their order (the model does not sort).
    bool KvxSort(const platform::Value& column);
    bool KvxSortEnable() const { return isSortingEnabled(); }
    bool KvxSortEnable(bool on);
    QHeaderView* KvxVerticalHeader() const { return verticalHeader(); }

    // The item model's handle (nullptr before KvxModel).
    KVXItemModelHandle* kvxItemModel() const { return oQtAbstractItemModel.get(); }

protected:
    kvx_model* frameworkModel() const;

    bool __kvxConnect() override;
    bool __kvxObjCustomization() override;
    bool __kvx_QcellDoubleClicked(const QModelIndex& index);
    bool __kvx_QcurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    bool __kvx_QsectionClicked(int section);

    platform::Value oModel;
    kvx::Callback bOnUserClick{this, kvx::WithoutObject};
    kvx::Callback bOnUserDoubleClick{this, kvx::WithoutObject};
    std::shared_ptr<KVXItemModelHandle> oQtAbstractItemModel;
    QPointer<QHeaderView> oQtHorizontalHeader;
    QPointer<QSortFilterProxyModel> oQtSortProxyModel;
    QPointer<QItemSelectionModel> oQtSelectionModel;

private:
    // Selects (row, column) with Select | Current, as KvxRow and KvxCol do.
    void selectCell(int row, int column);
    // The view's current index while it is selected, else the invalid index.
    QModelIndex selectedCurrent() const;

    // A detached item model stays on the view until the browse goes.
    std::shared_ptr<KVXItemModelHandle> m_retiredItemModel;
    QMetaObject::Connection m_currentChanged;
    QMetaObject::Connection m_sectionClicked;
};

// A new browse named `name` under `parent` (see kvx::ParentArg), showing a
// kvx_modelColumn; nullptr when the name is taken. Owned by its Qt parent.
kvx_browse* KVXBROWSE(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
