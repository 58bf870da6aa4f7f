// A second process for tests across processes: started with its arguments,
// read line by line with a deadline (never slept on), ended by closing its
// input (killed after a deadline).
#pragma once

#include "tests/support/test_budget.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class HelperProcess {
public:
    HelperProcess(const QString& program, const QStringList& args) {
        m_process.setProgram(program);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~HelperProcess() { finish(); }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // The next line the process prints, "" when none came within `ms` or
    // before the test's deadline.
    QString line(int ms = 30000) {
        const QDeadlineTimer deadline = stepDeadline(ms);
        while (!m_process.canReadLine() && !deadline.hasExpired()) {
            if (!m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
                m_process.state() == QProcess::NotRunning)
                break;
        }
        return m_process.canReadLine() ? QString::fromUtf8(m_process.readLine()).trimmed() : QString();
    }
    // Whether it is still running (it may have lines left to read).
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    void send(const char* text) {
        m_process.write(text);
        m_process.write("\n");
        m_process.waitForBytesWritten(5000);
    }
    void finish() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // After finish(): the process's exit code, -1 when it did not exit by
    // itself (a crash, or killed).
    int exitCode() const {
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
                   ? m_process.exitCode()
                   : -1;
    }

private:
    QProcess m_process;
};

}  // namespace testsupport
