/*
 * A table view that displays a framework model through a generated Qt item model, whose data
 * requests go back to the framework model's QueryData. KvxModel swaps the framework model, builds
 * the item model, sets it on the view and the header, tells the framework model about the Qt item
 * and selection models, then rebinds signals through __kvxConnect. The row and column accessors
 * translate between 1-based positions and Qt's 0-based indexes, and count a cell only when the
 * current index is also selected. Selection changes, double clicks and header clicks reach the
 * user's blocks through the binder.
 */
#include "kvx/source/kvx-browse.h"

#include "kvx/kvxcpp/KVXItemModel.h"
#include "kvx/source/kvx-browsecolumn.h"
#include "kvx/source/kvx-modelcolumn.h"
#include "kvx/source/kvx-utils.h"

using platform::Array;
using platform::Value;

kvx_browse::kvx_browse(kvx::ConstructKey key, QWidget* parent) : QTableView(parent), kvx_qobj(key) {
    // Until KvxModel is called, the view starts with an empty column model and no Qt item model.
    oModel = Value::object(std::static_pointer_cast<platform::Object>(KVXMODELCOLUMN()));
    oQtHorizontalHeader = horizontalHeader();
    oQtSelectionModel = selectionModel();
    // The proxy is owned by the view as its child.
    oQtSortProxyModel = new QSortFilterProxyModel(this);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    horizontalHeader()->setHighlightSections(false);
}

kvx_browse::~kvx_browse() {
    // The view lets go of the item model before its handle deletes it.
    QObject::disconnect(m_currentChanged);
    QObject::disconnect(m_sectionClicked);
    setModel(nullptr);
}

kvx_model* kvx_browse::frameworkModel() const { return oModel.objectAs<kvx_model>(); }

Value kvx_browse::KvxAddColumn(const Value& column) {
    if (!column.isObject()) return column;
    if (auto* c = column.objectAs<kvx_browseColumn>()) {
        // A column without a width takes the header's default section size, so
        // __kvxObjCustomization has a number for it.
        if (c->KvxWidth().isNil() && oQtHorizontalHeader) c->KvxWidth(Value(oQtHorizontalHeader->defaultSectionSize()));
    }
    // Only a column model takes columns; with any other model the column is answered unchanged.
    if (auto* m = oModel.objectAs<kvx_modelColumn>()) m->KvxAddColumn(column);
    return column;
}

void kvx_browse::selectCell(int row, int column) {
    if (!oQtAbstractItemModel || !oQtSelectionModel) return;
    // The item model answers a wrapped QModelIndex; without the wrapper nothing is selected.
    const Value index = oQtAbstractItemModel->index({Value(row), Value(column)});
    const auto* holder = index.objectAs<kvx::QtValueObject>();
    if (!holder) return;
    // Select together with Current adds the cell to the selection and makes it the current index.
    oQtSelectionModel->select(holder->variant().value<QModelIndex>(),
                              QItemSelectionModel::Select | QItemSelectionModel::Current);
}

QModelIndex kvx_browse::selectedCurrent() const {
    if (!oQtSelectionModel || !oQtSelectionModel->hasSelection()) return QModelIndex();
    const QModelIndex current = currentIndex();
    // A current index that is not selected counts as no position, so KvxRow and KvxCol answer 0.
    return oQtSelectionModel->isSelected(current) ? current : QModelIndex();
}

int kvx_browse::KvxRow() const {
    const QModelIndex current = selectedCurrent();
    return current.isValid() ? current.row() + 1 : 0;
}

int kvx_browse::KvxRow(int row) {
    // Keeps the current column when something is selected, else column 0. For example, KvxRow(3)
    // selects 0-based row 2 and answers the row actually selected afterwards.
    const int column = oQtSelectionModel && oQtSelectionModel->hasSelection() ? currentIndex().column() : 0;
    selectCell(row - 1, column);
    return KvxRow();
}

