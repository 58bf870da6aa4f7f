// Orders: creation with a condition, seeks, skips, upkeep on every write,
// delete and recall, two orders in one bag, 64-bit numeric keys, text
// collation, and a randomized comparison with a model.
#include "engine_test_support.h"

#include <QFile>
#include <map>
#include <random>
#include <set>

using namespace enginetest;
using engine::OrderInfoItem;

namespace {

// Fixture whose helpers build the "moves" table with a conditioned order on seq, and list the
// order's seq values from top to end.
class OrderTest : public EngineTest {
protected:
    // Moves table with "byCode" on seq over undeleted records, bag "moves".
    engine::WorkArea* indexedMoves(bool shared = false) {
        // The order is created right after the table is made, so the condition and the order apply
        // to whatever records it starts with.
        auto* a = makeMoves("moves", false);
        EXPECT_TRUE(a->setOrderCondition("!DELETED()"));
        EXPECT_TRUE(a->createOrder(path("moves"), "byCode", "seq")) << engine::lastError().toStdString();
        if (!shared) return a;
        // closeAll drops every work area, so the pointer is fetched again under the same alias and
        // the bag is attached anew to the shared area.
        engine::closeAll();
        EXPECT_TRUE(engine::open(true, path("moves"), "moves", true));
        a = engine::area("moves");
        EXPECT_TRUE(a->addBag(path("moves")));
        return a;
    }
    // Walks the focused order with goTop and skip until eof, so it leaves the record pointer at
    // end of file; callers that need a position must set it again.
    static std::vector<int64_t> seqs(engine::WorkArea* a) {
        std::vector<int64_t> v;
        for (a->goTop(); !a->eof(); a->skip()) v.push_back(a->get("seq").toInt());
        return v;
    }
};

TEST_F(OrderTest, CreateOrderIndexesExistingRecordsAndKeepsUpToDate) {
    auto* a = makeMoves();
    // Appended in this order, the records are 1:30, 2:10, 3:20, so goTo(2) picks seq 10.
    for (int s : {30, 10, 20}) add(a, s);
    a->goTo(2);
    a->deleteRecord();  // seq 10: in no order
    ASSERT_TRUE(a->setOrderCondition("!DELETED()"));
    // The condition set just before is stored with this order, so the deleted record 2 gets no key
    // and the walk shows only 20 and 30.
    ASSERT_TRUE(a->createOrder(path("moves"), "byCode", "seq"));
    EXPECT_TRUE(QFile::exists(path("moves.ntx")));
    EXPECT_EQ(a->focus(), "BYCODE");
    EXPECT_EQ(seqs(a), (std::vector<int64_t>{20, 30}));
    // keyCount counts keys in the focused order, not records, so the deleted record is left out.
    EXPECT_EQ(a->keyCount(), 2);
    EXPECT_EQ(a->orderInfo(OrderInfoItem::Condition), Value("!DELETED()"));
    EXPECT_EQ(a->orderInfo(OrderInfoItem::Expression), Value("seq"));
    EXPECT_EQ(a->orderInfo(OrderInfoItem::KeyType), Value("N"));
    // Appends, key changes, deletes and recalls move the keys.
    add(a, 5);
    // These become records 4 (seq 5) and 5 (seq 25).
    add(a, 25);
    EXPECT_EQ(seqs(a), (std::vector<int64_t>{5, 20, 25, 30}));
    // Seek lands on record 1; changing its seq to 1 moves its key from the end to the front.
    a->seek(Value(30));
    a->put("seq", Value(1));
    EXPECT_EQ(seqs(a), (std::vector<int64_t>{1, 5, 20, 25}));
    // Record 2 (seq 10) meets the !DELETED() condition once recalled, so its key is added back
    // between 5 and 20.
    a->goTo(2);
    a->recall();
    EXPECT_EQ(seqs(a), (std::vector<int64_t>{1, 5, 10, 20, 25}));
    ASSERT_TRUE(a->seek(Value(20)));
    a->deleteRecord();
    // Skip from a record whose key has just been removed still lands on the next key, 25, not on
    // the first or last key.
    a->skip();  // the deleted record's position still leads to the next key
    EXPECT_EQ(a->get("seq"), Value(25));
    EXPECT_EQ(seqs(a), (std::vector<int64_t>{1, 5, 10, 25}));
    // Four keys are left: 1, 5, 10, 25.
    EXPECT_EQ(a->keyCount(), 4);
    // Natural order (focus 0) still shows every record.
    EXPECT_EQ(a->setFocus(Value(0)), "BYCODE");
    EXPECT_EQ(a->focus(), "");
    EXPECT_EQ(walk(a).size(), 5u);
    // With no order focused, walk and keyCount count all five records, the deleted one included.
    EXPECT_EQ(a->keyCount(), 5);
    // Order names match regardless of case; the empty return is the natural order that was focused
    // before.
    EXPECT_EQ(a->setFocus(Value("bycode")), "");
    EXPECT_EQ(a->setFocus(Value("nothing")), "BYCODE");
    EXPECT_EQ(a->focus(), "BYCODE") << "an unknown order changes nothing";
    // Pack rebuilds the order.
    ASSERT_TRUE(a->pack());
    EXPECT_EQ(seqs(a), (std::vector<int64_t>{1, 5, 10, 25}));
    EXPECT_EQ(a->lastRec(), 4);
}

// Records 1..5 hold seq 10, 20, 20, 20, 40. An exact seek goes to the first duplicate (record 2),
// and with last set to the last one (record 4). A failed hard seek goes to end of file. A failed
// soft seek stops on the next greater key: 30 lands on 40 at record 5, and 5 lands on 10 at record
// 1. Past the last key it goes to end of file.
TEST_F(OrderTest, SeekExactSoftAndLast) {
    auto* a = indexedMoves();
    for (int s : {10, 20, 20, 20, 40}) add(a, s);
    a->commit();
    const struct {
        int key;
        bool soft, last;
        bool found;
        // End of file is reported as record number lastRec + 1, here 6.
        int64_t recno;  // 6 = end of file
    } cases[] = {
        {20, false, false, true, 2},  {20, false, true, true, 4},  {30, false, false, false, 6},
        {30, true, false, false, 5},  {30, true, true, false, 5},  {50, true, false, false, 6},
        {5, true, false, false, 1},   {10, false, true, true, 1},  {40, false, false, true, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a->seek(Value(c.key), c.soft, c.last), c.found) << c.key << c.soft << c.last;
        EXPECT_EQ(a->found(), c.found);
        EXPECT_EQ(a->recno(), c.recno) << c.key << c.soft << c.last;
        EXPECT_EQ(a->eof(), c.recno == 6);
    }
    // A text value on a numeric order finds nothing and leaves the area at end of file.
    EXPECT_FALSE(a->seek(Value("20"))) << "a text on a numeric key";
    EXPECT_TRUE(a->eof());
    a->setFocus(Value(0));
    // With natural order focused there is no order to seek in, so seek fails.
    EXPECT_FALSE(a->seek(Value(20))) << "no order";
}

// On an empty order goTop fails and sets both eof and bof. After the appends, records 1:3, 2:1,
// 3:2 give the order rec 2, rec 3, rec 1.
TEST_F(OrderTest, SkipAndEndsInAnOrder) {
    auto* a = indexedMoves();
    EXPECT_FALSE(a->goTop());
    EXPECT_TRUE(a->eof() && a->bof());
    for (int s : {3, 1, 2}) add(a, s);
    ASSERT_TRUE(a->goTop());
    EXPECT_EQ(a->recno(), 2);
    // A skip back from the first key fails and sets bof, but stays on that first record.
    EXPECT_FALSE(a->skip(-1));
    EXPECT_TRUE(a->bof());
    EXPECT_EQ(a->recno(), 2);
    ASSERT_TRUE(a->goBottom());
    EXPECT_EQ(a->recno(), 1);
    EXPECT_FALSE(a->skip());
    EXPECT_TRUE(a->eof());
    // A skip back from end of file returns to the last key, record 1; skip(-2) from there reaches
    // record 2.
    EXPECT_TRUE(a->skip(-1));
    EXPECT_EQ(a->recno(), 1);
    EXPECT_TRUE(a->skip(-2));
    EXPECT_EQ(a->recno(), 2);
    EXPECT_FALSE(a->skip(5));
    EXPECT_TRUE(a->eof());
    // goTo works whatever the order, and skipping goes on in the order.
    ASSERT_TRUE(a->goTo(3));
    EXPECT_TRUE(a->skip());
    EXPECT_EQ(a->recno(), 1);
}

TEST_F(OrderTest, TwoOrdersInOneBag) {
    ASSERT_TRUE(engine::create(path("movim"), {{"seq", 'N', 8, 0}, {"ss", 'N', 4, 0}, {"descr", 'C', 20, 0}}));
    ASSERT_TRUE(engine::open(true, path("movim"), "movim", false));
    auto* a = engine::area("movim");
    // ss = i % 7, so ss 3 is held by seq 3, 10, 17, 24, 31, 38 and 45 within 1..50.
    for (int i = 1; i <= 50; ++i) {
        a->append();
        a->put("seq", Value(i));
        a->put("ss", Value(i % 7));
    }
    // The condition is set again before each createOrder, so each of the two orders is built with
    // it.
    ASSERT_TRUE(a->setOrderCondition("!DELETED()"));
    ASSERT_TRUE(a->createOrder(path("movim"), "byCode", "seq"));
    ASSERT_TRUE(a->setOrderCondition("!DELETED()"));
    ASSERT_TRUE(a->createOrder(path("movim"), "bySS", "SS"));
    // Count is the number of orders open in the area.
    EXPECT_EQ(a->orderInfo(OrderInfoItem::Count), Value(2));
    engine::closeAll();

    ASSERT_TRUE(engine::open(true, path("movim"), "m", true));
    a = engine::area("m");
    ASSERT_TRUE(a->addBag(path("movim")));
    EXPECT_EQ(a->focus(), "BYCODE") << "the bag's first order is focused";
    EXPECT_EQ(a->setFocus(Value("bySS")), "BYCODE");
    // Position is the focused order's place in the area; Name with Value(1) gives the first
    // order's name.
    EXPECT_EQ(a->orderInfo(OrderInfoItem::Position), Value(2));
    EXPECT_EQ(a->orderInfo(OrderInfoItem::Name, Value(1)), Value("BYCODE"));
    // BagName returns the bag's full path, .ntx included.
    EXPECT_EQ(a->orderInfo(OrderInfoItem::BagName).toText(), path("movim.ntx"));
    ASSERT_TRUE(a->seek(Value(3)));
    std::vector<int64_t> got;
    for (; !a->eof() && a->get("ss").toInt() == 3; a->skip()) got.push_back(a->get("seq").toInt());
    EXPECT_EQ(got, (std::vector<int64_t>{3, 10, 17, 24, 31, 38, 45}));
    // A change made through this area shows in both orders.
    ASSERT_TRUE(a->append());
    a->put("seq", Value(51));
    a->put("ss", Value(3));
    a->commit();
    // keyCount with an order name counts that order whatever the focus is; both orders hold 51
    // keys.
    EXPECT_EQ(a->keyCount(Value("bySS")), 51);
    EXPECT_EQ(a->keyCount(Value("byCode")), 51);
    ASSERT_TRUE(a->seek(Value(3), false, true));
    EXPECT_EQ(a->get("seq"), Value(51));
    a->setFocus(Value("byCode"));
    ASSERT_TRUE(a->seek(Value(51)));
    // The clearing of bags leaves natural order.
    a->clearBags();
    EXPECT_EQ(a->focus(), "");
    EXPECT_EQ(a->orderInfo(OrderInfoItem::Count), Value(0));
}

// A new order is built alone and added to the bag beside the orders already
// there, kept as they are (also with pages freed by changes); replacing an
// order builds the bag anew. Every order stays complete and in sequence.
TEST_F(OrderTest, AnOrderAddedToABagKeepsTheOthers) {
    // 400 records with seq from -500 to 499 and a name built from the key's sign and its absolute
    // value mod 37.
    auto* a = indexedMoves();
    std::mt19937 rng(7);
    for (int i = 1; i <= 400; ++i) {
        const int k = int(rng() % 1000) - 500;
        add(a, k, QString("movimento %1 %2").arg(k < 0 ? "neg" : "pos").arg(std::abs(k) % 37, 3, 10, QChar('0')));
    }
    a->commit();
    // For r = 5, 10, ..., 400 (80 records), odd r (40 records) are deleted and even r get seq
    // r*1000, so their keys move to the end of byCode.
    for (int r = 5; r <= 400; r += 5) {  // entries move and pages are freed
        a->goTo(r);
        if (r % 2) a->deleteRecord();
        else a->put("seq", Value(int64_t(r * 1000)));
    }
    a->commit();
    // Closes everything so the bag can be checked by repairOrders, then reopens exclusively and
    // reattaches the bag. It reassigns the captured area pointer, because the old one is gone
    // after closeAll.
    const auto check = [&](const char* when) {
        engine::closeAll();
        EXPECT_EQ(engine::repairOrders(path("moves.dbf"), path("moves.ntx")), engine::OrderCheck::Consistent) << when;
        ASSERT_TRUE(engine::open(true, path("moves"), "moves", false));
        a = engine::area("moves");
        ASSERT_TRUE(a->addBag(path("moves")));
    };
    ASSERT_TRUE(a->createOrder(path("moves"), "byName", "name"));
    check("an order added");
    // Only byAmount is given the "seq > 0" condition here.
    ASSERT_TRUE(a->setOrderCondition("seq > 0"));
    ASSERT_TRUE(a->createOrder(path("moves"), "byAmount", "STR(seq, 8) + name"));
    check("a third order");
    // A second createOrder with an existing name replaces that order, so the count stays at three.
    ASSERT_TRUE(a->createOrder(path("moves"), "byName", "UPPER(name)"));
    check("an order replaced");
    EXPECT_EQ(a->orderInfo(OrderInfoItem::Count), Value(3));
    EXPECT_EQ(a->setFocus(Value("byCode")), "BYCODE");
    const std::vector<int64_t> codes = seqs(a);
    // byCode has the !DELETED() condition, so the 40 deleted records are missing: 360 keys, still
    // ascending.
    EXPECT_EQ(codes.size(), 400u - 40u);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
}

TEST_F(OrderTest, NumericKeysAreExact64BitIntegers) {
    ASSERT_TRUE(engine::create(path("rip"), {{"ri_id", 'N', 8, 0}, {"alunno", 'N', 8, 0}}));
    ASSERT_TRUE(engine::open(true, path("rip"), "rip", false));
    auto* a = engine::area("rip");
    // The key is ri_id*100000000 + alunno. For 99999999 and 99999999 this gives 9999999999999999,
    // above 2^53 = 9007199254740992, so the keys ending in 98 and 99 can be told apart only by
    // exact 64-bit integer keys.
    ASSERT_TRUE(a->createOrder(path("rip"), "byCode", "(ri_id*100000000)+alunno"));
    const std::vector<std::pair<int64_t, int64_t>> rows = {
        {99999999, 99999999}, {99999999, 99999998}, {12, 7}, {13, 1}, {12, 99999999}, {0, 0}, {-5, 3}};
    for (auto [r, s] : rows) {
        a->append();
        a->put("ri_id", Value(r));
        a->put("alunno", Value(s));
    }
    std::vector<int64_t> keys;
    for (a->goTop(); !a->eof(); a->skip())
        keys.push_back(a->get("ri_id").toInt() * 100000000 + a->get("alunno").toInt());
    // The row (-5, 3) gives -500000000 + 3 = -499999997, the smallest key, so negative keys sort
    // before zero.
    EXPECT_EQ(keys, (std::vector<int64_t>{-499999997, 0, 1200000007, 1299999999, 1300000001, 9999999999999998,
                                          9999999999999999}));
    EXPECT_TRUE(a->seek(Value(int64_t(9999999999999998))));
    EXPECT_EQ(a->get("alunno"), Value(99999998));
    EXPECT_FALSE(a->seek(Value(int64_t(9999999999999997))));
    // No key equals 1200000000; the soft seek stops on the next greater key, 1200000007 (ri_id 12,
    // alunno 7), not at end of file.
    EXPECT_FALSE(a->seek(Value(int64_t(1200000000)), true));
    EXPECT_FALSE(a->eof());
    EXPECT_EQ(a->get("alunno"), Value(7)) << "soft seek: the first share of collection 12";
}

TEST_F(OrderTest, TextKeysFollowTheCollationAndSeekByPrefix) {
    ASSERT_TRUE(engine::create(path("c"), {{"code", 'C', 8, 0}}));
    ASSERT_TRUE(engine::open(true, path("c"), "c", false));
    auto* a = engine::area("c");
    // Keys are UPPER(code), so "ELITE" and "Èlite" both give an upper-case E key. Their order is
    // set by the collation, and the accented capital comes right after the plain letter.
    ASSERT_TRUE(a->createOrder(path("c"), "byCode", "UPPER(code)"));
    for (const char* t : {"zeta", "Èlite", "alfa", "ELITE", "beta", "IDMOVIM", "IDALUNNO"}) {
        a->append();
        a->put("code", Value(QString::fromUtf8(t)));
    }
    std::vector<QString> got;
    for (a->goTop(); !a->eof(); a->skip()) got.push_back(a->get("code").toText().trimmed());
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got.front(), "alfa");
    EXPECT_EQ(got.back(), "zeta");
    // The accented capital sorts right after the plain letter, not after Z.
    const auto elite = std::find(got.begin(), got.end(), "ELITE");
    EXPECT_EQ(*(elite + 1), QString::fromUtf8("Èlite"));
    // A shorter text seeks by prefix: "ID" matches the first key starting with it, IDALUNNO, and
    // with last set the last one, IDMOVIM.
    EXPECT_TRUE(a->seek(Value("ID")));
    EXPECT_EQ(a->get("code").toText().trimmed(), "IDALUNNO");
    // Keys are padded to the field width of 8, so the trailing space still matches IDMOVIM.
    EXPECT_TRUE(a->seek(Value("IDMOVIM ")));
    EXPECT_TRUE(a->seek(Value("ID"), false, true));
    EXPECT_EQ(a->get("code").toText().trimmed(), "IDMOVIM");
    EXPECT_FALSE(a->seek(Value("IDX")));
    EXPECT_FALSE(a->seek(Value(QString::fromUtf8("Ω"))));
}

