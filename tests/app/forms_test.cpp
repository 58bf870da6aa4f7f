// The counters editor, the chart-of-accounts editor and the account-code
// widget, driven by keys and mouse over a data folder seeded as at start-up;
// boxes are answered through the message-box seam. A second process holds
// or probes the record locks and saves the same new code at the same time.
#include "app/checkdbf.h"
#include "app/oop003.h"
#include "app/oop005.h"
#include "kvx/source/kvx-abstractwin.h"
#include "kvx/source/kvx-controls.h"
#include "kvx/source/kvx-inputnumeric.h"
#include "kvx/source/kvx-inputtext.h"
#include "kvx/source/kvx-modalwindow.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-msginfo.h"
#include "kvx/source/kvx-toolbutton.h"
#include "models/alunni.h"
#include "models/counters.h"
#include "models/piacon.h"
#include "models/table-class.h"
#include "tests/app/forms_support.h"
#include "tests/app/shell_test_support.h"
#include "tests/support/helper_process.h"
#include "tests/support/wait.h"
#include "widgets/zbttoolbar.h"
#include "zbtlib/zbtops.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

using platform::Value;
using testsupport::waitUntil;

namespace {

// The model of the window that opens a form (the main form's part).
class ParentModel : public winmodel {
public:
    QString className() const override { return QStringLiteral("PARENTMODEL"); }
    // Editors opened with this model as their parent take oWindow as their parent widget, so
    // setWindow must run before the parent Value is handed to oop003::New or oop005::New; the
    // layout test checks that the editor's parentWidget is this window.
    void setWindow(QWidget* w) { oWindow = w; }
};

// Runs fn once the window is awake (polled every 10 ms); nothing when the
// window is gone first.
void whenAwake(QWidget* window, std::function<void()> fn) {
    // The QPointer turns null once the window is deleted, so each tick can tell a vanished window
    // from one that is still asleep.
    QPointer<QWidget> target(window);
    // The timer is parented to qApp so it outlives the caller's scope; it deletes itself later,
    // after its last tick.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, target, fn] {
        // A null w means the window was deleted, or the widget is not a kvx_abstractwin; either
        // way polling stops without running fn.
        auto* w = dynamic_cast<kvx_abstractwin*>(target.data());
        // The window exists but has not woken up yet, so polling continues for another 10 ms.
        if (w && !w->KvxIsWakeUp()) return;
        timer->stop();
        timer->deleteLater();
        // fn runs at most once, from the event loop and never during whenAwake itself, so callers
        // must then enter a loop such as Activate or KvxActivate.
        if (w) fn();
    });
    // Ticks only come while some event loop runs.
    timer->start();
}

QToolButton* button(const winmodel& form, const char* name) {
    // Names are upper-cased before the lookup, so "btsave" finds the child named "BTSAVE"; the
    // result is null when the form has no window or no such button.
    return form.Window() ? form.Window()->findChild<QToolButton*>(QString::fromLatin1(name).toUpper()) : nullptr;
}

// The exit button: the first tool button of the window.
QToolButton* exitButton(const winmodel& form) {
    // The first kvx_toolButton in findChildren order whose name is not BTSAVE; null when the
    // window holds only the save button. The window must exist because it is dereferenced without
    // a check.
    const auto all = form.Window()->findChildren<kvx_toolButton*>();
    for (kvx_toolButton* b : all)
        if (b->objectName() != QLatin1String("BTSAVE")) return b;
    return nullptr;
}

// Each test gets a fresh data folder under a temporary directory, a seeded database, and a
// message-box runner that records box texts instead of showing them.
class FormsTest : public testing::Test {
protected:
    void SetUp() override {
        shelltest::app();
        ASSERT_TRUE(m_tmp.isValid());
        // The data folder sits inside m_tmp, so it is removed together with the temporary
        // directory when the fixture ends.
        m_data = m_tmp.path() + QStringLiteral("/data");
        formstest::useDataFolder(m_data);
        // ProgramDir is given with a trailing slash, on top of the settings that useDataFolder has
        // just cleared and rebuilt.
        APP_CONFIG()->hset(QStringLiteral("ProgramDir"), Value(m_tmp.path() + QLatin1Char('/')));
        // Every box any form raises is appended to m_boxes in order and answered at once with
        // 1024; the tests compare m_boxes with the texts they expect.
        kvx::setMessageBoxRunner([this](const kvx::MessageBoxRequest& r) {
            m_boxes << r.text;
            return 1024;
        });
        // The tables are checked first and then populated; seeding below needs both to succeed,
        // and ASSERT stops SetUp otherwise.
        ASSERT_TRUE(checkdbf::New()->checkDbf());
        ASSERT_TRUE(checkdbf::New()->populateDB());
        // An account of its own under the suppliers' mastro, and a mastro
        // with a sub-account but no row of its own.
        auto chart = PIACONMD(Q7NDBS());
        ASSERT_TRUE(chart->open());
        // Account 300/1 is the one the lock tests hold and the editors look up; mastro 700 gets
        // sub-account 1 so that the account-code cases can tell "has sub-accounts" apart from "has
        // its own row".
        chart->addIfNotExist(300, 1, QStringLiteral("Cartoleria"), QStringLiteral("P"));
        chart->addIfNotExist(700, 1, QStringLiteral("Senza mastro"), QStringLiteral("P"));
        // The program's three counters, as the first issued numbers leave them.
        auto counters = COUNTERSMD(Q7NDBS());
        ASSERT_TRUE(counters->open());
        // Each counter is written as a new record by blank, then setField, then write(true); any
        // failed write aborts SetUp.
        for (const char* code : {"IDALUNNO", "IDMOVIM", "IDRACCOL"}) {
            counters->blank();
            models::setField(*counters, "prgcodice", Value(QString::fromLatin1(code)));
            models::setField(*counters, "prgdescri", Value(QStringLiteral("contatore")));
            models::setField(*counters, "prgbased8", Value(1));
            ASSERT_TRUE(counters->write(true));
        }
    }
    void TearDown() override {
        // The runner captures this, so it is emptied before the fixture goes away.
        kvx::setMessageBoxRunner({});
        // Windows a test left open are closed, and processEvents lets their close and delete
        // events run before the catalogue is closed beneath them.
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        QApplication::processEvents();
        // Closing the catalogue and clearing the settings leaves nothing for the next SetUp, which
        // reopens everything on its own folder.
        Q7NDBS()->close();
        APP_CONFIG()->clear();
    }

