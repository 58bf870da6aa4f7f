// Shared set-up of the engine tests: a fresh folder per test, fast commits,
// every work area closed afterwards, and small table helpers.
#pragma once

#include "platform/engine/dbf_engine.h"
#include "platform/engine/file_io.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Texts printed as text when a comparison fails (lists too).
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace enginetest {

using platform::Value;

// A whole file's bytes (empty when it cannot be read), and a file written anew.
inline QByteArray readAll(const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
inline void writeAll(const QString& p, const QByteArray& bytes) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Installs a file system for a scope: at its end every area is closed and
// the real file system is back, before the installed one goes.
class InstalledFileSystem {
public:
    explicit InstalledFileSystem(engine::FileSystem* fs) { engine::setFileSystem(fs); }
    ~InstalledFileSystem() {
        engine::closeAll();
        engine::setFileSystem(nullptr);
    }
    InstalledFileSystem(const InstalledFileSystem&) = delete;
    InstalledFileSystem& operator=(const InstalledFileSystem&) = delete;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::settings().durableCommit = false;
        platform::settings().deletedHidden = false;
        platform::setNetErr(false);
        engine::setLockWaitMs(300, 5000);
        engine::selectArea(1);
    }
    void TearDown() override {
        engine::closeAll();
        engine::selectArea(1);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // The moves table: seq N 8, name C 20, amount N 10 2, day D, ok L.
    static std::vector<engine::FieldDef> moveFields() {
        return {{"seq", 'N', 8, 0}, {"name", 'C', 20, 0}, {"amount", 'N', 10, 2}, {"day", 'D', 8, 0}, {"ok", 'L', 1, 0}};
    }
    // Creates the moves table and opens it (exclusive unless shared).
    engine::WorkArea* makeMoves(const QString& name = "moves", bool shared = false) {
        EXPECT_TRUE(engine::create(path(name), moveFields())) << engine::lastError().toStdString();
        EXPECT_TRUE(engine::open(true, path(name), name, shared)) << engine::lastError().toStdString();
        return engine::area(name);
    }
    // Appends a record with the given sequence and name; answers its number.
    static int64_t add(engine::WorkArea* a, int64_t seq, const QString& name = QString()) {
        EXPECT_TRUE(a->append());
        EXPECT_TRUE(a->put("seq", Value(seq)));
        if (!name.isNull()) {
            EXPECT_TRUE(a->put("name", Value(name)));
        }
        return a->recno();
    }
    // Record numbers in the focused order from the top.
    static std::vector<int64_t> walk(engine::WorkArea* a) {
        std::vector<int64_t> v;
        for (a->goTop(); !a->eof(); a->skip()) v.push_back(a->recno());
        return v;
    }

    QTemporaryDir dir;
};

}  // namespace enginetest
