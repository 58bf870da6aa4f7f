// Shared set-up of the bookkeeping model tests: a fresh folder per test with
// the process-wide catalogue pointed at it, a short lock delay, captured
// trace lines, and the second process that holds locks and draws numbers.
#pragma once

#include "tests/support/helper_process.h"
#include "tests/support/table_fields.h"

#include "models/alunni.h"
#include "models/alunniext.h"
#include "models/counters.h"
#include "models/movim.h"
#include "models/piacon.h"
#include "models/raccolta.h"
#include "models/ripardet.h"

#include "q7ndbf/source/q7n-dbcatalog.h"
#include "q7ndbf/source/q7n-dbmisc.h"

#include "platform/runtime_error.h"
#include "platform/settings.h"
#include "platform/trace.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace platform {
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.literal().toStdString(); }
}  // namespace platform
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class ModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::settings().durableCommit = false;
        platform::setNetErr(false);
        ASSERT_TRUE(dir.isValid());
        Q7NDBS()->setPath(dir.path()).setDelay(0.3);
        platform::trace::toFunction([this](platform::trace::Level, const QString& line) { traced << line; });
    }
    void TearDown() override {
        platform::trace::off();
        q7n::setWaitClock(nullptr);
        Q7NDBS()->close();
    }

    // A new object of the class, built (files created) and open.
    template <class T>
    std::shared_ptr<T> built() {
        auto t = std::make_shared<T>(Q7NDBS());
        EXPECT_TRUE(t->build());
        EXPECT_TRUE(t->open());
        return t;
    }

    static platform::Value value(q7n_dbtable& t, const char* fieldName) {
        return testsupport::fieldValue(t, fieldName);
    }

    QTemporaryDir dir;
    QStringList traced;
};

// The second process (models_helper); see models_helper.cpp for its
// commands.
class HelperProcess : public testsupport::HelperProcess {
public:
    explicit HelperProcess(const QStringList& args)
        : testsupport::HelperProcess(QStringLiteral(MODELS_HELPER), args) {}
};
