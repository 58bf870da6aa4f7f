// The module loader: loading once, unloading, developer mode with a stand-in
// build script, and the messages that end the program (death tests: the
// message box runner writes the text to standard error).
#include "app/zmo.h"
#include "kvx/source/kvx-msgbox.h"
#include "platform/module_runner.h"
#include "platform/paths.h"
#include "tests/app/shell_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdio>

namespace {

using shelltest::readFile;
using shelltest::setModified;
using shelltest::writeFile;

using ProbeFn = int (*)();

// The probe modules built beside the test: PROBE_VALUE 42 and 43.
QString probePath(int value) { return QStringLiteral(FONDO_PROBE_DIR "/probe%1.zmo").arg(value); }

// Looks the symbol up among the loaded modules through zmo::symbol and calls it. It answers -1
// when no loaded module exports it, so a test can tell "none loaded" apart from the probes' 42 and
// 43.
int probeValue() {
    auto fn = reinterpret_cast<ProbeFn>(zmo::symbol("probeValue"));
    return fn ? fn() : -1;
}

// Each test gets a fresh program folder holding an empty zmo/ folder, plus a separate working
// folder made current. Modules are installed under program/zmo, while sources, compila.sh and
// build.log live in the working folder.
class LoaderTest : public ::testing::Test {
protected:
    // The program folder is set before ZMO_STARTUP so the loader finds zmo/ under the temporary
    // folder. The message box runner is replaced so that fatal messages reach standard error as
    // "BOX[text]", which the EXPECT_EXIT patterns match.
    void SetUp() override {
        shelltest::app();
        ASSERT_TRUE(m_program.isValid());
        ASSERT_TRUE(m_work.isValid());
        platform::setProgramDir(m_program.path() + QLatin1Char('/'));
        ASSERT_TRUE(QDir(m_program.path()).mkdir(QStringLiteral("zmo")));
        // The earlier folder is kept so TearDown can restore it, since scripts, sources and the
        // build log are all written by relative path.
        m_oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_work.path()));
        ZMO_STARTUP();
        kvx::setMessageBoxRunner([](const kvx::MessageBoxRequest& r) {
            std::fprintf(stderr, "BOX[%s]\n", r.text.toLocal8Bit().constData());
            return 1024;
        });
    }
    void TearDown() override {
        // Both spellings are unloaded because one test loads both. DELMODULE of a module that is
        // not loaded still answers true, so every test can run this loop.
        for (const QString& name : {QStringLiteral("probe"), QStringLiteral("Probe")}) DELMODULE(name);
        // ZMO_STARTUP runs again after the unloads, so the next test starts from the same loader
        // state as this one did.
        ZMO_STARTUP();
        kvx::setMessageBoxRunner({});
        QDir::setCurrent(m_oldCwd);
        platform::setProgramDir(QString());
    }

    // Builds program/zmo/<name>.zmo, the same path zmo::moduleFile reports for the name.
    QString installed(const QString& name) const { return m_program.path() + QStringLiteral("/zmo/") + name + ".zmo"; }
    // The old file is removed first because QFile::copy refuses to overwrite an existing target.
    bool install(const QString& name, int value) {
        QFile::remove(installed(name));
        return QFile::copy(probePath(value), installed(name));
    }
    // A build script that logs its arguments and installs probe<value> as the
    // module (or, with `value` 0, installs nothing), answering `code`.
    void writeBuildScript(int value, int code) {
        // Each run appends "$#:$1" to build.log, so a run with the single argument probe leaves
        // "1:probe". A script that never runs leaves the log empty.
        QByteArray script = "#!/bin/sh\necho \"$#:$1\" >> build.log\n";
        // Like compila.sh: a new file renamed into place, never a loaded file overwritten.
        if (value)
            script += "cp '" + probePath(value).toUtf8() + "' \"$FONDO_PROGRAM_DIR/zmo/.new\" && mv -f \"$FONDO_PROGRAM_DIR/zmo/.new\" \"$FONDO_PROGRAM_DIR/zmo/$1.zmo\"\n";
        // The loader takes the exit code as the build's result: the "build fails" case exits 3 and
        // ends with "Errore compilazione modulo".
        script += "exit " + QByteArray::number(code) + "\n";
        ASSERT_TRUE(writeFile(QStringLiteral("compila.sh"), script));
        // The owner-execute bit is added so the loader can run the script.
        QFile::setPermissions(QStringLiteral("compila.sh"), QFile::permissions(QStringLiteral("compila.sh")) |
                                                               QFileDevice::ExeOwner);
    }
    QByteArray buildLog() const { return readFile(m_work.path() + QStringLiteral("/build.log")); }

    QTemporaryDir m_program;
    QTemporaryDir m_work;
    QString m_oldCwd;
};

