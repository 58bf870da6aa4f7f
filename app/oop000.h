// oop000: the program's start-up and shut-down. The start procedures set the
// run-time settings; MAIN fills the settings table, reads the command line,
// points the table catalogue at the program folder, starts the framework,
// refuses a screen that is too small, shows the splash, checks and seeds the
// data folder and hands control to the main form, returning when it returns;
// the exit procedure empties the settings table and closes every table.
//
// Command line (arguments compared exactly): "--workdir <folder>" takes the
// folder, relative to the program folder, as the data folder when it is an
// existing folder; "--d" turns on the loader's developer mode.
#pragma once

#include <QString>
#include <QStringList>

// The entry procedure; `args` are the command-line arguments after the
// program's name. Answers the exit code: 0 after the main form returned, 1
// when the screen is refused or the data-folder check fails.
int MAIN(const QStringList& args);

// The shell's start procedure: the run-time settings (code page "ITWIN",
// epoch 2000, century on, shared opening, deleted records visible,
// "dd/mm/yyyy").
void OOP000_INIT();
// The shell's exit procedure: empties the settings table, commits every open
// table and closes every table.
void OOP000_EXIT();

// Steps of MAIN, callable on their own for tests.
// Fills the settings table ("ProgramDir", "DataDir", the 36 tool-bar keys),
// reads the command line and gives the catalogue its code page and folder.
void P000_STARTUP(const QStringList& args);
// Loads "oop001", makes its main form and activates it; answers Activate's code.
int P000_SHOWMAINFORM();

namespace fondo {

// Every start procedure in order, once the QApplication exists: the
// framework's (which ends the program without one), the loader's, the
// shell's; adds the shell's exit procedure as an exit hook after the
// framework's.
void runStartProcedures();

// Whether "DataDir" is still the per-user application-data folder chosen at
// start-up (not one the user named).
bool dataDirIsDefault();

// The folder "--workdir" named when it does not exist (joined to the
// program folder), empty otherwise; and the warning box that says so and
// names the data folder used instead (nothing when it is empty).
QString missingWorkdir();
void warnMissingWorkdir();

}  // namespace fondo
