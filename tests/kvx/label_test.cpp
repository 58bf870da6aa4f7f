// Label: the left-press callback and its focus policy, hover callbacks from
// real mouse moves, a callback that closes its window, and the icon-and-text
// picture read back pixel by pixel.
#include "kvx/source/kvx-label.h"
#include "kvx/source/kvx-mainwindow.h"
#include "kvx/source/kvx-widget.h"
#include "tests/kvx/widget_test_support.h"

#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using platform::Array;
using platform::Value;

namespace {

const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_label_tests"));

using kvxtest::Recorder;
using kvxtest::waitUntil;

// Counts the mouse presses that reach a widget (those a child left to Qt).
class PressCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) ++presses;
        return false;
    }
};

class LabelTest : public testing::Test {
protected:
    void TearDown() override { kvxtest::deleteTopLevelWidgets(); }

    // A shown window holding a 200 x 40 label at (20, 30). The event loop
    // has not run yet: the label is not awake.
    void makeWindow() {
        window = KVXWIDGET("WINDOW", 0);
        window->setGeometry(100, 100, 300, 200);
        label = KVXLABEL("LABEL", window);
        label->setGeometry(20, 30, 200, 40);
        label->setText("Cassa");
        window->show();
        window->installEventFilter(&parentPresses);
    }
    void press(Qt::MouseButton button) {
        QTest::mouseClick(window->windowHandle(), button, {}, label->mapTo(window, QPoint(50, 20)));
    }

    kvx_widget* window = nullptr;
    kvx_label* label = nullptr;
    PressCounter parentPresses;
};

}  // namespace

// ---------------------------------------------------------------- mouse press

