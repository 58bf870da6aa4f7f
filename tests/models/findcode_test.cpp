// findCode: found or missing, with or without the lock, with the record free
// or locked by another process; the record read again under its lock; codes
// that cannot be keyed.
#include "models_fixture.h"

#include <QElapsedTimer>
#include <optional>

using platform::Value;

namespace {

// Students 1..n, surname "s<i>".
std::shared_ptr<alunni_md> studentsTable(int n) {
    // The table is built and opened before the first write and comes back still open; the first
    // test closes it so that each case opens its own work area.
    auto t = ALUNNIMD(Q7NDBS());
    EXPECT_TRUE(t->build());
    EXPECT_TRUE(t->open());
    for (int i = 1; i <= n; ++i) {
        t->blank();
        t->setAt("seq", i);
        t->setAt("cognome", QStringLiteral("s%1").arg(i));
        t->setAt("nome", QStringLiteral("n%1").arg(i));
        EXPECT_TRUE(t->write(true));
    }
    return t;
}

}  // namespace

using FindCodeTest = ModelsTest;

TEST_F(FindCodeTest, FoundOrMissingWithOrWithoutTheLockFreeOrHeldElsewhere) {
    studentsTable(3)->close();
    for (bool elsewhere : {false, true}) {
        std::optional<HelperProcess> holder;
        if (elsewhere) {
            // The helper locks record 2 of alunni and answers "held" once it has it. It keeps the
            // lock until holder is destroyed at the end of this outer pass, so all four inner
            // cases meet the same held record.
            holder.emplace(QStringList{dir.path(), "lock", "alunni", "2"});
            ASSERT_EQ(holder->line(), "held");
        }
        for (bool found : {true, false}) {
            for (bool lock : {false, true}) {
                SCOPED_TRACE(testing::Message() << "found " << found << " lock " << lock << " elsewhere " << elsewhere);
                auto t = ALUNNIMD(Q7NDBS());
                ASSERT_TRUE(t->open());
                // Code 2 is the second of the three students written; 9 is past them all.
                const int code = found ? 2 : 9;
                QElapsedTimer clock;
                clock.start();
                alunni_md& same = t->findCode(code, lock);
                EXPECT_EQ(&same, t.get());
                EXPECT_EQ(t->exists(), found);
                // A record held by the helper is still found and read, but it is not locked. So
                // found, lock and elsewhere all true give exists() true, existsAndLock() false and
                // an empty dbRlockList().
                EXPECT_EQ(t->existsAndLock(), found && lock && !elsewhere);
                EXPECT_EQ(t->dbRlockList().size(), size_t(found && lock && !elsewhere ? 1 : 0));
                // The buffer holds the record found, locked or not.
                EXPECT_EQ(value(*t, "cognome").toText().trimmed(), found ? "s2" : "");
                EXPECT_EQ(value(*t, "seq"), Value(found ? 2 : 0));
                if (found && lock && elsewhere) {
                    // A refused lock is reported only after a wait, bounded below here by 250 ms.
                    EXPECT_GE(clock.elapsed(), 250);  // waited out the delay
                }
                if (!found) {
                    // A following write appends (deleted again for the next case).
                    const int64_t last = t->lastrec();
                    t->setAt("seq", code);
                    ASSERT_TRUE(t->write());
                    EXPECT_EQ(t->recno(), last + 1);
                    EXPECT_TRUE(t->deleteRecord(true));
                }
            }
        }
    }
}

TEST_F(FindCodeTest, TheBufferShowsTheRecordAsItStandsUnderTheLock) {
    auto t = studentsTable(2);
    auto other = ALUNNIMD(Q7NDBS());
    ASSERT_TRUE(other->open());
    ASSERT_TRUE(other->findCode(1, true).existsAndLock());

    // While t waits for the lock, the other work area changes the record
    // and lets it go (from inside the wait, through the clock seam).
    int64_t now = 0;
    bool changed = false;
    // The seam's clock advances one unit per call, so the wait runs on calls, not on real time.
    // Its first call is where the other work area writes and lets the record go.
    q7n::setWaitClock([&] {
        if (!changed) {
            changed = true;
            other->setAt("cognome", "changed");
            EXPECT_TRUE(other->write(true));
        }
        return now += 1;
    });
    t->findCode(1, true);
    // Reset before any assertion can return early, so later tests get the real clock.
    q7n::setWaitClock(nullptr);
    ASSERT_TRUE(changed);
    EXPECT_TRUE(t->existsAndLock());
    // The surname t shows was written after t began waiting, so it reflects the record read again
    // once the lock was granted.
    EXPECT_EQ(value(*t, "cognome").toText().trimmed(), "changed");
    // Written back, nothing of the other's change is lost.
    t->setAt("nome", "mine");
    ASSERT_TRUE(t->write(true));
    other->findCode(1);
    EXPECT_EQ(value(*other, "cognome").toText().trimmed(), "changed");
    EXPECT_EQ(value(*other, "nome").toText().trimmed(), "mine");
}

