// An NTX index bag: one or more orders (B-trees of 1,024-byte pages) in one
// file. A bag with one order is a plain NTX file; further orders have header
// pages of their own, listed in a small order directory kept in the unused
// tail of the first header. Layout, key encodings and the index lock:
// doc/table-formats.md.
//
// Every read or change of the trees happens between begin() and end(): in a
// shared bag begin() takes the index lock (1 byte at 1,000,000,000, shared to
// read, exclusive to update, bounded wait) and drops the page cache when the
// bag's update counter changed since the last look.
#pragma once

#include "platform/engine/file_io.h"
#include "platform/engine/key_expression.h"
#include "platform/engine/lru_cache.h"
#include "platform/engine/page_cache.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

constexpr int kPageSize = 1024;
constexpr int kMaxKeySize = 256;
constexpr int kMaxOrdersPerBag = 16;
constexpr int kDirectoryOffset = 768;  // order directory inside the first header

// The bounded wait of the index lock in milliseconds (set through the engine).
int indexWaitMs();

struct NtxEntry {
    QByteArray key;
    uint32_t recno = 0;
};

struct NtxOrder {
    QString name;     // as stored (capitals)
    QString keyText;
    QString forText;  // "" when none
    bool unique = false;
    char keyType = 'C';
    int keySize = 0;
    int keyDecimals = 0;
    uint32_t headerOffset = 0;
    uint32_t root = 0;
    int itemSize = 0;
    int maxItems = 0;
    int halfPage = 0;
    std::unique_ptr<Expression> key;
    std::unique_ptr<Expression> cond;

    // The key of a record, false when it cannot be computed.
    bool keyOf(const EvalContext& ctx, QByteArray* out) const;
    // The same, written to keySize bytes at out.
    bool keyInto(const EvalContext& ctx, char* out) const;
    // Whether the record belongs in the order (its for-condition).
    bool includes(const EvalContext& ctx) const;
    // The search key for a seek value; false when the kind does not match.
    bool searchKey(const platform::Value& v, QByteArray* out) const;
    // Compares two keys over n bytes in this order's collation.
    int compareKeys(const char* a, const char* b, int n) const;
    int compare(const NtxEntry& a, const NtxEntry& b) const;
};

// The keys of one order for a build, flat and in the order collected: key
// j at keys[j * keySize] (the bytes past the last key unused), its record
// at recnos[j]. NtxBag::sortKeys leaves the sorted order as positions;
// key(i) and recno(i) are the i-th in it.
struct SortedKeys {
    int keySize = 0;
    std::vector<char> keys;
    std::vector<uint32_t> recnos;
    std::vector<uint32_t> sorted;  // positions, empty until sorted
    size_t size() const { return recnos.size(); }
    size_t position(size_t i) const { return sorted.empty() ? i : sorted[i]; }
    const char* key(size_t i) const { return keys.data() + position(i) * size_t(keySize); }
    uint32_t recno(size_t i) const { return recnos[position(i)]; }
    // Adds the record's key when the order includes the record; false when
    // its key cannot be computed.
    bool collect(const NtxOrder& o, const EvalContext& ctx);
    // The same for count records laid one after another, the first numbered
    // `first`: -1, or the number of the first whose key cannot be computed.
    int64_t collect(const NtxOrder& o, const DbfLayout& layout, const char* records, int64_t count, int64_t first);
};

// The bag in place whose orders a build keeps (see NtxBag::write).
struct KeptBag {
    File* file = nullptr;
    int64_t size = 0;
    QByteArray first;  // its first page
};

// A key order's definition, for building.
struct OrderSpec {
    QString name;
    QString keyText;
    QString forText;
    bool unique = false;
};

class NtxBag {
public:
    ~NtxBag();
    // Opens a bag and compiles its orders against the table layout. False
    // (nullptr) with the reason for a missing, damaged or unusable bag.
    // `folderTime`: the settled stamp of the bag's folder seen after
    // the table's use lock was taken (-1: none); a kept bag verified at that
    // same time is taken without asking its name again.
    static std::unique_ptr<NtxBag> open(const QString& path, const DbfLayout& layout, bool readOnly,
                                        bool exclusiveUse, QString* why, int64_t folderTime = -1);
    // A bag its work area closes: kept for its next open in this process
    // (every lock released) when it is sound and nothing of it is pending.
    static void keep(std::unique_ptr<NtxBag> bag);
    // Writes a new bag holding the orders built from the given sorted entries
    // (one list per order definition), replacing any file of that name that nobody else
    // has open; false with the reason otherwise. With a `kept` bag (the one
    // now in place), only the last order is built (entries holds its keys
    // alone) and added to the orders kept as they are. Pages are written as
    // they are made: memory stays within the keys and one level's links.
    static bool write(const QString& path, const DbfLayout& layout, const std::vector<OrderSpec>& specs,
                      const std::vector<SortedKeys>& entries, QString* why, const KeptBag* kept = nullptr);

