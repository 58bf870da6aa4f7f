// The message box, the standard boxes (through the runner and through real
// modal runs answered by a timer) and the trace log. One QApplication for
// the program.
#include "tests/support/wait.h"
#include "kvx/source/kvx-dialogs.h"
#include "kvx/source/kvx-messagebox.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-resources.h"
#include "kvx/source/kvx-trace.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-widget.h"
#include "platform/date.h"
#include "platform/ordered_dict.h"
#include "platform/paths.h"
#include "platform/trace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using platform::Array;
using platform::Value;

// Tests the kvx message boxes, the standard colour, font and file dialogs, and the trace log, all
// under one offscreen QApplication created by a global gtest environment. Two kinds of test are
// used: a replaceable runner, swapped in by RunnerCapture or FileRunnerCapture, records the
// request a box would show and answers a chosen value without showing anything, while
// ModalDialogAnswer polls from a timer for a real modal dialog and acts on it while the call under
// test blocks in its nested loop. BoxesTest deletes every top-level widget after each test, and
// DialogsTest inherits that cleanup. TraceTest points the program directory at a temporary folder
// and fixes the clock, so log lines carry a known stamp. A capture must exist before the call it
// records, and it puts the previous runner back when destroyed, so nested captures unwind in
// reverse order.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
namespace platform {
// gtest finds this overload by argument-dependent lookup in namespace platform, so a failed
// comparison of two Values prints their literal forms, such as "abc" or NIL, instead of raw bytes.
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.literal().toStdString(); }
}  // namespace platform

namespace {

// Runs once before any test, so every test shares the same application object and the same
// registered resources.
class Environment : public testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv for its whole lifetime, so they are
        // statics rather than locals of SetUp.
        static int argc = 1;
        static char arg0[] = "kvx_boxes_tests";
        static char* argv[] = {arg0, nullptr};
        // The offscreen platform lets the widgets be shown without a display. A platform already
        // chosen in the environment is left as it is.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // The application is created only when none exists yet, and it is never deleted, so it
        // lasts until the program ends.
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        // Registered resource data is read in place and must stay valid while it is registered, so
        // the bundle is kept in a static.
        static const QByteArray bundle = KVXRESOURCES();
        // After this, the ":/kvxres/KVX32" and ":/kvxres/KVX16" paths that the tests compare
        // against resolve to real images.
        QResource::registerResource(reinterpret_cast<const uchar*>(bundle.constData()));
    }
};
// AddGlobalTestEnvironment takes ownership of the environment. The constant exists only so that
// the call runs during static initialisation.
const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new Environment);

using testsupport::waitUntil;

// QIcon has no equality, so icons are compared by rendering each at 32x32. A null icon gives a
// null image.
QImage iconImage(const QIcon& icon) { return icon.pixmap(32, 32).toImage(); }

// Acts on the next modal dialog of type T once it is shown (a polling timer
// started before the caller blocks); a watchdog rejects every dialog after
// five seconds, so that a test never hangs.
template <class T>
class ModalDialogAnswer {
public:
    // `anyWindow`: any visible window of type T, also when it is not modal.
    explicit ModalDialogAnswer(std::function<void(T*)> act, bool anyWindow = false) : m_act(std::move(act)) {
        // The poll first looks for the active modal widget of type T. With anyWindow set, it falls
        // back to scanning the top-level windows, and the last visible match wins.
        QObject::connect(&m_poll, &QTimer::timeout, [this, anyWindow] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dialog && anyWindow)
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) dialog = t;
            // Until a visible dialog is found, the tick does nothing and the timer keeps polling.
            if (!dialog || !dialog->isVisible()) return;
            // The poll stops before acting, so a nested loop or re-entry started by the action
            // cannot make it act a second time. As a result, acted is at most 1.
            m_poll.stop();
            ++acted;
            m_act(dialog);
        });
        // The timers fire only from an event loop. The answer therefore has to be built before the
        // blocking call, whose nested modal loop is what drives the 10 ms poll.
        m_poll.start(10);
        m_watchdog.setSingleShot(true);
        // The watchdog rejects every visible QDialog, whatever its type, and records timedOut.
        // Each test asserts that timedOut stays false, so reaching this path means the expected
        // dialog never appeared or was never answered.
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] {
            timedOut = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w))
                    if (d->isVisible()) d->reject();
        });
        m_watchdog.start(5000);
    }
    // The number of times the action ran: 0 if no dialog was found, otherwise 1.
    int acted = 0;
    bool timedOut = false;

private:
    std::function<void(T*)> m_act;
    // Both timers are members, so destroying the answer at the end of its scope or loop iteration
    // stops them. A later dialog is then not answered by a stale action.
    QTimer m_poll;
    QTimer m_watchdog;
};
using ModalAnswer = ModalDialogAnswer<QMessageBox>;

// Records the requests of the standard boxes and answers a chosen button.
class RunnerCapture {
public:
    explicit RunnerCapture(int answer) {
        // setMessageBoxRunner returns the runner it replaces, which is kept so the destructor can
        // reinstall it. The lambda captures this, so it must not outlive the capture object.
        m_previous = kvx::setMessageBoxRunner([this, answer](const kvx::MessageBoxRequest& r) {
            requests.push_back(r);
            return answer;
        });
    }
    // Restoring the previous runner makes nested captures unwind correctly, as the
    // runner-replacement test checks with an outer runner.
    ~RunnerCapture() { kvx::setMessageBoxRunner(m_previous); }
    std::vector<kvx::MessageBoxRequest> requests;

private:
    kvx::MessageBoxRunner m_previous;
};

