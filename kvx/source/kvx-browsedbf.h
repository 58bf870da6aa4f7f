// kvx_browseDbf: a browse over the records of a table work area
// (kvx_modelDbf). It moves the area's record pointer while it paints: a form
// that edits the same table gives the browse a table object of its own.
// Setting the work area neither attaches nor resets: call KvxAttach then.
#pragma once

#include "kvx/source/kvx-browse.h"

class kvx_modelDbf;

class kvx_browseDbf : public kvx_browse {
    Q_OBJECT
public:
    // Use KVXBROWSEDBF: it runs the construction protocol around this constructor.
    kvx_browseDbf(kvx::ConstructKey key, QWidget* parent);

    platform::Value KvxAttach();
    platform::Value KvxDetach();
    // The model's layout refresh (not the browse's full reset).
    platform::Value KvxRefresh() override;
    platform::Value KvxReset();
    // The work area (a number or an alias); one given is set first.
    platform::Value KvxWarea();
    platform::Value KvxWarea(const platform::Value& area);

private:
    kvx_modelDbf* dbfModel() const;
};

// A new browse over a detached kvx_modelDbf; nullptr when the name is taken.
kvx_browseDbf* KVXBROWSEDBF(const platform::Value& name = platform::Value(),
                            const kvx::ParentArg& parent = kvx::ParentArg());
