// A file system for helper processes that passes everything to the real
// one and kills the process, as kill -9 would, when its n-th write (a write,
// a cut or a rename) is about to happen; with kill false it refuses that
// write and every later one instead (EIO). Made with once(), it refuses the
// n-th write alone (or that many writes from it), and kills the process at a
// later write when told which.
// Install it with engine::setFileSystem before the files are opened, so
// that their writes count too.
#pragma once

#include "platform/engine/file_io.h"

#include <QString>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>

namespace testsupport {

class KillingFileSystem : public engine::FileSystem {
public:
    explicit KillingFileSystem(long long n, bool kill = true) : m_left(n), m_kill(kill) {}
    // Refuses the n-th write only (with refused 2, the one after it too);
    // kills at write killAt (0: never).
    static KillingFileSystem* once(long long n, long long killAt, long long refused = 1) {
        auto* fs = new KillingFileSystem(n, false);
        fs->m_once = true;
        fs->m_killAt = killAt;
        fs->m_refused = refused;
        return fs;
    }
    std::unique_ptr<engine::File> open(const QString& p, bool readOnly, int* err) override {
        auto f = real().open(p, readOnly, err);
        return f ? std::make_unique<KillingFile>(std::move(f), this) : nullptr;
    }
    std::unique_ptr<engine::File> createNew(const QString& p, int* err) override {
        auto f = real().createNew(p, err);
        return f ? std::make_unique<KillingFile>(std::move(f), this) : nullptr;
    }
    bool exists(const QString& p) override { return real().exists(p); }
    bool remove(const QString& p) override { return real().remove(p); }
    bool rename(const QString& a, const QString& b) override { return countdown() && real().rename(a, b); }
    bool link(const QString& a, const QString& b) override { return real().link(a, b); }
    bool syncDir(const QString& p) override { return real().syncDir(p); }
    int64_t changeTime(const QString& p, engine::FileId* id) override { return real().changeTime(p, id); }
    bool isLink(const QString& p) override { return real().isLink(p); }

    bool countdown() {
        ++m_done;
        if (m_killAt > 0 && m_done >= m_killAt) std::raise(SIGKILL);
        if (--m_left > 0) return true;
        if (m_once && m_left <= -m_refused) return true;
        m_reached = true;
        if (m_kill) std::raise(SIGKILL);
        return false;
    }

    // Whether the n-th write came (and was refused or killed).
    bool reached() const { return m_reached; }
    // Called with the first byte of each unlock (for tests in one process).
    std::function<void(int64_t)> onUnlock;

private:
    static engine::FileSystem& real() { return engine::posixFileSystem(); }
    class KillingFile : public engine::File {
    public:
        KillingFile(std::unique_ptr<engine::File> f, KillingFileSystem* fs) : m_f(std::move(f)), m_fs(fs) {}
        int64_t readAt(int64_t o, void* b, int64_t n) override { return m_f->readAt(o, b, n); }
        bool writeAt(int64_t o, const void* b, int64_t n) override {
            return allowed() && passed(m_f->writeAt(o, b, n));
        }
        int64_t size() override { return m_f->size(); }
        bool truncate(int64_t s) override { return allowed() && passed(m_f->truncate(s)); }
        bool sync() override { return passed(m_f->sync()); }
        bool tryLock(int64_t s, int64_t l, engine::LockKind k) override { return passed(m_f->tryLock(s, l, k)); }
        void unlock(int64_t s, int64_t l) override {
            if (m_fs->onUnlock) m_fs->onUnlock(s);
            m_f->unlock(s, l);
        }
        bool isAt(const QString& p) override { return m_f->isAt(p); }
        bool gone() override { return m_f->gone(); }
        // The errno of the last failed call: the one refused here, or a
        // later one of the real file.
        int lastErrno() const override { return m_errno ? m_errno : m_f->lastErrno(); }

    private:
        bool allowed() {
            if (m_fs->countdown()) return true;
            m_errno = EIO;
            return false;
        }
        bool passed(bool ok) {
            if (!ok) m_errno = 0;
            return ok;
        }
        std::unique_ptr<engine::File> m_f;
        KillingFileSystem* m_fs;
        int m_errno = 0;
    };
    long long m_left;
    bool m_kill;
    bool m_reached = false;
    bool m_once = false;
    long long m_refused = 1;  // with m_once: writes refused from the n-th
    long long m_killAt = 0;
    long long m_done = 0;  // writes come so far
};

}  // namespace testsupport
