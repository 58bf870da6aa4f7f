// The item model bridge: the answer conversion, the queries, the reset's
// signals and the handle's argument checks.
#include "tests/kvx/browse_support.h"
#include "tests/support/error_capture.h"
#include "kvx/kvxcpp/KVXItemModel.h"
#include "kvx/source/kvx-utils.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>
#include <stdexcept>

using platform::Array;
using platform::Value;

namespace {

// One row of the conversion table: a label printed on failure, the answer handed to
// answerToVariant, and the QVariant it should become, where an invalid QVariant means no Qt value
// at all.
struct ConversionCase {
    const char* what;
    Value answer;
    QVariant expected;
};

TEST(ItemModelConversion, AnswersBecomeQtValues) {
    const ConversionCase cases[] = {
        {"text", Value("città"), QVariant(QStringLiteral("città"))},
        {"logical true as int", Value(true), QVariant(1)},
        {"logical false as int", Value(false), QVariant(0)},
        {"fraction stays a double", Value(12.5), QVariant(12.5)},
        {"whole number as int", Value(12), QVariant(12)},
        {"negative whole number", Value(-7), QVariant(-7)},
        {"past 32 bits as 64-bit", Value(5'000'000'000LL), QVariant(qlonglong(5'000'000'000LL))},
        {"below 32 bits as 64-bit", Value(-5'000'000'000LL), QVariant(qlonglong(-5'000'000'000LL))},
        {"colour object", kvx::qtValue(QColor(Qt::red)), QVariant(QColor(Qt::red))},
        {"size object", kvx::qtValue(QSize(3, 4)), QVariant(QSize(3, 4))},
        {"no value", Value(), QVariant()},
        {"date", Value(platform::Date::fromYmd(2024, 3, 15)), QVariant()},
        {"list", Value::list({Value(1)}), QVariant()},
        {"callable", Value::block([](const Array&) { return Value(); }), QVariant()},
        {"other Qt value", kvx::qtValue(QVariant(QPoint(1, 2))), QVariant()},
    };
    // Validity is compared first, because two invalid variants have no type worth comparing. The
    // type is then checked apart from equality, so that int, qlonglong and double are told apart
    // and not only their values.
    for (const ConversionCase& c : cases) {
        const QVariant v = kvx::answerToVariant(c.answer);
        EXPECT_EQ(v.isValid(), c.expected.isValid()) << c.what;
        if (!c.expected.isValid()) continue;
        EXPECT_EQ(v.userType(), c.expected.userType()) << c.what;
        EXPECT_EQ(v, c.expected) << c.what;
    }
    // A logical shows as "1"; a brush stays a brush.
    EXPECT_EQ(kvx::answerToVariant(Value(true)).toString(), QStringLiteral("1"));
    // A wrapped QBrush keeps its own type, while the wrapped QPoint in the table gives an invalid
    // variant.
    EXPECT_EQ(kvx::answerToVariant(kvx::qtValue(QBrush(Qt::blue))).userType(), int(QMetaType::QBrush));
}

// A callback that records every request and answers from a function.
struct Recorder {
    // The first four arguments of each request, in the order the requests arrived.
    std::vector<std::array<int, 4>> calls;
    // By default every request gets no value back; tests swap this out to steer the model.
    std::function<Value(int, int, int, int)> answer = [](int, int, int, int) { return Value(); };
    // The block keeps a pointer to this Recorder. Each test therefore declares the Recorder before
    // the handle, so the Recorder outlives every call the handle makes.
    Value callback() {
        return Value::block([this](const Array& a) {
            calls.push_back({int(a[0].toInt()), int(a[1].toInt()), int(a[2].toInt()), int(a[3].toInt())});
            // The answer function is looked up at call time, so assigning r.answer later changes
            // the replies of a model that is already built.
            return answer(calls.back()[0], calls.back()[1], calls.back()[2], calls.back()[3]);
        });
    }
};

