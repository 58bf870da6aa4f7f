/*
 * Implements the engine's file interface with POSIX and Linux calls. PosixFileSystem opens or
 * creates descriptors and wraps each one in a PosixFile. A PosixFile reads and writes by offset,
 * locks byte ranges with open-file-description locks, and can hand out a shared read-only mapping.
 * fileSystem() answers a test-installed file system if there is one, or else the static POSIX one;
 * installing a new one first drops every kept file. Reads through a mapping go through
 * copyFromView, whose SIGBUS handler turns a fault on a page past a shortened file's end into a
 * false answer instead of a crash.
 */
#include "platform/engine/file_io.h"

#include "platform/engine/kept_pool.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>

namespace engine {
namespace {

// Converts a path to the local 8-bit encoding Qt uses for file names, so it can be handed to the
// system calls below.
QByteArray native(const QString& path) { return QFile::encodeName(path); }

// File systems whose caches other machines' writes do not reach.
bool onNetwork(long type) {
    // The mask keeps only the low 32 bits, so a value whose top bit was sign-extended into a wider
    // long still matches its case.
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
    case 0x6969:       // NFS
    case 0x517B:       // SMB
    case 0xFF534D42:   // CIFS
    case 0xFE534D42:   // SMB2
    case 0x564C:       // NCP
    case 0x5346414F:   // AFS
    case 0x6B414653:   // kAFS
    case 0x73757245:   // Coda
    case 0x00C36400:   // Ceph
    case 0x01021997:   // 9P
    case 0x65735546:   // FUSE (may be remote)
    case 0x47504653:   // GPFS
    case 0x0BD00BD0:   // Lustre
        return true;
    }
    return false;
}

class PosixFile : public File {
public:
    // Here the device and inode are not known yet; isAt asks fstat for them the first time it
    // needs them.
    explicit PosixFile(int fd) : m_fd(fd) {}
    // open already holds the stat of the descriptor, so the identity is filled in now and isAt
    // never needs an fstat.
    PosixFile(int fd, const struct stat& st) : m_fd(fd), m_knownId(true), m_dev(st.st_dev), m_ino(st.st_ino) {}
    // The mapping is released before the descriptor is closed; closing the descriptor also
    // releases every lock this open file holds.
    ~PosixFile() override {
        if (m_map) ::munmap(m_map, size_t(m_mapLen));
        ::close(m_fd);
    }

