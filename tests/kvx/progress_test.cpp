// Progress dialogs and the event pump: the work-in-progress dialog shows at
// once, its busy bar advances, cancel and close stop its timer and a later
// activation starts a new one; a Show handler's hide holds whatever showed the
// dialog; the pump over controlled clocks.
#include "kvx/source/kvx-abstract005.h"
#include "kvx/source/kvx-controls.h"
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-nofreeze.h"
#include "kvx/source/kvx-widget.h"
#include "platform/date.h"
#include "tests/kvx/widget_test_support.h"
#include "tests/support/error_capture.h"

#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using platform::Array;
using platform::Value;
using testsupport::ErrorCapture;

namespace {

const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_progress_tests"));

using kvxtest::waitUntil;

class ProgressTest : public testing::Test {
protected:
    void TearDown() override {
        platform::setClock({});
        kvx::setMonotonicClock({});
        kvxtest::deleteTopLevelWidgets();
    }
};

QList<QPushButton*> visibleButtons(QWidget* dialog) {
    QList<QPushButton*> shown;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible()) shown << b;
    return shown;
}

}  // namespace

// ---------------------------------------------------------------- dialogs

TEST_F(ProgressTest, WorkInProgressShowsAtOnceAdvancesAndStopsOnCancel) {
    QMainWindow window;
    window.show();
    kvx_workInProgress* wip = KVXWORKINPROGRESS("WIP", &window);
    ASSERT_NE(wip, nullptr);
    EXPECT_EQ(wip->windowModality(), Qt::WindowModal);
    EXPECT_EQ(wip->minimumDuration(), 0);
    kvx_progressBar* bar = wip->kvxBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->objectName(), "WIP");
    EXPECT_EQ(bar->parentWidget(), wip);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);

    struct Round {
        const char* what;
        std::function<void(kvx_workInProgress*)> stop;
        bool byCancel;
    };
    const Round rounds[] = {
        {"cancel button",
         [](kvx_workInProgress* d) {
             QList<QPushButton*> buttons = visibleButtons(d);
             ASSERT_EQ(buttons.size(), 1);
             QTest::mouseClick(buttons[0], Qt::LeftButton);
         },
         true},
        {"second activation, released", [](kvx_workInProgress* d) { d->KvxRelease(); }, false},
        {"third activation, closed", [](kvx_workInProgress* d) { d->close(); }, false},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.what);
        EXPECT_TRUE(wip->KvxActivate());
        EXPECT_TRUE(wip->isVisible());  // at once, not after a minimum duration
        ASSERT_NE(wip->kvxTimer(), nullptr);
        EXPECT_TRUE(wip->kvxTimer()->isActive());
        EXPECT_EQ(wip->kvxTimer()->interval(), 500);
        const int start = wip->value();
        ASSERT_TRUE(waitUntil([&] { return wip->value() >= start + 2; }));
        EXPECT_EQ(bar->value(), wip->value());

        QPointer<QTimer> timer = wip->kvxTimer();
        r.stop(wip);
        ASSERT_TRUE(waitUntil([&] { return !wip->isVisible(); }));
        EXPECT_EQ(wip->kvxTimer(), nullptr);
        if (r.byCancel) {
            EXPECT_TRUE(wip->KvxCancelled());
        }
        // The stopped timer is gone, so nothing can move the bar any more.
        EXPECT_FALSE(timer && timer->isActive());
        EXPECT_TRUE(waitUntil([&] { return timer.isNull(); }));
    }
}

// The destroyer ends the animation: the busy bar stops and its timer goes.
TEST_F(ProgressTest, WorkInProgressDestroyerEndsTheAnimation) {
    kvx_workInProgress* wip = KVXWORKINPROGRESS("WIP", 0);
    wip->KvxActivate();
    QPointer<QTimer> timer = wip->kvxTimer();
    ASSERT_TRUE(timer && timer->isActive());
    wip->KvxDestroyer();
    ASSERT_TRUE(waitUntil([&] { return timer.isNull(); }));
}

