// Second process of the receipt tests.
//   receipts_helper <folder> <first student> <students> <count>
//       prints "ready", waits for a line on standard input, then records
//       <count> receipts into the general cash, student after student from
//       <first student> on (cycling over <students>), amounts 0.01 to 9.99,
//       and prints "done" (or "failed <code> at <i>" and exits with 1); the
//       start and the end logged as tests/models/helpers_log.h says, tagged
//       with <first student>.
//   receipts_helper <folder> payout <collection> <students>
//       the same start, then pays the collection out to the supplier 303,
//       charging 15 to each of the students 1 .. <students>; prints
//       "answer <code>". Before its first try at a lock on the collections
//       table it prints "locking raccolta.dbf" and waits for a line.
//   receipts_helper <folder> receipt <student> <collection>
//       the same start, then prints "start" and records a receipt of 10
//       from the student into the collection (none for 0; general cash);
//       prints "answer <code>". The first lock refused to it meanwhile
//       prints "waiting <file>".
//   receipts_helper <folder> payoutstored <collection> <supplier>
//       the same start, then "start", then the pay-out form's save
//       (zbtops::payOutStoredShares, students on 200); "answer <code>",
//       after "waiting <file>" when a lock was refused to it.
//   receipts_helper <folder> share <collection> <student> <amount>
//       the same start, then the share form's save (zbtops::setOpenShare).
//   receipts_helper <folder> student <surname> <name>
//       the same start, then adds the student (ADDALUNNO); "waiting <file>"
//       too.
//   receipts_helper <folder> mastro <code> <description> <sub-account>
//       the same start, then "Nuovo mastro"'s save (zbtops::addMastro) of
//       the mastro with the sub-account 1 described so.
//   These four modes meet another copy as RECEIPTS_HELPER_MEET says (main).
#include "zbtlib/zbtops.h"

#include "tests/models/helpers_log.h"
#include "tests/support/faulty_file_system.h"

#include "q7ndbf/source/q7n-dbcatalog.h"

#include "platform/decimal.h"
#include "platform/settings.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    platform::settings().durableCommit = false;
    // The lock delay: 20 s, or RECEIPTS_HELPER_DELAY seconds.
    const QByteArray delay = qgetenv("RECEIPTS_HELPER_DELAY");
    Q7NDBS()->setPath(QString::fromLocal8Bit(argv[1])).setDelay(delay.isEmpty() ? 20.0 : delay.toDouble());
    const std::string mode = argv[2];
    // A receipt, a stored-share pay-out or a student says the first lock
    // refused to it; the pay-out waits for a line before it first locks the
    // collections table.
    testsupport::FaultyFileSystem fs;
    bool said = false;
    if (mode == "receipt" || mode == "payoutstored" || mode == "student")
        fs.onLock = [&said](const QString& file, bool had) {
            if (had || said) return;
            said = true;
            std::printf("waiting %s\n", qPrintable(file));
            std::fflush(stdout);
        };
    if (mode == "payout")
        fs.beforeLock = [&said](const QString& file, int64_t) {
            if (said || file != QLatin1String("raccolta.dbf")) return;
            said = true;
            std::printf("locking %s\n", qPrintable(file));
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
        };
    // RECEIPTS_HELPER_MEET=<file>[,<file>]: before its first lock on one of
    // them a form's save prints "locking <file>" and waits for a line.
    const QStringList meet = QString::fromLocal8Bit(qgetenv("RECEIPTS_HELPER_MEET")).split(',', Qt::SkipEmptyParts);
    bool met = false;
    if (!meet.isEmpty())
        fs.beforeLock = [&met, &meet](const QString& file, int64_t) {
            if (met || !meet.contains(file)) return;
            met = true;
            std::printf("locking %s\n", qPrintable(file));
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
        };
    if (mode == "payoutstored" || mode == "share" || mode == "mastro" || mode == "student") {
        engine::setFileSystem(&fs);
        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        std::printf("start\n");
        std::fflush(stdout);
        int rc = 0;
        if (mode == "payoutstored")
            rc = zbtops::payOutStoredShares(std::atoi(argv[3]), QStringLiteral("Gita"), std::atoi(argv[4]), 200);
        else if (mode == "share" && argc > 5)
            rc = zbtops::setOpenShare(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
        else if (mode == "student")
            rc = ADDALUNNO(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
        else if (mode == "mastro" && argc > 5)
            rc = zbtops::addMastro(std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]), std::nullopt,
                                   {{1, QString::fromLocal8Bit(argv[5])}});
        std::printf("answer %d\n", rc);
        std::fflush(stdout);
        engine::setFileSystem(nullptr);
        return 0;
    }
    if (mode == "payout" || mode == "receipt") {
        engine::setFileSystem(&fs);
        const int a = std::atoi(argv[3]);
        const int b = std::atoi(argv[4]);
        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        int rc = 0;
        if (mode == "payout") {
            std::vector<std::pair<int, platform::Number>> shares;
            for (int student = 1; student <= b; ++student) shares.emplace_back(student, 15);
            rc = PAGORACCOLTA(a, QStringLiteral("Gita"), 1, 303, 200, shares);
        } else {
            std::printf("start\n");
            std::fflush(stdout);
            rc = RICEVUTOSOLDI(a, 10, std::nullopt, b ? std::optional<int>(b) : std::nullopt);
        }
        std::printf("answer %d\n", rc);
        std::fflush(stdout);
        engine::setFileSystem(nullptr);
        return 0;
    }
    const int first = std::atoi(argv[2]);
    const int students = std::atoi(argv[3]);
    const int count = std::atoi(argv[4]);
    if (students < 1) return 2;

    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    helperslog::add(folder, "start", QString::number(first));

    for (int i = 1; i <= count; ++i) {
        const int student = first + (i - 1) % students;
        const auto amount = platform::Decimal::fromParts((student * 131 + i * 37) % 999 + 1, 2);
        if (const int rc = RICEVUTOSOLDI(student, amount)) {
            std::printf("failed %d at %d\n", rc, i);
            std::fflush(stdout);
            return 1;
        }
    }
    helperslog::add(folder, "end", QString::number(first));
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
