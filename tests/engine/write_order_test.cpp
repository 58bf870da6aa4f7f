// A writer killed, or refused, at each write of one change in turn: another
// process then finds every order whole (each live record reached once) or
// raising the damaged-order error, never a walk short in silence; the start
// check makes every order whole again. The keys are wide, so that pages hold
// few entries and one change splits, borrows or merges pages.
#include "engine_test_support.h"
#include "platform/engine/kept_pool.h"
#include "tests/support/error_capture.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <iterator>
#include <set>

namespace enginetest {
namespace {

const std::vector<engine::OrderDefinition> kOrders = {
    {"BYNAME", "name", "!DELETED()"}, {"BYSEQ", "seq", "!DELETED()"}, {"BYTAG", "tag", "!DELETED()"}};

QString nameOf(int i) { return QString("N%1").arg(i * 10, 6, 10, QChar('0')); }
QString tagOf(int i) { return QString("T%1").arg(100000 - i * 7 % 1000 * 10 - i, 6, 10, QChar('0')); }

class WriteOrderTest : public EngineTest {
protected:
    // A file of the case's own folder.
    QString at(const QString& name) const { return m_folder + "/" + name; }
    QString m_folder;

    // seq N 8; name C 100 (8 entries a page); tag C 60 (12 a page), in
    // another order than name. Records 1..n, appended with BYNAME open (its
    // pages half full, so that a deletion borrows or merges); BYSEQ and
    // BYTAG built over them (their pages full, so that an append splits).
    void makeTable(int n) {
        ASSERT_TRUE(engine::create(at("w"), {{"seq", 'N', 8, 0}, {"name", 'C', 100, 0}, {"tag", 'C', 60, 0}}));
        ASSERT_TRUE(engine::open(true, at("w"), "w", false));
        engine::WorkArea* a = engine::area("w");
        for (const auto& o : kOrders) {
            ASSERT_TRUE(a->setOrderCondition(o.condition));
            ASSERT_TRUE(a->createOrder(at("w"), o.name, o.key));
            for (int i = 1; o.name == "BYNAME" && i <= n; ++i) {
                ASSERT_TRUE(a->append());
                ASSERT_TRUE(a->put("seq", Value(int64_t(i))));
                ASSERT_TRUE(a->put("name", Value(nameOf(i))));
                ASSERT_TRUE(a->put("tag", Value(tagOf(i))));
            }
        }
        engine::closeAll();
    }

    // Runs the change in another process, killed at (or refused from) its
    // n-th write. Answers its last line.
    QString runWriter(int n, bool kill, const QStringList& change) {
        QProcess p;
        p.start(QStringLiteral(ENGINE_HELPER), QStringList{"sweep", at("w.dbf"), at("w.ntx"), QString::number(n),
                                                             kill ? "kill" : "refuse"} +
                                                   change);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (kill && p.exitStatus() == QProcess::CrashExit) return "KILLED";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        const QString said = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return why.isEmpty() || said == "DONE" ? said : said + " (" + why + ")";
    }

    // Every order of the table as this process finds it: each live record
    // once, or the damaged-order error raised. *raised tells which.
    void expectWholeOrRaising(const QString& when, bool* raised) {
        *raised = false;
        testsupport::ErrorCapture errors;
        ASSERT_TRUE(engine::open(true, at("w"), "w", true)) << engine::lastError().toStdString();
        engine::WorkArea* a = engine::area("w");
        ASSERT_TRUE(a->addBag(at("w"))) << when.toStdString() << engine::lastError().toStdString();
        a->setFocus(Value(0));
        std::vector<int64_t> live;
        for (a->goTop(); !a->eof(); a->skip())
            if (!a->deleted()) live.push_back(a->recno());
        ASSERT_TRUE(errors.errors.empty()) << when.toStdString() << ": natural order raised";
        for (const auto& o : kOrders) {
            a->setFocus(Value(o.name));
            const size_t before = errors.errors.size();
            std::vector<int64_t> seen;
            for (a->goTop(); !a->eof() && seen.size() <= live.size(); a->skip()) seen.push_back(a->recno());
            if (errors.errors.size() > before) {
                for (size_t i = before; i < errors.errors.size(); ++i) {
                    EXPECT_EQ(errors.errors[i].genCode, 32) << when.toStdString() << " " << o.name.toStdString();
                    EXPECT_EQ(errors.errors[i].subCode, 1020) << when.toStdString() << " " << o.name.toStdString();
                }
                *raised = true;
                continue;
            }
            std::sort(seen.begin(), seen.end());
            std::vector<int64_t> missing, extra;
            std::set_difference(live.begin(), live.end(), seen.begin(), seen.end(), std::back_inserter(missing));
            std::set_difference(seen.begin(), seen.end(), live.begin(), live.end(), std::back_inserter(extra));
            EXPECT_TRUE(missing.empty() && extra.empty())
                << when.toStdString() << " " << o.name.toStdString() << ": a walk short or long in silence, "
                << missing.size() << " records missing (the first " << (missing.empty() ? 0 : missing.front())
                << "), " << extra.size() << " records not live or twice (the first "
                << (extra.empty() ? 0 : extra.front()) << ")";
        }
        engine::closeAll();
    }

