// Second process of the table object tests. Works through q7n_dbtable on the
// table "shared" (CODE N 8, NAME C 20) of a folder:
//
//   q7ndbf_dbtable_helper <folder> lock <recno>
//       locks the record, prints "held", then reads standard input:
//       "release" releases it and prints "released"; end of input ends.
//   q7ndbf_dbtable_helper <folder> append <count> <first code>
//       prints "ready", waits for the line "go", appends <count> records
//       with consecutive codes (each written and released), prints
//       "appended <n>" with the number written.
//   q7ndbf_dbtable_helper <folder> appendlock 0
//       takes the table's append lock, prints "held", then reads standard
//       input: "release" releases it and prints "released".
//   q7ndbf_dbtable_helper <folder> change <recno> <name>
//       locks the record (read(true)), writes the name, releases, prints
//       "changed".
//   q7ndbf_dbtable_helper <folder> exclusive 0
//       opens the table exclusively, prints "held", then reads standard
//       input: "release" closes it and prints "released".
//   q7ndbf_dbtable_helper <folder> bagalone 0
//       takes the write lock of the use byte of the index "shared.ntx" (as
//       a rebuild or a removal of it holds it), prints "held"; "release"
//       gives it up and prints "released".
//
// Anything that fails prints "failed: <what>" and exits with 1.
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "q7ndbf/source/q7n-dbtable.h"

#include "platform/engine/dbf_file.h"
#include "platform/engine/file_io.h"
#include "platform/settings.h"

#include <QString>
#include <functional>
#include <iostream>
#include <string>

namespace {

int fail(const char* what) {
    std::cout << "failed: " << what << std::endl;
    return 1;
}

// Prints "held", then runs release and prints "released" for each line
// "release" until the input ends.
int holdUntilInputEnds(const std::function<void()>& release) {
    std::cout << "held" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "release") {
            release();
            std::cout << "released" << std::endl;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return fail("usage");
    platform::settings().durableCommit = false;
    auto catalog = Q7NDBNEW();
    catalog->setPath(QString::fromLocal8Bit(argv[1])).setDelay(5);
    const std::string command = argv[2];
    const int64_t number = std::stoll(argv[3]);

    if (command == "bagalone") {
        int err = 0;
        auto bag = engine::fileSystem().open(QString::fromLocal8Bit(argv[1]) + "/shared.ntx", false, &err);
        if (!bag || !bag->tryLock(engine::kUseByte, 1, engine::LockKind::Write)) return fail("bag use lock");
        return holdUntilInputEnds([&] { bag->unlock(engine::kUseByte, 1); });
    }
    auto table = Q7NDBTABLENEW(catalog);
    table->setName("shared");
    table->addField("CODE", "N", 8, 0);
    table->addField("NAME", "C", 20, 0);
    if (command == "exclusive") table->setShared(false);
    if (!table->open()) return fail("open");
    if (command == "exclusive") return holdUntilInputEnds([&] { table->dbCloseArea(); });

    if (command == "lock") {
        table->dbGoTo(number);
        if (!table->lock()) return fail("lock");
        return holdUntilInputEnds([&] { table->unLock(); });
    }
    if (command == "append" && argc > 4) {
        const int64_t first = std::stoll(argv[4]);
        std::cout << "ready" << std::endl;
        std::string line;
        if (!std::getline(std::cin, line) || line != "go") return fail("no go");
        int written = 0;
        for (int64_t i = 0; i < number; ++i) {
            table->blank();
            (*table)["CODE"] = static_cast<long long>(first + i);
            (*table)["NAME"] = QStringLiteral("helper");
            if (table->write(true)) ++written;
        }
        std::cout << "appended " << written << std::endl;
        return 0;
    }
    if (command == "appendlock") {
        if (!table->takeAppendLock()) return fail("append lock");
        return holdUntilInputEnds([&] { table->releaseAppendLock(); });
    }
    if (command == "change" && argc > 4) {
        table->dbGoTo(number);
        table->read(true);
        if (!table->existsAndLock()) return fail("lock");
        (*table)["NAME"] = QString::fromLocal8Bit(argv[4]);
        if (!table->write(true)) return fail("write");
        std::cout << "changed" << std::endl;
        return 0;
    }
    return fail("usage");
}
