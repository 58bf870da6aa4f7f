// The windows: window base, main, modal and child windows, the dialog.
// Tests that wait in a nested loop schedule their answer before they block (a
// polling timer acts once the window is awake) and arm a watchdog that closes
// everything after a few seconds and fails the test.
//
// The first case must run in a process whose application loop has never been
// marked as started (ctest runs each case in a process of its own).
#include "kvx/source/kvx-abstract005.h"
#include "kvx/source/kvx-abstractwin.h"
#include "kvx/source/kvx-childwindow.h"
#include "kvx/source/kvx-controls.h"
#include "kvx/source/kvx-dialog.h"
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-mainwindow.h"
#include "kvx/source/kvx-mdiarea.h"
#include "kvx/source/kvx-modalwindow.h"
#include "kvx/source/kvx-msginfo.h"
#include "kvx/source/kvx-widget.h"
#include "platform/runtime_error.h"
#include "tests/kvx/widget_test_support.h"
#include "tests/support/error_capture.h"
#include "tests/support/wait.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QResizeEvent>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using platform::Array;
using platform::Value;

namespace {

class Environment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char arg0[] = "kvx_windows_tests";
        static char* argv[] = {arg0, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        KVX_FRAMEWORK();
    }
};
const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new Environment);

using testsupport::ErrorCapture;

using kvxtest::platformWindowUp;
using kvxtest::serverCaughtUp;
using kvxtest::Watchdog;

// Runs fn once the window is awake (polled every 10 ms); gives up when the
// window is gone.
void whenAwake(kvx_abstractwin* window, std::function<void()> fn) {
    QPointer<QObject> target(window->qtObject());
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, target, window, fn] {
        if (target && !window->KvxIsWakeUp()) return;
        timer->stop();
        timer->deleteLater();
        if (target) fn();
    });
    timer->start();
}

Value block(std::function<void(const Array&)> fn) {
    return Value::block([fn](const Array& a) {
        fn(a);
        return Value();
    });
}

Value answering(const Value& answer) {
    return Value::block([answer](const Array&) { return answer; });
}

using testsupport::waitUntil;

// After QCoreApplication::exit outside the application's loop Qt refuses
// every nested loop until the application's loop runs: run it once.
void clearPendingQuit() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
}

class WindowTest : public testing::Test {
protected:
    void TearDown() override {
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parent()) windows << w;
        for (const QPointer<QWidget>& w : windows) delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// A window that exposes what the base keeps protected.
class ProbeWindow : public QMainWindow, public kvx_abstractwin {
public:
    ProbeWindow(kvx::ConstructKey key, QWidget* parent) : QMainWindow(parent), kvx_abstractwin(key) {}
    void setHelpOption(const Array& a) { aHelpOption = a; }
    bool hasPendingTimer() const { return !oKvxSsTimer.isNull(); }
};

ProbeWindow* probe(const QString& name) { return kvx::construct<ProbeWindow>(Value(name), kvx::ParentArg(0)); }

using WinFirst = WindowTest;
using WinMain = WindowTest;
using WinModal = WindowTest;
using WinDialog = WindowTest;
using WinChild = WindowTest;
using WinKeys = WindowTest;
using WinBase = WindowTest;
using WinCascade = WindowTest;
using WinQuit = WindowTest;

}  // namespace

// ---------------------------------------------------------------- first: no loop ever started

TEST_F(WinFirst, ModalWindowWithoutMainWindowRunsTheApplicationLoop) {
    ASSERT_FALSE(KVX_FRAMEWORK()->QAppExecIsRunning()) << "run this case in a process of its own";
    Watchdog dog;
    QPointer<kvx_modalWindow> w = KVXMODALWINDOW(Value("m"), kvx::ParentArg(0));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(w->kvxEventLoop(), nullptr);
    bool closedFirst = false;
    w->KvxOnClose(block([&](const Array&) { closedFirst = true; }));
    whenAwake(w, [&] { w->KvxRelease(); });
    // Qt ends the application's loop when its last window has closed.
    EXPECT_EQ(w->KvxActivate(), 0);
    EXPECT_TRUE(closedFirst);
    EXPECT_TRUE(KVX_FRAMEWORK()->QAppExecIsRunning());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(dog.fired());
}

// ---------------------------------------------------------------- main window