// Loading a module twice is counted once, so a single DELMODULE unloads it and its symbol
// disappears with it.
TEST_F(LoaderTest, LoadsOnceAndUnloads) {
    ASSERT_TRUE(install(QStringLiteral("probe"), 42));
    EXPECT_EQ(zmo::moduleFile(QStringLiteral("probe")), installed(QStringLiteral("probe")));
    EXPECT_TRUE(LOADMODULE(QStringLiteral("probe")));
    EXPECT_TRUE(LOADMODULE(QStringLiteral("probe")));
    EXPECT_TRUE(zmo::isLoaded(QStringLiteral("probe")));
    EXPECT_EQ(probeValue(), 42);
    // Loaded once: one unload takes it away.
    EXPECT_TRUE(DELMODULE(QStringLiteral("probe")));
    EXPECT_FALSE(zmo::isLoaded(QStringLiteral("probe")));
    EXPECT_EQ(zmo::symbol("probeValue"), nullptr);
    EXPECT_TRUE(DELMODULE(QStringLiteral("probe")));  // not loaded: still true
}

// probe holds 42 and Probe holds 43, so the value answered shows which of the two modules the
// lookup reached.
TEST_F(LoaderTest, NamesDifferingInCaseAreTwoModules) {
    ASSERT_TRUE(install(QStringLiteral("probe"), 42));
    ASSERT_TRUE(install(QStringLiteral("Probe"), 43));
    EXPECT_TRUE(LOADMODULE(QStringLiteral("probe")));
    EXPECT_FALSE(zmo::isLoaded(QStringLiteral("Probe")));
    EXPECT_TRUE(LOADMODULE(QStringLiteral("Probe")));
    EXPECT_EQ(probeValue(), 43);  // the latest loaded answers first
    DELMODULE(QStringLiteral("Probe"));
    // Once Probe is unloaded, the lookup falls back to the earlier module, probe, which answers
    // 42.
    EXPECT_EQ(probeValue(), 42);
}

TEST_F(LoaderTest, MissingFileEndsTheProgramWithItsMessage) {
    const QString file = installed(QStringLiteral("probe"));
    // The death test runs in a child process, so the parent's loader is unchanged afterwards. The
    // path is escaped because its dots and the brackets are regex characters.
    EXPECT_EXIT(LOADMODULE(QStringLiteral("probe")), ::testing::ExitedWithCode(1),
                QRegularExpression::escape(QStringLiteral("BOX[Modulo ") + file + QStringLiteral(" non trovato.]"))
                    .toStdString());
    // A loaded module whose file went away is checked again.
    ASSERT_TRUE(install(QStringLiteral("probe"), 42));
    ASSERT_TRUE(LOADMODULE(QStringLiteral("probe")));
    // The file goes away while the module stays loaded, and the next LOADMODULE still ends the
    // program: the file is checked even for a loaded name.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EXIT(LOADMODULE(QStringLiteral("probe")), ::testing::ExitedWithCode(1), "non trovato");
}

