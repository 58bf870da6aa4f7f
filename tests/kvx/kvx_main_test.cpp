/*
 * Tests the kvx_main application object against a shared test QApplication: starting up (style,
 * start-up procedure, locale and translators), switching language, resource bundles, quitting,
 * focus tracking, sending and pumping events, standard folders, and the process-wide
 * KVX_FRAMEWORK, KVX_QUITTER and KVX_STARTER entry points. TestMain exposes the protected
 * translator list and resource-name dictionary. Before each test, KvxMainTest sets an Italian
 * default locale, registers the "kvxtest" bundle provider and makes a fresh TestMain. TearDown
 * calls Quit so translators, resources and connections do not carry over into the next test. Tests
 * using KVX_FRAMEWORK share its single instance.
 */
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-resources.h"
#include "tests/kvx/kvx_test_app.h"

#include "platform/runtime_error.h"
#include "platform/trace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <functional>
#include <gtest/gtest.h>

#include <cstdio>

using platform::Value;

namespace {

// Opens the application object's state to the tests.
class TestMain : public kvx_main {
public:
    // objectName holds the file name each translator was asked to load, including names whose file
    // could not be loaded.
    QStringList translatorFiles() const {
        QStringList out;
        for (const auto& t : aKvxTranslators) out << t->objectName();
        return out;
    }
    // filePath is empty when nothing was loaded, so a failed translator shows up here as "".
    QStringList loadedFiles() const {
        QStringList out;
        for (const auto& t : aKvxTranslators) out << QFileInfo(t->filePath()).fileName();
        return out;
    }
    // Raw pointers let a test check that a later Start kept the very same translator objects.
    QList<const QTranslator*> translators() const {
        QList<const QTranslator*> out;
        for (const auto& t : aKvxTranslators) out << t.get();
        return out;
    }
    // Before any resource name is recorded the dictionary may not exist, so this answers an empty
    // list.
    QStringList bundles() const { return hResName ? hResName->keys() : QStringList(); }
    Value bundle(const QString& name) const { return hResName ? hResName->value(name) : Value("<none>"); }
};

class KvxMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        // An Italian default makes the expected translator names end in "_it" and gives the test
        // locale "it_IT".
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        kvx::registerResourceProvider("kvxtest", &testBundle);
        app = std::make_unique<TestMain>();
    }
    void TearDown() override {
        // Quit undoes everything Start set up before the object is destroyed.
        app->Quit();
        app.reset();
    }

    Value counter(int& calls) {
        // The count is captured by reference, so the int must outlive every call of the block;
        // here that is the test's local variable.
        return Value::block([&calls](const platform::Array&) {
            ++calls;
            return Value();
        });
    }

    std::unique_ptr<TestMain> app;
};

bool resourceExists(const QString& path) { return QFile::exists(path); }

// Records the key presses a widget receives.
class KeyRecorder : public QObject {
public:
    // Returning false lets the widget still handle each event after it has been recorded.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            keys << k->key();
            texts << k->text();
            modifiers << int(k->modifiers());
        } else if (e->type() == QEvent::User) {
            ++userEvents;
        }
        return false;
    }
    QList<int> keys;
    QStringList texts;
    QList<int> modifiers;
    int userEvents = 0;
};

// Stands in for the framework's main window class.
class FakeMainWindow : public QMainWindow, public kvx_bobj {
public:
    QString className() const override { return QStringLiteral("FAKE_MAINWINDOW"); }
    // Claiming KVX_MAINWINDOW ancestry is what lets GetMainWindow accept this window while it
    // skips a plain QMainWindow.
    bool isDerivedFrom(const QString& name) const override {
        return name.compare("KVX_MAINWINDOW", Qt::CaseInsensitive) == 0 || kvx_bobj::isDerivedFrom(name);
    }
};

}  // namespace