    // The order definitions stored in a bag's headers, read leniently (for
    // rebuilding a bag that does not open: damaged or in an older form).
    static bool readSpecs(const QString& path, std::vector<OrderSpec>* out, QString* why);

    const QString& path() const { return m_path; }
    int orderCount() const { return int(m_orders.size()); }
    NtxOrder& order(int i) { return *m_orders[size_t(i)]; }
    int orderIndex(const QString& name) const;  // -1 when none
    std::vector<OrderSpec> specs() const;

    // Index lock and cache check; end() writes what changed and releases.
    bool begin(bool write);
    bool end();
    // The last end() or writePending() failed and what it had written was
    // written back: the bag holds what it held before the changes.
    bool keptOld() const { return m_keptOld; }
    // Writes what changed as end() does, keeping the index lock (end() then
    // only releases it), so that a change of the table can follow under it.
    bool writePending();
    // Forgets the changes not written yet: the bag is read again at the
    // next begin().
    void discard();
    // Reads the headers again under the index lock this update holds (after
    // discard() or a refused write), so that changes go on without letting
    // another process in between.
    bool readAgain() { return m_writing && refresh(true); }
    // Whether no other open file uses the bag: its use lock made a write
    // lock, held until the bag closes.
    bool useAlone() { return m_file->tryLock(kUseByte, 1, LockKind::Write); }
    // Shared again: the use lock back to a read lock (after useAlone()).
    void useShared() { m_file->tryLock(kUseByte, 1, LockKind::Read); }
    // The errno of the bag file's last failed call (0 when none).
    int lastErrno() const { return m_file->lastErrno(); }

    bool insert(int ord, const NtxEntry& e);
    // Whether the entry is in the order (false with error() on damage).
    bool contains(int ord, const NtxEntry& e);
    bool remove(int ord, const NtxEntry& e);
    // Smallest entry, largest entry.
    bool first(int ord, NtxEntry* out);
    bool last(int ord, NtxEntry* out);
    // First entry after / last entry before the given one.
    bool next(int ord, const NtxEntry& from, NtxEntry* out);
    bool prev(int ord, const NtxEntry& from, NtxEntry* out);
    // First entry whose key starts at or above the prefix; last entry whose
    // key starts at or below it.
    bool seekFirst(int ord, const QByteArray& prefix, NtxEntry* out);
    bool seekLast(int ord, const QByteArray& prefix, NtxEntry* out);
    // The record of the k-th entry after (or before) the last answer of a
    // walk of the order when it lies in the same leaf, 0 otherwise: a hint
    // for reading ahead, never an answer.
    uint32_t ahead(int ord, int k, bool forward) const;
    // Called with the record of each answer a descent finds, as soon as it
    // is known (for asking memory for the record early); none by default.
    void setRecordHint(void (*hint)(void*, uint32_t), void* ctx) {
        m_hint = hint;
        m_hintCtx = ctx;
    }
    int64_t count(int ord);
    // Whether the trees and the free list are sound: no page reached twice or
    // both in a tree and free, no empty page below a root.
    bool checkPages();
    // Syncs the file when this bag wrote to it since the last sync.
    bool sync();
    const QString& error() const { return m_error; }
    // The last walk stopped at a page it could not read for want of the index lock.
    bool lockRefused() const { return m_lockRefused; }
    // The headers could not be read: nothing works until the bag is rebuilt.
    bool broken() const { return m_broken; }
    // A read that went without the index lock met an entry its record does
    // not match, perhaps a change another process is making: takes the lock
    // (waiting for that writer) and answers true when the bag changed since
    // its pages were cached, so the walk is to be made again. False when the
    // read held the lock already, the bag did not change, or the lock was not
    // granted (lockRefused()).
    bool changedUnderRead();
    // About the bytes the page cache, the page notes and the kept way hold.
    size_t pageBytes() const;

