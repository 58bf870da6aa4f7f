// bench_postings <folder> <N> <M> [--no-sync]
// bench_postings <folder> --judge [--runs K] [--payments M]
//
// N processes each post M payments of the cash account 101.0 into the data
// folder at once (a movement number issued, a movement appended, the
// account's total raised), then the same postings are made as SQLite
// transactions of three statements each, with the same durability (every
// commit reaches the disk), once with SQLite's rollback journal and once with
// its write-ahead log. Prints postings per second of all three with the
// processor time a posting took (wait4 of the posting processes, the same
// for all three), whether the books agree after the run (every number once,
// both orders of the movements whole, the account's total equal to its
// movements), the ratios, and the goal (with 4 processes at least SQLite
// WAL's rate) met or not. With --no-sync neither side syncs. The data folder
// is left behind.
//
// --judge posts M payments a process (200 by default) with 1, 4 and 8
// processes, K rounds (5 by default), each in a fresh subfolder, durably;
// the books must agree after each. In the same round, with as many
// processes, it measures the fair floor (a steady posting's writes and syncs
// replayed, postings_floor.h) and the small floor beside the postings, the
// three taking turns at going first, and judges the median of the rounds'
// ratios postings / fair floor: at least 0.75 with 1, 4 and 8 processes.
// Each round also measures the processor time of M postings in one process
// without syncs against SQLite WAL's (goal: at most 3x, on the median of
// the rounds' ratios); once, strace counts the system calls a posting makes
// (goal: at most 50). The folder is left as it was found.
//
// --posting-pass M (used by the judge under strace) builds the tables in the
// empty folder and posts M payments durably in this one process.
#include "postings_judge.h"
#include "postings_work.h"

#include "q7ndbf/source/q7n-dbcatalog.h"

#include "platform/settings.h"

#include <QDir>
#include <QString>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace postbench;

namespace {

int judgeArgs(int argc, char** argv) {
    int runs = 5, m = 200;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (arg == "--payments" && i + 1 < argc) m = std::atoi(argv[++i]);
        else runs = 0;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (runs < 1 || m < 1 || !QDir().mkpath(folder)) {
        std::fprintf(stderr, "usage: bench_postings <folder> --judge [--runs K] [--payments M] (K, M above 0)\n");
        return 2;
    }
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "bench_postings: cannot tell where this program is\n");
        return 1;
    }
    return judge(folder, runs, m, std::string(self, size_t(length)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[2]) == "--judge") return judgeArgs(argc, argv);
    if (argc == 4 && std::string(argv[2]) == "--posting-pass" && std::atoi(argv[3]) > 0)
        return postingPass(QDir(QString::fromLocal8Bit(argv[1])).absolutePath(), std::atoi(argv[3]));
    const bool sync = !(argc == 5 && std::string(argv[4]) == "--no-sync");
    if (argc != 4 && sync) {
        std::fprintf(stderr, "usage: bench_postings <folder> <N processes> <M payments each> [--no-sync]\n"
                             "       bench_postings <folder> --judge [--runs K] [--payments M]\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int n = std::atoi(argv[2]);
    const int m = std::atoi(argv[3]);
    if (n < 1 || m < 1 || !QDir().mkpath(folder)) {
        std::fprintf(stderr, "bench_postings: a folder and two counts above 0 are needed\n");
        return 2;
    }
    platform::settings().durableCommit = sync;
    if (!QDir(folder).entryList({QStringLiteral("*.dbf"), QStringLiteral("*.ntx")}, QDir::Files).isEmpty()) {
        std::fprintf(stderr, "bench_postings: %s already holds tables; give an empty folder\n", argv[1]);
        return 2;
    }
    if (!prepareTables(folder)) {
        std::fprintf(stderr, "bench_postings: cannot build the tables in %s\n", argv[1]);
        return 1;
    }
    const Run tables = runProcesses(n, [m](int p) { return postTables(p, m); });
    const bool books = tables.ok && booksAgree(int64_t(n) * m);
    Q7NDBS()->close();

    Run sqlite[2];
    const char* modes[2] = {"DELETE", "WAL"};
    for (int i = 0; i < 2; ++i) {
        const QString file = folder + QStringLiteral("/postings-%1.sqlite").arg(QString(modes[i]).toLower());
        if (!prepareSqlite(file, modes[i], sync)) return 1;
        sqlite[i] = runProcesses(n, [&](int p) { return postSqlite(file, modes[i], sync, p, m); });
    }
    if (!tables.ok || !sqlite[0].ok || !sqlite[1].ok) {
        std::fprintf(stderr, "bench_postings: a process failed\n");
        return 1;
    }

    const double total = double(n) * m;
    std::printf("%d processes x %d payments, %s, folder %s\n", n, m, sync ? "durable commits" : "no syncs", argv[1]);
    const char* row = "%-32s %10.0f postings/s  (%.3f s, processor %.0f us a posting)\n";
    std::printf(row, "tables (movim, piacon)", total / tables.seconds, tables.seconds, tables.cpuSeconds / total * 1e6);
    std::printf(row, "SQLite rollback (3 statements)", total / sqlite[0].seconds, sqlite[0].seconds,
                sqlite[0].cpuSeconds / total * 1e6);
    std::printf(row, "SQLite WAL (3 statements)", total / sqlite[1].seconds, sqlite[1].seconds,
                sqlite[1].cpuSeconds / total * 1e6);
    std::printf("books after the run (numbers, orders, account total): %s\n", books ? "agree" : "DISAGREE");
    std::printf("%-32s %10.2f\n", "rate tables / SQLite rollback", sqlite[0].seconds / tables.seconds);
    std::printf("%-32s %10.2f\n", "rate tables / SQLite WAL", sqlite[1].seconds / tables.seconds);
    std::printf("Goal: with 4 processes at least SQLite WAL's rate: %s%s\n",
                sqlite[1].seconds / tables.seconds >= 1.0 ? "met" : "NOT MET",
                n == 4 ? "" : " (measured with another number of processes)");
    return books ? 0 : 1;
}