TEST_F(KvxMainTest, StartRunsOnce) {
    int startCalls = 0;
    app->KvxProperty("ApplicationStyle", "Fusion");
    app->KvxProperty("StartUpProcedure", counter(startCalls));
    EXPECT_FALSE(app->IsStarted());
    // The first Start applies the Fusion style with its standard palette, fills in the font
    // properties, runs the procedure once and loads one translator.
    EXPECT_TRUE(app->Start());
    EXPECT_TRUE(app->IsStarted());
    EXPECT_EQ(startCalls, 1);
    EXPECT_EQ(QApplication::style()->objectName().toLower(), "fusion");
    EXPECT_EQ(QApplication::palette(), QApplication::style()->standardPalette());
    EXPECT_TRUE(app->KvxProperty("ApplicationFontName").isText());
    EXPECT_TRUE(app->KvxProperty("ApplicationFontSize").isNumber());
    const auto translators = app->translators();
    EXPECT_EQ(translators.size(), 1);

    app->KvxProperty("ApplicationStyle", "Windows");
    // A second Start still answers true but reruns nothing: the procedure count, the translator
    // objects and the style all stay as they were.
    EXPECT_TRUE(app->Start());
    EXPECT_EQ(startCalls, 1);
    EXPECT_EQ(app->translators(), translators);
    EXPECT_EQ(QApplication::style()->objectName().toLower(), "fusion");
}

TEST_F(KvxMainTest, StartUpProcedureCannotStartAgain) {
    int calls = 0;
    Value inner;
    app->KvxProperty("StartUpProcedure", Value::block([&](const platform::Array&) {
                         ++calls;
                         // Start is still in progress here, so the nested call answers false and
                         // adds no translator.
                         inner = app->Start();
                         return Value();
                     }));
    EXPECT_TRUE(app->Start());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(inner, Value(false));
    EXPECT_EQ(app->translators().size(), 1);
}

TEST_F(KvxMainTest, StartStoresTheLocaleAndFallsBackToTheLanguageFile) {
    // Debian ships qt_it.qm but no qt_it_IT.qm.
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // Both checks are preconditions on the installed Qt translation files, which the fallback
    // below depends on.
    ASSERT_TRUE(QFile::exists(folder + "/qt_it.qm"));
    ASSERT_FALSE(QFile::exists(folder + "/qt_it_IT.qm"));
    // Before Start no translator is installed, so the text comes back untranslated.
    EXPECT_EQ(app->Tran("QPlatformTheme", "&Yes"), "&Yes");
    EXPECT_TRUE(app->Start());
    // Start writes the default locale's language and country into these properties.
    EXPECT_EQ(app->KvxProperty("DefaultLanguage"), Value(int(QLocale::Italian)));
    EXPECT_EQ(app->KvxProperty("DefaultCountry"), Value(int(QLocale::Italy)));
    EXPECT_EQ(app->QtLocale().name(), "it_IT");
    EXPECT_EQ(app->translatorFiles(), QStringList({"qt_it.qm"}));
    EXPECT_EQ(app->loadedFiles(), QStringList({"qt_it.qm"}));
    EXPECT_EQ(app->Tran("QPlatformTheme", "&Yes"), QString::fromUtf8("&Sì"));
    // A context with no translation returns the source text unchanged.
    EXPECT_EQ(app->Tran("thisapp", "Nessuna traduzione"), "Nessuna traduzione");
}

TEST_F(KvxMainTest, TranslatorsInPrefixOrder) {
    app->KvxProperty("TrnPrefixFname", Value::list({"app_", 5, "x_"}));
    app->Start();
    // Each text prefix yields prefix plus the locale's language part plus ".qm", after the "qt_"
    // file. The number 5 is skipped.
    EXPECT_EQ(app->translatorFiles(), QStringList({"qt_it.qm", "app_it.qm", "x_it.qm"}));
    EXPECT_EQ(app->loadedFiles(), QStringList({"qt_it.qm", "", ""}));  // missing files: skipped silently
    EXPECT_EQ(app->Tran("QPlatformTheme", "&Yes"), QString::fromUtf8("&Sì"));
}

TEST_F(KvxMainTest, TextPrefixAndLocaleWithoutCountry) {
    // The SetUp object is quit before it is replaced, just as TearDown would do.
    app->Quit();
    QLocale::setDefault(QLocale::c());  // name "C": no "_" to cut at
    app = std::make_unique<TestMain>();
    app->KvxProperty("TrnPrefixFname", "app_");
    app->Start();
    // "C" has no language part, so each file name is just the prefix followed by ".qm".
    EXPECT_EQ(app->translatorFiles(), QStringList({"qt_.qm", "app_.qm"}));
}

