// Second process of the bookkeeping model tests, on the data folder given
// first (the catalogue Q7NDBS() is pointed at it):
//
//   models_helper <folder> lock <table> <recno>
//       opens the table through its class, locks the record, prints "held",
//       and keeps the lock until its input ends.
//   models_helper <folder> draw <count>
//       prints "ready", waits for the line "go", draws <count> numbers of
//       the counter "IDMOVIM", printing "drew <n>" for each, then
//       "done <numbers drawn>".
//   models_helper <folder> race <rounds>
//       for each round prints "ready", waits for the line "go" and draws
//       one number of "IDMOVIM", printing "drew <n>" (or "failed: draw");
//       before its first try at the counters table's append lock in the
//       draw it prints "appending" and waits for a line.
//
// Anything that fails prints "failed: <what>" and exits with 1.
#include "models/table-classes.h"
#include "zbtlib/zbtlib.h"

#include "q7ndbf/source/q7n-dbcatalog.h"
#include "tests/support/faulty_file_system.h"

#include "platform/settings.h"

#include <QString>
#include <iostream>
#include <memory>
#include <string>

namespace {

int fail(const char* what) {
    std::cout << "failed: " << what << std::endl;
    return 1;
}

std::shared_ptr<q7n_dbtable> tableNamed(const std::string& name) {
    const models::TableClass* c = models::tableClass(QString::fromStdString(name));
    return c ? c->make(Q7NDBS()) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return fail("usage");
    platform::settings().durableCommit = false;
    Q7NDBS()->setPath(QString::fromLocal8Bit(argv[1])).setDelay(30);
    const std::string command = argv[2];

    if (command == "lock" && argc > 4) {
        auto table = tableNamed(argv[3]);
        if (!table || !table->open()) return fail("open");
        table->dbGoTo(std::stoll(argv[4]));
        if (!table->lock()) return fail("lock");
        std::cout << "held" << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }
    if (command == "draw") {
        const int count = std::stoi(argv[3]);
        std::cout << "ready" << std::endl;
        std::string line;
        if (!std::getline(std::cin, line) || line != "go") return fail("no go");
        int drawn = 0;
        for (int i = 0; i < count; ++i) {
            int64_t n = 0;
            if (GETCOUNTER("IDMOVIM", n)) {
                std::cout << "drew " << n << '\n';
                ++drawn;
            }
        }
        std::cout << "done " << drawn << std::endl;
        return 0;
    }
    if (command == "race") {
        const int rounds = std::stoi(argv[3]);
        std::string line;
        bool drawing = false;
        testsupport::FaultyFileSystem fs;
        fs.beforeLock = [&](const QString& file, int64_t start) {
            if (!drawing || file != QLatin1String("counters.dbf") || start != engine::kLockBase) return;
            drawing = false;
            std::cout << "appending" << std::endl;
            std::getline(std::cin, line);
        };
        engine::setFileSystem(&fs);
        const std::unique_ptr<void, void (*)(void*)> restore(&fs, [](void*) { engine::setFileSystem(nullptr); });
        for (int i = 0; i < rounds; ++i) {
            std::cout << "ready" << std::endl;
            if (!std::getline(std::cin, line) || line != "go") return fail("no go");
            int64_t n = 0;
            drawing = true;
            const bool drew = GETCOUNTER("IDMOVIM", n);
            drawing = false;
            if (drew)
                std::cout << "drew " << n << std::endl;
            else
                std::cout << "failed: draw" << std::endl;
        }
        return 0;
    }
    return fail("usage");
}
