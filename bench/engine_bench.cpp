// Table engine benchmark against SQLite, on the same records in the same run.
//
//   engine_bench <folder> [records=100000] [--no-sync]
//   engine_bench <folder> --judge [--runs K]
//
// Leaves bench.dbf, bench.ntx and bench-<mode>.sqlite in the folder and
// prints one table: appends with index upkeep (each append committed on its
// own, with the same durability on both sides: fsync per commit unless
// --no-sync), random seeks, a full ordered scan, building one order, and pack
// (after deleting every tenth record) against VACUUM. SQLite does the same
// work twice, with its rollback journal and with its write-ahead log; the
// ratios to both are printed, then the goals met or not.
//
// --judge runs that measurement K times (5 by default) for 10,000, 20,000,
// 100,000 and 1,000,000 records, each run a child process of its own in a
// fresh subfolder without syncs, the sizes interleaved round by round; in
// every round it also measures the peak resident size of a child that opens
// a filled table of 1,000,000 records and builds one order, of children that
// do the same with SQLite, and of an idle child that starts and ends, so
// that each side's peak counts as its increment over the idle one. It prints
// min / median / max of every figure and judges each goal on the median of
// the rounds' ratios (engine against SQLite in the same run, 1,000,000 records
// against 10,000 of the same round, increments of the same round); a goal is
// judged on at least 5 rounds. The children are this program again:
// --machine prints the single measurement as one line, --fill fills a folder
// and --peak <engine|delete|wal|idle> builds the order there (idle: nothing).
#include "bench_stats.h"

#include "platform/engine/dbf_engine.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using platform::Decimal;
using platform::Value;

namespace {

using Clock = std::chrono::steady_clock;

QString descr(long long i) { return QString("movimento %1 più €").arg(i); }

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s: %s\n", what, engine::lastError().toLocal8Bit().constData());
        std::exit(1);
    }
}

