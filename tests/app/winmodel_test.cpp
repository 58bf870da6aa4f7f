/*
 * Tests the window models: how a form finds its parent model and that model's window, what Destroy
 * removes, that Activate runs a modal window, and how MAXWINSIZE scales the main window's size.
 * TestForm builds its window in Init through a settable factory. The factory receives the parent
 * window that winmodel::Init has just resolved, so the base Init must run first. VopForm wraps an
 * existing window in the smaller vopwinmodel, so a form placed under it can take that window as
 * its parent.
 */
#include "app/oopmisc.h"
#include "app/vop_mdwin.h"
#include "models/winmodel.h"

#include "kvx/source/kvx-childwindow.h"
#include "kvx/source/kvx-mainwindow.h"
#include "kvx/source/kvx-modalwindow.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using platform::Value;

namespace {
// A form on the model's pattern: it builds its window in Init.
class TestForm : public winmodel {
public:
    QString className() const override { return QStringLiteral("TESTFORM"); }
    winmodel* Init(const Value& parentModel) override {
        winmodel::Init(parentModel);
        // With no factory set there is no window and no central widget; the orphan case below
        // relies on this.
        oWindow = makeWindow ? makeWindow(ParentWindow()) : nullptr;
        // The central widget is a Qt child of the window, so it is deleted along with the window.
        if (oWindow) oCentral = new QWidget(oWindow);
        return this;
    }
    std::function<QWidget*(QWidget*)> makeWindow;
    void setCargo(const Value& v) { oCargo = v; }
};

// A form of an external module on the smaller model, holding a window.
class VopForm : public vopwinmodel {
public:
    explicit VopForm(QWidget* window) { oWindow = window; }
};

class WinModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "winmodel_test";
        static char* argv[] = {name, nullptr};
        // Created only if none exists yet and never deleted, so other suites in the same process
        // can reuse it.
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};
}  // namespace

TEST_F(WinModelTest, ParentModelAndItsWindow) {
    auto top = std::make_shared<TestForm>();
    top->makeWindow = [](QWidget*) { return KVXMODALWINDOW(Value(), 0); };
    top->Init(Value());
    EXPECT_TRUE(top->Parent().isNil());
    EXPECT_EQ(top->ParentWindow(), nullptr);

    auto child = std::make_shared<TestForm>();
    child->makeWindow = [](QWidget* parent) { return KVXMODALWINDOW(Value(), kvx::ParentArg(parent)); };
    // The parent is passed as an object value, and the child's window is then made with top's
    // window as its Qt parent.
    child->Init(Value::object(top.get()));
    EXPECT_EQ(child->ParentWindow(), top->Window());
    EXPECT_EQ(child->Window()->parentWidget(), top->Window());

    // The parent model may be the smaller one as well.
    auto vop = std::make_shared<VopForm>(top->Window());
    auto underVop = std::make_shared<TestForm>();
    underVop->makeWindow = [](QWidget* parent) { return KVXMODALWINDOW(Value(), kvx::ParentArg(parent)); };
    underVop->Init(Value::object(vop.get()));
    // Through a vopwinmodel parent, the window found is the one VopForm was built with.
    EXPECT_EQ(underVop->ParentWindow(), top->Window());
    EXPECT_EQ(underVop->Window()->parentWidget(), top->Window());

    auto orphan = std::make_shared<TestForm>();
    // A value that is not a model leaves the form with a nil parent and no parent window instead
    // of failing.
    orphan->Init(Value("not a model"));
    EXPECT_TRUE(orphan->Parent().isNil());
    EXPECT_EQ(orphan->ParentWindow(), nullptr);
    // Only top is destroyed; the other windows are Qt children of its window.
    top->Destroy();
}

TEST_F(WinModelTest, DestroyLeavesChildWindowsAlone) {
    auto top = std::make_shared<TestForm>();
    top->makeWindow = [](QWidget*) { return KVXMODALWINDOW(Value(), 0); };
    top->Init(Value());
    auto form = std::make_shared<TestForm>();
    form->makeWindow = [](QWidget* parent) { return KVXCHILDWINDOW(Value(), kvx::ParentArg(parent)); };
    form->Init(Value::object(top.get()));
    ASSERT_NE(form->Window(), nullptr);
    // Destroy on a form whose window is a child window keeps its window, its central widget and
    // its parent link.
    form->Destroy();
    EXPECT_NE(form->Window(), nullptr);
    EXPECT_NE(form->Central(), nullptr);
    EXPECT_FALSE(form->Parent().isNil());

    // The QPointer becomes null when the widget is deleted, which shows that Destroy on the modal
    // top form deleted its window.
    QPointer<QWidget> w = top->Window();
    top->Destroy();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(top->Window(), nullptr);
    EXPECT_EQ(top->Central(), nullptr);
    top->Destroy();  // twice: nothing
}

TEST_F(WinModelTest, ActivateRunsTheModalWindow) {
    auto form = std::make_shared<TestForm>();
    form->makeWindow = [](QWidget*) { return KVXMODALWINDOW(Value(), 0); };
    form->Init(Value());
    QPointer<QWidget> w = form->Window();
    // The timer closes the window after 50 ms so that the modal loop inside Activate returns; the
    // QPointer skips the close if the window is already gone.
    QTimer::singleShot(50, [w] {
        if (w) w->close();
    });
    // Activate returns the form itself once its modal window has closed.
    EXPECT_EQ(form->Activate(), form.get());
    form->setCargo(7);
    EXPECT_EQ(form->Cargo(), Value(7));
    auto vop = std::make_shared<vopwinmodel>();
    // INIT returns the model, so Parent can be read in the same expression.
    EXPECT_EQ(vop->INIT(Value::object(form.get()))->Parent().object(), form.get());
    EXPECT_TRUE(vop->Activate());  // no window: nothing to run
    form->Destroy();
}

TEST_F(WinModelTest, MaxWinSizeFollowsTheMainWindow) {
    kvx_mainWindow* main = KVXMAINWINDOW();
    ASSERT_NE(main, nullptr);
    main->resize(1000, 800);
    // The default scale gives 1000×800 → 850×680, a factor of 2 gives the same result, and 0 gives
    // the full size.
    EXPECT_EQ(MAXWINSIZE(), QSize(850, 680));
    EXPECT_EQ(MAXWINSIZE(2), QSize(850, 680));
    EXPECT_EQ(MAXWINSIZE(0), QSize(1000, 800));
    main->resize(1001, 801);
    // Half of 1001×801 is 500.5×400.5, which comes out as 501×401.
    EXPECT_EQ(MAXWINSIZE(0.5), QSize(501, 401));
    // Deleted so that no main window remains for later tests.
    delete main;
}