    // Runs body inside the running window of a parent model, as the main
    // form opens the editors; a watchdog closes everything after 20 s.
    void withParent(const std::function<void(const Value&)>& body) {
        // The parent model and its window play the part of the main form; body receives this model
        // as a Value so editors built from it are children of the window.
        auto parent = std::make_shared<ParentModel>();
        kvx_modalWindow* window = KVXMODALWINDOW(Value(), 0);
        window->KvxCaption(QStringLiteral("PARENT"));
        window->resize(300, 200);
        parent->setWindow(window);
        // Tests compare QApplication::activeWindow() with m_parentWindow to check that focus came
        // back after a form closed.
        m_parentWindow = window;
        QPointer<kvx_modalWindow> guard(window);
        // The watchdog lives on the stack for the whole of KvxActivate; on timeout it records a
        // failure and closes every window, which ends the loop.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "watchdog";
            QApplication::closeAllWindows();
        });
        watchdog.start(20000);
        // body is captured by reference, so it must run while withParent is still inside
        // KvxActivate; the guard skips KvxRelease when body already closed or deleted the window.
        whenAwake(window, [&body, parent, guard] {
            body(Value::object(parent.get()));
            if (guard) guard->KvxRelease();
        });
        // The callbacks above only run from the loop entered here, and withParent returns once
        // that loop ends.
        window->KvxActivate();
        // A single-shot timer that has fired is no longer active, so this fails exactly when the
        // watchdog had to close everything.
        EXPECT_TRUE(watchdog.isActive());
    }

    // A helper process on the data folder.
    std::unique_ptr<testsupport::HelperProcess> helper(const QStringList& args) {
        // The helper receives the data folder first and then the mode with its arguments, the
        // order forms_helper's main reads them in.
        return std::make_unique<testsupport::HelperProcess>(QStringLiteral(FONDO_FORMS_HELPER),
                                                            QStringList{m_data} + args);
    }
    // A probe tries the lock once; its single output line is "locked" or "refused", depending on
    // whether another process holds the record.
    QString probe(const QStringList& what) {
        auto p = helper(QStringList{QStringLiteral("probe")} + what);
        return p->line();
    }

    // Every record whose trimmed code matches is counted, so a code written twice gives 2; the
    // concurrent-save test needs exactly 1.
    int counters(const QString& code) {
        auto t = COUNTERSMD(Q7NDBS());
        t->open();
        int n = 0;
        for (t->dbGoTop(); !t->eof(); t->dbSkip())
            if (models::fieldValue(*t, "prgcodice").toText().trimmed() == code) ++n;
        return n;
    }
    // Every row with this mastro and conto is counted, for the same check on the chart of
    // accounts.
    int accounts(int64_t mc, int64_t ss) {
        auto t = PIACONMD(Q7NDBS());
        t->open();
        int n = 0;
        for (t->dbGoTop(); !t->eof(); t->dbSkip())
            if (models::fieldValue(*t, "mc").toInt() == mc && models::fieldValue(*t, "ss").toInt() == ss) ++n;
        return n;
    }

    QTemporaryDir m_tmp;
    QString m_data;
    // The texts of every box shown during the test, in order, as recorded by the runner installed
    // in SetUp.
    QStringList m_boxes;
    // A QPointer, so it reads null if the parent window is deleted before a test asks for it.
    QPointer<QWidget> m_parentWindow;
};

QWidget* focused() { return QApplication::focusWidget(); }

// How a case left the form: in a window still open, whether one of the
// code boxes was enabled and whether the focus settled on the expected field.
struct Ending {
    // All three stay false when the window had already closed after the save; codeEnabled and
    // focusRight are only filled in for a window that is still open.
    bool open = false;
    bool codeEnabled = false;
    bool focusRight = false;
};

// Saves when asked; in a window still open notes the ending, then leaves by
// the exit button.
Ending finish(winmodel& form, bool save, const char* focus, std::initializer_list<const char*> codeBoxes) {
    Ending e;
    // The save goes through a real mouse click on BTSAVE, so the form's own checks and boxes run
    // exactly as they do for a user.
    if (save) QTest::mouseClick(button(form, "btsave"), Qt::LeftButton);
    // A closed or hidden window ends the case here and returns the default Ending, so no exit
    // click is needed.
    if (!form.Window() || !form.Window()->isVisible()) return e;
    e.open = true;
    // Each name in codeBoxes must exist in the form, because box() is dereferenced without a
    // check; one enabled box is enough.
    for (const char* name : codeBoxes) e.codeEnabled = e.codeEnabled || formstest::box(form, name)->KvxEnabled();
    QWidget* expected = formstest::line(form, focus);
    // Focus may move only after queued events have run, so it is polled for up to 2000 ms rather
    // than read once.
    e.focusRight = waitUntil([&] { return focused() == expected; }, 2000);
    exitButton(form)->click();
    return e;
}

// ---------------------------------------------------------------- oop003

// A box at its geometry; a width of 0 stands for "at least 80" (a number
// box as wide as its largest value needs).
void expectPlaced(QWidget* box, const QRect& geometry) {
    // A positive width means the whole rectangle must match exactly.
    if (geometry.width() > 0) {
        EXPECT_EQ(box->geometry(), geometry);
        return;
    }
    // With width 0, the top-left corner and the height must still match exactly, and only the
    // width is allowed to grow past 80.
    EXPECT_EQ(box->geometry().topLeft(), geometry.topLeft());
    EXPECT_EQ(box->height(), geometry.height());
    EXPECT_GE(box->width(), 80);
}

TEST_F(FormsTest, CountersEditorBuildsItsWindowAsLaidOut) {
    withParent([&](const Value& parent) {
        auto form = oop003::New(parent);
        ASSERT_NE(form->Window(), nullptr);
        // The title is the form's class name; the maximum size is the MinQSize that useDataFolder
        // put into the settings.
        EXPECT_EQ(form->Window()->windowTitle(), "OOP003");
        EXPECT_EQ(form->Window()->parentWidget(), m_parentWindow.data());
        EXPECT_EQ(form->Window()->maximumSize(), QSize(940, 705));
        struct Expect {
            const char* name;
            QRect geometry;
            const char* caption;
            bool enabled;
        };
        // Before any lookup only the code box is enabled; the other fields wait until a code has
        // been found or accepted as new.
        const Expect rows[] = {{"prgcodice", {10, 10, 100, 40}, "Codice", true},
                               {"prgdescri", {10, 55, 200, 40}, "Descrizione", false},
                               {"prgbased3", {10, 100, 80, 40}, "Base 3", false},
                               {"prgbased4", {10, 145, 80, 40}, "Base 4", false},
                               {"prgbased6", {10, 190, 80, 40}, "Base 6", false},
                               // At least 80 wide: as wide as "99,999,999" needs.
                               {"prgbased8", {10, 235, 0, 40}, "Base 8", false}};
        for (const Expect& e : rows) {
            SCOPED_TRACE(e.name);
            kvx_cwBoxLabeled* b = formstest::box(*form, e.name);
            ASSERT_NE(b, nullptr);
            expectPlaced(b, e.geometry);
            EXPECT_EQ(b->KvxCaption(), e.caption);
            EXPECT_EQ(b->KvxEnabled(), e.enabled);
        }
        // In the Qt mask ">Aaaaaaaa", the > makes every following letter upper case, so a typed
        // "idmovim" is stored as "IDMOVIM".
        EXPECT_EQ(formstest::box(*form, "prgcodice")->editAs<kvx_abstract007>()->KvxInputMask(), ">Aaaaaaaa");
        EXPECT_EQ(formstest::box(*form, "prgbased6")->editAs<kvx_abstract007>()->KvxInputMask(), "999,999");
        EXPECT_EQ(formstest::line(*form, "prgdescri")->maxLength(), 50);
        ASSERT_NE(button(*form, "btsave"), nullptr);
        // Saving stays disabled until a code has been looked up.
        EXPECT_FALSE(button(*form, "btsave")->isEnabled());
        EXPECT_EQ(button(*form, "btsave")->toolTip(), "Salva");
        ASSERT_NE(exitButton(*form), nullptr);
        EXPECT_EQ(exitButton(*form)->toolTip(), "Esce");
        // The exit button sits on the window's zbt_Toolbar, the same toolbar whose buttons
        // exitButton scans.
        EXPECT_EQ(exitButton(*form)->parentWidget(), form->Window()->findChild<zbt_Toolbar*>());
        EXPECT_TRUE(exitButton(*form)->isEnabled());
        // No code was ever given or typed here, so Activate returns the empty string.
        whenAwake(form->Window(), [&] { exitButton(*form)->click(); });
        EXPECT_EQ(form->Activate(), "");
    });
}

