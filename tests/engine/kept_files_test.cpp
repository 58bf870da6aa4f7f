// What the engine keeps of a closed table for its next open in this process
// behaves as if it were closed: a forked child releases nothing of its
// parent's, a process ending with tables open ends soundly, a kept file
// another process replaced or removed is let go (also where the folder's
// time alone tells, and on a network file system, where it cannot), and a
// kept bag holds no pages.
#include "engine_test_support.h"

#include "platform/engine/kept_pool.h"
#include "tests/support/error_capture.h"
#include "tests/support/helper_process.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace enginetest;

namespace {

// A network file system as another machine's changes look from here: the
// folder's change time comes from a cache that has not caught up (a settled
// time long past, whatever happens to the names).
class LaggingFileSystem : public engine::FileSystem {
public:
    std::unique_ptr<engine::File> open(const QString& p, bool readOnly, int* err) override {
        return real().open(p, readOnly, err);
    }
    std::unique_ptr<engine::File> createNew(const QString& p, int* err) override { return real().createNew(p, err); }
    bool exists(const QString& p) override { return real().exists(p); }
    bool remove(const QString& p) override { return real().remove(p); }
    bool rename(const QString& a, const QString& b) override { return real().rename(a, b); }
    bool link(const QString& a, const QString& b) override { return real().link(a, b); }
    bool syncDir(const QString& p) override { return real().syncDir(p); }
    int64_t changeTime(const QString& p, engine::FileId* id) override {
        real().changeTime(p, id);
        return m_frozen;
    }
    bool isLink(const QString& p) override { return real().isLink(p); }
    bool local(const QString&) override { return false; }

private:
    static engine::FileSystem& real() { return engine::posixFileSystem(); }
    const int64_t m_frozen = (QDateTime::currentMSecsSinceEpoch() - 10000) * 1000000;
};

class KeptFilesTest : public EngineTest {
protected:
    // The table <name> (seq N 8) in `folder` with `records` records and the
    // order BYSEQ in <name>.ntx, closed.
    void orderedTable(const QString& folder, const QString& name, int records) {
        const QString table = folder + "/" + name;
        ASSERT_TRUE(engine::create(table + ".dbf", {{"seq", 'N', 8, 0}}));
        ASSERT_TRUE(engine::open(true, table + ".dbf", name, false));
        engine::WorkArea* a = engine::area(name);
        for (int i = 1; i <= records; ++i) add(a, i);
        ASSERT_TRUE(a->createOrder(table + ".ntx", "BYSEQ", "seq")) << engine::lastError().toStdString();
        ASSERT_TRUE(engine::close(a->number()));
    }
    // Opened shared with its bag, answering the area.
    static engine::WorkArea* openShared(const QString& folder, const QString& name) {
        if (!engine::open(true, folder + "/" + name + ".dbf", name, true)) return nullptr;
        engine::WorkArea* a = engine::area(name);
        return a->addBag(folder + "/" + name + ".ntx") ? a : nullptr;
    }
    // Files of the folder this process has open that no name stands for any more.
    static QStringList goneFilesOpen(const QString& folder) {
        QStringList gone;
        for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System)) {
            const QString target = fd.symLinkTarget();
            if (target.startsWith(folder + "/") && target.endsWith(" (deleted)")) gone << target;
        }
        return gone;
    }
    // The seq of a record as the file holds it.
    static int64_t seqOnDisk(const QString& table, int64_t recno) {
        if (!engine::open(true, table, "look", true)) return -1;
        engine::WorkArea* a = engine::area("look");
        const int64_t seq = a->goTo(recno) ? a->get("seq").toInt() : -1;
        engine::close(a->number());
        return seq;
    }