    // Calls pread again after EINTR and after a partial read, each time moving on by what the last
    // call returned; a return of 0 means end of file. Example: asking for 4096 bytes at offset 0
    // of a 1000-byte file returns 1000 on the first pread; that is less than the 4096 still
    // wanted, so the loop stops and answers 1000.
    int64_t readAt(int64_t offset, void* buf, int64_t n) override {
        int64_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(m_fd, static_cast<char*>(buf) + done, size_t(n - done), off_t(offset + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                m_errno = errno;
                return -1;
            }
            if (r == 0) break;
            done += r;
            // A regular file reads short only at its end.
            if (r < n - (done - r)) break;
        }
        return done;
    }
    // Keeps calling pwrite until all n bytes are out, continuing a partial write at offset + done.
    // EINTR is retried; any other error is kept in m_errno.
    bool writeAt(int64_t offset, const void* buf, int64_t n) override {
        int64_t done = 0;
        while (done < n) {
            const ssize_t r =
                ::pwrite(m_fd, static_cast<const char*>(buf) + done, size_t(n - done), off_t(offset + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                m_errno = errno;
                return false;
            }
            done += r;
        }
        return true;
    }
    // Asked of the system on every call, so growth or truncation by another process shows at once.
    int64_t size() override {
        struct stat st;
        if (::fstat(m_fd, &st) != 0) {
            m_errno = errno;
            return -1;
        }
        return st.st_size;
    }
    bool truncate(int64_t size) override {
        if (::ftruncate(m_fd, off_t(size)) == 0) return true;
        m_errno = errno;
        return false;
    }
    bool sync() override {
        if (::fdatasync(m_fd) == 0) return true;
        m_errno = errno;
        return false;
    }
    // F_OFD_SETLK never waits: a conflicting lock makes fcntl fail at once, with its errno kept.
    // lockWithin builds a timed wait out of these single attempts. A length of 0 covers everything
    // from start to past the end of the file.
    bool tryLock(int64_t start, int64_t len, LockKind kind) override {
        struct flock fl {};
        fl.l_type = kind == LockKind::Read ? F_RDLCK : F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(start);
        fl.l_len = off_t(len);
        if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0) return true;
        m_errno = errno;
        return false;
    }
    // The result is not checked, so nothing is reported when the unlock does not take.
    void unlock(int64_t start, int64_t len) override {
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(start);
        fl.l_len = off_t(len);
        ::fcntl(m_fd, F_OFD_SETLK, &fl);
    }
    // Compares the open file's device and inode with what the path reaches now, following links. A
    // path that no longer exists makes stat fail and answers false.
    bool isAt(const QString& path) override {
        // The open file's identity never changes: asked of the system once.
        if (!m_knownId) {
            struct stat a;
            if (::fstat(m_fd, &a) != 0) return false;
            m_dev = a.st_dev;
            m_ino = a.st_ino;
            m_knownId = true;
        }
        struct stat b;
        if (::stat(native(path).constData(), &b) != 0) return false;
        return m_dev == b.st_dev && m_ino == b.st_ino;
    }
    // A failing fstat answers false, so an error never counts as gone.
    bool gone() override {
        struct stat st;
        return ::fstat(m_fd, &st) == 0 && st.st_nlink == 0;
    }
    int lastErrno() const override { return m_errno; }
    // Reuses the current mapping when it already covers n bytes. The network check runs only when
    // nothing is mapped, which includes the call after a failed mmap.
    const char* view(int64_t n) override {
        if (m_map && n <= m_mapLen) return static_cast<const char*>(m_map);
        if (!m_map) {
            struct statfs fs;
            if (::fstatfs(m_fd, &fs) != 0 || onNetwork(fs.f_type)) return nullptr;
        }
        // Room to grow: a file that gets longer is mapped again seldom.
        const int64_t page = ::sysconf(_SC_PAGESIZE);
        // Example with 4096-byte pages: the first call with n=10000 maps 12288 bytes. A later call
        // with n=20000 maps max(20000, 30000) rounded up to a page, which is 32768 bytes.
        const int64_t len = (std::max(n, m_mapLen ? n + n / 2 : n) + page - 1) / page * page;
        // The old mapping is dropped before the new mmap, so a failed mmap leaves no mapping and
        // the call answers nullptr.
        if (m_map) ::munmap(m_map, size_t(m_mapLen));
        m_map = nullptr;
        m_mapLen = 0;
        void* p = ::mmap(nullptr, size_t(len), PROT_READ, MAP_SHARED, m_fd, 0);
        if (p == MAP_FAILED) return nullptr;
        m_map = p;
        m_mapLen = len;
        return static_cast<const char*>(p);
    }

private:
    int m_fd;
    // Set by each failing call; a later success does not clear it.
    int m_errno = 0;
    bool m_knownId = false;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    // Length of the current mapping, always a whole number of pages; 0 when nothing is mapped.
    void* m_map = nullptr;
    int64_t m_mapLen = 0;
};

class PosixFileSystem : public FileSystem {
public:
    // O_CLOEXEC keeps the descriptor out of programs this process executes. Anything that is not a
    // regular file, or that fstat cannot describe, is closed again and reported as EISDIR.
    std::unique_ptr<File> open(const QString& path, bool readOnly, int* err) override {
        const int fd = ::open(native(path).constData(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        if (fd < 0) {
            if (err) *err = errno;
            return nullptr;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (err) *err = EISDIR;
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<PosixFile>(fd, st);
    }
    std::unique_ptr<File> createNew(const QString& path, int* err) override {
        // O_EXCL makes the open fail with EEXIST when the name exists, so two creators never both
        // succeed. The 0666 mode is further reduced by the umask.
        const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (err) *err = errno;
            return nullptr;
        }
        return std::make_unique<PosixFile>(fd);
    }
    bool exists(const QString& path) override {
        struct stat st;
        // Only a regular file counts; a folder or device under the name answers false.
        return ::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
    }
    bool remove(const QString& path) override { return ::unlink(native(path).constData()) == 0; }
    bool rename(const QString& from, const QString& to) override {
        return ::rename(native(from).constData(), native(to).constData()) == 0;
    }
    bool link(const QString& from, const QString& to) override {
        return ::link(native(from).constData(), native(to).constData()) == 0;
    }
    // fsync on the folder itself makes a newly created, renamed or linked name durable.
    // absolutePath gives the folder part of the path.
    bool syncDir(const QString& path) override {
        const QString dir = QFileInfo(path).absolutePath();
        const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = ::fsync(fd) == 0;
        ::close(fd);
        return ok;
    }
    bool local(const QString& path) override {
        struct statfs fs;
        return ::statfs(native(path).constData(), &fs) == 0 && !onNetwork(fs.f_type);
    }
    int64_t changeTime(const QString& path, FileId* id) override {
        struct stat st;
        if (::stat(native(path).constData(), &st) != 0) return -1;
        if (id) *id = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
        // Example: a change time of 5 s and 250 ns answers 5000000250.
        return int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    }
    bool isLink(const QString& path) override {
        struct stat st;
        // lstat does not follow the last link. When it fails, the answer is true.
        return ::lstat(native(path).constData(), &st) != 0 || S_ISLNK(st.st_mode);
    }
};

// Set by setFileSystem and not owned here; nullptr means the POSIX file system is in force.
FileSystem* g_installed = nullptr;

// A read of a mapped page past the end of its file raises SIGBUS. While a
// copy out of a view runs, the handler jumps back to it; any other SIGBUS
// goes to the handler installed before.
// volatile: the stores around the copy must stay where they are.
thread_local sigjmp_buf* volatile t_copying = nullptr;
// The disposition that was in force before installBusHandler. Faults outside a copy are passed on
// to it.
struct sigaction g_previousBus;

// While this thread is inside copyFromView, clears the pointer and jumps back, so sigsetjmp there
// returns 1. Otherwise the fault goes to the previous handler if it has one.
void onBus(int sig, siginfo_t* info, void* context) {
    if (sigjmp_buf* back = t_copying) {
        t_copying = nullptr;
        siglongjmp(*back, 1);
    }
    if (g_previousBus.sa_flags & SA_SIGINFO) {
        if (g_previousBus.sa_sigaction) return g_previousBus.sa_sigaction(sig, info, context);
    } else if (g_previousBus.sa_handler != SIG_DFL && g_previousBus.sa_handler != SIG_IGN) {
        return g_previousBus.sa_handler(sig);
    }
    // Not ours and nobody else's: the default action when the fault repeats.
    ::signal(SIGBUS, SIG_DFL);
}

// call_once saves the previous disposition exactly once. A second install would record onBus
// itself as the previous handler and forward faults to itself.
void installBusHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = onBus;
        sigemptyset(&sa.sa_mask);
        // Not blocked while it runs, so the jump back leaves the mask as it was.
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        ::sigaction(SIGBUS, &sa, &g_previousBus);
    });
}

}  // namespace