TEST_F(ProgressTest, ProgressDialogCaptionIconAndHiddenCancel) {
    QMainWindow window;
    window.show();
    kvx_progressDialog* dialog = KVXPROGRESSDIALOG("PROG", &window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->KvxCaption("Copying"), "Copying");
    EXPECT_EQ(dialog->windowTitle(), "Copying");
    EXPECT_FALSE(dialog->KvxSetIcon(":/kvxres/KVX16").isNull());
    EXPECT_FALSE(dialog->windowIcon().isNull());

    dialog->setRange(0, 10);
    EXPECT_TRUE(dialog->KvxActivate());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(visibleButtons(dialog).size(), 1);
    EXPECT_TRUE(dialog->KvxHideCancel());
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleButtons(dialog).isEmpty());
    dialog->setValue(4);
    EXPECT_FALSE(dialog->KvxCancelled());
    dialog->cancel();
    EXPECT_TRUE(dialog->KvxCancelled());
    dialog->KvxRelease();
    EXPECT_FALSE(dialog->isVisible());
}

// setValue pumps events while the dialog is window-modal; a callback run by
// that pump deletes the dialog: it is still there when setValue returns and
// goes right after.
TEST_F(ProgressTest, ADialogDeletedByACallbackOfItsOwnPumpOutlivesSetValue) {
    QMainWindow window;
    window.show();
    QPointer<kvx_progressDialog> dialog = KVXPROGRESSDIALOG("PROGRESS", &window);
    ASSERT_TRUE(dialog);
    dialog->setRange(0, 3);
    dialog->setMinimumDuration(0);
    EXPECT_TRUE(dialog->KvxActivate());
    dialog->setValue(1);
    ASSERT_TRUE(dialog->isVisible());
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        KVX_DELETE(dialog.data());
    });
    dialog->setValue(3);  // the last step: Qt resets the dialog after pumping
    EXPECT_TRUE(ran);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

// Qt's own setValue (reached past the framework's, as a signal connected to
// it or a call through the Qt class reaches it) pumps events; plain Qt code
// run by that pump (a timer that is no framework callback) deletes the
// dialog, or the window that owns it: either goes once Qt's call is over,
// never under it (AddressSanitizer and valgrind watch).
TEST_F(ProgressTest, ADeletionAskedInsideQtsOwnSetValueWaitsForItsReturn) {
    const std::pair<const char*, bool> cases[] = {{"the dialog", false}, {"its owner", true}};
    for (const auto& [what, owner] : cases) {
        SCOPED_TRACE(what);
        QMainWindow window;
        window.show();
        kvx_widget* holder = KVXWIDGET("HOLDER", &window);
        QPointer<kvx_progressDialog> dialog = KVXPROGRESSDIALOG("PROGRESS", holder);
        ASSERT_TRUE(dialog);
        QPointer<QObject> doomed = owner ? static_cast<QObject*>(holder) : dialog.data();
        dialog->setRange(0, 3);
        dialog->setMinimumDuration(0);
        auto* qt = static_cast<QProgressDialog*>(dialog.data());
        qt->setValue(1);
        ASSERT_TRUE(dialog->isVisible());
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            KVX_DELETE(doomed.data());
        });
        qt->setValue(3);  // the last step: Qt resets the dialog after pumping
        EXPECT_TRUE(ran);
        EXPECT_TRUE(kvx::deletionPending(doomed));
        EXPECT_TRUE(waitUntil([&] { return doomed.isNull() && dialog.isNull(); }));
    }
}

// ---------------------------------------------------------------- shows by Qt

namespace {

// Reports progress from a thread of its own.
class Worker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void progressed(int value);
};

// A way the dialog comes up: by Qt's own timer or value, or by the
// framework.
struct QtShowCase {
    const char* name;
    std::function<kvx_abstract005*(QWidget* host)> make;
    std::function<void(kvx_abstract005*)> show;
};

void PrintTo(const QtShowCase& c, std::ostream* os) { *os << c.name; }