// One editor scenario for the counters form: how the code arrives, what the test then does, and
// what the form must answer.
struct CounterCase {
    const char* name;
    const char* prepared;  // the code given to PrepareUi
    const char* typed;     // then typed into the code field, followed by Tab
    // Extra steps run after the code is in place and before finish; null means none.
    std::function<void(oop003&)> edit;
    bool save;
    QStringList boxes;
    const char* focus;  // the field that has the focus at the end
    // The string Activate must return: the looked-up or saved code, and empty otherwise.
    const char* answer;
    // Checked only when focus is non-empty, that is, when the window is expected to stay open.
    bool codeEnabled;
};

class CountersEditorCase : public FormsTest, public testing::WithParamInterface<CounterCase> {};

TEST_P(CountersEditorCase, AnswersAsTheFormEnds) {
    const CounterCase& c = GetParam();
    // "?" marks that Activate never returned, so it cannot be mistaken for an empty answer.
    QString answer = QStringLiteral("?");
    Ending ending;
    withParent([&](const Value& parent) {
        auto form = oop003::New(parent);
        // An empty prepared string means the case skips PrepareUi and the code is typed instead.
        if (*c.prepared) form->PrepareUi(QString::fromLatin1(c.prepared));
        whenAwake(form->Window(), [&] {
            // With nothing prepared, Tab is pressed even when nothing was typed; EmptyCodeThenTab
            // relies on this to leave an empty code field and get its "Insert a valid code" box.
            if (*c.typed || !*c.prepared) {
                QTest::keyClicks(formstest::line(*form, "prgcodice"), QString::fromLatin1(c.typed));
                QTest::keyClick(formstest::line(*form, "prgcodice"), Qt::Key_Tab);
            }
            if (c.edit) c.edit(*form);
            // Only the code box decides codeEnabled; a code that has been looked up disables it.
            ending = finish(*form, c.save, c.focus, {"prgcodice"});
        });
        answer = form->Activate();
    });
    EXPECT_EQ(m_boxes, c.boxes);
    EXPECT_EQ(answer, c.answer);
    // An empty focus means the form must have closed, as in NewCodeSaved; any other focus means it
    // must still be open.
    EXPECT_EQ(ending.open, *c.focus != 0);
    if (ending.open) {
        EXPECT_TRUE(ending.focusRight);
        EXPECT_EQ(ending.codeEnabled, c.codeEnabled);
    }
}

void typeDescription(oop003& f) {
    QTest::keyClicks(formstest::line(f, "prgdescri"), QStringLiteral("Nuovo contatore"));
}

// For example, TypedKnownCode types "idmovim" and presses Tab: the mask upper-cases it, the record
// seeded in SetUp is found, focus moves to prgdescri, and Activate answers "IDMOVIM".
INSTANTIATE_TEST_SUITE_P(
    Cases, CountersEditorCase,
    testing::Values(
        CounterCase{"KnownCodeFromPrepareUi", "IDALUNNO", "", nullptr, false, {}, "prgdescri", "IDALUNNO", false},
        CounterCase{"NewCodeFromPrepareUi", "NUOVO", "", nullptr, false, {}, "prgdescri", "", false},
        CounterCase{"EmptyCodeThenTab", "", "", nullptr, false, {"Insert a valid code"}, "prgcodice", "", true},
        CounterCase{"TypedKnownCode", "", "idmovim", nullptr, false, {}, "prgdescri", "IDMOVIM", false},
        CounterCase{"BlankDescription", "NUOVO", "",
                    [](oop003& f) { QTest::keyClicks(formstest::line(f, "prgdescri"), QStringLiteral("   ")); }, true,
                    {"Insert a valid description"}, "prgdescri", "", false},
        CounterCase{"NegativeBase4", "NUOVO", "",
                    [](oop003& f) {
                        // A description is typed first, so the only value the save can refuse is
                        // base 4.
                        typeDescription(f);
                        // The value is assigned straight to the box, because a negative number
                        // cannot be typed past the numeric mask.
                        formstest::box(f, "prgbased4")->KvxValue(Value(-1));
                    },
                    true, {"Insert a valid value"}, "prgbased4", "", false},
        CounterCase{"NewCodeSaved", "NUOVO", "", typeDescription, true, {}, "", "NUOVO", false}),
    [](const testing::TestParamInfo<CounterCase>& info) { return std::string(info.param.name); });

TEST_F(FormsTest, CountersEditorWritesOnlyWhatItSaves) {
    // Refused saves wrote nothing; a saved new code is one record with the
    // values typed.
    withParent([&](const Value& parent) {
        auto form = oop003::New(parent);
        form->PrepareUi(QStringLiteral("NUOVO"));
        whenAwake(form->Window(), [&] {
            // typeText sends "à" and "€" as key events of their own, which the code page can hold.
            formstest::typeText(formstest::line(*form, "prgdescri"), QStringLiteral("Città €"));
            QTest::keyClicks(formstest::line(*form, "prgbased3"), QStringLiteral("42"));
            // A negative base 8 makes the first save fail with one box and no record written.
            formstest::box(*form, "prgbased8")->KvxValue(Value(-5));
            QTest::mouseClick(button(*form, "btsave"), Qt::LeftButton);
            EXPECT_EQ(counters("NUOVO"), 0);
            // After the value is corrected, the second save writes the record and closes the form.
            formstest::box(*form, "prgbased8")->KvxValue(Value(7));
            QTest::mouseClick(button(*form, "btsave"), Qt::LeftButton);
        });
        EXPECT_EQ(form->Activate(), "NUOVO");
    });
    // Only the first save raised a box; the successful one raised none.
    EXPECT_EQ(m_boxes, QStringList{"Insert a valid value"});
    auto t = COUNTERSMD(Q7NDBS());
    ASSERT_TRUE(t->open());
    ASSERT_TRUE(t->findCode(QStringLiteral("NUOVO")).exists());
    // The stored text keeps the accented letter and the euro sign typed through key events.
    EXPECT_EQ(models::fieldValue(*t, "prgdescri").toText().trimmed(), QStringLiteral("Città €"));
    EXPECT_EQ(models::fieldValue(*t, "prgbased3").toInt(), 42);
    EXPECT_EQ(models::fieldValue(*t, "prgbased8").toInt(), 7);
    EXPECT_EQ(counters("NUOVO"), 1);
}

