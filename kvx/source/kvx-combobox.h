// kvx_comboBox: a drop-down list of items described by a text, a list or a
// dictionary (kvx-itemdata.h); rows are numbered from 1. Each row keeps its
// text, a data value (role 33, as data text), an icon and a tool tip (role
// 3); foreground, background and weight entries are accepted and not
// applied. Its value is the current row (0: none).
//
// The user-choice callback receives the combo box and the chosen row when
// the user picks an item ("activated(int)"), never for a change by program.
// The clicked callback inherited from the clicked mixin is never called: Qt's
// combo box has no "clicked()".
#pragma once

#include "kvx/source/kvx-abstract.h"

#include <QComboBox>

class kvx_comboBox : public QComboBox, public kvx_abstract002 {
    Q_OBJECT
public:
    // Use KVXCOMBOBOX.
    kvx_comboBox(kvx::ConstructKey key, QWidget* parent);

    // Each description in order, before that row when it is valid, else
    // appended. False when the argument is no list.
    bool KvxAddMore(const platform::Value& descriptions, const platform::Value& row = platform::Value());
    // Before that row when it is valid, else appended. False when the
    // description is no text, list or dictionary.
    bool KvxAddRow(const platform::Value& description, const platform::Value& row = platform::Value());
    // Removes every row; answers the combo box.
    kvx_comboBox* KvxClear();
    int KvxCount() const { return count(); }
    bool KvxDelRow(const platform::Value& row);
    // {text, data, icon, tool tip, none, none, none}, or no value for a row
    // that is not valid; KvxGetHash the same under the seven keys.
    platform::Value KvxGetArray(const platform::Value& row) const;
    platform::Value KvxGetHash(const platform::Value& row) const;
    KVX_CALLBACK(UserClick, kvx::OneBased);

public:
    // 0 ascending, 1 descending by text; false for anything else.
    bool KvxSort(const platform::Value& order);
    bool KvxUpdate(const platform::Value& description, const platform::Value& row);

protected:
    // The widget base's bindings and "activated(int)" only.
    bool __kvxConnect() override;
    // Qt's index + 1; a number n makes index n - 1 current.
    platform::Value __kvxValueGet() override;
    platform::Value __kvxValueSet(const platform::Value& v) override;

private:
    int validIndex(const platform::Value& row) const;
    bool kvxInsertItem(const platform::Value& description, const platform::Value& row);
    bool kvxUpdateItem(const platform::Value& description, int index);
    platform::Array kvxItem(int index) const;
};

// A new combo box named `name` under `parent` (see kvx::ParentArg); nullptr
// when the name is already used below the parent.
kvx_comboBox* KVXCOMBOBOX(const platform::Value& name = platform::Value(),
                          const kvx::ParentArg& parent = kvx::ParentArg());
