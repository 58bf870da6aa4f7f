// KVXItemModel: the one Qt item model of the framework. It holds no data:
// every question of a view (rows, columns, a cell for a role, an item's
// flags, a header section) becomes one call of its request callback with
// four whole numbers (code, a, b, c), and the answer is turned into a
// QVariant (kvx::answerToVariant). Rows, columns and sections are 0-based.
//
//   code  query        a       b                          c
//   1001  data         role    column                     row
//   1003  flags        0       column                     row
//   2001  headerData   role    orientation (1 h, 2 v)      section
//   3001  rowCount     0       0                          0
//   3002  columnCount  0       0                          0
//
// Framework code holds the model through its handle, KVXItemModelHandle,
// made by KVXITEMMODEL(callback): the handle owns the model (which never has
// a Qt parent); a view that shows the model does not own it.
#pragma once

#include "platform/value.h"

#include <QAbstractItemModel>
#include <QVariant>
#include <cstdint>
#include <memory>

namespace kvx {

// Request codes of the protocol.
namespace request {
constexpr int kData = 1001;
constexpr int kFlags = 1003;
constexpr int kHeaderData = 2001;
constexpr int kRowCount = 3001;
constexpr int kColumnCount = 3002;
}  // namespace request

// An answer of the request callback as Qt takes it: a text as it is; a
// logical as the integer 1 or 0; a whole number as an int (a 64-bit integer
// when it does not fit 32 bits); any other number as a double; a Qt brush,
// colour, icon, size, font or pixmap held in a kvx::QtValueObject as that
// value; anything else as an invalid variant.
QVariant answerToVariant(const platform::Value& answer);

// Requests made by every item model of the process since the last
// clearModelsSharedState() (the benchmark and its test read it).
int64_t itemModelRequests();
// The start of the framework: forgets the request count.
void clearModelsSharedState();

}  // namespace kvx

class KVXItemModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // `callback` is copied; any other kind than a callable gives a model that
    // answers nothing.
    explicit KVXItemModel(const platform::Value& callback);
    ~KVXItemModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A model reset, then a layout change: views drop their selection and
    // current item and read everything again.
    void reset();
    // Forgets the callback for good: from now on the model answers nothing.
    void detach();
    bool isDetached() const { return !m_callback.isBlock(); }

    void EmitDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void EmitLayoutAboutToBeChanged();
    void EmitLayoutChanged();
    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endRemoveRows;

private:
    // One request: no value without a callback or outside a running
    // application; an exception thrown by the callback is reported as
    // framework error 7000 and answers no value.
    platform::Value fetch(int code, int a, int b, int c) const;

    platform::Value m_callback;
};

// The handle of a KVXItemModel, as framework code uses it. Methods that take
// argument lists check them: a wrong list raises the argument error (BASE
// 1/9999) naming the method, then the method does nothing and answers no
// value. A handle bound to no model does nothing and answers no value.
class KVXItemModelHandle : public platform::Object {
public:
    KVXItemModelHandle() = default;
    ~KVXItemModelHandle() override;
    QString className() const override { return QStringLiteral("KVXITEMMODEL"); }
    bool isDerivedFrom(const QString& name) const override;

    // The model (owned by the handle), or nullptr.
    KVXItemModel* model() const { return m_model.get(); }

    // A new model over the callback, bound to this handle (the previous one
    // is deleted). Answers the handle.
    KVXItemModelHandle* init(const platform::Value& callback);
    void reset();
    void detach();
    // (row, column) or (row, column, parent index object): a new index object
    // (a kvx::QtValueObject holding the QModelIndex).
    platform::Value index(const platform::Array& args);
    // (top-left index object, bottom-right index object).
    void EmitDataChanged(const platform::Array& args);
    void EmitLayoutAboutToBeChanged();
    void EmitLayoutChanged();
    // (parent index object, first, last).
    void beginInsertRows(const platform::Array& args);
    void endInsertRows();
    void beginRemoveRows(const platform::Array& args);
    void endRemoveRows();

private:
    std::unique_ptr<KVXItemModel> m_model;
};

// A new handle over a new model whose request callback is `callback` (a
// value that is no callable gives a model with none). The caller owns it.
std::shared_ptr<KVXItemModelHandle> KVXITEMMODEL(const platform::Value& callback = platform::Value());