TEST_F(FormsTest, TextFieldsRefuseCharactersTheCodePageCannotHold) {
    withParent([&](const Value& parent) {
        auto form = oop003::New(parent);
        form->PrepareUi(QStringLiteral("NUOVO"));
        whenAwake(form->Window(), [&] {
            // Ω is dropped by the field while it is being typed, and € is kept, so the field reads
            // "ab€".
            formstest::typeText(formstest::line(*form, "prgdescri"), QStringLiteral("aΩb€"));
            EXPECT_EQ(formstest::line(*form, "prgdescri")->text(), QStringLiteral("ab€"));
            exitButton(*form)->click();
        });
        form->Activate();
    });
}

// ---------------------------------------------------------------- locks

TEST_F(FormsTest, RecordHeldByAnotherProcessClosesTheForm) {
    // The helper keeps the lock until its input ends, so while holder lives the record stays
    // locked by another process.
    auto holder = helper({"hold", "counters", "IDALUNNO"});
    ASSERT_EQ(holder->line(), "locked");
    QString answer = QStringLiteral("?");
    bool parentActive = false;
    withParent([&](const Value& parent) {
        auto form = oop003::New(parent);
        form->PrepareUi(QStringLiteral("IDALUNNO"));
        // No exit is scheduled: the form shows "Record already in use" and closes itself, and
        // Activate still answers with the code it was given.
        answer = form->Activate();
        EXPECT_TRUE(!form->Window() || !form->Window()->isVisible());
        // Once the form is gone, the parent must be visible and active again.
        parentActive = waitUntil([&] { return m_parentWindow && m_parentWindow->isVisible() &&
                                              QApplication::activeWindow() == m_parentWindow; });
    });
    EXPECT_EQ(m_boxes, QStringList{"Record already in use"});
    EXPECT_EQ(answer, "IDALUNNO");
    EXPECT_TRUE(parentActive);
}

TEST_F(FormsTest, AccountHeldByAnotherProcessClosesTheForm) {
    auto holder = helper({"hold", "piacon", "300", "1"});
    ASSERT_EQ(holder->line(), "locked");
    // The same lock is met twice, once by typing the code with Tab and once through PrepareUi's
    // cargo; m_boxes is cleared between the two passes.
    for (bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "from the cargo");
        m_boxes.clear();
        std::shared_ptr<pdcCargo> answer;
        bool parentActive = false;
        withParent([&](const Value& parent) {
            auto form = oop005::New(parent);
            if (typed) {
                // Tab in the conto field looks it up.
                whenAwake(form->Window(), [&] {
                    QTest::keyClicks(formstest::line(*form, "mc"), QStringLiteral("300"));
                    QTest::keyClick(formstest::line(*form, "mc"), Qt::Key_Tab);
                    QTest::keyClicks(formstest::line(*form, "ss"), QStringLiteral("1"));
                    QTest::keyClick(formstest::line(*form, "ss"), Qt::Key_Tab);
                });
            } else {
                // This cargo carries no type, so the "P" in the answer comes from the seeded chart
                // row 300/1.
                form->PrepareUi(Value::object(std::make_shared<pdcCargo>(300, 1)));
            }
            answer = form->Activate();
            EXPECT_TRUE(!form->Window() || !form->Window()->isVisible());
            parentActive = waitUntil([&] { return QApplication::activeWindow() == m_parentWindow; });
        });
        EXPECT_EQ(m_boxes, QStringList{"Record already in use"});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->mc, 300);
        EXPECT_EQ(answer->ss, 1);
        EXPECT_EQ(answer->pe, "P");
        EXPECT_TRUE(parentActive);
    }
}

struct CloseCase {
    const char* name;
    bool titleBar;
    bool counters;
};

class FormsCloseCase : public FormsTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(FormsCloseCase, ClosingUnlocksTheRecord) {
    const CloseCase& c = GetParam();
    // Either a counter or account 101/0, both seeded at start-up; the helper takes these as its
    // arguments.
    const QStringList what = c.counters ? QStringList{"counters", "IDMOVIM"} : QStringList{"piacon", "101", "0"};
    QString whileOpen, afterClose;
    bool parentActive = false;
    withParent([&](const Value& parent) {
        std::shared_ptr<winmodel> form;
        if (c.counters) {
            auto f = oop003::New(parent);
            f->PrepareUi(QStringLiteral("IDMOVIM"));
            form = f;
        } else {
            auto f = oop005::New(parent);
            f->PrepareUi(Value::object(std::make_shared<pdcCargo>(101, 0)));
            form = f;
        }
        whenAwake(form->Window(), [&] {
            // While the form holds the record, the helper's attempt is refused.
            whileOpen = probe(what);
            // A title-bar close goes through QWidget::close, while the other path clicks the exit
            // button.
            if (c.titleBar)
                form->Window()->close();
            else
                exitButton(*form)->click();
        });
        form->Activate();
        // This probe runs after Activate has returned, once the form has let go of the record.
        afterClose = probe(what);
        parentActive = waitUntil([&] { return QApplication::activeWindow() == m_parentWindow; });
    });
    EXPECT_EQ(whileOpen, "refused");
    EXPECT_EQ(afterClose, "locked");
    EXPECT_TRUE(parentActive);
    // Neither way of closing raises a box.
    EXPECT_TRUE(m_boxes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ways, FormsCloseCase,
                         testing::Values(CloseCase{"CountersExitButton", false, true},
                                         CloseCase{"CountersTitleBar", true, true},
                                         CloseCase{"ChartExitButton", false, false},
                                         CloseCase{"ChartTitleBar", true, false}),
                         [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// A key pressed as the keyboard presses it: to whichever window has the
// focus (on X through the server, as a person typing, with the pointer in
// a corner away from every window; elsewhere to Qt's focus window).
// Nothing arrives when no window has the focus.
void pressKey(const char* xName, Qt::Key key) {
    // On X, xdotool sends the key through the server; the pointer is first moved to 4000,4000, and
    // QProcess::execute waits for xdotool to finish.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("4000"),
                                                       QStringLiteral("4000"), QStringLiteral("key"),
                                                       QString::fromLatin1(xName)});
    } else if (QWindow* w = QGuiApplication::focusWindow()) {
        // On other platforms the key goes to Qt's focus window, and nothing is sent when there is
        // none.
        QTest::keyClick(w, key);
    }
}

// A form closed by its exit button or its title bar, or a box answered by
// a key: the window underneath is active again with the focus on the field
// that had it, and a key pressed then reaches that field.
struct ReturnCase {
    const char* name;
    // ExitButton and TitleBar close the counters form over the parent's field; Box shows a real
    // message box over the form and answers it with Return.
    enum Kind { ExitButton, TitleBar, Box } kind;
};

class FocusReturnCase : public FormsTest, public testing::WithParamInterface<ReturnCase> {};