TEST_F(LabelTest, LeftPressCallsBackOnceAwakeAndIsConsumedOtherPressesGoToQt) {
    makeWindow();
    Recorder rec;
    const Value cb = rec.callback();
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(label->KvxOnMouseButtonPressed(cb) == cb);
    EXPECT_EQ(label->focusPolicy(), Qt::StrongFocus);

    // Before the wake-up the press is not reported and goes on to the parent.
    ASSERT_FALSE(label->KvxIsWakeUp());
    press(Qt::LeftButton);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(parentPresses.presses, 1);

    ASSERT_TRUE(waitUntil([&] { return label->KvxIsWakeUp(); }));
    press(Qt::LeftButton);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_TRUE(rec.calls[0] == Array{Value::object(label)});
    EXPECT_EQ(parentPresses.presses, 1);  // consumed by the label

    press(Qt::RightButton);
    press(Qt::MiddleButton);
    EXPECT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(parentPresses.presses, 3);  // left to Qt: the label ignores them, the parent gets them

    // Only a callable or no value is taken; no value takes the focus away.
    EXPECT_TRUE(label->KvxOnMouseButtonPressed(Value(12)) == cb);
    EXPECT_EQ(label->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(label->KvxOnMouseButtonPressed(Value()).isNil());
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    press(Qt::LeftButton);
    EXPECT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(parentPresses.presses, 4);

    label->KvxOnMouseButtonPressed(cb);
    label->KvxDestroyer();
    EXPECT_TRUE(label->KvxOnMouseButtonPressed().isNil());
    press(Qt::LeftButton);
    EXPECT_EQ(rec.calls.size(), 1u);
}

// The callback closes (or deletes) the window the label sits in, while Qt is
// still delivering the press. Run under AddressSanitizer too.
TEST_F(LabelTest, MouseCallbackThatClosesItsWindow) {
    struct Case {
        const char* what;
        std::function<void(kvx_mainWindow*)> act;
    };
    const Case cases[] = {
        {"close", [](kvx_mainWindow* w) { w->KvxClose(); }},
        {"delete", [](kvx_mainWindow* w) { delete w; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<kvx_mainWindow> window = KVXMAINWINDOW("MAIN");
        ASSERT_FALSE(window.isNull());
        window->setGeometry(100, 100, 300, 200);
        QPointer<kvx_label> inside = KVXLABEL("LABEL", window.data());
        inside->setText("Esce");
        inside->KvxSetCentralWidgetOf(window.data());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
        int calls = 0;
        inside->KvxOnMouseButtonPressed(Value::block([&](const Array&) {
            ++calls;
            c.act(window.data());
            return Value();
        }));
        ASSERT_TRUE(waitUntil([&] { return inside->KvxIsWakeUp(); }));
        QWindow* handle = window->windowHandle();
        // Qt's test click watches the window: the release goes nowhere.
        QTest::mouseClick(handle, Qt::LeftButton, {}, inside->mapTo(window.data(), QPoint(5, 5)));
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(waitUntil([&] { return window.isNull() && inside.isNull(); }));
    }
}

// ---------------------------------------------------------------- hover

TEST_F(LabelTest, HoverCallbacksRunForRealMouseMovesOnceAwake) {
    window = KVXWIDGET("WINDOW", 0);
    window->setGeometry(100, 100, 300, 200);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QWindow* handle = window->windowHandle();
    const QPoint outside(5, 5);
    QTest::mouseMove(handle, outside);

    // A label made under the mouse's path: the move into it comes before its
    // wake-up and reports nothing.
    label = KVXLABEL("LABEL", window);
    label->setGeometry(20, 30, 200, 40);
    label->setText("Cassa");
    label->show();
    Recorder enter, leave;
    label->KvxOnHoverEnter(enter.callback());
    label->KvxOnHoverLeave(leave.callback());
    const QPoint inside = label->mapTo(window, QPoint(100, 20));
    ASSERT_FALSE(label->KvxIsWakeUp());
    QTest::mouseMove(handle, inside);
    EXPECT_TRUE(enter.calls.empty());

    ASSERT_TRUE(waitUntil([&] { return label->KvxIsWakeUp(); }));
    for (size_t round = 1; round <= 2; ++round) {
        QTest::mouseMove(handle, outside);
        ASSERT_TRUE(waitUntil([&] { return leave.calls.size() == round; }));
        EXPECT_TRUE(leave.calls.back() == Array{Value::object(label)});
        EXPECT_EQ(enter.calls.size(), round - 1);
        QTest::mouseMove(handle, inside);
        ASSERT_TRUE(waitUntil([&] { return enter.calls.size() == round; }));
        EXPECT_TRUE(enter.calls.back() == Array{Value::object(label)});
    }
    EXPECT_EQ(leave.calls.size(), 2u);
}

// ---------------------------------------------------------------- icon and text

namespace {

// Where the icon (pure red) and the text (dark) were drawn on the picture.
struct Drawn {
    QSize size;
    QRect icon;
    QRect text;
    bool whiteCorners = false;
    bool otherColours = false;  // anything but white, red, or the text's greys
};

Drawn readBack(const QPixmap& pixmap) {
    Drawn d;
    if (pixmap.isNull()) return d;
    const QImage img = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    d.size = img.size();
    const auto white = [&](int x, int y) { return img.pixel(x, y) == qRgb(255, 255, 255); };
    d.whiteCorners = white(0, 0) && white(img.width() - 1, 0) && white(0, img.height() - 1) &&
                     white(img.width() - 1, img.height() - 1);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c(img.pixel(x, y));
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                d.icon |= QRect(x, y, 1, 1);
            else if (c.red() < 128 && c.green() < 128 && c.blue() < 128)
                d.text |= QRect(x, y, 1, 1);
            else if (!(c.red() == c.green() && c.green() == c.blue()) && c.green() > 60)
                d.otherColours = true;
        }
    }
    return d;
}

}  // namespace

TEST_F(LabelTest, IconTextDrawsIconAndTextSideBySideOnWhite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto icon = [&](int side) {
        QImage img(side, side, QImage::Format_ARGB32);
        img.fill(Qt::red);
        const QString path = dir.filePath(QStringLiteral("red%1.png").arg(side));
        EXPECT_TRUE(img.save(path));
        return path;
    };
    const QString small = icon(16);
    const QString huge = icon(600);
    struct Case {
        const char* what;
        QString file;
        Value layout, width, height;
        bool iconLeft;
        QSize iconSize;  // empty: no icon drawn
    };
    const Case cases[] = {
        {"layout 1: icon left", small, Value(1), Value(), Value(), true, QSize(16, 16)},
        {"no layout is 1", small, Value(), Value(), Value(), true, QSize(16, 16)},
        {"layout 3 draws layout 1", small, Value(3), Value(), Value(), true, QSize(16, 16)},
        {"layout 2: icon right", small, Value(2), Value(), Value(), false, QSize(16, 16)},
        {"a 600 x 600 icon is held to the room beside the text", huge, Value(1), Value(), Value(), true, QSize(36, 36)},
        {"the same on the right", huge, Value(2), Value(), Value(), false, QSize(36, 36)},
        {"width and height scale it first", huge, Value(1), Value(24), Value(30), true, QSize(24, 24)},
        {"width and height may scale it up, the room still holds it", small, Value(1), Value(200), Value(200), true,
         QSize(36, 36)},
        {"width without height leaves it as it is", small, Value(1), Value(8), Value(), true, QSize(16, 16)},
        {"an icon that cannot be loaded", dir.filePath("missing.png"), Value(1), Value(), Value(), true, QSize()},
    };
    makeWindow();
    label->setText(QString());
    const int tw = QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("Cassa"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        label->clear();
        ASSERT_TRUE(label->KvxIconText(Value("Cassa"), Value(c.file), c.layout, c.width, c.height));
        const Drawn d = readBack(label->pixmap(Qt::ReturnByValue));
        EXPECT_EQ(d.size, QSize(200, 40));
        EXPECT_TRUE(d.whiteCorners);
        EXPECT_FALSE(d.otherColours);
        ASSERT_FALSE(d.text.isEmpty()) << "no text drawn";
        EXPECT_LE(d.text.width(), tw);
        if (c.iconSize.isEmpty()) {
            EXPECT_TRUE(d.icon.isEmpty());
            // The text alone is still centred.
            EXPECT_NEAR(d.text.center().x(), 100, tw / 2 + 2);
            continue;
        }
        EXPECT_EQ(d.icon.size(), c.iconSize);
        EXPECT_LE(d.icon.height(), 40 - 4);
        EXPECT_NEAR(d.icon.center().y(), 20, 1);
        if (c.iconLeft)
            EXPECT_LT(d.icon.right(), d.text.left());
        else
            EXPECT_GT(d.icon.left(), d.text.right());
        // Icon, spacing and text are centred together.
        const int left = (200 - c.iconSize.width() - tw - 2) / 2;
        EXPECT_EQ(c.iconLeft ? d.icon.left() : d.icon.right(),
                  c.iconLeft ? left : left + tw + 2 + c.iconSize.width() - 1);
    }
}

TEST_F(LabelTest, IconTextRefusesATextOrFileThatIsNoText) {
    makeWindow();
    label->setText("Cassa");
    EXPECT_FALSE(label->KvxIconText(Value(12), Value("icon.png")));
    EXPECT_FALSE(label->KvxIconText(Value("Cassa"), Value()));
    EXPECT_FALSE(label->KvxIconText(Value(), Value(1)));
    EXPECT_EQ(label->text(), QStringLiteral("Cassa"));
    EXPECT_TRUE(label->pixmap(Qt::ReturnByValue).isNull());
}