TEST_F(OrderTest, BadKeysAndBagsAreRefused) {
    auto* a = makeMoves();
    // Each bad expression must fail and set lastError. The empty expression is among them.
    for (const char* bad : {"nofield", "seq +", "seq + name", "UPPER(seq)", "STR(name)", "(seq", "seq)", "\"open",
                            "FOO(seq)", "seq .AND. ok", ""}) {
        EXPECT_FALSE(a->createOrder(path("x"), "o", bad)) << bad;
        EXPECT_FALSE(engine::lastError().isEmpty()) << bad;
    }
    // No failed createOrder leaves a bag file behind.
    EXPECT_FALSE(QFile::exists(path("x.ntx")));
    // A bare numeric field is refused as a condition, and so is an unknown field; a logical
    // expression is accepted.
    EXPECT_FALSE(a->setOrderCondition("seq"));
    EXPECT_FALSE(a->setOrderCondition("nofield > 1"));
    EXPECT_TRUE(a->setOrderCondition("seq > 5 .AND. !DELETED()"));
    EXPECT_FALSE(a->addBag(path("missing")));
    // Expressions that do compile: each kind of key.
    const struct {
        const char* expr;
        const char* type;
        int size;
    } good[] = {{"seq", "N", 8},       {"name", "C", 20},          {"DTOS(day)", "C", 8}, {"day", "D", 8},
                {"ok", "L", 1},        {"STR(seq,8)+name", "C", 28}, {"amount*100", "N", 20}, {"UPPER(name)", "C", 20},
                {"RECNO()", "N", 20},  {"seq - 1", "N", 20}};
    for (const auto& g : good) {
        ASSERT_TRUE(a->createOrder(path("g"), "o", g.expr)) << g.expr << engine::lastError().toStdString();
        EXPECT_EQ(a->orderInfo(OrderInfoItem::KeyType), Value(g.type)) << g.expr;
        EXPECT_EQ(a->orderInfo(OrderInfoItem::KeySize), Value(g.size)) << g.expr;
    }
    // Orders need exclusive use.
    engine::closeAll();
    ASSERT_TRUE(engine::open(true, path("moves"), "s", true));
    EXPECT_FALSE(engine::area("s")->createOrder(path("y"), "o", "seq"));
}

