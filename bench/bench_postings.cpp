// bench_postings <folder> <N> <M> [--no-sync]
// bench_postings <folder> --judge [--runs K] [--payments M]
//
// N processes each post M payments of the cash account 101.0 into the data
// folder at once (a movement number issued, a movement appended, the
// account's total raised), then the same postings are made as SQLite
// transactions of three statements each, with the same durability (every
// commit reaches the disk), once with SQLite's rollback journal and once with
// its write-ahead log. Prints postings per second of all three with the
// processor time a posting took, whether the books agree after the run
// (every number once, both orders of the movements whole, the account's
// total equal to its movements), the ratios, and the goal (with 4 processes
// at least SQLite WAL's rate) met or not. With --no-sync neither side syncs.
// The data folder is left behind.
//
// --judge posts M payments a process (200 by default) with 1, 4 and 8
// processes, K rounds (5 by default) with the process counts interleaved,
// each run in a fresh subfolder, durably; the books must agree after each.
// Beside each run, in the same round with as many processes, it measures the
// floor of this design: each process M times takes a write lock on one
// shared byte and, holding it, writes a small record to each of 4 files,
// standing for the counter, the movement table (which grows), its index bag
// and the account's total; then, the lock given up as a posting gives up
// its locks before its syncs, syncs (fdatasync) the 4 in turn. It prints min /
// median / max of postings and of floor iterations per second and judges on
// the medians: postings at least 0.9x the floor for every process count.
#include "zbtlib/zbtops.h"

#include "models/movim.h"
#include "models/piacon.h"
#include "models/table-class.h"
#include "models/table-classes.h"
#include "q7ndbf/source/q7n-dbcatalog.h"

#include "platform/decimal.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A payment's amount: 0.01 to 9.99.
int64_t amountCents(int process, int i) { return (process * 131 + i * 37) % 999 + 1; }

// Processor time (user and system) of the processes ended so far, seconds.
double childCpu() {
    struct rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs work(process) in N forked processes that start together; answers the
// seconds from the start to the end of the last, or -1 when one failed.
double runProcesses(int n, const std::function<int(int)>& work) {
    int gate[2];
    if (pipe(gate) != 0) return -1;
    std::vector<pid_t> children;
    for (int p = 0; p < n; ++p) {
        const pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            close(gate[1]);
            char c;
            while (read(gate[0], &c, 1) > 0) {
            }
            std::fflush(stdout);
            _exit(work(p));
        }
        children.push_back(pid);
    }
    close(gate[0]);
    const auto start = Clock::now();
    close(gate[1]);  // every child reads the end of the pipe and goes
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return ok ? seconds : -1;
}

bool prepareTables(const QString& folder) {
    Q7NDBS()->setPath(folder).setDelay(30);
    const bool built = models::buildAll(Q7NDBS());
    const bool account = built && ADDPIACON(101, 0, QStringLiteral("Cassa")) == 0;
    Q7NDBS()->close();  // no work area crosses the fork
    return account;
}

int postTables(int process, int m) {
    for (int i = 0; i < m; ++i) {
        const int rc = INSERISCIMOVIMENTO(101, 0, platform::Decimal::fromParts(amountCents(process, i), 2),
                                          QStringLiteral("D"), QStringLiteral("Pagamento %1.%2").arg(process).arg(i));
        if (rc != 0) {
            std::fprintf(stderr, "process %d: posting %d answered %d\n", process, i, rc);
            return 1;
        }
    }
    Q7NDBS()->close();
    return 0;
}

