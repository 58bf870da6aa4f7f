/*
 * Implements the column list of a model: aHorzHeaderData holds column objects, added by
 * KvxAddColumn. HeaderData asks the browse column for its caption, icon and alignment, and any
 * other case falls back to the base's numbering.
 */
#include "kvx/source/kvx-modelcolumn.h"

#include "kvx/source/kvx-browsecolumn.h"

using platform::Value;

kvx_modelColumn::kvx_modelColumn() : aHorzHeaderData(Value::list()) {}

bool kvx_modelColumn::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("KVX_MODELCOLUMN"), Qt::CaseInsensitive) == 0 || kvx_model::isDerivedFrom(name);
}

Value kvx_modelColumn::KvxAddColumn(const Value& column) {
    // Objects of any class are accepted. Those that are not browse columns make column() answer
    // nullptr.
    if (!column.isObject()) return Value();
    aHorzHeaderData.listPtr()->push_back(column);
    KvxReset();
    return Value(ColumnCount());
}

Value kvx_modelColumn::KvxHorizontalHeaderItem(const Value& n) {
    if (!n.isNumber() || n.toInt() < 1 || n.toInt() > ColumnCount()) return Value();
    // The range was checked just above, so at() cannot throw.
    return aHorzHeaderData.listPtr()->at(static_cast<size_t>(n.toInt() - 1));
}

bool kvx_modelColumn::KvxDeleteAllHeaders() {
    aHorzHeaderData.listPtr()->clear();
    KvxReset();
    return true;
}

int kvx_modelColumn::ColumnCount() { return static_cast<int>(aHorzHeaderData.listPtr()->size()); }

kvx_browseColumn* kvx_modelColumn::column(int n) const {
    const platform::Array& columns = *aHorzHeaderData.listPtr();
    if (n < 1 || n > static_cast<int>(columns.size())) return nullptr;
    // Null for an object that is not a browse column.
    return columns[static_cast<size_t>(n - 1)].objectAs<kvx_browseColumn>();
}

Value kvx_modelColumn::HeaderData(int role, int orientation, int section) {
    // Orientation 1 is Qt::Horizontal. Vertical headers go straight to the base, which numbers
    // them from "1".
    kvx_browseColumn* c = orientation == 1 ? column(section + 1) : nullptr;
    if (c) {
        switch (role) {
        case Qt::DisplayRole: return Value(c->KvxCaption());
        case Qt::DecorationRole: return c->KvxIcon();
        case Qt::TextAlignmentRole: return Value(c->KvxHeaderAlign());
        default: break;
        }
    }
    return kvx_model::HeaderData(role, orientation, section);
}

std::shared_ptr<kvx_modelColumn> KVXMODELCOLUMN() {
    auto m = std::make_shared<kvx_modelColumn>();
    m->Init();
    return m;
}
