// GETCOUNTER: numbers issued in a row, refused codes, a counter record held
// elsewhere, and two processes drawing from one counter at once.
#include "models_fixture.h"

#include "tests/support/faulty_file_system.h"
#include "zbtlib/zbtlib.h"

#include <QElapsedTimer>
#include <set>

using platform::Value;

namespace {

// The counter's record as stored: {code, description, prgbased8}, or an
// empty list when there is none.
QStringList counterRecord(const QString& code) {
    // A fresh work area is opened on each call, so the result is what is stored, not what a
    // caller's buffer holds; the value is rendered as a number, so 3 reads "3".
    auto t = COUNTERSMD(Q7NDBS());
    if (!t->open() || t->findCode(code).notExists()) return {};
    return {t->field("prgcodice")->value().toText(), t->field("prgdescri")->value().toText(),
            t->field("prgbased8")->value().toNumber().toString()};
}

}  // namespace

class GetCounterTest : public ModelsTest {
protected:
    void SetUp() override {
        // Every test starts from a freshly built counters table, so the first draw of a code
        // creates its record.
        ModelsTest::SetUp();
        ASSERT_TRUE(COUNTERSMD(Q7NDBS())->build());
    }
};

TEST_F(GetCounterTest, IssuesConsecutiveNumbersFromOne) {
    const struct {
        const char* code;
        const char* description;
    } counters[] = {{"IDMOVIM", "contatore movimenti"},
                    {"IDALUNNO", "contatore alunni"},
                    {"IDRACCOL", "contatore raccolte"}};
    for (const auto& c : counters) {
        SCOPED_TRACE(c.code);
        // The stored value is the last number issued, so three draws leave 3 in prgbased8;
        // GETCOUNTER also fills in the description that goes with each code.
        for (int64_t expected = 1; expected <= 3; ++expected) {
            int64_t n = -1;
            ASSERT_TRUE(GETCOUNTER(c.code, n));
            EXPECT_EQ(n, expected);
        }
        EXPECT_EQ(counterRecord(c.code), (QStringList{c.code, c.description, "3"}));
    }
    auto t = COUNTERSMD(Q7NDBS());
    ASSERT_TRUE(t->open());
    EXPECT_EQ(t->lastrec(), 3);  // one record per counter
}

TEST_F(GetCounterTest, RewritesTheDescriptionAndGoesOnFromTheStoredValue) {
    auto t = COUNTERSMD(Q7NDBS());
    ASSERT_TRUE(t->open());
    t->blank();
    t->setAt("prgcodice", "IDALUNNO");
    t->setAt("prgdescri", "edited by hand");
    t->setAt("prgbased8", 41);
    ASSERT_TRUE(t->write(true));
    t->close();
    int64_t n = 0;
    // The draw starts from the stored 41 and issues 42, and the hand-edited description is
    // replaced by the one GETCOUNTER keeps for the code.
    ASSERT_TRUE(GETCOUNTER("IDALUNNO", n));
    EXPECT_EQ(n, 42);
    EXPECT_EQ(counterRecord("IDALUNNO"), (QStringList{"IDALUNNO", "contatore alunni", "42"}));

    // A counter at the end of its eight digits issues nothing more.
    ASSERT_TRUE(t->open());
    ASSERT_TRUE(t->findCode("IDALUNNO", true).existsAndLock());
    t->setAt("prgbased8", 99999999);
    ASSERT_TRUE(t->write(true));
    t->close();
    // 99999999 + 1 needs nine digits, more than prgbased8 holds, so the draw fails and leaves both
    // n and the stored value as they were.
    EXPECT_FALSE(GETCOUNTER("IDALUNNO", n));
    EXPECT_EQ(n, 42);
    EXPECT_EQ(counterRecord("IDALUNNO").value(2), "99999999");
}

TEST_F(GetCounterTest, OtherCodesAreRefusedAndWriteNothing) {
    int64_t n = 0;
    ASSERT_TRUE(GETCOUNTER("IDMOVIM", n));
    // Codes must match exactly. findCode finds IDMOVIM's record under "IDMOVIM ", but GETCOUNTER
    // refuses that padded form, as well as leading spaces, lower case, the empty code, unknown
    // codes and nine characters.
    for (const char* code : {"idmovim", "IDMOVIM ", " IDMOVIM", "", "OTHER", "IDMOVIMXY"}) {
        SCOPED_TRACE(code);
        n = 77;
        EXPECT_FALSE(GETCOUNTER(code, n));
        EXPECT_EQ(n, 77);
    }
    EXPECT_EQ(counterRecord("IDMOVIM"), (QStringList{"IDMOVIM", "contatore movimenti", "1"}));
    auto t = COUNTERSMD(Q7NDBS());
    ASSERT_TRUE(t->open());
    EXPECT_EQ(t->lastrec(), 1);
}

TEST_F(GetCounterTest, FailsWithoutItsTable) {
    int64_t n = 5;
    auto t = COUNTERSMD(Q7NDBS());
    // Removing the index file of the counters table is enough for GETCOUNTER to fail without
    // touching n.
    ASSERT_TRUE(QFile::remove(t->indexName()));
    EXPECT_FALSE(GETCOUNTER("IDMOVIM", n));
    EXPECT_EQ(n, 5);
}