TEST_F(FindCodeTest, ARecordDeletedWhileWaitingForItsLockIsNotFound) {
    auto t = studentsTable(2);
    auto other = ALUNNIMD(Q7NDBS());
    ASSERT_TRUE(other->open());
    ASSERT_TRUE(other->findCode(2, true).existsAndLock());
    int64_t now = 0;
    bool deleted = false;
    q7n::setWaitClock([&] {
        if (!deleted) {
            deleted = true;
            EXPECT_TRUE(other->deleteRecord(true));
        }
        return now += 1;
    });
    t->findCode(2, true);
    q7n::setWaitClock(nullptr);
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(t->exists());
    EXPECT_TRUE(t->dbRlockList().empty());
    EXPECT_EQ(value(*t, "seq"), Value(0));
}

TEST_F(FindCodeTest, ChartCodesOutsideTheirRangeFindNothing) {
    auto t = built<piacon_md>();
    for (int mc : {101, 102}) {
        t->blank();
        t->setAt("mc", mc);
        t->setAt("descr", QStringLiteral("d%1").arg(mc));
        ASSERT_TRUE(t->write(true));
    }
    traced.clear();
    // The chart's key is mc * 10000 + ss, so 101.0 is searched as 1010000, the one key traced.
    EXPECT_TRUE(t->findCode(101, 0).exists());
    EXPECT_EQ(traced, QStringList{"cKey = 1010000"});

    // Each of these keys is the key of 102.0 or 101.0.
    const std::pair<int64_t, int64_t> outside[] = {{101, 10000}, {102, -10000}, {-1, 1020000}, {10000, -98990000}};
    // Worked: 101 * 10000 + 10000 = 1020000 and -1 * 10000 + 1020000 = 1010000. findCode has to
    // refuse such a pair for its out-of-range part rather than search the sum.
    for (const auto& [mc, ss] : outside) {
        SCOPED_TRACE(testing::Message() << mc << "." << ss);
        ASSERT_TRUE(t->fillKeyCode(mc, ss) == 1020000 || t->fillKeyCode(mc, ss) == 1010000);
        t->findCode(mc, ss, true);
        EXPECT_FALSE(t->exists());
        EXPECT_TRUE(t->dbRlockList().empty());
        EXPECT_EQ(value(*t, "descr"), Value(""));
        // After each refusal the controlling order is still the code order, reported in upper
        // case.
        EXPECT_EQ(t->ordSetFocus(), "BYCODE");
    }
    // 9999.9999 keys to 99999999 and is searched normally; nothing is stored there, so it is
    // simply not found.
    EXPECT_TRUE(t->findCode(9999, 9999).notExists());
    EXPECT_EQ(t->fillKeyCode(9999, 9999), 99999999);
}

TEST_F(FindCodeTest, CounterCodesAreSearchedPaddedToTheirWidth) {
    auto t = built<counters_md>();
    // Codes are padded with spaces to the field's eight characters: "IDMOVIM" gains one space and
    // an empty code becomes eight spaces.
    EXPECT_EQ(t->fillKeyCode("IDMOVIM"), "IDMOVIM ");
    EXPECT_EQ(t->fillKeyCode(), "        ");
    t->blank();
    t->setAt("prgcodice", "IDMOVIM");
    ASSERT_TRUE(t->write(true));
    t->blank();
    t->setAt("prgcodice", "IDMOVIMX");
    ASSERT_TRUE(t->write(true));

    // A code given with its padding finds the same record. Case is kept, a shorter code is padded
    // into a key no record has, and a nine-character code is not cut back to "IDMOVIMX"; so all
    // three find nothing.
    const struct {
        const char* code;
        bool found;
    } cases[] = {{"IDMOVIM", true}, {"IDMOVIM ", true}, {"IDMOVIMX", true}, {"idmovim", false},
                 {"IDMOV", false},  {"IDMOVIMXY", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        t->findCode(c.code, true);
        EXPECT_EQ(t->existsAndLock(), c.found);
    }
    EXPECT_TRUE(traced.isEmpty());  // only the chart traces its keys
}
