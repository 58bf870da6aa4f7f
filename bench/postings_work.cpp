/*
 * Provides the work the bench times and the checks that follow it. runProcesses forks n children
 * that wait on a pipe until the parent closes it. It times the children from that release to the
 * last reap and sums their processor time from wait4. prepareTables, postTables and booksAgree
 * make the tables, post into them and check the books. prepareSqlite and postSqlite do the same
 * posting as SQLite transactions. amountCents gives both sides the same amounts, so each side's
 * totals can be checked against its movements.
 */
#include "postings_work.h"

#include "zbtlib/zbtops.h"

#include "models/movim.h"
#include "models/piacon.h"
#include "models/table-class.h"
#include "models/table-classes.h"
#include "q7ndbf/source/q7n-dbcatalog.h"

#include "platform/decimal.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace postbench {

// Process 1, payment 2 gives (131 + 74) % 999 + 1 = 206 cents, which is 2.06.
int64_t amountCents(int process, int i) { return (process * 131 + i * 37) % 999 + 1; }

namespace {

double cpuOf(const struct rusage& u) {
    // User and system time are added together, seconds and microseconds apart.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

Run runProcesses(int n, const std::function<int(int)>& work) {
    Run run;
    int gate[2];
    if (pipe(gate) != 0) return run;
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<pid_t> children;
    bool forked = true;
    // Forking stops at the first failure. Children already forked still run and are reaped, but
    // run.ok stays false.
    for (int p = 0; p < n && forked; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Each child closes its copy of the write end. Otherwise the pipe would never reach
            // end of file and the child would wait forever.
            close(gate[1]);
            char c;
            // read answers 0 only after every write end is closed, which releases all children at
            // once.
            while (read(gate[0], &c, 1) > 0) {}
            std::fflush(stdout);
            // _exit skips stdio's flush at exit, hence the explicit flush of stdout. work's answer
            // becomes the exit code.
            _exit(work(p));
        }
        if (pid < 0)
            forked = false;
        else
            children.push_back(pid);
    }
    close(gate[0]);
    // The clock starts after all forks, just before the release, so forking is not timed.
    const auto start = std::chrono::steady_clock::now();
    close(gate[1]);  // every child reads the end of the pipe and goes
    bool ok = forked;
    for (pid_t pid : children) {
        int status = 0;
        struct rusage use {};
        // wait4 gives this child's own resource use. It is retried on EINTR; any other error stops
        // the wait.
        while (wait4(pid, &status, 0, &use) < 0)
            if (errno != EINTR) break;
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        run.cpuSeconds += cpuOf(use);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = ok;
    return run;
}

bool prepareTables(const QString& folder) {
    Q7NDBS()->setPath(folder).setDelay(30);
    const bool built = models::buildAll(Q7NDBS());
    // The account is added only if the build succeeded. A result of 0 counts as added.
    const bool account = built && ADDPIACON(101, 0, QStringLiteral("Cassa")) == 0;
    Q7NDBS()->close();  // no work area crosses the fork
    return account;
}

int postTables(int process, int m) {
    for (int i = 0; i < m; ++i) {
        const int rc = INSERISCIMOVIMENTO(101, 0, platform::Decimal::fromParts(amountCents(process, i), 2),
                                          QStringLiteral("D"), QStringLiteral("Pagamento %1.%2").arg(process).arg(i));
        // The first posting that answers nonzero ends the process with code 1.
        if (rc != 0) {
            std::fprintf(stderr, "process %d: posting %d answered %d\n", process, i, rc);
            return 1;
        }
    }
    Q7NDBS()->close();
    return 0;
}

bool booksAgree(int64_t n) {
    bool ok = true;
    auto movim = MOVIMMD(Q7NDBS());
    auto chart = PIACONMD(Q7NDBS());
    if (!movim->open() || !chart->open()) {
        std::fprintf(stderr, "books: the tables do not open\n");
        return false;
    }
    // Numbers run from 1 to n, and index 0 is never set.
    std::vector<bool> seen(size_t(n) + 1, false);
    int64_t count = 0, sum = 0;
    movim->ordSetFocus(platform::Value(QStringLiteral("byCode")));
    for (movim->dbGoTop(); !movim->eof(); movim->dbSkip()) {
        ++count;
        const int64_t seq = models::fieldValue(*movim, "seq").toInt();
        // A number outside 1..n, or one seen before, is reported. It is not marked, and the walk
        // goes on.
        if (seq < 1 || seq > n || seen[size_t(seq)]) {
            std::fprintf(stderr, "books: movement number %lld out of range or twice\n", (long long)seq);
            ok = false;
        } else {
            seen[size_t(seq)] = true;
        }
        // The amount is summed in cents: 2.06 rounded to 2 decimals has mantissa 206.
        sum += models::fieldValue(*movim, "imp").toNumber().decimal().rounded(2).mantissa();
    }
    for (const char* order : {"byCode", "bySS"}) {
        // Both orders must hold exactly one key for each posted movement.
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
    // A missing account answers false without a message.
    if (chart->findCode(101, 0).notExists()) return false;
    const int64_t total = models::fieldValue(*chart, "dare").toNumber().decimal().rounded(2).mantissa();
    if (total != sum) {
        std::fprintf(stderr, "books: account 101.0 totals %lld cents, its movements %lld\n", (long long)total,
                     (long long)sum);
        ok = false;
    }
    return ok;
}

namespace {

bool exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
    sqlite3_free(err);
    return false;
}

sqlite3* openSqlite(const QString& file, const char* mode, bool sync) {
    sqlite3* db = nullptr;
    // On failure the handle may still have been allocated, so it is closed, then null is answered.
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // Writers from other processes wait up to 30000 ms for the lock instead of failing at once as
    // busy.
    sqlite3_busy_timeout(db, 30000);
    // Every commit reaches the disk, as the tables' durable commit does.
    exec(db, (std::string("PRAGMA journal_mode=") + mode +
              (sync ? "; PRAGMA synchronous=FULL;" : "; PRAGMA synchronous=OFF;"))
                 .c_str());
    return db;
}

}  // namespace

bool prepareSqlite(const QString& file, const char* mode, bool sync) {
    // The database and its journal, WAL and shared-memory files are deleted, so the database
    // starts empty.
    for (const char* ext : {"", "-journal", "-wal", "-shm"}) QFile::remove(file + ext);
    sqlite3* db = openSqlite(file, mode, sync);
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

int postSqlite(const QString& file, const char* mode, bool sync, int process, int m) {
    sqlite3* db = openSqlite(file, mode, sync);
    if (!db) return 1;
    sqlite3_stmt *next = nullptr, *insert = nullptr, *raise = nullptr;
    // With RETURNING, the first step yields the incremented counter as a row and a second step
    // finishes the update.
    sqlite3_prepare_v2(db, "UPDATE counters SET value = value + 1 WHERE code = 'IDMOVIM' RETURNING value", -1, &next,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO movim VALUES(?, date('now'), 101, 0, ?, 'D', ?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "UPDATE piacon SET dare = dare + ? WHERE mc = 101 AND ss = 0", -1, &raise, nullptr);
    int rc = 0;
    for (int i = 0; i < m && rc == 0; ++i) {
        // IMMEDIATE takes the write lock at the start. Another process cannot then read the same
        // counter value between this one's update and its insert.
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
        // SQLITE_TRANSIENT makes SQLite copy the text, since descr is destroyed when the iteration
        // ends.
        sqlite3_bind_text(insert, 3, descr.constData(), descr.size(), SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_bind_int64(raise, 1, cents);
        ok = ok && sqlite3_step(raise) == SQLITE_DONE;
        // All three statements are reset before COMMIT, so none is still running when the
        // transaction ends. Their bindings are set again each time.
        sqlite3_reset(next);
        sqlite3_reset(insert);
        sqlite3_reset(raise);
        // A failed transaction is rolled back, and rc = 1 ends the loop.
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

}  // namespace postbench
