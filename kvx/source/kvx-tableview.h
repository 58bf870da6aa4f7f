// kvx_tableview: a plain Qt table view under the object model, with
// framework header views (kvx_headerView) on both sides. It sets no model
// of its own.
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>

class kvx_tableview : public QTableView, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXTABLEVIEW: it runs the construction protocol around this constructor.
    kvx_tableview(kvx::ConstructKey key, QWidget* parent);

    // Clears its two members, then the base destroyer; answers no value.
    platform::Value KvxDestroyer() override;

protected:
    bool __kvxConnect() override;
    // Does nothing.
    platform::Value __kvx_QviewportEntered() { return platform::Value(); }

    QPointer<QAbstractItemModel> oQtAbstractItemModel;
    QPointer<QItemSelectionModel> oQtSelectionModel;
};

// A new table view with framework headers; nullptr when the name is taken.
kvx_tableview* KVXTABLEVIEW(const platform::Value& name = platform::Value(),
                            const kvx::ParentArg& parent = kvx::ParentArg());
