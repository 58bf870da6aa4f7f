/*
 * Implements a model that reads table records. workArea() resolves xWorkArea, by number or by
 * alias, on every query. Data moves the area onto record row + 1 through __SettlePointer before it
 * calls the column's callback. lAttached, set only by KvxAttach once an area is given, gates both
 * the rows and the cells.
 */
#include "kvx/source/kvx-modeldbf.h"

#include "kvx/source/kvx-browsecolumn.h"
#include "platform/engine/dbf_engine.h"

#include <limits>

using platform::Value;

bool kvx_modelDbf::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("KVX_MODELDBF"), Qt::CaseInsensitive) == 0 ||
           kvx_modelColumn::isDerivedFrom(name);
}

bool kvx_modelDbf::KvxAttach() {
    // Without an area, the attached state is left as it was and answered.
    if (!xWorkArea.isNil()) {
        lAttached = true;
        KvxReset();
    }
    return lAttached;
}

bool kvx_modelDbf::KvxDetach() {
    lAttached = false;
    KvxReset();
    return false;
}

Value kvx_modelDbf::KvxWareaSet(const Value& area) {
    // No check is made here; a bad or closed area shows only when a query finds nothing.
    xWorkArea = area;
    return area;
}

engine::WorkArea* kvx_modelDbf::workArea() const {
    if (xWorkArea.isNumber()) {
        const int64_t n = xWorkArea.toInt();
        // Numbers outside 1..INT_MAX answer nullptr instead of being truncated.
        return n >= 1 && n <= std::numeric_limits<int>::max() ? engine::area(static_cast<int>(n)) : nullptr;
    }
    // The alias is trimmed, and a blank alias names no area.
    if (xWorkArea.isText() && !xWorkArea.toText().trimmed().isEmpty()) return engine::area(xWorkArea.toText().trimmed());
    return nullptr;
}

bool kvx_modelDbf::__SettlePointer(int64_t record) {
    engine::WorkArea* area = workArea();
    if (!area) return false;
    area->goTo(record);  // by number: no order, filter or deletion mark plays a part
    return true;
}

Value kvx_modelDbf::Data(int role, int column, int row) {
    kvx_browseColumn* c = this->column(column + 1);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Detached or without a column: falls through to the base's placeholder text.
        if (!lAttached || !c) break;
        // The area has closed since attaching: the cell is empty.
        if (!__SettlePointer(row + 1)) return Value();
        return c->KvxCellDisplay().call({Value(row + 1), Value(column + 1)});
    case Qt::DecorationRole:
        // Decoration is asked of the column only when it holds a block to call.
        if (!lAttached || !c || !c->KvxCellDecoration().isBlock()) break;
        if (!__SettlePointer(row + 1)) return Value();
        return c->KvxCellDecoration().call({Value(row + 1), Value(column + 1)});
    case Qt::TextAlignmentRole:
        if (c) return Value(c->KvxCellAlign());
        break;
    default: break;
    }
    return kvx_model::Data(role, column, row);
}

int kvx_modelDbf::RowCount() {
    if (!lAttached) return 0;
    engine::WorkArea* area = workArea();
    if (!area) return 0;
    const int64_t last = area->lastRec();
    // Record counts above INT_MAX are clamped, because views count rows as int.
    return last > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(last);
}

std::shared_ptr<kvx_modelDbf> KVXMODELDBF() {
    auto m = std::make_shared<kvx_modelDbf>();
    m->Init();
    return m;
}