class BoxesTest : public testing::Test {
protected:
    // Removes forms and dialogs left by a test, so that the next test's scans of activeModalWidget
    // and topLevelWidgets see only its own windows.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        // Objects queued with deleteLater are destroyed now, rather than surviving into the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace

// ---------------------------------------------------------------- the runner

TEST_F(BoxesTest, StandardBoxesThroughTheRunner) {
    using Box = std::function<int()>;
    struct Case {
        const char* name;
        Box call;
        // These are the expected request fields. In QMessageBox terms, icons 1 to 4 are
        // Information, Warning, Critical and Question, and buttons 1024, 16384, 65536 and 0x400000
        // are Ok, Yes, No and Cancel.
        int icon, buttons, defaultButton;
    };
    const Value text("Saldo insufficiente"), title("Cassa"), detailed("dettagli"), informative("info");
    // MSGYESNO asks for Yes|No, which is 16384 + 65536 = 81920, with No as the default. MSGBOX
    // passes its icon, buttons and default through unchanged in the sixth to eighth positions.
    const std::vector<Case> cases = {
        {"MSGINFO", [&] { return MSGINFO(text, title, detailed, informative); }, 1, 1024, 0},
        {"MSGWARNING", [&] { return MSGWARNING(text, title, detailed, informative); }, 2, 1024, 0},
        {"MSGSTOP", [&] { return MSGSTOP(text, title, detailed, informative); }, 3, 1024, 0},
        {"MSGYESNO", [&] { return MSGYESNO(text, title, detailed, informative); }, 4, 81920, 65536},
        {"MSGBOX", [&] { return MSGBOX(text, title, detailed, informative, Value(), 2, 0x400 | 0x400000, 0x400000); },
         2, 0x400 | 0x400000, 0x400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture answers 16384 in every case, even for boxes that offer only Ok, which
        // shows that the box function returns whatever the runner returns.
        RunnerCapture capture(16384);
        EXPECT_EQ(c.call(), 16384);
        ASSERT_EQ(capture.requests.size(), 1u);
        const kvx::MessageBoxRequest& r = capture.requests[0];
        EXPECT_EQ(r.text, "Saldo insufficiente");
        EXPECT_EQ(r.title, "Cassa");
        EXPECT_EQ(r.detailedText, "dettagli");
        EXPECT_EQ(r.informativeText, "info");
        // With no fifth argument, the window icon falls back to the framework's KVX32 resource
        // name.
        EXPECT_EQ(r.windowIcon, Value(":/kvxres/KVX32"));
        EXPECT_EQ(r.icon, c.icon);
        // iconPixmap is set only when a pixmap object is given in the icon position.
        EXPECT_FALSE(r.iconPixmap.has_value());
        EXPECT_EQ(r.buttons, c.buttons);
        EXPECT_EQ(r.defaultButton, c.defaultButton);
        // No widget has focus in this test, so the request carries no parent.
        EXPECT_TRUE(r.parent.isNull());
    }

    // KVXERR: text and title only, no icon.
    RunnerCapture capture(1024);
    EXPECT_EQ(KVXERR("Errore", "Titolo"), 1024);
    ASSERT_EQ(capture.requests.size(), 1u);
    EXPECT_EQ(capture.requests[0].text, "Errore");
    EXPECT_EQ(capture.requests[0].title, "Titolo");
    EXPECT_EQ(capture.requests[0].icon, 0);
    EXPECT_EQ(capture.requests[0].buttons, 1024);
    EXPECT_EQ(capture.requests[0].defaultButton, 0);
    EXPECT_EQ(capture.requests[0].windowIcon, Value(":/kvxres/KVX32"));
}

TEST_F(BoxesTest, ArgumentsOfTheWrongKindAreLeftUnsetOrTakeTheirDefaults) {
    RunnerCapture capture(1024);
    // With no arguments at all, the request has empty text and the single Ok button.
    EXPECT_EQ(MSGBOX(), 1024);
    const Value number(5);
    // Every argument here is of the wrong kind: a number where text is expected, and text in the
    // icon, buttons and default positions. All of them end up unset or at their defaults.
    MSGBOX(number, number, number, number, number, "x", "y", "z");
    // An icon of 7 is out of range and becomes 0, fractional buttons of 1.5 fall back to Ok, and a
    // default of -1 becomes 0.
    MSGBOX("t", Value(), Value(), Value(), Value(), 7, 1.5, -1);
    // A negative icon and a negative button set are rejected just like out-of-range ones, and a
    // fractional default becomes 0.
    MSGBOX("t", Value(), Value(), Value(), Value(), -1, -1024, 1.5);
    ASSERT_EQ(capture.requests.size(), 4u);
    for (const kvx::MessageBoxRequest& r : capture.requests) {
        EXPECT_EQ(r.title, "");
        EXPECT_EQ(r.detailedText, "");
        EXPECT_EQ(r.informativeText, "");
        EXPECT_EQ(r.windowIcon, Value(":/kvxres/KVX32"));
        EXPECT_EQ(r.icon, 0);
        EXPECT_EQ(r.buttons, 1024);
        EXPECT_EQ(r.defaultButton, 0);
    }
    EXPECT_EQ(capture.requests[0].text, "");
    EXPECT_EQ(capture.requests[1].text, "");
    EXPECT_EQ(capture.requests[2].text, "t");
}

TEST_F(BoxesTest, WindowIconAndPixmapIcon) {
    RunnerCapture capture(1024);
    const Value iconObject = kvx::qtValue(QVariant::fromValue(QIcon(":/kvxres/KVX16")));
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    struct Case {
        const char* name;
        Value windowIcon;
        Value expected;
    };
    // A text name is kept as given, even for a file that does not exist. An empty text, a null
    // icon object or a number falls back to KVX32, and a valid icon object is kept as the same
    // Value.
    const std::vector<Case> cases = {
        {"a resource name", ":/kvxres/KVX16", ":/kvxres/KVX16"},
        {"a missing file's name", "/nowhere/icon.png", "/nowhere/icon.png"},
        {"an empty text", "", ":/kvxres/KVX32"},
        {"an icon object", iconObject, iconObject},
        {"a null icon object", kvx::qtValue(QVariant::fromValue(QIcon())), ":/kvxres/KVX32"},
        {"a number", 3, ":/kvxres/KVX32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.requests.clear();
        // The fifth argument is the window icon. Text and title are filled in so that only this
        // argument varies.
        MSGINFO("t", "c", Value(), Value(), c.windowIcon);
        ASSERT_EQ(capture.requests.size(), 1u);
        EXPECT_EQ(capture.requests[0].windowIcon, c.expected);
    }

    capture.requests.clear();
    // A pixmap in the sixth (icon) position goes into iconPixmap, and the numeric icon stays 0.
    MSGBOX("t", Value(), Value(), Value(), Value(), kvx::qtValue(QVariant::fromValue(pixmap)));
    ASSERT_EQ(capture.requests.size(), 1u);
    ASSERT_TRUE(capture.requests[0].iconPixmap.has_value());
    EXPECT_EQ(capture.requests[0].iconPixmap->size(), QSize(8, 8));
    EXPECT_EQ(capture.requests[0].icon, 0);
}

TEST_F(BoxesTest, ParentIsTheFocusWidgetAndTheRunnerCanBeReplaced) {
    auto* form = KVXWIDGET("form", 0);
    auto* edit = new QLineEdit(form);
    form->show();
    // Focus moves through events under the offscreen platform, so the test waits until the line
    // edit really is the focus widget before calling a box.
    QApplication::setActiveWindow(form);
    edit->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == edit; }));