TEST_P(FocusReturnCase, KeyAfterwardsReachesTheWindowUnderneath) {
    const ReturnCase& c = GetParam();
    bool shownActive = false, returned = false, typed = false;
    QString underneath;
    // After the form or box closed: `window` active, `field` focused, and a
    // key typed lands there.
    auto typeUnderneath = [&](QWidget* window, QLineEdit* field) {
        // Both the active window and the field's focus are polled, because they settle through
        // queued events after the close.
        returned = waitUntil([&] { return QApplication::activeWindow() == window && field->hasFocus(); });
        const QString before = field->text();
        pressKey("x", Qt::Key_X);
        // Typed at the cursor, or over the text when the field selected it.
        typed = waitUntil([&] { return field->text() != before && field->text().contains(QLatin1Char('x')); });
        // The text is kept so a failure message can show what the field holds.
        underneath = field->text();
    };
    withParent([&](const Value& parent) {
        auto form = oop003::New(parent);
        form->PrepareUi(QStringLiteral("IDMOVIM"));
        // The box case stays inside the form, and the parent part of the test below is skipped by
        // the return.
        if (c.kind == ReturnCase::Box) {
            // A box over the form, answered by Return; the form is underneath.
            whenAwake(form->Window(), [&] {
                QLineEdit* description = formstest::line(*form, "prgdescri");
                // IDMOVIM is a known code, so once it is looked up the focus is on prgdescri.
                ASSERT_TRUE(waitUntil([&] { return form->Window()->isActiveWindow() && description->hasFocus(); }));
                // Without a runner, MSGINFO shows a real QMessageBox; TearDown empties the runner
                // in any case.
                kvx::setMessageBoxRunner({});
                // The lambda is queued so it runs from the box's own event loop once MSGINFO shows
                // it: it waits for the box to be active, then presses Return.
                QTimer::singleShot(0, [&] {
                    shownActive = waitUntil([] {
                        QWidget* box = QApplication::activeModalWidget();
                        return box && box->inherits("QMessageBox") && box->isActiveWindow();
                    });
                    pressKey("Return", Qt::Key_Return);
                });
                MSGINFO(Value(QStringLiteral("Fatto")));
                // By the time MSGINFO returns, the box has been answered, and the form with its
                // description field must be active again.
                typeUnderneath(form->Window(), description);
                exitButton(*form)->click();
            });
            form->Activate();
            return;
        }
        // The form over the parent window, whose field had the focus.
        auto* field = new QLineEdit(m_parentWindow);
        field->setGeometry(10, 10, 200, 30);
        field->show();
        field->setFocus();
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        whenAwake(form->Window(), [&] {
            // The form is required to become active over the parent before it is closed.
            shownActive = waitUntil([&] { return form->Window() && form->Window()->isActiveWindow(); });
            if (c.kind == ReturnCase::TitleBar)
                form->Window()->close();
            else
                exitButton(*form)->click();
        });
        form->Activate();
        // Runs after Activate has returned, when only the parent window is left.
        typeUnderneath(m_parentWindow, field);
    });
    EXPECT_TRUE(shownActive);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(typed) << "the field underneath shows \"" << underneath.toStdString() << "\"";
}

INSTANTIATE_TEST_SUITE_P(Ways, FocusReturnCase,
                         testing::Values(ReturnCase{"FormExitButton", ReturnCase::ExitButton},
                                         ReturnCase{"FormTitleBar", ReturnCase::TitleBar},
                                         ReturnCase{"BoxAnswered", ReturnCase::Box}),
                         [](const testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });

TEST_F(FormsTest, RefusedWriteKeepsTheLockAndTheWindow) {
    QString whileOpen, afterRefusal;
    withParent([&](const Value& parent) {
        auto form = oop003::New(parent);
        form->PrepareUi(QStringLiteral("IDRACCOL"));
        whenAwake(form->Window(), [&] {
            // Assigned, not typed: a text the code page cannot hold reaches
            // the write, which refuses it.
            formstest::box(*form, "prgdescri")->KvxValue(Value(QStringLiteral("Ω")));
            QTest::mouseClick(button(*form, "btsave"), Qt::LeftButton);
            // A refused write keeps the window open, as the case checks.
            EXPECT_TRUE(form->Window() && form->Window()->isVisible());
            // Still inside the window after the refusal, the helper is refused, so the form kept
            // the lock.
            afterRefusal = probe({"counters", "IDRACCOL"});
            exitButton(*form)->click();
        });
        form->Activate();
        // Probed after Activate has returned, when the helper gets the lock.
        whileOpen = probe({"counters", "IDRACCOL"});
    });
    // The only box is the write's refusal.
    EXPECT_EQ(m_boxes, QStringList{"Record not update"});
    EXPECT_EQ(afterRefusal, "refused");
    EXPECT_EQ(whileOpen, "locked");
}

// The same new code typed in two processes at once: the one that saves
// second is told "Record not update" and keeps its window open.
TEST_F(FormsTest, SameNewCodeSavedByTwoProcessesGivesOneRecord) {
    for (bool chart : {false, true}) {
        SCOPED_TRACE(chart ? "chart" : "counters");
        m_boxes.clear();
        // The helper opens the same new code in its own editor, prints "ready", waits for a line,
        // then types its description and saves.
        auto other = chart ? helper({"save", "piacon", "301", "5"}) : helper({"save", "counters", "DOPPIO"});
        QString otherAnswer;
        bool stayedOpen = false;
        withParent([&](const Value& parent) {
            std::shared_ptr<winmodel> form;
            if (chart) {
                auto f = oop005::New(parent);
                f->PrepareUi(Value::object(std::make_shared<pdcCargo>(301, 5, "P")));
                form = f;
            } else {
                auto f = oop003::New(parent);
                f->PrepareUi(QStringLiteral("DOPPIO"));
                form = f;
            }
            whenAwake(form->Window(), [&] {
                const char* descr = chart ? "descr" : "prgdescri";
                // This form's description is typed before the other process is told to go, but it
                // is saved only after that process has saved.
                QTest::keyClicks(formstest::line(*form, descr), QStringLiteral("Da questo utente"));
                // Both forms have looked the code up and found nothing.
                ASSERT_EQ(other->line(), "ready");
                // The helper saves first; its line is "saved" when its window closed with no box,
                // and otherwise the text of the box it got.
                other->send("go");
                otherAnswer = other->line();
                // This save comes second, and its box "Record not update" is recorded in m_boxes.
                QTest::mouseClick(button(*form, "btsave"), Qt::LeftButton);
                // The window is checked at once; the exit button is clicked only when it stayed
                // open.
                stayedOpen = form->Window() && form->Window()->isVisible();
                if (stayedOpen) exitButton(*form)->click();
            });
            form->Activate();
        });
        EXPECT_EQ(otherAnswer, "saved");
        EXPECT_EQ(m_boxes, QStringList{"Record not update"});
        EXPECT_TRUE(stayedOpen);
        // Whichever process saved first, only one row or record exists for the code.
        EXPECT_EQ(chart ? accounts(301, 5) : counters("DOPPIO"), 1);
    }
}

// ---------------------------------------------------------------- oop005