// Random appends, key changes, deletes and recalls against a model of the
// order; checked by walking, counting and seeking.
TEST_F(OrderTest, RandomChangesMatchAModel) {
    auto* a = indexedMoves();
    std::mt19937 rng(12345);
    // Record numbers come from appends and run from 1 without gaps, so a random existing record is
    // 1 + rng() % model.size().
    std::map<int64_t, std::pair<int64_t, bool>> model;  // recno -> (seq, deleted)
    for (int round = 0; round < 3000; ++round) {
        // Actions 0..4 append, 5..7 change seq, 8 deletes, 9 recalls. An empty model always
        // appends, since there is no record to pick.
        const int action = int(rng() % 10);
        const int64_t seq = int64_t(rng() % 400);
        if (action < 5 || model.empty()) {
            const int64_t r = add(a, seq);
            model[r] = {seq, false};
        } else {
            const int64_t r = 1 + int64_t(rng() % model.size());
            ASSERT_TRUE(a->goTo(r));
            if (action < 8) {
                ASSERT_TRUE(a->put("seq", Value(seq)));
                model[r].first = seq;
            } else if (action == 8) {
                ASSERT_TRUE(a->deleteRecord());
                model[r].second = true;
            } else {
                ASSERT_TRUE(a->recall());
                model[r].second = false;
            }
        }
    }
    std::vector<std::pair<int64_t, int64_t>> expected;
    for (const auto& [r, v] : model)
        if (!v.second) expected.push_back({v.first, r});
    // The order's expected content: undeleted records sorted by (seq, recno), since ties follow
    // record number.
    std::sort(expected.begin(), expected.end());
    std::vector<std::pair<int64_t, int64_t>> got;
    for (a->goTop(); !a->eof(); a->skip()) got.push_back({a->get("seq").toInt(), a->recno()});
    EXPECT_EQ(got, expected);
    EXPECT_EQ(a->keyCount(), int64_t(expected.size()));
    std::vector<std::pair<int64_t, int64_t>> back;
    for (a->goBottom(); !a->bof(); a->skip(-1)) back.push_back({a->get("seq").toInt(), a->recno()});
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, expected);
    for (int64_t s = 0; s < 400; s += 7) {
        // lower_bound with recno 0 finds the first record with that seq, which an exact seek must
        // land on.
        const auto it = std::lower_bound(expected.begin(), expected.end(), std::make_pair(s, int64_t(0)));
        const bool present = it != expected.end() && it->first == s;
        EXPECT_EQ(a->seek(Value(s)), present) << s;
        if (present) {
            EXPECT_EQ(a->recno(), it->second);
        }
    }
    // The same after closing and opening the bag again from the file.
    engine::closeAll();
    // Reopened shared under another alias, to read the order back from the bag file.
    ASSERT_TRUE(engine::open(true, path("moves"), "again", true));
    a = engine::area("again");
    ASSERT_TRUE(a->addBag(path("moves")));
    got.clear();
    for (a->goTop(); !a->eof(); a->skip()) got.push_back({a->get("seq").toInt(), a->recno()});
    EXPECT_EQ(got, expected);
}