// Caches getpid. The after-fork child hook zeroes the cache, so a child asks the system again
// instead of using its parent's id. Relaxed ordering suffices because a thread that still sees 0
// simply asks for the id itself.
pid_t selfPid() {
    static std::atomic<pid_t> pid{0};
    static std::once_flag once;
    std::call_once(once, [] { ::pthread_atfork(nullptr, nullptr, [] { pid.store(0); }); });
    pid_t p = pid.load(std::memory_order_relaxed);
    if (p == 0) {
        p = ::getpid();
        pid.store(p, std::memory_order_relaxed);
    }
    return p;
}

FileSystem& posixFileSystem() {
    // A function-local static, built on first use.
    static PosixFileSystem fs;
    return fs;
}

FileSystem& fileSystem() { return g_installed ? *g_installed : posixFileSystem(); }

void setFileSystem(FileSystem* fs) {
    // Kept files belong to the file system in force before, so they are let go before the switch.
    dropKept();
    g_installed = fs;
}

// The signal fences keep the compiler from moving the stores to t_copying across the memcpy, so
// the handler sees the pointer set for exactly the copy. After a jump back, sigsetjmp returns
// nonzero and the call answers false. The pointer has already been cleared by the handler.
bool copyFromView(void* to, const char* from, int64_t n) {
    installBusHandler();
    sigjmp_buf back;
    if (sigsetjmp(back, 0) != 0) return false;
    t_copying = &back;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(to, from, size_t(n));
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_copying = nullptr;
    return true;
}

// The pause doubles from 50 µs up to a cap of 5000 µs: 50, 100, 200, and so on, to 3200, then
// 5000. With waitMs 0 the deadline is already reached, so one failed attempt answers false.
bool lockWithin(File& f, int64_t start, int64_t len, LockKind kind, int waitMs) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(waitMs);
    int pauseUs = 50;
    for (;;) {
        if (f.tryLock(start, len, kind)) return true;
        if (clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
        pauseUs = std::min(pauseUs * 2, 5000);
    }
}

}  // namespace engine
