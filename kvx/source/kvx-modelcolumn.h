// kvx_modelColumn: a model whose columns are browse column objects
// (kvx_browseColumn): the horizontal header shows each column's caption,
// icon and caption alignment. It has no rows of its own.
#pragma once

#include "kvx/source/kvx-model.h"

class kvx_browseColumn;

class kvx_modelColumn : public kvx_model {
public:
    kvx_modelColumn();
    QString className() const override { return QStringLiteral("KVX_MODELCOLUMN"); }
    bool isDerivedFrom(const QString& name) const override;

    kvx_modelColumn* Init() { return this; }
    // An object is appended to the columns and the model resets; answers the
    // new column count, or no value (anything else, ignored).
    platform::Value KvxAddColumn(const platform::Value& column);
    // The column object at a number from 1 to the column count, else no value.
    platform::Value KvxHorizontalHeaderItem(const platform::Value& n);
    // Empties the column list and resets.
    bool KvxDeleteAllHeaders();

    int ColumnCount() override;
    platform::Value HeaderData(int role, int orientation, int section) override;

protected:
    // Column n (1-based) as a browse column, or nullptr.
    kvx_browseColumn* column(int n) const;

    platform::Value aHorzHeaderData;
};

std::shared_ptr<kvx_modelColumn> KVXMODELCOLUMN();
