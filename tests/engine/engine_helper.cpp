// Helper process of the cross-process engine tests. It does one thing to a
// table, prints one line saying what happened ("HELD", "REFUSED", "READY",
// "DONE ..."), and, where it holds something, waits for a line on standard
// input (or its end) before it exits.
//
//   engine_helper lock <table> <recno>        lock a record in a shared open
//   engine_helper open <table> shared|exclusive [bag]
//   engine_helper appendlock <table>          hold the append lock
//   engine_helper append <table> <bag> <first> <count>
//                                             after "GO" on stdin, append count
//                                             records with seq first.. and commit
//   engine_helper edit <table> <bag>          for each line "add S" appends a record
//                                             with seq S, for "move S T" gives the record
//                                             with seq S the seq T; commits, says DONE
//   engine_helper churn <table> <bag> <seed>  appends, key changes and deletes
//                                             without end, one "OP n" line each
//   engine_helper pack <table> <bag> <n>      packs, killed (SIGKILL) at its n-th write
//   engine_helper cut <file> <size>           cuts the file short, as another program would
//   engine_helper sweep <table> <bag> <n> kill|refuse add <seq> <name> <tag>
//   engine_helper sweep <table> <bag> <n> kill|refuse name <recno> <name>
//   engine_helper sweep <table> <bag> <n> kill|refuse delete <recno>
//                                             one change and its commit, killed at
//                                             (or refused from) its n-th write; says
//                                             DONE or FAILED, and REACHED when the
//                                             n-th write came; "once" instead of
//                                             kill|refuse refuses the n-th write alone
//                                             and waits for a line before it unlocks,
//                                             "once:<m>" also kills at the m-th;
//                                             "twice" refuses the n-th and the next
//                                             and waits as "once" does
//   engine_helper look <table> <bag>          for each line read, what a reader sees:
//                                             "SEEN count=<records> walked=<entries the
//                                             first order walks> blank=<live records of seq
//                                             0> deleted=<n> raised=<errors> appendlock=
//                                             free|held"
//   engine_helper appendkill <table> <bag> <n> appends a record (seq 999, name "KEPT")
//                                             as a table object writes one, killed (SIGKILL)
//                                             at its n-th write
//   engine_helper walk <table>                opens the table, then after a line read
//                                             walks it in natural order: "WALKED n RAISED e"
//   engine_helper exitopen <table> <recno>    changes a record with every write refused and
//                                             ends with the work area still open
//   engine_helper forked <table> record|append|use close|exit
//                                             holds record 2's lock with a change of it
//                                             pending, the append lock or the shared use;
//                                             forks a child that closes the table or just
//                                             exits; says HELD once the child ended with 0
//   engine_helper exitwith <closed> <bag> <open> <bag>
//                                             closes one table, then ends with the other open
//                                             and a change of its record 1 pending
//   engine_helper drop <table>                drops the table
//   engine_helper make <table>                makes the table where it is missing, with
//                                             durable commits; at the sync of its new file
//                                             says "WRITING <file>" and waits for a line;
//                                             then DONE or FAILED
//   engine_helper clean <table> <bag> [uid]   removes the stray temporary files, run as root
//                                             as the user uid when given: "REMOVED <path>"
//                                             and "KEPT <path>: <reason>" for each, then
//                                             DONE, INUSE or FAILED <reason>
#include "platform/engine/dbf_engine.h"
#include "platform/engine/file_io.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/killing_file_system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <iostream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using platform::Value;