TEST_F(LoaderTest, NamesOutsideLettersDigitsAndUnderscoreAreRefused) {
    // A file that such a name could reach is there, and still not loaded.
    ASSERT_TRUE(QFile::copy(probePath(42), m_program.path() + QStringLiteral("/probe.zmo")));
    // The names hold a parent-folder step, a space, nothing at all, a semicolon, non-ASCII bytes,
    // or a newline at either end. The "../probe" case would reach the copied program/probe.zmo,
    // and it is still refused.
    for (const char* name : {"../probe", "pro be", "", "probe;true", "prob\xc3\xa8", "probe\n", "\nprobe"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(zmo::isValidName(QString::fromUtf8(name)));
        // ".*" stands for the path in the message, which differs for each name.
        EXPECT_EXIT(LOADMODULE(QString::fromUtf8(name)), ::testing::ExitedWithCode(1), "BOX\\[Modulo .* non trovato");
    }
    // The script would install probe42 and exit 0. The empty build log checked below shows that
    // COMPILEKZR never ran it for either refused name.
    writeBuildScript(42, 0);
    EXPECT_EXIT(COMPILEKZR(QStringLiteral("a;touch pwned")), ::testing::ExitedWithCode(1),
                "BOX\\[Errore compilazione modulo a;touch pwned\\]");
    EXPECT_EXIT(COMPILEKZR(QStringLiteral("probe\n")), ::testing::ExitedWithCode(1), "BOX\\[Errore compilazione modulo");
    EXPECT_TRUE(buildLog().isEmpty());
    // Underscores and digits stay valid.
    EXPECT_TRUE(zmo::isValidName(QStringLiteral("oop_001")));
}

// A real module cut short, or made for another machine: the loader ends the
// program with its message instead of the process dying inside the system's
// loader.
struct DamagedModule {
    const char* what;
    int keepBytes;  // 0: the whole file
    int patchAt;    // -1: no byte changed
    // The byte written at patchAt when that offset is not -1.
    char patchTo;
    // Found through its argument only, never by its name.
    friend void PrintTo(const DamagedModule& c, std::ostream* os) { *os << c.what; }
};

class DamagedModuleTest : public LoaderTest, public ::testing::WithParamInterface<DamagedModule> {};

// The damage is applied to a real module, splash.zmo, which is over 20000 bytes long. Cutting it
// to 20000, 1000 or 64 bytes therefore really shortens it.
TEST_P(DamagedModuleTest, EndsLikeAMissingModule) {
    const DamagedModule& c = GetParam();
    QByteArray module = readFile(QStringLiteral(FONDO_LIB_DIR "/zmo/splash.zmo"));
    ASSERT_GT(module.size(), 20000);
    if (c.keepBytes) module.truncate(c.keepBytes);
    if (c.patchAt >= 0) module[c.patchAt] = c.patchTo;
    const QString file = installed(QStringLiteral("probe"));
    ASSERT_TRUE(writeFile(file, module));

    // At the platform level the damaged file gives a null handle and an error that starts with the
    // file's path. LOADMODULE turns this into the same "non trovato" message as a missing file.
    EXPECT_EQ(platform::loadModule(file), nullptr);
    EXPECT_TRUE(platform::moduleError().startsWith(file)) << platform::moduleError().toStdString();
    EXPECT_EXIT(LOADMODULE(QStringLiteral("probe")), ::testing::ExitedWithCode(1),
                QRegularExpression::escape(QStringLiteral("BOX[Modulo ") + file + QStringLiteral(" non trovato."))
                    .toStdString());
    EXPECT_FALSE(zmo::isLoaded(QStringLiteral("probe")));
}

// Test names come from `what`, so each one must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Loader, DamagedModuleTest,
    ::testing::Values(DamagedModule{"cut_to_1000_bytes", 1000, -1, 0}, DamagedModule{"cut_to_20000_bytes", 20000, -1, 0},
                      DamagedModule{"cut_to_its_header", 64, -1, 0},
                      DamagedModule{"another_machine", 0, 18, char(0x28)},  // e_machine: ARM
                      DamagedModule{"not_a_shared_object", 0, 16, char(2)}),  // e_type: executable
    [](const ::testing::TestParamInfo<DamagedModule>& info) { return std::string(info.param.what); });

