/*
 * Runs a multi-select list of items. Rows from callers are 1-based, and validIndex turns them into
 * Qt's 0-based index, with a negative result for a row that doesn't exist. Items are inserted
 * first and then filled from a description through kvxUpdateItem, and read back through kvxItem in
 * a fixed seven-field order. m_removing is raised around deletions so the selection-change
 * callback stays quiet during KvxDelRow and KvxClear.
 */
#include "kvx/source/kvx-listbox.h"

#include "kvx/source/kvx-itemdata.h"
#include "kvx/source/kvx-utils.h"

using platform::Array;
using platform::Value;

kvx_listBox::kvx_listBox(kvx::ConstructKey key, QWidget* parent) : QListWidget(parent), kvx_qobj(key) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

bool kvx_listBox::__kvxConnect() {
    if (!kvx_qobj::__kvxConnect()) return false;
    kvx::Binder& b = kvxBinder();
    // The && chain stops at the first binding that fails, and the later signals stay unbound.
    return b.bindSignal(&QListWidget::itemActivated, [this](QListWidgetItem*) {
        bKvxItemActivated.call();
    }) && b.bindSignal(&QListWidget::itemClicked, [this](QListWidgetItem* item) {
        // The click passes the 1-based current row and the clicked item as a pointer value.
        bKvxUserClick.call({Value(currentRow() + 1), Value::pointer(item)});
    }) && b.bindSignal(&QListWidget::itemSelectionChanged, [this] {
        if (!m_removing) bKvxItemSelectionChanged.call();
    });
}

int kvx_listBox::validIndex(const Value& row) const { return kvx::itemIndex(row, count()); }

void kvx_listBox::kvxInsertItem(QListWidgetItem* item, const Value& row) {
    const int index = validIndex(row);
    // An invalid or absent row appends.
    if (index < 0)
        addItem(item);
    else
        insertItem(index, item);
}

bool kvx_listBox::kvxUpdateItem(const Value& description, QListWidgetItem* item) {
    const auto e = kvx::readItemDescription(description);
    if (!e) return false;
    // Each field is applied only when the description supplied it, so an update leaves the other
    // fields as they were.
    if (e->text) item->setText(*e->text);
    if (e->data) item->setData(kvx::kItemDataRole, kvx::itemDataText(*e->data));
    if (e->icon) item->setIcon(*e->icon);
    if (e->toolTip) item->setToolTip(*e->toolTip);
    if (e->foreground) item->setForeground(*e->foreground);
    if (e->background) item->setBackground(*e->background);
    if (e->weight) {
        // The weight is set on a copy of the item's font so its family and size survive.
        QFont f = item->font();
        f.setWeight(*e->weight);
        item->setFont(f);
    }
    return true;
}

bool kvx_listBox::KvxAddRow(const Value& description, const Value& row) {
    // The kind is checked before the item is created, so a rejected description allocates nothing.
    if (!description.isText() && !description.isList() && !description.isDict()) return false;
    auto* item = new QListWidgetItem;
    kvxInsertItem(item, row);
    kvxUpdateItem(description, item);
    return true;
}

bool kvx_listBox::KvxAddRow(QListWidgetItem* item, const Value& row) {
    // An item already owned by a list widget is refused, so it is never inserted twice.
    if (!item || item->listWidget()) return false;
    kvxInsertItem(item, row);
    return true;
}

bool kvx_listBox::KvxAddMore(const Value& descriptions, const Value& row) {
    if (!descriptions.isList()) return false;
    // Worked case: row 3 gives index 2. The first description goes in as row 3 (index 2), the next
    // as row 4, and so on, so the batch keeps its order ahead of the old row 3.
    int index = validIndex(row);
    for (const Value& d : Array(*descriptions.listPtr())) {
        // Inserted first, applied second: an element of another kind leaves an
        // empty item.
        auto* item = new QListWidgetItem;
        kvxInsertItem(item, index < 0 ? Value() : Value(index + 1));
        kvxUpdateItem(d, item);
        if (index >= 0) ++index;
    }
    return true;
}

bool kvx_listBox::KvxUpdate(const Value& description, const Value& row) {
    const int index = validIndex(row);
    return index >= 0 && kvxUpdateItem(description, item(index));
}

bool kvx_listBox::KvxUpdate(QListWidgetItem*, const Value& row) { return validIndex(row) >= 0; }

bool kvx_listBox::KvxDelRow(const Value& row) {
    const int index = validIndex(row);
    if (index < 0) return false;
    m_removing = true;
    // takeItem detaches the item and the list box then deletes it. The flag hides the selection
    // signal this removal raises.
    delete takeItem(index);
    m_removing = false;
    return true;
}

bool kvx_listBox::KvxClear() {
    m_removing = true;
    clear();
    m_removing = false;
    return true;
}

QListWidgetItem* kvx_listBox::KvxGetItem(const Value& row) const {
    const int index = validIndex(row);
    return index < 0 ? nullptr : item(index);
}

Array kvx_listBox::kvxItem(const QListWidgetItem* it) const {
    // The order here is the one itemAsList and itemAsDict read: text, data, icon, tool tip,
    // foreground, background, weight.
    return {it->text(),
            kvx::readItemDataText(it->data(kvx::kItemDataRole).toString()),
            kvx::qtValue(QVariant::fromValue(it->icon())),
            KVXQV2QVL(it->data(kvx::kItemToolTipRole)),
            kvx::qtValue(QVariant::fromValue(it->foreground())),
            kvx::qtValue(QVariant::fromValue(it->background())),
            Value(it->font().weight())};
}

Value kvx_listBox::KvxGetArray(const Value& row) const {
    const int index = validIndex(row);
    return index < 0 ? Value() : kvx::itemAsList(kvxItem(item(index)));
}

Value kvx_listBox::KvxGetHash(const Value& row) const {
    const int index = validIndex(row);
    return index < 0 ? Value() : kvx::itemAsDict(kvxItem(item(index)));
}

Value kvx_listBox::KvxSelectedItems(const Value& mode) const {
    // Anything but a number counts as mode 0, which gives pointer values.
    const int m = mode.isNumber() ? static_cast<int>(mode.toInt()) : 0;
    Array out;
    for (QListWidgetItem* it : selectedItems()) {
        if (m == 1)
            out.push_back(kvx::itemAsList(kvxItem(it)));
        else if (m == 2)
            out.push_back(kvx::itemAsDict(kvxItem(it)));
        else
            out.push_back(Value::pointer(it));
    }
    return Value::list(std::move(out));
}

bool kvx_listBox::KvxSort(const Value& order) {
    // The comparison works on the number, so 1.0 passes as well as 1, while 0.5 or text is
    // refused.
    if (!order.isNumber() || (order.toNumber() != 0 && order.toNumber() != 1)) return false;
    sortItems(order.toInt() == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    return true;
}

Value kvx_listBox::__kvxValueGet() {
    QListWidgetItem* current = currentItem();
    // 0 when there is no current item or it isn't selected. Otherwise the 1-based row.
    return Value(current && current->isSelected() && !selectedItems().isEmpty() ? currentRow() + 1 : 0);
}

Value kvx_listBox::__kvxValueSet(const Value& v) {
    if (v.isNumber()) setCurrentRow(validIndex(v), QItemSelectionModel::SelectCurrent);
    return Value();
}

kvx_listBox* KVXLISTBOX(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_listBox>(name, parent);
}