    int outerCalls = 0;
    // The comma expression counts the call and then answers Ok.
    const kvx::MessageBoxRunner outer = [&](const kvx::MessageBoxRequest&) { return ++outerCalls, 1024; };
    const kvx::MessageBoxRunner before = kvx::setMessageBoxRunner(outer);
    {
        // Nested inside the outer runner: this capture saves the outer runner as its previous one
        // and reinstalls it on leaving the block.
        RunnerCapture capture(65536);
        EXPECT_EQ(MSGYESNO("Cancellare?"), 65536);
        ASSERT_EQ(capture.requests.size(), 1u);
        // The box's parent is taken from the focus widget, not from the form that holds it.
        EXPECT_EQ(capture.requests[0].parent.data(), edit);
    }
    // The capture put the outer runner back.
    EXPECT_EQ(MSGINFO("x"), 1024);
    EXPECT_EQ(outerCalls, 1);
    // The outer runner captures a local by reference, so it must be removed before the test
    // returns. The runner that was there before it is reinstalled.
    kvx::setMessageBoxRunner(before);
}

TEST_F(BoxesTest, EscapeButton) {
    struct Case {
        int buttons, defaultButton, expected;
    };
    // The table implies this order: a single button is chosen; otherwise an offered default;
    // otherwise No; otherwise Cancel; otherwise 0. For example, 1024 | 0x400000 with default 2048
    // offers no 2048, so the answer is Cancel, 0x400000.
    const Case cases[] = {
        {1024, 0, 1024},                      // the only button
        {16384 | 65536, 65536, 65536},        // the default button
        {16384 | 65536, 0, 65536},            // No
        {16384 | 65536, 16384, 16384},        // the default button, even Yes
        {1024 | 0x400000, 0, 0x400000},       // Cancel
        {1024 | 0x400000, 2048, 0x400000},    // a default the box does not offer
        {1024 | 2048, 0, 0},                  // nothing to choose
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buttons << " " << c.defaultButton);
        EXPECT_EQ(kvx::escapeButton(c.buttons, c.defaultButton), c.expected);
    }
}

// ---------------------------------------------------------------- real modal runs