struct DevCase {
    const char* what;
    bool installedBefore;  // a compiled file exists before the call
    int sourceAgeSecs;     // the source's time relative to the compiled file (+ newer)
    int builtValue;        // what the build installs (0: nothing)
    // The exit code the build script answers with.
    int buildCode;
    // Whether build.log must show one run with the name.
    bool expectBuild;
    int expectValue;  // 0: the program ends
    // The text of the expected message, with $FILE replaced by the installed module's path.
    const char* expectMessage;
    // Found through its argument only, never by its name.
    friend void PrintTo(const DevCase& c, std::ostream* os) { *os << c.what; }
};

class DeveloperModeTest : public LoaderTest, public ::testing::WithParamInterface<DevCase> {};

// Times are set from a base 100 s in the past. The compiled file gets the base time and the source
// gets base + sourceAgeSecs. For example, "source newer" puts the source 10 s after the compiled
// file and expects a rebuild, while "same time" (0 s) expects none: only a strictly newer source
// rebuilds.
TEST_P(DeveloperModeTest, RebuildsOnlyWhenNeeded) {
    const DevCase& c = GetParam();
    DEVELOPMODULE(true);
    ASSERT_TRUE(zmo::developerMode());
    writeBuildScript(c.builtValue, c.buildCode);
    const QDateTime base = QDateTime::currentDateTime().addSecs(-100);
    if (c.installedBefore) {
        ASSERT_TRUE(install(QStringLiteral("probe"), 42));
        ASSERT_TRUE(setModified(installed(QStringLiteral("probe")), base));
    }
    ASSERT_TRUE(writeFile(QStringLiteral("probe.kzr"), "// source\n"));
    ASSERT_TRUE(setModified(QStringLiteral("probe.kzr"), base.addSecs(c.sourceAgeSecs)));
    if (c.expectValue == 0) {
        EXPECT_EXIT(LOADMODULE(QStringLiteral("probe")), ::testing::ExitedWithCode(1),
                    QRegularExpression::escape(QString::fromUtf8(c.expectMessage)
                                                   .replace(QStringLiteral("$FILE"), installed(QStringLiteral("probe"))))
                        .toStdString());
    } else {
        EXPECT_TRUE(LOADMODULE(QStringLiteral("probe")));
        EXPECT_EQ(probeValue(), c.expectValue);
    }
    // The build script, when run, got the name as its one argument.
    EXPECT_EQ(buildLog(), c.expectBuild ? QByteArray("1:probe\n") : QByteArray());
}

// "compiled missing" builds even at equal times because no compiled file exists. "build makes no
// file" exits 0 yet installs nothing, so the load fails as not found. "build fails" exits 3 and
// ends the program even though probe42 was installed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeveloperModeTest,
    ::testing::Values(DevCase{"source newer", true, 10, 43, 0, true, 43, ""},
                      DevCase{"same time", true, 0, 43, 0, false, 42, ""},
                      DevCase{"source older", true, -10, 43, 0, false, 42, ""},
                      DevCase{"compiled missing", false, 0, 43, 0, true, 43, ""},
                      DevCase{"build makes no file", false, 0, 0, 0, true, 0, "BOX[Modulo $FILE non trovato.]"},
                      DevCase{"build fails", true, 10, 43, 3, true, 0, "BOX[Errore compilazione modulo probe]"}),
    [](const ::testing::TestParamInfo<DevCase>& info) {
        // Spaces become underscores because test names allow only letters, digits and underscores.
        QString n = QString::fromLatin1(info.param.what);
        n.replace(QLatin1Char(' '), QLatin1Char('_'));
        return n.toStdString();
    });

// probe42 is already loaded when developer mode starts. Its file is backdated 100 s against a
// source written just now, so the next LOADMODULE rebuilds it, and probeValue then answers 43.
TEST_F(LoaderTest, DeveloperModeReloadsAModuleRebuiltWhileLoaded) {
    ASSERT_TRUE(install(QStringLiteral("probe"), 42));
    ASSERT_TRUE(LOADMODULE(QStringLiteral("probe")));
    ASSERT_EQ(probeValue(), 42);
    DEVELOPMODULE(true);
    writeBuildScript(43, 0);
    ASSERT_TRUE(writeFile(QStringLiteral("probe.kzr"), "// source\n"));
    ASSERT_TRUE(setModified(installed(QStringLiteral("probe")), QDateTime::currentDateTime().addSecs(-100)));
    EXPECT_TRUE(LOADMODULE(QStringLiteral("probe")));
    EXPECT_EQ(probeValue(), 43);
    EXPECT_EQ(buildLog(), QByteArray("1:probe\n"));
}