kvx_abstract005* progressDialog(QWidget* host) {
    kvx_progressDialog* d = KVXPROGRESSDIALOG("PROGRESS", host);
    if (d) d->setRange(0, 10);
    return d;
}

const QtShowCase kQtShowCases[] = {
    {"QtTimerAfterSetValueZero", progressDialog,
     [](kvx_abstract005* d) {
         d->setMinimumDuration(100);
         d->setValue(0);
     }},
    {"QtSetValuePastTheMinimumDuration", progressDialog,
     [](kvx_abstract005* d) {
         d->setMinimumDuration(0);
         static_cast<QProgressDialog*>(d)->setValue(5);
     }},
    {"FrameworkSetValuePastTheMinimumDuration", progressDialog,
     [](kvx_abstract005* d) {
         d->setMinimumDuration(0);
         d->setValue(5);
     }},
    {"WorkerSignal", progressDialog,
     [](kvx_abstract005* d) {
         d->setMinimumDuration(0);
         auto* worker = new Worker(d->parentWidget());
         QObject::connect(worker, &Worker::progressed, d, &QProgressDialog::setValue);
         std::unique_ptr<QThread> thread(QThread::create([worker] { emit worker->progressed(5); }));
         thread->start();
         thread->wait();
     }},
    // Shown by its activation, then its timer would move the bar.
    {"WorkInProgressTimer", [](QWidget* host) -> kvx_abstract005* { return KVXWORKINPROGRESS("WIP", host); },
     [](kvx_abstract005* d) { d->KvxActivate(); }},
};

class ShownByQt : public ProgressTest, public testing::WithParamInterface<QtShowCase> {};

}  // namespace

// A handler of the dialog's show hides it: however it came up, it is down,
// its platform window is unmapped, the window under it takes a real click,
// and nothing of the framework shows it again.
TEST_P(ShownByQt, AShowHandlersHideLeavesNothingUp) {
    const QtShowCase& c = GetParam();
    QMainWindow host;
    auto* central = new QWidget(&host);
    auto* button = new QPushButton(QStringLiteral("Click"), central);
    (new QVBoxLayout(central))->addWidget(button);
    host.setCentralWidget(central);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    kvx_abstract005* dialog = c.make(&host);
    ASSERT_NE(dialog, nullptr);
    const WId id = dialog->winId();
    int shows = 0;
    ASSERT_TRUE(dialog->kvxBindEvent(QEvent::Show, Value::block([&shows, dialog](const Array&) {
                                         ++shows;
                                         dialog->hide();
                                         return Value(false);
                                     })));
    c.show(dialog);
    ASSERT_TRUE(waitUntil([&shows] { return shows > 0; })) << "the dialog never came up";
    // The work-in-progress timer has its turns.
    if (auto* wip = qobject_cast<kvx_workInProgress*>(dialog); wip && wip->kvxTimer()) {
        int ticks = 0;
        QObject::connect(wip->kvxTimer(), &QTimer::timeout, [&ticks] { ++ticks; });
        EXPECT_TRUE(waitUntil([&ticks] { return ticks >= 2; }));
    }
    kvxtest::serverCaughtUp();
    EXPECT_EQ(shows, 1) << "shown again";
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(kvxtest::platformWindowUp(id, dialog->windowHandle())) << "its platform window is up";

    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, button->mapTo(&host, button->rect().center()));
    EXPECT_TRUE(waitUntil([&clicks] { return clicks == 1; })) << "the window under it takes no click";
}