void sql(sqlite3* db, const char* text) {
    char* err = nullptr;
    if (sqlite3_exec(db, text, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s: %s\n", text, err ? err : "?");
        std::exit(1);
    }
}

struct Times {
    double append = 0, seekShared = 0, scanShared = 0, seekExcl = 0, scanExcl = 0, build = 0, pack = 0;
    long long sumSeek[2] = {0, 0}, sumScan[2] = {0, 0};
};

// The operations measured, in the order printed.
struct Op {
    const char* what;
    double Times::*ms;
    double goal;  // highest ratio to SQLite aimed at in the single run, 0: none
};
enum { kAppend, kSeekShared, kScanShared, kSeekExcl, kScanExcl, kBuild, kPack, kOpCount };
const Op kOps[kOpCount] = {
    {"append + index upkeep, commit each", &Times::append, 0},
    {"random seek + read, shared", &Times::seekShared, 0.5},
    {"full ordered scan, shared", &Times::scanShared, 1.0},
    {"random seek + read, exclusive", &Times::seekExcl, 0},
    {"full ordered scan, exclusive", &Times::scanExcl, 0},
    {"build one order (index)", &Times::build, 1.0},
    {"pack (2 orders) / VACUUM", &Times::pack, 1.0},
};

QString sqlitePath(const QString& folder, const char* mode) {
    return QDir(folder).filePath(QString("bench-%1.sqlite").arg(QString(mode).toLower()));
}

sqlite3* openSqlite(const QString& path, const char* mode, bool sync) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toLocal8Bit().constData(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: cannot open %s\n", path.toLocal8Bit().constData());
        std::exit(1);
    }
    sql(db, (std::string("PRAGMA journal_mode=") + mode).c_str());
    sql(db, sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    return db;
}

// A new database in one journal mode ("DELETE": rollback journal, or "WAL")
// with the table and its index on seq, empty.
sqlite3* newSqlite(const QString& folder, const char* mode, bool sync) {
    const QString path = sqlitePath(folder, mode);
    for (const char* ext : {"", "-journal", "-wal", "-shm"}) QFile::remove(path + ext);
    sqlite3* db = openSqlite(path, mode, sync);
    sql(db, "CREATE TABLE movim(seq INTEGER, ss INTEGER, imp INTEGER, descr TEXT)");
    sql(db, "CREATE INDEX byCode ON movim(seq)");
    return db;
}

void insertSqlite(sqlite3* db, const std::vector<long long>& keys) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO movim VALUES(?,?,?,?)", -1, &st, nullptr);
    for (long long k : keys) {
        const QByteArray d = descr(k).toUtf8();
        sqlite3_bind_int64(st, 1, k);
        sqlite3_bind_int64(st, 2, k % 9999);
        sqlite3_bind_int64(st, 3, k * 7 % 1000000);
        sqlite3_bind_text(st, 4, d.constData(), d.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) std::fprintf(stderr, "insert failed\n"), std::exit(1);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// The same work on SQLite in one journal mode, in its own database file.
Times runSqlite(const QString& folder, const char* mode, bool sync, const std::vector<long long>& keys,
                const std::vector<long long>& probe) {
    Times t;
    sqlite3* db = newSqlite(folder, mode, sync);
    auto t0 = Clock::now();
    insertSqlite(db, keys);
    t.append = msSince(t0);
    sqlite3_stmt* st = nullptr;
    for (int exclusive = 0; exclusive < 2; ++exclusive) {
        if (exclusive) {
            sql(db, "PRAGMA locking_mode=EXCLUSIVE");
            sql(db, "SELECT count(*) FROM movim");
        }
        sqlite3_prepare_v2(db, "SELECT ss FROM movim WHERE seq=?", -1, &st, nullptr);
        t0 = Clock::now();
        for (long long k : probe) {
            sqlite3_bind_int64(st, 1, k);
            if (sqlite3_step(st) == SQLITE_ROW) t.sumSeek[exclusive] += sqlite3_column_int64(st, 0);
            sqlite3_reset(st);
        }
        (exclusive ? t.seekExcl : t.seekShared) = msSince(t0);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "SELECT imp FROM movim ORDER BY seq", -1, &st, nullptr);
        t0 = Clock::now();
        while (sqlite3_step(st) == SQLITE_ROW) t.sumScan[exclusive] += sqlite3_column_int64(st, 0);
        (exclusive ? t.scanExcl : t.scanShared) = msSince(t0);
        sqlite3_finalize(st);
    }
    t0 = Clock::now();
    sql(db, "CREATE INDEX bySS ON movim(ss)");
    t.build = msSince(t0);
    sql(db, "DELETE FROM movim WHERE rowid % 10 = 0");
    t0 = Clock::now();
    sql(db, "VACUUM");
    t.pack = msSince(t0);
    sqlite3_close(db);
    return t;
}

// The engine's table with its order byCode on seq, empty.
void newTable(const QString& dbf, const QString& ntx) {
    QFile::remove(dbf);
    QFile::remove(ntx);
    check(engine::create(dbf, {{"seq", 'N', 8, 0}, {"ss", 'N', 4, 0}, {"imp", 'N', 10, 2}, {"descr", 'C', 40, 0}}),
          "create");
    check(engine::open(true, dbf, "b", false), "open exclusive");
    engine::WorkArea* a = engine::area("b");
    check(a->setOrderCondition("!DELETED()"), "condition");
    check(a->createOrder(ntx, "byCode", "seq"), "order byCode");
    engine::closeAll();
}

// The table open in the work area "b" with its bag.
engine::WorkArea* openWithBag(const QString& dbf, const QString& ntx, bool shared) {
    check(engine::open(true, dbf, "b", shared), shared ? "open shared" : "open exclusive");
    engine::WorkArea* a = engine::area("b");
    check(a->addBag(ntx), "add bag");
    return a;
}

void appendRecords(engine::WorkArea* a, const std::vector<long long>& keys) {
    for (long long k : keys) {
        check(a->append(), "append");
        a->put(1, Value(k));
        a->put(2, Value(k % 9999));
        a->put(3, Value(Decimal::fromParts(k * 7 % 1000000, 2)));
        a->put(4, Value(descr(k)));
        check(a->commit(), "commit");
        a->unlockAll();
    }
}

// The table and both databases of the folder filled with the records, no
// syncs: what --peak builds its order on.
void fill(const QString& folder, const std::vector<long long>& keys) {
    const QString dbf = QDir(folder).filePath("bench.dbf");
    const QString ntx = QDir(folder).filePath("bench.ntx");
    newTable(dbf, ntx);
    appendRecords(openWithBag(dbf, ntx, false), keys);
    check(engine::close(engine::area("b")->number()), "close");
    for (const char* mode : {"DELETE", "WAL"}) {
        sqlite3* db = newSqlite(folder, mode, false);
        sql(db, "BEGIN");
        insertSqlite(db, keys);
        sql(db, "COMMIT");
        sqlite3_close(db);
    }
}

// What a process that opens the filled table (or database) and builds one
// order does, nothing else; its parent reads its peak resident size.
int buildOnly(const QString& folder, const std::string& side) {
    if (side == "idle") return 0;
    if (side == "engine") {
        check(engine::open(true, QDir(folder).filePath("bench.dbf"), "b", false), "open exclusive");
        engine::WorkArea* a = engine::area("b");
        check(a->setOrderCondition("!DELETED()"), "condition");
        check(a->createOrder(QDir(folder).filePath("bySS.ntx"), "bySS", "ss"), "order bySS");
        check(engine::close(engine::area("b")->number()), "close");
        return 0;
    }
    if (side != "delete" && side != "wal") {
        std::fprintf(stderr, "engine_bench: --peak takes engine, delete, wal or idle\n");
        return 2;
    }
    const char* mode = side == "wal" ? "WAL" : "DELETE";
    sqlite3* db = openSqlite(sqlitePath(folder, mode), mode, false);
    sql(db, "CREATE INDEX bySS ON movim(ss)");
    sqlite3_close(db);
    return 0;
}

struct Measured {
    Times side[3];  // engine, SQLite rollback journal, SQLite WAL
    long long left = 0;  // records after the pack
};

// The single measurement: the engine, then SQLite in both journal modes.
Measured measure(const QString& folder, long long n, bool sync, const std::vector<long long>& keys,
                 const std::vector<long long>& probe) {
    Measured m;
    Times& e = m.side[0];
    const QString dbf = QDir(folder).filePath("bench.dbf");
    const QString ntx = QDir(folder).filePath("bench.ntx");

    // ---- engine: create with one order, then append shared.
    newTable(dbf, ntx);
    engine::WorkArea* a = openWithBag(dbf, ntx, true);
    auto t = Clock::now();
    appendRecords(a, keys);
    e.append = msSince(t);

    // ---- random seeks and a full ordered scan, first with the table open
    // shared (the engine checks for changes of other processes; SQLite in
    // its normal locking mode), then exclusive (no locks on either side).
    for (int exclusive = 0; exclusive < 2; ++exclusive) {
        if (exclusive) {
            engine::closeAll();
            a = openWithBag(dbf, ntx, false);
        }
        auto t0 = Clock::now();
        for (long long k : probe)
            if (a->seek(Value(k))) e.sumSeek[exclusive] += a->get(2).toInt();
        (exclusive ? e.seekExcl : e.seekShared) = msSince(t0);
        t0 = Clock::now();
        for (a->goTop(); !a->eof(); a->skip()) e.sumScan[exclusive] += a->get(3).toNumber().decimal().mantissa();
        (exclusive ? e.scanExcl : e.scanShared) = msSince(t0);
    }
    engine::closeAll();

    // ---- building one order (exclusive use).
    a = openWithBag(dbf, ntx, false);
    t = Clock::now();
    check(a->setOrderCondition("!DELETED()"), "condition");
    check(a->createOrder(ntx, "bySS", "ss"), "order bySS");
    e.build = msSince(t);

    // ---- pack after deleting every tenth record.
    a->setFocus(Value(0));
    for (long long r = 10; r <= n; r += 10) {
        a->goTo(r);
        a->deleteRecord();
    }
    a->commit();
    t = Clock::now();
    check(a->pack(), "pack");
    e.pack = msSince(t);
    m.left = a->lastRec();
    engine::closeAll();

    m.side[1] = runSqlite(folder, "DELETE", sync, keys, probe);
    m.side[2] = runSqlite(folder, "WAL", sync, keys, probe);
    return m;
}

bool sameResults(const Measured& m) {
    for (int s = 1; s < 3; ++s)
        for (int x = 0; x < 2; ++x)
            if (m.side[s].sumSeek[x] != m.side[0].sumSeek[x] || m.side[s].sumScan[x] != m.side[0].sumScan[x])
                return false;
    return true;
}

void printTable(const Measured& m, long long n, bool sync) {
    const Times &e = m.side[0], &rb = m.side[1], &wal = m.side[2];
    std::printf("\nTable engine vs SQLite %s, %lld records, %s\n", sqlite3_libversion(), n,
                sync ? "fsync on every commit" : "no fsync");
    std::printf("%-36s %9s %10s %10s %10s %7s %7s\n", "operation", "count", "engine ms", "rollback", "WAL",
                "ratio", "ratioW");
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    for (int op = 0; op < kOpCount; ++op) {
        const Op& r = kOps[op];
        std::printf("%-36s %9lld %10.1f %10.1f %10.1f %7.2f %7.2f\n", r.what, op == kPack ? m.left : n, e.*r.ms,
                    rb.*r.ms, wal.*r.ms, ratio(e.*r.ms, rb.*r.ms), ratio(e.*r.ms, wal.*r.ms));
    }
    std::printf("(ratio = engine time / SQLite time with its rollback journal, ratioW with its WAL;\n"
                " below 1 the engine is faster)\n\nGoals (against both journal modes):\n");
    for (const Op& r : kOps) {
        if (r.goal <= 0) continue;
        const double worst = std::max(ratio(e.*r.ms, rb.*r.ms), ratio(e.*r.ms, wal.*r.ms));
        std::printf("  %-36s <= %.1fx: %-7s (%.2fx)\n", r.what, r.goal, worst <= r.goal ? "met" : "NOT MET", worst);
    }
    if (n != 100000) std::printf("  (the goals are set for 100000 records)\n");
}

// One line for the judge: "machine <records> <left>", then the milliseconds
// of every operation for the engine, SQLite rollback and SQLite WAL.
void printMachine(const Measured& m, long long n) {
    std::printf("machine %lld %lld", n, m.left);
    for (const Times& t : m.side)
        for (const Op& op : kOps) std::printf(" %.6f", t.*op.ms);
    std::printf("\n");
}

bool parseMachine(const std::string& out, long long n, Measured& m) {
    const size_t at = out.rfind("machine ");
    if (at == std::string::npos) return false;
    std::istringstream in(out.substr(at));
    std::string word;
    long long records = 0;
    in >> word >> records >> m.left;
    for (Times& t : m.side)
        for (const Op& op : kOps) in >> t.*op.ms;
    return bool(in) && records == n;
}

// ---- the judge

struct Child {
    bool ok = false;
    std::string out;  // its standard output
    long peakKb = 0;  // its peak resident size, whole process
};

// Runs this program again with the arguments given (standard error shared).
// The judge itself stays small, so the copy forked before the exec never
// makes the child's peak.
Child runSelf(const std::vector<std::string>& args) {
    Child c;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return c;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return c;
    }
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(out[1]);
    char buf[4096];
    for (;;) {
        const ssize_t k = read(out[0], buf, sizeof buf);
        if (k > 0) c.out.append(buf, size_t(k));
        else if (k == 0 || errno != EINTR) break;
    }
    close(out[0]);
    int status = 0;
    struct rusage use {};
    while (wait4(pid, &status, 0, &use) < 0)
        if (errno != EINTR) return c;
    c.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    c.peakKb = use.ru_maxrss;
    return c;
}