// The books after the run: n movements numbered 1 to n once each, both
// orders holding every one, and the cash account's debit total equal to the
// sum of its movements. Prints what disagrees; true when nothing does.
bool booksAgree(int64_t n) {
    bool ok = true;
    auto movim = MOVIMMD(Q7NDBS());
    auto chart = PIACONMD(Q7NDBS());
    if (!movim->open() || !chart->open()) {
        std::fprintf(stderr, "books: the tables do not open\n");
        return false;
    }
    std::vector<bool> seen(size_t(n) + 1, false);
    int64_t count = 0, sum = 0;
    movim->ordSetFocus(platform::Value(QStringLiteral("byCode")));
    for (movim->dbGoTop(); !movim->eof(); movim->dbSkip()) {
        ++count;
        const int64_t seq = models::fieldValue(*movim, "seq").toInt();
        if (seq < 1 || seq > n || seen[size_t(seq)]) {
            std::fprintf(stderr, "books: movement number %lld out of range or twice\n", (long long)seq);
            ok = false;
        } else {
            seen[size_t(seq)] = true;
        }
        sum += models::fieldValue(*movim, "imp").toNumber().decimal().rounded(2).mantissa();
    }
    for (const char* order : {"byCode", "bySS"}) {
        const int64_t keys = movim->ordKeyCount(platform::Value(QString::fromLatin1(order)));
        if (keys != n) {
            std::fprintf(stderr, "books: order %s holds %lld keys for %lld movements\n", order, (long long)keys,
                         (long long)n);
            ok = false;
        }
    }
    if (count != n) {
        std::fprintf(stderr, "books: %lld movements, %lld posted\n", (long long)count, (long long)n);
        ok = false;
    }
    if (chart->findCode(101, 0).notExists()) return false;
    const int64_t total = models::fieldValue(*chart, "dare").toNumber().decimal().rounded(2).mantissa();
    if (total != sum) {
        std::fprintf(stderr, "books: account 101.0 totals %lld cents, its movements %lld\n", (long long)total,
                     (long long)sum);
        ok = false;
    }
    return ok;
}

bool exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
    sqlite3_free(err);
    return false;
}

bool g_sync = true;

sqlite3* openSqlite(const QString& file, const char* mode) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(db, 30000);
    // Every commit reaches the disk, as the tables' durable commit does.
    exec(db, (std::string("PRAGMA journal_mode=") + mode + (g_sync ? "; PRAGMA synchronous=FULL;" : "; PRAGMA synchronous=OFF;")).c_str());
    return db;
}

