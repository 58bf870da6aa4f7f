// Context help: help files read through the window (titles and texts at
// every level, exact keys, sources of every kind, Windows-1252 bytes), and
// the help key of a window opening it for the focused widget, with Escape.
#include "kvx/source/kvx-help.h"
#include "kvx/source/kvx-inputtext.h"
#include "kvx/source/kvx-main.h"
#include "platform/paths.h"
#include "tests/kvx/widget_test_support.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using platform::Array;
using platform::Value;

namespace {

const testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new kvxtest::ApplicationEnvironment("kvx_help_tests"));

using kvxtest::waitUntil;

const char kHelpFile[] = R"({
  "windowtitle": "File title",
  "Orders": {
    "windowtitle": "Orders title",
    "message": "Orders text",
    "CODE": {"windowtitle": "Code title", "message": "Code text"},
    "NAME": {"windowtitle": "Name title"},
    "AMOUNT": {"message": "Amount text"},
    "code": {"windowtitle": "lower title", "message": "lower text"},
    "NOTE": "not an object"
  },
  "Plain": {"message": "Plain text"},
  "Cased": {"WindowTitle": "wrong", "Message": "wrong", "CODE": {"WINDOWTITLE": "wrong", "MESSAGE": "wrong"}},
  "Scalar": "not an object",
  "windowless": {"windowtitle": 12, "message": 34}
})";

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct Shown {
    QString title;
    QString text;
};

class HelpTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::setProgramDir(dir.path() + "/program/");
        ASSERT_TRUE(QDir(dir.path()).mkdir("program"));
    }
    void TearDown() override {
        setSource(Value());
        platform::setProgramDir(QString());
        kvxtest::deleteTopLevelWidgets();
    }
    static void setSource(const Value& v) { KVX_FRAMEWORK()->KvxProperty("HelpFileSource", v); }
    QString path(const QString& name) const { return dir.path() + "/" + name; }

    // A help window for the context and the widget name, as the window's
    // help key makes it.
    static Shown show(const QString& context, const QString& subset = QString()) {
        kvx_help* help = KVXHELP(Value(), 0);
        EXPECT_NE(help, nullptr);
        if (!help) return {};
        help->KvxContext(context);
        help->KvxSubset(subset);
        EXPECT_TRUE(help->KvxGetHelp());
        EXPECT_TRUE(help->isVisible());
        return {help->windowTitle(), help->kvxTextEdit()->toPlainText()};
    }

    QTemporaryDir dir;
};

TEST_F(HelpTest, TitlesAndTextsFollowTheMostPreciseEntry) {
    writeFile(path("help.json"), kHelpFile);
    setSource(path("help.json"));
    struct Case {
        const char* context;
        const char* subset;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"Orders", "", "Orders title", "Orders text"},
        {"Orders", "CODE", "Code title", "Code text"},
        {"Orders", "NAME", "Name title", "Orders text"},      // widget without message
        {"Orders", "AMOUNT", "Orders title", "Amount text"},  // widget without title
        {"Orders", "NOTE", "Orders title", "Orders text"},    // widget entry not an object
        {"Orders", "MISSING", "Orders title", "Orders text"},
        {"Orders", "Code", "Orders title", "Orders text"},  // keys match with their case
        {"Orders", "   ", "Orders title", "Orders text"},
        {"ORDERS", "CODE", "File title", ""},  // context in another case: missing
        {"orders", "", "File title", ""},
        {"Plain", "", "File title", "Plain text"},
        {"Cased", "CODE", "File title", ""},  // "windowtitle" and "message" only in lower case
        {"Scalar", "", "File title", ""},     // context not an object
        {"Missing", "", "File title", ""},
        {"windowless", "", "File title", ""},  // title and message not texts
        {"", "", "Kvx Help", ""},              // no context: the file is not read
        {"  ", "CODE", "Kvx Help", ""},
    };
    for (const Case& c : cases) {
        const Shown shown = show(c.context, c.subset);
        EXPECT_EQ(shown.title, QString(c.title)) << c.context << "/" << c.subset;
        EXPECT_EQ(shown.text, QString(c.text)) << c.context << "/" << c.subset;
    }
}

// Every source that gives no text still opens the window, titled "Kvx Help"
// unless the file's own title was read.
TEST_F(HelpTest, SourcesOfEveryKind) {
    writeFile(path("help.json"), kHelpFile);
    writeFile(path("program/bare.json"), kHelpFile);
    writeFile(path("help.dbf"), kHelpFile);  // a table source gives no text, whatever it holds
    writeFile(path("help.DBFX"), kHelpFile);
    writeFile(path("broken.json"), "{\"Plain\": {\"message\": \"Plain text\"");
    writeFile(path("list.json"), "[{\"Plain\": {\"message\": \"Plain text\"}}]");
    writeFile(path("noextension"), kHelpFile);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.json"));
    struct Case {
        Value source;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {path("help.json"), "File title", "Plain text"},
        {QDir::toNativeSeparators(path("help.json")), "File title", "Plain text"},
        {"bare.json", "File title", "Plain text"},  // the program's folder
        {path("noextension"), "File title", "Plain text"},
        {path("help.dbf"), "Kvx Help", ""},
        {path("help.DBFX"), "Kvx Help", ""},
        {path("broken.json"), "Kvx Help", ""},
        {path("list.json"), "Kvx Help", ""},
        {path("missing.json"), "Kvx Help", ""},
        {path("folder.json"), "Kvx Help", ""},
        {"help.json", "Kvx Help", ""},       // not in the program's folder
        {path("program/"), "Kvx Help", ""},  // no name
        {Value(12), "Kvx Help", ""},
        {Value(), "Kvx Help", ""},
    };
    for (const Case& c : cases) {
        setSource(c.source);
        const Shown shown = show("Plain");
        EXPECT_EQ(shown.title, QString(c.title)) << c.source.literal().toStdString();
        EXPECT_EQ(shown.text, QString(c.text)) << c.source.literal().toStdString();
    }
}