int kvx_browse::KvxCol() const {
    const QModelIndex current = selectedCurrent();
    return current.isValid() ? current.column() + 1 : 0;
}

int kvx_browse::KvxCol(int column) {
    const int row = oQtSelectionModel && oQtSelectionModel->hasSelection() ? currentIndex().row() : 0;
    selectCell(row, column - 1);
    return KvxCol();
}

int kvx_browse::KvxColumnCount() const {
    kvx_model* m = frameworkModel();
    return m ? m->ColumnCount() : 0;
}

int kvx_browse::KvxRowCount() const {
    kvx_model* m = frameworkModel();
    return m ? m->RowCount() : 0;
}

Value kvx_browse::KvxDeleteAllHeaders() {
    auto* m = oModel.objectAs<kvx_modelColumn>();
    return m ? Value(m->KvxDeleteAllHeaders()) : Value();
}

Value kvx_browse::KvxDestroyer() {
    if (oQtAbstractItemModel) {
        oQtAbstractItemModel->detach();
        // The detached item model is kept in m_retiredItemModel rather than deleted, since the
        // view still has it set as its model.
        m_retiredItemModel = std::move(oQtAbstractItemModel);
    }
    oModel = Value();
    bOnUserClick.release();
    bOnUserDoubleClick.release();
    oQtAbstractItemModel.reset();
    oQtHorizontalHeader.clear();
    oQtSortProxyModel.clear();
    oQtSelectionModel.clear();
    QObject::disconnect(m_currentChanged);
    QObject::disconnect(m_sectionClicked);
    kvx_qobj::KvxDestroyer();
    return Value(true);
}

Value kvx_browse::KvxModel(const Value& newModel) {
    if (!newModel.isObject()) return oModel;
    oModel = newModel;
    const QPointer<kvx_browse> self(this);
    // The block holds a QPointer to the view, so it answers no value once the view is gone or the
    // model is not a kvx_model; fewer than four arguments also give no value.
    auto handle = KVXITEMMODEL(Value::block([self](const Array& a) -> Value {
        kvx_model* m = self ? self->frameworkModel() : nullptr;
        if (!m || a.size() < 4) return Value();
        return m->QueryData(static_cast<int>(a[0].toInt()), static_cast<int>(a[1].toInt()),
                            static_cast<int>(a[2].toInt()), static_cast<int>(a[3].toInt()));
    }));
    setModel(handle->model());
    horizontalHeader()->setModel(handle->model());
    // setModel gives the view a new selection model, so the pointer is fetched again.
    oQtSelectionModel = selectionModel();
    // The previous item model goes once the view shows the new one.
    oQtAbstractItemModel = std::move(handle);
    if (kvx_model* m = frameworkModel()) {
        m->KvxAbstractModel(Value::object(oQtAbstractItemModel.get()));
        m->KvxSelectionModel(oQtSelectionModel.data());
    }
    // Rebinding after the switch attaches the click handlers to the new selection model.
    __kvxConnect();
    return oModel;
}

Value kvx_browse::KvxRefresh() {
    if (oQtAbstractItemModel) oQtAbstractItemModel->reset();
    return Value::object(static_cast<kvx_bobj*>(this));
}

bool kvx_browse::KvxSort(const Value& column) {
    // A non-number, or a column outside 1..ColumnCount, changes nothing and still answers true.
    const int n = column.isNumber() ? static_cast<int>(column.toInt()) : 0;
    auto* m = oModel.objectAs<kvx_modelColumn>();
    if (!m || n < 1 || n > m->ColumnCount()) return true;
    const auto* c = m->KvxHorizontalHeaderItem(Value(n)).objectAs<kvx_browseColumn>();
    // A KvxSortOrder of 1 means descending; any other value, or a column that is not a browse
    // column, sorts ascending.
    const Qt::SortOrder order = c && c->KvxSortOrder() == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
    // The proxy has no source model and is not shown: the rows keep their order.
    if (isSortingEnabled() && oQtSortProxyModel) oQtSortProxyModel->sort(n - 1, order);
    return true;
}

