#include "postings_floor.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace postbench {

namespace {

constexpr int64_t kPage = 1024;
constexpr int kMaxOrders = 16;
constexpr int kMaxLevels = 12;
// New pages, pages that gain, pages that lose and headers of one posting.
constexpr int kMaxBagWrites = kMaxOrders * (2 * kMaxLevels + 3) + 1;
constexpr off_t kAccountLockByte = 1000000000 + 1;  // the record lock of the account, record 1

enum FloorFile { kCounters, kMovim, kBag, kChart, kFloorFiles };
const char* const kFloorNames[kFloorFiles] = {"counters.dbf", "movim.dbf", "movim.ntx", "piacon.dbf"};

uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

QByteArray pathIn(const QString& folder, const char* name) {
    return QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(name));
}

std::unique_ptr<FairFloor> refuse(const char* what, const QString& folder) {
    std::fprintf(stderr, "fair floor: %s (%s)\n", what, QFile::encodeName(folder).constData());
    return nullptr;
}

bool readAt(int fd, unsigned char* into, size_t size, off_t at) { return pread(fd, into, size, at) == ssize_t(size); }

bool lockAccount(int fd, short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = kAccountLockByte;
    l.l_len = 1;
    while (fcntl(fd, F_OFD_SETLKW, &l) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

struct DbfLayout {
    int64_t header = 0;  // header length: the first record's offset
    int64_t record = 0;  // record length
};

// One order of the bag as the floor keeps it: the rightmost page of each
// level, leaf first, and how many items it holds.
struct OrderTree {
    int64_t header = 0;
    int maxItems = 0, half = 0, levels = 0;
    int64_t page[kMaxLevels] = {};
    int count[kMaxLevels] = {};
};

struct FairFloor::Shared {
    DbfLayout dbf[kFloorFiles];
    int64_t movements = 0;  // records of movim.dbf
    int64_t bagPages = 0;   // length of movim.ntx in pages
    int orders = 0;
    OrderTree order[kMaxOrders];
};

namespace {

// The orders of the bag: its directory, each header's root, maximum items
// and half page, and the way down the rightmost links to the leaf.
bool readBag(int fd, FairFloor::Shared& s) {
    unsigned char page[kPage];
    if (!readAt(fd, page, kPage, 0)) return false;
    int64_t headers[kMaxOrders] = {0};
    s.orders = 1;
    if (std::memcmp(page + 768, "Q7ON", 4) == 0) {
        s.orders = int(le16(page + 776));
        if (s.orders < 1 || s.orders > kMaxOrders) return false;
        for (int o = 0; o < s.orders; ++o) headers[o] = le32(page + 780 + 4 * o);
    }
    for (int o = 0; o < s.orders; ++o) {
        OrderTree& t = s.order[o];
        t.header = headers[o];
        if (!readAt(fd, page, kPage, t.header)) return false;
        t.maxItems = int(le16(page + 18));
        t.half = int(le16(page + 20));
        if (t.maxItems < 2 || t.half < 1 || t.half >= t.maxItems) return false;
        int64_t at = le32(page + 4);
        std::vector<std::pair<int64_t, int>> way;  // root first
        for (;;) {
            if (at <= 0 || at % kPage || int(way.size()) == kMaxLevels || !readAt(fd, page, kPage, at)) return false;
            const int count = int(le16(page));
            if (count > t.maxItems) return false;
            way.emplace_back(at, count);
            const uint32_t first = le16(page + 2), last = le16(page + 2 + 2 * count);
            if (first + 4 > kPage || last + 4 > kPage) return false;
            if (le32(page + first) == 0) break;  // a leaf
            at = le32(page + last);
        }
        t.levels = int(way.size());
        for (int l = 0; l < t.levels; ++l) {
            t.page[l] = way[size_t(t.levels - 1 - l)].first;
            t.count[l] = way[size_t(t.levels - 1 - l)].second;
        }
    }
    const off_t size = lseek(fd, 0, SEEK_END);
    s.bagPages = size / kPage;
    return size > 0 && size % kPage == 0;
}

bool readDbf(int fd, DbfLayout& d, int64_t* records) {
    unsigned char head[12];
    if (!readAt(fd, head, sizeof head, 0)) return false;
    d.header = le16(head + 8);
    d.record = le16(head + 10);
    if (records) *records = le32(head + 4);
    return d.header >= 32 && d.record > 0 && d.record < 4096;
}

// The bag's writes of one posting, each a page at the offset given, in the
// order the engine writes them: page 0 first (the mark of a change), new
// pages, pages that gain (the header of an order given a new root among
// them), pages that lose. Answers how many were put in out.
int planBagWrites(FairFloor::Shared& s, int64_t* out) {
    int64_t fresh[kMaxOrders * (kMaxLevels + 1)], gains[kMaxOrders], loses[kMaxOrders * kMaxLevels];
    int nFresh = 0, nGains = 0, nLoses = 0;
    for (int o = 0; o < s.orders; ++o) {
        OrderTree& t = s.order[o];
        int level = 0;
        bool grown = false;  // the last page that took the entry is new
        ++t.count[0];
        while (t.count[level] > t.maxItems) {
            // The upper half goes to a new page, the middle item up a level.
            loses[nLoses++] = t.page[level];
            t.page[level] = s.bagPages++ * kPage;
            t.count[level] = t.half;
            fresh[nFresh++] = t.page[level];
            if (level + 1 == t.levels) {
                if (t.levels == kMaxLevels) break;
                t.page[t.levels] = s.bagPages++ * kPage;  // a new root over the two
                t.count[t.levels++] = 1;
                fresh[nFresh++] = t.page[level + 1];
                grown = true;
                break;
            }
            ++t.count[++level];
        }
        gains[nGains++] = grown ? t.header : t.page[level];
    }
    int n = 0;
    out[n++] = 0;
    for (int i = 0; i < nFresh; ++i) out[n++] = fresh[i];
    for (int i = 0; i < nGains; ++i) out[n++] = gains[i];
    for (int i = 0; i < nLoses; ++i) out[n++] = loses[i];
    return n;
}

}  // namespace

std::unique_ptr<FairFloor> FairFloor::prepare(const QString& tables, const QString& floor) {
    if (!QDir().mkpath(floor)) return refuse("no folder", floor);
    for (const char* name : kFloorNames) {
        QFile::remove(QFile::decodeName(pathIn(floor, name)));
        if (!QFile::copy(QFile::decodeName(pathIn(tables, name)), QFile::decodeName(pathIn(floor, name))))
            return refuse("a table could not be copied", floor);
    }
    void* map = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return refuse("no shared memory", floor);
    std::unique_ptr<FairFloor> f(new FairFloor);
    f->m_folder = floor;
    f->m_shared = new (map) Shared;
    Shared& s = *f->m_shared;
    bool ok = true;
    for (int i = 0; i < kFloorFiles && ok; ++i) {
        const int fd = open(pathIn(floor, kFloorNames[i]).constData(), O_RDWR);
        ok = fd >= 0;
        if (ok && i == kBag)
            ok = readBag(fd, s);
        else if (ok)
            ok = readDbf(fd, s.dbf[i], i == kMovim ? &s.movements : nullptr);
        // The counter's record stands in the file, as after a posting's
        // first number: the floor's writes to it are all in place.
        if (ok && i == kCounters) {
            const std::string record(size_t(s.dbf[i].record), ' ');
            ok = pwrite(fd, (record + '\x1a').data(), record.size() + 1, s.dbf[i].header) == ssize_t(record.size() + 1);
        }
        ok = ok && fsync(fd) == 0;
        if (fd >= 0) close(fd);
    }
    if (!ok) return refuse("the copied tables are not as expected", floor);
    return f;
}

FairFloor::~FairFloor() {
    if (m_shared) munmap(m_shared, sizeof(Shared));
}

int FairFloor::work(int process, int m) const {
    auto failed = [process](const char* what) {
        std::fprintf(stderr, "fair floor process %d: %s: %s\n", process, what, std::strerror(errno));
        return 1;
    };
    int fd[kFloorFiles];
    for (int i = 0; i < kFloorFiles; ++i) {
        fd[i] = open(pathIn(m_folder, kFloorNames[i]).constData(), O_RDWR);
        if (fd[i] < 0) return failed("a file does not open");
    }
    Shared& s = *m_shared;
    static char record[4097];
    std::memset(record, ' ', sizeof record);
    static const char page[kPage] = {};
    const char header[7] = {0x7e, 1, 1, 0, 0, 0, 0};
    int64_t bag[kMaxBagWrites];
    auto put = [](int f, const char* bytes, int64_t size, int64_t at) {
        return pwrite(f, bytes, size_t(size), at) == ssize_t(size);
    };
    for (int i = 0; i < m; ++i) {
        if (!lockAccount(fd[kChart], F_WRLCK)) return failed("the lock");
        const DbfLayout &counters = s.dbf[kCounters], &movim = s.dbf[kMovim], &chart = s.dbf[kChart];
        bool ok = put(fd[kCounters], record, counters.record, counters.header);
        record[movim.record] = 0x1a;
        ok = ok && put(fd[kMovim], record, movim.record + 1, movim.header + s.movements++ * movim.record);
        record[movim.record] = ' ';
        ok = ok && put(fd[kMovim], header, sizeof header, 1);
        const int pages = planBagWrites(s, bag);
        for (int p = 0; p < pages && ok; ++p) ok = put(fd[kBag], page, kPage, bag[p]);
        ok = ok && put(fd[kChart], record, chart.record, chart.header);
        if (!ok) return failed("a write");
        if (!lockAccount(fd[kChart], F_UNLCK)) return failed("the unlock");
        for (int f : fd)
            if (fdatasync(f) != 0) return failed("a sync");
    }
    for (int f : fd) close(f);
    return 0;
}

// ---- the small floor

namespace {

// Counter, movement table (which grows), its index bag, account total.
const char* const kSmallFiles[4] = {"floor-counter", "floor-movim.dbf", "floor-movim.ntx", "floor-piacon.dbf"};
const int kSmallGrowing = 1;

bool lockByte(int fd, short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1;
    while (fcntl(fd, F_SETLKW, &l) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

// The files made and synced before the run, 4 KiB each, so that an
// overwrite meets space already given.
bool prepareSmallFloor(const QString& folder) {
    const std::string block(4096, ' ');
    for (const char* name : kSmallFiles) {
        const int fd = open(pathIn(folder, name).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        const bool ok = fd >= 0 && write(fd, block.data(), block.size()) == ssize_t(block.size()) && fsync(fd) == 0;
        if (fd >= 0) close(fd);
        if (!ok) return false;
    }
    const int lock = open(pathIn(folder, "floor.lock").constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (lock < 0) return false;
    close(lock);
    return true;
}

int smallFloorWork(const QString& folder, int process, int m) {
    auto failed = [process](const char* what) {
        std::fprintf(stderr, "small floor process %d: %s: %s\n", process, what, std::strerror(errno));
        return 1;
    };
    int fds[4];
    for (int f = 0; f < 4; ++f) {
        fds[f] = open(pathIn(folder, kSmallFiles[f]).constData(), O_RDWR | (f == kSmallGrowing ? O_APPEND : 0));
        if (fds[f] < 0) return failed("a file does not open");
    }
    const int lock = open(pathIn(folder, "floor.lock").constData(), O_RDWR);
    if (lock < 0) return failed("the lock file does not open");
    char record[64];
    for (int i = 0; i < m; ++i) {
        std::snprintf(record, sizeof record, "%-63d", process * 1000000 + i);
        if (!lockByte(lock, F_WRLCK)) return failed("the lock");
        for (int f = 0; f < 4; ++f) {
            const ssize_t done =
                f == kSmallGrowing ? write(fds[f], record, sizeof record) : pwrite(fds[f], record, sizeof record, 0);
            if (done != ssize_t(sizeof record)) return failed("a write");
        }
        if (!lockByte(lock, F_UNLCK)) return failed("the unlock");
        for (int fd : fds)
            if (fdatasync(fd) != 0) return failed("a sync");
    }
    for (int fd : fds) close(fd);
    close(lock);
    return 0;
}

}  // namespace postbench