    // Compiles an order's key and condition against a table layout and sets
    // its key shape; false with the reason.
    static bool prepare(const OrderSpec& orderDef, const DbfLayout& layout, NtxOrder* out, QString* why);
    // Sorts keys in an order's sequence (key, then record): the first eight
    // bytes of each key compare as one 64-bit number, the rest only on a tie.
    static void sortKeys(const NtxOrder& o, SortedKeys& k);

private:
    struct Page {
        int n = 0;
        std::vector<uint32_t> child;  // n + 1
        std::vector<uint32_t> rec;    // n
        std::vector<char> keys;       // n * keySize
        const char* key(int i, int size) const { return keys.data() + i * size; }
    };
    // The entries that bound a subtree, and a descent from a root (ntx_tree.cpp).
    struct Span;
    struct Descent;
    // One page of the way from a root down to the entry the last walk
    // answered: the child taken there, or in the last page the entry.
    struct Step {
        uint32_t off = 0;
        const Page* page = nullptr;
        int pos = 0;  // the child's or the entry's place in the page
    };
    enum class Stepped { Found, None, Failed, Unknown };
    // The entry after (or before) `from` found from the place of the last
    // walk's answer when that answer was `from`: up the kept way or down
    // into the next subtree, each page met for the first time checked as a
    // descent checks it. Unknown when the place is not kept.
    Stepped stepFrom(int ord, const NtxEntry& from, bool forward, NtxEntry* out);
    // Forgets the kept way: the pages it points to may change or go.
    void dropWay() { m_way.clear(); }
    void dropPages() {
        m_cache.clear();
        dropWay();
    }
    NtxBag() = default;
    bool refresh(bool force);
    bool loadHeaders(const QByteArray& page0);
    Page* page(int ord, uint32_t offset);
    // The page at offset, reached by a descent: checked against the bounds
    // its ancestors give (its entries strictly between them), not empty
    // below the root, not met before on the way; nullptr with the error
    // otherwise.
    Page* reach(int ord, uint32_t offset, Descent& d);
    bool fits(const NtxOrder& o, const Page& p, uint32_t offset, const Span& span);
    // Called before a page changes: it is to be written at end(), and the
    // first time since the headers were written, what the trees on disk
    // hold there is noted (for the order of the writes).
    void markDirty(uint32_t offset) {
        dropWay();
        noteBefore(offset);
        m_dirty.push_back(offset);
    }
    void noteBefore(uint32_t offset);
    // Forgets what the changes since the headers were last written took,
    // freed and noted.
    void forgetNotes();
    // An order's root changes; its root on disk is noted.
    void setRoot(int ord, uint32_t root);
    uint32_t allocPage(int ord);
    void freePage(uint32_t offset);
    bool fail(const QString& why);
    template <class Pred>
    bool firstWhere(int ord, Pred goesAfter, NtxEntry* out);
    template <class Pred>
    bool lastBefore(int ord, Pred goesAfter, NtxEntry* out);
    template <class Walk>
    auto restarting(Walk walk) -> decltype(walk());
    template <class Pred>
    bool descend(int ord, Pred goesAfter, bool before, NtxEntry* out);
    int64_t countOnce(int ord);
    bool writeChanges();
    bool writeFailed();
    void markedPage(QByteArray& out) const;
    bool sameButCounter(size_t k, const char* now) const;
    bool heldBefore(uint32_t offset, bool first, char* out) const;
    bool fixUnderflow(int ord, std::vector<std::pair<uint32_t, int>>& path);
    void serializePage(const NtxOrder& o, const Page& p, char* out) const;
    bool parsePage(const NtxOrder& o, const char* raw, Page* p) const;