public:
    // The cases. Another process holds `hold` on t (record 2's lock with a change of it
    // pending, the append lock, or shared use) while a child forked from it
    // closes the table or just exits: a third process (this one) is still
    // refused, and the pending change is the parent's to write.
    void forkedChild(const QString& folder, const char* hold, const char* childDoes) {
        orderedTable(folder, "t", 5);
        const QString table = folder + "/t.dbf";
        testsupport::HelperProcess parent(ENGINE_HELPER, {"forked", table, hold, childDoes});
        ASSERT_EQ(parent.line(), "HELD");
        testsupport::ErrorCapture errors;  // refusals are answers here
        engine::setLockWaitMs(100, 5000);
        const QString h(hold);
        ASSERT_TRUE(engine::open(true, table, "s", true));
        engine::WorkArea* s = engine::area("s");
        if (h == "record") {
            EXPECT_FALSE(s->lockRecord(2)) << "the parent still holds the record";
            EXPECT_EQ(seqOnDisk(table, 2), 2) << "the child wrote the parent's change";
        }
        if (h == "append") {
            EXPECT_FALSE(s->takeAppendLock()) << "the parent still holds the append lock";
        }
        engine::closeAll();
        EXPECT_FALSE(engine::open(true, table, "x", false)) << "the parent still uses the table";
        engine::closeAll();
        parent.finish();
        EXPECT_EQ(parent.exitCode(), 0);
        if (h == "record") {
            EXPECT_EQ(seqOnDisk(table, 2), 999) << "the parent's change, written as it ended";
        }
    }

    // A process closes one table and ends with another open and a change of
    // it pending: it exits with 0 and the change is on disk, in the table and
    // its order.
    void exitWithATableOpen(const QString& folder) {
        orderedTable(folder, "a", 3);
        orderedTable(folder, "b", 3);
        testsupport::HelperProcess other(
            ENGINE_HELPER, {"exitwith", folder + "/a.dbf", folder + "/a.ntx", folder + "/b.dbf", folder + "/b.ntx"});
        ASSERT_EQ(other.line(), "CHANGED");
        other.finish();
        EXPECT_EQ(other.exitCode(), 0);
        engine::WorkArea* b = openShared(folder, "b");
        ASSERT_TRUE(b) << engine::lastError().toStdString();
        EXPECT_TRUE(b->seek(Value(777)));
        EXPECT_EQ(b->recno(), 1);
        EXPECT_FALSE(b->seek(Value(1)));
    }

    // Another process packs g (a new table and bag renamed into place) or
    // drops it after g was closed here: the kept files are let go at this
    // process's next open (after a pack) or close (after a drop) of any
    // table, and g opens as it now is; also when the folder's change time
    // has settled by then (`settle`), so that the time alone tells.
    void replacedElsewhere(const QString& folder, bool pack, bool settle = false) {
        orderedTable(folder, "g", 10);
        orderedTable(folder, "o", 1);
        engine::WorkArea* o = pack ? nullptr : openShared(folder, "o");
        engine::WorkArea* g = openShared(folder, "g");
        ASSERT_TRUE(g) << engine::lastError().toStdString();
        ASSERT_TRUE(g->seek(Value(5)));
        ASSERT_TRUE(g->lockRecord(g->recno()) && g->deleteRecord());
        ASSERT_TRUE(engine::close(g->number()));
        {
            testsupport::HelperProcess other(ENGINE_HELPER,
                                             pack ? QStringList{"pack", folder + "/g.dbf", folder + "/g.ntx", "1000000"}
                                                  : QStringList{"drop", folder + "/g.dbf"});
            ASSERT_EQ(other.line(), "DONE");
        }
        if (settle) QThread::msleep(150);
        EXPECT_FALSE(goneFilesOpen(folder).isEmpty()) << "kept until the next open or close";
        if (pack) {
            ASSERT_TRUE(openShared(folder, "o"));
        } else {
            ASSERT_TRUE(o);
            ASSERT_TRUE(engine::close(o->number()));
        }
        EXPECT_EQ(goneFilesOpen(folder).join(", ").toStdString(), "");
        engine::closeAll();
        if (!pack) return;
        g = openShared(folder, "g");
        ASSERT_TRUE(g) << engine::lastError().toStdString();
        EXPECT_EQ(g->lastRec(), 9);
        EXPECT_FALSE(g->seek(Value(5)));
        EXPECT_TRUE(g->seek(Value(6)));
    }

    // Another program moves n's table and bag aside and puts m's in their
    // place, or writes m's two-order bag over n's in place (the same file),
    // while n's are kept here: the next open of n has what the names stand
    // for now. `settle`: after the folder's change time has settled.
    void changedInPlaceOrMovedAside(const QString& folder, bool inPlace, bool settle) {
        orderedTable(folder, "n", 5);
        orderedTable(folder, "m", 3);
        ASSERT_TRUE(engine::open(true, folder + "/m.dbf", "m", false));
        engine::WorkArea* m = engine::area("m");
        ASSERT_TRUE(m->addBag(folder + "/m.ntx") && m->createOrder(folder + "/m.ntx", "BYSEQ2", "seq"));
        engine::closeAll();
        QThread::msleep(150);  // n's names are verified at a settled time of the folder
        engine::WorkArea* n = openShared(folder, "n");
        ASSERT_TRUE(n) << engine::lastError().toStdString();
        ASSERT_TRUE(n->seek(Value(3)));
        ASSERT_TRUE(engine::close(n->number()));
        if (inPlace) {
            QFile bag(folder + "/n.ntx");
            ASSERT_TRUE(bag.open(QIODevice::ReadWrite));
            ASSERT_TRUE(bag.write(readAll(folder + "/m.ntx")) > 0);
        } else {
            for (const char* ext : {".dbf", ".ntx"}) {
                ASSERT_TRUE(QFile::rename(folder + "/n" + ext, folder + "/aside" + ext));
                ASSERT_TRUE(QFile::rename(folder + "/m" + ext, folder + "/n" + ext));
            }
        }
        if (settle) QThread::msleep(150);
        n = openShared(folder, "n");
        ASSERT_TRUE(n) << engine::lastError().toStdString();
        EXPECT_EQ(n->lastRec(), inPlace ? 5 : 3);
        EXPECT_EQ(n->orderInfo(engine::OrderInfoItem::Count), Value(2));
        n->setFocus(Value("BYSEQ2"));
        EXPECT_EQ(n->focus(), "BYSEQ2");
        EXPECT_TRUE(n->seek(Value(2)));
        EXPECT_EQ(n->recno(), 2);
    }

    // Another program moves n's table and bag aside, with nothing in their
    // place, while they are kept here (the folder settled before and after):
    // the names answer as missing and n does not open.
    void movedAside(const QString& folder) {
        orderedTable(folder, "n", 5);
        QThread::msleep(150);
        engine::WorkArea* n = openShared(folder, "n");
        ASSERT_TRUE(n) << engine::lastError().toStdString();
        ASSERT_TRUE(engine::close(n->number()));
        const std::vector<QString> names{folder + "/n.dbf", folder + "/n.ntx"};
        EXPECT_TRUE(engine::filesExist(names));
        for (const char* ext : {".dbf", ".ntx"}) ASSERT_TRUE(QFile::rename(folder + "/n" + ext, folder + "/aside" + ext));
        QThread::msleep(150);
        EXPECT_FALSE(engine::filesExist(names));
        EXPECT_FALSE(engine::filesExist({names[1]}));
        EXPECT_FALSE(openShared(folder, "n"));
    }

    // On a network file system (whose folder times may lag) the names of
    // kept files are asked at every open: n replaced by m there is seen.
    void replacedOverTheNetwork(const QString& folder) {
        LaggingFileSystem lagging;
        InstalledFileSystem installed(&lagging);
        orderedTable(folder, "n", 5);
        orderedTable(folder, "m", 3);
        engine::WorkArea* n = openShared(folder, "n");
        ASSERT_TRUE(n) << engine::lastError().toStdString();
        ASSERT_TRUE(engine::close(n->number()));
        for (const char* ext : {".dbf", ".ntx"}) {
            ASSERT_TRUE(QFile::rename(folder + "/n" + ext, folder + "/aside" + ext));
            ASSERT_TRUE(QFile::rename(folder + "/m" + ext, folder + "/n" + ext));
        }
        EXPECT_TRUE(engine::filesExist({folder + "/n.dbf", folder + "/n.ntx"}));
        n = openShared(folder, "n");
        ASSERT_TRUE(n) << engine::lastError().toStdString();
        EXPECT_EQ(n->lastRec(), 3);
        EXPECT_TRUE(n->seek(Value(3)));
        EXPECT_EQ(n->recno(), 3);
    }

    // s opened by a relative name in d1, closed, the working folder changed
    // to d2, and s opened again: d2's s (3 records), though the last names of
    // both folders were written in one tick (their times the same).
    void relativeNameInAnotherFolder(const QString& folder) {
        const QString d1 = folder + "/d1", d2 = folder + "/d2";
        ASSERT_TRUE(QDir().mkpath(d1) && QDir().mkpath(d2));
        orderedTable(d1, "x", 5);
        orderedTable(d2, "x", 3);
        auto changeTime = [](const QString& dir) {
            struct stat st;
            return ::stat(dir.toLocal8Bit().constData(), &st) == 0
                       ? int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec
                       : -1;
        };
        bool oneTick = false;
        for (int i = 0; i < 50 && !oneTick; ++i) {
            const QString from = i % 2 ? "/s" : "/x", to = i % 2 ? "/x" : "/s";
            for (const char* ext : {".dbf", ".ntx"})
                for (const QString& d : {d1, d2}) ASSERT_TRUE(QFile::rename(d + from + ext, d + to + ext));
            oneTick = to == "/s" && changeTime(d1) == changeTime(d2);
        }
        ASSERT_TRUE(oneTick) << "the two folders were never written in one tick";
        QThread::msleep(150);  // settled: the names are verified at that time
        const QString home = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(d1));
        auto openRelative = [] {
            return engine::open(true, "s", "s", true) && engine::area("s")->addBag("s.ntx") ? engine::area("s")
                                                                                              : nullptr;
        };
        engine::WorkArea* s = openRelative();
        EXPECT_TRUE(s && s->lastRec() == 5);
        engine::closeAll();
        ASSERT_TRUE(QDir::setCurrent(d2));
        s = openRelative();
        EXPECT_TRUE(s) << engine::lastError().toStdString();
        if (s) {
            EXPECT_EQ(s->lastRec(), 3) << "the first folder's table";
            EXPECT_FALSE(s->seek(Value(5))) << "the first folder's bag";
        }
        engine::closeAll();
        ASSERT_TRUE(QDir::setCurrent(home));
    }

    // d2/t.dbf and d2/t.ntx are links to d1's; t is opened through them and
    // closed, and another process packs d1's t (new files renamed into
    // place): t opened through the links again is the packed one, what is
    // appended there is seen through d1's names, and once another process
    // drops d1/t.dbf the link's name is missing.
    void linkReplacedElsewhere(const QString& folder) {
        const QString d1 = folder + "/d1", d2 = folder + "/d2";
        ASSERT_TRUE(QDir().mkpath(d1) && QDir().mkpath(d2));
        orderedTable(d1, "t", 10);
        for (const char* ext : {".dbf", ".ntx"}) ASSERT_TRUE(QFile::link(d1 + "/t" + ext, d2 + "/t" + ext));
        QThread::msleep(150);  // settled: the names are verified at that time
        engine::WorkArea* t = openShared(d2, "t");
        ASSERT_TRUE(t) << engine::lastError().toStdString();
        ASSERT_TRUE(t->seek(Value(5)));
        ASSERT_TRUE(t->lockRecord(t->recno()) && t->deleteRecord());
        ASSERT_TRUE(engine::close(t->number()));
        {
            testsupport::HelperProcess other(ENGINE_HELPER, {"pack", d1 + "/t.dbf", d1 + "/t.ntx", "1000000"});
            ASSERT_EQ(other.line(), "DONE");
        }
        t = openShared(d2, "t");
        ASSERT_TRUE(t) << engine::lastError().toStdString();
        EXPECT_EQ(t->lastRec(), 9) << "the table as it was before the pack";
        EXPECT_FALSE(t->seek(Value(5)));
        ASSERT_TRUE(t->append());
        ASSERT_TRUE(t->put("seq", Value(11)));
        ASSERT_TRUE(engine::close(t->number()));
        {
            testsupport::HelperProcess other(ENGINE_HELPER, {"look", d1 + "/t.dbf", d1 + "/t.ntx"});
            ASSERT_EQ(other.line(), "READY");
            other.send("look");
            EXPECT_TRUE(other.line().startsWith("SEEN count=10 walked=10 ")) << "the append went elsewhere";
            other.finish();
        }
        EXPECT_TRUE(engine::filesExist({d2 + "/t.dbf", d2 + "/t.ntx"}));
        {
            testsupport::HelperProcess other(ENGINE_HELPER, {"drop", d1 + "/t.dbf"});
            ASSERT_EQ(other.line(), "DONE");
        }
        EXPECT_FALSE(engine::filesExist({d2 + "/t.dbf", d2 + "/t.ntx"})) << "a removed table said to exist";
        EXPECT_FALSE(openShared(d2, "t"));
    }

    // A bag whose every page was read is kept at its close without them.
    void keptBagHoldsNoPages(const QString& folder) {
        engine::dropKept();  // the other cases' bags
        orderedTable(folder, "k", 20000);
        engine::WorkArea* k = openShared(folder, "k");
        ASSERT_TRUE(k) << engine::lastError().toStdString();
        EXPECT_EQ(walk(k).size(), 20000u);
        ASSERT_TRUE(engine::close(k->number()));
        const engine::KeptBagsHeld held = engine::keptBagsHeld();
        EXPECT_EQ(held.bags, 2) << "the bag as built (exclusive use) and as walked (shared)";
        EXPECT_EQ(held.pageBytes, 0u);
        k = openShared(folder, "k");
        ASSERT_TRUE(k);
        EXPECT_TRUE(k->seek(Value(12345)));
        EXPECT_EQ(k->recno(), 12345);
    }
};