TEST_F(KvxMainTest, StartSwitchesToTheDefaultLanguage) {
    // Set before Start, this language replaces the default locale's language, and the process-wide
    // QLocale default follows it.
    app->KvxProperty("DefaultLanguage", int(QLocale::German));
    app->Start();
    EXPECT_EQ(app->QtLocale().language(), QLocale::German);
    EXPECT_EQ(QLocale().language(), QLocale::German);
    EXPECT_EQ(app->translatorFiles(), QStringList({"qt_de.qm"}));
    // The Italian country stays asked for; the properties are not rewritten.
    EXPECT_EQ(app->KvxProperty("DefaultCountry"), Value(int(QLocale::Italy)));
}

TEST_F(KvxMainTest, SwitchLang) {
    app->Start();
    // Answers false when nothing changes: no language given, the current language, or no language
    // with the current country.
    EXPECT_EQ(app->SwitchLang(), Value(false));
    EXPECT_EQ(app->SwitchLang(int(QLocale::Italian)), Value(false));
    EXPECT_EQ(app->SwitchLang(Value(), int(QLocale::Italy)), Value(false));
    EXPECT_EQ(app->translatorFiles(), QStringList({"qt_it.qm"}));

    // On a change, the app object itself is answered.
    const Value answer = app->SwitchLang(int(QLocale::German));
    EXPECT_EQ(answer.object(), static_cast<platform::Object*>(app.get()));
    // No country with another language: any country, which Qt resolves to the main one.
    EXPECT_EQ(app->QtLocale(), QLocale(QLocale::German, QLocale::AnyCountry));
    EXPECT_EQ(app->translatorFiles(), QStringList({"qt_de.qm"}));
    EXPECT_EQ(app->Tran("QPlatformTheme", "&Yes"), "&Ja");
    // SwitchLang changes the locale in use but leaves the DefaultLanguage property as Start set
    // it.
    EXPECT_EQ(app->KvxProperty("DefaultLanguage"), Value(int(QLocale::Italian)));

    app->SwitchLang(int(QLocale::Italian), int(QLocale::Switzerland));
    EXPECT_EQ(app->QtLocale().name(), "it_CH");
    EXPECT_EQ(app->translatorFiles(), QStringList({"qt_it.qm"}));
    // Switching replaces the old translators, so there is still only one.
    EXPECT_EQ(app->translators().size(), 1);
}

TEST_F(KvxMainTest, ResourcesRecordNamesAndStartRegistersThem) {
    const QString hello = ":/kvxtest/hello.txt";
    EXPECT_FALSE(resourceExists(hello));
    EXPECT_FALSE(resourceExists(":/kvxres/KVX32"));
    // The name is trimmed and stored in lower case. It is only recorded, with a nil value, until
    // Start.
    const Value dict = app->Resources(" kvxtest ");
    EXPECT_TRUE(dict.isDict());
    // Blank texts, other kinds, names without a provider and repeats change nothing.
    for (const Value& v : {Value(" "), Value(""), Value(5), Value("nothing"), Value("KVXTEST"),
                           Value::list({"KvxTest", 3, "  ", "none"})})
        EXPECT_EQ(app->Resources(v).dictPtr(), dict.dictPtr());
    EXPECT_EQ(app->bundles(), QStringList({"kvxtest"}));
    EXPECT_TRUE(app->bundle("kvxtest").isNil());

    app->Start();
    // Start registers each recorded name and adds the built-in KVXRESOURCES. A registered entry's
    // value is its own name.
    EXPECT_EQ(app->bundles(), QStringList({"kvxtest", "KVXRESOURCES"}));
    EXPECT_EQ(app->bundle("kvxtest"), Value("kvxtest"));
    EXPECT_EQ(app->bundle("kvxresources"), Value("KVXRESOURCES"));
    QFile f(hello);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "hello from a test bundle\n");
    f.close();
    EXPECT_TRUE(resourceExists(":/kvxres/KVX32"));

    // After Start a name is only recorded.
    kvx::registerResourceProvider("late", &testBundle);
    // The provider exists, but a name recorded after Start is not registered, so its value stays
    // nil.
    app->Resources(Value::list({"late"}));
    EXPECT_TRUE(app->bundle("late").isNil());

    app->Quit();
    // Quit unregisters every bundle, so neither path can be found any more, and Resources()
    // answers nil.
    EXPECT_FALSE(resourceExists(hello));
    EXPECT_FALSE(resourceExists(":/kvxres/KVX32"));
    EXPECT_TRUE(app->Resources().isNil());
}

