// One open table: the file, its layout, the current record and its pending
// changes, the work area's locks and its index bags. The engine (dbf_engine)
// owns these objects and hands them out as WorkArea.
#pragma once

#include "platform/engine/dbf_engine.h"
#include "platform/engine/dbf_file.h"
#include "platform/engine/file_io.h"
#include "platform/engine/ntx_index.h"
#include "platform/engine/sync_ledger.h"

#include <functional>
#include <memory>
#include <set>
#include <unordered_map>

namespace engine {

// Raises the run-time error of a damaged order (generic 32, can default).
void raiseOrderError(const QString& text, const QString& bagPath);
// The same for a table whose file lacks records its header counts.
void raiseTableError(const QString& text, const QString& tablePath);
// The system's text for an errno ("No space left on device").
QString systemReason(int err);
// Notes the text of a failure that carries the system's reason and its
// errno: a lastError() that ends with that text has that errno as its
// lastOsError().
void noteSystemError(const QString& text, int err);
// Raises the run-time error of a close whose last writes or syncs failed
// (generic 19, can default; can retry from tries 0 on, not with -1).
// Answers whether the handler asked for a retry.
bool raiseCloseError(const QString& path, const QString& why, int tries);
int appendWaitMs();
int indexWaitMs();

// Holds a bag's read lock for the life of a navigation (no bag: nothing).
struct ReadScope {
    NtxBag* bag = nullptr;
    bool ok = true;
    explicit ReadScope(NtxBag* b) : bag(b) {
        if (bag) ok = bag->begin(false);
    }
    ~ReadScope() {
        if (bag && ok) bag->end();
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
};

class AreaImpl : public WorkArea {
public:
    // Takes an opened, use-locked file and its layout.
    // `firstBytes`: the start of the file as the open just read it, which
    // serves the first records the area reads as it opens.
    AreaImpl(int number, const QString& path, const QString& alias, bool shared, bool readOnly,
             std::shared_ptr<File> file, const DbfLayout& layout, const QByteArray& firstBytes = QByteArray());
    ~AreaImpl() override;
    // The file was opened read-write: kept at the close for the next open.
    void keepFileAtClose(bool keep = true) { m_keepFile = keep; }
    // The settled stamp of the table's folder seen, after the use lock was
    // taken, before the name was found to stand for the file (-1: none, or
    // the name is a link).
    void setFolderTime(int64_t t) { m_folderTime = t; }

    // Writes what is pending; false on a failure (the area stays usable).
    bool flush();
    // The last writes and syncs of a closing area; false with the reason in
    // lastError(). Called by the engine's close, which raises a failure.
    bool finish();

    int number() const override { return m_number; }
    const QString& alias() const override { return m_alias; }
    QString fileName() const override { return m_path; }
    bool shared() const override { return m_shared; }
    bool readOnly() const override { return m_readOnly; }

    int fieldCount() const override { return int(m_layout.fields.size()); }
    QString fieldName(int pos) const override;
    int fieldPos(const QString& name) const override { return m_layout.fieldIndex(name) + 1; }
    FieldDef field(int pos) const override;
    std::vector<FieldDef> structure() const override { return m_layout.fields; }
    platform::Value get(int pos) override;
    platform::Value get(const QString& name) override { return get(fieldPos(name)); }
    bool put(int pos, const platform::Value& v) override;
    bool put(const QString& name, const platform::Value& v) override;

    bool goTop() override;
    bool goBottom() override;
    bool goEnd() override;
    bool goTo(int64_t recno) override;
    bool skip(int64_t count = 1) override;
    bool seek(const platform::Value& key, bool soft = false, bool last = false) override;
    bool bof() const override { return m_bof; }
    bool eof() const override { return m_eof; }
    bool found() const override { return m_found; }
    int64_t recno() const override { return m_recno; }
    int64_t lastRec() override;
    bool hasRecord(int64_t recno) override;

    bool deleteRecord() override;
    bool recall() override;
    bool deleted() const override { return !m_eof && m_rec.size() > 0 && m_rec[0] == '*'; }