    // The start check: records, then every order against its definition.
    void startCheck(const QString& when) {
        const engine::RecordRepair r = engine::repairRecords(at("w.dbf"), QString());
        ASSERT_EQ(r.status, engine::RecordRepair::Status::Checked) << when.toStdString();
        QString why;
        const engine::OrderCheck c = engine::repairOrders(at("w.dbf"), at("w.ntx"), kOrders, &why);
        ASSERT_TRUE(c == engine::OrderCheck::Consistent || c == engine::OrderCheck::Rebuilt)
            << when.toStdString() << ": " << why.toStdString();
        bool raised = false;
        expectWholeOrRaising(when + " after the check", &raised);
        EXPECT_FALSE(raised) << when.toStdString() << ": still damaged after the check";
    }
};

struct SweepCase {
    const char* what;
    // The table's size and the change for the i-th try: the first try
    // whose change takes (grows) or frees (frees) a page is swept.
    std::function<int(int)> records;
    std::function<QStringList(int)> change;
    int grows;  // pages the change must take at least
    int frees;  // 1: the change must free a page, 0: it must not, -1: either
    int changes = 0;  // pages besides the headers the change must write at least
};

// The pages of two forms of a bag that differ, order headers aside.
int pagesChanged(const QByteArray& a, const QByteArray& b) {
    std::set<int> headers{0};
    const int orders = uint8_t(a[768 + 8]);
    for (int k = 0; k < orders; ++k) {
        const char* h = a.constData() + 768 + 12 + 4 * k;
        headers.insert(int(uint8_t(h[0]) | uint8_t(h[1]) << 8 | uint8_t(h[2]) << 16));
    }
    int n = 0;
    for (int at = 0; at < std::min(a.size(), b.size()); at += 1024)
        if (!headers.count(at) && a.mid(at, 1024) != b.mid(at, 1024)) ++n;
    return n;
}

// Each case is tried first whole, to find a table on which it does what it
// is meant to (a split, a merge), then with its writes killed, then
// refused, one after another from the first.
TEST_F(WriteOrderTest, EveryPrefixOfAChangeLeavesEachOrderWholeOrRaising) {
    const auto fixed = [](int n) { return [n](int) { return n; }; };
    const auto from = [](int n) { return [n](int i) { return n + i; }; };
    const auto append = [](int n) {
        return [n](int i) { return QStringList{"add", QString::number(n + i + 1), nameOf(n + i + 1), tagOf(n + i + 1)}; };
    };
    const SweepCase cases[] = {
        {"append splitting the root leaf", fixed(8), append(8), 1, -1},
        {"append splitting a leaf", from(60), append(60), 1, -1},
        {"append splitting up to the root", from(60), append(60), 2, -1},
        {"key change across pages", fixed(60), [](int) { return QStringList{"name", "3", nameOf(61)}; }, 0, -1},
        {"key change from the first leaf to the last", fixed(60),
         [](int) { return QStringList{"name", "2", nameOf(60) + "5"}; }, 0, -1},
        {"deletion that merges", fixed(60), [](int i) { return QStringList{"delete", QString::number(20 + i)}; }, 0,
         1},
        {"deletion from an inner page", fixed(60), [](int) { return QStringList{"delete", "5"}; }, 0, -1},
        {"deletion that borrows", fixed(62), [](int i) { return QStringList{"delete", QString::number(40 + i)}; }, 0, 0,
         5},
        {"deletion that empties the root", fixed(9), [](int) { return QStringList{"delete", "5"}; }, 0, 1},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray table, bag;
        QStringList change;
        for (int i = 0; i < 40 && change.isEmpty(); ++i) {
            m_folder = path(QString("%1-%2").arg(&c - cases).arg(i));
            ASSERT_TRUE(QDir().mkpath(m_folder));
            makeTable(c.records(i));
            table = readAll(at("w.dbf"));
            bag = readAll(at("w.ntx"));
            ASSERT_EQ(runWriter(1000000, true, c.change(i)).toStdString(), "DONE");
            const QByteArray after = readAll(at("w.ntx"));
            const int freed = after.mid(8, 4) != bag.mid(8, 4) ? 1 : 0;
            if (after.size() >= bag.size() + c.grows * 1024 && (c.frees < 0 || freed == c.frees) &&
                pagesChanged(bag, after) >= c.changes)
                change = c.change(i);
        }
        ASSERT_FALSE(change.isEmpty()) << "no table on which the change does what it is meant to";
        auto restore = [&] {
            writeAll(at("w.dbf"), table);
            writeAll(at("w.ntx"), bag);
        };
        bool raised = false;
        expectWholeOrRaising("whole", &raised);
        ASSERT_FALSE(raised);
        for (const bool kill : {true, false}) {
            bool finished = false;
            for (int n = 1; n <= 60 && !finished; ++n) {
                const QString when = QString("%1 at write %2").arg(kill ? "killed" : "refused").arg(n);
                SCOPED_TRACE(when.toStdString());
                restore();
                const QString said = runWriter(n, kill, change);
                finished = said == "DONE";
                if (!kill && !finished) {
                    EXPECT_TRUE(said.startsWith("FAILED REACHED")) << "a refused write not answered as a failure";
                }
                expectWholeOrRaising(when, &raised);
                startCheck(when);
            }
            EXPECT_TRUE(finished) << "the change never ran to its end";
        }
    }
}

// A key change killed at its n-th write: a seek of the new key, in a process
// that reads the files afresh, finds the record once it bears that key, or
// raises; a seek of the old key finds the record only while it bears that key.
struct KeyChangeKill {
    int record;
    QString to;
    int kill;
};

class KeyChangeKillTest : public WriteOrderTest, public ::testing::WithParamInterface<KeyChangeKill> {};

TEST_P(KeyChangeKillTest, SeekFindsTheRecordOrRaises) {
    const KeyChangeKill& k = GetParam();
    m_folder = path("k");
    ASSERT_TRUE(QDir().mkpath(m_folder));
    makeTable(60);
    const QString said = runWriter(k.kill, true, {"name", QString::number(k.record), k.to});
    ASSERT_TRUE(said == "KILLED" || said == "DONE") << said.toStdString();
    engine::dropKept();
    testsupport::ErrorCapture errors;
    ASSERT_TRUE(engine::open(true, at("w"), "w", true));
    engine::WorkArea* a = engine::area("w");
    ASSERT_TRUE(a->addBag(at("w")));
    ASSERT_TRUE(a->goTo(k.record));
    const bool changed = a->get("name").toText().trimmed() == k.to;
    a->setFocus(Value("BYNAME"));
    const bool found = a->seek(Value(k.to));
    if (errors.errors.empty()) {
        EXPECT_EQ(found, changed) << "the new key missed, or found an unchanged record, in silence ("
                                  << said.toStdString() << ")";
        if (found) {
            EXPECT_EQ(a->recno(), k.record);
        }
    } else {
        EXPECT_EQ(errors.errors.front().subCode, 1020);
    }
    const size_t before = errors.errors.size();
    const bool oldFound = a->seek(Value(nameOf(k.record)));
    if (errors.errors.size() == before && oldFound) {
        EXPECT_EQ(a->get("name").toText().trimmed(), nameOf(k.record)) << "the old key found the changed record";
    }
    if (said == "DONE") {
        EXPECT_TRUE(errors.errors.empty());
    }
    engine::closeAll();
}

std::vector<KeyChangeKill> keyChangeKills() {
    std::vector<KeyChangeKill> out;
    for (int n = 1; n <= 10; ++n) {
        out.push_back({3, nameOf(61), n});        // to the last leaf
        out.push_back({58, nameOf(0) + "5", n});  // to the first leaf
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(EachWrite, KeyChangeKillTest, ::testing::ValuesIn(keyChangeKills()),
                         [](const ::testing::TestParamInfo<KeyChangeKill>& i) {
                             return QString("record%1_write%2").arg(i.param.record).arg(i.param.kill).toStdString();
                         });

}  // namespace
}  // namespace enginetest
