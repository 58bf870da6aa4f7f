// The one narrow interface through which the table engine reads, writes,
// syncs and locks files. The real version uses POSIX calls and Linux
// open-file-description locks (F_OFD_SETLK): a lock belongs to the open file
// (one per work area), so two work areas of one process exclude each other
// like two processes do, and closing one file releases only its own locks.
// Every lock is released by the kernel when the file is closed, also when the
// process ends in any way. Tests swap in a fault-injecting file system.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <sys/types.h>

namespace engine {

enum class LockKind { Read, Write };

// Which file or folder a path reached: device and inode.
struct FileId {
    uint64_t dev = 0;
    uint64_t ino = 0;
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
    bool operator!=(const FileId& o) const { return !(*this == o); }
};

class File {
public:
    virtual ~File() = default;
    // Reads up to n bytes at the offset; never blocks on locks. Answers the
    // bytes read (fewer at the end of the file) or -1 on an error.
    virtual int64_t readAt(int64_t offset, void* buf, int64_t n) = 0;
    // Writes all n bytes at the offset; false on an error or a short write.
    virtual bool writeAt(int64_t offset, const void* buf, int64_t n) = 0;
    // Size in bytes, -1 on an error.
    virtual int64_t size() = 0;
    virtual bool truncate(int64_t size) = 0;
    // Hands written data to the disk (fdatasync); false when the disk refused.
    virtual bool sync() = 0;
    // One attempt at a byte-range lock; never blocks. True when taken (a
    // lock this file already holds on the range is converted); false when
    // another open file holds a conflicting lock, or on an error.
    virtual bool tryLock(int64_t start, int64_t len, LockKind kind) = 0;
    // Releases this file's locks on the range; never blocks.
    virtual void unlock(int64_t start, int64_t len) = 0;
    // True when the path still names this file (not replaced or removed).
    virtual bool isAt(const QString& path) = 0;
    // True when no name stands for the file any more (removed, or replaced
    // by a rename): its link count, one fstat.
    virtual bool gone() = 0;
    // The errno of the last failed call, 0 when none.
    virtual int lastErrno() const = 0;
    // A read-only view of at least the file's first n bytes that shows every
    // write to the file at once (a shared mapping), valid while the file is
    // open and until a later call asks for more (which may move it); nullptr
    // on a network file system, where only the locks make what is read
    // current, or when there is none. The view may reach past the end of the
    // file: read it only through copyFromView.
    virtual const char* view(int64_t n) {
        (void)n;
        return nullptr;
    }
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Opens an existing file (read-write unless readOnly); nullptr when it
    // fails, with the errno in *err. The caller owns the answer.
    virtual std::unique_ptr<File> open(const QString& path, bool readOnly, int* err) = 0;
    // Creates a new file that must not exist yet (read-write); nullptr when
    // it fails. The caller owns the answer.
    virtual std::unique_ptr<File> createNew(const QString& path, int* err) = 0;
    virtual bool exists(const QString& path) = 0;
    virtual bool remove(const QString& path) = 0;
    // Replaces `to` by `from` in one step.
    virtual bool rename(const QString& from, const QString& to) = 0;
    // Gives `from` the second name `to`; false when `to` exists.
    virtual bool link(const QString& from, const QString& to) = 0;
    // Syncs the folder holding the path (a new or renamed name reaches the disk).
    virtual bool syncDir(const QString& path) = 0;
    // The change time of a file or folder in nanoseconds since the epoch; -1
    // when it cannot be asked. *id (when given): which file or folder the
    // path reached (device and inode; symbolic links followed).
    virtual int64_t changeTime(const QString& path, FileId* id = nullptr) = 0;
    // Whether the path's last part is a symbolic link; true when it cannot
    // be told.
    virtual bool isLink(const QString& path) {
        (void)path;
        return true;
    }
    // Whether the path lies on a local file system, whose times and caches
    // show other processes' changes at once (not one reached over a network).
    virtual bool local(const QString& path) {
        (void)path;
        return true;
    }
};

// The file system in force: the real one unless a test installed another.
FileSystem& fileSystem();
// Installs a file system (the caller keeps ownership and keeps it alive while
// installed); nullptr restores the real one.
void setFileSystem(FileSystem* fs);
// The real POSIX file system.
FileSystem& posixFileSystem();

// Copies n bytes out of a view; false, instead of a crash, when they lie
// past the file's end (another program cut the file short).
bool copyFromView(void* to, const char* from, int64_t n);

// This process's id: asked of the system once, and again in a child after a
// fork. What the engine keeps open belongs to the process that opened it.
pid_t selfPid();

// Retries tryLock until it succeeds or `waitMs` have passed (short sleeps
// in between); a wait of 0 is one attempt.
bool lockWithin(File& f, int64_t start, int64_t len, LockKind kind, int waitMs);

}  // namespace engine