    bool lockRecord(int64_t recno) override;
    bool unlockRecord(int64_t recno) override;
    void unlockAll() override;
    std::vector<int64_t> lockList() const override { return {m_locks.begin(), m_locks.end()}; }
    bool isLocked(int64_t recno) const override { return m_fileLock || m_locks.count(recno) > 0; }
    bool lockFile() override;
    bool hasFileLock() const override { return m_fileLock; }
    bool append(bool releaseOtherLocks = true) override { return appendRecord(releaseOtherLocks, false); }
    bool appendDeferred(bool releaseOtherLocks = true) override { return appendRecord(releaseOtherLocks, true); }
    bool withdrawAppend() override;
    bool takeAppendLock() override { return takeAppendLockWithin(appendWaitMs()); }
    bool takeAppendLockWithin(int waitMs) override;
    void releaseAppendLock() override;
    bool holdsAppendLock() const override { return m_appendLock; }

    bool setOrderCondition(const QString& forExpr) override;
    bool createOrder(const QString& bag, const QString& name, const QString& keyExpr, bool unique = false) override;
    bool addBag(const QString& bag) override;
    void clearBags() override;
    QString setFocus(const platform::Value& order) override;
    QString focus() const override;
    int64_t keyCount(const platform::Value& order = platform::Value()) override;
    platform::Value orderInfo(OrderInfoItem item, const platform::Value& order = platform::Value()) override;

    platform::Value info(InfoItem item) override;
    platform::Value recordInfo(RecordInfoItem item, int64_t recno = 0) override;
    platform::Date lastUpdate() override;
    QString filter() const override { return QString(); }
    void clearFilter() override {}

    bool commit() override;
    bool pack() override;

    // Opens the bag when it can and compares every order with the table
    // (each live record once, in key order, with its key; nothing else);
    // rebuilds the bag when it does not open or any order disagrees: from
    // `defined` when given (also when the bag's orders are not those, or
    // the bag is missing), else from its stored definitions. *reason: why
    // it was rebuilt. Needs exclusive use, unless `lookOnly`: then nothing
    // is written, and Rebuilt stands for a bag the check would rebuild.
    OrderCheck checkBag(const QString& bag, const std::vector<OrderSpec>* defined, QString* reason,
                        bool lookOnly = false);
    // repairRecords on this area (exclusive use); false with the reason.
    // With `lookOnly` (any use) *out tells what would be repaired, and
    // nothing is written.
    bool repairRecords(const QString& refusedWhen, RecordRepair* out, bool lookOnly = false);

private:
    struct OrderRef {
        NtxBag* bag;
        int index;
    };
    // How a record's keys move in one order of a bag.
    struct KeyChange {
        int ord;
        bool oldIn, newIn;
        QByteArray oldKey, newKey;
    };
    using BagChanges = std::vector<std::pair<NtxBag*, std::vector<KeyChange>>>;
    // What lay past the header's count before an append wrote there.
    struct Tail {
        int64_t size = 0;  // the file's size when the write made it longer, else -1
        QByteArray bytes;  // what the write covers, as it was
    };
    bool fail(const QString& why);
    int64_t recordOffset(int64_t recno) const { return m_layout.headerLength + (recno - 1) * m_layout.recordLength; }
    uint32_t refreshCount();
    // Whether the record is from 1 to the last: the count is read again only
    // for a number past the one last read (a shared table only grows while
    // it is open here).
    bool counted(int64_t recno) {
        return recno >= 1 && (recno <= int64_t(m_layout.recordCount) || recno <= int64_t(refreshCount()));
    }
    bool load(int64_t recno);
    // load() of a record the count promises: a failure is raised as damage.
    bool loadCounted(int64_t recno);
    // Reads a record's bytes; with exclusive use through a cache of chunks
    // of records (nobody else can change the file).
    bool readRecord(int64_t recno, char* out);
    void forgetChunk(int64_t recno);
    // Calls fn with each record's bytes and number up to the count, in file
    // order, read in large chunks; stops at the first false. False then, or
    // when the table cannot be read.
    bool forEachRecord(const std::function<bool(const char* rec, int64_t recno)>& fn);
    const char* recordView(int64_t n);
    void toEof();
    bool mayWrite();
    bool visible() const;
    EvalContext context(const QByteArray& rec) const { return {&m_layout, rec.constData(), m_recno}; }
    bool step(bool forward);  // one record in the focused order; false at an end
    void readAhead(const OrderRef& r, bool forward);  // the next records of a walk asked of memory
    void touchRecord(uint32_t recno);                 // a record about to be read, the same
    enum class Arrival { Here, Failed, Again };
    Arrival arrive(const OrderRef& r, const NtxEntry& e);
    bool orderDamaged(const OrderRef& r, const QString& why);
    bool damaged(const OrderRef& r, const QString& why);
    bool unreadable(const OrderRef& r);
    bool walkFailed(const OrderRef& r);
    bool toEnd(bool first);
    void placeInFocus();
    bool settle(bool forward);
    int orderRef(const platform::Value& order) const;  // index into m_orders, -1 none
    void rebuildOrderList();
    void startEntries(const std::vector<std::unique_ptr<NtxOrder>>& orders, int64_t count, std::vector<SortedKeys>* out);
    bool buildEntries(const std::vector<std::unique_ptr<NtxOrder>>& orders, std::vector<SortedKeys>* out);
    // Builds the bag of the given orders; with onlyLast the orders before the
    // last are kept from the bag in place and only the last one is built.
    bool rewriteBag(const QString& path, const std::vector<OrderSpec>& specs, bool onlyLast = false);
    bool installBag(const QString& path, const std::vector<OrderSpec>& specs, const std::vector<SortedKeys>& entries,
                    const KeptBag* kept = nullptr);
    bool bagAgrees(NtxBag& bag);
    bool writeHeaderDate();
    bool appendRecord(bool releaseOtherLocks, bool deferred);
    bool writeChange(const BagChanges& work);
    bool writeNew(const BagChanges& work);
    // The new entries of a change written bag by bag, the index locks kept:
    // answers how many bags wrote theirs, the first refusal's reason in *err
    // (*damaged when an order refused the entry, not the file its write).
    size_t writeNewEntries(const BagChanges& work, QString* err, bool* damaged);
    // Takes the new entries out of the first `took` bags again; a bag that
    // cannot adds its reason to *err.
    void takeBackNewEntries(const BagChanges& work, size_t took, QString* err);
    bool putBackChange(const BagChanges& work, size_t gave, QString* err);
    bool writePast(int64_t recno, const QByteArray& rec, Tail* tail, QString* why);
    void cutBack(int64_t recno, const Tail& tail);
    bool writeCount(int64_t recno);
    // "<file>: <what> (<the system's reason>)".
    QString ioError(const QString& what, const QString& file, int err) const;
    bool saveCutBytes(int64_t from, int64_t to, QString* savedIn);
    void giveUpNew();
    void dropAppendLock();
    // Syncs the table and the bags written since their last sync; false with
    // the first failure's reason in *why.
    bool syncWritten(QString* why);
    QString dateError() const;
    // Notes a write of the table for the sync ledger.
    void noteWritten();
    QString normalizedBag(const QString& bag) const;

