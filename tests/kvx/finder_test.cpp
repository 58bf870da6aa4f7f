// The search field: button modes, Enter, the typing timer and its delay,
// callbacks that change the delay or close the window from inside a search
// (run again under AddressSanitizer). Waits are on conditions, never fixed.
#include "kvx/source/custom/kvx-finder.h"
#include "kvx/source/kvx-utils.h"
#include "tests/kvx/inputs_support.h"
#include "tests/kvx/widget_test_support.h"

#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace inputs_test;
using platform::Array;
using platform::Value;

namespace {

// Registered during static initialisation, before main runs any test; gtest takes ownership of the
// environment object.
const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_finder_tests"));

class FinderTest : public testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<Form>();
        // The finder is held in a QPointer, so a test that lets the window be deleted sees it turn
        // null; the closing test relies on that to rebuild the fixture.
        finder = form->add(KVXFINDER("FIND", form->window));
        other = form->text("OTHER");
        // Both recorders are installed before the form is shown, so every search and every clear,
        // from any source, lands in `finds` or `clears`.
        finder->KvxOnFind(finds.callback());
        finder->KvxOnClear(clears.callback());
        form->show();
        // A failure here aborts SetUp as a fatal failure; a test that calls SetUp again has to
        // check HasFatalFailure itself.
        ASSERT_TRUE(enter(finder));
    }
    void TearDown() override {
        // The form is released first, then any top-level widget still alive is deleted, so no
        // window outlives its test.
        form.reset();
        kvxtest::deleteTopLevelWidgets();
    }
    kvxtest::Recorder finds, clears;
    std::unique_ptr<Form> form;
    QPointer<kvx_finder> finder;
    kvx_inputText* other = nullptr;
};

QIcon standard(QStyle::StandardPixmap p) { return QApplication::style()->standardIcon(p); }

// Two icons count as the same when they share a cache key or draw the same 16-pixel image, since
// separate requests for one standard icon need not share a key.
bool sameIcon(const QIcon& a, const QIcon& b) {
    return a.cacheKey() == b.cacheKey() || a.pixmap(16).toImage() == b.pixmap(16).toImage();
}

}  // namespace

// With no argument KvxSetTimeOut only reads the delay, here 0. Status 1 is find mode (empty text)
// and status 2 is clear mode (some text).
TEST_F(FinderTest, DefaultDelayRunsOneSearchPerPauseWithTheBox) {
    EXPECT_EQ(finder->KvxSetTimeOut(), 0);
    EXPECT_EQ(finder->buttonStatus(), 1);
    type("ab");
    EXPECT_EQ(finder->buttonStatus(), 2);
    ASSERT_TRUE(waitUntil([&] { return finds.calls.size() == 1; }));
    EXPECT_FALSE(finder->timerRunning()) << "the timeout stops the timer: one pause, one search";
    ASSERT_EQ(finds.calls[0].size(), 1u);
    EXPECT_EQ(finds.calls[0][0].object(), static_cast<platform::Object*>(finder.data()));
    EXPECT_EQ(finder->KvxValue(), Value("ab"));
}

// Each of the four keys restarts the 150 ms timer, so no search runs during typing and exactly one
// runs after the last key.
TEST_F(FinderTest, QuickTypingWithADelaySearchesOnceAfterTheLastKey) {
    EXPECT_EQ(finder->KvxSetTimeOut(150), 150);
    type("abcd");
    EXPECT_TRUE(finder->timerRunning());
    EXPECT_TRUE(finds.calls.empty());
    ASSERT_TRUE(waitUntil([&] { return finds.calls.size() == 1; }));
    EXPECT_FALSE(finder->timerRunning());
}