bool kvx_browse::KvxSortEnable(bool on) {
    setSortingEnabled(on);
    return isSortingEnabled();
}

bool kvx_browse::__kvxConnect() {
    if (!kvx_qobj::__kvxConnect()) return false;
    if (!oQtAbstractItemModel) return true;  // KvxModel binds the signals
    kvx::Binder& binder = kvxBinder();
    // The old connections go first, so calling this again after a model switch does not double the
    // handlers.
    QObject::disconnect(m_currentChanged);
    QObject::disconnect(m_sectionClicked);
    // The lambdas check this QPointer, so a signal that arrives after the binder is deleted does
    // nothing.
    const QPointer<kvx::Binder> guard(&binder);
    if (oQtSelectionModel) {
        m_currentChanged = connect(oQtSelectionModel.data(), &QItemSelectionModel::currentChanged, this,
                                   [this, guard](const QModelIndex& current, const QModelIndex& previous) {
                                       if (guard) guard->dispatch([&] { __kvx_QcurrentChanged(current, previous); });
                                   });
        binder.keep(m_currentChanged);
    }
    if (oQtHorizontalHeader) {
        m_sectionClicked = connect(oQtHorizontalHeader.data(), &QHeaderView::sectionClicked, this,
                                   [this, guard](int section) {
                                       if (guard) guard->dispatch([&] { __kvx_QsectionClicked(section); });
                                   });
        binder.keep(m_sectionClicked);
    }
    return binder.bindSignal(&QAbstractItemView::doubleClicked,
                             [this](const QModelIndex& index) { __kvx_QcellDoubleClicked(index); });
}

bool kvx_browse::__kvxObjCustomization() {
    auto* m = oModel.objectAs<kvx_modelColumn>();
    if (!m || !oQtHorizontalHeader) return true;
    for (int i = 1; i <= m->ColumnCount(); ++i) {
        const auto* c = m->KvxHorizontalHeaderItem(Value(i)).objectAs<kvx_browseColumn>();
        if (!c || !c->KvxWidth().isNumber()) continue;
        const int width = static_cast<int>(c->KvxWidth().toInt());
        // A width of 0 hides the column; any other number becomes its section size in pixels.
        if (width == 0) {
            oQtHorizontalHeader->hideSection(i - 1);
        } else {
            oQtHorizontalHeader->resizeSection(i - 1, width);
        }
    }
    return true;
}

bool kvx_browse::__kvx_QcurrentChanged(const QModelIndex& current, const QModelIndex&) {
    if (current.isValid()) {
        // Qt's 0-based row and column become 1-based; an invalid current index reports 0, 0.
        bOnUserClick.call({Value(current.row() + 1), Value(current.column() + 1)});
    } else {
        bOnUserClick.call({Value(0), Value(0)});
    }
    return false;
}

bool kvx_browse::__kvx_QcellDoubleClicked(const QModelIndex& index) {
    bOnUserDoubleClick.call({Value(index.row() + 1), Value(index.column() + 1)});
    return false;
}

bool kvx_browse::__kvx_QsectionClicked(int section) {
    // Header clicks reach a column's block only when KvxIsWakeUp answers true.
    if (!KvxIsWakeUp()) return false;
    auto* m = oModel.objectAs<kvx_modelColumn>();
    const Value column = m ? m->KvxHorizontalHeaderItem(Value(section + 1)) : Value();
    const auto* c = column.objectAs<kvx_browseColumn>();
    if (!c || !c->KvxHeaderClick().isBlock()) return false;
    const Value callback = c->KvxHeaderClick();
    // The block receives the 1-based column number and the column object.
    callback.call({Value(section + 1), column});
    return false;
}

kvx_browse* KVXBROWSE(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_browse>(name, parent);
}
