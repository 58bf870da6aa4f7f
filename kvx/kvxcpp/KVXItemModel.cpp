/*
 * Provides a Qt item model whose answers come from a callback block. Each query Qt makes (row and
 * column counts, data, header data, flags) goes through fetch. fetch calls the block with a
 * request code and three ints, and answerToVariant turns the answer into a QVariant.
 * KVXItemModelHandle owns the model, checks the argument arrays it is given and forwards row
 * insertions, removals and change signals; a bad argument goes to the error handler. After detach,
 * or with a callback that is no block, every query answers empty. Every fetch that reaches the
 * callback raises one counter shared by all models.
 */
#include "kvx/kvxcpp/KVXItemModel.h"

#include "kvx/source/kvx-binder.h"
#include "kvx/source/kvx-utils.h"
#include "platform/runtime_error.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <exception>
#include <limits>

using platform::Array;
using platform::Value;

namespace kvx {
namespace {

// itemModelRequests reads this count and clearModelsSharedState sets it back to 0.
int64_t s_requests = 0;

// The Qt value of a kvx::QtValueObject, when it is one of the kinds a view
// takes from a model, tested in this order.
QVariant qtObjectVariant(const Value& answer) {
    // Only an object holding a QtValueObject can give a Qt value; anything else answers an invalid
    // QVariant.
    const auto* holder = answer.objectAs<QtValueObject>();
    if (!holder) return QVariant();
    const QVariant& v = holder->variant();
    static const int kinds[] = {QMetaType::QBrush, QMetaType::QColor, QMetaType::QIcon,
                                QMetaType::QSize,  QMetaType::QFont,  QMetaType::QPixmap};
    for (int kind : kinds) {
        if (v.userType() == kind) return v;
    }
    // A QBitmap is not among the kinds above, so it is handed over as a QPixmap.
    if (v.userType() == QMetaType::QBitmap) return QVariant(v.value<QPixmap>());
    return QVariant();
}

QVariant numberVariant(const platform::Number& n) {
    // Inexact numbers and numbers with decimals become double. Whole numbers become int when they
    // fit, so 3000000000 becomes qlonglong.
    if (!(n.isExact() && n.decimals() == 0)) return QVariant(n.toDouble());
    const int64_t whole = n.toInt64();
    if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()) {
        return QVariant(static_cast<int>(whole));
    }
    return QVariant(static_cast<qlonglong>(whole));
}

bool modelIndexArg(const Value& v, QModelIndex& out) {
    const auto* holder = v.objectAs<QtValueObject>();
    // True only when the object holds a QModelIndex; out is left untouched otherwise.
    if (!holder || holder->variant().userType() != qMetaTypeId<QModelIndex>()) return false;
    out = holder->variant().value<QModelIndex>();
    return true;
}

void argumentError(const QString& method, const Array& args) {
    platform::ErrorRecord e;
    e.severity = 2;
    e.genCode = platform::gencode::kArgument;
    e.subSystem = QStringLiteral("BASE");
    e.subCode = 9999;
    e.description = QStringLiteral("Argument error");
    e.operation = method;
    e.args = Value::list(args);
    platform::callErrorHandler(e);
}

}  // namespace

QVariant answerToVariant(const Value& answer) {
    switch (answer.kind()) {
    case Value::Kind::Text: return QVariant(answer.toText());  // already Unicode
    // A logical answer becomes the integer 1 or 0.
    case Value::Kind::Logical: return QVariant(answer.toBool() ? 1 : 0);
    case Value::Kind::Number: return numberVariant(answer.toNumber());
    case Value::Kind::Object: return qtObjectVariant(answer);
    // Any other kind answers an invalid QVariant.
    default: return QVariant();
    }
}

int64_t itemModelRequests() { return s_requests; }

void clearModelsSharedState() { s_requests = 0; }

}  // namespace kvx

KVXItemModel::KVXItemModel(const Value& callback) : QAbstractItemModel(nullptr) {
    // A callback that is no block is not kept, so fetch answers empty from the start.
    if (callback.isBlock()) m_callback = callback;
}

KVXItemModel::~KVXItemModel() { m_callback = Value(); }

Value KVXItemModel::fetch(int code, int a, int b, int c) const {
    // No call is made without a block, without an application object, or while the application
    // closes down.
    if (!m_callback.isBlock() || !QCoreApplication::instance() || QCoreApplication::closingDown()) return Value();
    ++kvx::s_requests;
    const Value callback = m_callback;  // the callback may detach this model
    try {
        return callback.call({Value(code), Value(a), Value(b), Value(c)});
    } catch (const std::exception& e) {
        kvx::reportHandlerException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        kvx::reportHandlerException(QStringLiteral("unknown exception"));
    }
    return Value();
}

// Indexes carry no internal pointer and the parent is ignored, so every index has an invalid
// parent.
QModelIndex KVXItemModel::index(int row, int column, const QModelIndex&) const { return createIndex(row, column); }

QModelIndex KVXItemModel::parent(const QModelIndex&) const { return QModelIndex(); }

int KVXItemModel::rowCount(const QModelIndex&) const {
    // An empty or unusable answer converts to 0 rows; the same holds for columns.
    return kvx::answerToVariant(fetch(kvx::request::kRowCount, 0, 0, 0)).toInt();
}

