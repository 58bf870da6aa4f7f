// The loader of external modules: the splash and the main form are compiled
// modules, one file "<name>.zmo" each in the folder "zmo" of the program
// folder, loaded once per process with lazy binding (platform/module_runner.h).
// In developer mode a module is rebuilt from its source "<name>.kzr" in the
// working folder, when the compiled file is missing or older, by running
// "./compila.sh <name>".
//
// A failure (missing file, missing source, failed build) shows an information
// box and ends the program with exit code 1 (platform::endProgram: the exit
// hooks run). Module names are letters, digits and "_" only; any other name
// is refused like a missing file, so a name never reaches a path or a command
// it could bend.
#pragma once

#include <QString>

// Makes sure the module is loaded; answers true or ends the program.
bool LOADMODULE(const QString& cName);
// Unloads the module when it is loaded and forgets it; answers true.
bool DELMODULE(const QString& cName);
// Runs the build command for the module and waits for it; answers true or
// ends the program when it answers non-zero.
bool COMPILEKZR(const QString& cName);
// Sets developer mode; answers true.
bool DEVELOPMODULE(bool lOn);

// The loader's start procedure: no module loaded, developer mode off. Runs
// before the entry procedure.
void ZMO_STARTUP();

namespace zmo {

// The compiled file of a module: <program folder>zmo/<name>.zmo.
QString moduleFile(const QString& cName);
// The source of a module in developer mode: <name>.kzr (working folder).
QString sourceFile(const QString& cName);
// Letters, digits and "_", at least one.
bool isValidName(const QString& cName);
bool developerMode();
bool isLoaded(const QString& cName);
// The address of a function or class entry defined by C-linkage name in a
// loaded module (the latest loaded first) or anywhere in the program;
// nullptr when nobody defines it.
void* symbol(const char* name);

}  // namespace zmo
