/*
 * Forwards the browse's work-area operations to its kvx_modelDbf and answers no value when the
 * model is missing or of another kind. KVXBROWSEDBF pairs a new browse with a detached table
 * model.
 */
#include "kvx/source/kvx-browsedbf.h"

#include "kvx/source/kvx-modeldbf.h"

using platform::Value;

kvx_browseDbf::kvx_browseDbf(kvx::ConstructKey key, QWidget* parent) : kvx_browse(key, parent) {}

kvx_modelDbf* kvx_browseDbf::dbfModel() const { return oModel.objectAs<kvx_modelDbf>(); }

#define KVX_FORWARD(call)                 \
    kvx_modelDbf* m = dbfModel();         \
    return m ? Value(m->call) : Value()

Value kvx_browseDbf::KvxAttach() { KVX_FORWARD(KvxAttach()); }
Value kvx_browseDbf::KvxDetach() { KVX_FORWARD(KvxDetach()); }
Value kvx_browseDbf::KvxRefresh() { KVX_FORWARD(KvxRefresh()); }
Value kvx_browseDbf::KvxReset() { KVX_FORWARD(KvxReset()); }

#undef KVX_FORWARD

Value kvx_browseDbf::KvxWarea() {
    kvx_modelDbf* m = dbfModel();
    return m ? m->KvxWareaGet() : Value();
}

Value kvx_browseDbf::KvxWarea(const Value& area) {
    kvx_modelDbf* m = dbfModel();
    if (!m) return Value();
    // The setter's answer is ignored; the area is read back so the caller sees what the model
    // holds after the set.
    m->KvxWareaSet(area);
    return m->KvxWareaGet();
}

kvx_browseDbf* KVXBROWSEDBF(const Value& name, const kvx::ParentArg& parent) {
    kvx_browseDbf* browse = kvx::construct<kvx_browseDbf>(name, parent);
    if (browse) browse->KvxModel(Value::object(std::static_pointer_cast<platform::Object>(KVXMODELDBF())));
    return browse;
}
