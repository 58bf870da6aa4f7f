/*
 * Wraps a Qt combo box whose rows are addressed by the caller's row values, which validIndex turns
 * into Qt indexes through kvx::itemIndex. Adding goes through kvxInsertItem, which inserts an
 * empty item and then fills it with kvxUpdateItem; KvxUpdate reuses the same filler on an existing
 * row. kvxItem reads a row back into a seven-slot array, which KvxGetArray and KvxGetHash reshape.
 * The value is the current Qt index plus one.
 */
#include "kvx/source/kvx-combobox.h"

#include "kvx/source/kvx-itemdata.h"
#include "kvx/source/kvx-utils.h"

#include <QAbstractItemModel>

using platform::Array;
using platform::Value;

kvx_comboBox::kvx_comboBox(kvx::ConstructKey key, QWidget* parent) : QComboBox(parent), kvx_abstract002(key) {}

bool kvx_comboBox::__kvxConnect() {
    // Not the clicked mixin's: a combo box has no "clicked()".
    return kvx_qobj::__kvxConnect() && bKvxUserClick.bind(QOverload<int>::of(&QComboBox::activated));
}

int kvx_comboBox::validIndex(const Value& row) const { return kvx::itemIndex(row, count()); }

bool kvx_comboBox::KvxAddRow(const Value& description, const Value& row) {
    if (!description.isText() && !description.isList() && !description.isDict()) return false;
    return kvxInsertItem(description, row);
}

bool kvx_comboBox::KvxAddMore(const Value& descriptions, const Value& row) {
    if (!descriptions.isList()) return false;
    int index = validIndex(row);
    // index follows the insert point so that the list keeps its order. With row 2 (index 1), items
    // A and B are passed rows 2 and 3 and land at indexes 1 and 2. An invalid row makes every item
    // append, and the answer is true whatever each item gives.
    for (const Value& d : Array(*descriptions.listPtr())) {
        kvxInsertItem(d, index < 0 ? Value() : Value(index + 1));
        if (index >= 0) ++index;
    }
    return true;
}

bool kvx_comboBox::kvxInsertItem(const Value& description, const Value& row) {
    int index = validIndex(row);
    if (index < 0) index = count();
    insertItem(index, QString());
    kvxUpdateItem(description, index);
    return true;
}

bool kvx_comboBox::kvxUpdateItem(const Value& description, int index) {
    const auto e = kvx::readItemDescription(description);
    if (!e) return false;
    // Each part is applied only when the description supplies it, so an update leaves the missing
    // parts of an existing row as they were.
    if (e->text) setItemText(index, *e->text);
    if (e->data) setItemData(index, kvx::itemDataText(*e->data), kvx::kItemDataRole);
    if (e->icon) setItemIcon(index, *e->icon);
    if (e->toolTip) setItemData(index, *e->toolTip, kvx::kItemToolTipRole);
    return true;
}

bool kvx_comboBox::KvxUpdate(const Value& description, const Value& row) {
    const int index = validIndex(row);
    return index >= 0 && kvxUpdateItem(description, index);
}

bool kvx_comboBox::KvxDelRow(const Value& row) {
    const int index = validIndex(row);
    if (index < 0) return false;
    removeItem(index);
    return true;
}

kvx_comboBox* kvx_comboBox::KvxClear() {
    clear();
    return this;
}

Array kvx_comboBox::kvxItem(int index) const {
    // The last three slots stay empty because nothing for them is stored on a row.
    return {itemText(index),
            kvx::readItemDataText(itemData(index, kvx::kItemDataRole).toString()),
            kvx::qtValue(QVariant::fromValue(itemIcon(index))),
            KVXQV2QVL(itemData(index, kvx::kItemToolTipRole)),
            Value(),
            Value(),
            Value()};
}

Value kvx_comboBox::KvxGetArray(const Value& row) const {
    const int index = validIndex(row);
    return index < 0 ? Value() : kvx::itemAsList(kvxItem(index));
}

Value kvx_comboBox::KvxGetHash(const Value& row) const {
    const int index = validIndex(row);
    return index < 0 ? Value() : kvx::itemAsDict(kvxItem(index));
}

bool kvx_comboBox::KvxSort(const Value& order) {
    // Only exactly 0 or 1 passes, so a fraction such as 0.5 is rejected before toInt could
    // truncate it to 0.
    if (!order.isNumber() || (order.toNumber() != 0 && order.toNumber() != 1)) return false;
    model()->sort(modelColumn(), order.toInt() == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    return true;
}

// Qt answers -1 when no item is current, so the value is 0 then.
Value kvx_comboBox::__kvxValueGet() { return Value(currentIndex() + 1); }

Value kvx_comboBox::__kvxValueSet(const Value& v) {
    // Any number is passed on, so an invalid row reaches setCurrentIndex as validIndex's negative
    // answer rather than being ignored as non-numbers are.
    if (v.isNumber()) setCurrentIndex(validIndex(v));
    return Value();
}

kvx_comboBox* KVXCOMBOBOX(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_comboBox>(name, parent);
}
