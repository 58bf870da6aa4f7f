/*
 * Keeps one shared loader state: the modules loaded so far, as exact name and handle pairs in
 * loading order, and a developer flag that only DEVELOPMODULE and ZMO_STARTUP set. LOADMODULE
 * checks the name, rebuilds the module in developer mode when its source is newer (COMPILEKZR,
 * then DELMODULE so a stale handle is dropped), then loads the file once and records it.
 * zmo::symbol searches these handles newest first before the program itself. Every failure goes
 * through failAndEnd, so the loading functions either answer true or never return.
 */
#include "app/zmo.h"

#include "kvx/source/kvx-msginfo.h"
#include "platform/module_runner.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <utility>
#include <vector>

namespace {

struct LoaderState {
    // Module name (exact, case included) -> handle, in loading order.
    std::vector<std::pair<QString, platform::ModuleHandle>> modules;
    bool developer = false;
};

LoaderState& state() {
    // A function-local static, built on its first use; ZMO_STARTUP resets it.
    static LoaderState s;
    return s;
}

[[noreturn]] void failAndEnd(const QString& message) {
    MSGINFO(message);
    // endProgram does not return, which is what makes every caller's code after a failure
    // unreachable.
    platform::endProgram(1);
}

}  // namespace

namespace zmo {

QString moduleFile(const QString& cName) {
    // The program folder is joined with "zmo" with no separator added between them, so for "MAIN"
    // the result is the program folder, then "zmo", a separator and "MAIN.zmo".
    return platform::programDir() + QStringLiteral("zmo") + QDir::separator() + cName + QStringLiteral(".zmo");
}

QString sourceFile(const QString& cName) { return cName + QStringLiteral(".kzr"); }

bool isValidName(const QString& cName) {
    // Anchored to the whole text: "$" alone would let a final line break through.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]+")));
    return re.match(cName).hasMatch();
}

bool developerMode() { return state().developer; }

bool isLoaded(const QString& cName) {
    // The comparison is case-sensitive, so "Main" and "MAIN" count as two different modules.
    for (const auto& m : state().modules)
        if (m.first == cName) return true;
    return false;
}

void* symbol(const char* name) {
    const auto& mods = state().modules;
    // A later module shadows an earlier one that defines the same name; the nullptr handle at the
    // end asks the program itself.
    for (auto it = mods.rbegin(); it != mods.rend(); ++it)
        if (void* p = platform::moduleSymbol(it->second, name)) return p;
    return platform::moduleSymbol(nullptr, name);
}

}  // namespace zmo

void ZMO_STARTUP() {
    state().modules.clear();
    state().developer = false;
}

bool DEVELOPMODULE(bool lOn) {
    state().developer = lOn;
    return true;
}

// Only the first matching entry is unloaded; an unknown name still answers true.
bool DELMODULE(const QString& cName) {
    auto& mods = state().modules;
    for (auto it = mods.begin(); it != mods.end(); ++it) {
        if (it->first == cName) {
            platform::unloadModule(it->second);
            mods.erase(it);
            break;
        }
    }
    return true;
}

bool COMPILEKZR(const QString& cName) {
    const QString failure = QStringLiteral("Errore compilazione modulo ") + cName;
    if (!zmo::isValidName(cName)) failAndEnd(failure);
    // The name travels as an argument of its own: no shell ever sees it.
    QProcess build;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The build script learns the program folder from this variable, not from its arguments.
    env.insert(QStringLiteral("FONDO_PROGRAM_DIR"), platform::programDir());
    build.setProcessEnvironment(env);
    build.start(QStringLiteral("./compila.sh"), {cName});
    bool ok = build.waitForStarted(-1);
    if (ok) {
        // Closes the script's standard input so that a script reading it sees end of file instead
        // of waiting forever.
        build.closeWriteChannel();
        ok = build.waitForFinished(-1);
    }
    // The script's output is read and discarded.
    build.readAllStandardOutput();
    build.readAllStandardError();
    // Failing to start, a crash and a non-zero exit code all end the program with the same
    // message.
    if (!ok || build.exitStatus() != QProcess::NormalExit || build.exitCode() != 0) failAndEnd(failure);
    return true;
}

bool LOADMODULE(const QString& cName) {
    const QString source = zmo::sourceFile(cName);
    const QString file = zmo::moduleFile(cName);
    const bool valid = zmo::isValidName(cName);
    // An invalid name skips the rebuild, so it never reaches compila.sh, and it then fails at the
    // existence check below.
    if (valid && state().developer) {
        const QFileInfo src(source);
        if (!src.exists()) failAndEnd(QStringLiteral("Modulo ") + source + QStringLiteral(" non trovato."));
        const QFileInfo bin(file);
        // An equal timestamp counts as up to date, so no rebuild happens.
        const bool upToDate = bin.exists() && bin.lastModified() >= src.lastModified();
        if (!upToDate) {
            COMPILEKZR(cName);
            // A handle still held from before the rebuild is unloaded, so the isLoaded test below
            // fails and the new file is loaded.
            DELMODULE(cName);
        }
    }
    if (!valid || !QFileInfo(file).isFile())
        failAndEnd(QStringLiteral("Modulo ") + file + QStringLiteral(" non trovato."));
    if (!zmo::isLoaded(cName)) {
        platform::ModuleHandle h = platform::loadModule(file);
        // A file that is there but does not load is the runner's matter; the
        // program cannot go on without it, so it ends as for a missing file.
        if (!h)
            failAndEnd(QStringLiteral("Modulo ") + file + QStringLiteral(" non trovato.") + QLatin1Char('\n') +
                       platform::moduleError());
        state().modules.emplace_back(cName, h);
    }
    return true;
}