TEST_F(BoxesTest, MsgboxWithNoArgumentsShowsAnEmptyTextAndOk) {
    // The optional tells "the action never ran" apart from "the box was not the framework's
    // subclass".
    std::optional<bool> frameworkBox;
    QString name, text;
    QMessageBox::StandardButtons buttons;
    // The initial values, Warning here and hasParent = true below, differ from the expected ones,
    // so a passing check proves that the action overwrote them.
    QMessageBox::Icon icon = QMessageBox::Warning;
    QImage windowIcon;
    bool hasParent = true;
    Qt::TextFormat format = Qt::AutoText;
    ModalAnswer answer([&](QMessageBox* box) {
        // The cast checks that the shown box is the framework's kvx_messageBox, not a plain
        // QMessageBox.
        auto* k = dynamic_cast<kvx_messageBox*>(box);
        frameworkBox = k != nullptr;
        name = box->objectName();
        text = box->text();
        buttons = box->standardButtons();
        icon = box->icon();
        windowIcon = iconImage(box->windowIcon());
        hasParent = box->parentWidget() != nullptr;
        format = box->textFormat();
        // Return activates the default button. Ok is the only button, so the run answers 1024.
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(MSGBOX(), 1024);
    EXPECT_EQ(answer.acted, 1);
    EXPECT_FALSE(answer.timedOut);
    EXPECT_EQ(frameworkBox, true);
    EXPECT_TRUE(name.startsWith("KVX_")) << name.toStdString();
    EXPECT_EQ(text, "");
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_FALSE(windowIcon.isNull());
    EXPECT_EQ(windowIcon, iconImage(QIcon(":/kvxres/KVX32")));
    EXPECT_FALSE(hasParent);
    // The text is shown as plain text, so markup in it appears literally.
    EXPECT_EQ(format, Qt::PlainText);
    // Deleted at once.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<QMessageBox*>(w), nullptr);
}

TEST_F(BoxesTest, YesNoBoxAnswers) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> act;
        int expected;
    };
    // Return, closing the window and Escape all end on No, because No is both the default and the
    // escape button of a yes/no box. Only an explicit click on Yes answers 16384.
    const std::vector<Case> cases = {
        {"Enter without moving the focus", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, 65536},
        {"the window's close button", [](QMessageBox* b) { b->close(); }, 65536},
        {"Escape", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, 65536},
        {"a click on Yes", [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString title, text, informative;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QImage windowIcon;
        ModalAnswer answer([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            informative = box->informativeText();
            icon = box->icon();
            defaultButton = box->standardButton(box->defaultButton());
            windowIcon = iconImage(box->windowIcon());
            c.act(box);
        });
        // The arguments are text, title, an unset detailed text, the informative text, and a
        // resource used as the window icon.
        EXPECT_EQ(MSGYESNO("Cancellare <b>il</b> movimento?", "Movimenti", Value(), "Non si torna indietro",
                           ":/kvxres/KVX16"),
                  c.expected);
        EXPECT_FALSE(answer.timedOut);
        EXPECT_EQ(title, "Movimenti");
        EXPECT_EQ(text, "Cancellare <b>il</b> movimento?");
        EXPECT_EQ(informative, "Non si torna indietro");
        EXPECT_EQ(icon, QMessageBox::Question);
        // MSGYESNO makes No the default button, matching the defaultButton 65536 of its request.
        EXPECT_EQ(defaultButton, QMessageBox::No);
        EXPECT_EQ(windowIcon, iconImage(QIcon(":/kvxres/KVX16")));
    }
}

TEST_F(BoxesTest, BoxFromAFormHasTheFocusedWidgetAsParentAndIsDestroyedWhenItCloses) {
    auto* form = KVXWIDGET("form", 0);
    auto* edit = new QLineEdit(form);
    form->show();
    QApplication::setActiveWindow(form);
    edit->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == edit; }));

    QPointer<QMessageBox> seen;
    QWidget* parentWhileRunning = nullptr;
    ModalAnswer answer([&](QMessageBox* box) {
        seen = box;
        parentWhileRunning = box->parentWidget();
        // Clicking Ok ends the modal run, and the call below returns 1024.
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(MSGSTOP("Importo errato"), 1024);
    EXPECT_FALSE(answer.timedOut);
    EXPECT_EQ(parentWhileRunning, edit);
    // The QPointer is null once the call returns, so the box was destroyed as soon as it closed,
    // not left as a child of the line edit.
    EXPECT_TRUE(seen.isNull());
    EXPECT_TRUE(edit->findChildren<QMessageBox*>().isEmpty());
}

TEST_F(BoxesTest, ParentDestroyedWhileTheBoxRuns) {
    struct Case {
        const char* name;
        std::function<int()> call;
        int expected;
    };
    const std::vector<Case> cases = {
        {"MSGINFO", [] { return MSGINFO("x"); }, 1024},
        {"MSGYESNO", [] { return MSGYESNO("x"); }, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A guarded pointer lets the test observe that deleting the form from inside the run
        // really destroyed it.
        QPointer<kvx_widget> form = KVXWIDGET("form", 0);
        auto* edit = new QLineEdit(form);
        form->show();
        QApplication::setActiveWindow(form);
        edit->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == edit; }));
        QPointer<QMessageBox> seen;
        ModalAnswer answer([&](QMessageBox* box) {
            seen = box;
            // Deleting the form also deletes its line edit and the box parented to it, while the
            // box's modal loop is still running.
            delete form.data();
        });
        // The call still returns normally, with the box's escape answer: Ok for MSGINFO and No for
        // MSGYESNO.
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_FALSE(answer.timedOut);
        EXPECT_EQ(answer.acted, 1);
        EXPECT_TRUE(form.isNull());
        EXPECT_TRUE(seen.isNull());
    }
}