using benchstats::median;
using benchstats::spread;

void verdict(const std::string& what, bool met, int rounds, const std::string& figures) {
    std::printf("  %-58s %-9s %s\n", what.c_str(), benchstats::verdictWord(met, rounds), figures.c_str());
}

// Stops the judge loudly; the folder of the run that failed is left.
[[noreturn]] void runFailed(const QString& sub, const char* what) {
    std::fprintf(stderr, "engine_bench: %s failed; its folder %s is left as it was\n", what,
                 sub.toLocal8Bit().constData());
    std::exit(1);
}

int judge(const QString& folder, int runs, const std::string& self) {
    const long long sizes[] = {10000, 20000, 100000, 1000000};
    enum { k10k, k20k, k100k, k1M, kSizes };
    const long long peakRecords = 1000000;
    const char* sides[3] = {"engine", "rollback", "WAL"};
    // The sides whose peaks are read, the idle process last.
    enum { kIdle = 3, kPeakSides };
    const char* peakSides[kPeakSides] = {"engine", "delete", "wal", "idle"};
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "engine_bench: cannot make %s\n", folder.toLocal8Bit().constData());
        return 1;
    }
    QByteArray tmpl = QFile::encodeName(QDir(folder).absoluteFilePath("judge-XXXXXX"));
    if (!mkdtemp(tmpl.data())) {
        std::fprintf(stderr, "engine_bench: cannot make a subfolder in %s\n", folder.toLocal8Bit().constData());
        return 1;
    }
    const QString root = QFile::decodeName(tmpl);
    std::vector<double> ms[kSizes][3][kOpCount];
    std::vector<double> peakMiB[kPeakSides];
    const auto start = Clock::now();
    for (int round = 1; round <= runs; ++round) {
        for (int s = 0; s < kSizes; ++s) {
            const QString sub = QDir(root).filePath(QString("r%1-%2").arg(round).arg(sizes[s]));
            QDir().mkpath(sub);
            const auto t0 = Clock::now();
            const Child c =
                runSelf({self, sub.toStdString(), std::to_string(sizes[s]), "--no-sync", "--machine"});
            Measured m;
            if (!c.ok || !parseMachine(c.out, sizes[s], m)) runFailed(sub, "a measurement");
            for (int side = 0; side < 3; ++side)
                for (int op = 0; op < kOpCount; ++op) ms[s][side][op].push_back(m.side[side].*kOps[op].ms);
            QDir(sub).removeRecursively();
            std::fprintf(stderr, "round %d/%d: %lld records, %.0f s\n", round, runs, sizes[s], msSince(t0) / 1000);
        }
        const QString sub = QDir(root).filePath(QString("r%1-peak").arg(round));
        QDir().mkpath(sub);
        const auto t0 = Clock::now();
        if (!runSelf({self, sub.toStdString(), std::to_string(peakRecords), "--fill"}).ok)
            runFailed(sub, "filling the table for the memory peak");
        for (int side = 0; side < kPeakSides; ++side) {
            const Child c = runSelf({self, sub.toStdString(), "--peak", peakSides[side]});
            if (!c.ok) runFailed(sub, "building an order for the memory peak");
            peakMiB[side].push_back(c.peakKb / 1024.0);
        }
        QDir(sub).removeRecursively();
        std::fprintf(stderr, "round %d/%d: memory peaks, %.0f s\n", round, runs, msSince(t0) / 1000);
    }
    QDir().rmdir(root);

    std::printf("\nTable engine vs SQLite %s, %d run(s) of each size, no fsync, sizes interleaved\n",
                sqlite3_libversion(), runs);
    for (int s = 0; s < kSizes; ++s) {
        std::printf("\n%lld records, ms: min / median / max\n%-36s", sizes[s], "operation");
        for (const char* side : sides) std::printf(" %28s", side);
        std::printf("\n");
        for (int op = 0; op < kOpCount; ++op) {
            std::printf("%-36s", kOps[op].what);
            for (int side = 0; side < 3; ++side)
                std::printf(" %28s", spread(ms[s][side][op], "%8.1f /%8.1f /%8.1f").c_str());
            std::printf("\n");
        }
    }
    // Each round's increment over the idle process, of each side.
    std::vector<double> increment[3];
    for (int side = 0; side < 3; ++side)
        for (int r = 0; r < runs; ++r) increment[side].push_back(peakMiB[side][size_t(r)] - peakMiB[kIdle][size_t(r)]);
    std::printf("\nPeak resident size of a process that opens %lld records and builds one order, MiB:"
                " min / median / max\n",
                peakRecords);
    std::printf("  %-10s %s\n", "idle", spread(peakMiB[kIdle], "%7.1f /%7.1f /%7.1f").c_str());
    for (int side = 0; side < 3; ++side)
        std::printf("  %-10s %s, over the idle process %s\n", sides[side],
                    spread(peakMiB[side], "%7.1f /%7.1f /%7.1f").c_str(),
                    spread(increment[side], "%7.1f /%7.1f /%7.1f").c_str());

    // A ratio of each round; the goals take their median.
    auto byRound = [runs](const std::function<double(size_t)>& ratio) {
        std::vector<double> v;
        for (int r = 0; r < runs; ++r) v.push_back(ratio(size_t(r)));
        return median(v);
    };
    auto at = [&](int s, int side, int op, size_t r) { return ms[s][side][op][r]; };
    auto med = [&](int s, int side, int op) { return median(ms[s][side][op]); };
    char figures[200];
    std::printf("\nGoals (on the median of the rounds' ratios):\n");
    // Per record at 1,000,000 against per record at 10,000 of the same round.
    for (int op : {kSeekShared, kSeekExcl, kScanExcl}) {
        const double perRecord = double(sizes[k10k]) / double(sizes[k1M]);
        const double ratio = byRound([&](size_t r) { return at(k1M, 0, op, r) / at(k10k, 0, op, r) * perRecord; });
        std::snprintf(figures, sizeof figures, "(%.2fx; medians %.3f us a record at %lld, %.3f at %lld)", ratio,
                      med(k1M, 0, op) * 1000 / sizes[k1M], sizes[k1M], med(k10k, 0, op) * 1000 / sizes[k10k],
                      sizes[k10k]);
        verdict(std::string(kOps[op].what) + ", per record, 1M <= 2x 10k", ratio <= 2, runs, figures);
    }
    // Against SQLite with the journal that did it faster in the same run.
    for (int op : {kBuild, kPack, kScanShared})
        for (int s : {k20k, k100k}) {
            const double ratio =
                byRound([&](size_t r) { return at(s, 0, op, r) / std::min(at(s, 1, op, r), at(s, 2, op, r)); });
            std::snprintf(figures, sizeof figures, "(%.2fx; medians %.1f ms, SQLite %.1f rollback / %.1f WAL)", ratio,
                          med(s, 0, op), med(s, 1, op), med(s, 2, op));
            verdict(std::string(kOps[op].what) + ", " + std::to_string(sizes[s]) + " <= 1x SQLite", ratio <= 1, runs,
                    figures);
        }
    const double peak = byRound([&](size_t r) { return increment[0][r] / std::min(increment[1][r], increment[2][r]); });
    std::snprintf(figures, sizeof figures, "(%.2fx; medians %.1f MiB, SQLite %.1f rollback / %.1f WAL)", peak,
                  median(increment[0]), median(increment[1]), median(increment[2]));
    verdict("peak memory over the idle process, 1M <= 4x SQLite", peak <= 4, runs, figures);
    benchstats::printRoundsNote(runs);
    std::printf("(judged in %.0f s)\n", msSince(start) / 1000);
    return 0;
}

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s <folder> [records] [--no-sync]\n       %s <folder> --judge [--runs K]\n", self,
                 self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(argv[0]);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    long long n = 100000;
    bool sync = true, machine = false, judging = false, filling = false;
    int runs = 5;
    std::string peak;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-sync") sync = false;
        else if (arg == "--machine") machine = true;
        else if (arg == "--judge") judging = true;
        else if (arg == "--fill") filling = true;
        else if (arg == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (arg == "--peak" && i + 1 < argc) peak = argv[++i];
        else if (arg.rfind("--", 0) == 0) return usage(argv[0]);
        else n = std::atoll(argv[i]);
    }
    if (judging) {
        if (runs < 1) return usage(argv[0]);
        return judge(folder, runs, argv[0]);
    }
    if (n < 10) n = 10;
    QDir().mkpath(folder);
    platform::settings().durableCommit = sync && !filling && peak.empty();
    platform::setErrorHandler([](platform::ErrorRecord& e) {
        std::fprintf(stderr, "error: %s\n", platform::describeError(e).toLocal8Bit().constData());
        return Value(false);
    });
    if (!peak.empty()) return buildOnly(folder, peak);
    std::mt19937_64 rng(42);
    std::vector<long long> keys(static_cast<size_t>(n));
    for (long long i = 0; i < n; ++i) keys[size_t(i)] = i + 1;
    std::shuffle(keys.begin(), keys.end(), rng);  // appended in random key order
    if (filling) {
        fill(folder, keys);
        return 0;
    }
    std::vector<long long> probe(static_cast<size_t>(n));
    for (auto& p : probe) p = 1 + (long long)(rng() % uint64_t(n));

    const Measured m = measure(folder, n, sync, keys, probe);
    if (!sameResults(m)) {
        std::fprintf(stderr, "results differ from SQLite's\n");
        if (machine) return 1;
    }
    if (machine) printMachine(m, n);
    else printTable(m, n, sync);
    return 0;
}