    QString m_path;
    std::shared_ptr<File> m_file;  // shared with the sync ledger
    pid_t m_owner = selfPid();     // the process that opened it
    bool m_readOnly = false;
    bool m_exclusive = false;
    const DbfLayout* m_layout = nullptr;
    // The layout's fields and their places the orders were compiled against.
    std::pair<std::vector<FieldDef>, std::vector<int>> m_fields;
    QByteArray m_headerBytes;  // the header pages as last read or written
    // Whether the header pages on disk are still those last read or written.
    bool headersUnchanged();
    // A kept bag taken for an open of `path`: true when it serves again.
    bool reopen(const QString& path, const DbfLayout& layout, int64_t folderTime, int64_t verified);
    // Reopened from the pool: the header pages are compared at the first
    // begin(), under the index lock.
    bool m_checkKept = false;
    bool checkKept();
    int64_t m_verified = -1;  // the folder time its name was last verified at
    std::vector<std::unique_ptr<NtxOrder>> m_orders;
    // offset -> (order, page); 32,768 pages (about 40 MiB: a page as parsed
    // takes about 1.25 KiB), trimmed to the bound only between calls, as a
    // walk holds pointers into it (a trim that lets go of pages may move the
    // rest).
    PageCache<std::pair<int, Page>> m_cache{kPageSize, 32768};
    // The way down to the last walk's answer (see stepFrom), of order m_wayOrd;
    // empty when not kept. Pages are cached and unchanged while it is kept:
    // dropped with any change, eviction or drop of the cache.
    std::vector<Step> m_way;
    int m_wayOrd = -1;
    std::vector<uint32_t> m_dirty;
    // Since the headers were last written: pages taken that no tree on disk
    // links (past the end, or off the free list), and pages freed, with the
    // next free page of each.
    std::vector<uint32_t> m_fresh;
    std::unordered_map<uint32_t, uint32_t> m_freed;
    // The fresh pages taken off the free list, with the next free page each
    // named there (what a write back puts there again).
    std::unordered_map<uint32_t, uint32_t> m_takenFree;
    // The places writeChanges wrote, in turn (the mark first), and the
    // first page as the mark wrote it: what a refused write writes back.
    std::vector<uint32_t> m_written;
    QByteArray m_markedPage;
    bool isFresh(uint32_t offset) const;
    // The linked pages changed since the headers were written, each as the
    // trees on disk hold it (the first m_beforeUsed; storage reused), and
    // each order's root on disk when it changed (0xFFFFFFFF when it did not).
    struct Before {
        uint32_t off = 0;
        int ord = 0;
        Page page;
    };
    std::vector<Before> m_before;
    size_t m_beforeUsed = 0;
    std::vector<uint32_t> m_rootBefore;
    const Before* before(uint32_t offset) const;
    // The order of the writes of writeChanges (ntx_write_order.cpp).
    struct Unit;
    void orderWrites(std::vector<Unit>& units);
    void itemsOf(const NtxOrder& o, const Page& p, std::vector<std::string>* out, int depth);
    uint32_t m_counter = 0;
    uint32_t m_freeHead = 0;
    int64_t m_fileEnd = 0;
    int64_t m_diskEnd = 0;  // the file's end as the headers on disk know it
    bool m_loaded = false;
    bool m_locked = false;
    bool m_writing = false;
    bool m_headersDirty = false;
    bool m_keptOld = false;
    // The update counter on disk moved under the index lock now held: a
    // later writeChanges before end() needs no mark of its own.
    bool m_marked = false;
    // Shared use on a local file system: the first header page, mapped. A
    // read whose counter there is unchanged works from the cache without the
    // index lock; the first page it misses takes the lock, and when the
    // counter moved meanwhile the walk starts again (m_stale).
    const char* m_head = nullptr;
    bool m_optimistic = false;
    int m_reads = 0;
    bool m_lockRefused = false;
    bool m_stale = false;
    bool headCounter(uint32_t* out) const;
    bool broke(const QString& why);
    bool m_broken = false;
    QString m_brokenError;
    std::vector<int64_t> m_countCache;
    QString m_error;
    // Where each page's parts were when it was last parsed or reached, by
    // page number: a descent asks memory for a child's parts while it looks
    // the child up in the cache. Only ever prefetched: parts moved since
    // cost a wasted prefetch, never a wrong read.
    struct Parts {
        const void* page = nullptr;
        const void* keys = nullptr;
        const void* child = nullptr;
        const void* rec = nullptr;
        uint16_t n = 0;
        uint16_t keyBytes = 0;
    };
    std::vector<Parts> m_parts;
    void notePage(uint32_t offset, const Page& p);
    void prefetchPage(uint32_t offset) const;
    void (*m_hint)(void*, uint32_t) = nullptr;
    void* m_hintCtx = nullptr;
};

}  // namespace engine
