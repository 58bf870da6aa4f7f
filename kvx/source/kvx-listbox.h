// kvx_listBox: a list of items with extended (multiple) selection, items
// described as for the combo box (kvx-itemdata.h) or given as ready Qt list
// items; rows are numbered from 1. Each item keeps its text, a data value
// (role 33, as data text), an icon, a tool tip, foreground and background
// brushes and a font weight. Its value is the current row while that row is
// selected, else 0.
//
// Callbacks, once awake: click (the list box, the current row, the item as a
// pointer value), activation (the list box) and selection change (no
// arguments; never while KvxDelRow or KvxClear remove items).
//
// A Qt list item (QListWidgetItem*) in a Value is a pointer value, owned by
// the list box it sits in.
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QListWidget>

class kvx_listBox : public QListWidget, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXLISTBOX.
    kvx_listBox(kvx::ConstructKey key, QWidget* parent);

    // Before that row when it is valid, else appended. False when the
    // description is no text, list or dictionary.
    bool KvxAddRow(const platform::Value& description, const platform::Value& row = platform::Value());
    // A ready item, inserted unchanged; the list box owns it afterwards.
    // False for nullptr or an item that already sits in a list.
    bool KvxAddRow(QListWidgetItem* item, const platform::Value& row = platform::Value());
    // Each description in order, before that row when it is valid, else
    // appended. False when the argument is no list.
    bool KvxAddMore(const platform::Value& descriptions, const platform::Value& row = platform::Value());
    // Removes every item (no selection callback); answers true.
    bool KvxClear();
    bool KvxDelRow(const platform::Value& row);
    int KvxCount() const { return count(); }
    // {text, data, icon, tool tip, foreground, background, weight}, or no
    // value for a row that is not valid; KvxGetHash the same under the seven
    // keys.
    platform::Value KvxGetArray(const platform::Value& row) const;
    platform::Value KvxGetHash(const platform::Value& row) const;
    // The item of that row, or nullptr.
    QListWidgetItem* KvxGetItem(const platform::Value& row) const;
    KVX_CALLBACK(UserClick, kvx::AfterWakeUp);
    KVX_CALLBACK(ItemActivated, kvx::AfterWakeUp);
    KVX_CALLBACK(ItemSelectionChanged, kvx::WithoutObject);

public:
    // The selected items in Qt's order: 1 as lists, 2 as dictionaries,
    // anything else as pointer values.
    platform::Value KvxSelectedItems(const platform::Value& mode = platform::Value()) const;
    // 0 ascending, 1 descending by text; false for anything else.
    bool KvxSort(const platform::Value& order);
    // True when the row is valid and the description a text, list,
    // dictionary (applied) or item (nothing changes).
    bool KvxUpdate(const platform::Value& description, const platform::Value& row);
    bool KvxUpdate(QListWidgetItem* item, const platform::Value& row);

protected:
    // The widget base's bindings, then "itemActivated", "itemClicked" and
    // "itemSelectionChanged".
    bool __kvxConnect() override;
    platform::Value __kvxValueGet() override;
    // A number n makes row n - 1 current and selects it (Select | Current).
    platform::Value __kvxValueSet(const platform::Value& v) override;

private:
    int validIndex(const platform::Value& row) const;
    void kvxInsertItem(QListWidgetItem* item, const platform::Value& row);
    static bool kvxUpdateItem(const platform::Value& description, QListWidgetItem* item);
    platform::Array kvxItem(const QListWidgetItem* item) const;

    // Raised while items are removed: the selection callback stays silent.
    bool m_removing = false;
};

// A new list box named `name` under `parent` (see kvx::ParentArg); nullptr
// when the name is already used below the parent.
kvx_listBox* KVXLISTBOX(const platform::Value& name = platform::Value(),
                        const kvx::ParentArg& parent = kvx::ParentArg());
