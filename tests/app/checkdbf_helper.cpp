// A copy of the program starting, for the tests of copies that start at the
// same moment: the data-folder check and the seeding, as the program runs
// them, in a process of its own.
//
//   checkdbf_helper <program folder> <data folder> [counters]
//
// Prints "ready" and waits for the line "go". Message boxes are answered at
// once and printed as "box <text>". Whenever it has taken the use of a table
// alone it prints "alone <file>" and waits for a line before it goes on;
// a use of a table refused prints "refused <file>" (twice at most
// until that table's use is had, which prints "had <file>"). Ends with
// "started" when the check and the seeding let the program start, else
// "stopped"; before that "unopened <table>" for a table that then does
// not open as the main form opens it. With "counters" it waits up to 30 s
// for a lock (a copy may be held while it waits), prints "waiting <file>"
// when any lock or use is refused and "had <file>" when one is had after
// that; once the check is through, it prints "appending counters.dbf"
// before its first try at the counters table's append lock and waits for a
// line.
#include "app/checkdbf.h"
#include "app/oop000.h"
#include "app/oopmisc.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-msgbox.h"
#include "models/table-classes.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "tests/support/faulty_file_system.h"

#include <QApplication>
#include <iostream>
#include <map>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cout << "usage" << std::endl;
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    OOP000_INIT();
    platform::setProgramDir(QString::fromLocal8Bit(argv[1]));  // the error log
    APP_CONFIG()->hset(QStringLiteral("ProgramDir"), platform::Value(QString::fromLocal8Bit(argv[1])));
    APP_CONFIG()->hset(QStringLiteral("DataDir"), platform::Value(QString::fromLocal8Bit(argv[2])));
    bool boxed = false;
    kvx::setMessageBoxRunner([&boxed](const kvx::MessageBoxRequest& r) {
        boxed = true;
        std::cout << "box " << r.text.toStdString() << std::endl;
        return 1024;
    });
    testsupport::FaultyFileSystem fs;
    std::map<QString, int> refusedInARow;  // told twice at most
    fs.onUseLock = [&refusedInARow](const QString& file, engine::LockKind kind, bool had) {
        if (!file.endsWith(QLatin1String(".dbf"))) return;
        if (had && refusedInARow.erase(file)) std::cout << "had " << file.toStdString() << std::endl;
        if (had && kind == engine::LockKind::Write) {
            std::cout << "alone " << file.toStdString() << std::endl;
            std::string line;
            std::getline(std::cin, line);
        } else if (!had && ++refusedInARow[file] <= 2) {
            std::cout << "refused " << file.toStdString() << std::endl;
        }
    };
    bool checked = false, appending = false, refused = false;
    if (argc > 3 && std::string(argv[3]) == "counters") {
        Q7NDBS()->setDelay(platform::Value(30));
        fs.beforeLock = [&](const QString& file, int64_t start) {
            if (!checked || appending || start != engine::kLockBase || file != QLatin1String("counters.dbf")) return;
            appending = true;
            std::cout << "appending " << file.toStdString() << std::endl;
            std::string line;
            std::getline(std::cin, line);
        };
        fs.onLock = [&refused](const QString& file, bool had) {
            if (had != refused) return;
            refused = !had;
            std::cout << (had ? "had " : "waiting ") << file.toStdString() << std::endl;
        };
        fs.onUseLock = [&fs](const QString& file, engine::LockKind, bool had) { fs.onLock(file, had); };
    }
    engine::setFileSystem(&fs);

    std::cout << "ready" << std::endl;
    std::string line;
    if (!std::getline(std::cin, line) || line != "go") return 2;
    checked = checkdbf::New()->checkDbf();
    if (checked) checkdbf::New()->populateDB();
    // Then every table opens as the main form opens them.
    for (const models::TableClass& c : models::tableClasses()) {
        if (!checked) break;
        const auto table = c.make(Q7NDBS());
        if (!table->open()) std::cout << "unopened " << c.table << std::endl;
    }
    std::cout << (checked && !boxed ? "started" : "stopped") << std::endl;
    OOP000_EXIT();
    engine::setFileSystem(nullptr);
    return 0;
}