TEST_F(KvxMainTest, ProgramNamedBundleAndRefusedBundles) {
    // A provider named after the program is picked up by Start.
    static const char broken[] = "qres\0\0\0\3\0\0\xff\xff\0\0\0\x18\0\0\0\x18\0\0\0\0";
    kvx::registerResourceProvider("kvx_tests", &testBundle);
    // Subtracting 1 leaves out the string literal's terminating null byte.
    kvx::registerResourceProvider("broken", [] { return QByteArray::fromRawData(broken, sizeof broken - 1); });
    kvx::registerResourceProvider("empty", [] { return QByteArray(); });
    app->Resources(Value::list({"broken", "empty"}));
    app->Start();
    // Both refused bundles keep their names with nil values, while the bundle named after the
    // program is registered.
    EXPECT_EQ(app->bundles(), QStringList({"broken", "empty", "kvx_tests", "KVXRESOURCES"}));
    EXPECT_EQ(app->bundle("kvx_tests"), Value("kvx_tests"));
    EXPECT_TRUE(app->bundle("broken").isNil());
    EXPECT_TRUE(app->bundle("empty").isNil());
    EXPECT_TRUE(resourceExists(":/kvxtest/hello.txt"));
}

TEST_F(KvxMainTest, QuitLeavesNothingConnected) {
    int shutDowns = 0;
    app->KvxProperty("ShutDownProcedure", counter(shutDowns));
    app->KvxProperty("TrnPrefixFname", "app_");
    app->Start();
    // While started, each lastWindowClosed signal runs the shut-down procedure, so two signals
    // give two runs.
    emit testApplication()->lastWindowClosed();
    emit testApplication()->lastWindowClosed();
    EXPECT_EQ(shutDowns, 2);

    app->Quit();
    EXPECT_FALSE(app->IsStarted());
    emit testApplication()->lastWindowClosed();
    EXPECT_EQ(shutDowns, 2);
    EXPECT_EQ(app->QtApplication(), nullptr);
    EXPECT_EQ(app->QtResource(), nullptr);
    EXPECT_TRUE(app->translators().isEmpty());
    EXPECT_EQ(app->Tran("QPlatformTheme", "&Yes"), "&Yes");
    EXPECT_TRUE(app->KvxProperty("ShutDownProcedure").isNil());  // store emptied

    QWidget w;
    auto* a = new QLineEdit(&w);
    auto* b = new QLineEdit(&w);
    w.show();
    QApplication::setActiveWindow(&w);
    a->setFocus();
    b->setFocus();
    // After Quit, focus changes are no longer recorded, so nothing is reported as previously
    // focused.
    EXPECT_EQ(app->UnFocused(), nullptr);  // focus changes are no longer followed

    // Cannot be started again.
    EXPECT_FALSE(app->Start());
    EXPECT_FALSE(app->IsStarted());
}

TEST_F(KvxMainTest, DestroyedObjectIsDisconnected) {
    int shutDowns = 0;
    app->KvxProperty("ShutDownProcedure", counter(shutDowns));
    // Resetting destroys the first object; together with the other object's destruction below,
    // only the current object's procedure should run on the signal.
    app.reset(new TestMain);
    app->KvxProperty("ShutDownProcedure", counter(shutDowns));
    auto other = std::make_unique<TestMain>();
    other.reset();
    emit testApplication()->lastWindowClosed();
    EXPECT_EQ(shutDowns, 1);
}

TEST_F(KvxMainTest, FocusTracking) {
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    auto* a = new QLineEdit;
    auto* b = new QLineEdit;
    layout->addWidget(a);
    layout->addWidget(b);
    w.show();
    // The window is made active so that setFocus actually moves focus between the two line edits.
    QApplication::setActiveWindow(&w);
    a->setFocus();
    b->setFocus();
    EXPECT_EQ(app->Focused(), b);
    EXPECT_EQ(app->UnFocused(), a);
    delete a;
    // Deleting the previously focused widget clears UnFocused.
    EXPECT_EQ(app->UnFocused(), nullptr);  // never a dangling widget
}