// Once the application has been told to quit while no loop of its own ran,
// Qt refuses new nested loops; the box still waits for its answer.
TEST_F(BoxesTest, BoxShownAfterAQuitRequestStillWaitsForItsAnswer) {
    // With no loop running, exit only leaves a pending quit request behind.
    QCoreApplication::exit(0);
    // anyWindow is set so the action finds the box among the visible top-level windows even if it
    // is not reported as the active modal widget.
    ModalAnswer answer([](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, true);
    EXPECT_EQ(MSGYESNO("Uscire?"), 16384);
    EXPECT_FALSE(answer.timedOut);
    EXPECT_EQ(answer.acted, 1);
    // The application's own loop clears the request again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// ---------------------------------------------------------------- kvx_messageBox

TEST_F(BoxesTest, MessageBoxActivatedTwiceRunsTwiceAndIsDetachedAfterTheFirstRun) {
    auto* form = KVXWIDGET("form", 0);
    kvx_messageBox* box = KVXMESSAGEBOX("box1", form);
    ASSERT_NE(box, nullptr);
    // The given name is stored upper-cased as the object name.
    EXPECT_EQ(box->objectName(), "BOX1");
    EXPECT_EQ(box->parentWidget(), form);
    EXPECT_TRUE(box->isDerivedFrom("KVX_MESSAGEBOX"));
    EXPECT_TRUE(box->isDerivedFrom("QMessageBox"));
    EXPECT_TRUE(box->isDerivedFrom("KVX_QOBJ"));
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);

    // No wake-up: the message box never wakes up.
    QCoreApplication::processEvents();
    EXPECT_FALSE(box->KvxIsWakeUp());

    int reentered = -1;
    ModalAnswer first([&](QMessageBox* b) {
        // A second activation while the first run is open returns 0 at once. The initial -1 shows
        // that the call really happened.
        reentered = box->KvxActivate();  // already running: nothing runs
        b->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(box->KvxActivate(), QMessageBox::Yes);
    EXPECT_FALSE(first.timedOut);
    EXPECT_EQ(reentered, 0);
    // After its first run, the box has no parent, so deleting the form no longer deletes it, and
    // the same object can run again.
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_TRUE(form->findChildren<QMessageBox*>().isEmpty());

    ModalAnswer second([&](QMessageBox* b) { b->button(QMessageBox::No)->click(); });
    // Unlike the file and colour dialogs, the message box runs again on every activation instead
    // of answering a stored result.
    EXPECT_EQ(box->KvxActivate(), QMessageBox::No);
    EXPECT_EQ(second.acted, 1);
    EXPECT_FALSE(second.timedOut);
    // The box is no longer owned by the form, so the test has to delete it itself.
    KVX_DELETE(static_cast<QMessageBox*>(box));
}

TEST_F(BoxesTest, MessageBoxDeletedWhileItRunsAnswersZero) {
    // The box is created with no name and no parent, so nothing else owns or deletes it.
    QPointer<kvx_messageBox> box = KVXMESSAGEBOX(Value(), 0);
    ASSERT_FALSE(box.isNull());
    // The box is deleted from inside its own modal run.
    ModalAnswer answer([&](QMessageBox* b) { KVX_DELETE(b); });
    // A run whose box is deleted answers 0.
    EXPECT_EQ(box->KvxActivate(), 0);
    EXPECT_FALSE(answer.timedOut);
    // Deferred deletions are flushed, after which the guarded pointer shows that the box is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

// ---------------------------------------------------------------- trace log

namespace {

class TraceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The log file is KVX-trace.log inside the program directory, which is given with a
        // trailing slash.
        platform::setProgramDir(dir.path() + '/');
        // The fixed clock makes every stamp predictable: year, month, day, hour, minute, second
        // and millisecond digits give 4+2+2+2+2+2+3 = 17 digits.
        platform::setClock([] { return QDateTime(QDate(2024, 3, 15), QTime(9, 5, 7, 42)); });
    }
    void TearDown() override {
        // The real clock is restored and the program directory cleared, so later tests do not
        // write into this fixture's temporary folder, which is removed with the fixture.
        platform::setClock(nullptr);
        platform::setProgramDir(QString());
    }
    // An unreadable or missing log reads as an empty string, the same as an empty file.
    QString logText() const {
        QFile f(dir.filePath("KVX-trace.log"));
        if (!f.open(QIODevice::ReadOnly)) return QString();
        return QString::fromUtf8(f.readAll());
    }
    QTemporaryDir dir;
};

// The prefix that the fixed clock produces at the start of every log line.
const QString kStamp = "time 20240315090507042: ";

}  // namespace

TEST_F(TraceTest, EachValueInItsLiteralFormFollowedByABlank) {
    auto dict = std::make_shared<platform::OrderedDict>();
    // The dictionary keeps insertion order, so "a" comes before "Nome" in its literal.
    dict->set("a", 1);
    dict->set("Nome", Value::list({"x", Value()}));
    struct Case {
        const char* name;
        Value value;
        QString literal;
    };
    // Text is delimited by double quotes, by single quotes if it contains a double quote, and by
    // square brackets if it contains both. Lists join items with a bare comma, while dictionaries
    // use "=>" and ", ". Decimals keep their scale, so 1250 with two decimals prints as 12.50.
    const std::vector<Case> cases = {
        {"text", "abc", "\"abc\""},
        {"empty text", "", "\"\""},
        {"text with a double quote", "a\"b", "'a\"b'"},
        {"text with both quotes", "a\"b'c", "[a\"b'c]"},
        {"accented text", QString::fromUtf8("città"), QString::fromUtf8("\"città\"")},
        {"whole number", 12, "12"},
        {"negative number", -3, "-3"},
        {"decimal number", 1.5, "1.5"},
        {"amount with two decimals", platform::Decimal::fromParts(1250, 2), "12.50"},
        {"zero", 0, "0"},
        {"true", true, ".T."},
        {"false", false, ".F."},
        {"no value", Value(), "NIL"},
        {"date", platform::Date::fromYmd(2024, 3, 15), "0d20240315"},
        {"empty date", platform::Date(), "0d00000000"},
        {"list", Value::list({1, "a", true}), "{1,\"a\",.T.}"},
        {"nested and empty lists", Value::list({Value::list({}), Value::list({2})}), "{{},{2}}"},
        {"dictionary", Value::fromDict(dict), "{\"a\"=>1, \"Nome\"=>{\"x\",NIL}}"},
        {"empty dictionary", Value::dict(), "{=>}"},
    };
    QString expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVXTRACE(c.value);
        // Each log line is the stamp, then every literal followed by one blank, then a newline.
        expected += kStamp + c.literal + " \n";
        // traceLine builds the same text as the log line, without the newline.
        EXPECT_EQ(kvx::traceLine({c.value}), kStamp + c.literal + ' ');
    }
    // One line per call, appended in order.
    EXPECT_EQ(logText(), expected);
}

TEST_F(TraceTest, SeveralValuesNoValuesAndAppending) {
    {
        // Text already in the file must survive, which shows that tracing appends rather than
        // truncates.
        QFile f(dir.filePath("KVX-trace.log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier line\n");
    }
    KVXTRACE("abc", 1.5, true);
    // With no values, the line is the stamp followed directly by the newline, with no blank.
    KVXTRACE();
    KVXTRACE(Value(), 0, QString("x y"));
    EXPECT_EQ(logText(), "earlier line\n" + kStamp + "\"abc\" 1.5 .T. \n" + kStamp + "\n" + kStamp +
                             "NIL 0 \"x y\" \n");
}

// Only the shape of the stamp is checked: "time ", 17 digits, a colon and a blank.
TEST_F(TraceTest, RealClockGivesSeventeenDigits) {
    platform::setClock(nullptr);
    KVXTRACE(1);
    const QRegularExpression line("^time \\d{17}: 1 \\n$");
    EXPECT_TRUE(line.match(logText()).hasMatch()) << logText().toStdString();
}

TEST_F(TraceTest, AFileThatCannotBeOpenedGetsNothing) {
    // The directory does not exist. traceValues reports false, and the log does not create the
    // directory.
    platform::setProgramDir(dir.filePath("missing") + '/');
    EXPECT_FALSE(kvx::traceValues({1}));
    KVXTRACE("x");
    EXPECT_FALSE(QDir(dir.filePath("missing")).exists());

    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked"));
    // A directory named like the log file makes the log impossible to open as a file.
    ASSERT_TRUE(QDir(dir.filePath("blocked")).mkdir("KVX-trace.log"));
    platform::setProgramDir(dir.filePath("blocked") + '/');
    EXPECT_FALSE(kvx::traceValues({1}));
    // No result is checked here; the call only has to return.
    KVXTRACE("x");
}

TEST_F(TraceTest, Trace2GoesToTheDiagnosticSinkAtItsMostUrgentLevel) {
    std::vector<std::pair<platform::trace::Level, QString>> lines;
    // The sink passes lines at Error or above, so the lines recorded below show which level
    // KVXTRACE2 uses.
    platform::trace::setLevel(platform::trace::Level::Error);
    platform::trace::toFunction([&](platform::trace::Level level, const QString& line) {
        lines.emplace_back(level, line);
    });
    EXPECT_TRUE(KVXTRACE2("abc"));
    EXPECT_TRUE(KVXTRACE2(Value::list({1, Value()})));
    // With tracing off, KVXTRACE2 still returns true but records nothing, which is why only two
    // lines arrive.
    platform::trace::off();
    EXPECT_TRUE(KVXTRACE2(1));
    // The level is reset to Debug so later tests are not affected by the Error threshold.
    platform::trace::setLevel(platform::trace::Level::Debug);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, platform::trace::Level::Error);
    // Sink lines carry only the literals: no stamp and no trailing blank, unlike the log file.
    EXPECT_EQ(lines[0].second, "\"abc\"");
    EXPECT_EQ(lines[1].second, "{1,NIL}");
    // The trace log is a different file.
    EXPECT_FALSE(QFile::exists(dir.filePath("KVX-trace.log")));
}

// ---------------------------------------------------------------- standard dialogs

namespace {

// Records the requests of the file dialogs and answers a chosen result.
class FileRunnerCapture {
public:
    explicit FileRunnerCapture(kvx::FileDialogAnswer answer) {
        // The runner returns the fixed answer of a result code and a list of paths, and is
        // reinstalled on destruction just like the message-box runner.
        m_previous = kvx::setFileDialogRunner([this, answer](const kvx::FileDialogRequest& r) {
            requests.push_back(r);
            return answer;
        });
    }
    ~FileRunnerCapture() { kvx::setFileDialogRunner(m_previous); }
    std::vector<kvx::FileDialogRequest> requests;

private:
    kvx::FileDialogRunner m_previous;
};

// A separate fixture name for the dialog tests, sharing the top-level window cleanup of BoxesTest.
class DialogsTest : public BoxesTest {};

}  // namespace

TEST_F(DialogsTest, SetUpAtConstruction) {
    const QImage frameworkIcon = iconImage(QIcon(":/kvxres/KVX32"));

    kvx_colorDialog* colour = KVXCOLORDIALOG("colour", 0);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->objectName(), "COLOUR");
    // In QColorDialog terms, 4 is DontUseNativeDialog, so the real run later shows Qt's own widget
    // dialog.
    EXPECT_EQ(int(colour->options()), 4);
    EXPECT_EQ(iconImage(colour->windowIcon()), frameworkIcon);
    // Before any accepted run, the colour reads as an empty list.
    EXPECT_EQ(colour->KvxAcolor().literal(), "{}");
    EXPECT_TRUE(colour->KvxAcolor().isList());

    kvx_fontDialog* font = KVXFONTDIALOG("font", 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(int(font->options()), 4);
    EXPECT_EQ(iconImage(font->windowIcon()), frameworkIcon);

    struct FileCase {
        const char* name;
        kvx_fileDialog* dialog;
        int options, fileMode, acceptMode;
        std::vector<const char*> derivedFrom;
    };
    // Option 16 is QFileDialog::DontUseNativeDialog, and 17 adds ShowDirsOnly for the folder
    // dialog. File modes 0, 1 and 2 are AnyFile, ExistingFile and Directory, and accept mode 1 is
    // AcceptSave.
    const std::vector<FileCase> cases = {
        {"KVXFILEDIALOG", KVXFILEDIALOG("f1", 0), 16, 0, 0, {"KVX_FILEDIALOG"}},
        {"KVXGETDIRECTORY", KVXGETDIRECTORY("f2", 0), 17, 2, 0, {"KVX_GETDIRECTORY", "KVX_FILEDIALOG"}},
        {"KVXGETFILE", KVXGETFILE("f3", 0), 16, 1, 0, {"KVX_GETFILE", "KVX_FILEDIALOG"}},
        {"KVXSAVEFILE", KVXSAVEFILE("f4", 0), 16, 0, 1, {"KVX_SAVEFILE", "KVX_FILEDIALOG"}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.dialog, nullptr);
        EXPECT_EQ(int(c.dialog->options()), c.options);
        EXPECT_EQ(int(c.dialog->fileMode()), c.fileMode);
        EXPECT_EQ(int(c.dialog->acceptMode()), c.acceptMode);
        EXPECT_EQ(iconImage(c.dialog->windowIcon()), frameworkIcon);
        for (const char* name : c.derivedFrom) EXPECT_TRUE(c.dialog->isDerivedFrom(name)) << name;
        EXPECT_TRUE(c.dialog->isDerivedFrom("KVX_ABSTRACTWIN"));
        EXPECT_TRUE(c.dialog->isDerivedFrom("QFILEDIALOG"));
        EXPECT_EQ(c.dialog->KvxAlist().literal(), "{}");
    }
    // cases[2] is the file dialog: the folder and file dialogs share KVX_FILEDIALOG but are not
    // derived from each other.
    EXPECT_FALSE(cases[2].dialog->isDerivedFrom("KVX_GETDIRECTORY"));
    EXPECT_TRUE(colour->isDerivedFrom("QCOLORDIALOG"));
    EXPECT_TRUE(font->isDerivedFrom("KVX_ABSTRACTWIN"));
}

TEST_F(DialogsTest, FolderDialogThroughTheRunner) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto* form = KVXWIDGET("form", 0);
    kvx_getDirectory* folder = KVXGETDIRECTORY("folder", form);
    ASSERT_NE(folder, nullptr);
    folder->setWindowTitle("Cartella dati");
    folder->setDirectory(dir.path());
    // A close block is set so that the check below can show it was cleared after the run.
    folder->KvxOnClose(Value::block([](const Array&) { return Value(); }));

    const QString chosen = dir.filePath("dati");
    // The runner answers result 1 with one path, which does not need to exist.
    FileRunnerCapture capture({1, {chosen}});
    EXPECT_EQ(folder->KvxActivate(), 1);
    ASSERT_EQ(capture.requests.size(), 1u);
    EXPECT_EQ(capture.requests[0].className, "KVX_GETDIRECTORY");
    EXPECT_EQ(capture.requests[0].title, "Cartella dati");
    // The request carries the start directory in native separators.
    EXPECT_EQ(capture.requests[0].directory, QDir::toNativeSeparators(dir.path()));
    EXPECT_EQ(capture.requests[0].fileMode, 2);
    EXPECT_EQ(capture.requests[0].acceptMode, 0);

    const QString native = QDir::toNativeSeparators(chosen);
    // The list is 1-based: index 1 is the first chosen path, in native separators.
    EXPECT_EQ(folder->KvxAlist(1), Value(native));
    EXPECT_EQ(folder->KvxAlist().listPtr()->size(), 1u);
    EXPECT_EQ(folder->KvxAlist().listPtr()->at(0), Value(native));
    // Any other index, whether out of range, negative, fractional or textual, returns the whole
    // list instead of a single item.
    for (const Value& other : {Value(0), Value(2), Value(-1), Value(1.5), Value("1")}) {
        SCOPED_TRACE(other.literal().toStdString());
        EXPECT_TRUE(folder->KvxAlist(other).isList());
    }
    // Detached and dismantled after the run.
    EXPECT_EQ(folder->parent(), nullptr);
    EXPECT_TRUE(folder->KvxOnClose().isNil());

    // A later activation answers the stored result without a second run.
    EXPECT_EQ(folder->KvxActivate(), 1);
    // The request count is unchanged, which confirms that the second activation made no second
    // run.
    EXPECT_EQ(capture.requests.size(), 1u);
    KVX_DELETE(static_cast<QFileDialog*>(folder));
}