TEST_F(FormsTest, ChartEditorBuildsItsWindowAsLaidOut) {
    withParent([&](const Value& parent) {
        auto form = oop005::New(parent);
        // The chart editor's fields in order: mastro and conto are the only ones enabled before a
        // lookup, and each row's input mask is checked.
        EXPECT_EQ(form->Window()->windowTitle(), "OOP005");
        struct Expect {
            const char* name;
            QRect geometry;
            const char* caption;
            bool enabled;
            const char* mask;
        };
        const Expect rows[] = {{"mc", {10, 10, 100, 40}, "Mastro", true, "9999"},
                               {"ss", {10, 55, 100, 40}, "Conto", true, "9999"},
                               {"pe", {10, 100, 80, 40}, "Tipo", false, ""},
                               {"descr", {10, 145, 200, 40}, "Descrizione", false, ""},
                               // The amounts at least 80 wide: as wide as their largest value needs.
                               {"dare", {10, 190, 0, 40}, "Dare", false, "9,999,999.99"},
                               {"avere", {10, 235, 0, 40}, "Avere", false, "9,999,999.99"}};
        for (const Expect& e : rows) {
            SCOPED_TRACE(e.name);
            kvx_cwBoxLabeled* b = formstest::box(*form, e.name);
            ASSERT_NE(b, nullptr);
            expectPlaced(b, e.geometry);
            EXPECT_EQ(b->KvxCaption(), e.caption);
            EXPECT_EQ(b->KvxEnabled(), e.enabled);
            EXPECT_EQ(b->editAs<kvx_abstract007>()->KvxInputMask(), e.mask);
        }
        // The description accepts at most 60 characters, against 50 in the counters editor.
        EXPECT_EQ(formstest::line(*form, "descr")->maxLength(), 60);
        whenAwake(form->Window(), [&] { exitButton(*form)->click(); });
        // Activate returns a cargo pointer, and closing without a code gives an empty one.
        EXPECT_TRUE(form->Activate()->isEmpty());
    });
}

// One scenario for the chart editor, with the cargo it is prepared with and the mastro, conto and
// type it must answer.
struct ChartCase {
    const char* name;
    int64_t cargoMc, cargoSs;  // cargoMc < 0: no PrepareUi
    const char* cargoPe;
    std::function<void(oop005&)> steps;
    bool save;
    QStringList boxes;
    // The field expected to hold the focus at the end; empty means the window must have closed.
    const char* focus;
    // The expected mastro, conto and type of the cargo Activate returns.
    int64_t mc, ss;
    const char* pe;
};

class ChartEditorCase : public FormsTest, public testing::WithParamInterface<ChartCase> {};

TEST_P(ChartEditorCase, AnswersAsTheFormEnds) {
    const ChartCase& c = GetParam();
    std::shared_ptr<pdcCargo> answer;
    Ending ending;
    withParent([&](const Value& parent) {
        auto form = oop005::New(parent);
        // A negative cargoMc skips PrepareUi, so the code must be typed in the steps.
        if (c.cargoMc >= 0)
            form->PrepareUi(Value::object(std::make_shared<pdcCargo>(c.cargoMc, c.cargoSs, QString::fromLatin1(c.cargoPe))));
        whenAwake(form->Window(), [&] {
            if (c.steps) c.steps(*form);
            // Both mc and ss count as code boxes; after a lookup neither may still be enabled.
            ending = finish(*form, c.save, c.focus, {"mc", "ss"});
        });
        answer = form->Activate();
    });
    EXPECT_EQ(m_boxes, c.boxes);
    // Activate is expected to return a cargo in every case, even one that answers all zeros.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->mc, c.mc);
    EXPECT_EQ(answer->ss, c.ss);
    EXPECT_EQ(answer->pe, c.pe);
    EXPECT_EQ(ending.open, *c.focus != 0);
    if (ending.open) {
        EXPECT_TRUE(ending.focusRight);
        // Looked up: the mastro and the conto are no longer editable.
        const bool lookedUp = qstrcmp(c.focus, "mc") != 0 && qstrcmp(c.focus, "ss") != 0;
        // When focus ends in mc or ss the code was never accepted, so at least one code box is
        // still enabled.
        EXPECT_EQ(ending.codeEnabled, !lookedUp);
    }
}

// Tab after the mastro is the point where the mastro is checked, and Tab after the conto is where
// the whole account is looked up.
void typeCode(oop005& f, const char* mc, const char* ss) {
    QTest::keyClicks(formstest::line(f, "mc"), QString::fromLatin1(mc));
    QTest::keyClick(formstest::line(f, "mc"), Qt::Key_Tab);
    QTest::keyClicks(formstest::line(f, "ss"), QString::fromLatin1(ss));
    QTest::keyClick(formstest::line(f, "ss"), Qt::Key_Tab);
}

void typeAccountDescription(oop005& f) {
    QTest::keyClicks(formstest::line(f, "descr"), QStringLiteral("Nuovo conto"));
}

// Numbers traced: CargoWithMastroZeroWaits prepares 0/4, but mastro 0 is not looked up, so focus
// waits in mc and the answer is 0/0 with no type; NegativeDebit sets Decimal::fromParts(-1, 2),
// that is -0.01, so the save is refused and the answer stays 0/0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChartEditorCase,
    testing::Values(
        ChartCase{"KnownAccountFromCargo", 300, 1, "", nullptr, false, {}, "descr", 300, 1, "P"},
        ChartCase{"CargoWithMastroZeroWaits", 0, 4, "", nullptr, false, {}, "mc", 0, 0, ""},
        ChartCase{"NewAccountFromCargoKeepsItsType", 301, 5, "P", typeAccountDescription, true, {}, "", 301, 5, "P"},
        ChartCase{"MastroZeroThenTab", -1, 0, "",
                  [](oop005& f) {
                      QTest::keyClicks(formstest::line(f, "mc"), QStringLiteral("0"));
                      QTest::keyClick(formstest::line(f, "mc"), Qt::Key_Tab);
                  },
                  false, {"Insert a valid code"}, "mc", 0, 0, ""},
        ChartCase{"NegativeContoThenTab", -1, 0, "",
                  [](oop005& f) {
                      QTest::keyClicks(formstest::line(f, "mc"), QStringLiteral("300"));
                      QTest::keyClick(formstest::line(f, "mc"), Qt::Key_Tab);
                      formstest::box(f, "ss")->KvxValue(Value(-1));
                      QTest::keyClick(formstest::line(f, "ss"), Qt::Key_Tab);
                  },
                  false, {"Insert a valid code"}, "ss", 0, 0, ""},
        ChartCase{"TypedKnownAccount", -1, 0, "", [](oop005& f) { typeCode(f, "101", "0"); }, false, {}, "descr", 101,
                  0, "P"},
        ChartCase{"NegativeDebit", -1, 0, "",
                  [](oop005& f) {
                      typeCode(f, "302", "9");
                      typeAccountDescription(f);
                      // Two decimal places on -1 give -0.01, a debit below zero that the save must
                      // refuse.
                      formstest::box(f, "dare")->KvxValue(Value(platform::Number(platform::Decimal::fromParts(-1, 2))));
                  },
                  true, {"Insert a valid value"}, "dare", 0, 0, ""},
        ChartCase{"NewAccountWithoutCargoHasNoType", -1, 0, "",
                  [](oop005& f) {
                      typeCode(f, "302", "9");
                      typeAccountDescription(f);
                  },
                  true, {}, "", 302, 9, ""}),
    [](const testing::TestParamInfo<ChartCase>& info) { return std::string(info.param.name); });