int KVXItemModel::columnCount(const QModelIndex&) const {
    return kvx::answerToVariant(fetch(kvx::request::kColumnCount, 0, 0, 0)).toInt();
}

QVariant KVXItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return QVariant();
    // Arguments go in the order role, column, row.
    return kvx::answerToVariant(fetch(kvx::request::kData, role, index.column(), index.row()));
}

QVariant KVXItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Horizontal headers are asked with 1 and vertical ones with 2.
    const int side = orientation == Qt::Horizontal ? 1 : 2;
    return kvx::answerToVariant(fetch(kvx::request::kHeaderData, role, side, section));
}

Qt::ItemFlags KVXItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const QVariant v = kvx::answerToVariant(fetch(kvx::request::kFlags, 0, index.column(), index.row()));
    // With no answer, an item is selectable and enabled.
    if (!v.isValid()) return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::ItemFlags(v.toInt());
}

void KVXItemModel::reset() {
    // A full reset, followed by the layout signals.
    beginResetModel();
    endResetModel();
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void KVXItemModel::detach() { m_callback = Value(); }

void KVXItemModel::EmitDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    emit dataChanged(topLeft, bottomRight, QVector<int>());
}

void KVXItemModel::EmitLayoutAboutToBeChanged() { emit layoutAboutToBeChanged(); }

void KVXItemModel::EmitLayoutChanged() { emit layoutChanged(); }

KVXItemModelHandle::~KVXItemModelHandle() = default;

bool KVXItemModelHandle::isDerivedFrom(const QString& name) const {
    // The extra class name is compared without regard to case.
    return platform::Object::isDerivedFrom(name) ||
           name.compare(QLatin1String("QABSTRACTITEMMODEL"), Qt::CaseInsensitive) == 0;
}

KVXItemModelHandle* KVXItemModelHandle::init(const Value& callback) {
    m_model = std::make_unique<KVXItemModel>(callback);
    return this;
}

void KVXItemModelHandle::reset() {
    if (m_model) m_model->reset();
}

void KVXItemModelHandle::detach() {
    if (m_model) m_model->detach();
}

Value KVXItemModelHandle::index(const Array& args) {
    QModelIndex parent;
    // The arguments are row, column and, optionally, a parent index object. They are checked
    // before the model is, so a bad call is reported even without a model.
    const bool fits = (args.size() == 2 || (args.size() == 3 && kvx::modelIndexArg(args[2], parent))) &&
                      args[0].isNumber() && args[1].isNumber();
    if (!fits) {
        kvx::argumentError(QStringLiteral("KVXITEMMODEL:INDEX"), args);
        return Value();
    }
    if (!m_model) return Value();
    return kvx::qtValue(QVariant::fromValue(
        m_model->index(static_cast<int>(args[0].toInt()), static_cast<int>(args[1].toInt()), parent)));
}

void KVXItemModelHandle::EmitDataChanged(const Array& args) {
    QModelIndex topLeft, bottomRight;
    if (args.size() != 2 || !kvx::modelIndexArg(args[0], topLeft) || !kvx::modelIndexArg(args[1], bottomRight)) {
        kvx::argumentError(QStringLiteral("KVXITEMMODEL:EMITDATACHANGED"), args);
        return;
    }
    if (m_model) m_model->EmitDataChanged(topLeft, bottomRight);
}

void KVXItemModelHandle::EmitLayoutAboutToBeChanged() {
    if (m_model) m_model->EmitLayoutAboutToBeChanged();
}

void KVXItemModelHandle::EmitLayoutChanged() {
    if (m_model) m_model->EmitLayoutChanged();
}

namespace {

// Checks (parent index object, first, last) and calls `begin` on the model
// with them; the argument error otherwise.
void beginRows(KVXItemModel* model, const QString& method, const Array& args,
               void (KVXItemModel::*begin)(const QModelIndex&, int, int)) {
    QModelIndex parent;
    if (args.size() != 3 || !kvx::modelIndexArg(args[0], parent) || !args[1].isNumber() || !args[2].isNumber()) {
        kvx::argumentError(method, args);
        return;
    }
    // The numbers are cut to int and passed to the model's begin member chosen by the caller.
    if (model) (model->*begin)(parent, static_cast<int>(args[1].toInt()), static_cast<int>(args[2].toInt()));
}

}  // namespace

void KVXItemModelHandle::beginInsertRows(const Array& args) {
    beginRows(m_model.get(), QStringLiteral("KVXITEMMODEL:BEGININSERTROWS"), args, &KVXItemModel::beginInsertRows);
}

void KVXItemModelHandle::endInsertRows() {
    if (m_model) m_model->endInsertRows();
}

void KVXItemModelHandle::beginRemoveRows(const Array& args) {
    beginRows(m_model.get(), QStringLiteral("KVXITEMMODEL:BEGINREMOVEROWS"), args, &KVXItemModel::beginRemoveRows);
}

void KVXItemModelHandle::endRemoveRows() {
    if (m_model) m_model->endRemoveRows();
}

std::shared_ptr<KVXItemModelHandle> KVXITEMMODEL(const Value& callback) {
    // init runs before the handle is answered, so the handle holds its model from the first use.
    auto handle = std::make_shared<KVXItemModelHandle>();
    handle->init(callback);
    return handle;
}