// Skips back and forth by a few records in a deep tree (long keys: a few
// entries a page) land where the order says, also right after a change of
// the order made between two of them; a key met twice is told apart by its
// record.
TEST_F(OrderTest, SkipsBackAndForthInADeepTreeLandWhereTheOrderSays) {
    auto* a = makeMoves("moves");
    std::mt19937 rng(99);
    std::set<std::pair<QString, int64_t>> order;  // (name, recno)
    // Names K0000..K0699 for 1500 records, so many names repeat and only the record number tells
    // those keys apart.
    auto name = [&] { return QString("K%1").arg(rng() % 700, 4, 10, QChar('0')); };
    for (int i = 0; i < 1500; ++i) {
        const QString n = name();
        order.insert({n, add(a, i, n)});
    }
    ASSERT_TRUE(a->commit());
    // The key is the name ten times over. Long keys mean few entries a page and a deeper tree; the
    // order has no condition, so every record has a key.
    ASSERT_TRUE(a->createOrder(path("moves"), "long", "name+name+name+name+name+name+name+name+name+name"))
        << engine::lastError().toStdString();
    const std::vector<std::pair<QString, int64_t>> before(order.begin(), order.end());
    std::vector<std::pair<QString, int64_t>> now = before;
    ASSERT_TRUE(a->goTop());
    size_t at = 0;
    for (int move = 0; move < 3000; ++move) {
        // Every 50th move changes another record's name. The test then moves that record in the
        // model and finds the current record again by its remembered (name, recno) pair.
        if (move % 50 == 49) {
            // Another record's key changes: the way kept through the tree is stale.
            const size_t other = rng() % now.size();
            // The current record is never the one changed, so the place kept for it stays valid.
            if (other == at) continue;
            const int64_t here = a->recno(), r = now[other].second;
            const QString n = name();
            ASSERT_TRUE(a->goTo(r));
            ASSERT_TRUE(a->put("name", Value(n)));
            ASSERT_TRUE(a->goTo(here));
            const auto place = now[at];
            now.erase(now.begin() + long(other));
            now.insert(std::lower_bound(now.begin(), now.end(), std::make_pair(n, r)), {n, r});
            at = size_t(std::lower_bound(now.begin(), now.end(), place) - now.begin());
            continue;
        }
        // Steps run from -5 to 5. skip reports true when the target is inside the order, and
        // skip(0) always does.
        const int step = int(rng() % 11) - 5;
        const int64_t to = int64_t(at) + step;
        const bool inside = to >= 0 && to < int64_t(now.size());
        EXPECT_EQ(a->skip(step), inside || step == 0) << "move " << move;
        // Leaving the order ends at eof or bof; the test puts the area back on the end it ran off.
        if (!inside) {
            ASSERT_TRUE(step > 0 ? a->goBottom() : a->goTop());
            at = step > 0 ? now.size() - 1 : 0;
            continue;
        }
        at = size_t(to);
        ASSERT_EQ(a->recno(), now[at].second) << "move " << move << ", step " << step;
    }
}

