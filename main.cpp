// Fondolino: creates the one QApplication, runs the start procedures, the
// entry procedure MAIN and, through the exit hooks, the exit procedures.
#include "app/oop000.h"
#include "platform/runtime_error.h"

#include <QApplication>
#include <QStringList>
#include <QThread>

int main(int argc, char** argv) {
    auto* app = new QApplication(argc, argv);
    fondo::runStartProcedures();
    // Last of the exit procedures: the QApplication goes, unless the program
    // ends from inside one of its event loops (which is never returned to).
    platform::addExitHook([app] {
        QCoreApplication::quit();
        if (QThread::currentThread()->loopLevel() == 0) delete app;
    });
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty()) args.removeFirst();
    platform::endProgram(MAIN(args));
}