    int m_number;
    QString m_path;
    QString m_alias;
    bool m_shared;
    bool m_readOnly;
    std::shared_ptr<File> m_file;  // shared with the sync ledger
    DbfLayout m_layout;

    int64_t m_recno = 1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_found = false;
    QByteArray m_rec;   // current record as changed
    QByteArray m_orig;  // current record as read (its keys are in the orders)
    bool m_dirty = false;
    bool m_pendingNew = false;  // appended: its keys are not in the orders yet
    bool m_unwritten = false;   // appended, not in the file yet: the append lock keeps its number
    bool m_appendOwed = false;  // the append lock goes once the new record is written
    bool m_touched = false;     // written since the last header date update
    bool m_countFresh = false;  // the count was just read with the header on open
    bool m_finished = false;    // finish() ran
    bool m_finishedOk = false;  // and succeeded
    bool m_keepFile = false;
    int64_t m_folderTime = -1;
    QByteArray m_firstBytes;  // while the constructor runs (see the constructor)
    pid_t m_owner = selfPid();    // the process that opened it: a forked child's close only closes its files
    platform::Date m_dateOnDisk;  // the update date this area last wrote

    int64_t m_chunkRecords = 1;                   // records per cached chunk
    // Exclusive use only; 32 MiB at most, least recently used let go first.
    LruCache<int64_t, QByteArray> m_chunks{int64_t(32) << 20};

    // Shared use on a local file system: the table mapped (File::view).
    const char* m_view = nullptr;
    int64_t m_viewLen = 0;
    int m_viewReads = 0;
    bool m_viewRefused = false;

    std::set<int64_t> m_locks;
    bool m_fileLock = false;
    bool m_appendLock = false;

    std::vector<std::unique_ptr<NtxBag>> m_bags;
    std::vector<OrderRef> m_orders;
    int m_focus = -1;
    QString m_pendingCond;
    // The entry of the focused order the area stands on: ordered steps move
    // on from it, not from the record's current key.
    NtxEntry m_at;
    bool m_atValid = false;
};

}  // namespace engine
