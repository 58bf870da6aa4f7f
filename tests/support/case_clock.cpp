// Linked into every test program (fondo_add_test): each case's time is
// counted from its own start (testsupport::testDeadline). Where ctest runs
// several cases in one process (FONDO_TEST_BATCH set), a case still running
// at its own timeout ends the process, naming the case, as ctest would have
// stopped it alone.
#include "tests/support/test_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

class CaseWatchdog {
public:
    CaseWatchdog() : m_thread([this] { watch(); }) { m_thread.detach(); }
    void arm(const std::string& name, std::chrono::seconds timeout) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_case = name;
        m_timeout = timeout;
        m_until = std::chrono::steady_clock::now() + timeout;
        m_armed = true;
        m_changed.notify_all();
    }
    void disarm() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
        m_changed.notify_all();
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (!m_armed) {
                m_changed.wait(lock);
            } else if (m_changed.wait_until(lock, m_until) == std::cv_status::timeout && m_armed &&
                       std::chrono::steady_clock::now() >= m_until) {
                std::fflush(stdout);
                std::fprintf(stderr, "\n%s: still running after %lld s, its timeout: the test program ends\n",
                             m_case.c_str(), static_cast<long long>(m_timeout.count()));
                std::fflush(stderr);
                std::_Exit(124);
            }
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_case;
    std::chrono::seconds m_timeout{0};
    std::chrono::steady_clock::time_point m_until;
    bool m_armed = false;
    std::thread m_thread;
};

class CaseClockListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& info) override {
        testsupport::caseClock().restart();
        if (m_watchdog)
            m_watchdog->arm(std::string(info.test_suite_name()) + "." + info.name(),
                            std::chrono::seconds(testsupport::caseTimeout()));
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (m_watchdog) m_watchdog->disarm();
    }

private:
    CaseWatchdog* m_watchdog = qEnvironmentVariableIsSet("FONDO_TEST_BATCH") ? new CaseWatchdog : nullptr;
};

// Installed once the flags are read, before the first case.
class CaseClockEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (m_installed) return;
        m_installed = true;
        ::testing::UnitTest::GetInstance()->listeners().Append(new CaseClockListener);
    }

private:
    bool m_installed = false;
};

::testing::Environment* const kCaseClockEnvironment = ::testing::AddGlobalTestEnvironment(new CaseClockEnvironment);

}  // namespace