// A table larger than the chunks pack reads and writes at a time.
TEST_F(OrderTest, PackOfALargeTableKeepsEveryOrder) {
    ASSERT_TRUE(engine::create(path("big"), {{"seq", 'N', 8, 0}, {"pad", 'C', 250, 0}}));
    ASSERT_TRUE(engine::open(true, path("big"), "big", false));
    auto* a = engine::area("big");
    ASSERT_TRUE(a->setOrderCondition("!DELETED()"));
    ASSERT_TRUE(a->createOrder(path("big"), "bySeq", "seq"));
    ASSERT_TRUE(a->createOrder(path("big"), "byPad", "pad"));
    // Record i gets seq n - i, so the order by seq runs opposite to record number. Every third
    // record is deleted: 400 go and 800 stay.
    const int n = 1200;  // pack copies 253 of these records a piece: five pieces, the last one short
    for (int i = 1; i <= n; ++i) {
        ASSERT_TRUE(a->append());
        a->put("seq", Value(n - i));
        a->put("pad", Value(QString("p%1").arg(i, 6, 10, QChar('0'))));
    }
    a->setFocus(Value(0));
    for (int r = 3; r <= n; r += 3) {
        a->goTo(r);
        a->deleteRecord();
    }
    ASSERT_TRUE(a->pack());
    EXPECT_EQ(a->lastRec(), n - n / 3);
    a->setFocus(Value("bySeq"));
    EXPECT_EQ(a->keyCount(), n - n / 3);
    int64_t previous = -1, count = 0;
    bool ok = true;
    for (a->goTop(); !a->eof(); a->skip(), ++count) {
        const int64_t seq = a->get("seq").toInt();
        // Inverts seq = n - i to find the record number before the pack, which sets the expected
        // pad text and must not be a multiple of 3.
        const int original = n - int(seq);  // the record number before the pack
        ok = ok && seq > previous && original % 3 != 0 && a->get("pad").toText().trimmed() ==
                                                            QString("p%1").arg(original, 6, 10, QChar('0'));
        previous = seq;
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(count, n - n / 3);
    a->setFocus(Value("byPad"));
    // Original record 4 becomes record 3 once record 3 is removed; p000003 was deleted, so it has
    // no key.
    EXPECT_TRUE(a->seek(Value("p000004")));
    EXPECT_EQ(a->recno(), 3);
    EXPECT_FALSE(a->seek(Value("p000003")));
    // The orders built from the copied records are those of the packed table.
    engine::closeAll();
    // repairOrders checks the closed bag against the packed table and must find it consistent, not
    // rebuilt.
    EXPECT_EQ(engine::repairOrders(path("big.dbf"), path("big.ntx")), engine::OrderCheck::Consistent)
        << engine::lastError().toStdString();
}

TEST_F(OrderTest, NumericKeysWithDecimalsAreTheirTextInTheBag) {
    ASSERT_TRUE(engine::create(path("amt"), {{"imp", 'N', 7, 2}}));
    ASSERT_TRUE(engine::open(true, path("amt"), "amt", false));
    auto* a = engine::area("amt");
    // value, its key bytes (a negative one's digits written as ',' - d)
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"12.3", "0012.30"}, {"0.05", "0000.05"}, {"0", "0000.00"}, {"-1.5", ",,,+.',"}, {"-0.05", ",,,,.,'"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(a->append());
        a->put("imp", Value(*platform::Decimal::parse(c.first)));
    }
    ASSERT_TRUE(a->commit());
    ASSERT_TRUE(a->createOrder(path("amt"), "byImp", "imp"));
    std::vector<QString> walked;
    // Printed as decimals with the field's two places, so 0 shows as "0.00".
    for (a->goTop(); !a->eof(); a->skip()) walked.push_back(a->get("imp").toNumber().decimal().toString());
    EXPECT_EQ(walked, (std::vector<QString>{"-1.50", "-0.05", "0.00", "0.05", "12.30"}));
    // The bag file is read raw after every area is closed; each case's key bytes must appear
    // somewhere in it.
    engine::closeAll();
    QFile bag(path("amt.ntx"));
    ASSERT_TRUE(bag.open(QIODevice::ReadOnly));
    const QByteArray bytes = bag.readAll();
    for (const auto& c : cases) EXPECT_TRUE(bytes.contains(c.second)) << c.first;
}

TEST_F(OrderTest, AnotherAreaSeesIndexChanges) {
    // Area a has the bag open shared, and area b opens the same table and bag.
    auto* a = indexedMoves(true);
    ASSERT_TRUE(engine::open(true, path("moves"), "b", true));
    auto* b = engine::area("b");
    ASSERT_TRUE(b->addBag(path("moves")));
    EXPECT_FALSE(b->seek(Value(42)));
    add(a, 42);
    // Once a commits, b's seek finds the new key without reopening.
    a->commit();
    EXPECT_TRUE(b->seek(Value(42)));
    EXPECT_EQ(b->keyCount(), 1);
    // Many more keys (page splits) are seen too.
    for (int i = 0; i < 500; ++i) add(a, 1000 + i);
    // unlockAll, not commit, comes after these 500 appends; b must still see all 501 keys, even
    // with the page splits they cause.
    a->unlockAll();
    EXPECT_TRUE(b->seek(Value(1499)));
    EXPECT_EQ(b->keyCount(), 501);
}

}  // namespace
