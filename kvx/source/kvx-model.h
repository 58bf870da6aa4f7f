// kvx_model: the plain framework model, base of the models a browse shows.
// A browse hands every request of its item model (kvx/kvxcpp/KVXItemModel.h)
// to the model's QueryData, which dispatches on the request code to the
// virtual ColumnCount, Data, Flags, HeaderData and RowCount. Columns, rows and
// sections arrive 0-based, as in the protocol; the operations callers use
// directly take 1-based positions. The plain model has no rows and no
// columns; it numbers header sections from "1".
#pragma once

#include "kvx/source/kvx-bobj.h"

#include <QPointer>
#include <memory>

class KVXItemModelHandle;
class QItemSelectionModel;

class kvx_model : public kvx_bobj {
public:
    QString className() const override { return QStringLiteral("KVX_MODEL"); }
    bool isDerivedFrom(const QString& name) const override;

    kvx_model* Init() { return this; }
    // The item-model handle this model feeds (watched, not owned); an object
    // given is stored first.
    platform::Value KvxAbstractModel() const { return oQtAbstractModel; }
    platform::Value KvxAbstractModel(const platform::Value& handle);
    QItemSelectionModel* KvxSelectionModel() const { return oQtSelectionModel.data(); }
    QItemSelectionModel* KvxSelectionModel(QItemSelectionModel* selection);
    // A layout change on the handle: views read what they show again.
    bool KvxRefresh();
    // The handle's full reset.
    bool KvxReset();

    virtual int ColumnCount() { return 0; }
    virtual platform::Value Data(int role, int column, int row);
    // Selectable, editable and enabled (35).
    virtual platform::Value Flags(int column, int row);
    virtual platform::Value HeaderData(int role, int orientation, int section);
    virtual int RowCount() { return 0; }
    // The protocol's entry point: 3002 ColumnCount, 1001 Data(a, b, c),
    // 1003 Flags(b, c), 2001 HeaderData(a, b, c), 3001 RowCount, any other
    // code no value.
    platform::Value QueryData(int code, int a, int b, int c);

protected:
    KVXItemModelHandle* handle() const;

    platform::Value oQtAbstractModel;
    QPointer<QItemSelectionModel> oQtSelectionModel;
};

std::shared_ptr<kvx_model> KVXMODEL();