// A 60-second delay keeps the timer from firing during the test. The spy shows Enter is consumed
// and never reaches returnPressed. Key_Enter, the keypad key, searches as Return does.
TEST_F(FinderTest, EnterSearchesAtOnceSelectsTheTextAndIsNotPassedOn) {
    finder->KvxSetTimeOut(60000);
    QSignalSpy returned(finder.data(), &QLineEdit::returnPressed);
    type("abc");
    press(Qt::Key_Return);
    EXPECT_EQ(finds.calls.size(), 1u);
    EXPECT_EQ(finder->selectedText(), "abc");
    EXPECT_FALSE(finder->timerRunning());
    EXPECT_EQ(returned.count(), 0);
    press(Qt::Key_Enter);
    EXPECT_EQ(finds.calls.size(), 2u);
}

// Tab moves the focus to `other`, and losing the focus stops the pending timer.
TEST_F(FinderTest, LeavingBeforeTheDelayRunsNoSearch) {
    finder->KvxSetTimeOut(60000);
    type("a");
    EXPECT_TRUE(finder->timerRunning());
    press(Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return other->hasFocus(); }));
    EXPECT_FALSE(finder->timerRunning());
    EXPECT_TRUE(finds.calls.empty());
}

// A delay of -1 starts no timer, so only the button or Enter can search.
TEST_F(FinderTest, ClearButtonEmptiesKeepsTheFocusAndRunsOnlyTheClearCallback) {
    finder->KvxSetTimeOut(-1);
    finder->KvxToolTipClear("Clear");
    finder->KvxToolTipFind("Find");
    type("abc");
    EXPECT_EQ(finder->button()->toolTip(), "Clear");
    EXPECT_TRUE(sameIcon(finder->button()->icon(), standard(QStyle::SP_DialogResetButton)));
    QTest::mouseClick(finder->button(), Qt::LeftButton);
    EXPECT_EQ(finder->text(), "");
    EXPECT_TRUE(finder->hasFocus());
    EXPECT_EQ(finder->buttonStatus(), 1);
    EXPECT_EQ(finder->button()->toolTip(), "Find");
    EXPECT_TRUE(sameIcon(finder->button()->icon(), standard(QStyle::SP_BrowserReload)));
    ASSERT_EQ(clears.calls.size(), 1u);
    EXPECT_EQ(clears.calls[0][0].object(), static_cast<platform::Object*>(finder.data()));
    EXPECT_FALSE(finder->timerRunning());
    EXPECT_TRUE(finds.calls.empty());

    // In find mode the button searches at once.
    QTest::mouseClick(finder->button(), Qt::LeftButton);
    EXPECT_EQ(finds.calls.size(), 1u);
    EXPECT_EQ(clears.calls.size(), 1u);
}

// Blank text counts as empty: three spaces leave find mode on and start no timer.
TEST_F(FinderTest, EmptyOrBlankTextIsFindModeAndStartsNoTimer) {
    type("a");
    ASSERT_TRUE(waitUntil([&] { return finds.calls.size() == 1; }));
    press(Qt::Key_Backspace);
    EXPECT_EQ(finder->buttonStatus(), 1);
    EXPECT_FALSE(finder->timerRunning()) << "deleting the text runs no search";
    type("   ");
    EXPECT_EQ(finder->buttonStatus(), 1);
    EXPECT_FALSE(finder->timerRunning());
    EXPECT_EQ(finds.calls.size(), 1u);
    EXPECT_TRUE(clears.calls.empty());
}

TEST_F(FinderTest, WithoutDelayOnlyEnterAndTheButtonSearch) {
    // Any negative delay is stored as -1: -5 reads back as -1.
    EXPECT_EQ(finder->KvxSetTimeOut(-5), -1);
    type("abc");
    EXPECT_FALSE(finder->timerRunning());
    press(Qt::Key_Return);
    EXPECT_EQ(finds.calls.size(), 1u);
    // The value by program switches the mode as typing does.
    finder->KvxValue(Value(""));
    EXPECT_EQ(finder->buttonStatus(), 1);
    finder->KvxSetTimeOut(60000);
    finder->KvxValue(Value("x"));
    EXPECT_EQ(finder->buttonStatus(), 2);
    EXPECT_TRUE(finder->timerRunning());
}