INSTANTIATE_TEST_SUITE_P(Ways, ShownByQt, testing::ValuesIn(kQtShowCases),
                         [](const testing::TestParamInfo<QtShowCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- event pump

namespace {

// The two clocks of the pump under the test's control; events processed are
// counted by a zero-interval timer's posted work.
struct Clocks {
    qint64 monotonic = 50'000;
    QDateTime wall{QDate(2026, 5, 4), QTime(10, 0, 0)};
    Clocks() {
        kvx::setMonotonicClock([this] { return monotonic; });
        platform::setClock([this] { return wall; });
    }
    void advance(qint64 ms) {
        monotonic += ms;
        wall = wall.addMSecs(ms);
    }
};

// Posts one piece of work for the event loop; answers whether it ran.
struct PendingWork {
    bool ran = false;
    QObject receiver;
    PendingWork() {
        QMetaObject::invokeMethod(
            &receiver, [this] { ran = true; }, Qt::QueuedConnection);
    }
};

}  // namespace

TEST_F(ProgressTest, PumpBeforeStartRaises7001AndStillWorks) {
    Clocks clocks;
    {
        ErrorCapture capture;
        auto pump = KVXNOFREEZE(2500);
        ASSERT_EQ(capture.errors.size(), 1u);
        EXPECT_EQ(capture.errors[0].subCode, kvx::errcode::kNotStarted);
        EXPECT_EQ(pump->KvxInterval(), 2500);
        EXPECT_TRUE(pump->KvxCheck(true));
    }
    ASSERT_TRUE(KVX_FRAMEWORK()->Start());
    ErrorCapture capture;
    auto pump = KVXNOFREEZE();
    EXPECT_TRUE(capture.errors.empty());
    EXPECT_TRUE(pump->isDerivedFrom("KVX_BOBJ"));
    EXPECT_EQ(pump->className(), "KVX_NOFREEZE");
}

TEST_F(ProgressTest, PumpIntervalIsAtLeastOneSecond) {
    ErrorCapture notStarted;
    Clocks clocks;
    struct Case {
        Value interval;
        qint64 ms;
    };
    const Case cases[] = {{Value(), 1000}, {500, 1000}, {999, 1000}, {"2500", 1000}, {1000, 1000}, {2500, 2500}};
    for (const Case& c : cases) {
        auto pump = KVXNOFREEZE(c.interval);
        EXPECT_EQ(pump->KvxInterval(), c.ms) << c.interval.literal().toStdString();
    }
    auto pump = KVXNOFREEZE(2500);
    pump->KvxRestart(400);
    EXPECT_EQ(pump->KvxInterval(), 2500);
    pump->KvxRestart(1500);
    EXPECT_EQ(pump->KvxInterval(), 1500);
}

TEST_F(ProgressTest, PumpChecksOverControlledClocks) {
    ErrorCapture notStarted;
    Clocks clocks;
    auto pump = KVXNOFREEZE(2000);
    const qint64 started = clocks.wall.toMSecsSinceEpoch();
    EXPECT_EQ(pump->KvxStartTime(), started);

    struct Step {
        const char* what;
        qint64 advanceMs;   // both clocks move on
        qint64 wallJumpMs;  // then the wall clock alone is set
        Value force;
        bool pumps;
    };
    const Step steps[] = {
        {"just made", 0, 0, Value(), false},
        {"under the interval", 1999, 0, Value(), false},
        {"force", 0, 0, true, true},
        {"interval counted from the forced pumping", 1500, 0, Value(), false},
        {"a force that is no logical", 0, 0, 1, false},
        {"interval reached", 500, 0, Value(), true},
        {"wall clock set back an hour", 2000, -3'600'000, Value(), true},
        {"still pumping after the set-back", 2000, 0, Value(), true},
        {"wall clock set forward a day", 10, 86'400'000, Value(), false},
        {"false is no force", 0, 0, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        clocks.advance(s.advanceMs);
        clocks.wall = clocks.wall.addMSecs(s.wallJumpMs);
        PendingWork work;
        EXPECT_EQ(pump->KvxCheck(s.force), s.pumps);
        EXPECT_EQ(work.ran, s.pumps);
        EXPECT_EQ(pump->KvxStartTime(), started);
    }

    clocks.advance(5000);
    EXPECT_EQ(pump->KvxRestart(), clocks.wall.toMSecsSinceEpoch());
    EXPECT_EQ(pump->KvxStartTime(), clocks.wall.toMSecsSinceEpoch());
    clocks.advance(1999);
    EXPECT_FALSE(pump->KvxCheck());
    clocks.advance(1);
    EXPECT_TRUE(pump->KvxCheck());
}

#include "progress_test.moc"
