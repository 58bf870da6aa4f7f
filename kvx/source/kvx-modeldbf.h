// kvx_modelDbf: a model over the physical records of one open table work
// area, given by its number or its alias. Row r (0-based) is record r + 1,
// whatever the area's order, filter or deletion marks; the row count is the
// table's record count. Each column's display (and decoration) callback is
// called with (record number, column number) once the area stands on that
// record, and reads the record through its area (by alias or through its
// table object): the model moves the area's record pointer and never puts
// it back, so a form that edits the table gives its browse a table object
// of its own.
//
// The area is looked up at every query: an area that is not open (closed
// while the model is attached) answers 0 rows and empty cells.
#pragma once

#include "kvx/source/kvx-modelcolumn.h"

#include <cstdint>

namespace engine {
class WorkArea;
}

class kvx_modelDbf : public kvx_modelColumn {
public:
    QString className() const override { return QStringLiteral("KVX_MODELDBF"); }
    bool isDerivedFrom(const QString& name) const override;

    kvx_modelDbf* Init() { return this; }
    // With a work area set: attached, and the model resets. Answers whether
    // the model is attached.
    bool KvxAttach();
    // Detached (no rows), and the model resets. Answers false.
    bool KvxDetach();
    platform::Value KvxWareaGet() const { return xWorkArea; }
    // Stores the area (a number or an alias); neither attaches nor resets.
    platform::Value KvxWareaSet(const platform::Value& area);
    // Puts the area on that physical record; false when the area is not open.
    bool __SettlePointer(int64_t record);

    platform::Value Data(int role, int column, int row) override;
    int RowCount() override;

protected:
    // The open work area named by xWorkArea, or nullptr.
    engine::WorkArea* workArea() const;

    bool lAttached = false;
    platform::Value xWorkArea;
};

std::shared_ptr<kvx_modelDbf> KVXMODELDBF();
