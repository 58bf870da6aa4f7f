// The keyboard on a real X server, with a window manager (FONDO_WM, set by
// tests/support/with-xvfb.sh --wm) or without one: keys typed and clicks made
// through the server (xdotool), as a person makes them. A modal window,
// dialog or box stays in front of the window it blocks and keeps the keys
// after a click on that window; after every way a progress dialog goes, the
// keys reach the window it was over. Offscreen there is no server: skipped.
#include "kvx/source/kvx-abstract005.h"
#include "kvx/source/kvx-controls.h"
#include "kvx/source/kvx-dialog.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-mainwindow.h"
#include "kvx/source/kvx-modalwindow.h"
#include "kvx/source/kvx-msgbox.h"
#include "tests/kvx/widget_test_support.h"
#include "tests/support/wait.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using platform::Array;
using platform::Value;

namespace {

class Environment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char arg0[] = "kvx_focus_tests";
        static char* argv[] = {arg0, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        KVX_FRAMEWORK()->QAppExecIsRunning(Value("started"));
    }
};
const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new Environment);

using testsupport::Rounds;
using testsupport::waitUntil;

// The window manager the server runs, or "none".
std::string windowManager() {
    const QByteArray wm = qgetenv("FONDO_WM");
    return wm.isEmpty() ? std::string("none") : wm.toStdString();
}

// Runs xdotool on the display; answers whether it ran to its end.
bool xdotool(const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForFinished(testsupport::stepMs(10000))) {
        tool.kill();
        tool.waitForFinished(2000);
        return false;
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Text typed through the server to whichever window has its focus.
bool typeThroughServer(const QString& text) {
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

bool keyThroughServer(const QString& key) { return xdotool({QStringLiteral("key"), key}); }

// A left click through the server at a point of the widget.
bool clickThroughServer(QWidget* widget, const QPoint& at) {
    const QPoint p = widget->mapToGlobal(at);
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()), QString::number(p.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

// Counts the button presses the server sends the program, also those on a
// window a modal one blocks (Qt drops them before any event filter).
class ServerPresses : public QAbstractNativeEventFilter {
public:
    ServerPresses() { qApp->installNativeEventFilter(this); }
    ~ServerPresses() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, long*) override {
        // ButtonPress of the core protocol, or of the input extension in a
        // generic event (its type in bytes 8 and 9); both number it 4.
        constexpr quint8 kButtonPress = 4;
        constexpr quint8 kGenericEvent = 35;
        if (type != "xcb_generic_event_t") return false;
        const auto* bytes = static_cast<const quint8*>(message);
        const quint8 kind = bytes[0] & 0x7f;
        if (kind == kButtonPress || (kind == kGenericEvent && (bytes[8] | bytes[9] << 8) == kButtonPress)) ++count;
        return false;
    }
    int count = 0;
};

// True once the condition has held for `quietMs` of event processing on end
// (the answers of the server and of a window manager come in any order).
bool holdsSteadily(const std::function<bool()>& condition, int quietMs = 400) {
    QElapsedTimer held;
    return waitUntil([&] {
        if (!condition()) {
            held.invalidate();
            return false;
        }
        if (!held.isValid()) held.start();
        return held.elapsed() >= quietMs;
    }, 10000);
}

// The window with the server's keyboard focus.
WId serverFocus() {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    if (!tool.waitForFinished(testsupport::stepMs(10000))) return 0;
    return WId(tool.readAllStandardOutput().trimmed().toULongLong());
}

// The main window the windows open over: a line edit above a free area.
struct Host {
    QPointer<kvx_mainWindow> window;
    QLineEdit* edit = nullptr;
    QWidget* free = nullptr;

    Host() {
        window = KVXMAINWINDOW(Value("main"));
        auto* central = new QWidget(window);
        edit = new QLineEdit(central);
        free = new QWidget(central);
        free->setMinimumSize(700, 500);
        auto* layout = new QVBoxLayout(central);
        layout->addWidget(edit);
        layout->addWidget(free);
        window->setCentralWidget(central);
        window->move(40, 40);
        window->show();
    }
    ~Host() { delete window.data(); }

    // The window active, the edit focused, on Qt's side and the server's;
    // the pointer off every window (without a window manager the server
    // gives the keys to the window under it when the focus has fallen to
    // the root window).
    bool focused() {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("1270"), QStringLiteral("1015")});
        window->activateWindow();
        edit->setFocus();
        return waitUntil([this] {
            return QApplication::activeWindow() == window && QApplication::focusWidget() == edit &&
                   serverFocus() == window->winId();
        });
    }
    // Text typed through the server reaches the edit.
    bool takesKeys(const QString& text) {
        edit->clear();
        return typeThroughServer(text) && waitUntil([&] { return edit->text() == text; }, 3000);
    }
};

