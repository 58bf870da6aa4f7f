// Second process of the bookkeeping operation tests.
//   ops_helper <folder> post <count> <tag> [<n>]
//       prints "ready", waits for a line on standard input, then posts
//       <count> movements on the cash account 101.0 and prints "done"
//       (or "failed <code> at <i>" and exits with 1); with <n>, killed
//       (SIGKILL) at its n-th write to a table file.
//   ops_helper <folder> append <table>
//       appends a record to the table through its class and its dbAppend,
//       prints "appended" and waits for its input to end (to be killed
//       before it writes the record's values).
//   ops_helper <folder> accounts <count> <tag>
//       the same start, then adds the accounts 700.1 .. 700.<count>.
//   ops_helper <folder> shares <count> <tag>
//       the same start, then adds the shares of collection 1 for students
//       1 .. <count>, all in one call.
//   ops_helper <folder> transfer <count> <tag>
//       the same start, then moves <count> amounts between the cash
//       accounts 101.0 and 102.0 (two legs each), one way then the other,
//       and goes on while <folder>/helpers.hold exists; prints
//       "done <calls made>".
//   ops_helper <folder> students <count> <tag> [<n>]
//       the same start, then adds <count> students "Rossi Anna" (killed at
//       its n-th write with <n>).
//   ops_helper <folder> collections <count> <tag>
//       the same start, then adds a student (on the first) and opens
//       <count> collections, each with his share of 5.
//   ops_helper <folder> receipt <count> <tag>
//       the same start, then records <count> receipts from student 1 into
//       collection 1 (general cash).
//   ops_helper <folder> payout <count> <tag>
//       the same start, then pays out the collections 1 .. <count> to the
//       supplier 303, charging student 1 his 5.
// Both append "start <tag>" to <folder>/helpers.log once they got their line
// and "end <tag>" when they are through, so a test can tell that two
// helpers really ran at the same time.
#include "zbtlib/zbtops.h"

#include "models/table-classes.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "tests/models/helpers_log.h"
#include "tests/support/killing_file_system.h"

#include "platform/decimal.h"
#include "platform/settings.h"

#include <QFile>
#include <QString>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

int fail(int code, int i) {
    std::printf("failed %d at %d\n", code, i);
    std::fflush(stdout);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    platform::settings().durableCommit = false;
    Q7NDBS()->setPath(QString::fromLocal8Bit(argv[1])).setDelay(20);
    const std::string command = argv[2];
    const int count = std::atoi(argv[3]);
    const QString tag = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    if (command == "append") {
        const models::TableClass* c = models::tableClass(QString::fromLocal8Bit(argv[3]));
        const auto table = c ? c->make(Q7NDBS()) : nullptr;
        if (!table || !table->open() || !table->dbAppend()) return fail(0, 0);
        std::printf("appended\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    // Never destroyed: the process is killed while it is installed.
    if (argc > 5) engine::setFileSystem(new testsupport::KillingFileSystem(std::atoll(argv[5])));

    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    helperslog::add(QString::fromLocal8Bit(argv[1]), "start", tag);

    const QString hold = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/helpers.hold");
    int made = 0;
    for (int i = 1; i <= count || (command == "transfer" && QFile::exists(hold)); ++i, ++made) {
        if (command == "post") {
            // Amounts from 0.01 to 9.99, both sides.
            const auto amount = platform::Decimal::fromParts(i * 37 % 999 + 1, 2);
            const QString side = i % 3 == 0 ? QStringLiteral("A") : QStringLiteral("D");
            const int rc = INSERISCIMOVIMENTO(101, 0, amount, side, tag + QString::number(i));
            if (rc != 0) return fail(rc, i);
        } else if (command == "transfer") {
            const auto amount = platform::Decimal::fromParts(i * 37 % 999 + 1, 2);
            const int rc = i % 2 ? DACASSAACASSA(1, 101, 0, 102, 0, amount) : DACASSAACASSA(1, 102, 0, 101, 0, amount);
            if (rc != 0) return fail(rc, i);
        } else if (command == "collections") {
            if (i == 1)
                if (const int rc = ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna"))) return fail(rc, i);
            if (APRIRACCOLTA(QStringLiteral("Gita")) != i) return fail(0, i);
            if (const int rc = ADDRIPAR2(i, 5, {1})) return fail(rc, i);
        } else if (command == "receipt") {
            const auto amount = platform::Decimal::fromParts(i * 37 % 999 + 1, 2);
            if (const int rc = RICEVUTOSOLDI(platform::Value(1), amount, std::nullopt, 1)) return fail(rc, i);
        } else if (command == "payout") {
            if (const int rc = PAGORACCOLTA(i, QStringLiteral("Gita"), 1, 303, 200, {{1, 5}})) return fail(rc, i);
        } else if (command == "accounts") {
            if (const int rc = ADDPIACON(700, i, QStringLiteral("X"))) return fail(rc, i);
        } else if (command == "students") {
            if (const int rc = ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna"))) return fail(rc, i);
        } else if (command == "shares") {
            std::vector<int> students;
            for (int k = 1; k <= count; ++k) students.push_back(k);
            if (const int rc = ADDRIPAR2(1, 5, students)) return fail(rc, i);
            break;
        } else {
            return 2;
        }
    }
    helperslog::add(QString::fromLocal8Bit(argv[1]), "end", tag);
    if (command == "transfer")
        std::printf("done %d\n", made);
    else
        std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
