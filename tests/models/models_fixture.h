// Shared set-up of the bookkeeping model tests: a fresh folder per test with
// the process-wide catalogue pointed at it, a short lock delay, captured
// trace lines, and the second process that holds locks and draws numbers.
#pragma once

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

#include <QDeadlineTimer>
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
        q7n_dbfield* f = t.field(QString::fromLatin1(fieldName));
        return f ? f->value() : platform::Value();
    }

    QTemporaryDir dir;
    QStringList traced;
};

// The second process (models_helper); see models_helper.cpp for its
// commands. Lines are waited on with a deadline, never slept on.
class HelperProcess {
public:
    explicit HelperProcess(const QStringList& args) {
        m_process.setProgram(QStringLiteral(MODELS_HELPER));
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~HelperProcess() { finish(); }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // The next line, "" when none came before the deadline.
    QString line(int ms = 30000) {
        QDeadlineTimer deadline(ms);
        while (!m_process.canReadLine() && !deadline.hasExpired()) {
            if (!m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
                m_process.state() == QProcess::NotRunning)
                break;
        }
        return m_process.canReadLine() ? QString::fromUtf8(m_process.readLine()).trimmed() : QString();
    }
    void send(const char* text) {
        m_process.write(text);
        m_process.write("\n");
        m_process.waitForBytesWritten(5000);
    }
    // Ends its input and waits for it to exit (killed after a deadline).
    void finish() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};
