/*
 * Tests the catalog from Q7NDBNEW: defaults copied from the run-time settings and program
 * directory at construction, setters that validate their argument, makeDir creating one directory
 * level and answering an errno code, and the single process-wide catalog from Q7NDBS. Tests that
 * change global settings restore them right after building the catalog.
 */
#include "q7ndbf/source/q7n-dbcatalog.h"

#include "platform/paths.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <thread>
#include <vector>

using platform::Number;
using platform::Value;

// The catalog copies the settings when built, so restoring them before the checks changes nothing.
// The program directory gains a trailing separator, and the delay starts at 3.
TEST(Q7nDbCatalog, StartsFromTheRunTimeSettings) {
    const QString saved = platform::settings().tableCodePage;
    platform::settings().tableCodePage = "ITWIN";
    platform::setProgramDir("/tmp/fondo-prog");
    auto cat = Q7NDBNEW();
    platform::setProgramDir(QString());
    platform::settings().tableCodePage = saved;

    EXPECT_EQ(cat->codePage(), "ITWIN");
    EXPECT_EQ(cat->delay(), Number(3));
    EXPECT_EQ(cat->path(), "/tmp/fondo-prog/");
    EXPECT_EQ(cat->rdd(), "DBFNTX");
    EXPECT_EQ(cat->name(), "");
    EXPECT_FALSE(cat->hasParent());
    EXPECT_EQ(cat->className(), "Q7N_DBCATALOG");
}

// Each case starts from a fresh catalog with path /data/ and delay 5. Delay accepts numbers from 0
// up to just below 86400 and keeps 5 for -1 or 86400, but no argument or a text sets it to 3. Path
// accepts any non-empty text as given, and code page and driver are upper-cased, with an unknown
// name keeping the previous one.
TEST(Q7nDbCatalog, SettersKeepTheOldValueWhenTheyRefuse) {
    auto cat = Q7NDBNEW();
    // The chained calls show that each setter returns the catalog; the cases below build their own
    // catalogs instead.
    cat->setPath("/data/").setDelay(5).setCodePage("ITWIN").setRdd("DBFNTX");

    struct Case {
        const char* what;
        std::function<void(q7n_dbcatalog&)> set;
        std::function<Value(const q7n_dbcatalog&)> get;
        Value expected;
    } cases[] = {
        {"delay 10", [](q7n_dbcatalog& c) { c.setDelay(10); }, [](auto& c) { return Value(c.delay()); }, 10},
        {"delay 0", [](q7n_dbcatalog& c) { c.setDelay(0); }, [](auto& c) { return Value(c.delay()); }, 0},
        {"delay 1.5", [](q7n_dbcatalog& c) { c.setDelay(1.5); }, [](auto& c) { return Value(c.delay()); }, 1.5},
        {"delay none", [](q7n_dbcatalog& c) { c.setDelay(); }, [](auto& c) { return Value(c.delay()); }, 3},
        {"delay text", [](q7n_dbcatalog& c) { c.setDelay("7"); }, [](auto& c) { return Value(c.delay()); }, 3},
        {"delay -1", [](q7n_dbcatalog& c) { c.setDelay(-1); }, [](auto& c) { return Value(c.delay()); }, 5},
        {"delay 86399.9", [](q7n_dbcatalog& c) { c.setDelay(86399.9); }, [](auto& c) { return Value(c.delay()); }, 86399.9},
        {"delay 86400", [](q7n_dbcatalog& c) { c.setDelay(86400); }, [](auto& c) { return Value(c.delay()); }, 5},
        {"path", [](q7n_dbcatalog& c) { c.setPath("rel/dir"); }, [](auto& c) { return Value(c.path()); }, "rel/dir"},
        {"path empty", [](q7n_dbcatalog& c) { c.setPath(""); }, [](auto& c) { return Value(c.path()); }, "/data/"},
        {"path number", [](q7n_dbcatalog& c) { c.setPath(1); }, [](auto& c) { return Value(c.path()); }, "/data/"},
        {"code page lower case", [](q7n_dbcatalog& c) { c.setCodePage("itwin"); }, [](auto& c) { return Value(c.codePage()); }, "ITWIN"},
        {"code page unknown", [](q7n_dbcatalog& c) { c.setCodePage("UTF8"); }, [](auto& c) { return Value(c.codePage()); }, "ITWIN"},
        {"code page none", [](q7n_dbcatalog& c) { c.setCodePage(Value()); }, [](auto& c) { return Value(c.codePage()); }, "ITWIN"},
        {"driver lower case", [](q7n_dbcatalog& c) { c.setRdd("dbfntx"); }, [](auto& c) { return Value(c.rdd()); }, "DBFNTX"},
        {"driver unknown", [](q7n_dbcatalog& c) { c.setRdd("DBFCDX"); }, [](auto& c) { return Value(c.rdd()); }, "DBFNTX"},
    };
    for (const Case& c : cases) {
        auto fresh = Q7NDBNEW();
        fresh->setPath("/data/").setDelay(5);
        c.set(*fresh);
        EXPECT_EQ(c.get(*fresh), c.expected) << c.what;
    }
}

// makeDir creates only the last folder of the path. It answers 0 on success or when the folder
// already exists, ENOENT when the parent is missing, and EEXIST when a plain file has that name.
TEST(Q7nDbCatalog, MakeDirCreatesOneLevel) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString base = tmp.path() + "/";
    QFile file(base + "plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        const char* what;
        QString path;
        int answer;
        bool dirAfter;
    } cases[] = {
        {"existing folder", base, 0, true},
        {"new folder", base + "data", 0, true},
        {"new folder with separator", base + "data2/", 0, true},
        {"existing folder again", base + "data", 0, true},
        {"missing parent", base + "no/such", ENOENT, false},
        {"a file in the way", base + "plain", EEXIST, false},
    };
    for (const Case& c : cases) {
        auto cat = Q7NDBNEW();
        cat->setPath(c.path);
        EXPECT_EQ(cat->makeDir(), c.answer) << c.what;
        EXPECT_EQ(QFileInfo(c.path).isDir(), c.dirAfter) << c.what;
    }
    // Only the two new folders exist afterwards, so the failing cases created nothing.
    EXPECT_EQ(QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"data", "data2"}));
}

// Eight threads ask for the process catalog at once, and all must get the same non-null instance,
// which later calls also return. Q7NDBNEW still builds a separate catalog.
TEST(Q7nDbCatalog, ProcessCatalogIsCreatedOnce) {
    std::vector<std::thread> threads;
    std::vector<q7n_dbcatalog*> seen(8, nullptr);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = Q7NDBS().get(); });
    for (auto& t : threads) t.join();
    const std::set<q7n_dbcatalog*> distinct(seen.begin(), seen.end());
    ASSERT_EQ(distinct.size(), 1u);
    EXPECT_NE(*distinct.begin(), nullptr);
    EXPECT_EQ(Q7NDBS().get(), *distinct.begin());
    EXPECT_NE(Q7NDBNEW().get(), Q7NDBS().get());
}