TEST_F(DialogsTest, CancelledFileDialogsAnswerAnEmptyList) {
    // The answer is cancelled, so the paths it carries must be discarded.
    FileRunnerCapture capture({0, {"/tmp/a", "/tmp/b"}});
    for (kvx_fileDialog* dialog : {static_cast<kvx_fileDialog*>(KVXGETFILE(Value(), 0)),
                                   static_cast<kvx_fileDialog*>(KVXSAVEFILE(Value(), 0))}) {
        ASSERT_NE(dialog, nullptr);
        SCOPED_TRACE(dialog->className().toStdString());
        // Each dialog runs once through the runner, which is why two requests are recorded in
        // total.
        EXPECT_EQ(dialog->KvxActivate(), 0);
        EXPECT_EQ(dialog->KvxAlist().literal(), "{}");
        // Even an index on a cancelled result gives an empty list rather than NIL.
        EXPECT_EQ(dialog->KvxAlist(1).literal(), "{}");
    }
    EXPECT_EQ(capture.requests.size(), 2u);
}

TEST_F(DialogsTest, FolderDialogRealRunAnswersTheChosenPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The subfolder is created so that the typed name names a real folder under the start
    // directory.
    ASSERT_TRUE(QDir(dir.path()).mkdir("dati"));
    const QString chosen = dir.filePath("dati");
    auto* form = KVXWIDGET("form", 0);
    form->show();
    kvx_getDirectory* folder = KVXGETDIRECTORY("folder", form);
    ASSERT_NE(folder, nullptr);
    folder->setDirectory(dir.path());

    ModalDialogAnswer<QFileDialog> answer([&](QFileDialog* d) {
        // The user types the folder's name.
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText("dati");
        // QFileDialog declares accept as protected. Calling it through the public QDialog base
        // still dispatches virtually, so QFileDialog reads the typed name.
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, through the base
    });
    EXPECT_EQ(folder->KvxActivate(), 1);
    EXPECT_FALSE(answer.timedOut);
    EXPECT_EQ(answer.acted, 1);
    EXPECT_EQ(folder->KvxAlist(1), Value(QDir::toNativeSeparators(chosen)));
    EXPECT_EQ(folder->parent(), nullptr);
    EXPECT_TRUE(form->findChildren<QFileDialog*>().isEmpty());

    kvx_getFile* file = KVXGETFILE("file", form);
    ASSERT_NE(file, nullptr);
    // Rejecting the real dialog answers 0 and leaves the list empty.
    ModalDialogAnswer<QFileDialog> cancel([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(file->KvxActivate(), 0);
    EXPECT_FALSE(cancel.timedOut);
    EXPECT_EQ(file->KvxAlist().literal(), "{}");
    KVX_DELETE(static_cast<QFileDialog*>(folder));
    KVX_DELETE(static_cast<QFileDialog*>(file));
}

TEST_F(DialogsTest, ColourDialogRuns) {
    kvx_colorDialog* colour = KVXCOLORDIALOG("colour", 0);
    ASSERT_NE(colour, nullptr);
    // Cancelled before any acceptance: nothing changes.
    colour->KvxQcolor(QColor(1, 2, 3));
    ModalDialogAnswer<QColorDialog> cancel([](QColorDialog* d) { d->reject(); });
    EXPECT_EQ(colour->KvxActivate(), 0);
    EXPECT_FALSE(cancel.timedOut);
    EXPECT_EQ(colour->KvxAcolor().literal(), "{}");
    EXPECT_EQ(colour->KvxQcolor(), QColor(1, 2, 3));

    // A later activation answers the stored result without a modal run.
    EXPECT_EQ(colour->KvxActivate(), 0);
    // No dialog is on screen after the repeated activation, which confirms that no modal run was
    // started.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    kvx_colorDialog* accepted = KVXCOLORDIALOG("accepted", 0);
    ASSERT_NE(accepted, nullptr);
    // With the alpha channel shown, the chosen alpha of 40 survives into the result.
    accepted->setOption(QColorDialog::ShowAlphaChannel);
    ModalDialogAnswer<QColorDialog> accept([](QColorDialog* d) {
        d->setCurrentColor(QColor(10, 20, 30, 40));
        d->accept();
    });
    EXPECT_EQ(accepted->KvxActivate(), 1);
    EXPECT_FALSE(accept.timedOut);
    const Value rgba = accepted->KvxAcolor();
    ASSERT_TRUE(rgba.isList());
    // The accepted colour is stored as a list of red, green, blue and alpha.
    EXPECT_EQ(*rgba.listPtr(), Array({10, 20, 30, 40}));
    EXPECT_EQ(accepted->KvxQcolor(), QColor(10, 20, 30, 40));
}

TEST_F(DialogsTest, CurrentColourAndFontAccessors) {
    kvx_colorDialog* colour = KVXCOLORDIALOG(Value(), 0);
    ASSERT_NE(colour, nullptr);
    // The setter returns the current colour after the change.
    EXPECT_EQ(colour->KvxQcolor(kvx::qtValue(QColor(Qt::red))), QColor(Qt::red));
    // Values that are not a colour, including a wrapped font, are ignored, and the current colour
    // stays red.
    for (const Value& wrong : {Value(5), Value("red"), Value(), kvx::qtValue(QFont())}) {
        SCOPED_TRACE(wrong.literal().toStdString());
        EXPECT_EQ(colour->KvxQcolor(wrong), QColor(Qt::red));
    }

    kvx_fontDialog* font = KVXFONTDIALOG(Value(), 0);
    ASSERT_NE(font, nullptr);
    QFont chosen = font->currentFont();
    // The size is raised by 3 so that the new font differs from the current one.
    chosen.setPointSize(chosen.pointSize() + 3);
    EXPECT_EQ(font->KvxQfont(kvx::qtValue(chosen)).pointSize(), chosen.pointSize());
    // Wrong kinds, including a wrapped colour, leave the font unchanged.
    for (const Value& wrong : {Value(5), Value("Arial"), kvx::qtValue(QColor(Qt::red))}) {
        SCOPED_TRACE(wrong.literal().toStdString());
        EXPECT_EQ(font->KvxQfont(wrong).pointSize(), chosen.pointSize());
    }
}

TEST_F(DialogsTest, FontDialogAcceptedChangesTheCurrentFont) {
    kvx_fontDialog* font = KVXFONTDIALOG(Value(), 0);
    ASSERT_NE(font, nullptr);
    const int before = font->currentFont().pointSize();
    int chosenSize = 0;
    ModalDialogAnswer<QFontDialog> accept([&](QFontDialog* d) {
        QFont f = d->currentFont();
        f.setPointSize(before + 5);
        d->setCurrentFont(f);
        chosenSize = d->currentFont().pointSize();
        d->accept();
    });
    EXPECT_EQ(font->KvxActivate(), 1);
    EXPECT_FALSE(accept.timedOut);
    // This guards against the dialog snapping the size back, which would make the final comparison
    // prove nothing.
    EXPECT_NE(chosenSize, before);
    EXPECT_EQ(font->KvxQfont().pointSize(), chosenSize);
}

TEST_F(DialogsTest, DialogDeletedWithItsParentWhileItRuns) {
    struct Case {
        const char* name;
        // Each factory returns the common base, so one loop can activate colour, font and folder
        // dialogs alike.
        std::function<kvx_abstractwin*(QWidget*)> make;
    };
    const std::vector<Case> cases = {
        {"colour", [](QWidget* p) { return static_cast<kvx_abstractwin*>(KVXCOLORDIALOG(Value(), p)); }},
        {"font", [](QWidget* p) { return static_cast<kvx_abstractwin*>(KVXFONTDIALOG(Value(), p)); }},
        {"folder", [](QWidget* p) { return static_cast<kvx_abstractwin*>(KVXGETDIRECTORY(Value(), p)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<kvx_widget> form = KVXWIDGET("form", 0);
        form->show();
        kvx_abstractwin* dialog = c.make(form);
        ASSERT_NE(dialog, nullptr);
        // The dialog's QObject is watched through a guarded pointer, so its destruction is visible
        // after the run.
        QPointer<QObject> watched = dialog->qtObject();
        // Typed on QDialog, the answer matches whichever dialog subclass is shown, and its action
        // destroys the parent form mid-run.
        ModalDialogAnswer<QDialog> answer([&](QDialog*) { delete form.data(); });
        // A run whose parent is destroyed answers 0.
        EXPECT_EQ(dialog->KvxActivate(), 0);
        EXPECT_FALSE(answer.timedOut);
        EXPECT_EQ(answer.acted, 1);
        // The dialog was destroyed together with its parent, so the test has nothing left to
        // delete.
        EXPECT_TRUE(watched.isNull());
    }
}