// KvxSetFind with a tool tip and an icon value sets both. Called with only a callback, it restores
// the standard icon and keeps the tool tip.
TEST_F(FinderTest, SetFindAndSetClearAndTheIcons) {
    const QIcon custom = KVXQICONRETURNED(Value(":/KVX/KVX16.png"));
    finder->KvxSetFind(finds.callback(), "Find it", kvx::qtValue(QVariant::fromValue(custom)));
    EXPECT_EQ(finder->KvxToolTipFind(), "Find it");
    EXPECT_TRUE(sameIcon(finder->button()->icon(), custom));
    // A callback only: the standard icon again, the tool tip kept.
    EXPECT_EQ(finder->KvxSetFind(finds.callback()), finder.data());
    EXPECT_TRUE(sameIcon(finder->button()->icon(), standard(QStyle::SP_BrowserReload)));
    EXPECT_EQ(finder->KvxToolTipFind(), "Find it");
    // Anything but an icon, a text or none changes nothing.
    finder->KvxSetIconClear(kvx::qtValue(QVariant::fromValue(custom)));
    finder->KvxSetIconClear(Value(5));
    // The value 5 is neither icon, text nor none, so the custom clear icon set just before stays.
    EXPECT_EQ(finder->xxIconClear().cacheKey(), custom.cacheKey());
    // No callback at all: removed.
    finder->KvxSetClear();
    EXPECT_TRUE(finder->KvxOnClear().isNil());
    EXPECT_TRUE(finder->xxIconClear().isNull());
    // After KvxDestroyer the find callback is nil and the button is gone.
    finder->KvxDestroyer();
    EXPECT_TRUE(finder->KvxOnFind().isNil());
    EXPECT_EQ(finder->button(), nullptr);
}

// The search callback changes the delay from inside the timer's own timeout: 10 ms after the first
// search, 20 ms after the second. The third search shows typing still works.
TEST_F(FinderTest, ChangingTheDelayInsideASearchFromTheTimer) {
    int calls = 0;
    finder->KvxOnFind(Value::block([&](const Array&) {
        ++calls;
        finder->KvxSetTimeOut(calls * 10);  // replaces the timer whose timeout is running
        return Value();
    }));
    type("a");
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    type("b");
    ASSERT_TRUE(waitUntil([&] { return calls == 2; }));
    EXPECT_EQ(finder->KvxSetTimeOut(), 20);
    // Runs the deletions queued with deleteLater before the next keys.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    type("c");
    ASSERT_TRUE(waitUntil([&] { return calls == 3; }));
}

// Each case starts a search one way, and the callback closes a window marked WA_DeleteOnClose. The
// finder is then deleted while its own search is still running.
TEST_F(FinderTest, ClosingTheWindowInsideASearch) {
    struct Case {
        const char* what;
        std::function<void()> search;
    };
    const std::vector<Case> cases = {
        {"from the timer", [] { type("a"); }},
        {"from Enter",
         [] {
             type("a");
             press(Qt::Key_Return);
         }},
        {"from the button",
         [this] {
             finder->KvxSetTimeOut(-1);
             QTest::mouseClick(finder->button(), Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case that deleted the window leaves `finder` null, so the fixture is rebuilt for the
        // next case.
        if (!finder) {
            SetUp();
            if (HasFatalFailure()) return;
        }
        QPointer<QWidget> window = form->window;
        window->setAttribute(Qt::WA_DeleteOnClose);
        int calls = 0;
        finder->KvxOnFind(Value::block([&](const Array&) {
            ++calls;
            window->close();
            return Value();
        }));
        c.search();
        // The QPointer turns null only once the deferred deletion has run. The search must have
        // run exactly once.
        ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
        EXPECT_EQ(calls, 1);
        // Releases the Form after its window is gone; the next case then sees `finder` null.
        form.reset();
    }
}
