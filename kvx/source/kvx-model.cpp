/*
 * Implements the plain model. QueryData turns each request from the item model into a call to one
 * of the virtual ColumnCount, Data, Flags, HeaderData or RowCount, which subclasses override. The
 * base answers placeholder texts built from 1-based positions. KvxRefresh and KvxReset pass
 * through to the stored item-model handle and do nothing without one.
 */
#include "kvx/source/kvx-model.h"

#include "kvx/kvxcpp/KVXItemModel.h"

#include <QItemSelectionModel>

using platform::Value;

namespace {

constexpr int kAlignCenter = Qt::AlignHCenter | Qt::AlignVCenter;  // 132

}  // namespace

bool kvx_model::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("KVX_MODEL"), Qt::CaseInsensitive) == 0 || kvx_bobj::isDerivedFrom(name);
}

Value kvx_model::KvxAbstractModel(const Value& handle) {
    // A value that is not an object leaves the stored handle as it is, so the call then only reads
    // it.
    if (handle.isObject()) oQtAbstractModel = Value::object(handle.object());
    return oQtAbstractModel;
}

QItemSelectionModel* kvx_model::KvxSelectionModel(QItemSelectionModel* selection) {
    // A null selection model leaves the stored one. QPointer reads as null once that selection
    // model is destroyed.
    if (selection) oQtSelectionModel = selection;
    return oQtSelectionModel.data();
}

// Null when no handle is stored or the stored object is not an item-model handle; refresh and
// reset then change nothing.
KVXItemModelHandle* kvx_model::handle() const { return oQtAbstractModel.objectAs<KVXItemModelHandle>(); }

bool kvx_model::KvxRefresh() {
    if (KVXItemModelHandle* h = handle()) {
        // The two signals form a pair: views query every cell again, but the model is not reset.
        h->EmitLayoutAboutToBeChanged();
        h->EmitLayoutChanged();
    }
    return true;
}

bool kvx_model::KvxReset() {
    if (KVXItemModelHandle* h = handle()) h->reset();
    return true;
}

Value kvx_model::Data(int role, int column, int row) {
    // Example: column 0 and row 2 give "1,3", so the display text is "cell 1,3".
    const QString place = QString::number(column + 1) + QLatin1Char(',') + QString::number(row + 1);
    switch (role) {
    case Qt::DisplayRole: return Value(QStringLiteral("cell ") + place);
    case Qt::EditRole: return Value(QStringLiteral("edit cell ") + place);
    case Qt::TextAlignmentRole: return Value(kAlignCenter);
    default: return Value();
    }
}

// Every cell answers the same flags, whatever its position.
Value kvx_model::Flags(int, int) { return Value(int(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled)); }

Value kvx_model::HeaderData(int role, int, int section) {
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return Value(QString::number(section + 1));
    case Qt::TextAlignmentRole: return Value(kAlignCenter);
    default: return Value();
    }
}

Value kvx_model::QueryData(int code, int a, int b, int c) {
    // Data and HeaderData take all three arguments as they come; Flags drops `a` and takes the
    // column and row in `b` and `c`.
    switch (code) {
    case kvx::request::kColumnCount: return Value(ColumnCount());
    case kvx::request::kData: return Data(a, b, c);
    case kvx::request::kFlags: return Flags(b, c);
    case kvx::request::kHeaderData: return HeaderData(a, b, c);
    case kvx::request::kRowCount: return Value(RowCount());
    default: return Value();
    }
}

std::shared_ptr<kvx_model> KVXMODEL() {
    auto m = std::make_shared<kvx_model>();
    m->Init();
    return m;
}
