// Orders whose pages are damaged or cut short under an open work area, and a
// full disk: every walk, count and seek that meets damage raises it, none
// answers short in silence; a bag write refused for want of space leaves the
// bag as it was.
#include "engine_test_support.h"

#include "tests/support/error_capture.h"
#include "tests/support/faulty_file_system.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <random>

namespace enginetest {
namespace {

using engine::OrderCheck;

constexpr int kRecords = 300;
constexpr int kKeySize = 60;

// The pages of a bag holding one order, read and changed in place.
struct Pages {
    QByteArray b;
    int le16(int at) const { return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8; }
    int le32(int at) const { return le16(at) | le16(at + 2) << 16; }
    void put16(int at, int v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char((v >> 8) & 0xFF);
    }
    void put32(int at, int v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, (v >> 16) & 0xFFFF);
    }
    int root() const { return le32(4); }
    int count(int page) const { return le16(page); }
    // Item j: its child link, then its record number and key.
    int slot(int page, int j) const { return page + le16(page + 2 + 2 * j); }
    int child(int page, int j) const { return le32(slot(page, j)); }
    QString key(int page, int j) const { return QString::fromLatin1(b.mid(slot(page, j) + 8, kKeySize)).trimmed(); }
    std::vector<int> children(int page) const {
        std::vector<int> v;
        for (int j = 0; j <= count(page); ++j) v.push_back(child(page, j));
        return v;
    }
    void swap(int a, int b2, int n) {
        const QByteArray t = b.mid(a, n);
        b.replace(a, n, b.mid(b2, n));
        b.replace(b2, n, t);
    }
};

class OrderDamageTest : public EngineTest {
protected:
    // The table "t" (code C 60) with kRecords records, codes K0001..K0300 in
    // shuffled record order, and its bag: one order BYCODE on code, three
    // levels of pages of at most 12 entries. A wider code makes smaller pages.
    void makeTable(int width = kKeySize) {
        ASSERT_TRUE(engine::create(path("t"), {{"code", 'C', width, 0}}));
        ASSERT_TRUE(engine::open(true, path("t"), "t", false));
        auto* a = engine::area("t");
        for (int i = 1; i <= kRecords; ++i) {
            ASSERT_TRUE(a->append());
            ASSERT_TRUE(a->put("code", Value(code((i * 37) % (kRecords + 1)))));
        }
        ASSERT_TRUE(a->setOrderCondition("!DELETED()"));
        ASSERT_TRUE(a->createOrder(path("t"), "BYCODE", "code"));
        engine::closeAll();
        pristine.b = readAll(path("t.ntx"));
    }
    static QString code(int n) { return QString("K%1").arg(n, 4, 10, QChar('0')); }
    // The table open shared with its bag, as the program opens it.
    engine::WorkArea* openShared(const QString& alias = "t") {
        EXPECT_TRUE(engine::open(true, path("t"), alias, true)) << engine::lastError().toStdString();
        engine::WorkArea* a = engine::area(alias);
        EXPECT_TRUE(a && a->addBag(path("t"))) << engine::lastError().toStdString();
        if (a) a->setFocus(Value("BYCODE"));
        return a;
    }
    // Whether the action raised the damaged-order error.
    static bool raises(const std::function<void()>& action) {
        testsupport::ErrorCapture errors;
        action();
        return std::any_of(errors.errors.begin(), errors.errors.end(), [](const platform::ErrorRecord& e) {
            return e.genCode == platform::gencode::kCorruption && e.subCode == 1020;
        });
    }
    // Records walked in the focused order from the top, or from the bottom.
    static int walk(engine::WorkArea* a, bool forward) {
        int steps = 0;
        for (forward ? a->goTop() : a->goBottom(); !a->eof() && !a->bof() && steps <= kRecords;
             a->skip(forward ? 1 : -1))
            ++steps;
        return steps;
    }
    // What a damage hides: a key, and the separator just before it in an
    // inner page (a seek of the last key up to it, or soft, passes the damage).
    struct Hidden {
        QString key, separator;
    };
    // A walk each way, the count and seeks of what the damage hides each
    // raise the damaged-order error.
    static void expectEveryReadRaises(engine::WorkArea* a, const Hidden& hidden) {
        for (bool forward : {true, false}) {
            int steps = 0;
            EXPECT_TRUE(raises([&] { steps = walk(a, forward); }))
                << (forward ? "walked " : "walked back ") << steps << " records in silence";
        }
        int64_t n = -1;
        EXPECT_TRUE(raises([&] { n = a->keyCount(); })) << "counted " << n << " in silence";
        bool found = true;
        EXPECT_TRUE(raises([&] { found = a->seek(Value(hidden.key)); }))
            << "sought " << hidden.key.toStdString() << " in silence";
        EXPECT_FALSE(found);
        EXPECT_TRUE(raises([&] { a->seek(Value(hidden.separator), true, true); }))
            << "sought the last " << hidden.separator.toStdString() << " in silence";
    }
    // The codes the order walks from the top, none raised.
    static std::string walkedCodes(engine::WorkArea* a) {
        testsupport::ErrorCapture errors;
        QStringList v;
        for (a->goTop(); !a->eof() && v.size() <= kRecords; a->skip()) v << a->get("code").toText().trimmed();
        EXPECT_TRUE(errors.errors.empty()) << errors.errors.front().description.toStdString();
        return v.join(' ').toStdString();
    }
    static std::string sortedCodes(QStringList codes) {
        codes.sort();
        return codes.join(' ').toStdString();
    }

