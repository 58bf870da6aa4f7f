// bench_postings <folder> <N> <M> [--no-sync]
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

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
    const bool sync = !(argc == 5 && std::string(argv[4]) == "--no-sync");
    if (argc != 4 && sync) {
        std::fprintf(stderr, "usage: bench_postings <folder> <N processes> <M payments each> [--no-sync]\n");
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
