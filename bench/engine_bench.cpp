// Table engine benchmark against SQLite, on the same records in the same run.
//
//   engine_bench <folder> [records=100000] [--no-sync]
//
// Leaves bench.dbf, bench.ntx and bench-<mode>.sqlite in the folder and
// prints one table: appends with index upkeep (each append committed on its
// own, with the same durability on both sides: fsync per commit unless
// --no-sync), random seeks, a full ordered scan, building one order, and pack
// (after deleting every tenth record) against VACUUM. SQLite does the same
// work twice, with its rollback journal and with its write-ahead log; the
// ratios to both are printed, then the goals met or not.
#include "platform/engine/dbf_engine.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <string>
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

// The same work on SQLite in one journal mode ("DELETE": rollback journal,
// or "WAL"), in its own database file.
Times runSqlite(const QString& folder, const char* mode, bool sync, const std::vector<long long>& keys,
                const std::vector<long long>& probe) {
    Times t;
    const QString path = QDir(folder).filePath(QString("bench-%1.sqlite").arg(QString(mode).toLower()));
    for (const char* ext : {"", "-journal", "-wal", "-shm"}) QFile::remove(path + ext);
    sqlite3* db = nullptr;
    sqlite3_open(path.toLocal8Bit().constData(), &db);
    sql(db, (std::string("PRAGMA journal_mode=") + mode).c_str());
    sql(db, sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    sql(db, "CREATE TABLE movim(seq INTEGER, ss INTEGER, imp INTEGER, descr TEXT)");
    sql(db, "CREATE INDEX byCode ON movim(seq)");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO movim VALUES(?,?,?,?)", -1, &st, nullptr);
    auto t0 = Clock::now();
    for (long long k : keys) {
        const QByteArray d = descr(k).toUtf8();
        sqlite3_bind_int64(st, 1, k);
        sqlite3_bind_int64(st, 2, k % 9999);
        sqlite3_bind_int64(st, 3, k * 7 % 1000000);
        sqlite3_bind_text(st, 4, d.constData(), d.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) std::fprintf(stderr, "insert failed\n"), std::exit(1);
        sqlite3_reset(st);
    }
    t.append = msSince(t0);
    sqlite3_finalize(st);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [records] [--no-sync]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    long long n = 100000;
    bool sync = true;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-sync") sync = false;
        else n = std::atoll(argv[i]);
    }
    if (n < 10) n = 10;
    QDir().mkpath(folder);
    const QString dbf = QDir(folder).filePath("bench.dbf");
    const QString ntx = QDir(folder).filePath("bench.ntx");
    QFile::remove(dbf);
    QFile::remove(ntx);
    platform::settings().durableCommit = sync;
    platform::setErrorHandler([](platform::ErrorRecord& e) {
        std::fprintf(stderr, "error: %s\n", platform::describeError(e).toLocal8Bit().constData());
        return Value(false);
    });
    std::mt19937_64 rng(42);
    std::vector<long long> keys(static_cast<size_t>(n));
    for (long long i = 0; i < n; ++i) keys[size_t(i)] = i + 1;
    std::shuffle(keys.begin(), keys.end(), rng);  // appended in random key order
    std::vector<long long> probe(static_cast<size_t>(n));
    for (auto& p : probe) p = 1 + (long long)(rng() % uint64_t(n));
    Times e;

    // ---- engine: create with one order, then append shared.
    check(engine::create(dbf, {{"seq", 'N', 8, 0}, {"ss", 'N', 4, 0}, {"imp", 'N', 10, 2}, {"descr", 'C', 40, 0}}),
          "create");
    check(engine::open(true, dbf, "b", false), "open exclusive");
    engine::WorkArea* a = engine::area("b");
    check(a->setOrderCondition("!DELETED()"), "condition");
    check(a->createOrder(ntx, "byCode", "seq"), "order byCode");
    engine::closeAll();
    check(engine::open(true, dbf, "b", true), "open shared");
    a = engine::area("b");
    check(a->addBag(ntx), "add bag");
    auto t = Clock::now();
    for (long long k : keys) {
        check(a->append(), "append");
        a->put(1, Value(k));
        a->put(2, Value(k % 9999));
        a->put(3, Value(Decimal::fromParts(k * 7 % 1000000, 2)));
        a->put(4, Value(descr(k)));
        check(a->commit(), "commit");
        a->unlockAll();
    }
    e.append = msSince(t);

    // ---- random seeks and a full ordered scan, first with the table open
    // shared (the engine checks for changes of other processes; SQLite in
    // its normal locking mode), then exclusive (no locks on either side).
    for (int exclusive = 0; exclusive < 2; ++exclusive) {
        if (exclusive) {
            engine::closeAll();
            check(engine::open(true, dbf, "b", false), "open exclusive");
            a = engine::area("b");
            check(a->addBag(ntx), "add bag");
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
    check(engine::open(true, dbf, "b", false), "open exclusive");
    a = engine::area("b");
    check(a->addBag(ntx), "add bag");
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
    const long long left = a->lastRec();
    engine::closeAll();

    const Times rb = runSqlite(folder, "DELETE", sync, keys, probe);
    const Times wal = runSqlite(folder, "WAL", sync, keys, probe);
    for (const Times* s : {&rb, &wal})
        for (int x = 0; x < 2; ++x)
            if (s->sumSeek[x] != e.sumSeek[x] || s->sumScan[x] != e.sumScan[x])
                std::fprintf(stderr, "results differ from SQLite's\n");

    struct Row {
        const char* what;
        long long count;
        double Times::*ms;
        double goal;  // highest ratio aimed at, 0: none
    };
    const Row rows[] = {
        {"append + index upkeep, commit each", n, &Times::append, 0},
        {"random seek + read, shared", n, &Times::seekShared, 0.5},
        {"full ordered scan, shared", n, &Times::scanShared, 1.0},
        {"random seek + read, exclusive", n, &Times::seekExcl, 0},
        {"full ordered scan, exclusive", n, &Times::scanExcl, 0},
        {"build one order (index)", n, &Times::build, 1.0},
        {"pack (2 orders) / VACUUM", left, &Times::pack, 1.0},
    };
    std::printf("\nTable engine vs SQLite %s, %lld records, %s\n", sqlite3_libversion(), n,
                sync ? "fsync on every commit" : "no fsync");
    std::printf("%-36s %9s %10s %10s %10s %7s %7s\n", "operation", "count", "engine ms", "rollback", "WAL",
                "ratio", "ratioW");
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    for (const Row& r : rows)
        std::printf("%-36s %9lld %10.1f %10.1f %10.1f %7.2f %7.2f\n", r.what, r.count, e.*r.ms, rb.*r.ms, wal.*r.ms,
                    ratio(e.*r.ms, rb.*r.ms), ratio(e.*r.ms, wal.*r.ms));
    std::printf("(ratio = engine time / SQLite time with its rollback journal, ratioW with its WAL;\n"
                " below 1 the engine is faster)\n\nGoals (against both journal modes):\n");
    for (const Row& r : rows) {
        if (r.goal <= 0) continue;
        const double worst = std::max(ratio(e.*r.ms, rb.*r.ms), ratio(e.*r.ms, wal.*r.ms));
        std::printf("  %-36s <= %.1fx: %-7s (%.2fx)\n", r.what, r.goal, worst <= r.goal ? "met" : "NOT MET", worst);
    }
    if (n != 100000) std::printf("  (the goals are set for 100000 records)\n");
    return 0;
}