TEST_F(KeptFilesTest, WhatIsKeptBehavesAsIfClosed) {
    struct Case {
        const char* what;
        std::function<void(KeptFilesTest*, const QString&)> run;
    };
    auto forked = [](const char* hold, const char* childDoes) {
        return [=](KeptFilesTest* t, const QString& folder) { t->forkedChild(folder, hold, childDoes); };
    };
    const Case cases[] = {
        {"a forked child closes while the parent holds a record lock", forked("record", "close")},
        {"a forked child exits while the parent holds a record lock", forked("record", "exit")},
        {"a forked child closes while the parent holds the append lock", forked("append", "close")},
        {"a forked child exits while the parent holds the append lock", forked("append", "exit")},
        {"a forked child closes while the parent uses the table", forked("use", "close")},
        {"a forked child exits while the parent uses the table", forked("use", "exit")},
        {"a process ends with one table closed and another open with a change",
         [](KeptFilesTest* t, const QString& folder) { t->exitWithATableOpen(folder); }},
        {"a table packed elsewhere",
         [](KeptFilesTest* t, const QString& folder) { t->replacedElsewhere(folder, true); }},
        {"a table dropped elsewhere",
         [](KeptFilesTest* t, const QString& folder) { t->replacedElsewhere(folder, false); }},
        {"a table packed elsewhere, opened here once the folder settled",
         [](KeptFilesTest* t, const QString& folder) { t->replacedElsewhere(folder, true, true); }},
        {"a table dropped elsewhere, closed here once the folder settled",
         [](KeptFilesTest* t, const QString& folder) { t->replacedElsewhere(folder, false, true); }},
        {"a kept table and bag moved aside and replaced elsewhere",
         [](KeptFilesTest* t, const QString& folder) { t->changedInPlaceOrMovedAside(folder, false, false); }},
        {"a kept table and bag moved aside and replaced elsewhere, opened here once the folder settled",
         [](KeptFilesTest* t, const QString& folder) { t->changedInPlaceOrMovedAside(folder, false, true); }},
        {"a kept bag given another order in place elsewhere",
         [](KeptFilesTest* t, const QString& folder) { t->changedInPlaceOrMovedAside(folder, true, true); }},
        {"a kept table and bag moved aside elsewhere, nothing in their place",
         [](KeptFilesTest* t, const QString& folder) { t->movedAside(folder); }},
        {"a kept table replaced elsewhere on a network file system",
         [](KeptFilesTest* t, const QString& folder) { t->replacedOverTheNetwork(folder); }},
        {"a bag read whole", [](KeptFilesTest* t, const QString& folder) { t->keptBagHoldsNoPages(folder); }},
        {"a table opened by a relative name, then by the same name in another folder written in the same tick",
         [](KeptFilesTest* t, const QString& folder) { t->relativeNameInAnotherFolder(folder); }},
        {"a table opened through links, replaced and then dropped elsewhere",
         [](KeptFilesTest* t, const QString& folder) { t->linkReplacedElsewhere(folder); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = path(QString::number(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        c.run(this, QFileInfo(folder).canonicalFilePath());
        engine::closeAll();
        engine::setLockWaitMs(300, 5000);
    }
}

}  // namespace
