/*
 * Tests three form helpers: VOPFILLER pads or cuts text to a length with a repeated fill string,
 * APP_CONFIG returns one shared dictionary on every call, and CENTERFORM and MAXWINSIZE place a
 * widget on the primary screen and size it against a main window, which does not exist here.
 */
#include "app/oopmisc.h"

#include "kvx/source/kvx-hlist.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

using platform::Value;

TEST(FormHelpers, VopFiller) {
    const struct {
        Value text, length, fill;
        const char* out;
    } cases[] = {
        {"ab", 5, "*", "ab***"},
        {"abcdef", 3, Value(), "abc"},
        {"ab", 5, "xy", "abxyx"},
        {Value(), Value(), Value(), ""},
        {"abc", Value(), Value(), "abc"},
        {"abc", 0, "*", ""},
        {"abc", -2, "*", ""},
        {"ab", 4, Value(), "ab  "},
    };
    // Worked cases: "ab" to 5 with "xy" repeats the fill as x, y, x. A nil fill pads with spaces.
    // Nil text gives empty, and a nil length keeps the text. A length of zero or below gives
    // empty.
    for (const auto& c : cases) EXPECT_EQ(VOPFILLER(c.text, c.length, c.fill), QString(c.out)) << c.out;
}

TEST(FormHelpers, AppConfigIsOneDictionary) {
    auto a = APP_CONFIG();
    auto b = APP_CONFIG();
    ASSERT_TRUE(a);
    // Both calls return the same object, and the key is set as "ProgramDir" but read as
    // "PROGRAMDIR", so this dictionary's lookup ignores case.
    EXPECT_EQ(a.get(), b.get());
    a->hset("ProgramDir", "/x/");
    EXPECT_EQ(b->hget("PROGRAMDIR"), Value("/x/"));
    // Cleared so that later tests in the same process start from an empty dictionary.
    a->clear();
}

TEST(FormHelpers, CenterForm) {
    int argc = 1;
    char name[] = "oopmisc_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget w;
    w.resize(200, 100);
    EXPECT_TRUE(CENTERFORM(&w));
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // Centring is checked only against the available width and height: x = (available width −
    // frame width) / 2.
    EXPECT_EQ(w.frameGeometry().x(), (avail.width() - w.frameGeometry().width()) / 2);
    EXPECT_EQ(w.frameGeometry().y(), (avail.height() - w.frameGeometry().height()) / 2);
    EXPECT_TRUE(CENTERFORM(nullptr));
    // No main window: an empty size.
    EXPECT_TRUE(MAXWINSIZE().isEmpty());
}