TEST_F(GetCounterTest, ARecordLockedElsewhereIsWaitedForThenRefused) {
    int64_t n = 0;
    ASSERT_TRUE(GETCOUNTER("IDMOVIM", n));
    {
        // Record 1 is IDMOVIM's, created by the draw just above on the empty table; the helper
        // holds it until the end of this block.
        HelperProcess holder({dir.path(), "lock", "counters", "1"});
        ASSERT_EQ(holder.line(), "held");
        QElapsedTimer clock;
        clock.start();
        n = 0;
        EXPECT_FALSE(GETCOUNTER("IDMOVIM", n));
        EXPECT_GE(clock.elapsed(), 250);
        EXPECT_EQ(n, 0);
        // Another counter's record is free.
        EXPECT_TRUE(GETCOUNTER("IDALUNNO", n));
        EXPECT_EQ(n, 1);
    }
    // The refused draw wrote nothing: the stored value is still 1, and the next draw issues 2.
    EXPECT_EQ(counterRecord("IDMOVIM").value(2), "1");
    ASSERT_TRUE(GETCOUNTER("IDMOVIM", n));
    EXPECT_EQ(n, 2);
}

TEST_F(GetCounterTest, TwoProcessesCreateACounterOnce) {
    // Each round starts from an empty counters table and both processes
    // draw the first number; they meet before the counters table's append
    // lock: this process lets the helper go on once it is there too.
    constexpr int kRounds = 30;
    Q7NDBS()->setDelay(30);
    HelperProcess helper({dir.path(), "race", QString::number(kRounds)});
    testsupport::FaultyFileSystem fs;
    bool drawing = false;
    QString met;
    // Called before every lock this process takes through the file system, it acts once per round,
    // at the counters file's append lock (start kLockBase). There it reads the helper's line,
    // expected to be "appending", and sends "on", so both processes go on to append the counter
    // record together.
    fs.beforeLock = [&](const QString& file, int64_t start) {
        if (!drawing || file != QLatin1String("counters.dbf") || start != engine::kLockBase) return;
        drawing = false;
        met = helper.line();
        helper.send("on");
    };
    engine::setFileSystem(&fs);
    // Puts the real file system back however the test leaves, including through a failing ASSERT.
    const std::unique_ptr<void, void (*)(void*)> restore(&fs, [](void*) { engine::setFileSystem(nullptr); });
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(helper.line(), "ready");
        // build(true) starts each round from an empty counters table, after the helper has said it
        // is ready.
        ASSERT_TRUE(COUNTERSMD(Q7NDBS())->build(true));
        helper.send("go");
        int64_t mine = 0;
        met.clear();
        drawing = true;
        ASSERT_TRUE(GETCOUNTER("IDMOVIM", mine));
        drawing = false;
        EXPECT_EQ(met, "appending");
        const QString theirs = helper.line();
        ASSERT_TRUE(theirs.startsWith("drew ")) << theirs.toStdString();
        // Either process may win: one draws 1 and the other 2, and the table ends with a single
        // counter record.
        EXPECT_EQ(std::set<int64_t>({mine, theirs.mid(5).toLongLong()}), (std::set<int64_t>{1, 2}));
        auto t = COUNTERSMD(Q7NDBS());
        ASSERT_TRUE(t->open());
        EXPECT_EQ(t->lastrec(), 1);
    }
}

TEST_F(GetCounterTest, TwoProcessesNeverDrawTheSameNumber) {
    // The counter does not exist yet: both create it (they meet there by
    // chance only; TwoProcessesCreateACounterOnce makes them meet).
    constexpr int kEach = 500;
    Q7NDBS()->setDelay(30);
    HelperProcess helper({dir.path(), "draw", QString::number(kEach)});
    ASSERT_EQ(helper.line(), "ready");
    helper.send("go");
    std::multiset<int64_t> numbers;
    int mine = 0;
    for (int i = 0; i < kEach; ++i) {
        int64_t n = 0;
        if (GETCOUNTER("IDMOVIM", n)) {
            numbers.insert(n);
            ++mine;
        }
    }
    EXPECT_EQ(mine, kEach);
    int theirs = 0;
    for (;;) {
        const QString line = helper.line();
        // An empty line is taken as the helper having stopped, which ends the test instead of
        // looping forever.
        ASSERT_FALSE(line.isEmpty()) << "the helper stopped answering";
        if (line.startsWith("done")) {
            EXPECT_EQ(line, QStringLiteral("done %1").arg(kEach));
            break;
        }
        ASSERT_TRUE(line.startsWith("drew ")) << line.toStdString();
        numbers.insert(line.mid(5).toLongLong());
        ++theirs;
    }
    EXPECT_EQ(theirs, kEach);
    ASSERT_EQ(numbers.size(), size_t(2 * kEach));
    // Every number from 1 to 1000 exactly once.
    int64_t expected = 1;
    // A duplicate would keep the multiset at 1000 elements but break the sorted run, so walking it
    // against 1, 2, 3 and on checks both that no number repeats and that none is skipped.
    for (int64_t n : numbers) EXPECT_EQ(n, expected++);
    EXPECT_EQ(counterRecord("IDMOVIM").value(2), QString::number(2 * kEach));
    auto t = COUNTERSMD(Q7NDBS());
    ASSERT_TRUE(t->open());
    EXPECT_EQ(t->lastrec(), 1);
}
