// Shared by the widget test programs: one QApplication (offscreen unless the
// platform is set) made before the first test, the clean-up of top-level
// widgets after each test, waiting on a condition, a watchdog for tests that
// wait in a nested loop, a callable that records its calls, and whether a
// platform window is up.
#pragma once

#include "platform/value.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace kvxtest {

class ApplicationEnvironment : public testing::Environment {
public:
    explicit ApplicationEnvironment(const char* programName) : m_name(programName) {}
    void SetUp() override {
        static int argc = 1;
        static char* argv[] = {m_name.data(), nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }

private:
    QByteArray m_name;
};

// Deletes every top-level widget. Menus are top-level widgets too, deleted
// with their window, so each is watched while the others go.
// Windows go first: Qt counts a tool bar's or a button's pop-up menu as a top
// level, and deleting that menu before its owner leaves the owner dangling.
inline void deleteTopLevelWidgets() {
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() != Qt::Popup) windows << w;
    for (const QPointer<QWidget>& w : windows) delete w.data();
    windows.clear();
    for (QWidget* w : QApplication::topLevelWidgets()) windows << w;
    for (const QPointer<QWidget>& w : windows) delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

// Closes every window and ends every loop after a few seconds; fired() then
// fails the test instead of letting it hang.
class Watchdog {
public:
    explicit Watchdog(int ms = 5000) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_fired = true;
            QApplication::closeAllWindows();
            for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
            QCoreApplication::exit(99);
        });
        m_timer.start(ms);
    }
    bool fired() const { return m_fired; }

private:
    QTimer m_timer;
    bool m_fired = false;
};

// A callable that records the arguments of every call and answers `answer`.
struct Recorder {
    std::vector<platform::Array> calls;
    platform::Value answer;
    platform::Value callback() {
        return platform::Value::block([this](const platform::Array& a) {
            calls.push_back(a);
            return answer;
        });
    }
};

// The share (0 to 1) of the pixels of a screen shot, in the widget's place
// (its top-left at `at` in the shot), that are the widget as it draws
// itself: near 1 when the screen really shows it there.
inline double shownAsDrawn(const QImage& shot, const QPoint& at, QWidget* widget) {
    const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage region = shot.copy(QRect(at, drawn.size())).convertToFormat(QImage::Format_RGB32);
    if (drawn.isNull() || region.size() != drawn.size()) return 0;
    int same = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) same += region.pixel(x, y) == drawn.pixel(x, y);
    return double(same) / (drawn.width() * drawn.height());
}

// Whether the platform window `id` is up. On X the server is asked
// (xwininfo): a window that Qt still has mapped counts though its widget is
// hidden; a destroyed one is not up. Elsewhere Qt's own platform window.
inline bool platformWindowUp(WId id, QWindow* handle) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return handle && handle->isVisible();
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    if (!info.waitForFinished(10000)) {
        ADD_FAILURE() << "xwininfo did not run";
        return true;
    }
    return QString::fromLocal8Bit(info.readAllStandardOutput()).contains(QLatin1String("Map State: IsViewable"));
}

// A window shown after everything before it was sent: once the server has
// drawn it, it has done what Qt asked for the windows before it.
inline void serverCaughtUp() {
    QWidget marker;
    marker.setAttribute(Qt::WA_QuitOnClose, false);
    marker.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&marker));
}

}  // namespace kvxtest
