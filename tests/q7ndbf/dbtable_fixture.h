// Shared set-up of the table object tests: a fresh folder and catalogue per
// test, a small table "items", and a table class that records its hooks.
#pragma once

#include "tests/support/table_fields.h"

#include "q7ndbf/source/q7n-dbcatalog.h"
#include "q7ndbf/source/q7n-dbtable.h"

#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

namespace platform {
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.literal().toStdString(); }
}  // namespace platform

// A table class whose hooks are all defined: each records its call and
// answers what the test put in its slot.
class HookedTable : public q7n_dbtable {
public:
    using q7n_dbtable::q7n_dbtable;

    QString className() const override { return QStringLiteral("HOOKED_MD"); }

    QStringList calls;
    platform::Value beforeOpen, beforeRead, beforeWrite, beforeCompress;
    platform::Value reuse;  // the answer of __onReuseDeleted

    bool moved() const { return lMovedPointer; }
    using q7n_dbtable::__bldAdminproc;
    using q7n_dbtable::__bldAdmintstp;
    using q7n_dbtable::__bldAdminuser;
    using q7n_dbtable::__getNewAlias;
    using q7n_dbtable::__isLockByMe;
    using q7n_dbtable::__isValidRecno;
    using q7n_dbtable::__onErrChildPos;

protected:
    std::shared_ptr<q7n_dbtable> newOfSameClass(const platform::Value& parent) override {
        return std::make_shared<HookedTable>(parent);
    }
    std::optional<platform::Value> __onAfterCompress() override { return note("afterCompress", {}); }
    std::optional<platform::Value> __onAfterOpen() override { return note("afterOpen", {}); }
    std::optional<platform::Value> __onAfterRead() override { return note("afterRead", {}); }
    std::optional<platform::Value> __onAfterWrite() override { return note("afterWrite", {}); }
    std::optional<platform::Value> __onBeforeCompress() override { return note("beforeCompress", beforeCompress); }
    std::optional<platform::Value> __onBeforeOpen() override { return note("beforeOpen", beforeOpen); }
    std::optional<platform::Value> __onBeforeRead() override { return note("beforeRead", beforeRead); }
    std::optional<platform::Value> __onBeforeWrite() override { return note("beforeWrite", beforeWrite); }
    std::optional<platform::Value> __onReuseDeleted() override { return note("reuseDeleted", reuse); }

private:
    std::optional<platform::Value> note(const char* hook, const platform::Value& answer) {
        calls << QString::fromLatin1(hook);
        return answer;
    }
};

class DbTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::settings().durableCommit = false;
        platform::setNetErr(false);
        ASSERT_TRUE(dir.isValid());
        cat = Q7NDBNEW();
        cat->setPath(dir.path()).setDelay(0.3);
    }

    // items: CODE N 6, NAME C 20, AMOUNT N 10.2, DAY D 8, of the given class.
    template <class T = q7n_dbtable>
    std::shared_ptr<T> makeTable(const QString& name = QStringLiteral("items")) {
        auto t = std::make_shared<T>(platform::Value::object(cat.get()));
        t->setName(name);
        t->addField("CODE", "N", 6, 0);
        t->addField("NAME", "C", 20, 0);
        t->addField("AMOUNT", "N", 10, 2);
        t->addField("DAY", "D", 8, 0);
        return t;
    }

    // Creates items with records CODE 1..n, NAME "name<i>", and answers it open.
    template <class T = q7n_dbtable>
    std::shared_ptr<T> openWithRows(int n, const QString& name = QStringLiteral("items")) {
        auto t = makeTable<T>(name);
        EXPECT_TRUE(t->dbCreate());
        EXPECT_TRUE(t->open());
        for (int i = 1; i <= n; ++i) {
            t->blank();
            t->setAt("CODE", i);
            t->setAt("NAME", QStringLiteral("name%1").arg(i));
            t->setAt("AMOUNT", platform::Number(platform::Decimal::fromParts(i * 150, 2)));
            EXPECT_TRUE(t->write(true));
        }
        return t;
    }

    static platform::Value value(q7n_dbtable& t, const char* fieldName) {
        return testsupport::fieldValue(t, fieldName);
    }

    QTemporaryDir dir;
    std::shared_ptr<q7n_dbcatalog> cat;
};

// Records every error handed to the handler and answers `answer`; the
// previous handler comes back at the end of the scope.
class RecordingHandler {
public:
    explicit RecordingHandler(platform::Value answer = platform::Value(false)) {
        m_previous = platform::setErrorHandler([this, answer](platform::ErrorRecord& e) {
            records.push_back(e);
            return answer;
        });
    }
    ~RecordingHandler() { platform::setErrorHandler(m_previous); }
    RecordingHandler(const RecordingHandler&) = delete;
    RecordingHandler& operator=(const RecordingHandler&) = delete;

    std::vector<platform::ErrorRecord> records;

private:
    platform::ErrorHandler m_previous;
};