    Pages pristine;
};

// Pages damaged by hand: each is found where a walk, a count or a seek meets
// it, and the check at start rebuilds the bag.
TEST_F(OrderDamageTest, DamagedPagesAreRaisedByWalksCountsAndSeeks) {
    makeTable();
    ASSERT_EQ(pristine.children(pristine.root()).size(), size_t(2)) << "not three levels";
    // Each damages the pages and answers what the damage hides.
    const struct {
        const char* what;
        std::function<Hidden(Pages&)> damage;
    } cases[] = {
        {"an empty leaf page",
         [](Pages& p) {
             const int inner = p.children(p.root())[0], leaf = p.child(inner, 2);
             const Hidden hidden{p.key(leaf, 0), p.key(inner, 1)};
             p.put16(leaf, 0);
             return hidden;
         }},
        {"two keys swapped in a leaf",
         [](Pages& p) {
             const int inner = p.children(p.root())[0], leaf = p.child(inner, 2);
             p.swap(leaf + 2, leaf + 4, 2);
             return Hidden{p.key(leaf, 0), p.key(inner, 1)};
         }},
        {"a page linked from two parents",
         [](Pages& p) {
             const std::vector<int> inner = p.children(p.root());
             const Hidden hidden{p.key(p.child(inner[1], 0), 0), p.key(p.root(), 0)};
             p.put32(p.slot(inner[1], 0), p.child(inner[0], 0));
             return hidden;
         }},
        {"a key outside its parent's bounds",
         [](Pages& p) {
             // The last entry of a leaf and the first of the next trade places.
             const int inner = p.children(p.root())[0], a = p.child(inner, 2), b = p.child(inner, 3);
             const int last = p.count(a) - 1;
             const Hidden hidden{p.key(a, last), p.key(inner, 2)};
             p.swap(p.slot(a, last) + 4, p.slot(b, 0) + 4, 4 + kKeySize);
             return hidden;
         }},
        {"a link of an inner page cleared",
         [](Pages& p) {
             const int inner = p.children(p.root())[0];
             const Hidden hidden{p.key(p.child(inner, 2), 0), p.key(inner, 1)};
             p.put32(p.slot(inner, 2), 0);
             return hidden;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pages damaged = pristine;
        const Hidden hidden = c.damage(damaged);
        writeAll(path("t.ntx"), damaged.b);
        engine::WorkArea* a = openShared();
        ASSERT_TRUE(a);
        expectEveryReadRaises(a, hidden);
        engine::closeAll();
        EXPECT_EQ(engine::repairOrders(path("t.dbf"), path("t.ntx")), OrderCheck::Rebuilt);
        engine::closeAll();
    }
}

// A bag cut short by another process under a work area that has it open,
// mapped and partly cached: the next reads raise the damage.
TEST_F(OrderDamageTest, BagCutShortUnderAnOpenAreaIsRaised) {
    makeTable();
    for (int size : {0, 100, 1000, 1536}) {
        SCOPED_TRACE(size);
        writeAll(path("t.ntx"), pristine.b);
        engine::WorkArea* a = openShared();
        ASSERT_TRUE(a);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(a->seek(Value(code(1))));  // the header is mapped by now
        ASSERT_EQ(QProcess::execute("truncate", {"-s", QString::number(size), path("t.ntx")}), 0);
        expectEveryReadRaises(a, {code(150), code(149)});
        engine::closeAll();
    }
}

class FullDiskTest : public OrderDamageTest {
protected:
    void TearDown() override {
        OrderDamageTest::TearDown();
        engine::setFileSystem(nullptr);
    }
    // The codes of the records in record order.
    static QStringList codes(engine::WorkArea* a) {
        QStringList v;
        for (int r = 1; r <= kRecords; ++r) v << (a->goTo(r) ? a->get("code").toText().trimmed() : QString());
        return v;
    }
    // Gives record r the code; whether the commit took it.
    static bool change(engine::WorkArea* a, int r, const QString& to) {
        EXPECT_TRUE(a->goTo(r) && a->lockRecord(r));
        EXPECT_TRUE(a->put("code", Value(to)));
        return a->commit();
    }
    testsupport::FaultyFileSystem disk;
};

// With the disk full, codes move to the end of the order until its last leaf
// must split: the new page is refused, the change is refused whole (record
// and entries as before, still pending), another work area walks the old
// contents whole, and once there is space again the change is written.
TEST_F(FullDiskTest, RefusedBagWriteLeavesTheOldTreeWhole) {
    makeTable();
    engine::setFileSystem(&disk);
    engine::WorkArea* a = openShared();
    ASSERT_TRUE(a);
    QStringList now = codes(a);
    disk.spaceLeft = 0;
    int refused = 0;
    for (int r = 1; r <= kRecords && !refused; ++r) {
        const QString moved = QString("Z%1").arg(r, 4, 10, QChar('0'));
        if (change(a, r, moved))
            now[r - 1] = moved;
        else
            refused = r;
    }
    ASSERT_GT(refused, 0) << "no write needed a new page";
    EXPECT_TRUE(engine::lastError().contains("write failed")) << engine::lastError().toStdString();

    engine::WorkArea* other = openShared("u");
    ASSERT_TRUE(other);
    EXPECT_EQ(walkedCodes(other), sortedCodes(now));
    EXPECT_EQ(other->keyCount(), kRecords);

    disk.spaceLeft = -1;
    EXPECT_TRUE(a->commit()) << engine::lastError().toStdString();
    now[refused - 1] = QString("Z%1").arg(refused, 4, 10, QChar('0'));
    EXPECT_EQ(walkedCodes(other), sortedCodes(now));
    engine::closeAll();
    EXPECT_EQ(engine::repairOrders(path("t.dbf"), path("t.ntx")), OrderCheck::Consistent);
}

// Codes changed at random in pages of at most two entries (splits and merges
// at every turn, several in one change), with room for no, one or two new
// pages: each change refused leaves the old contents walking whole and is
// written once there is room.
TEST_F(FullDiskTest, ChangesRefusedAtRandomLeaveTheOldTreeWhole) {
    makeTable(250);
    engine::setFileSystem(&disk);
    engine::WorkArea* a = openShared();
    engine::WorkArea* other = openShared("u");
    ASSERT_TRUE(a && other);
    QStringList now = codes(a);
    std::mt19937 rng(11);
    int refusals = 0;
    for (int round = 0; round < 400; ++round) {
        const int r = 1 + int(rng() % kRecords);
        const QString to = code(int(rng() % 1000));
        disk.spaceLeft = int64_t(rng() % 3) * 1024;
        if (!change(a, r, to)) {
            ++refusals;
            ASSERT_EQ(walkedCodes(other), sortedCodes(now)) << "round " << round;
            disk.spaceLeft = -1;
            ASSERT_TRUE(a->commit()) << "round " << round << ": " << engine::lastError().toStdString();
        }
        disk.spaceLeft = -1;
        now[r - 1] = to;
        a->unlockAll();
    }
    EXPECT_GT(refusals, 20);
    EXPECT_EQ(walkedCodes(other), sortedCodes(now));
    engine::closeAll();
    EXPECT_EQ(engine::repairOrders(path("t.dbf"), path("t.ntx")), OrderCheck::Consistent);
}

}  // namespace
}  // namespace enginetest
