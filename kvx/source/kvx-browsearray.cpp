/*
 * Forwards each array operation of the browse to the kvx_modelArray it currently holds and answers
 * that model's answer. When the model is missing or of another kind, every operation does nothing
 * and answers no value. KVXBROWSEARRAY pairs a new browse with a fresh, empty array model.
 */
#include "kvx/source/kvx-browsearray.h"

#include "kvx/source/kvx-modelarray.h"

using platform::Value;

kvx_browseArray::kvx_browseArray(kvx::ConstructKey key, QWidget* parent) : kvx_browse(key, parent) {}

// Null when oModel holds no object or an object that is not a kvx_modelArray; that null is what
// makes the forwarders answer no value.
kvx_modelArray* kvx_browseArray::arrayModel() const { return oModel.objectAs<kvx_modelArray>(); }

// Expands to a whole function body, so each use must be the only statement in its function; the
// model's answer is wrapped as a Value.
#define KVX_FORWARD(call)                         \
    kvx_modelArray* m = arrayModel();             \
    return m ? Value(m->call) : Value()

Value kvx_browseArray::KvxCell(const Value& row, const Value& column) { KVX_FORWARD(KvxCell(row, column)); }
Value kvx_browseArray::KvxCell(const Value& row, const Value& column, const Value& value) {
    KVX_FORWARD(KvxCell(row, column, value));
}
Value kvx_browseArray::KvxDeleteAllItems() { KVX_FORWARD(KvxDeleteAllItems()); }
Value kvx_browseArray::KvxDeleteItem(const Value& position) { KVX_FORWARD(KvxDeleteItem(position)); }
Value kvx_browseArray::KvxInsertItem(const Value& row, const Value& position) {
    KVX_FORWARD(KvxInsertItem(row, position));
}
Value kvx_browseArray::KvxInsertItems(const Value& rows, const Value& position) {
    KVX_FORWARD(KvxInsertItems(rows, position));
}
Value kvx_browseArray::KvxItem(const Value& position) { KVX_FORWARD(KvxItem(position)); }
Value kvx_browseArray::KvxItem(const Value& position, const Value& row) { KVX_FORWARD(KvxItem(position, row)); }
Value kvx_browseArray::KvxItems() { KVX_FORWARD(KvxItems()); }
Value kvx_browseArray::KvxItems(const Value& rows) { KVX_FORWARD(KvxItems(rows)); }
Value kvx_browseArray::KvxRefresh() { KVX_FORWARD(KvxRefresh()); }
Value kvx_browseArray::KvxReset() { KVX_FORWARD(KvxReset()); }

#undef KVX_FORWARD

kvx_browseArray* KVXBROWSEARRAY(const Value& name, const kvx::ParentArg& parent) {
    kvx_browseArray* browse = kvx::construct<kvx_browseArray>(name, parent);
    // Only a constructed browse gets the model; KvxModel then builds the item model over it and
    // binds the view's signals.
    if (browse) browse->KvxModel(Value::object(std::static_pointer_cast<platform::Object>(KVXMODELARRAY())));
    return browse;
}
