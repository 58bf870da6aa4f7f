// Handlers from outside the framework (a module's callbacks, event filters
// and error handler) that delete framework objects while the framework is
// at work: in a close cascade, inside the error handler of a tab widget's
// duplicate page name, and during the show that opens a modal dialog or box.
// Nothing may crash, read freed memory (run under AddressSanitizer) or wait
// for a loop that cannot end (a watchdog ends it and fails the case).
#include "kvx/source/kvx-dialog.h"
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-mdiarea.h"
#include "kvx/source/kvx-messagebox.h"
#include "kvx/source/kvx-tabwidget.h"
#include "kvx/source/kvx-widget.h"
#include "platform/runtime_error.h"
#include "tests/kvx/widget_test_support.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using platform::Array;
using platform::Value;

namespace {

const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_deletion_tests"));

using kvxtest::waitUntil;

Value block(std::function<void()> fn) {
    return Value::block([fn](const Array&) {
        fn();
        return Value(false);
    });
}

// An event filter of a module's own: no framework handler, so no deletion
// is deferred by the handler's dispatch.
class ModuleFilter : public QObject {
public:
    ModuleFilter(QObject* target, QEvent::Type type, std::function<void()> fn)
        : QObject(target), m_type(type), m_fn(std::move(fn)) {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type && m_fn) {
            const std::function<void()> fn = std::move(m_fn);  // once
            fn();
        }
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_fn;
};

// Runs fn once `widget` is visible (polled), unless it is gone by then.
void whenVisible(QWidget* widget, std::function<void()> fn) {
    QPointer<QWidget> target(widget);
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, target, fn] {
        if (target && !target->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        if (target) fn();
    });
    timer->start();
}

// A window whose MDI area holds two sub-windows with a line edit each; the
// second one's edit has the focus and the window is active.
struct FocusedArea {
    QPointer<kvx_widget> window;
    QPointer<kvx_mdiArea> area;
    std::vector<QPointer<kvx_mdiSubWindow>> subs;
    QPointer<QLineEdit> focused;

    FocusedArea() {
        window = KVXWIDGET("WINDOW", 0);
        area = KVXMDIAREA("AREA", window.data());
        (new QVBoxLayout(window))->addWidget(area);
        for (const char* name : {"FIRST", "SECOND"}) {
            subs.emplace_back(KVXMDISUBWINDOW(name, area.data())->KvxSubWindowOf());
            focused = new QLineEdit;
            subs.back()->setWidget(focused);
            subs.back()->show();
        }
        window->show();
        QApplication::setActiveWindow(window);
        focused->setFocus();
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == focused; }));
    }

    // Everything deleted is gone, then the window is activated again: Qt
    // gives the focus back to the widget the window last had focused.
    void deletionsDoneAndWindowActivatedAgain() {
        // The focus pointer of the window leads to nothing that left it.
        QWidget* f = window->focusWidget();
        EXPECT_TRUE(!f || f->window() == window) << "the window's focus is on a widget that left it";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(window);
        EXPECT_EQ(QApplication::activeWindow(), window.data());
    }
};

// A handler of a module's that raises the error system's question through
// a modal box of its own and answers false: the box runs `inBox` once it is
// awake, then is accepted.
class BoxAnsweringHandler {
public:
    explicit BoxAnsweringHandler(std::function<void()> inBox) : m_inBox(std::move(inBox)) {
        m_previous = platform::setErrorHandler([this](platform::ErrorRecord& e) {
            errors.push_back(e.subCode);
            kvx_dialog* box = KVXDIALOG("ERRORBOX", 0);
            box->setModal(true);
            box->KvxOnActivate(block([this, box] {
                m_inBox();
                QTimer::singleShot(0, box, [box] { box->KvxAccept(); });
            }));
            box->KvxActivate();
            return Value(false);
        });
    }
    ~BoxAnsweringHandler() { platform::setErrorHandler(m_previous); }
    BoxAnsweringHandler(const BoxAnsweringHandler&) = delete;
    BoxAnsweringHandler& operator=(const BoxAnsweringHandler&) = delete;

    std::vector<int> errors;

private:
    std::function<void()> m_inBox;
    platform::ErrorHandler m_previous;
};