TEST(ItemModelQueries, EachQueryIsOneRequest) {
    Recorder r;
    auto handle = KVXITEMMODEL(r.callback());
    KVXItemModel* m = handle->model();
    // Code 3001 gets 4 (the row count) and code 3002 gets 2 (the column count); anything else gets
    // no value, which gives the flags their default.
    r.answer = [](int code, int, int, int) { return code == 3001 ? Value(4) : code == 3002 ? Value(2) : Value(); };

    EXPECT_EQ(m->rowCount(), 4);
    EXPECT_EQ(m->columnCount(), 2);
    const QModelIndex cell = m->index(3, 1);
    EXPECT_FALSE(m->data(cell, Qt::ToolTipRole).isValid());
    EXPECT_EQ(int(m->flags(cell)), 0x21);  // no value: selectable and enabled
    m->headerData(5, Qt::Vertical, Qt::DisplayRole);
    const std::vector<std::array<int, 4>> expected = {
        {3001, 0, 0, 0}, {3002, 0, 0, 0}, {1001, 3, 1, 3}, {1003, 0, 1, 3}, {2001, 0, 2, 5}};
    // Each query makes exactly one request, and building the index itself makes none. The header
    // request carries role 0 (DisplayRole), orientation 2 (Qt::Vertical) and section 5, in that
    // order.
    EXPECT_EQ(r.calls, expected);

    // An invalid index asks nothing: no value, no flags.
    r.calls.clear();
    EXPECT_FALSE(m->data(QModelIndex()).isValid());
    EXPECT_EQ(int(m->flags(QModelIndex())), 0);
    EXPECT_FALSE(m->data(m->index(-1, 0)).isValid());
    EXPECT_EQ(int(m->flags(m->index(-1, 0))), 0);
    // None of the four calls above reached the callback.
    EXPECT_TRUE(r.calls.empty());

    // Flags answered as a number, or as a text that reads as one.
    r.answer = [](int, int, int, int) { return Value(0x01); };
    // A number answer is used as the flags themselves, so 0x01 leaves only ItemIsSelectable rather
    // than being merged with the default 0x21.
    EXPECT_EQ(int(m->flags(cell)), 0x01);
    r.answer = [](int, int, int, int) { return Value("32"); };
    // The text "32" is read as the number 32, which is ItemIsEnabled alone.
    EXPECT_EQ(int(m->flags(cell)), 32);
}

// A detached handle and a handle built from a plain number both act as an empty model: no rows or
// columns, no data or headers, and the default flags 0x21.
TEST(ItemModelQueries, DetachedOrWithoutCallbackAnswersNothing) {
    Recorder r;
    r.answer = [](int, int, int, int) { return Value(3); };
    auto handle = KVXITEMMODEL(r.callback());
    handle->detach();
    auto numberOnly = KVXITEMMODEL(Value(42));
    for (KVXItemModel* m : {handle->model(), numberOnly->model()}) {
        EXPECT_EQ(m->rowCount(), 0);
        EXPECT_EQ(m->columnCount(), 0);
        EXPECT_FALSE(m->data(m->index(0, 0)).isValid());
        EXPECT_FALSE(m->headerData(0, Qt::Horizontal).isValid());
        EXPECT_EQ(int(m->flags(m->index(0, 0))), 0x21);
    }
    // The handle was detached before any query, so the callback was never asked, even though it
    // would have answered 3.
    EXPECT_TRUE(r.calls.empty());
}

// The exception does not leave rowCount, which answers 0; one error is recorded instead, with
// subcode 7000.
TEST(ItemModelQueries, ExceptionInTheCallbackIsReportedNotThrown) {
    testsupport::ErrorCapture capture;
    auto handle = KVXITEMMODEL(Value::block([](const Array&) -> Value { throw std::runtime_error("boom"); }));
    EXPECT_EQ(handle->model()->rowCount(), 0);
    ASSERT_EQ(capture.errors.size(), 1u);
    EXPECT_EQ(capture.errors[0].subCode, 7000);
}