class FocusTest : public testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    }
    void TearDown() override { kvxtest::deleteTopLevelWidgets(); }
};

}  // namespace

// ---------------------------------------------------------------- modal windows, dialogs and boxes

namespace {

// A modal kind opened over the host: made, then run (its activation waits
// until it closes). Kinds with a line edit take typed text.
struct ModalKind {
    const char* name;
    std::function<QWidget*(Host&)> make;
    std::function<void(QWidget*)> run;
};

void PrintTo(const ModalKind& k, std::ostream* os) { *os << k.name; }

// A line edit as the whole of a window's content.
QLineEdit* lineIn(QWidget* window) {
    auto* edit = new QLineEdit(window);
    if (auto* main = qobject_cast<QMainWindow*>(window))
        main->setCentralWidget(edit);
    else
        (new QVBoxLayout(window))->addWidget(edit);
    edit->setFocus();
    return edit;
}

// A modal window left with Escape, under `parent`.
QWidget* modalWindow(const kvx::ParentArg& parent) {
    kvx_modalWindow* w = KVXMODALWINDOW(Value("FORM"), parent);
    lineIn(w);
    w->resize(300, 120);
    w->KvxSetFunctionKey(Qt::Key_Escape, 0, Value::block([w](const Array&) {
                             w->KvxRelease();
                             return Value();
                         }));
    return w;
}

QWidget* modalDialog(const kvx::ParentArg& parent) {
    kvx_dialog* d = KVXDIALOG(Value("DIALOG"), parent);
    d->setModal(true);
    lineIn(d);
    return d;
}

void activate(QWidget* w) { dynamic_cast<kvx_abstractwin*>(w)->KvxActivate(); }

const ModalKind kModalKinds[] = {
    {"ModalWindow", [](Host& host) { return modalWindow(host.window.data()); }, activate},
    {"ModalWindowWithoutParent", [](Host&) { return modalWindow(kvx::ParentArg(0)); }, activate},
    {"ModalDialog", [](Host& host) { return modalDialog(host.window.data()); }, activate},
    {"ModalDialogWithoutParent", [](Host&) { return modalDialog(kvx::ParentArg(0)); }, activate},
    // The stop box, over the host's focused line edit; it is found when up.
    {"StopBox", [](Host&) -> QWidget* { return nullptr; }, [](QWidget*) { MSGSTOP(Value("Stop")); }},
};

class ModalOver : public FocusTest, public testing::WithParamInterface<ModalKind> {};

// The visible modal window, dialog or box.
QWidget* modalUp() {
    QWidget* m = QApplication::activeModalWidget();
    return m && m->isVisible() ? m : nullptr;
}

// A point of the host's free area outside `over`'s frame.
QPoint pointBeside(Host& host, QWidget* over) {
    const QRect frame = over->frameGeometry();
    for (const QPoint& p : {QPoint(10, 10), QPoint(host.free->width() - 10, host.free->height() - 10),
                            QPoint(10, host.free->height() - 10), QPoint(host.free->width() - 10, 10)})
        if (!frame.contains(host.free->mapToGlobal(p))) return p;
    return QPoint(10, 10);
}

}  // namespace