TEST_F(KvxMainTest, SendAndPostEvents) {
    QWidget w;
    KeyRecorder rec;
    w.installEventFilter(&rec);
    // The default key is Tab with no modifier, and keys are sent with empty text.
    EXPECT_TRUE(app->SendKey(&w));
    EXPECT_TRUE(app->SendKey(&w, Qt::Key_Backtab, Qt::ShiftModifier));
    EXPECT_EQ(rec.keys, QList<int>({Qt::Key_Tab, Qt::Key_Backtab}));
    EXPECT_EQ(rec.texts, QStringList({"", ""}));
    EXPECT_EQ(rec.modifiers, QList<int>({0, int(Qt::ShiftModifier)}));
    EXPECT_FALSE(app->SendKey(nullptr));

    QEvent user(QEvent::User);
    // SendEvent delivers at once and answers false for a null receiver or a null event.
    EXPECT_TRUE(app->SendEvent(&w, &user));
    EXPECT_FALSE(app->SendEvent(nullptr, &user));
    EXPECT_FALSE(app->SendEvent(&w, nullptr));
    EXPECT_EQ(rec.userEvents, 1);

    // A posted event is delivered by the pump that follows it.
    EXPECT_TRUE(app->PostEvent(&w, new QEvent(QEvent::User), Qt::HighEventPriority));
    // The count is already 2 when PostEvent returns, so the call delivers the event before
    // returning.
    EXPECT_EQ(rec.userEvents, 2);
    EXPECT_FALSE(app->PostEvent(nullptr, new QEvent(QEvent::User)));  // deleted, not sent
    EXPECT_FALSE(app->PostEvent(&w, nullptr));
    EXPECT_EQ(rec.userEvents, 2);
}

// A chain of zero-interval steps, each starting the next: one pass (flags
// only) runs what is due once; a pass with a time cap goes on through the
// chain until it ends or the cap is reached, and then returns.
TEST_F(KvxMainTest, ProcessEventsPassesOnceOrUntilItsTimeCap) {
    int ran = 0;
    int last = 0;  // the chain stops after this step; 0: never
    std::function<void()> step = [&] {
        ++ran;
        // Each run queues the next one until ran reaches last; with last at 0 the chain never
        // ends.
        if (last == 0 || ran < last) QTimer::singleShot(0, step);
    };
    const auto startChain = [&](int steps) {
        ran = 0;
        last = steps;
        QTimer::singleShot(0, step);
    };

    startChain(100);
    // ProcessEvents answers the app itself, so calls can be chained.
    EXPECT_EQ(&app->ProcessEvents(0), app.get());
    EXPECT_LE(ran, 2);  // a single pass
    app->ProcessEvents();  // capped at a second: the whole chain
    EXPECT_EQ(ran, 100);

    startChain(0);  // endless: only the cap ends the pass
    // Here the time cap is 50 ms.
    app->ProcessEvents(0, 50);
    EXPECT_GT(ran, 2);
    last = 1;  // ends the chain at its next step
    // Draining the chain leaves no queued timer calling into this test's locals after they are
    // gone.
    app->ProcessEvents();
}

TEST_F(KvxMainTest, QAppExecIsRunning) {
    const struct {
        Value arg;
        bool after;
    } cases[] = {{Value(), false}, {"start", false}, {true, false}, {"started ", false}, {"STARTED", true}, {"x", true}};
    // The cases run in order on the same object. The answer stays false until the argument
    // "STARTED" is passed, and every later call answers true, whatever its argument. "started ",
    // in lower case with a trailing space, does not count.
    for (const auto& c : cases) EXPECT_EQ(app->QAppExecIsRunning(c.arg), c.after) << c.arg.literal().toStdString();
    EXPECT_TRUE(app->QAppExecIsRunning());
}