TEST_F(WinMain, OneMainWindowFoundByTheApplicationObject) {
    ErrorCapture capture;
    kvx_mainWindow* w = KVXMAINWINDOW(Value("main"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->KvxName(), "MAIN");
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(KVX_FRAMEWORK()->GetMainWindow(), w);
    EXPECT_TRUE(KVX_FRAMEWORK()->IsMainWindowDefined());
    EXPECT_TRUE(w->isDerivedFrom("kvx_abstractwin"));

    EXPECT_EQ(KVXMAINWINDOW(Value("second")), nullptr);
    ASSERT_EQ(capture.errors.size(), 1u);
    EXPECT_EQ(capture.errors[0].subCode, kvx::errcode::kMainWindowDefined);
    EXPECT_EQ(capture.errors[0].description, "KVXMAINWINDOW already defined");
    EXPECT_EQ(capture.errors[0].args.literal(), "{\"second\"}");

    delete w;
    EXPECT_FALSE(KVX_FRAMEWORK()->IsMainWindowDefined());
    kvx_mainWindow* again = KVXMAINWINDOW(Value("main"));
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(capture.errors.size(), 1u);
}

// The first activation waits in the application's loop and answers its exit
// code; a window closed there is already deleted when the loop returns.
TEST_F(WinMain, FirstActivationAnswersTheApplicationExitCode) {
    struct Case {
        const char* how;
        int expected;
        bool deleted;
    };
    const Case cases[] = {{"close", 0, true}, {"exit", 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Watchdog dog;
        QPointer<kvx_mainWindow> w = KVXMAINWINDOW(Value("main"));
        ASSERT_TRUE(w);
        int closeCalls = 0;
        w->KvxOnClose(block([&](const Array&) { ++closeCalls; }));
        const bool close = QByteArray(c.how) == "close";
        whenAwake(w, [&] {
            if (close)
                w->KvxRelease();
            else
                QCoreApplication::exit(c.expected);
        });
        EXPECT_EQ(w->KvxActivate(), c.expected);
        EXPECT_TRUE(KVX_FRAMEWORK()->QAppExecIsRunning());
        EXPECT_EQ(w.isNull(), c.deleted);
        EXPECT_EQ(closeCalls, close ? 1 : 0);
        if (w) {
            // Later activations only bring it forward and answer the code.
            EXPECT_EQ(w->KvxActivate(), c.expected);
            delete w;
        }
        EXPECT_FALSE(dog.fired());
    }
}

TEST_F(WinMain, CloseAllKeepsTheMainWindowAndClosesTheOtherWindows) {
    kvx_mainWindow* main = KVXMAINWINDOW(Value("main"));
    ASSERT_NE(main, nullptr);
    main->show();
    QPointer<kvx_childWindow> child = KVXCHILDWINDOW(Value("child"), main);
    QPointer<kvx_dialog> dialog = KVXDIALOG(Value("dlg"), main);
    QPointer<kvx_widget> panel = KVXWIDGET(Value("panel"), main);
    auto* plainDialog = new QDialog;
    QPointer<kvx_modalWindow> other = KVXMODALWINDOW(Value("other"), kvx::ParentArg(0));
    for (QWidget* w : std::initializer_list<QWidget*>{child, dialog, plainDialog, other}) w->show();
    panel->show();

    EXPECT_EQ(main->KvxCloseAll(), main);
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(child->isVisible());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(plainDialog->isVisible());
    EXPECT_FALSE(other && other->isVisible());
    EXPECT_TRUE(panel && panel->isVisible());
    delete plainDialog;
}

// ---------------------------------------------------------------- modal windows

TEST_F(WinModal, NestedModalWindowsReturnInOrderWithZero) {
    Watchdog dog;
    QStringList log;
    QPointer<kvx_mainWindow> main = KVXMAINWINDOW(Value("main"));
    ASSERT_TRUE(main);
    whenAwake(main, [&] {
        QPointer<kvx_modalWindow> a = KVXMODALWINDOW(Value("a"), main);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->windowModality(), Qt::WindowModal);
        EXPECT_NE(a->kvxEventLoop(), nullptr);
        whenAwake(a, [&] {
            // A second activation of an open modal window nests no loop.
            log << QStringLiteral("a again %1").arg(a->KvxActivate());
            QPointer<kvx_modalWindow> b = KVXMODALWINDOW(Value("b"), a);
            whenAwake(b, [&] {
                log << "b awake";
                b->KvxRelease();
            });
            log << QStringLiteral("b returned %1").arg(b->KvxActivate());
            EXPECT_TRUE(a);
            a->KvxRelease();
        });
        log << QStringLiteral("a returned %1").arg(a->KvxActivate());
        main->KvxRelease();
    });
    EXPECT_EQ(main->KvxActivate(), 0);
    const QStringList expected{"a again 0", "b awake", "b returned 0", "a returned 0"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(dog.fired());
}

TEST_F(WinModal, ModalityFollowsTheParent) {
    KVX_FRAMEWORK()->QAppExecIsRunning(Value("started"));
    kvx_widget* owner = KVXWIDGET(Value("owner"), kvx::ParentArg(0));
    kvx_modalWindow* withParent = KVXMODALWINDOW(Value("p"), owner);
    kvx_modalWindow* without = KVXMODALWINDOW(Value("n"), kvx::ParentArg(0));
    EXPECT_EQ(withParent->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(withParent->KvxHasParent());
    EXPECT_EQ(without->windowModality(), Qt::ApplicationModal);
    EXPECT_NE(without->kvxEventLoop(), nullptr);
    EXPECT_TRUE(without->testAttribute(Qt::WA_DeleteOnClose));
    delete without;
}

// Deleting a window while its own loop runs ends the loop with a defined
// answer; nothing touches the dead window (AddressSanitizer watches).
TEST_F(WinModal, WindowDeletedDuringItsLoop) {
    KVX_FRAMEWORK()->QAppExecIsRunning(Value("started"));
    kvx_widget* owner = KVXWIDGET(Value("owner"), kvx::ParentArg(0));
    struct Case {
        const char* kind;
        std::function<kvx_abstractwin*()> make;
    };
    const std::vector<Case> cases{
        {"modal", [] { return KVXMODALWINDOW(Value("w"), kvx::ParentArg(0)); }},
        {"child with loop", [owner] { return KVXCHILDWINASYNC(Value("w"), owner); }},
        {"modal dialog",
         [owner] {
             kvx_dialog* d = KVXDIALOG(Value("w"), owner);
             d->setModal(true);
             return d;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Watchdog dog;
        kvx_abstractwin* w = c.make();
        ASSERT_NE(w, nullptr);
        QPointer<QObject> guard(w->qtObject());
        whenAwake(w, [w] { delete w->qtObject(); });
        EXPECT_EQ(w->KvxActivate(), 0);
        EXPECT_TRUE(guard.isNull());
        EXPECT_FALSE(dog.fired());
    }
}

// A Resize handler run by the first show of a modal window deletes a sibling
// sub-window: the sibling goes once the show is over, not under Qt's show.
TEST_F(WinModal, HandlerDeletingASiblingDuringTheFirstShow) {
    KVX_FRAMEWORK()->QAppExecIsRunning(Value("started"));
    Watchdog dog;
    QPointer<kvx_modalWindow> w = KVXMODALWINDOW(Value("m"), kvx::ParentArg(0));
    ASSERT_TRUE(w);
    kvx_mdiArea* area = KVXMDIAREA(Value("area"), w.data());
    w->setCentralWidget(area);
    std::vector<QPointer<kvx_mdiSubWindow>> subs;
    for (const char* name : {"first", "second", "third"}) {
        subs.emplace_back(KVXMDISUBWINDOW(Value(name), area)->KvxSubWindowOf());
        subs.back()->setWidget(new QWidget);
    }
    int resizes = 0;
    ASSERT_TRUE(subs[0]->kvxBindEvent(QEvent::Resize, block([&](const Array&) {
        if (++resizes == 1)
            for (size_t i = 1; i < subs.size(); ++i) KVX_DELETE(subs[i].data());
    })));
    whenAwake(w, [&] { w->close(); });
    EXPECT_EQ(w->KvxActivate(), 0);
    EXPECT_GE(resizes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    for (const auto& s : subs) EXPECT_TRUE(s.isNull());
    EXPECT_FALSE(dog.fired());
}

// The close from inside a callback: the caller continues right after the
// window closed and its pointer is null once Qt has deleted it.
TEST_F(WinModal, CallerPointerIsNullAfterTheLoop) {
    KVX_FRAMEWORK()->QAppExecIsRunning(Value("started"));
    Watchdog dog;
    QPointer<kvx_modalWindow> w = KVXMODALWINDOW(Value("m"), kvx::ParentArg(0));
    ASSERT_TRUE(w);
    bool closeRan = false;
    w->KvxOnClose(answering(Value(false)));  // cannot refuse
    w->KvxOnClose(block([&](const Array& a) {
        closeRan = a.empty();
    }));
    whenAwake(w, [&] { w->close(); });
    EXPECT_EQ(w->KvxActivate(), 0);
    EXPECT_TRUE(closeRan);
    EXPECT_TRUE(!w || !w->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(dog.fired());
}

// ---------------------------------------------------------------- child windows

TEST_F(WinChild, ChildWindowsNeedAParent) {
    ErrorCapture capture;
    EXPECT_EQ(KVXCHILDWINDOW(Value("c"), kvx::ParentArg(0)), nullptr);
    EXPECT_EQ(KVXCHILDWINASYNC(Value("d"), kvx::ParentArg(0)), nullptr);
    ASSERT_EQ(capture.errors.size(), 2u);
    for (const auto& e : capture.errors) {
        EXPECT_EQ(e.subCode, kvx::errcode::kChildWindowNeedsParent);
        EXPECT_EQ(e.description, "KVXCHILDWINDOW requires parent");
    }
    EXPECT_EQ(capture.errors[0].args.literal(), "{\"C\"}");
    EXPECT_EQ(capture.errors[1].args.literal(), "{\"D\"}");

    kvx_widget* owner = KVXWIDGET(Value("owner"), kvx::ParentArg(0));
    // An open object scope is a parent.
    kvx::ObjectScope scope(owner);
    kvx_childWindow* c = KVXCHILDWINDOW(Value("c"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parent(), owner);
    EXPECT_FALSE(c->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(c->windowModality(), Qt::NonModal);
    EXPECT_EQ(c->KvxActivate(), 0);
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(capture.errors.size(), 2u);
}

// The child window with its own loop makes its caller wait while the other
// windows keep working.
TEST_F(WinChild, ChildWithOwnLoopWaitsWithoutBlocking) {
    Watchdog dog;
    kvx_childWindow* owner = nullptr;
    kvx_widget* root = KVXWIDGET(Value("root"), kvx::ParentArg(0));
    root->show();
    owner = KVXCHILDWINDOW(Value("owner"), root);
    owner->show();
    int ownerKeys = 0;
    owner->KvxSetFunctionKey(Qt::Key_F3, 0, block([&](const Array&) { ++ownerKeys; }));
    ASSERT_TRUE(waitUntil([&] { return owner->KvxIsWakeUp(); }));

    QPointer<kvx_childWinAsync> w = KVXCHILDWINASYNC(Value("async"), owner);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowModality(), Qt::NonModal);
    whenAwake(w, [&] {
        QTest::keyClick(owner, Qt::Key_F3);
        w->KvxRelease();
    });
    EXPECT_EQ(w->KvxActivate(), 0);
    EXPECT_EQ(ownerKeys, 1);
    ASSERT_TRUE(w);  // not deleted on close: hidden until its parent goes
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->kvxEventLoop(), nullptr);
    EXPECT_EQ(w->KvxActivate(), 0);  // closed: answers at once
    EXPECT_FALSE(dog.fired());
}

// ---------------------------------------------------------------- dialog

TEST_F(WinDialog, ModalDialogAnswersAndRunsTheRightCallback) {
    struct Case {
        const char* how;
        int expected;
        bool finished;
        bool closed;
    };
    const Case cases[] = {
        {"accept", 1, true, false}, {"reject", 0, true, false}, {"done 5", 5, true, false}, {"title bar", 0, false, true}};
    kvx_widget* owner = KVXWIDGET(Value("owner"), kvx::ParentArg(0));
    owner->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Watchdog dog;
        QStringList log;
        QPointer<kvx_dialog> d = KVXDIALOG(Value("dlg"), owner);
        ASSERT_TRUE(d);
        d->setModal(true);
        EXPECT_FALSE(d->testAttribute(Qt::WA_DeleteOnClose));
        d->KvxOnFinished(block([&](const Array& a) { log << QStringLiteral("finished %1").arg(a.at(0).toInt()); }));
        d->KvxOnClose(block([&](const Array&) { log << "close"; }));
        const QString how = c.how;
        whenAwake(d, [&] {
            if (how == "accept")
                log << QStringLiteral("accept %1").arg(d->KvxAccept());
            else if (how == "reject")
                log << QStringLiteral("reject %1").arg(d->KvxReject());
            else if (how == "done 5")
                d->done(5);
            else
                d->close();
        });
        const int answer = d->KvxActivate();
        log << "returned";
        EXPECT_EQ(answer, c.expected);
        QStringList expected;
        if (c.finished) expected.push_back(QStringLiteral("finished %1").arg(c.expected));
        if (how == "accept") expected.push_back("accept 1");
        if (how == "reject") expected.push_back("reject 0");
        if (c.closed) expected.push_back("close");
        expected.push_back("returned");
        EXPECT_EQ(log, expected);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->parent(), nullptr);  // belongs to the caller now
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(d->KvxOnFinished().isNil());
        EXPECT_TRUE(d->KvxOnClose().isNil());
        EXPECT_EQ(d->KvxActivate(), c.expected);  // later calls answer the code
        delete d;
        EXPECT_FALSE(dog.fired());
    }
}

TEST_F(WinDialog, ModelessDialogAnswersAtOnce) {
    kvx_dialog* d = KVXDIALOG(Value("dlg"), kvx::ParentArg(0));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->KvxActivate(), 0);
    EXPECT_TRUE(d->isVisible());
    int finished = -1;
    d->KvxOnFinished(block([&](const Array& a) { finished = static_cast<int>(a.at(0).toInt()); }));
    ASSERT_TRUE(waitUntil([&] { return d->KvxIsWakeUp(); }));
    EXPECT_EQ(d->KvxAccept(), 1);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(d->isVisible());
}

// Finishing a dialog closes its child windows first.
TEST_F(WinDialog, FinishingClosesTheChildWindows) {
    kvx_dialog* d = KVXDIALOG(Value("dlg"), kvx::ParentArg(0));
    d->show();
    kvx_childWindow* c = KVXCHILDWINDOW(Value("c"), d);
    c->show();
    QStringList log;
    c->KvxOnClose(block([&](const Array&) { log << "child"; }));
    d->KvxOnFinished(block([&](const Array&) { log << "dialog"; }));
    ASSERT_TRUE(waitUntil([&] { return d->KvxIsWakeUp() && c->KvxIsWakeUp(); }));
    d->KvxReject();
    EXPECT_EQ(log, (QStringList{"child", "dialog"}));
    EXPECT_FALSE(c->isVisible());
}

// ---------------------------------------------------------------- close cascade

TEST_F(WinCascade, ChildWindowsFirstLastFirstThenOwnCallback) {
    ProbeWindow* w = probe("top");
    QStringList log;
    const auto logger = [&log](const QString& s) { return block([&log, s](const Array&) { log << s; }); };
    kvx_childWindow* c1 = KVXCHILDWINDOW(Value("c1"), w);
    kvx_dialog* d2 = KVXDIALOG(Value("d2"), w);
    kvx_widget* x3 = KVXWIDGET(Value("x3"), w);
    kvx_widget* y = KVXWIDGET(Value("y"), x3);
    kvx_childWindow* c4 = KVXCHILDWINDOW(Value("c4"), w);
    kvx_childWindow* g = KVXCHILDWINDOW(Value("g"), c1);  // grandchild window
    c1->KvxOnClose(logger("c1"));
    d2->KvxOnClose(logger("d2"));
    c4->KvxOnClose(logger("c4"));
    g->KvxOnClose(logger("g"));
    w->KvxOnClose(answering(Value(false)));
    w->KvxOnClose(block([&](const Array&) {
        log << "top";
        // The children were dismantled before the window's own callback.
        EXPECT_TRUE(y->KvxOnHoverEnter().isNil());
        EXPECT_TRUE(x3->KvxOnHoverEnter().isNil());
    }));
    x3->KvxOnHoverEnter(logger("x3 hover"));
    y->KvxOnHoverEnter(logger("y hover"));
    for (QWidget* win : std::initializer_list<QWidget*>{w, c1, d2, c4, g}) win->show();
    ASSERT_TRUE(waitUntil([&] {
        return w->KvxIsWakeUp() && c1->KvxIsWakeUp() && d2->KvxIsWakeUp() && c4->KvxIsWakeUp() && g->KvxIsWakeUp();
    }));
    // The close callback answering false does not keep the window open.
    w->KvxRelease();
    EXPECT_EQ(log, (QStringList{"c4", "d2", "g", "c1", "top"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(c1->isVisible());
    EXPECT_TRUE(w->KvxOnClose().isNil());
    EXPECT_TRUE(c4->KvxOnClose().isNil());
    // No bindings left: a close callback set now never runs.
    w->KvxOnClose(logger("again"));
    w->show();
    w->close();
    EXPECT_EQ(log.back(), "top");
}

// ---------------------------------------------------------------- window base

TEST_F(WinBase, WakeUpRunsActivateThenActivatePostOnTheNextPass) {
    ProbeWindow* w = probe("w");
    QStringList log;
    w->KvxOnActivate(block([&](const Array& a) {
        log << QStringLiteral("activate awake=%1 args=%2").arg(w->KvxIsWakeUp()).arg(a.size());
    }));
    w->KvxOnActivatePost(block([&](const Array& a) { log << QStringLiteral("post args=%1").arg(a.size()); }));
    w->KvxOnSize(block([&](const Array&) { log << "size"; }));
    // Before the wake-up no other callback runs.
    QResizeEvent early(QSize(10, 10), QSize(5, 5));
    QCoreApplication::sendEvent(w, &early);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(w->KvxActivate(), 0);
    ASSERT_TRUE(waitUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (QStringList{"activate awake=0 args=0", "post args=0"}));
    EXPECT_FALSE(w->hasPendingTimer());
    QResizeEvent later(QSize(20, 20), QSize(10, 10));
    QCoreApplication::sendEvent(w, &later);
    EXPECT_EQ(log.back(), "size");

    ProbeWindow* plain = probe("plain");
    ASSERT_TRUE(waitUntil([&] { return plain->KvxIsWakeUp(); }));
    EXPECT_FALSE(plain->hasPendingTimer());  // no activate-post: no second timer
}

// The platform may shift a window that is not shown yet by its frame margin.
bool nearPoint(const QPoint& a, const QPoint& b) { return (a - b).manhattanLength() <= 4; }

TEST_F(WinBase, CentringAndAccessors) {
    ProbeWindow* w = probe("w");
    const int fw = KVX_FRAMEWORK()->DesktopFreeWidth();
    const int fh = KVX_FRAMEWORK()->DesktopFreeHeight();
    w->resize(fw * 2, fh * 2);
    EXPECT_TRUE(w->KvxCenterWindow());
    EXPECT_TRUE(nearPoint(w->pos(), QPoint((fw - w->frameGeometry().width()) / 2, (fh - w->frameGeometry().height()) / 2)))
        << w->pos().x() << "," << w->pos().y();
    EXPECT_LT(w->pos().x(), 0);
    EXPECT_LT(w->pos().y(), 0);

    ProbeWindow* c = probe("c");
    c->resize(101, 51);
    EXPECT_TRUE(c->KvxCentered(true));
    EXPECT_TRUE(c->KvxCentered());
    ASSERT_TRUE(waitUntil([&] { return c->KvxIsWakeUp(); }));
    EXPECT_TRUE(nearPoint(c->pos(), QPoint((fw - c->frameGeometry().width()) / 2, (fh - c->frameGeometry().height()) / 2)))
        << c->pos().x() << "," << c->pos().y();

    EXPECT_EQ(w->KvxCaption("Title"), "Title");
    EXPECT_EQ(w->windowTitle(), "Title");
    const Value cb = answering(Value(true));
    EXPECT_EQ(w->KvxOnMaximize(cb), cb);
    EXPECT_EQ(w->KvxOnMaximize(Value(3)), cb);  // wrong kind: unchanged
    EXPECT_TRUE(w->KvxOnMaximize(Value()).isNil());
    w->KvxShow();
    EXPECT_TRUE(w->isVisible());
    w->KvxHide();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(WinBase, WindowStateCallbacks) {
    ProbeWindow* w = probe("w");
    QStringList log;
    w->KvxOnMaximize(block([&](const Array& a) { log << QStringLiteral("max %1").arg(a.size()); }));
    w->setWindowState(Qt::WindowMaximized);  // not awake yet: nothing
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(waitUntil([&] { return w->KvxIsWakeUp(); }));
    w->setWindowState(Qt::WindowNoState);
    w->setWindowState(Qt::WindowMinimized);  // no minimize callback: nothing
    EXPECT_TRUE(log.empty());
    w->setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(log, (QStringList{"max 1"}));
    w->KvxOnMinimize(block([&](const Array&) { log << "min"; }));
    w->setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(log.back(), "min");
}

// ---------------------------------------------------------------- keys

TEST_F(WinKeys, FunctionKeyTableMaintenance) {
    ProbeWindow* w = probe("w");
    const Value a = answering(Value(1));
    const Value b = answering(Value(2));
    EXPECT_TRUE(w->KvxSetFunctionKey(Qt::Key_F2, 0, a).isNil());
    EXPECT_EQ(w->KvxSetFunctionKey(Qt::Key_F2, 0, b), a);  // replaced
    EXPECT_EQ(w->KvxSetFunctionKey(Qt::Key_F2, 0), b);     // two arguments: unchanged
    EXPECT_EQ(w->KvxSetFunctionKey(Qt::Key_F2, 0, Value(5)), b);
    EXPECT_EQ(w->KvxSetFunctionKey(Qt::Key_F2, 0), b);
    EXPECT_EQ(w->KvxSetFunctionKey(Qt::Key_F2, 0, Value()), b);  // removed
    EXPECT_TRUE(w->KvxSetFunctionKey(Qt::Key_F2, 0).isNil());
    w->KvxSetFunctionKey(Qt::Key_F3, 0, a);
    w->KvxSetFunctionKey(Qt::Key_F4, Qt::ControlModifier, b);
    EXPECT_TRUE(w->KvxClearFunctionKey(Qt::Key_F3, 0));
    EXPECT_TRUE(w->KvxSetFunctionKey(Qt::Key_F3, 0).isNil());
    EXPECT_TRUE(w->KvxClearFunctionKey(Qt::Key_F9, 0));  // no match: nothing
    EXPECT_EQ(w->KvxSetFunctionKey(Qt::Key_F4, Qt::ControlModifier), b);
    EXPECT_TRUE(w->KvxClearFunctionKey());
    EXPECT_TRUE(w->KvxSetFunctionKey(Qt::Key_F4, Qt::ControlModifier).isNil());
}

// Key presses that reach the window, from itself or passed up by its focused
// child, run the entry with equal key and modifiers once the window is awake.
TEST_F(WinKeys, FunctionKeysAndTheHelpKey) {
    ProbeWindow* w = probe("w");
    auto* edit = new QLineEdit(w);
    w->setCentralWidget(edit);
    QStringList log;
    w->KvxSetFunctionKey(Qt::Key_F2, 0, block([&](const Array& a) {
        log << QStringLiteral("F2 %1").arg(a.size() == 1 && a[0].object() == static_cast<platform::Object*>(w));
    }));
    w->KvxSetFunctionKey(Qt::Key_F1, 0, block([&](const Array&) { log << "F1"; }));
    QTest::keyClick(w, Qt::Key_F2);  // not awake yet
    EXPECT_TRUE(log.empty());
    w->KvxActivate();
    ASSERT_TRUE(waitUntil([&] { return w->KvxIsWakeUp(); }));
    edit->setFocus();

    struct Case {
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Array help;
        const char* expected;
    };
    const Case cases[] = {
        {w, Qt::Key_F2, Qt::NoModifier, {}, "F2 1"},
        {edit, Qt::Key_F2, Qt::NoModifier, {}, "F2 1"},   // passed up by the child
        {w, Qt::Key_F2, Qt::ControlModifier, {}, ""},     // other modifiers
        {w, Qt::Key_F1, Qt::NoModifier, {Value(int(Qt::Key_F1)), Value(0), Value("ctx")}, ""},  // help key
        {w, Qt::Key_F1, Qt::NoModifier, {Value(int(Qt::Key_F1)), Value(0)}, "F1"},            // two elements
        {w, Qt::Key_F1, Qt::NoModifier, {Value(int(Qt::Key_F1)), Value(0), Value("c"), Value(1)}, "F1"},
    };
    for (const Case& c : cases) {
        log.clear();
        w->setHelpOption(c.help);
        QTest::keyClick(c.target, c.key, c.modifiers);
        EXPECT_EQ(log.empty() ? QString() : log.front(), QString(c.expected)) << c.key << " " << int(c.modifiers);
        EXPECT_LE(log.size(), 1u);
    }
}

// ---------------------------------------------------------------- quit requests

// Qt refuses every nested loop after a quit outside the application's loop;
// a window opened then still waits for its answer.
TEST_F(WinQuit, WindowsOpenedAfterAQuitStillWait) {
    KVX_FRAMEWORK()->QAppExecIsRunning(Value("started"));
    QCoreApplication::exit(0);
    {
        Watchdog dog;
        bool answered = false;
        kvx_modalWindow* m = KVXMODALWINDOW(Value("m"), kvx::ParentArg(0));
        whenAwake(m, [&] {
            answered = true;
            m->KvxRelease();
        });
        EXPECT_EQ(m->KvxActivate(), 0);
        EXPECT_TRUE(answered);
        EXPECT_FALSE(dog.fired());
    }
    {
        Watchdog dog;
        QPointer<kvx_dialog> d = KVXDIALOG(Value("d"), kvx::ParentArg(0));
        d->setModal(true);
        whenAwake(d, [&] { d->KvxAccept(); });
        EXPECT_EQ(d->KvxActivate(), 1);
        EXPECT_FALSE(d->isVisible());
        EXPECT_FALSE(dog.fired());
    }
    clearPendingQuit();
}

// A quit while a modal window waits inside the main window's loop ends the
// program in order: the modal activation returns, a window opened afterwards
// (an error box) still waits for its answer, then the main loop ends.
TEST_F(WinQuit, QuitDuringANestedLoopEndsInOrder) {
    Watchdog dog;
    QStringList log;
    QPointer<kvx_mainWindow> main = KVXMAINWINDOW(Value("main"));
    whenAwake(main, [&] {
        QPointer<kvx_modalWindow> a = KVXMODALWINDOW(Value("a"), main);
        whenAwake(a, [] { QCoreApplication::exit(3); });
        log << QStringLiteral("a returned %1").arg(a->KvxActivate());
        QPointer<kvx_modalWindow> box = KVXMODALWINDOW(Value("box"), main);
        whenAwake(box, [&] {
            log << "box answered";
            box->KvxRelease();
        });
        log << QStringLiteral("box returned %1").arg(box->KvxActivate());
    });
    const int code = main->KvxActivate();
    log << QStringLiteral("main returned %1").arg(code);
    EXPECT_EQ(log, (QStringList{"a returned 3", "box answered", "box returned 0", "main returned 3"}));
    EXPECT_FALSE(dog.fired());
}

// ---------------------------------------------------------------- handlers of the first show

namespace {

// How a case shows the window: its activation, KvxShow, or its activation
// from a framework callback (a button's) that then shows a box.
enum class ShowWay { Activate, KvxShow, ActivateInACallback };

struct ShowCase {
    std::string name;
    // The window under test, under the host window; the main window kind
    // makes the main window itself (the host is then a plain window).
    std::function<kvx_qobj*(QWidget* host)> make;
    std::function<void(kvx_qobj*)> act;
    ShowWay way;
    bool main;
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

// Shows `w` the case's way; answers the activation's code (0 for a show
// without one, and for a progress dialog's true).
int showTheCaseWay(kvx_qobj* w, ShowWay way) {
    auto* window = dynamic_cast<kvx_abstractwin*>(w);
    if (way == ShowWay::KvxShow && window) {
        window->KvxShow();
        return 0;
    }
    if (window) return window->KvxActivate();
    if (auto* progress = dynamic_cast<kvx_abstract005*>(w)) return progress->KvxActivate() ? 0 : -1;
    return -1;
}

std::vector<ShowCase> showCases() {
    struct Kind {
        const char* name;
        std::function<kvx_qobj*(QWidget*)> make;
        bool window;
        bool main;
    };
    const Kind kinds[] = {
        {"Modal", [](QWidget* host) -> kvx_qobj* { return KVXMODALWINDOW(Value("w"), host); }, true, false},
        {"OwnLoopNotModal", [](QWidget* host) -> kvx_qobj* { return KVXCHILDWINASYNC(Value("w"), host); }, true, false},
        {"Child", [](QWidget* host) -> kvx_qobj* { return KVXCHILDWINDOW(Value("w"), host); }, true, false},
        {"ModelessDialog", [](QWidget* host) -> kvx_qobj* { return KVXDIALOG(Value("w"), host); }, true, false},
        {"Main", [](QWidget*) -> kvx_qobj* { return KVXMAINWINDOW(Value("w")); }, true, true},
        {"Progress", [](QWidget* host) -> kvx_qobj* { return KVXPROGRESSDIALOG(Value("w"), host); }, false, false},
    };
    const std::vector<std::pair<const char*, std::function<void(kvx_qobj*)>>> actions{
        {"Hidden", [](kvx_qobj* w) { w->qtWidget()->hide(); }},
        {"Closed", [](kvx_qobj* w) { w->qtWidget()->close(); }},
        {"Deleted", [](kvx_qobj* w) { KVX_DELETE(w->qtObject()); }},
    };
    const std::pair<const char*, ShowWay> ways[] = {
        {"", ShowWay::Activate}, {"ByKvxShow", ShowWay::KvxShow}, {"InACallback", ShowWay::ActivateInACallback}};
    std::vector<ShowCase> cases;
    for (const Kind& k : kinds)
        for (const auto& a : actions)
            for (const auto& way : ways) {
                if (way.second == ShowWay::KvxShow && !k.window) continue;
                cases.push_back({std::string(k.name) + a.first + way.first, k.make, a.second, way.second, k.main});
            }
    return cases;
}

// Presses Ok on the first message box that comes up.
void answerTheBoxWhenUp() {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            poll->stop();
            poll->deleteLater();
            box->button(QMessageBox::Ok)->click();
            return;
        }
    });
    poll->start(10);
}

class WinShow : public WindowTest, public testing::WithParamInterface<ShowCase> {};

}  // namespace

// Whatever a handler of a window's first show does to it (hide, close,
// delete), the handler runs once, the show returns with the window down (also
// when a deletion waits for the callback that showed it), no platform window
// stays up for it, the focus is where it was and the host window takes a
// click.
TEST_P(WinShow, HandlerOfTheFirstShowHidesClosesOrDeletesTheWindow) {
    const ShowCase& c = GetParam();
    // Longer than the waits below: it fires only for a show that waits.
    Watchdog dog(10000);
    QPointer<QMainWindow> host;
    if (c.main)
        host = new QMainWindow;
    else
        host = KVXMAINWINDOW(Value("main"));
    ASSERT_TRUE(host);
    auto* central = new QWidget(host);
    auto* edit = new QLineEdit(central);
    auto* button = new QPushButton(QStringLiteral("Click"), central);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(edit);
    layout->addWidget(button);
    host->setCentralWidget(central);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));

    kvx_qobj* w = c.make(host);
    ASSERT_NE(w, nullptr);
    QPointer<QWidget> widget = w->qtWidget();
    const WId id = widget->winId();
    int shows = 0;
    ASSERT_TRUE(w->kvxBindEvent(QEvent::Show, Value::block([&shows, w, act = c.act](const Array&) {
                                    if (++shows == 1) act(w);
                                    return Value(false);
                                })));
    int code = -1;
    bool upOnReturn = true;
    const auto showAndLook = [&] {
        code = showTheCaseWay(w, c.way);
        serverCaughtUp();
        upOnReturn = (widget && widget->isVisible()) || platformWindowUp(id, widget ? widget->windowHandle() : nullptr);
    };
    if (c.way == ShowWay::ActivateInACallback) {
        host->activateWindow();
        edit->setFocus();
        ASSERT_TRUE(waitUntil([edit] { return QApplication::focusWidget() == edit; }));
        kvx_pushButton* trigger = KVXPUSHBUTTON(Value("trigger"), central);
        // A module's handler: the window, then a box.
        const Value handler = block([&](const Array&) {
            showAndLook();
            answerTheBoxWhenUp();
            MSGINFO(Value("after the window"));
        });
        ASSERT_TRUE(trigger->kvxBindSignal(QStringLiteral("clicked(bool)"), handler));
        trigger->click();
        // Before any other window shows (a new window takes the activation).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(waitUntil([edit] { return QApplication::focusWidget() == edit; })) << "the focus is lost";
    } else {
        showAndLook();
    }
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(dog.fired()) << "the activation waited for a window that was gone";
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(upOnReturn) << "the window is still up when its show returns";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    serverCaughtUp();
    EXPECT_FALSE(widget && widget->isVisible());
    EXPECT_FALSE(platformWindowUp(id, widget ? widget->windowHandle() : nullptr)) << "an empty window stays up";

    ASSERT_TRUE(host);
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(host, button->rect().center()));
    EXPECT_TRUE(waitUntil([&clicks] { return clicks == 1; })) << "the host window takes no input";
}

INSTANTIATE_TEST_SUITE_P(Kinds, WinShow, testing::ValuesIn(showCases()),
                         [](const testing::TestParamInfo<ShowCase>& info) { return info.param.name; });