struct Case {
    const char* name;
    std::function<void()> run;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& cases() {
    static const std::vector<Case> table{
        // Closing every sub-window, each deleted by its own close handler:
        // the one that held the focus must take it out of the window.
        {"SubWindowsDeletedByTheirCloseHandlersWhileOneHasTheFocus",
         [] {
             FocusedArea f;
             for (const auto& s : f.subs)
                 ASSERT_TRUE(s->kvxBindEvent(QEvent::Close, block([s] { KVX_DELETE(s.data()); })));
             f.area->closeAllSubWindows();
             f.deletionsDoneAndWindowActivatedAgain();
             for (const auto& s : f.subs) EXPECT_TRUE(s.isNull());
         }},
        // A close handler deletes the whole area while the area closes its
        // sub-windows.
        {"AreaDeletedByACloseHandlerDuringCloseAllSubWindows",
         [] {
             FocusedArea f;
             const QPointer<kvx_mdiArea> area = f.area;
             ASSERT_TRUE(f.subs[0]->kvxBindEvent(QEvent::Close, block([area] { KVX_DELETE(area.data()); })));
             area->closeAllSubWindows();
             f.deletionsDoneAndWindowActivatedAgain();
             EXPECT_TRUE(area.isNull());
             EXPECT_TRUE(f.focused.isNull());
         }},
        // The duplicate page name goes to a module's handler whose box runs
        // a callback deleting the tab widget: no page is added to it.
        {"TabWidgetDeletedByTheBoxOfTheDuplicateNameHandler",
         [] {
             QPointer<kvx_tabWidget> tabs = KVXTABWIDGET("TABS", 0);
             tabs->KvxAddPage("PAGE", "A");
             BoxAnsweringHandler handler([&tabs] { KVX_DELETE(tabs.data()); });
             EXPECT_EQ(tabs->KvxAddPage("page", "B"), nullptr);
             EXPECT_EQ(handler.errors, std::vector<int>{kvx::errcode::kNameDefined});
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             EXPECT_TRUE(tabs.isNull());
         }},
        // A modal dialog rejected by a handler of its own show: the
        // activation answers 0 at once.
        {"ModalDialogRejectedDuringItsShow",
         [] {
             kvx_dialog* dialog = KVXDIALOG("DIALOG", 0);
             dialog->setModal(true);
             ASSERT_TRUE(dialog->kvxBindEvent(QEvent::Show, block([dialog] { dialog->KvxReject(); })));
             EXPECT_EQ(dialog->KvxActivate(), 0);
         }},
        // A modal dialog deleted by a handler of its own show.
        {"ModalDialogDeletedDuringItsShow",
         [] {
             QPointer<kvx_dialog> dialog = KVXDIALOG("DIALOG", 0);
             dialog->setModal(true);
             ASSERT_TRUE(dialog->kvxBindEvent(QEvent::Show, block([dialog] { KVX_DELETE(dialog.data()); })));
             EXPECT_EQ(dialog->KvxActivate(), 0);
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             EXPECT_TRUE(dialog.isNull());
         }},
        // A message box hidden by a module's filter during its show.
        {"MessageBoxHiddenDuringItsShow",
         [] {
             kvx_messageBox* box = KVXMESSAGEBOX("BOX", 0);
             new ModuleFilter(box, QEvent::Show, [box] { box->hide(); });
             EXPECT_EQ(box->KvxActivate(), 0);
         }},
        // A module's event filter deletes a sibling when the first child of
        // a modal dialog is shown: Qt is still walking the children.
        {"SiblingDeletedOnShowOfAModalDialog",
         [] {
             kvx_dialog* dialog = KVXDIALOG("DIALOG", 0);
             dialog->setModal(true);
             kvx_widget* first = KVXWIDGET("FIRST", dialog);
             QPointer<kvx_widget> second = KVXWIDGET("SECOND", dialog);
             new ModuleFilter(first, QEvent::Show, [second] { KVX_DELETE(second.data()); });
             whenVisible(dialog, [dialog] { dialog->KvxAccept(); });
             EXPECT_EQ(dialog->KvxActivate(), 1);
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             EXPECT_TRUE(second.isNull());
         }},
        // The same inside a message box.
        {"SiblingDeletedOnShowOfAMessageBox",
         [] {
             kvx_messageBox* box = KVXMESSAGEBOX("BOX", 0);
             kvx_widget* first = KVXWIDGET("FIRST", box);
             QPointer<kvx_widget> second = KVXWIDGET("SECOND", box);
             new ModuleFilter(first, QEvent::Show, [second] { KVX_DELETE(second.data()); });
             whenVisible(box, [box] { box->button(QMessageBox::Ok)->click(); });
             EXPECT_EQ(box->KvxActivate(), QMessageBox::Ok);
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             EXPECT_TRUE(second.isNull());
         }},
    };
    return table;
}

class DeletionTest : public testing::TestWithParam<Case> {
protected:
    void TearDown() override { kvxtest::deleteTopLevelWidgets(); }
};

}  // namespace

TEST_P(DeletionTest, NoCrashNoFreedMemoryNoHang) {
    kvxtest::Watchdog dog;
    GetParam().run();
    EXPECT_FALSE(dog.fired()) << "a loop waited for a window that was gone";
    // Nothing left behind blocks the other windows: a new one can be closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.windowHandle()->close();
    EXPECT_FALSE(other.isVisible()) << "a window left modal blocks the others";
}

INSTANTIATE_TEST_SUITE_P(Handlers, DeletionTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
