// Table engine benchmark against SQLite, on the same records in the same run.
//
//   engine_bench <folder> [records=100000] [--no-sync]
//
// Leaves bench.dbf, bench.ntx and bench.sqlite in the folder and prints one
// table: appends with index upkeep (each append committed on its own, with
// the same durability on both sides: fsync per commit unless --no-sync),
// random seeks, a full ordered scan, building an order, and pack (after
// deleting every tenth record) against VACUUM.
#include "platform/engine/dbf_engine.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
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

struct Row {
    const char* what;
    long long count;
    double engineMs;
    double sqliteMs;
};

QString descr(long long i) { return QString("movimento %1 più €").arg(i); }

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
    const QString sqlitePath = QDir(folder).filePath("bench.sqlite");
    QFile::remove(dbf);
    QFile::remove(ntx);
    QFile::remove(sqlitePath);
    QFile::remove(sqlitePath + "-journal");
    platform::settings().durableCommit = sync;
    platform::setErrorHandler([](platform::ErrorRecord& e) {
        std::fprintf(stderr, "error: %s\n", platform::describeError(e).toLocal8Bit().constData());
        return Value(false);
    });
    std::vector<Row> rows;
    std::mt19937_64 rng(42);
    std::vector<long long> keys(static_cast<size_t>(n));
    for (long long i = 0; i < n; ++i) keys[size_t(i)] = i + 1;
    std::shuffle(keys.begin(), keys.end(), rng);  // appended in random key order

    // ---- engine: create with two orders, then append shared.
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
    for (long long i = 0; i < n; ++i) {
        const long long k = keys[size_t(i)];
        check(a->append(), "append");
        a->put(1, Value(k));
        a->put(2, Value(k % 9999));
        a->put(3, Value(Decimal::fromParts(k * 7 % 1000000, 2)));
        a->put(4, Value(descr(k)));
        check(a->commit(), "commit");
        a->unlockAll();
    }
    const double eAppend = msSince(t);

    // ---- SQLite: the same rows, one transaction each.
    sqlite3* db = nullptr;
    sqlite3_open(sqlitePath.toLocal8Bit().constData(), &db);
    sql(db, sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    sql(db, "CREATE TABLE movim(seq INTEGER, ss INTEGER, imp INTEGER, descr TEXT)");
    sql(db, "CREATE INDEX byCode ON movim(seq)");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO movim VALUES(?,?,?,?)", -1, &ins, nullptr);
    t = Clock::now();
    for (long long i = 0; i < n; ++i) {
        const long long k = keys[size_t(i)];
        const QByteArray d = descr(k).toUtf8();
        sqlite3_bind_int64(ins, 1, k);
        sqlite3_bind_int64(ins, 2, k % 9999);
        sqlite3_bind_int64(ins, 3, k * 7 % 1000000);
        sqlite3_bind_text(ins, 4, d.constData(), d.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(ins) != SQLITE_DONE) return std::fprintf(stderr, "insert failed\n"), 1;
        sqlite3_reset(ins);
    }
    const double sAppend = msSince(t);
    sqlite3_finalize(ins);
    rows.push_back({"append + index upkeep, commit each", n, eAppend, sAppend});

    // ---- random seeks and a full ordered scan, first with the table open
    // shared (every call takes the index lock and checks for changes; SQLite
    // in its normal locking mode), then exclusive (no locks on either side).
    const long long seeks = n;
    std::vector<long long> probe(static_cast<size_t>(seeks));
    for (auto& p : probe) p = 1 + (long long)(rng() % uint64_t(n));
    for (const bool exclusive : {false, true}) {
        if (exclusive) {
            engine::closeAll();
            check(engine::open(true, dbf, "b", false), "open exclusive");
            a = engine::area("b");
            check(a->addBag(ntx), "add bag");
            sql(db, "PRAGMA locking_mode=EXCLUSIVE");
            sql(db, "SELECT count(*) FROM movim");
        }
        long long sum1 = 0, sum2 = 0;
        auto t0 = Clock::now();
        for (long long k : probe) {
            if (a->seek(Value(k))) sum1 += a->get(2).toInt();
        }
        const double eSeek = msSince(t0);
        sqlite3_stmt* sel = nullptr;
        sqlite3_prepare_v2(db, "SELECT ss FROM movim WHERE seq=?", -1, &sel, nullptr);
        t0 = Clock::now();
        for (long long k : probe) {
            sqlite3_bind_int64(sel, 1, k);
            if (sqlite3_step(sel) == SQLITE_ROW) sum2 += sqlite3_column_int64(sel, 0);
            sqlite3_reset(sel);
        }
        const double sSeek = msSince(t0);
        sqlite3_finalize(sel);
        rows.push_back({exclusive ? "random seek + read, exclusive" : "random seek + read, shared", seeks, eSeek,
                        sSeek});
        if (sum1 != sum2) std::fprintf(stderr, "seek results differ: %lld %lld\n", sum1, sum2);

        sum1 = sum2 = 0;
        long long seen = 0;
        t0 = Clock::now();
        for (a->goTop(); !a->eof(); a->skip()) {
            sum1 += a->get(3).toNumber().decimal().mantissa();
            ++seen;
        }
        const double eScan = msSince(t0);
        sqlite3_prepare_v2(db, "SELECT imp FROM movim ORDER BY seq", -1, &sel, nullptr);
        t0 = Clock::now();
        while (sqlite3_step(sel) == SQLITE_ROW) sum2 += sqlite3_column_int64(sel, 0);
        const double sScan = msSince(t0);
        sqlite3_finalize(sel);
        rows.push_back({exclusive ? "full ordered scan, exclusive" : "full ordered scan, shared", seen, eScan, sScan});
        if (sum1 != sum2) std::fprintf(stderr, "scan results differ: %lld %lld\n", sum1, sum2);
    }
    engine::closeAll();

    // ---- building an order (exclusive use).
    check(engine::open(true, dbf, "b", false), "open exclusive");
    a = engine::area("b");
    check(a->addBag(ntx), "add bag");
    t = Clock::now();
    check(a->setOrderCondition("!DELETED()"), "condition");
    check(a->createOrder(ntx, "bySS", "ss"), "order bySS");
    const double eBuild = msSince(t);
    t = Clock::now();
    sql(db, "CREATE INDEX bySS ON movim(ss)");
    const double sBuild = msSince(t);
    rows.push_back({"build an order (index)", n, eBuild, sBuild});

    // ---- pack after deleting every tenth record.
    a->setFocus(Value(0));
    for (long long r = 10; r <= n; r += 10) {
        a->goTo(r);
        a->deleteRecord();
    }
    a->commit();
    sql(db, "DELETE FROM movim WHERE rowid % 10 = 0");
    t = Clock::now();
    check(a->pack(), "pack");
    const double ePack = msSince(t);
    const long long left = a->lastRec();
    t = Clock::now();
    sql(db, "VACUUM");
    const double sPack = msSince(t);
    rows.push_back({"pack (rebuild 2 orders) / VACUUM", left, ePack, sPack});
    engine::closeAll();
    sqlite3_close(db);

    std::printf("\nTable engine vs SQLite %s, %lld records, %s\n", sqlite3_libversion(), n,
                sync ? "fsync on every commit" : "no fsync");
    std::printf("%-36s %10s %12s %12s %8s\n", "operation", "count", "engine ms", "sqlite ms", "ratio");
    for (const Row& r : rows)
        std::printf("%-36s %10lld %12.1f %12.1f %8.2f\n", r.what, r.count, r.engineMs, r.sqliteMs,
                    r.sqliteMs > 0 ? r.engineMs / r.sqliteMs : 0.0);
    std::printf("(ratio = engine time / SQLite time; below 1 the engine is faster)\n");
    return 0;
}
