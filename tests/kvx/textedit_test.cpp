// The text edit: its value is plain text, its text-changed callback gets
// the widget once awake.
#include "kvx/source/kvx-textedit.h"
#include "tests/kvx/itemwidgets_support.h"
#include "tests/support/wait.h"

#include <QTest>
#include <gtest/gtest.h>

using platform::Array;
using platform::Value;
using testsupport::waitUntil;

namespace {

using TextEditTest = itemwidgets::WidgetTest;

TEST_F(TextEditTest, ValueIsPlainText) {
    kvx_textEdit* edit = KVXTEXTEDIT("tape", 0);
    EXPECT_EQ(edit->KvxValue(Value("a")), Value("a"));
    EXPECT_EQ(edit->KvxValue(Value(42)), Value("a"));  // not a text: ignored
    edit->KvxValue(Value("<b>x</b>"));
    EXPECT_EQ(edit->KvxValue(), Value("<b>x</b>"));
    // Markup set through KvxValue is kept as literal text, not parsed as HTML, so the plain text
    // shows the tags.
    EXPECT_EQ(edit->toPlainText(), "<b>x</b>");

    // Rich content comes back as its plain text.
    edit->setHtml("<p><b>bold</b> text</p>");
    // After setHtml the value drops the tags: "<p><b>bold</b> text</p>" answers "bold text".
    EXPECT_EQ(edit->KvxValue(), Value("bold text"));
    edit->show();
    edit->setFocus();
    edit->clear();
    // Keys typed into the focused, emptied edit arrive as plain characters, so the tags stay in
    // the text.
    QTest::keyClicks(edit, "<i>typed</i>");
    EXPECT_EQ(edit->KvxValue(), Value("<i>typed</i>"));
}

TEST_F(TextEditTest, TextChangedCallbackGetsTheWidgetOnceAwake) {
    kvx_textEdit* edit = KVXTEXTEDIT(Value(), 0);
    std::vector<Array> calls;
    edit->KvxOnTextChanged(Value::block([&](const Array& a) {
        calls.push_back(a);
        return Value();
    }));
    edit->KvxValue(Value("early"));
    // Before the wake-up, setting "early" fires no callback.
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(waitUntil([&] { return edit->KvxIsWakeUp(); }));
    edit->show();
    edit->setFocus();
    // The cursor goes to the end so the typed X lands after "early", giving "earlyx".
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_X);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 1u);
    // The callback's only argument is the edit itself.
    EXPECT_EQ(calls[0][0].objectAs<kvx_textEdit>(), edit);
    EXPECT_EQ(edit->KvxValue(), Value("earlyx"));
}

}  // namespace