namespace {

void say(const std::string& line) {
    std::cout << line << std::endl;
}

void waitForParent() {
    std::string line;
    std::getline(std::cin, line);
}

// One random change after another until the process is killed: appends with
// new codes, key changes of live records, deletes. Each change is committed
// and its lock released; "OP n" follows it.
int churn(engine::WorkArea* a, unsigned seed) {
    std::mt19937 rng(seed);
    long long next = 1000000 + (long long)(seed % 1000) * 10000;
    for (long long op = 1;; ++op) {
        const int kind = int(rng() % 3);
        const int64_t last = a->lastRec();
        if (kind == 0 || last == 0) {
            if (a->append()) {
                a->put("seq", Value(++next));
                a->put("name", Value(QString("N%1").arg(rng() % 5000)));
            }
        } else {
            const int64_t r = 1 + int64_t(rng() % uint64_t(last));
            if (a->goTo(r) && a->lockRecord(r)) {
                if (kind == 1) {
                    a->put("seq", Value(++next));
                    a->put("name", Value(QString("N%1").arg(rng() % 5000)));
                } else {
                    a->deleteRecord();
                }
            }
        }
        a->commit();
        a->unlockAll();
        say("OP " + std::to_string(op));
    }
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
    if (cmd == "open" && (argc == 4 || argc == 5)) {
        const bool shared = std::strcmp(argv[3], "shared") == 0;
        const bool held = engine::open(true, table, "t", shared) &&
                          (argc == 4 || engine::area("t")->addBag(QString::fromLocal8Bit(argv[4])));
        say(held ? "HELD" : "REFUSED");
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
    if (cmd == "bump" && argc == 5) {
        // For each round number read, moves a record's key to the end of the
        // order (seq 100000 + round) and commits; then says DONE.
        if (!engine::open(true, table, "t", true)) return say("REFUSED"), 0;
        engine::WorkArea* a = engine::area("t");
        if (!a->addBag(QString::fromLocal8Bit(argv[3]))) return say("NOBAG"), 0;
        const long long records = std::atoll(argv[4]);
        say("READY");
        std::string line;
        while (std::getline(std::cin, line) && !line.empty()) {
            const long long round = std::atoll(line.c_str());
            const long long r = 1 + round % records;
            const bool ok = a->goTo(r) && a->lockRecord(r) && a->put("seq", Value(100000 + round)) && a->commit();
            a->unlockAll();
            say(ok ? "DONE" : "FAILED");
        }
        return 0;
    }
    if (cmd == "edit" && argc == 4) {
        if (!engine::open(true, table, "t", true)) return say("REFUSED"), 0;
        engine::WorkArea* a = engine::area("t");
        if (!a->addBag(QString::fromLocal8Bit(argv[3]))) return say("NOBAG"), 0;
        a->setFocus(Value(1));
        say("READY");
        std::string line;
        while (std::getline(std::cin, line) && !line.empty()) {
            long long from = 0, to = 0;
            bool ok = false;
            if (std::sscanf(line.c_str(), "add %lld", &from) == 1)
                ok = a->append() && a->put("seq", Value(from)) && a->commit();
            else if (std::sscanf(line.c_str(), "move %lld %lld", &from, &to) == 2)
                ok = a->seek(Value(from)) && a->lockRecord(a->recno()) && a->put("seq", Value(to)) && a->commit();
            a->unlockAll();
            say(ok ? "DONE" : "FAILED");
        }
        return 0;
    }
    if (cmd == "churn" && argc == 5) {
        engine::setLockWaitMs(20000, 20000);
        if (!engine::open(true, table, "t", true)) return say("REFUSED"), 0;
        engine::WorkArea* a = engine::area("t");
        if (!a->addBag(QString::fromLocal8Bit(argv[3]))) return say("NOBAG"), 0;
        say("READY");
        return churn(a, unsigned(std::atoll(argv[4])));
    }
    if (cmd == "exitopen" && argc == 4) {
        // Never destroyed: the area closes as the process ends, after main.
        engine::setFileSystem(new testsupport::KillingFileSystem(1, false));
        if (!engine::open(true, table, "t", true)) return say("REFUSED"), 0;
        engine::WorkArea* a = engine::area("t");
        const int64_t r = std::atoll(argv[3]);
        say(a->goTo(r) && a->lockRecord(r) && a->put("seq", Value(999)) ? "CHANGED" : "REFUSED");
        return 0;
    }
    if (cmd == "look" && argc == 4) {
        if (!engine::open(true, table, "t", true)) return say("REFUSED"), 0;
        engine::WorkArea* a = engine::area("t");
        if (!a->addBag(QString::fromLocal8Bit(argv[3]))) return say("NOBAG"), 0;
        engine::setLockWaitMs(0);
        say("READY");
        std::string line;
        while (std::getline(std::cin, line) && !line.empty()) {
            int raised = 0;
            const auto previous = platform::setErrorHandler([&raised](platform::ErrorRecord&) {
                ++raised;
                return Value(false);
            });
            const int64_t count = a->lastRec();
            long long walked = 0, blank = 0, deleted = 0;
            a->setFocus(Value(1));
            for (a->goTop(); !a->eof() && walked <= count; a->skip()) ++walked;
            a->setFocus(Value(0));
            for (int64_t r = 1; r <= count; ++r) {
                if (!a->goTo(r)) continue;
                if (a->deleted())
                    ++deleted;
                else if (a->get("seq").toInt() == 0)
                    ++blank;
            }
            const bool free = a->takeAppendLock();
            if (free) a->releaseAppendLock();
            platform::setErrorHandler(previous);
            say("SEEN count=" + std::to_string(count) + " walked=" + std::to_string(walked) +
                " blank=" + std::to_string(blank) + " deleted=" + std::to_string(deleted) +
                " raised=" + std::to_string(raised) + " appendlock=" + (free ? "free" : "held"));
        }
        return 0;
    }
    if (cmd == "appendkill" && argc == 5) {
        // Installed first, so that the table's own file counts its writes too.
        static testsupport::KillingFileSystem fs(std::atoll(argv[4]));
        engine::setFileSystem(&fs);
        if (!engine::open(true, table, "t", true)) return say("REFUSED"), 0;
        engine::WorkArea* a = engine::area("t");
        if (!a->addBag(QString::fromLocal8Bit(argv[3]))) return say("NOBAG"), 0;
        const bool done =
            a->appendDeferred() && a->put("seq", Value(999)) && a->put("name", Value("KEPT")) && a->commit();
        say(done ? "DONE" : "FAILED");
        return 0;
    }
    if (cmd == "walk" && argc == 3) {
        int raised = 0;
        platform::setErrorHandler([&raised](platform::ErrorRecord&) {
            ++raised;
            return Value(false);
        });
        if (!engine::open(true, table, "t", true)) return say("REFUSED"), 0;
        engine::WorkArea* a = engine::area("t");
        say("READY");
        waitForParent();
        long long walked = 0;
        for (a->goTop(); !a->eof(); a->skip()) ++walked;
        say("WALKED " + std::to_string(walked) + " RAISED " + std::to_string(raised));
        return 0;
    }
    if (cmd == "forked" && argc == 5) {
        if (!engine::open(true, table, "t", true)) return say("REFUSED"), 0;
        engine::WorkArea* a = engine::area("t");
        const std::string hold = argv[3];
        bool held = true;
        if (hold == "record") held = a->goTo(2) && a->lockRecord(2) && a->put("seq", Value(999));
        if (hold == "append") held = a->takeAppendLock();
        if (!held) return say("REFUSED"), 0;
        std::cout.flush();
        const pid_t child = ::fork();
        if (child == 0) {
            if (std::strcmp(argv[4], "close") == 0) {
                engine::closeAll();
                ::_exit(0);
            }
            std::exit(0);  // the engine's statics end as in any process
        }
        int status = 0;
        const bool ended = child > 0 && ::waitpid(child, &status, 0) == child;
        say(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "HELD" : "CHILD FAILED");
        waitForParent();
        return 0;
    }
    if (cmd == "exitwith" && argc == 6) {
        if (!engine::open(true, table, "c", true) || !engine::area("c")->addBag(QString::fromLocal8Bit(argv[3])))
            return say("REFUSED"), 0;
        engine::closeAll();
        if (!engine::open(true, QString::fromLocal8Bit(argv[4]), "t", true)) return say("REFUSED"), 0;
        engine::WorkArea* a = engine::area("t");
        const bool changed =
            a->addBag(QString::fromLocal8Bit(argv[5])) && a->goTo(1) && a->lockRecord(1) && a->put("seq", Value(777));
        say(changed ? "CHANGED" : "REFUSED");
        return 0;
    }
    if (cmd == "drop" && argc == 3) {
        say(engine::drop(table) ? "DONE" : "FAILED");
        return 0;
    }
    if (cmd == "make" && argc == 3) {
        static testsupport::FaultyFileSystem fs;
        fs.onSync = [](const QString& file) {
            say("WRITING " + file.toStdString());
            waitForParent();
        };
        engine::setFileSystem(&fs);
        platform::settings().durableCommit = true;
        bool made = false;
        const bool there = engine::createIfMissing(table, {{"seq", 'N', 8, 0}}, &made);
        engine::setFileSystem(nullptr);
        say(there && made ? "DONE" : "FAILED " + engine::lastError().toStdString());
        return 0;
    }
    if (cmd == "clean" && (argc == 4 || argc == 5)) {
        if (argc == 5) {
            const auto id = unsigned(std::atol(argv[4]));
            if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0)
                return say("FAILED cannot become user " + std::to_string(id)), 0;
        }
        QStringList removed, kept;
        const engine::Cleanup done = engine::removeStrayFiles(table, QString::fromLocal8Bit(argv[3]), &removed, &kept);
        for (const QString& p : removed) say("REMOVED " + p.toStdString());
        for (const QString& k : kept) say("KEPT " + k.toStdString());
        say(done == engine::Cleanup::Done    ? "DONE"
            : done == engine::Cleanup::InUse ? "INUSE"
                                             : "FAILED " + engine::lastError().toStdString());
        return 0;
    }
    if (cmd == "cut" && argc == 4) {
        say(::truncate(argv[2], off_t(std::atoll(argv[3]))) == 0 ? "DONE" : "FAILED");
        return 0;
    }
    if (cmd == "pack" && argc == 5) {
        // Installed first, so that the table's own file counts its writes too.
        static testsupport::KillingFileSystem fs(std::atoll(argv[4]));
        engine::setFileSystem(&fs);
        if (!engine::open(true, table, "t", false)) return say("REFUSED"), 0;
        engine::WorkArea* a = engine::area("t");
        if (!a->addBag(QString::fromLocal8Bit(argv[3]))) return say("NOBAG"), 0;
        const bool packed = a->pack();
        engine::setFileSystem(nullptr);
        say(packed ? "DONE" : "FAILED");
        return 0;
    }
    if (cmd == "sweep" && argc >= 7) {
        // "once" and "once:<m>" refuse the n-th write alone (then kill at the
        // m-th); "twice" refuses it and the next.
        const long long n = std::atoll(argv[4]);
        const bool twice = std::strcmp(argv[5], "twice") == 0;
        const bool once = twice || std::strncmp(argv[5], "once", 4) == 0;
        const long long killAt = !twice && argv[5][4] == ':' ? std::atoll(argv[5] + 5) : 0;
        static testsupport::KillingFileSystem* const fs =
            once ? testsupport::KillingFileSystem::once(n, killAt, twice ? 2 : 1)
                 : new testsupport::KillingFileSystem(n, std::strcmp(argv[5], "kill") == 0);
        engine::setFileSystem(fs);
        // A refused write raises: told on standard error, the change then fails.
        platform::setErrorHandler([](platform::ErrorRecord& e) {
            std::cerr << platform::describeError(e).toStdString() << std::endl;
            return Value(false);
        });
        if (!engine::open(true, table, "t", true)) return say("REFUSED"), 0;
        engine::WorkArea* a = engine::area("t");
        if (!a->addBag(QString::fromLocal8Bit(argv[3]))) return say("NOBAG"), 0;
        const std::string op = argv[6];
        bool ok = false;
        if (op == "add" && argc == 10) {
            ok = a->appendDeferred() && a->put("seq", Value(std::atoll(argv[7]))) &&
                 a->put("name", Value(QString::fromLocal8Bit(argv[8]))) &&
                 a->put("tag", Value(QString::fromLocal8Bit(argv[9]))) && a->commit();
        } else if (op == "name" && argc == 9) {
            const int64_t r = std::atoll(argv[7]);
            ok = a->goTo(r) && a->lockRecord(r) && a->put("name", Value(QString::fromLocal8Bit(argv[8]))) &&
                 a->commit();
        } else if (op == "delete" && argc == 8) {
            const int64_t r = std::atoll(argv[7]);
            ok = a->goTo(r) && a->lockRecord(r) && a->deleteRecord() && a->commit();
        } else {
            return 2;
        }
        // Refused once, the writer lives on, its record still locked, until told to end.
        say(std::string(ok ? "DONE" : "FAILED") + (fs->reached() ? " REACHED" : ""));
        if (once && killAt == 0) waitForParent();
        a->unlockAll();
        return 0;
    }
    return 2;
}
