// kvx_headerView: a Qt header view under the object model with a
// section-click callback (it receives the 1-based section only). The table
// widget, the tree widget and kvx_tableview use it as their headers. It has
// no framework name of its own and no object name.
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QHeaderView>

class kvx_headerView : public QHeaderView, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXHEADERVIEW: it runs the construction protocol around this constructor.
    kvx_headerView(kvx::ConstructKey key, QWidget* parent, Qt::Orientation orientation);

    // Drops the callback, then the base destroyer; answers no value.
    platform::Value KvxDestroyer() override;
    // A callable or no value is stored; a callable makes the sections
    // clickable. Answers the stored callback.
    platform::Value KvxOnSectionClicked() const { return bKvxSectionClicked.get(); }
    platform::Value KvxOnSectionClicked(const platform::Value& callback);

protected:
    bool __kvxConnect() override;

    kvx::Callback bKvxSectionClicked{this, kvx::WithoutObject | kvx::OneBased};
};

// A new header view: orientation 1 horizontal, 2 vertical; owned by its Qt
// parent (see kvx::ParentArg).
kvx_headerView* KVXHEADERVIEW(int orientation, const kvx::ParentArg& parent = kvx::ParentArg());