// In developer mode the source probe.kzr must be in the working folder even though a compiled
// module is installed, and the message names the source. The exit happened in a child process, so
// after leaving developer mode the same load succeeds here.
TEST_F(LoaderTest, DeveloperModeWithoutSourceEndsTheProgram) {
    ASSERT_TRUE(install(QStringLiteral("probe"), 42));
    DEVELOPMODULE(true);
    EXPECT_EXIT(LOADMODULE(QStringLiteral("probe")), ::testing::ExitedWithCode(1),
                "BOX\\[Modulo probe\\.kzr non trovato\\.\\]");
    DEVELOPMODULE(false);
    EXPECT_TRUE(LOADMODULE(QStringLiteral("probe")));
}

// With no compila.sh in the working folder, the result is the same message as a build that fails.
TEST_F(LoaderTest, MissingBuildScriptIsAFailedBuild) {
    EXPECT_EXIT(COMPILEKZR(QStringLiteral("probe")), ::testing::ExitedWithCode(1),
                "BOX\\[Errore compilazione modulo probe\\]");
}

TEST_F(LoaderTest, RealBuildScriptCompilesAModuleAgainstTheProgram) {
    // The project's compila.sh, copied into the working folder as a
    // developer would, builds a source that calls the program's libraries.
    ASSERT_TRUE(QFile::copy(QStringLiteral(FONDO_SOURCE_DIR "/compila.sh"), QStringLiteral("compila.sh")));
    ASSERT_TRUE(writeFile(QStringLiteral("kzrprobe.kzr"),
                          "#include \"app/zmo-exports.h\"\n"
                          "extern \"C\" int probeValue() {\n"
                          "    return fondo::md5(QStringLiteral(\"abc\")) == "
                          "QLatin1String(\"900150983cd24fb0d6963f7d28e17f72\") ? 7 : 0;\n"
                          "}\n"));
    // These variables are set only for this test and unset at its end, after the module has been
    // built and unloaded.
    qputenv("FONDO_SOURCE_DIR", FONDO_SOURCE_DIR);
    qputenv("FONDO_LIB_DIR", FONDO_LIB_DIR);
    DEVELOPMODULE(true);
    EXPECT_TRUE(LOADMODULE(QStringLiteral("kzrprobe")));
    EXPECT_EQ(probeValue(), 7);
    DELMODULE(QStringLiteral("kzrprobe"));
    // Only the module is left in zmo/: the temporary file was renamed.
    EXPECT_EQ(QDir(m_program.path() + QStringLiteral("/zmo")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("kzrprobe.zmo")});
    qunsetenv("FONDO_SOURCE_DIR");
    qunsetenv("FONDO_LIB_DIR");
}

// Calls the platform layer directly, without the fixture or the loader.
TEST(ModuleRunner, AnswersFailuresWithoutCrashing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString damaged = dir.path() + QStringLiteral("/damaged.zmo");
    ASSERT_TRUE(writeFile(damaged, "not a shared object"));
    EXPECT_EQ(platform::loadModule(damaged), nullptr);
    EXPECT_FALSE(platform::moduleError().isEmpty());
    EXPECT_EQ(platform::loadModule(QStringLiteral("libc.so.6")), nullptr);  // never searched for
    // A null handle answers false on unload and null on symbol lookup.
    EXPECT_FALSE(platform::unloadModule(nullptr));
    EXPECT_EQ(platform::moduleSymbol(nullptr, "noSuchSymbolAnywhere_x"), nullptr);
    // A full path to a real module loads, exports probeValue, and unloads.
    platform::ModuleHandle h = platform::loadModule(probePath(42));
    ASSERT_NE(h, nullptr);
    EXPECT_NE(platform::moduleSymbol(h, "probeValue"), nullptr);
    EXPECT_TRUE(platform::unloadModule(h));
}

}  // namespace
