// A file system for tests that passes everything to the real one and injects
// faults on request: writes refused to the files whose path ends with a
// given name, short writes after a number of writes, a full disk (ENOSPC;
// a cut gives space back), failed syncs, refused record and file locks, a disk that refuses writing or new
// files; it counts reads. Install it with engine::setFileSystem(&fs) and
// restore the real one with engine::setFileSystem(nullptr).
#pragma once

#include "platform/engine/dbf_file.h"
#include "platform/engine/file_io.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>

namespace testsupport {

class FaultyFileSystem : public engine::FileSystem {
public:
    QString refuseWritesTo;  // e.g. "raccolta.dbf"; empty: refuse nothing
    int writesLeft = -1;     // then every write is short (half reaches the file); -1: no limit
    // Bytes the files may still grow by, all together; a write that would
    // grow them further writes what fits and fails, as on a full disk.
    // -1: no limit.
    int64_t spaceLeft = -1;
    bool failSync = false;
    bool readOnlyDisk = false;  // opens for writing and new files refused (EACCES)
    QString refuseCreating;     // new files whose name starts with this refused, e.g. "movim.ntx"
    bool refuseLocks = false;  // every lock but the use lock is refused
    // "sync NAME", "rename NAME" and "syncdir" in the order they happened
    // (NAME: the file name, lower case), when keepLog is on.
    bool keepLog = false;
    QStringList log;
    // Called with the file name (lower case) before each sync of a file.
    std::function<void(const QString&)> onSync;
    // Called with the path after each file is opened.
    std::function<void(const QString&)> onOpen;
    // Called with the path before each new file is made.
    std::function<void(const QString&)> beforeCreate;
    // Called after each attempt at a use lock (a table's or a bag's), with
    // the file name (lower case), the kind asked for and whether it was had.
    std::function<void(const QString&, engine::LockKind, bool)> onUseLock;
    // Called before and after each attempt at any other lock (a record's,
    // an append lock), with the file name (lower case), the lock's first
    // byte and, after it, whether it was had.
    std::function<void(const QString&, int64_t)> beforeLock;
    std::function<void(const QString&, bool)> onLock;
    int64_t reads = 0;  // reads of every file opened through it

    std::unique_ptr<engine::File> open(const QString& p, bool readOnly, int* err) override {
        if (readOnlyDisk && !readOnly) return refuse(err);
        auto f = real().open(p, readOnly, err);
        if (f && onOpen) onOpen(p);
        return f ? std::make_unique<FaultyFile>(std::move(f), p, this) : nullptr;
    }
    std::unique_ptr<engine::File> createNew(const QString& p, int* err) override {
        if (readOnlyDisk || (!refuseCreating.isEmpty() && QFileInfo(p).fileName().startsWith(refuseCreating)))
            return refuse(err);
        if (beforeCreate) beforeCreate(p);
        auto f = real().createNew(p, err);
        return f ? std::make_unique<FaultyFile>(std::move(f), p, this) : nullptr;
    }
    bool exists(const QString& p) override { return real().exists(p); }
    bool remove(const QString& p) override { return real().remove(p); }
    bool rename(const QString& a, const QString& b) override {
        note("rename", a);
        return real().rename(a, b);
    }
    bool link(const QString& a, const QString& b) override { return real().link(a, b); }
    bool syncDir(const QString& p) override {
        if (keepLog) log << QStringLiteral("syncdir");
        return real().syncDir(p);
    }
    int64_t changeTime(const QString& p, engine::FileId* id) override { return real().changeTime(p, id); }
    bool isLink(const QString& p) override { return real().isLink(p); }
    void note(const char* what, const QString& p) {
        if (keepLog) log << QString("%1 %2").arg(what, QFileInfo(p).fileName().toLower());
    }

private:
    static engine::FileSystem& real() { return engine::posixFileSystem(); }
    static std::unique_ptr<engine::File> refuse(int* err) {
        if (err) *err = EACCES;
        return nullptr;
    }

    class FaultyFile : public engine::File {
    public:
        FaultyFile(std::unique_ptr<engine::File> f, QString path, FaultyFileSystem* fs)
            : m_f(std::move(f)), m_path(std::move(path)), m_fs(fs) {}
        int64_t readAt(int64_t o, void* b, int64_t n) override {
            ++m_fs->reads;
            return m_f->readAt(o, b, n);
        }
        bool writeAt(int64_t o, const void* b, int64_t n) override {
            if (refused()) return fault(EIO);
            if (m_fs->writesLeft == 0) {
                m_f->writeAt(o, b, n / 2);
                return fault(EIO);
            }
            if (m_fs->writesLeft > 0) --m_fs->writesLeft;
            if (m_fs->spaceLeft >= 0) {
                const int64_t size = m_f->size();
                const int64_t fits = std::clamp<int64_t>(size + m_fs->spaceLeft - o, 0, n);
                m_fs->spaceLeft -= std::max<int64_t>(0, o + fits - size);
                if (fits < n) {
                    if (fits > 0) m_f->writeAt(o, b, fits);
                    return fault(ENOSPC);
                }
            }
            return m_f->writeAt(o, b, n);
        }
        int64_t size() override { return m_f->size(); }
        bool truncate(int64_t s) override {
            if (refused() || m_fs->writesLeft == 0) return fault(EIO);
            // A cut gives the space back.
            const int64_t size = m_f->size();
            if (!m_f->truncate(s)) return false;
            if (m_fs->spaceLeft >= 0 && s < size) m_fs->spaceLeft += size - s;
            return true;
        }
        bool sync() override {
            m_fs->note("sync", m_path);
            if (m_fs->onSync) m_fs->onSync(QFileInfo(m_path).fileName().toLower());
            return m_fs->failSync ? fault(EIO) : m_f->sync();
        }
        bool tryLock(int64_t s, int64_t l, engine::LockKind k) override {
            if (s != engine::kUseByte && m_fs->beforeLock) m_fs->beforeLock(QFileInfo(m_path).fileName().toLower(), s);
            const bool had = !(m_fs->refuseLocks && s != engine::kUseByte) && m_f->tryLock(s, l, k);
            if (s == engine::kUseByte && m_fs->onUseLock)
                m_fs->onUseLock(QFileInfo(m_path).fileName().toLower(), k, had);
            else if (s != engine::kUseByte && m_fs->onLock)
                m_fs->onLock(QFileInfo(m_path).fileName().toLower(), had);
            return had;
        }
        void unlock(int64_t s, int64_t l) override { m_f->unlock(s, l); }
        bool isAt(const QString& p) override { return m_f->isAt(p); }
        bool gone() override { return m_f->gone(); }
        // The errno of the fault injected last, else the real file's.
        int lastErrno() const override { return m_errno ? m_errno : m_f->lastErrno(); }

    private:
        bool fault(int err) {
            m_errno = err;
            return false;
        }
        bool refused() const {
            return !m_fs->refuseWritesTo.isEmpty() && m_path.endsWith(m_fs->refuseWritesTo, Qt::CaseInsensitive);
        }
        std::unique_ptr<engine::File> m_f;
        QString m_path;
        FaultyFileSystem* m_fs;
        int m_errno = 0;
    };
};

}  // namespace testsupport
