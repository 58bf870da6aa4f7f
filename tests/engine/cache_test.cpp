// The engine's caches: least recently used entries go first, a few at a
// time, within a bound in bytes; a table larger than the record cache keeps
// the records it uses often.
#include "platform/engine/lru_cache.h"
#include "platform/engine/page_cache.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/faulty_file_system.h"

#include <map>
#include <random>

namespace enginetest {
namespace {

using Cache = engine::LruCache<int, int>;

// Filled past its bound, the cache lets go of the entries used least
// recently and keeps the ones used since, whatever order they came in.
TEST(LruCacheTest, RecentlyUsedEntriesSurviveFilling) {
    Cache c(10 * 100);
    for (int k = 0; k < 10; ++k) c.put(k, k, 100);
    ASSERT_TRUE(c.find(0) && c.find(5));  // used again: now the most recent
    for (int k = 10; k < 18; ++k) {
        c.put(k, k, 100);
        c.trim();
    }
    EXPECT_EQ(c.size(), 10u);
    for (int k : {0, 5}) ASSERT_TRUE(c.peek(k)) << k;
    EXPECT_EQ(*c.peek(5), 5);
    for (int k : {1, 2, 3, 4, 6, 7, 8, 9}) EXPECT_FALSE(c.contains(k)) << k;  // the eight oldest unused
    EXPECT_TRUE(c.contains(10));
}

// Entries of any size, replaced and erased at random: after each trim the
// bytes held are the sum of the entries' and never above the bound, and an
// entry larger than the bound is kept only when trim() is told to keep it.
TEST(LruCacheTest, NeverHoldsMoreThanItsBound) {
    Cache c(4096);
    std::mt19937 rng(7);
    std::map<int, int64_t> held;  // key -> bytes
    for (int round = 0; round < 5000; ++round) {
        const int k = int(rng() % 200);
        if (rng() % 5 == 0) {
            c.erase(k);
            held.erase(k);
        } else {
            held[k] = 1 + int64_t(rng() % 700);
            c.put(k, round, held[k]);
        }
        c.trim();
        int64_t sum = 0;
        for (auto it = held.begin(); it != held.end();)
            if (c.contains(it->first)) {
                sum += it->second;
                ++it;
            } else {
                it = held.erase(it);  // let go by trim()
            }
        ASSERT_EQ(c.bytes(), sum) << "round " << round;
        ASSERT_EQ(c.size(), held.size()) << "round " << round;
        ASSERT_LE(c.bytes(), c.maxBytes()) << "round " << round;
    }
    c.put(-1, 0, 5000);
    c.trim(1);
    EXPECT_EQ(c.size(), 1u);
    EXPECT_EQ(c.bytes(), 5000);
    c.trim();
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c.bytes(), 0);
}

using IntPages = engine::PageCache<int>;

// Over its bound, the page cache lets go of pages not used since the clock
// hand last passed them; a page used meanwhile stays, at the same address.
TEST(PageCacheTest, PagesUsedSinceTheLastSweepSurviveIt) {
    IntPages c(1024, 8);
    for (uint32_t p = 1; p <= 12; ++p) c.put(p * 1024) = int(p);
    ASSERT_TRUE(c.trim());  // every page was new: the first four go
    for (uint32_t p = 1; p <= 4; ++p) EXPECT_FALSE(c.contains(p * 1024)) << p;
    int* kept = c.find(7 * 1024);
    ASSERT_TRUE(kept && c.find(10 * 1024));
    for (uint32_t p = 13; p <= 16; ++p) c.put(p * 1024) = int(p);
    ASSERT_TRUE(c.trim());
    EXPECT_EQ(c.size(), 8u);
    EXPECT_EQ(c.find(7 * 1024), kept);
    EXPECT_EQ(*kept, 7);
    for (uint32_t p : {7u, 10u, 11u, 12u, 13u, 16u}) EXPECT_TRUE(c.contains(p * 1024)) << p;
    for (uint32_t p : {5u, 6u, 8u, 9u}) EXPECT_FALSE(c.contains(p * 1024)) << p;
}

// IntPages put, found and erased at random: after each trim the cache holds
// at most its bound, and every page it holds has the value last put.
TEST(PageCacheTest, NeverHoldsMoreThanItsBound) {
    IntPages c(1024, 50);
    std::mt19937 rng(11);
    std::map<uint32_t, int> model;
    for (int round = 0; round < 20000; ++round) {
        const uint32_t p = 1024 * (1 + rng() % 300);
        switch (rng() % 4) {
        case 0: c.erase(p), model.erase(p); break;
        case 1: c.find(p); break;
        default: c.put(p) = round, model[p] = round;
        }
        if (round % 7 == 0) c.trim();
        size_t held = 0;
        for (auto it = model.begin(); it != model.end();)
            if (const int* v = c.peek(it->first)) {
                ASSERT_EQ(*v, it->second) << "round " << round;
                ++held, ++it;
            } else {
                it = model.erase(it);  // let go by trim()
            }
        ASSERT_EQ(c.size(), held) << "round " << round;
        if (round % 7 == 0) {
            ASSERT_LE(c.size(), c.maxPages()) << "round " << round;
        }
    }
    c.clear();
    EXPECT_EQ(c.size(), 0u);
    EXPECT_FALSE(c.contains(1024));
}

class RecordCacheTest : public EngineTest {
protected:
    void TearDown() override {
        EngineTest::TearDown();
        engine::setFileSystem(nullptr);
    }
    testsupport::FaultyFileSystem disk;
};

// A table of 40 MiB, more than the record cache holds, read with exclusive
// use every 4 KiB: a record read between every two reads elsewhere is read
// from the file only once; records written, whether their chunk is still
// cached or was let go, read back as written.
TEST_F(RecordCacheTest, ARecordUsedOftenStaysCachedInABigTable) {
    const QString p = path("big.dbf");
    ASSERT_TRUE(engine::create(p, {{"t", 'C', 250, 0}}));
    const int step = 4096 / 251, records = (40 << 20) / 251;
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray head = f.read(32);
        const int headerLen = uint8_t(head[8]) | uint8_t(head[9]) << 8;
        for (int i = 0; i < 4; ++i) head[4 + i] = char(uint32_t(records) >> (8 * i));
        ASSERT_TRUE(f.seek(0) && f.write(head) == 32);
        ASSERT_TRUE(f.resize(headerLen));
        ASSERT_TRUE(f.seek(headerLen));
        QByteArray rows;
        for (int r = 1; r <= records; ++r) rows += ' ' + QByteArray::number(r).leftJustified(250, ' ');
        rows += char(0x1A);
        ASSERT_EQ(f.write(rows), rows.size());
    }
    engine::setFileSystem(&disk);
    ASSERT_TRUE(engine::open(true, p, "big", false)) << engine::lastError().toStdString();
    engine::WorkArea* a = engine::area("big");
    auto text = [&](int r) { return a->goTo(r) ? a->get("t").toText().trimmed() : QString("(none)"); };
    ASSERT_EQ(text(1), "1");
    int64_t rereads = 0;
    for (int r = 1 + step; r <= records; r += step) {
        ASSERT_EQ(text(r), QString::number(r));
        const int64_t before = disk.reads;
        ASSERT_EQ(text(1), "1");
        rereads += disk.reads - before;
    }
    EXPECT_EQ(rereads, 0);

    // The second record's chunk was let go long ago, the last one's read last.
    for (int r : {step + 2, records}) {
        ASSERT_TRUE(a->goTo(r) && a->put("t", Value(QString("changed %1").arg(r))));
        ASSERT_TRUE(a->commit()) << engine::lastError().toStdString();
        for (int other : {1, records / 2}) text(other);
        EXPECT_EQ(text(r), QString("changed %1").arg(r));
    }
}

}  // namespace
}  // namespace enginetest
