// A writer killed, or refused, at each write of one change in turn: another
// process then finds every order whole (each live record reached once) or
// raising the damaged-order error, never a walk short in silence; the start
// check makes every order whole again. The keys are wide, so that pages hold
// few entries and one change splits, borrows or merges pages.
#include "engine_test_support.h"
#include "platform/engine/dbf_file.h"
#include "platform/engine/kept_pool.h"
#include "tests/support/error_capture.h"
#include "tests/support/helper_process.h"
#include "tests/support/killing_file_system.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <dlfcn.h>
#include <functional>
#include <iterator>
#include <set>
#include <tuple>

namespace enginetest {
namespace {

const std::vector<engine::OrderDefinition> kOrders = {
    {"BYNAME", "name", "!DELETED()"}, {"BYSEQ", "seq", "!DELETED()"}, {"BYTAG", "tag", "!DELETED()"}};

QString nameOf(int i) { return QString("N%1").arg(i * 10, 6, 10, QChar('0')); }
QString tagOf(int i) { return QString("T%1").arg(100000 - i * 7 % 1000 * 10 - i, 6, 10, QChar('0')); }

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

// A case's name as a test's: its words joined by underscores.
std::string caseName(const char* what) {
    std::string name = what;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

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

    // Runs the change in another process, killed at its n-th write (mode
    // "kill"), refused from it ("refuse"), refused it alone ("once"), or
    // refused it and killed at the m-th ("once:<m>"). Answers its last line.
    QString runWriter(int n, const QString& mode, const QStringList& change) {
        QProcess p;
        p.start(QStringLiteral(ENGINE_HELPER),
                QStringList{"sweep", at("w.dbf"), at("w.ntx"), QString::number(n), mode} + change);
        EXPECT_TRUE(p.waitForFinished(60000));
        const bool kill = mode == "kill" || mode.startsWith("once:");
        if (kill && p.exitStatus() == QProcess::CrashExit) return "KILLED";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        const QString said = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return why.isEmpty() || said == "DONE" ? said : said + " (" + why + ")";
    }

    // Every order of the table as this process finds it: each live record
    // once, or the damaged-order error raised. *raised tells which.
    void expectWholeOrRaising(const QString& when, bool* raised) {
        testsupport::ErrorCapture errors;
        ASSERT_TRUE(engine::open(true, at("w"), "w", true)) << engine::lastError().toStdString();
        engine::WorkArea* a = engine::area("w");
        ASSERT_TRUE(a->addBag(at("w"))) << when.toStdString() << engine::lastError().toStdString();
        expectAreaWholeOrRaising(a, errors, when, raised);
        engine::closeAll();
    }
    // The same in an open area, whose errors `errors` captures; answers the
    // live records.
    std::vector<int64_t> expectAreaWholeOrRaising(engine::WorkArea* a, testsupport::ErrorCapture& errors,
                                                  const QString& when, bool* raised) {
        *raised = false;
        const size_t earlier = errors.errors.size();
        a->setFocus(Value(0));
        std::vector<int64_t> live;
        for (a->goTop(); !a->eof(); a->skip())
            if (!a->deleted()) live.push_back(a->recno());
        EXPECT_EQ(errors.errors.size(), earlier) << when.toStdString() << ": natural order raised";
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
        return live;
    }

    // The table open in the area "s", every order walked (its pages cached)
    // and found whole.
    void openWarm(testsupport::ErrorCapture& errors, const QString& when, engine::WorkArea** out) {
        ASSERT_TRUE(engine::open(true, at("w"), "s", true)) << engine::lastError().toStdString();
        engine::WorkArea* s = engine::area("s");
        ASSERT_TRUE(s->addBag(at("w")));
        bool raised = false;
        expectAreaWholeOrRaising(s, errors, when + ", before", &raised);
        ASSERT_FALSE(raised);
        *out = s;
    }

    // The same, and every live record sought by each of the given fields
    // in the order keyed on it: found, or that order raising; never a miss
    // in silence.
    void expectFoundOrRaising(engine::WorkArea* a, testsupport::ErrorCapture& errors, const QString& when,
                              const std::vector<const char*>& fields) {
        bool raised = false;
        const std::vector<int64_t> live = expectAreaWholeOrRaising(a, errors, when, &raised);
        for (const char* field : fields) {
            const auto o = std::find_if(kOrders.begin(), kOrders.end(), [&](const auto& d) { return d.key == field; });
            ASSERT_NE(o, kOrders.end()) << field;
            for (const int64_t r : live) {
                a->setFocus(Value(0));
                ASSERT_TRUE(a->goTo(r));
                const Value key = a->get(field);
                a->setFocus(Value(o->name));
                const size_t before = errors.errors.size();
                const bool found = a->seek(key);
                if (errors.errors.size() > before) break;  // raised: the order is damaged
                EXPECT_TRUE(found && a->recno() == r)
                    << when.toStdString() << ": the seek of record " << r << " by " << field << " missed in silence";
            }
        }
    }

    // Finds a table on which the case's change does what it is meant to (a
    // split, a merge), in a folder named after `name`, and keeps its files'
    // bytes for restore(). Answers the change, empty when none was found.
    // The search runs once a case and build: its table and change are kept
    // (keptSweepFile) for the other tests of the case, each a process of
    // its own, which copy them into their folder.
    QStringList prepare(const SweepCase& c, const QString& name) {
        const QString kept = keptSweepFile(c);
        QStringList change;
        if (readKept(kept, &change)) {
            m_folder = path(name);
            if (QDir().mkpath(m_folder)) {
                restore();
                return change;
            }
        }
        change = search(c, name);
        if (!change.isEmpty()) writeKept(kept, change);
        return change;
    }
    QStringList search(const SweepCase& c, const QString& name) {
        for (int i = 0, made = -1; i < 40; ++i) {
            if (c.records(i) == made) {
                restore();  // the same table: only the change differs
            } else {
                m_folder = path(QString("%1-%2").arg(name).arg(i));
                if (!QDir().mkpath(m_folder)) break;
                makeTable(made = c.records(i));
                m_table = readAll(at("w.dbf"));
                m_bag = readAll(at("w.ntx"));
            }
            if (runWriter(1000000, "kill", c.change(i)) != "DONE") break;
            const QByteArray after = readAll(at("w.ntx"));
            const int freed = after.mid(8, 4) != m_bag.mid(8, 4) ? 1 : 0;
            if (after.size() >= m_bag.size() + c.grows * 1024 && (c.frees < 0 || freed == c.frees) &&
                pagesChanged(m_bag, after) >= c.changes)
                return c.change(i);
        }
        return {};
    }
    void restore() {
        writeAll(at("w.dbf"), m_table);
        writeAll(at("w.ntx"), m_bag);
    }
    QByteArray m_table, m_bag;

    // The kept table and change of a case, if made by this build: the file
    // names the test program, the helper and the engine library as they
    // were (size and time), and one made by another build is made again.
    static QString keptSweepFile(const SweepCase& c) {
        return QStringLiteral(SWEEP_TABLES "/") + QString::fromStdString(caseName(c.what)) + ".kept";
    }
    static QString buildStamp() {
        Dl_info engineLibrary{};
        dladdr(reinterpret_cast<void*>(&engine::create), &engineLibrary);
        QString stamp;
        for (const QString& file : {QFile::symLinkTarget("/proc/self/exe"), QStringLiteral(ENGINE_HELPER),
                                    QString::fromLocal8Bit(engineLibrary.dli_fname)}) {
            const QFileInfo f(file);
            stamp += QString("%1 %2 %3\n")
                         .arg(f.canonicalFilePath())
                         .arg(f.size())
                         .arg(f.lastModified().toMSecsSinceEpoch());
        }
        return stamp;
    }
    bool readKept(const QString& file, QStringList* change) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return false;
        QDataStream in(&f);
        QString stamp;
        in >> stamp >> *change >> m_table >> m_bag;
        return in.status() == QDataStream::Ok && stamp == buildStamp() && !change->isEmpty() && !m_table.isEmpty() &&
               !m_bag.isEmpty();
    }
    // Written under a name of its own and renamed into place: tests of the
    // case that run side by side read a whole file or none.
    void writeKept(const QString& file, const QStringList& change) const {
        if (!QDir().mkpath(QFileInfo(file).path())) return;
        QSaveFile f(file);
        if (!f.open(QIODevice::WriteOnly)) return;
        QDataStream out(&f);
        out << buildStamp() << change << m_table << m_bag;
        f.commit();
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

// The changes swept: appends that split, key changes, deletions that merge
// or borrow.
const std::vector<SweepCase>& sweepCases() {
    const auto fixed = [](int n) { return [n](int) { return n; }; };
    const auto from = [](int n) { return [n](int i) { return n + i; }; };
    const auto append = [](int n) {
        return [n](int i) { return QStringList{"add", QString::number(n + i + 1), nameOf(n + i + 1), tagOf(n + i + 1)}; };
    };
    static const std::vector<SweepCase> cases = {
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
    return cases;
}

const SweepCase& sweepCase(const std::string& what) {
    for (const SweepCase& c : sweepCases())
        if (what == c.what) return c;
    std::abort();
}

// Each case is tried first whole, to find a table on which it does what it
// is meant to (a split, a merge), then with its writes killed, or refused,
// one after another from the first: a test a case and a way, which ctest
// runs side by side.
class EveryPrefixTest : public WriteOrderTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(EveryPrefixTest, EveryPrefixOfAChangeLeavesEachOrderWholeOrRaising) {
    const auto [index, kill] = GetParam();
    const SweepCase& c = sweepCases()[size_t(index)];
    SCOPED_TRACE(c.what);
    const QStringList change = prepare(c, QString::number(index));
    ASSERT_FALSE(change.isEmpty()) << "no table on which the change does what it is meant to";
    bool raised = false;
    expectWholeOrRaising("whole", &raised);
    ASSERT_FALSE(raised);
    bool finished = false;
    for (int n = 1; n <= 60 && !finished; ++n) {
        const QString when = QString("%1 at write %2").arg(kill ? "killed" : "refused").arg(n);
        SCOPED_TRACE(when.toStdString());
        restore();
        const QString said = runWriter(n, kill ? "kill" : "refuse", change);
        finished = said == "DONE";
        if (!kill && !finished) {
            EXPECT_TRUE(said.startsWith("FAILED REACHED")) << "a refused write not answered as a failure";
        }
        expectWholeOrRaising(when, &raised);
        startCheck(when);
    }
    EXPECT_TRUE(finished) << "the change never ran to its end";
}

INSTANTIATE_TEST_SUITE_P(Cases, EveryPrefixTest,
                         ::testing::Combine(::testing::Range(0, int(sweepCases().size())), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& i) {
                             return caseName(sweepCases()[size_t(std::get<0>(i.param))].what) +
                                    (std::get<1>(i.param) ? "_killed" : "_refused");
                         });

// The record a change writes, 0 for an append.
int64_t changedRecord(const QStringList& change) { return change[0] == "add" ? 0 : change[1].toLongLong(); }

// The sweeps below take one write of a change a test, so that ctest runs
// them side by side: a case and the write (and, where a kill follows, which
// later writes: every other one from the one after it, or the one after
// that). A write past the change's last passes at once; the last one a
// sweep takes must be past it.
using Point = std::tuple<const char*, int, int>;
constexpr int kLastPoint = 14;
std::string pointName(const ::testing::TestParamInfo<Point>& info) {
    return caseName(std::get<0>(info.param)) + "_write_" + std::to_string(std::get<1>(info.param)) +
           (std::get<2>(info.param) ? "_then_" + std::to_string(std::get<2>(info.param)) : std::string());
}

// A survivor: this process has the table open with its pages cached (every
// order walked) when a writer in another process is killed at each write of
// a change in turn. It then walks every order and seeks every live record
// by seq and by tag, gives other records new keys (pages split, merged and
// taken), and looks again. What it leaves must be what a survivor that
// opened the table only after the kill leaves, byte for byte, and a fresh
// open finds every order whole or raising: nothing the survivor reads or
// writes may come from pages or headers the dead writer changed under its
// cache.
class SurvivorTest : public WriteOrderTest, public ::testing::WithParamInterface<Point> {
protected:
    void expectSurvivorWholeOrRaising(engine::WorkArea* a, testsupport::ErrorCapture& errors, const QString& when) {
        expectFoundOrRaising(a, errors, when, {"seq", "tag"});
    }
    // The first 40 records (but the writer's) move to the front of BYSEQ and
    // BYNAME and to the end of BYTAG: pages split and merge away from where
    // the writer appends (the end of BYSEQ and BYNAME, the front of BYTAG).
    static void changeKeys(engine::WorkArea* s, const QStringList& change) {
        s->setFocus(Value(0));
        for (int64_t r = 1; r <= 40; ++r) {
            if (r == changedRecord(change) || !s->goTo(r) || s->deleted() || !s->lockRecord(r)) continue;
            s->put("name", Value(QString("A%1").arg(r, 6, 10, QChar('0'))));
            s->put("seq", Value(-r));
            s->put("tag", Value(QString("U%1").arg(r, 6, 10, QChar('0'))));
            s->commit();
            s->unlockRecord(r);
        }
    }
};

TEST_P(SurvivorTest, CachedPagesNeverOutliveAWriterKilledMidChange) {
    const QStringList change = prepare(sweepCase(std::get<0>(GetParam())), "s");
    ASSERT_FALSE(change.isEmpty()) << "no table on which the change does what it is meant to";
    const int n = std::get<1>(GetParam());
    const QString when = QString("killed at write %1").arg(n);
    // A survivor that opens the table after the kill.
    restore();
    const bool done = runWriter(n, "kill", change) == "DONE";
    EXPECT_TRUE(done || n < kLastPoint) << "the change has writes past the sweep";
    if (done) return;
    {
        testsupport::ErrorCapture errors;
        ASSERT_TRUE(engine::open(true, at("w"), "s", true)) << engine::lastError().toStdString();
        ASSERT_TRUE(engine::area("s")->addBag(at("w")));
        changeKeys(engine::area("s"), change);
        engine::closeAll();
    }
    const QByteArray coldTable = readAll(at("w.dbf")), coldBag = readAll(at("w.ntx"));
    // One that had it open, its pages cached, all along.
    restore();
    {
        testsupport::ErrorCapture errors;
        engine::WorkArea* s = nullptr;
        openWarm(errors, when, &s);
        ASSERT_TRUE(s);
        runWriter(n, "kill", change);
        expectSurvivorWholeOrRaising(s, errors, when + ", the survivor after the kill");
        changeKeys(s, change);
        expectSurvivorWholeOrRaising(s, errors, when + ", the survivor after its changes");
        engine::closeAll();
    }
    EXPECT_TRUE(readAll(at("w.ntx")) == coldBag && readAll(at("w.dbf")) == coldTable)
        << when.toStdString() << ": the survivor's cached pages made its changes differ from a cold survivor's";
    bool raised = false;
    expectWholeOrRaising(when + ", a fresh look after the survivor's changes", &raised);
}

INSTANTIATE_TEST_SUITE_P(Changes, SurvivorTest,
                         ::testing::Combine(::testing::Values("append splitting a leaf", "key change across pages",
                                                              "deletion that merges", "deletion that borrows"),
                                            ::testing::Range(1, kLastPoint + 1), ::testing::Values(0)),
                         pointName);

// A write refused and the writer living on: it writes back what it had
// written, so that, while it still holds its record, every other process
// finds every order whole, not raising.
class RefusedWriteTest : public WriteOrderTest, public ::testing::WithParamInterface<Point> {};

TEST_P(RefusedWriteTest, AWriterRefusedOnceLeavesEveryOrderWhole) {
    const QStringList change = prepare(sweepCase(std::get<0>(GetParam())), "r");
    ASSERT_FALSE(change.isEmpty()) << "no table on which the change does what it is meant to";
    const int n = std::get<1>(GetParam());
    const QString when = QString("write %1 refused").arg(n);
    restore();
    testsupport::HelperProcess writer(QStringLiteral(ENGINE_HELPER),
                                      QStringList{"sweep", at("w.dbf"), at("w.ntx"), QString::number(n), "once"} + change);
    const QString said = writer.line();
    ASSERT_TRUE(said.startsWith("DONE") || said.startsWith("FAILED")) << said.toStdString();
    EXPECT_TRUE(!said.endsWith("REACHED") || n < kLastPoint) << "the change has writes past the sweep";
    if (!said.endsWith("REACHED")) return;
    bool raised = false;
    expectWholeOrRaising(when, &raised);
    EXPECT_FALSE(raised) << when.toStdString() << ": the refused writer left an order raising";
    writer.finish();
}

INSTANTIATE_TEST_SUITE_P(Changes, RefusedWriteTest,
                         ::testing::Combine(::testing::Values("append splitting a leaf",
                                                              "append splitting up to the root",
                                                              "key change across pages", "deletion that merges",
                                                              "deletion that borrows"),
                                            ::testing::Range(1, kLastPoint + 1), ::testing::Values(0)),
                         pointName);

// A write refused, then the writer killed at a later write (its write back,
// a roll-back, a second try): every order whole or raising, never short in
// silence.
class RefusedThenKilledTest : public WriteOrderTest, public ::testing::WithParamInterface<Point> {};

TEST_P(RefusedThenKilledTest, EveryOrderWholeOrRaising) {
    const QStringList change = prepare(sweepCase(std::get<0>(GetParam())), "k");
    ASSERT_FALSE(change.isEmpty()) << "no table on which the change does what it is meant to";
    const int n = std::get<1>(GetParam());
    bool killed = true;
    for (int m = n + std::get<2>(GetParam()); m <= n + 60 && killed; m += 2) {
        const QString when = QString("write %1 refused, killed at write %2").arg(n).arg(m);
        SCOPED_TRACE(when.toStdString());
        restore();
        const QString said = runWriter(n, QString("once:%1").arg(m), change);
        if (m - n <= 2 && !said.endsWith("REACHED") && said != "KILLED") return;  // past the change
        killed = said == "KILLED";
        bool raised = false;
        expectWholeOrRaising(when, &raised);
    }
    EXPECT_LT(n, kLastPoint) << "the change has writes past the sweep";
    EXPECT_FALSE(killed) << "the writer never ran to its end";
}

INSTANTIATE_TEST_SUITE_P(Changes, RefusedThenKilledTest,
                         ::testing::Combine(::testing::Values("append splitting a leaf",
                                                              "append splitting up to the root",
                                                              "key change across pages"),
                                            ::testing::Range(1, kLastPoint + 1), ::testing::Values(1, 2)),
                         pointName);

// A write refused and the first write back refused too, after which the
// disk works again (a flaky disk or share), the writer living on with its
// record locked: every other process, one that had the table open with its
// pages cached all along and one that opens it afresh, finds every order
// whole or raising and every live record by each of its keys, or the order
// raises; never a walk short or a seek missing in silence. So after the
// writer ended.
class RefusedTwiceTest : public WriteOrderTest, public ::testing::WithParamInterface<Point> {
protected:
    void expectFreshLook(const QString& when) {
        testsupport::ErrorCapture errors;
        ASSERT_TRUE(engine::open(true, at("w"), "f", true)) << engine::lastError().toStdString();
        ASSERT_TRUE(engine::area("f")->addBag(at("w"))) << engine::lastError().toStdString();
        expectFoundOrRaising(engine::area("f"), errors, when, {"name", "seq", "tag"});
        engine::closeAll();
    }
};

TEST_P(RefusedTwiceTest, NoWalkShortAndNoSeekMissingInSilence) {
    const QStringList change = prepare(sweepCase(std::get<0>(GetParam())), "t");
    ASSERT_FALSE(change.isEmpty()) << "no table on which the change does what it is meant to";
    const int n = std::get<1>(GetParam());
    const QString when = QString("writes %1 and %2 refused").arg(n).arg(n + 1);
    restore();
    engine::dropKept();
    {
        testsupport::ErrorCapture errors;
        engine::WorkArea* s = nullptr;
        openWarm(errors, when, &s);
        ASSERT_TRUE(s);
        testsupport::HelperProcess writer(
            QStringLiteral(ENGINE_HELPER),
            QStringList{"sweep", at("w.dbf"), at("w.ntx"), QString::number(n), "twice"} + change);
        const QString said = writer.line();
        ASSERT_TRUE(said.startsWith("DONE") || said.startsWith("FAILED")) << said.toStdString();
        EXPECT_TRUE(!said.endsWith("REACHED") || n < kLastPoint) << "the change has writes past the sweep";
        if (!said.endsWith("REACHED")) return;
        expectFoundOrRaising(s, errors, when + ", a reader with its pages cached", {"name", "seq", "tag"});
        engine::closeAll();
        engine::dropKept();
        expectFreshLook(when + ", a fresh reader");
        writer.finish();
        EXPECT_EQ(writer.exitCode(), 0);
    }
    engine::dropKept();
    expectFreshLook(when + ", after the writer ended");
}

INSTANTIATE_TEST_SUITE_P(Changes, RefusedTwiceTest,
                         ::testing::Combine(::testing::Values("key change across pages",
                                                              "key change from the first leaf to the last",
                                                              "append splitting a leaf", "deletion that merges"),
                                            ::testing::Range(1, kLastPoint + 1), ::testing::Values(0)),
                         pointName);

// A change of every key of a record whose orders are each in a bag of its
// own, with a write and the next refused at each of its writes in turn: a
// work area that opens the table while the writer holds its record finds
// every order whole or raising and every live record by each of its keys,
// whichever bag was refused (those before it gave their old entries up).
// BYNAME, whose pages are half full (a removal merges or borrows), comes last.
TEST_F(WriteOrderTest, AKeyChangeAcrossBagsRefusedTwiceLeavesNoRecordWithoutItsEntries) {
    m_folder = path("bags");
    ASSERT_TRUE(QDir().mkpath(m_folder));
    ASSERT_TRUE(engine::create(at("w"), {{"seq", 'N', 8, 0}, {"name", 'C', 100, 0}, {"tag", 'C', 60, 0}}));
    ASSERT_TRUE(engine::open(true, at("w"), "w", false));
    engine::WorkArea* a = engine::area("w");
    QStringList files{"w.dbf"};
    for (const auto& o : kOrders) {
        ASSERT_TRUE(a->setOrderCondition(o.condition));
        ASSERT_TRUE(a->createOrder(at(o.name), o.name, o.key));
        files << o.name + ".ntx";
        for (int i = 1; o.name == "BYNAME" && i <= 60; ++i) {
            ASSERT_TRUE(a->append());
            ASSERT_TRUE(a->put("seq", Value(int64_t(i))));
            ASSERT_TRUE(a->put("name", Value(nameOf(i))));
            ASSERT_TRUE(a->put("tag", Value(tagOf(i))));
        }
    }
    engine::closeAll();
    std::vector<QByteArray> saved;
    for (const QString& f : files) saved.push_back(readAll(at(f)));
    const auto openWithBags = [&](const char* alias) {
        engine::WorkArea* w = engine::open(true, at("w"), alias, true) ? engine::area(alias) : nullptr;
        for (const char* bag : {"BYSEQ", "BYTAG", "BYNAME"})
            if (w && !w->addBag(at(bag))) w = nullptr;
        return w;
    };
    bool reached = true;
    for (int n = 1; reached; ++n) {
        const QString when = QString("writes %1 and %2 refused").arg(n).arg(n + 1);
        SCOPED_TRACE(when.toStdString());
        for (int i = 0; i < files.size(); ++i) writeAll(at(files[i]), saved[size_t(i)]);
        std::unique_ptr<testsupport::KillingFileSystem> fs(testsupport::KillingFileSystem::once(n, 0, 2));
        testsupport::ErrorCapture errors;
        InstalledFileSystem installed(fs.get());
        engine::WorkArea* w = openWithBags("w");
        ASSERT_TRUE(w) << engine::lastError().toStdString();
        ASSERT_TRUE(w->goTo(3) && w->lockRecord(3));
        w->put("name", Value(nameOf(61)));
        w->put("seq", Value(int64_t(-3)));
        w->put("tag", Value(QString("U000003")));
        const bool done = w->commit();
        reached = fs->reached();
        EXPECT_EQ(done, !reached);
        engine::WorkArea* r = openWithBags("r");
        ASSERT_TRUE(r) << engine::lastError().toStdString();
        expectFoundOrRaising(r, errors, when, {"name", "seq", "tag"});
    }
}

// The test file system that refuses writes from the n-th: "once" refuses
// that many and no more, and a later failure of the real file is told by
// its own errno, not the one the refusal gave.
TEST_F(WriteOrderTest, TheFileSystemRefusingOnceRefusesThatManyWritesAlone) {
    struct Case {
        int n, refused;
        std::vector<bool> written;  // writes 1..6
    };
    const Case cases[] = {{2, 1, {true, false, true, true, true, true}},
                          {3, 2, {true, true, false, false, true, true}},
                          {5, 2, {true, true, true, true, false, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("from write %1, %2 refused").arg(c.n).arg(c.refused).toStdString());
        std::unique_ptr<testsupport::KillingFileSystem> fs(testsupport::KillingFileSystem::once(c.n, 0, c.refused));
        int err = 0;
        std::unique_ptr<engine::File> f = fs->createNew(path(QString("f%1-%2").arg(c.n).arg(c.refused)), &err);
        ASSERT_TRUE(f) << err;
        std::vector<bool> written;
        for (int i = 0; i < 6; ++i) written.push_back(f->writeAt(i * 4, "abcd", 4));
        EXPECT_EQ(written, c.written);
        EXPECT_FALSE(f->truncate(-1));
        EXPECT_EQ(f->lastErrno(), EINVAL);
    }
}

// A key change refused at each of its writes in turn, in this process: its
// bag's index lock is let go once, at the end, never between the refusal
// and the change's roll-back (a reader let in there would meet the entries
// of a change the writer is about to take back, and raise).
TEST_F(WriteOrderTest, ARefusedKeyChangeHoldsItsIndexLockUntilItIsTakenBack) {
    const QStringList change = prepare(sweepCase("key change across pages"), "l");
    ASSERT_FALSE(change.isEmpty()) << "no table on which the change does what it is meant to";
    bool reached = true;
    for (int n = 1; reached; ++n) {
        SCOPED_TRACE(QString("write %1 refused").arg(n).toStdString());
        restore();
        std::unique_ptr<testsupport::KillingFileSystem> fs(testsupport::KillingFileSystem::once(n, 0));
        int unlocks = 0;
        fs->onUnlock = [&unlocks](int64_t at) { unlocks += at == engine::kIndexLockByte ? 1 : 0; };
        {
            testsupport::ErrorCapture errors;
            InstalledFileSystem installed(fs.get());
            ASSERT_TRUE(engine::open(true, at("w"), "w", true)) << engine::lastError().toStdString();
            engine::WorkArea* a = engine::area("w");
            ASSERT_TRUE(a->addBag(at("w")));
            const int64_t r = change[1].toLongLong();
            ASSERT_TRUE(a->goTo(r) && a->lockRecord(r));
            ASSERT_TRUE(a->put(change[0], Value(change[2])));
            unlocks = 0;
            const bool done = a->commit();
            reached = fs->reached();
            EXPECT_EQ(done, !reached);
            EXPECT_EQ(unlocks, 1) << "the index lock let go while the change was taken back";
        }
        bool raised = false;
        expectWholeOrRaising(QString("write %1 refused").arg(n), &raised);
        EXPECT_FALSE(raised);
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
    const QString said = runWriter(k.kill, "kill", {"name", QString::number(k.record), k.to});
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