TEST_F(FormsTest, ChartEditorSavesTheTotalsTyped) {
    withParent([&](const Value& parent) {
        auto form = oop005::New(parent);
        form->PrepareUi(Value::object(std::make_shared<pdcCargo>(300, 1)));
        whenAwake(form->Window(), [&] {
            // The description comes from the seeded row 300/1, so the lookup happened before the
            // amount is set.
            EXPECT_EQ(formstest::box(*form, "descr")->KvxValue().toText().trimmed(), "Cartoleria");
            // fromParts(123456, 2) is 1234.56, which is the value read back after the save.
            formstest::box(*form, "dare")->KvxValue(Value(platform::Number(platform::Decimal::fromParts(123456, 2))));
            QTest::mouseClick(button(*form, "btsave"), Qt::LeftButton);
        });
        form->Activate();
    });
    EXPECT_TRUE(m_boxes.isEmpty());
    auto t = PIACONMD(Q7NDBS());
    ASSERT_TRUE(t->open());
    ASSERT_TRUE(t->findCode(300, 1).exists());
    // After the save, the row keeps the amount with both decimals, and it is still one row.
    EXPECT_EQ(models::fieldValue(*t, "dare").toNumber().toString(), "1234.56");
    EXPECT_EQ(accounts(300, 1), 1);
}

// Money is never shown cut: the debit and credit boxes show their field's
// largest value and a value of millions whole (with the cursor at its end,
// the text does not start left of the box).
TEST_F(FormsTest, ChartEditorAmountBoxesShowTheirLargestValueWhole) {
    withParent([&](const Value& parent) {
        auto form = oop005::New(parent);
        form->PrepareUi(Value::object(std::make_shared<pdcCargo>(300, 1)));
        whenAwake(form->Window(), [&] {
            for (const char* name : {"dare", "avere"}) {
                // 123456789 cents is 1,234,567.89 and 999999999 is 9,999,999.99, the largest value
                // the "9,999,999.99" mask allows; each has nine digits.
                for (int64_t cents : {int64_t(123456789), int64_t(999999999)}) {
                    SCOPED_TRACE(std::string(name) + " " + std::to_string(cents));
                    formstest::box(*form, name)
                        ->KvxValue(Value(platform::Number(platform::Decimal::fromParts(cents, 2))));
                    QLineEdit* line = formstest::line(*form, name);
                    ASSERT_NE(line, nullptr);
                    const QString shown = line->text().trimmed();
                    // Nine digits shown means no digit was cut off the number.
                    EXPECT_EQ(shown.count(QRegularExpression(QStringLiteral("[0-9]"))), 9) << shown.toStdString();
                    // With the cursor at the end, the line edit scrolls the text so that its end
                    // is visible.
                    line->setCursorPosition(line->text().size());
                    line->repaint();  // the line edit scrolls its text when it paints
                    // The cursor's rectangle reaches 5 pixels left of the cursor.
                    const int end = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() + 5;
                    // The text's left edge is its width in pixels before the cursor's position.
                    const int start = end - line->fontMetrics().horizontalAdvance(line->text());
                    // A start of zero or more means the first digit lies inside the box.
                    EXPECT_GE(start, 0) << shown.toStdString();
                }
            }
            exitButton(*form)->click();
        });
        form->Activate();
    });
}

// ---------------------------------------------------------------- Accn_Code

class AccountCodeTest : public FormsTest {
protected:
    // Each test adds a modal window holding the account-code widget and a second text input that
    // focus can move to when an input is left.
    void SetUp() override {
        FormsTest::SetUp();
        m_window = KVXMODALWINDOW(Value(), 0);
        m_window->resize(500, 120);
        m_widget = ACCNCODE(Value(), kvx::ParentArg(m_window));
        m_other = KVXINPUTTEXT(Value(), kvx::ParentArg(m_window));
        m_widget->setGeometry(10, 10, 480, 50);
        m_other->setGeometry(10, 70, 100, 24);
        m_window->show();
        // The window is made active and polled, so the focus checks in the tests start from an
        // active window.
        QApplication::setActiveWindow(m_window);
        waitUntil([&] { return m_window->isActiveWindow(); });
    }
    void TearDown() override {
        // The window is deleted before the base TearDown closes the catalogue; its children go
        // with it, and the QPointer members turn null.
        delete m_window.data();
        FormsTest::TearDown();
    }
    // The description box's text, compared trimmed.
    QString description() const { return m_widget->description()->KvxValue().toText().trimmed(); }
    // Types into the input and leaves it with Tab.
    void leave(kvx_inputNumeric* input, const QString& text) {
        // selectAll makes the typed text replace what the input held, and Tab then triggers the
        // check that runs on leaving.
        input->setFocus();
        input->selectAll();
        QTest::keyClicks(input, text);
        QTest::keyClick(input, Qt::Key_Tab);
    }

    QPointer<kvx_modalWindow> m_window;
    QPointer<Accn_Code> m_widget;
    QPointer<kvx_inputText> m_other;
};