// A click through the server on the window a modal one blocks: the modal
// window stays in front of it with the keyboard, typed text reaches its line
// edit and its closing key closes it.
TEST_P(ModalOver, StaysInFrontWithTheKeysAfterAClickOnTheWindowItBlocks) {
    const ModalKind& kind = GetParam();
    Host host;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window));
    ASSERT_TRUE(host.focused());
    kvxtest::Watchdog dog(testsupport::stepMs(60000));
    QPointer<QWidget> made = kind.make(host);
    bool stepsRan = false;
    QTimer::singleShot(0, [&] {
        stepsRan = true;
        QPointer<QWidget> modal;
        ASSERT_TRUE(waitUntil([&] {
            modal = modalUp();
            return modal && QApplication::activeWindow() == modal && serverFocus() == modal->winId();
        })) << "it never came up with the keyboard";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(modal));
        ServerPresses presses;
        ASSERT_TRUE(clickThroughServer(host.free, pointBeside(host, modal)));
        ASSERT_TRUE(waitUntil([&] { return presses.count > 0; })) << "the click never came";
        EXPECT_TRUE(holdsSteadily([&] {
            return modal && QApplication::activeWindow() == modal && serverFocus() == modal->winId();
        })) << "the keyboard went to the window it blocks";
        ASSERT_TRUE(modal);
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        EXPECT_GT(kvxtest::shownAsDrawn(shot, modal->mapToGlobal(QPoint(0, 0)), modal), 0.9) << "not in front";
        if (auto* edit = modal->findChild<QLineEdit*>()) {
            EXPECT_TRUE(typeThroughServer(QStringLiteral("typed")));
            EXPECT_TRUE(waitUntil([&] { return edit->text() == QLatin1String("typed"); }, 3000))
                << "typed text reached " << edit->text().toStdString() << ", the host's: " << host.edit->text().toStdString();
        }
        EXPECT_TRUE(keyThroughServer(QStringLiteral("Escape")));
        EXPECT_TRUE(waitUntil([&] { return !modal || !modal->isVisible(); }, 3000)) << "Escape left it open";
        if (modal && modal->isVisible()) modal->close();
    });
    kind.run(made);
    EXPECT_TRUE(stepsRan);
    EXPECT_FALSE(dog.fired());
    EXPECT_EQ(host.edit->text(), QString());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ModalOver, testing::ValuesIn(kModalKinds),
                         [](const testing::TestParamInfo<ModalKind>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- progress dialogs

namespace {

// A way a progress dialog over the host goes away.
struct ProgressWay {
    const char* name;
    std::function<void(Host&)> run;
};

void PrintTo(const ProgressWay& w, std::ostream* os) { *os << w.name; }

// A determinate dialog under the host, 0 to 10.
kvx_progressDialog* progressOver(Host& host) {
    kvx_progressDialog* d = KVXPROGRESSDIALOG("PROGRESS", host.window.data());
    if (d) d->setRange(0, 10);
    return d;
}

// Its Show handler hides it; answers the count of its shows.
std::shared_ptr<int> hiddenWhenShown(kvx_abstract005* d) {
    auto shows = std::make_shared<int>(0);
    d->kvxBindEvent(QEvent::Show, Value::block([d, shows](const Array&) {
                        ++*shows;
                        d->hide();
                        return Value(false);
                    }));
    return shows;
}

// Shown, then up until the step gives way.
void shownThen(Host& host, const std::function<void(kvx_progressDialog*)>& step) {
    kvx_progressDialog* d = progressOver(host);
    d->setMinimumDuration(0);
    d->setValue(1);
    ASSERT_TRUE(waitUntil([d] { return d->isVisible() && QApplication::activeWindow() == d; }));
    step(d);
}

const ProgressWay kProgressWays[] = {
    {"SetValueHiddenByHandler",
     [](Host& host) {
         kvx_progressDialog* d = progressOver(host);
         hiddenWhenShown(d);
         d->setMinimumDuration(0);
         static_cast<QProgressDialog*>(d)->setValue(5);
     }},
    {"ShownAndAutoClosedHiddenByHandler",
     [](Host& host) {
         kvx_progressDialog* d = progressOver(host);
         hiddenWhenShown(d);
         d->setMinimumDuration(0);
         static_cast<QProgressDialog*>(d)->setValue(10);
     }},
    {"ShownAndAutoClosed",
     [](Host& host) {
         kvx_progressDialog* d = progressOver(host);
         d->setMinimumDuration(0);
         static_cast<QProgressDialog*>(d)->setValue(10);
     }},
    {"ActivateHiddenByHandler",
     [](Host& host) {
         kvx_progressDialog* d = progressOver(host);
         hiddenWhenShown(d);
         d->KvxActivate();
     }},
    {"QtTimerHiddenByHandler",
     [](Host& host) {
         kvx_progressDialog* d = progressOver(host);
         const std::shared_ptr<int> shows = hiddenWhenShown(d);
         d->setMinimumDuration(50);
         d->setValue(0);
         ASSERT_TRUE(waitUntil([shows] { return *shows > 0; }));
     }},
    {"WorkInProgressHiddenByHandler",
     [](Host& host) {
         kvx_workInProgress* d = KVXWORKINPROGRESS("WIP", host.window.data());
         hiddenWhenShown(d);
         d->KvxActivate();
     }},
    {"CancelButton",
     [](Host& host) {
         shownThen(host, [](kvx_progressDialog* d) {
             for (QPushButton* b : d->findChildren<QPushButton*>())
                 if (b->isVisible()) b->click();
         });
     }},
    {"Escape",
     [](Host& host) {
         shownThen(host, [](kvx_progressDialog* d) {
             keyThroughServer("Escape");
             QPointer<kvx_progressDialog> p(d);
             EXPECT_TRUE(waitUntil([p] { return !p || !p->isVisible(); })) << "Escape left it up";
         });
     }},
    {"CancelByCode", [](Host& host) { shownThen(host, [](kvx_progressDialog* d) { d->cancel(); }); }},
    {"AutoClosedAtTheMaximum", [](Host& host) { shownThen(host, [](kvx_progressDialog* d) { d->setValue(10); }); }},
    {"Reset", [](Host& host) { shownThen(host, [](kvx_progressDialog* d) { d->reset(); }); }},
    {"Released", [](Host& host) { shownThen(host, [](kvx_progressDialog* d) { d->KvxRelease(); }); }},
    {"Deleted", [](Host& host) { shownThen(host, [](kvx_progressDialog* d) { KVX_DELETE(d); }); }},
    {"WorkInProgressCancelled",
     [](Host& host) {
         kvx_workInProgress* d = KVXWORKINPROGRESS("WIP", host.window.data());
         d->KvxActivate();
         ASSERT_TRUE(waitUntil([d] { return QApplication::activeWindow() == d; }));
         d->cancel();
     }},
};

class ProgressGoes : public FocusTest, public testing::WithParamInterface<ProgressWay> {};

}  // namespace

// However the dialog goes, keys typed through the server then reach the
// line edit of the window it was over: run a few times, since the server's
// and the window manager's answers come in either order.
TEST_P(ProgressGoes, KeysReachTheWindowUnderneath) {
    const ProgressWay& way = GetParam();
    Host host;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window));
    int lost = 0;
    int rounds = 0;
    for (Rounds r(3, 6); r.next(); ++rounds) {
        ASSERT_TRUE(host.focused()) << "round " << r.round() << ": the host never had the keyboard";
        way.run(host);
        if (!host.takesKeys(QStringLiteral("key%1").arg(r.round()))) {
            ++lost;
            ADD_FAILURE() << "round " << r.round() << " (" << windowManager() << "): keys lost; Qt's active window "
                          << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className()
                                                           : "none")
                          << ", the server's focus " << serverFocus() << ", the host " << host.window->winId();
        }
        for (auto* d : host.window->findChildren<kvx_abstract005*>()) KVX_DELETE(d);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    RecordProperty("lost", lost);
    RecordProperty("rounds", rounds);
    std::printf("[ lost keys ] %s %s: %d of %d\n", way.name, windowManager().c_str(), lost, rounds);
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgressGoes, testing::ValuesIn(kProgressWays),
                         [](const testing::TestParamInfo<ProgressWay>& info) { return std::string(info.param.name); });