bool prepareSqlite(const QString& file, const char* mode) {
    for (const char* ext : {"", "-journal", "-wal", "-shm"}) QFile::remove(file + ext);
    sqlite3* db = openSqlite(file, mode);
    if (!db) return false;
    const bool ok = exec(db,
                         "CREATE TABLE counters(code TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                         "CREATE TABLE movim(seq INTEGER PRIMARY KEY, datamov TEXT, mc INTEGER, ss INTEGER,"
                         " imp INTEGER, da TEXT, descr TEXT);"
                         "CREATE TABLE piacon(mc INTEGER, ss INTEGER, descr TEXT, pe TEXT, dare INTEGER,"
                         " avere INTEGER, PRIMARY KEY(mc, ss));"
                         "INSERT INTO counters VALUES('IDMOVIM', 0);"
                         "INSERT INTO piacon VALUES(101, 0, 'Cassa', 'P', 0, 0);");
    sqlite3_close(db);
    return ok;
}

int postSqlite(const QString& file, const char* mode, int process, int m) {
    sqlite3* db = openSqlite(file, mode);
    if (!db) return 1;
    sqlite3_stmt *next = nullptr, *insert = nullptr, *raise = nullptr;
    sqlite3_prepare_v2(db, "UPDATE counters SET value = value + 1 WHERE code = 'IDMOVIM' RETURNING value", -1, &next,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO movim VALUES(?, date('now'), 101, 0, ?, 'D', ?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "UPDATE piacon SET dare = dare + ? WHERE mc = 101 AND ss = 0", -1, &raise, nullptr);
    int rc = 0;
    for (int i = 0; i < m && rc == 0; ++i) {
        if (!exec(db, "BEGIN IMMEDIATE")) {
            rc = 1;
            break;
        }
        const int64_t cents = amountCents(process, i);
        const QByteArray descr = QStringLiteral("Pagamento %1.%2").arg(process).arg(i).toUtf8();
        bool ok = sqlite3_step(next) == SQLITE_ROW;
        const int64_t seq = sqlite3_column_int64(next, 0);
        ok = sqlite3_step(next) == SQLITE_DONE && ok;
        sqlite3_bind_int64(insert, 1, seq);
        sqlite3_bind_int64(insert, 2, cents);
        sqlite3_bind_text(insert, 3, descr.constData(), descr.size(), SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_bind_int64(raise, 1, cents);
        ok = ok && sqlite3_step(raise) == SQLITE_DONE;
        sqlite3_reset(next);
        sqlite3_reset(insert);
        sqlite3_reset(raise);
        if (!ok || !exec(db, "COMMIT")) {
            std::fprintf(stderr, "sqlite process %d: transaction %d failed: %s\n", process, i, sqlite3_errmsg(db));
            exec(db, "ROLLBACK");
            rc = 1;
        }
    }
    sqlite3_finalize(next);
    sqlite3_finalize(insert);
    sqlite3_finalize(raise);
    sqlite3_close(db);
    return rc;
}

// ---- the judge

// The floor's files: counter, movement table, its index bag, account total.
const char* const kFloorFiles[4] = {"floor-counter", "floor-movim.dbf", "floor-movim.ntx", "floor-piacon.dbf"};
const int kFloorMovements = 1;  // the one that grows, as the table does

QByteArray floorPath(const QString& folder, const char* name) {
    return QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(name));
}

// The floor's files made and synced before the run, 4 KiB each, so that an
// overwrite meets space already given.
bool prepareFloor(const QString& folder) {
    const std::string block(4096, ' ');
    for (const char* name : kFloorFiles) {
        const int fd = open(floorPath(folder, name).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        const bool ok = fd >= 0 && write(fd, block.data(), block.size()) == ssize_t(block.size()) && fsync(fd) == 0;
        if (fd >= 0) close(fd);
        if (!ok) return false;
    }
    const int lock = open(floorPath(folder, "floor.lock").constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (lock < 0) return false;
    close(lock);
    return true;
}

bool lockByte(int fd, short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1;
    while (fcntl(fd, F_SETLKW, &l) != 0)
        if (errno != EINTR) return false;
    return true;
}

// One process of the floor: m times, under the shared byte's write lock, a
// small record written to each file, then, the lock given up, each file
// synced in the order written, as a posting's sync batch does.
int floorWork(const QString& folder, int process, int m) {
    auto failed = [process](const char* what) {
        std::fprintf(stderr, "floor process %d: %s: %s\n", process, what, std::strerror(errno));
        return 1;
    };
    int fds[4];
    for (int f = 0; f < 4; ++f) {
        fds[f] = open(floorPath(folder, kFloorFiles[f]).constData(), O_RDWR | (f == kFloorMovements ? O_APPEND : 0));
        if (fds[f] < 0) return failed("a file does not open");
    }
    const int lock = open(floorPath(folder, "floor.lock").constData(), O_RDWR);
    if (lock < 0) return failed("the lock file does not open");
    char record[64];
    for (int i = 0; i < m; ++i) {
        std::snprintf(record, sizeof record, "%-63d", process * 1000000 + i);
        if (!lockByte(lock, F_WRLCK)) return failed("the lock");
        for (int f = 0; f < 4; ++f) {
            const ssize_t done = f == kFloorMovements ? write(fds[f], record, sizeof record)
                                                      : pwrite(fds[f], record, sizeof record, 0);
            if (done != ssize_t(sizeof record)) return failed("a write");
        }
        if (!lockByte(lock, F_UNLCK)) return failed("the unlock");
        for (int fd : fds)
            if (fdatasync(fd) != 0) return failed("a sync");
    }
    for (int fd : fds) close(fd);
    close(lock);
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t s = v.size();
    return s == 0 ? 0 : s % 2 ? v[s / 2] : (v[s / 2 - 1] + v[s / 2]) / 2;
}

// Stops the judge loudly; the folder of the run that failed is left.
[[noreturn]] void runFailed(const QString& sub, const char* what) {
    std::fprintf(stderr, "bench_postings: %s; the folder %s is left as it was\n", what,
                 QFile::encodeName(sub).constData());
    std::exit(1);
}

int judge(const QString& folder, int runs, int m) {
    const int counts[] = {1, 4, 8};
    QByteArray tmpl = QFile::encodeName(folder + QStringLiteral("/judge-XXXXXX"));
    if (!mkdtemp(tmpl.data())) {
        std::fprintf(stderr, "bench_postings: cannot make a subfolder in %s\n", QFile::encodeName(folder).constData());
        return 1;
    }
    const QString root = QFile::decodeName(tmpl);
    platform::settings().durableCommit = true;
    std::vector<double> postings[3], floors[3];
    const auto start = Clock::now();
    for (int round = 1; round <= runs; ++round) {
        for (int c = 0; c < 3; ++c) {
            const int n = counts[c];
            const QString sub = root + QStringLiteral("/r%1-p%2").arg(round).arg(n);
            if (!QDir().mkpath(sub) || !prepareTables(sub)) runFailed(sub, "the tables could not be built");
            const double tables = runProcesses(n, [m](int p) { return postTables(p, m); });
            if (tables < 0) runFailed(sub, "a posting process failed");
            if (!booksAgree(int64_t(n) * m)) runFailed(sub, "the books disagree after the run");
            Q7NDBS()->close();
            if (!prepareFloor(sub)) runFailed(sub, "the floor's files could not be made");
            const double plain = runProcesses(n, [&](int p) { return floorWork(sub, p, m); });
            if (plain < 0) runFailed(sub, "a floor process failed");
            postings[c].push_back(double(n) * m / tables);
            floors[c].push_back(double(n) * m / plain);
            QDir(sub).removeRecursively();
            std::fprintf(stderr, "round %d/%d, %d process(es): %.0f postings/s, floor %.0f/s\n", round, runs, n,
                         postings[c].back(), floors[c].back());
        }
    }
    QDir().rmdir(root);

    std::printf("\nPostings against their floor: %d round(s), %d payments a process, durable commits\n", runs, m);
    std::printf("%-10s %32s %32s\n", "processes", "postings/s min / median / max", "floor/s min / median / max");
    for (int c = 0; c < 3; ++c) {
        std::printf("%-10d", counts[c]);
        for (const std::vector<double>* v : {&postings[c], &floors[c]}) {
            const auto mm = std::minmax_element(v->begin(), v->end());
            std::printf("   %8.0f / %8.0f / %8.0f", *mm.first, median(*v), *mm.second);
        }
        std::printf("\n");
    }
    std::printf("(floor: 4 writes under one lock, then 4 data syncs, as a posting needs)\n\nGoals (on the medians):\n");
    for (int c = 0; c < 3; ++c) {
        const double ratio = median(postings[c]) / median(floors[c]);
        std::printf("  %d process(es): postings >= 0.9x the floor: %-7s (%.0f/s vs %.0f/s: %.2fx)\n", counts[c],
                    ratio >= 0.9 ? "met" : "NOT MET", median(postings[c]), median(floors[c]), ratio);
    }
    std::printf("(judged in %.0f s)\n", std::chrono::duration<double>(Clock::now() - start).count());
    return 0;
}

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
    return judge(folder, runs, m);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[2]) == "--judge") return judgeArgs(argc, argv);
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
    g_sync = sync;
    if (!QDir(folder).entryList({QStringLiteral("*.dbf"), QStringLiteral("*.ntx")}, QDir::Files).isEmpty()) {
        std::fprintf(stderr, "bench_postings: %s already holds tables; give an empty folder\n", argv[1]);
        return 2;
    }
    if (!prepareTables(folder)) {
        std::fprintf(stderr, "bench_postings: cannot build the tables in %s\n", argv[1]);
        return 1;
    }
    double cpu = childCpu();
    const double tables = runProcesses(n, [m](int p) { return postTables(p, m); });
    const double tablesCpu = childCpu() - cpu;
    const bool books = tables >= 0 && booksAgree(int64_t(n) * m);
    Q7NDBS()->close();

    double sqlite[2] = {0, 0}, sqliteCpu[2] = {0, 0};
    const char* modes[2] = {"DELETE", "WAL"};
    for (int i = 0; i < 2; ++i) {
        const QString file = folder + QStringLiteral("/postings-%1.sqlite").arg(QString(modes[i]).toLower());
        if (!prepareSqlite(file, modes[i])) return 1;
        cpu = childCpu();
        sqlite[i] = runProcesses(n, [&](int p) { return postSqlite(file, modes[i], p, m); });
        sqliteCpu[i] = childCpu() - cpu;
    }
    if (tables < 0 || sqlite[0] < 0 || sqlite[1] < 0) {
        std::fprintf(stderr, "bench_postings: a process failed\n");
        return 1;
    }

    const double total = double(n) * m;
    std::printf("%d processes x %d payments, %s, folder %s\n", n, m, sync ? "durable commits" : "no syncs", argv[1]);
    const char* row = "%-32s %10.0f postings/s  (%.3f s, processor %.0f us a posting)\n";
    std::printf(row, "tables (movim, piacon)", total / tables, tables, tablesCpu / total * 1e6);
    std::printf(row, "SQLite rollback (3 statements)", total / sqlite[0], sqlite[0], sqliteCpu[0] / total * 1e6);
    std::printf(row, "SQLite WAL (3 statements)", total / sqlite[1], sqlite[1], sqliteCpu[1] / total * 1e6);
    std::printf("books after the run (numbers, orders, account total): %s\n", books ? "agree" : "DISAGREE");
    std::printf("%-32s %10.2f\n", "rate tables / SQLite rollback", sqlite[0] / tables);
    std::printf("%-32s %10.2f\n", "rate tables / SQLite WAL", sqlite[1] / tables);
    std::printf("Goal: with 4 processes at least SQLite WAL's rate: %s%s\n", sqlite[1] / tables >= 1.0 ? "met" : "NOT MET",
                n == 4 ? "" : " (measured with another number of processes)");
    return books ? 0 : 1;
}