TEST(ItemModelQueries, ResetIsAResetThenALayoutChange) {
    auto handle = KVXITEMMODEL(Value());
    KVXItemModel* m = handle->model();
    std::vector<QString> order;
    // Each slot appends its signal's name, so the vector records the order in which the signals
    // were emitted.
    QObject::connect(m, &QAbstractItemModel::modelAboutToBeReset, [&] { order.push_back("aboutToBeReset"); });
    QObject::connect(m, &QAbstractItemModel::modelReset, [&] { order.push_back("reset"); });
    QObject::connect(m, &QAbstractItemModel::layoutAboutToBeChanged, [&] { order.push_back("layoutAboutToBeChanged"); });
    QObject::connect(m, &QAbstractItemModel::layoutChanged, [&] { order.push_back("layoutChanged"); });
    handle->reset();
    const std::vector<QString> expected = {"aboutToBeReset", "reset", "layoutAboutToBeChanged", "layoutChanged"};
    EXPECT_EQ(order, expected);
}

// Codes of 3001 and up get 3, so the model has 3 rows and 3 columns; every cell answers "x".
TEST(ItemModelQueries, DetachedModelShowsNothingAfterTheNextReset) {
    Recorder r;
    r.answer = [](int code, int, int, int) { return code >= 3001 ? Value(3) : Value("x"); };
    auto handle = KVXITEMMODEL(r.callback());
    QTableView view;
    view.setModel(handle->model());
    EXPECT_EQ(view.model()->rowCount(), 3);
    handle->detach();
    // Detaching alone does not make the view ask again; the reset is what makes it query again and
    // find 0 rows and an empty header.
    handle->reset();
    EXPECT_EQ(view.model()->rowCount(), 0);
    EXPECT_EQ(view.horizontalHeader()->count(), 0);
}

TEST(ItemModelHandle, ArgumentListsAreChecked) {
    testsupport::ErrorCapture capture;
    auto handle = KVXITEMMODEL(Value::block([](const Array&) { return Value(5); }));
    // Two numbers give a model index object, with no error raised.
    const Value parent = handle->index({Value(0), Value(0)});
    ASSERT_TRUE(parent.isObject());
    EXPECT_EQ(parent.object()->className(), QStringLiteral("QMODELINDEX"));
    EXPECT_TRUE(handle->index({Value(1), Value(1), parent}).isObject());
    EXPECT_TRUE(capture.errors.empty());

    // The method name expected in the error's operation field, and a call expected to raise
    // exactly one error.
    struct Bad {
        const char* method;
        std::function<void()> call;
    };
    // The bad lists are: index with one argument, with a text column, and with a number as the
    // parent; EmitDataChanged with only a parent; beginInsertRows with a number as the parent; and
    // beginRemoveRows with two arguments.
    const Bad bad[] = {
        {"KVXITEMMODEL:INDEX", [&] { EXPECT_TRUE(handle->index({Value(1)}).isNil()); }},
        {"KVXITEMMODEL:INDEX", [&] { EXPECT_TRUE(handle->index({Value(1), Value("2")}).isNil()); }},
        {"KVXITEMMODEL:INDEX", [&] { EXPECT_TRUE(handle->index({Value(1), Value(2), Value(3)}).isNil()); }},
        {"KVXITEMMODEL:EMITDATACHANGED", [&] { handle->EmitDataChanged({parent}); }},
        {"KVXITEMMODEL:BEGININSERTROWS", [&] { handle->beginInsertRows({Value(0), Value(1), Value(1)}); }},
        {"KVXITEMMODEL:BEGINREMOVEROWS", [&] { handle->beginRemoveRows({parent, Value(1)}); }},
    };
    for (const Bad& b : bad) {
        // Errors are cleared before each call, so the count of one belongs to that call alone.
        capture.errors.clear();
        b.call();
        ASSERT_EQ(capture.errors.size(), 1u) << b.method;
        EXPECT_EQ(capture.errors[0].genCode, 1) << b.method;
        EXPECT_EQ(capture.errors[0].subCode, 9999) << b.method;
        EXPECT_EQ(capture.errors[0].operation, QString::fromLatin1(b.method));
    }

    // Inserting rows through the handle reaches the view's signals.
    QSignalSpy inserted(handle->model(), &QAbstractItemModel::rowsInserted);
    // The parent is the index made from -1,-1, and first and last are both 5, so one row is added.
    // Qt emits rowsInserted from endInsertRows, so the begin and end calls are needed as a pair.
    handle->beginInsertRows({handle->index({Value(-1), Value(-1)}), Value(5), Value(5)});
    handle->endInsertRows();
    EXPECT_EQ(inserted.count(), 1);
}

}  // namespace