// The file's bytes are Windows-1252 text; a \u escape gives its character.
TEST_F(HelpTest, FilesAreWindows1252Text) {
    writeFile(path("help.json"),
              "{\"windowtitle\": \"Perch\xe8\", \"Cassa\": {\"message\": \"Citt\xe0 \\u20ac \\u4e2d \x80\"}}");
    setSource(path("help.json"));
    const Shown shown = show("Cassa");
    EXPECT_EQ(shown.title, QString::fromUtf8("Perchè"));
    EXPECT_EQ(shown.text, QString::fromUtf8("Città € 中 €"));
}

// A text that looks like HTML shows as rich text, any other as typed.
TEST_F(HelpTest, RichTextWhenItLooksLikeHtml) {
    writeFile(path("help.json"),
              R"({"Rich": {"message": "<b>Bold</b> and plain"}, "Plain": {"message": "one\n  two & three"}})");
    setSource(path("help.json"));
    EXPECT_EQ(show("Rich").text, QString("Bold and plain"));
    EXPECT_EQ(show("Plain").text, QString("one\n  two & three"));
}

TEST_F(HelpTest, TheWindowItself) {
    kvx_help* help = KVXHELP(Value("h"), 0);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QString("Kvx Help"));
    EXPECT_EQ(help->size(), QSize(300, 250));
    EXPECT_TRUE(help->KvxCentered());
    EXPECT_FALSE(help->isModal());
    EXPECT_NE(help->KvxChildGet("_helpTextEdit"), nullptr);
    EXPECT_EQ(help->layout(), dynamic_cast<QLayout*>(help->KvxChildGet("_helpLayout")));
    EXPECT_EQ(help->layout()->contentsMargins(), QMargins());
    EXPECT_EQ(help->KvxContext("Orders"), QString("Orders"));
    EXPECT_EQ(help->KvxSubset("CODE"), QString("CODE"));
}

// A window that sets its help key, as derived windows do.
class HelpKeyWindow : public QMainWindow, public kvx_abstractwin {
public:
    HelpKeyWindow(kvx::ConstructKey key, QWidget* parent) : QMainWindow(parent), kvx_abstractwin(key) {}
    void setHelpOption(const Array& a) { aHelpOption = a; }
};

kvx_help* openHelp(QWidget* window) {
    kvx_help* help = nullptr;
    waitUntil([&] {
        help = window->findChild<kvx_help*>();
        return help && help->isVisible();
    });
    return help;
}

// The help key opens the help of the window's context for the widget that
// has the focus; Escape closes it, Shift+Escape does not.
TEST_F(HelpTest, HelpKeyOpensTheFocusedWidgetsHelpAndEscapeClosesIt) {
    writeFile(path("help.json"), kHelpFile);
    setSource(path("help.json"));
    auto* w = kvx::construct<HelpKeyWindow>(Value("orders"), kvx::ParentArg(0));
    ASSERT_NE(w, nullptr);
    w->setHelpOption({Value(int(Qt::Key_F1)), Value(0), Value("Orders")});
    auto* central = new QWidget(w);
    w->setCentralWidget(central);
    kvx_inputText* code = KVXINPUTTEXT(Value("code"), static_cast<QWidget*>(central));
    ASSERT_NE(code, nullptr);
    code->move(0, 0);
    w->KvxActivate();
    ASSERT_TRUE(waitUntil([&] { return w->KvxIsWakeUp() && code->KvxIsWakeUp(); }));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    code->setFocus();
    ASSERT_TRUE(waitUntil([&] { return code->hasFocus(); }));

    QTest::keyClick(code, Qt::Key_F1, Qt::ShiftModifier);  // not the help key
    EXPECT_EQ(w->findChild<kvx_help*>(), nullptr);
    QTest::keyClick(code, Qt::Key_F1);
    kvx_help* help = openHelp(w);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->parentWidget(), w);
    EXPECT_EQ(help->KvxSubset(), QString("CODE"));
    EXPECT_EQ(help->KvxContext(), QString("Orders"));
    EXPECT_EQ(help->windowTitle(), QString("Code title"));
    EXPECT_EQ(help->kvxTextEdit()->toPlainText(), QString("Code text"));
    EXPECT_TRUE(w->isEnabled());  // modeless: the window stays usable

    QTest::keyClick(help, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(help->isVisible());
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());

    // A second press opens a new window; the owner's close closes it.
    QTest::keyClick(w, Qt::Key_F1);
    ASSERT_TRUE(waitUntil([&] { return w->findChildren<kvx_help*>().size() == 2; }));
    kvx_help* second = w->findChildren<kvx_help*>().last();
    EXPECT_TRUE(second->isVisible());
    w->KvxRelease();
    EXPECT_FALSE(second->isVisible());
}

// A help key whose context is no text opens the window with no text.
TEST_F(HelpTest, HelpKeyWithAContextThatIsNoText) {
    writeFile(path("help.json"), kHelpFile);
    setSource(path("help.json"));
    auto* w = kvx::construct<HelpKeyWindow>(Value("w"), kvx::ParentArg(0));
    w->setHelpOption({Value(int(Qt::Key_F1)), Value(0), Value(5)});
    w->KvxActivate();
    ASSERT_TRUE(waitUntil([&] { return w->KvxIsWakeUp(); }));
    QTest::keyClick(w, Qt::Key_F1);
    kvx_help* help = openHelp(w);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QString("Kvx Help"));
    EXPECT_EQ(help->kvxTextEdit()->toPlainText(), QString());
}

}  // namespace
