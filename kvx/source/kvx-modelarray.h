// kvx_modelArray: a model over a list of rows, each a list holding one value
// per column. A row is stored only when it holds exactly as many values as
// the model has columns at that moment. Lists are shared, not copied:
// KvxItems keeps the caller's list itself, KvxItem and KvxItems answer the
// stored lists. Positions are 1-based; a position or row that does not fit
// is ignored. Changes made through these operations reset the model; changes
// made to a shared list show after KvxRefresh or KvxReset.
#pragma once

#include "kvx/source/kvx-modelcolumn.h"

class kvx_modelArray : public kvx_modelColumn {
public:
    kvx_modelArray();
    QString className() const override { return QStringLiteral("KVX_MODELARRAY"); }
    bool isDerivedFrom(const QString& name) const override;

    kvx_modelArray* Init() { return this; }
    // The cell's value, or no value for a row or column out of range; a
    // text given is stored in the cell first (and the model resets), a value
    // of another kind is ignored.
    platform::Value KvxCell(const platform::Value& row, const platform::Value& column);
    platform::Value KvxCell(const platform::Value& row, const platform::Value& column, const platform::Value& value);
    bool KvxDeleteAllItems();
    // Removes the row at a position from 1 to the row count; answers the rows.
    platform::Value KvxDeleteItem(const platform::Value& position);
    // Inserts the row before the row at the position (1 to the row count),
    // else appends it. Answers the rows.
    platform::Value KvxInsertItem(const platform::Value& row, const platform::Value& position = platform::Value());
    // Inserts the rows in their order before the row at the position, or at
    // the top without a valid one; one reset at the end. A row of the wrong
    // length is skipped, its place still counted. Answers the rows.
    platform::Value KvxInsertItems(const platform::Value& rows, const platform::Value& position = platform::Value());
    // The row at the position, or no value; a row of the right length given
    // replaces it first (and the model resets).
    platform::Value KvxItem(const platform::Value& position);
    platform::Value KvxItem(const platform::Value& position, const platform::Value& row);
    // The rows; a list whose every element is a row of the right length
    // becomes the rows (the list itself) and the model resets.
    platform::Value KvxItems() const { return aArrayData; }
    platform::Value KvxItems(const platform::Value& rows);

    // Display and edit: the cell's value; a cell past the end of a short row
    // is empty. Text alignment: the column's cell alignment.
    platform::Value Data(int role, int column, int row) override;
    int RowCount() override;

protected:
    bool isRow(const platform::Value& row);
    // The position as 1..row count, or 0 when it is none of these.
    int validPosition(const platform::Value& position);
    platform::Array& rows() const { return *aArrayData.listPtr(); }

    platform::Value aArrayData;

private:
    bool lDoReset = true;
};

std::shared_ptr<kvx_modelArray> KVXMODELARRAY();
