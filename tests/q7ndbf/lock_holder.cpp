// Holds a lock on a table from a second process for the lock tests.
//
//   q7ndbf_lockholder <table file> record <n> | append | exclusive
//
// Opens the table (shared, or exclusive for "exclusive"), takes the lock,
// prints "held" and reads standard input: "release" releases the lock and
// prints "released"; end of input ends the process. Prints "failed: ..." and
// exits with 1 when it cannot take the lock.
#include "platform/engine/dbf_engine.h"

#include <QString>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cout << "failed: usage" << std::endl;
        return 1;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const std::string what = argv[2];
    const bool exclusive = what == "exclusive";
    if (!engine::open(true, file, QStringLiteral("holder"), !exclusive)) {
        std::cout << "failed: open " << engine::lastError().toStdString() << std::endl;
        return 1;
    }
    engine::WorkArea* area = engine::area(QStringLiteral("holder"));
    int64_t recno = 0;
    bool held = exclusive;
    if (what == "record" && argc > 3) {
        recno = std::stoll(argv[3]);
        held = area->lockRecord(recno);
    } else if (what == "append") {
        held = area->takeAppendLock();
    }
    if (!held) {
        std::cout << "failed: lock " << engine::lastError().toStdString() << std::endl;
        return 1;
    }
    std::cout << "held" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "release") {
            if (what == "append")
                area->releaseAppendLock();
            else if (recno > 0)
                area->unlockRecord(recno);
            else
                engine::closeAll();
            std::cout << "released" << std::endl;
        }
    }
    engine::closeAll();
    return 0;
}