TEST_F(AccountCodeTest, IsLaidOutAsAGridOfItsFiveChildren) {
    ASSERT_NE(m_widget, nullptr);
    EXPECT_EQ(m_widget->label()->KvxCaption(), "Codice conto");
    EXPECT_EQ(m_widget->mc()->KvxInputMask(), "9999");
    EXPECT_EQ(m_widget->ss()->KvxInputMask(), "9999");
    EXPECT_EQ(m_widget->button()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(m_widget->button()->toolTip(), "Ricerca");
    EXPECT_FALSE(m_widget->description()->isEnabled());
    // Focus given to the widget goes to the mastro input.
    EXPECT_EQ(m_widget->focusProxy(), m_widget->mc());
    EXPECT_EQ(m_widget->frameStyle(), 0);
    kvx_gridLayout* grid = m_widget->oMainLayout();
    ASSERT_EQ(m_widget->layout(), grid);
    EXPECT_EQ(grid->spacing(), 1);
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(grid->indexOf(m_widget->label()), &row, &column, &rowSpan, &columnSpan);
    // The label spans row 0 across all four columns; the description sits in row 1, column 3,
    // which has the largest stretch, 8.
    EXPECT_EQ(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({0, 0, 1, 4}));
    grid->getItemPosition(grid->indexOf(m_widget->description()), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(QList<int>({row, column}), QList<int>({1, 3}));
    EXPECT_EQ(QList<int>({grid->columnStretch(0), grid->columnStretch(1), grid->columnStretch(2), grid->columnStretch(3)}),
              QList<int>({2, 2, 1, 8}));
    // With no argument the button is disabled, and false enables it again.
    m_widget->disableButton();
    EXPECT_FALSE(m_widget->button()->isEnabled());
    m_widget->disableButton(false);
    EXPECT_TRUE(m_widget->button()->isEnabled());
}

TEST_F(AccountCodeTest, SetCodeShowsTheDescriptionWithoutAMessage) {
    // setCode looks the account up and fills the description, here "Cassa generale" for 101/0.
    m_widget->setCode(101, 0);
    EXPECT_EQ(description(), "Cassa generale");
    EXPECT_EQ(m_widget->getMc(), 101);
    // An account that is not in the chart leaves the description empty and still shows no box,
    // while the codes keep the values given.
    m_widget->setCode(999, 9);
    EXPECT_EQ(description(), "");
    EXPECT_EQ(m_widget->getSs(), 9);
    // A student's account: surname and name one blank apart, not at their
    // fields' widths.
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna")), 0);
    auto students = ALUNNIMD(Q7NDBS());
    ASSERT_TRUE(students->open());
    students->dbGoBottom();
    m_widget->setCode(200, models::fieldValue(*students, "seq").toInt());
    // Compared untrimmed, so exactly one blank must separate surname and name.
    EXPECT_EQ(m_widget->description()->KvxValue().toText(), "Rossi Anna");
    // None of these setCode calls raised a box.
    EXPECT_TRUE(m_boxes.isEmpty());
}

// One way of leaving the inputs: the mastro typed, an optional conto, and where the focus must
// end.
struct LeaveCase {
    const char* name;
    const char* mc;
    const char* ss;  // typed into the conto and left too when not empty
    QStringList boxes;
    bool inMastro;  // the focus stays in the mastro input
    const char* description;
};

class AccountCodeLeave : public AccountCodeTest, public testing::WithParamInterface<LeaveCase> {};

TEST_P(AccountCodeLeave, ChecksTheAccountOnLeaving) {
    const LeaveCase& c = GetParam();
    // The conto already holds 7 before the mastro is left; ThenAContoNotInTheChart types 7 again
    // and gets 300/7, which is not in the chart.
    m_widget->ss()->KvxValue(Value(7));
    leave(m_widget->mc(), QString::fromLatin1(c.mc));
    // The conto is left only when one is given and the mastro was accepted.
    if (*c.ss && !c.inMastro) leave(m_widget->ss(), QString::fromLatin1(c.ss));
    EXPECT_EQ(m_boxes, c.boxes);
    EXPECT_EQ(description(), c.description);
    // A refused mastro keeps the focus; a conto refused after an accepted mastro keeps it in the
    // conto.
    if (c.inMastro) {
        EXPECT_TRUE(waitUntil([&] { return focused() == m_widget->mc(); }, 2000));
    } else if (!c.boxes.isEmpty()) {
        EXPECT_TRUE(waitUntil([&] { return focused() == m_widget->ss(); }, 2000));
    }
}

// Leaving mastro 300 alone shows "Fornitori"; 700 has a sub-account but no row of its own, so it
// is refused like 888; after 300, conto 1 shows "Cartoleria".
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountCodeLeave,
    testing::Values(LeaveCase{"MastroWithItsOwnRow", "300", "", {}, false, "Fornitori"},
                    LeaveCase{"MastroWithSubAccountsButNoRow", "700", "", {"Insert a valid code"}, true, ""},
                    LeaveCase{"MastroNotInTheChart", "888", "", {"Insert a valid code"}, true, ""},
                    LeaveCase{"ThenAContoNotInTheChart", "300", "7", {"Insert a valid code"}, false, ""},
                    LeaveCase{"ThenAContoInTheChart", "300", "1", {}, false, "Cartoleria"}),
    [](const testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

TEST_F(AccountCodeTest, IsValidStopsAtTheFirstFailingInput) {
    // The values are assigned directly, so no check has run before isValid.
    m_widget->mc()->KvxValue(Value(300));
    m_widget->ss()->KvxValue(Value(7));
    // The mastro 300 passes and the conto 7 fails: one box, and the focus goes to the conto.
    EXPECT_FALSE(m_widget->isValid());
    EXPECT_EQ(m_boxes, QStringList{"Insert a valid code"});
    EXPECT_TRUE(waitUntil([&] { return focused() == m_widget->ss(); }, 2000));
    m_boxes.clear();
    // With mastro 700, the check fails at the mastro and raises one box only, without going on to
    // the conto.
    m_widget->mc()->KvxValue(Value(700));
    EXPECT_FALSE(m_widget->isValid());
    EXPECT_EQ(m_boxes, QStringList{"Insert a valid code"});
    m_boxes.clear();
    // Even with an existing sub-account, 700/1 is not valid; the box it raises is cleared before
    // the next check.
    m_widget->setCode(700, 1);
    EXPECT_FALSE(m_widget->isValid());  // the sub-account exists, its mastro's row does not
    m_widget->setCode(300, 1);
    m_boxes.clear();
    // 300/1 passes both inputs and raises no box.
    EXPECT_TRUE(m_widget->isValid());
    EXPECT_TRUE(m_boxes.isEmpty());
}

// ---------------------------------------------------------------- screenshots

// On a real X server: both editors and the widget as a person sees them,
// kept in the build's artefacts folder.
TEST_F(FormsTest, Screenshots) {
    // The shots are taken only on X; other platforms skip the test.
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "on a real X server only";
    const QString folder = QStringLiteral(FONDO_ARTEFACT_DIR);
    // The artefacts folder is created when missing, and a failure stops the test before any grab.
    ASSERT_TRUE(QDir().mkpath(folder));
    withParent([&](const Value& parent) {
        auto counters = oop003::New(parent);
        counters->PrepareUi(QStringLiteral("IDALUNNO"));
        whenAwake(counters->Window(), [&] {
            // Pending paints are processed first, so the grab shows the looked-up record.
            QApplication::processEvents();
            EXPECT_TRUE(counters->Window()->grab().save(folder + QStringLiteral("/forms-oop003.png")));
            exitButton(*counters)->click();
        });
        // The counters editor closes before the chart editor opens over the same parent.
        counters->Activate();
        auto chart = oop005::New(parent);
        chart->PrepareUi(Value::object(std::make_shared<pdcCargo>(300, 1)));
        whenAwake(chart->Window(), [&] {
            // An amount of millions, shown whole.
            formstest::box(*chart, "dare")
                ->KvxValue(Value(platform::Number(platform::Decimal::fromParts(123456789, 2))));
            QApplication::processEvents();
            EXPECT_TRUE(chart->Window()->grab().save(folder + QStringLiteral("/forms-oop005.png")));
            exitButton(*chart)->click();
        });
        chart->Activate();
    });
    // The widget gets a window of its own, outside withParent; it is deleted at the end of the
    // test.
    kvx_modalWindow* window = KVXMODALWINDOW(Value(), 0);
    window->resize(520, 90);
    Accn_Code* widget = ACCNCODE(Value(), kvx::ParentArg(window));
    widget->setGeometry(10, 10, 500, 60);
    window->show();
    // The code is set before the grab so the shot shows the account's description.
    widget->setCode(101, 0);
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }));
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(folder + QStringLiteral("/forms-accncode.png")));
    delete window;
}

}  // namespace
