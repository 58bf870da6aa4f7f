// Helper process of the cross-process engine tests. It does one thing to a
// table, prints one line saying what happened ("HELD", "REFUSED", "READY",
// "DONE ..."), and, where it holds something, waits for a line on standard
// input (or its end) before it exits.
//
//   engine_helper lock <table> <recno>        lock a record in a shared open
//   engine_helper open <table> shared|exclusive
//   engine_helper appendlock <table>          hold the append lock
//   engine_helper append <table> <bag> <first> <count>
//                                             after "GO" on stdin, append count
//                                             records with seq first.. and commit
#include "platform/engine/dbf_engine.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

using platform::Value;

namespace {

void say(const std::string& line) {
    std::cout << line << std::endl;
}

void waitForParent() {
    std::string line;
    std::getline(std::cin, line);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    platform::settings().durableCommit = false;
    platform::ErrorTrap trap;  // refusals answer false
    const std::string cmd = argv[1];
    const QString table = QString::fromLocal8Bit(argv[2]);
    if (cmd == "lock" && argc == 4) {
        if (!engine::open(true, table, "t", true)) return say("REFUSED"), 0;
        say(engine::area("t")->lockRecord(std::atoll(argv[3])) ? "HELD" : "REFUSED");
        waitForParent();
        return 0;
    }
    if (cmd == "open" && argc == 4) {
        const bool shared = std::strcmp(argv[3], "shared") == 0;
        say(engine::open(true, table, "t", shared) ? "HELD" : "REFUSED");
        waitForParent();
        return 0;
    }
    if (cmd == "appendlock") {
        if (!engine::open(true, table, "t", true)) return say("REFUSED"), 0;
        say(engine::area("t")->takeAppendLock() ? "HELD" : "REFUSED");
        waitForParent();
        return 0;
    }
    if (cmd == "append" && argc == 6) {
        engine::setLockWaitMs(20000, 20000);
        if (!engine::open(true, table, "t", true)) return say("REFUSED"), 0;
        engine::WorkArea* a = engine::area("t");
        if (!a->addBag(QString::fromLocal8Bit(argv[3]))) return say("NOBAG"), 0;
        say("READY");
        waitForParent();
        const long long first = std::atoll(argv[4]);
        const long long count = std::atoll(argv[5]);
        long long failed = 0;
        for (long long i = 0; i < count; ++i) {
            if (!a->append() || !a->put("seq", Value(first + i)) || !a->put("ss", Value((first + i) % 97)) ||
                !a->commit()) {
                ++failed;
                std::cerr << engine::lastError().toStdString() << std::endl;
            }
            a->unlockAll();
        }
        say("DONE " + std::to_string(failed));
        return 0;
    }
    return 2;
}