TEST_F(KvxMainTest, FoldersAndDesktop) {
    const struct {
        QString got;
        QStandardPaths::StandardLocation where;
    } cases[] = {
        {app->CacheFolder(), QStandardPaths::CacheLocation},     {app->DesktopFolder(), QStandardPaths::DesktopLocation},
        {app->FontsFolder(), QStandardPaths::FontsLocation},     {app->MyDocumentsFolder(), QStandardPaths::DocumentsLocation},
        {app->MoviesFolder(), QStandardPaths::MoviesLocation},   {app->MusicFolder(), QStandardPaths::MusicLocation},
        {app->PicturesFolder(), QStandardPaths::PicturesLocation}, {app->ProgramFilesFolder(), QStandardPaths::ApplicationsLocation},
        {app->TempFolder(), QStandardPaths::TempLocation},       {app->UserHomeFolder(), QStandardPaths::HomeLocation},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.got.isEmpty()) << c.where;
        // Each folder is Qt's writable location written with native separators.
        EXPECT_EQ(c.got, QDir::toNativeSeparators(QStandardPaths::writableLocation(c.where)));
    }
    EXPECT_EQ(app->RootPath(), QDir::toNativeSeparators(QDir::rootPath()));
    EXPECT_GT(app->DesktopWidth(), 0);
    EXPECT_GT(app->DesktopHeight(), 0);
    EXPECT_GT(app->DesktopFreeWidth(), 0);
    EXPECT_LE(app->DesktopFreeHeight(), app->DesktopHeight());
    EXPECT_EQ(app->QtMajorVer(), 5);
    EXPECT_EQ(app->QtApplication(), testApplication());
    EXPECT_NE(app->QtClipboard(), nullptr);
    EXPECT_NE(app->QtDesktop(), nullptr);
    EXPECT_NE(app->QtResource(), nullptr);
}

TEST_F(KvxMainTest, MainWindowIsTheFirstFrameworkMainWindow) {
    QMainWindow plain;
    plain.show();
    // A plain QMainWindow is not counted, even when shown.
    EXPECT_EQ(app->GetMainWindow(), nullptr);
    EXPECT_FALSE(app->IsMainWindowDefined());
    FakeMainWindow mw;
    // The fake window is found without being shown.
    EXPECT_EQ(app->GetMainWindow(), &mw);
    EXPECT_TRUE(app->IsMainWindowDefined());
}

TEST(KvxFramework, OneApplicationObjectPerProcess) {
    testApplication();
    kvx_main* a = KVX_FRAMEWORK();
    ASSERT_NE(a, nullptr);
    // Every call answers the same object, and existingFramework agrees.
    EXPECT_EQ(KVX_FRAMEWORK(), a);
    EXPECT_EQ(kvx::existingFramework(), a);
    EXPECT_EQ(a->className(), "KVX_MAIN");
    EXPECT_TRUE(a->isDerivedFrom("KVX_BOBJ"));
    EXPECT_EQ(a->QtApplication(), testApplication());
}

TEST(KvxFramework, QuitterReportsBoundObjectsWhenAsked) {
    testApplication();
    QStringList lines;
    platform::trace::toFunction([&](platform::trace::Level, const QString& line) { lines << line; });
    QObject bound;
    kvx::setBoundQtObjectsSource([&] { return QList<QObject*>({&bound}); });

    KVX_FRAMEWORK()->Start();
    // Besides reporting, KVX_QUITTER quits the started framework.
    KVX_QUITTER();  // not asked: nothing reported
    EXPECT_FALSE(KVX_FRAMEWORK()->IsStarted());
    EXPECT_TRUE(lines.isEmpty());

    KVX_FRAMEWORK()->CheckObjectsAlive(true);
    KVX_QUITTER();
    ASSERT_EQ(lines.size(), 1);
    // A reported line holds a count, an address and the class name of a bound object.
    EXPECT_TRUE(lines[0].startsWith("1 0x")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" QObject")) << lines[0].toStdString();

    // Resetting the object source and the trace keeps this test's hooks out of later tests.
    kvx::setBoundQtObjectsSource([] { return QList<QObject*>(); });
    lines.clear();
    KVX_QUITTER();  // asked, but nothing bound
    EXPECT_TRUE(lines.isEmpty());
    kvx::setBoundQtObjectsSource(nullptr);
    platform::trace::off();
}

TEST(KvxFrameworkDeathTest, StarterEndsTheProgramWithoutAnApplication) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs only this test, so no QApplication exists when KVX_STARTER checks for
    // one.
    EXPECT_EXIT(KVX_STARTER(), ::testing::ExitedWithCode(1), "");
}

TEST(KvxFrameworkDeathTest, StarterAddsTheQuitterAsAnExitHook) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testApplication();
            KVX_STARTER();
            KVX_FRAMEWORK()->Start();
            platform::addExitHook([] {
                // Runs after the framework's hook.
                std::fprintf(stderr, KVX_FRAMEWORK()->IsStarted() ? "still started\n" : "quit first\n");
            });
            platform::endProgram(3);
        },
        ::testing::ExitedWithCode(3), "quit first");
}
