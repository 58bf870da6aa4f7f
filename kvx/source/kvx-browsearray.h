// kvx_browseArray: a browse over a list of rows (kvx_modelArray). Its
// operations forward to the model with the same arguments and answer the
// model's answer (no value when the model was replaced by another kind).
#pragma once

#include "kvx/source/kvx-browse.h"

class kvx_modelArray;

class kvx_browseArray : public kvx_browse {
    Q_OBJECT
public:
    // Use KVXBROWSEARRAY: it runs the construction protocol around this constructor.
    kvx_browseArray(kvx::ConstructKey key, QWidget* parent);

    platform::Value KvxCell(const platform::Value& row, const platform::Value& column);
    platform::Value KvxCell(const platform::Value& row, const platform::Value& column, const platform::Value& value);
    platform::Value KvxDeleteAllItems();
    platform::Value KvxDeleteItem(const platform::Value& position);
    platform::Value KvxInsertItem(const platform::Value& row, const platform::Value& position = platform::Value());
    platform::Value KvxInsertItems(const platform::Value& rows, const platform::Value& position = platform::Value());
    platform::Value KvxItem(const platform::Value& position);
    platform::Value KvxItem(const platform::Value& position, const platform::Value& row);
    platform::Value KvxItems();
    platform::Value KvxItems(const platform::Value& rows);
    // The model's layout refresh (not the browse's full reset).
    platform::Value KvxRefresh() override;
    platform::Value KvxReset();

private:
    kvx_modelArray* arrayModel() const;
};

// A new browse over an empty kvx_modelArray; nullptr when the name is taken.
kvx_browseArray* KVXBROWSEARRAY(const platform::Value& name = platform::Value(),
                                const kvx::ParentArg& parent = kvx::ParentArg());
