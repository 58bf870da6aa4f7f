// The table engine: dBASE table files (".dbf") with NTX index bags (".ntx"),
// each open table in a numbered work area reached by an alias, shared by the
// work areas of this process and of other processes through byte-range locks.
// This is the API the table library calls; the formats and the lock byte map
// are in doc/table-formats.md.
//
// Work areas are numbered from 1; aliases compare without regard to case. A
// work area belongs to the engine: a WorkArea pointer answered here stays
// valid until that work area is closed (close, closeAll, or an open or
// create into the same area), and the caller never deletes it. Keep the
// alias or the number rather than the pointer across calls that may close.
//
// Answers: operations answer bools and values; the reason of the last
// failure is in lastError(). Run-time errors are raised (platform::raiseError)
// only for: an open refused because of another holder (generic 21, OS code
// 32, can default), a damaged file on open (generic 21 with a description,
// can default), an append lock that cannot be taken (generic 40, can
// default), a damaged order (generic 32), and a close whose last writes or
// syncs failed (generic 19, can retry and default). The installed handler
// answers them; the engine then fails.
// Single thread: one thread per process calls the engine.
#pragma once

#include "platform/date.h"
#include "platform/value.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace engine {

// The one registered driver.
constexpr const char* kDefaultDriver = "DBFNTX";

// One field row of create and of structure(): type C (text), N (number),
// D (date) or L (logical).
struct FieldDef {
    QString name;
    QChar type;
    int length = 0;
    int decimals = 0;
};

// Where create leaves the new table.
enum class Where { NotOpen, NewArea, CurrentArea };

// Items of WorkArea::info.
enum class InfoItem {
    TableExt,       // ".dbf"
    BagExt,         // ".ntx"
    Drivers,        // list of registered driver names
    DefaultDriver,  // "DBFNTX"
    Shared,         // true when the area was opened shared
    ReadOnly,       // true when opened read-only
    FullPath,       // the table file's path
    Alias,          // the area's alias
    LastUpdate,     // date of the last update (header)
    RecordCount,    // last record number, read again from the file
    RecordLength,   // bytes per record, deletion flag included
    HeaderLength,   // bytes before the first record
    FieldCount,
};

// Items of WorkArea::orderInfo. The order is named by its name (any case)
// or its 1-based position; no value means the focused order.
enum class OrderInfoItem {
    Name,        // text; "" when there is no such order
    Expression,  // key expression text
    Condition,   // for-condition text, "" when none
    BagName,     // path of the bag holding the order
    Position,    // 1-based position among the area's orders, 0 when none
    Count,       // number of orders open in the area
    KeyCount,    // keys in the order
    KeyType,     // "C", "N", "D" or "L"
    KeySize,     // bytes of one key
    KeyValue,    // key of the current record in the order, no value at eof
};

// Items of WorkArea::recordInfo (record number 0 means the current record).
enum class RecordInfoItem {
    RecNo,    // the record number itself
    Deleted,  // deletion flag as stored
    Locked,   // this area holds the record's lock
    Length,   // record length in bytes
};

// One open table. The engine owns it (see the top of this file).
class WorkArea {
public:
    virtual ~WorkArea() = default;

    // --- identity
    virtual int number() const = 0;            // the work-area number (from 1)
    virtual const QString& alias() const = 0;  // as given at open
    virtual QString fileName() const = 0;      // the table file's path
    virtual bool shared() const = 0;           // opened shared
    virtual bool readOnly() const = 0;         // opened read-only

    // --- fields (positions from 1)
    virtual int fieldCount() const = 0;
    // The field's name in capitals, "" for a position out of range.
    virtual QString fieldName(int pos) const = 0;
    // The position of the field (name in any case), 0 when there is none.
    virtual int fieldPos(const QString& name) const = 0;
    // The field's row; an empty name for a position out of range.
    virtual FieldDef field(int pos) const = 0;
    virtual std::vector<FieldDef> structure() const = 0;
    // The current record's value typed by the field: C text at full width,
    // N an exact number with the field's decimals, D a date, L a logical;
    // the blank value of the type at the end of file; no value for a bad
    // position or name.
    virtual platform::Value get(int pos) = 0;
    virtual platform::Value get(const QString& name) = 0;
    // Stores a value into the current record; false (nothing stored) for a
    // bad position or name, a value of another kind, a number too wide for
    // the field, a text the code page cannot hold, no current record, a
    // read-only area, or (when shared) a record this area has not locked.
    // A longer text is cut to the field's length; numbers are rounded half
    // away from zero to the field's decimals. The change and its index
    // upkeep reach the files before any lock on the record is released.
    virtual bool put(int pos, const platform::Value& v) = 0;
    virtual bool put(const QString& name, const platform::Value& v) = 0;

    // --- navigation in the focused order (natural order when none)
    virtual bool goTop() = 0;                  // false when the table is empty (eof)
    virtual bool goBottom() = 0;               // false when the table is empty (eof)
    // Past the last record (eof, not bof), whatever the order, as a skip
    // past the bottom leaves the area; false only when a pending change
    // could not be written (the area then stays).
    virtual bool goEnd() = 0;
    // That record, whatever the order; a number outside 1..last leaves the
    // area at its end. False at the end.
    virtual bool goTo(int64_t recno) = 0;
    // Moves count records (backward when negative); 0 reads the current
    // record again. False when it hit the beginning or the end.
    virtual bool skip(int64_t count = 1) = 0;
    // Seeks a key in the focused order: a text (a shorter text matches as a
    // prefix), a number or a date. Answers found(). Not found: soft leaves
    // the area on the next higher key (or at the end), otherwise at the end.
    // last: the last record bearing the key. False without a focused order.
    virtual bool seek(const platform::Value& key, bool soft = false, bool last = false) = 0;
    virtual bool bof() const = 0;
    virtual bool eof() const = 0;
    virtual bool found() const = 0;            // the last seek found its key
    virtual int64_t recno() const = 0;         // last + 1 at the end
    // The last record number, read again from the file when shared.
    virtual int64_t lastRec() = 0;
    // Whether the record is from 1 to the last. A shared table only grows
    // while an area has it open (a pack or a repair needs it alone): the
    // count is read again only for a number past the one last read.
    virtual bool hasRecord(int64_t recno) = 0;

    // --- deletion (same rules as put)
    virtual bool deleteRecord() = 0;
    virtual bool recall() = 0;
    virtual bool deleted() const = 0;          // false at the end

    // --- locks (see doc/table-formats.md for the byte map)
    // One attempt, no waiting, other locks kept; true when taken or already
    // held by this area; false for a number outside 1..last or held by
    // another work area or process. The record is read again once locked.
    virtual bool lockRecord(int64_t recno) = 0;
    // Releases one record lock (true) or false when this area does not hold it.
    virtual bool unlockRecord(int64_t recno) = 0;
    // Releases every record lock and the file lock of this area.
    virtual void unlockAll() = 0;
    virtual std::vector<int64_t> lockList() const = 0;  // ascending
    virtual bool isLocked(int64_t recno) const = 0;      // held by this area
    // One attempt at the file lock (the whole record range); releases this
    // area's record locks first. False when any other holder has a lock in it.
    virtual bool lockFile() = 0;
    virtual bool hasFileLock() const = 0;
    // Appends a blank record, current and locked by this area. Clears the
    // network-error flag; releases the other record locks first when asked;
    // waits (bounded, lockWaitMs) for the append lock unless this area holds
    // it already. A refused append lock raises generic 40 and answers false;
    // when the new record's lock cannot be taken the network-error flag is
    // raised, nothing is written and the answer is false.
    virtual bool append(bool releaseOtherLocks = true) = 0;
    // The same, for a caller that puts the values and commits at once: the
    // record is not written yet. It reaches the file with the values put
    // meanwhile at the next write of this area (a move, unlock, commit or
    // close): its bytes past the count, then its entries in the bags, then
    // the header's count that makes it live, so no one ever sees it blank or
    // without its entries and a crash never leaves it so; the append lock
    // stays held until then, so that nobody else takes its number. A refused
    // write (a full disk) leaves the table and the bags as they were and the
    // record still waiting: written by a later commit, or withdrawn.
    virtual bool appendDeferred(bool releaseOtherLocks = true) = 0;
    // Withdraws the record appendDeferred made while it is not written yet:
    // it never reaches the file, its number, its lock and the append lock
    // taken for it go back, and the area goes to its end. False otherwise,
    // leaving lastError() as it was (the reason of the write that failed).
    virtual bool withdrawAppend() = 0;
    // Takes the append lock and keeps it across later calls (a seek and an
    // append) until releaseAppendLock; bounded wait of lockWaitMs. False
    // when it could not be taken in time (nothing is raised).
    virtual bool takeAppendLock() = 0;
    // The same, waiting at most waitMs (0: one attempt).
    virtual bool takeAppendLockWithin(int waitMs) = 0;
    virtual void releaseAppendLock() = 0;
    virtual bool holdsAppendLock() const = 0;

    // --- orders
    // The for-condition of the next createOrder ("" for none), compiled now:
    // false when it does not compile. Applies to all records.
    virtual bool setOrderCondition(const QString& forExpr) = 0;
    // Creates (or replaces) the named order in the bag (a path; ".ntx" is
    // added when it has no extension) from every record, with the pending
    // condition, and focuses it. A bag this area has open gets the order
    // added (or replaced); any other bag file of that name is written anew
    // (refused while another work area or process has it open). Needs
    // exclusive use. The condition set before applies to this creation
    // only. False when the key does not compile or on any failure.
    virtual bool createOrder(const QString& bag, const QString& name, const QString& keyExpr,
                             bool unique = false) = 0;
    // Opens every order of a bag in this area; the first becomes focused
    // when none was. False for a missing or damaged bag or a key that does
    // not compile against this table, and for a bag another process is
    // replacing or removing (one attempt; the network-error flag raised).
    virtual bool addBag(const QString& bag) = 0;
    // Closes every bag of the area: natural order afterwards. A failure of
    // their last writes or syncs is raised as at a close (not retried).
    virtual void clearBags() = 0;
    // Focuses an order by name (any case) or 1-based position (0 or an
    // empty name: natural order) and answers the previously focused order's
    // name ("" for natural order). An unknown order changes nothing.
    virtual QString setFocus(const platform::Value& order) = 0;
    virtual QString focus() const = 0;         // the focused order's name, "" for natural
    // Keys in the order (no value: the focused one); in natural order the
    // number of records.
    virtual int64_t keyCount(const platform::Value& order = platform::Value()) = 0;
    virtual platform::Value orderInfo(OrderInfoItem item,
                                      const platform::Value& order = platform::Value()) = 0;

    // --- information
    virtual platform::Value info(InfoItem item) = 0;
    virtual platform::Value recordInfo(RecordInfoItem item, int64_t recno = 0) = 0;
    virtual platform::Date lastUpdate() = 0;
    // The filter expression text ("" when none; the engine sets none) and
    // its clearing.
    virtual QString filter() const = 0;
    virtual void clearFilter() = 0;

    // --- whole table
    // Writes pending changes and the header; the data reaches the operating
    // system, and the disk too with settings().durableCommit. False on an
    // I/O failure.
    virtual bool commit() = 0;
    // Removes deleted records and rebuilds every open order. Needs exclusive
    // use (false otherwise). Leaves the area at the top.
    virtual bool pack() = 0;
};

// --- drivers
QString defaultDriver();                          // "DBFNTX"
QStringList drivers();                            // {"DBFNTX"}
bool isDriver(const QString& name);               // exact, with case
QString tableExtension(const QString& driver = QString());  // ".dbf"
QString bagExtension(const QString& driver = QString());    // ".ntx"

// --- tables
// Creates a table from field rows; ".dbf" is added when the file name has no
// extension. A bad row (name, type, length, decimals), an unknown driver or
// code page, or any failure answers false and leaves no new or partial file.
// An existing file is replaced only when no work area or process has it
// open; otherwise false and it is left untouched. With NewArea or
// CurrentArea the table is then opened there (shared unless the run-time
// setting says exclusive) under the alias; false when that open fails.
// CurrentArea closes what is open in the current area first.
bool create(const QString& file, const std::vector<FieldDef>& fields, const QString& driver = QString(),
            Where where = Where::NotOpen, const QString& alias = QString(),
            const QString& codePage = QString());
// The same, not opened, only under a name no file has: an existing table
// (also one another process puts there meanwhile) is never replaced. True
// when the table is there afterwards; *made whether this call made it.
// Another process never finds a partly written table under the name.
bool createIfMissing(const QString& file, const std::vector<FieldDef>& fields, bool* made,
                     const QString& driver = QString(), const QString& codePage = QString());
// Whether the table file exists (".dbf" added when there is no extension).
bool exists(const QString& file, const QString& driver = QString());
// Whether each of the files (a table and its bag: full names) exists as a
// file. Names in one folder that this process keeps open, verified at the
// folder's present change time, are answered by one look at the folder.
bool filesExist(const std::vector<QString>& paths, const QString& driver = QString());
// Removes the named file; only with exclusive use: false when any work area
// or process has it open, or when it is missing.
bool drop(const QString& file, const QString& driver = QString());
// Opens a table in a new work area (the lowest free number) or in the
// current one (closing what is open there). The alias defaults to the file
// name without folder and extension; an alias already in use fails.
// Clears the network-error flag first. A refused open raises generic 21 with
// OS code 32; a damaged header raises generic 21 with a description; both
// can default and then answer false. Other failures answer false.
bool open(bool newArea, const QString& file, const QString& alias = QString(), bool shared = true,
          bool readOnly = false, const QString& driver = QString(), const QString& codePage = QString());

// What repairOrders found.
enum class OrderCheck {
    Consistent,  // every order agrees with the table
    Rebuilt,     // the bag did not open or disagreed, and was rebuilt
    InUse,       // another work area or process has the table open: left as it is
    Failed,      // the table or the bag's definitions cannot be read, or the rebuild failed
};
// Checks every order of a table's bag against the table, with exclusive use
// of both, and rebuilds the bag from its stored order definitions when it
// does not open (damaged, or in an older form) or any order disagrees (an
// entry missing, extra, out of place or with a key that differs from its
// record). Definitions that cannot all be read (a header unreadable, a
// directory out of range) are a failure: nothing is rebuilt from part of
// them. Raises nothing; the reason of a failure is in lastError().
OrderCheck repairOrders(const QString& table, const QString& bag);

// An order as the owner of a table defines it.
struct OrderDefinition {
    QString name;
    QString key;        // key expression
    QString condition;  // for-condition, "" for none
    bool unique = false;
};
// The same check against the orders the table's owner defines: a bag that
// does not open, or whose orders are not these (names, keys, conditions,
// number and sequence), is rebuilt from these definitions, as is a missing
// bag. *why (when given) receives the reason of a rebuild or of a failure.
OrderCheck repairOrders(const QString& table, const QString& bag, const std::vector<OrderDefinition>& orders,
                        QString* why = nullptr);
// The same check only looked at, with the table shared (nothing written,
// no exclusive use): Consistent when every order agrees; Rebuilt when the
// check above would rebuild or fail (*why says what was seen: another
// process's write in flight can look so too, so a mend looks again with
// exclusive use); InUse while another process has the table in exclusive use.
OrderCheck lookAtOrders(const QString& table, const QString& bag, const std::vector<OrderDefinition>& orders,
                        QString* why = nullptr);

// What removeStrayFiles did.
enum class Cleanup {
    Done,    // every stray file found was removed (perhaps none)
    InUse,   // some kept: another work area or process has the table open
             // (all kept), or a file found is being written or cannot be
             // opened (that one kept)
    Failed,  // the table cannot be opened, or a file could not be removed
};
// Removes the temporary files that a pack, a bag build or a create killed
// part-way leaves beside a table, also beside a missing one:
// "<file>.<pid>-<n>.tmp" where <file> is the table file's or the bag's name.
// Only while nothing else has the table open (a pack or a bag build holds it
// exclusively while it writes), and only a file it opens and finds without
// its maker's lock (createTemporary), removed while it holds that lock; so a
// live create's file stays whatever its number, and so does a file it
// cannot open (another user's, whose maker cannot be asked). *removed (when
// given) receives the paths removed, *kept the files kept, each
// "<path>: kept, as <reason>"; the reason of a failure is in lastError(),
// the files kept too (InUse).
Cleanup removeStrayFiles(const QString& table, const QString& bag, QStringList* removed = nullptr,
                         QStringList* kept = nullptr);
// The temporary files removeStrayFiles would remove, found without any lock
// (a pack under way elsewhere has some too).
QStringList findStrayFiles(const QString& table, const QString& bag);
// What repairRecords found and did.
struct RecordRepair {
    enum class Status { Checked, InUse, Failed } status = Status::Failed;
    int64_t cutBytes = 0;          // bytes past the last whole record removed
    QString savedIn;                // the file beside the table now holding them
    bool endMarkRestored = false;  // the end-of-file mark put back
    std::vector<int64_t> refused;  // live records marked deleted
};
// The start check of a table's records, with exclusive use: bytes past the
// last whole record (an append cut short, or records a lowered count no
// longer holds) are cut back to the header's count and the end-of-file mark
// is put back after it. What is cut is first copied, and synced, to a new
// file beside the table, "<file>.<yyyyMMdd-hhmmss>[-n].cut"; when it cannot
// be saved nothing is cut and the check fails. Then every live record for
// which `refusedWhen` holds (a condition over the record, "" for none: the
// records its writer could never have written) is marked deleted, never
// removed. Raises nothing; a failure's reason is in lastError(). The bags
// are not touched: a check of the orders follows.
RecordRepair repairRecords(const QString& table, const QString& refusedWhen);
// The same check only looked at, with the table shared: what repairRecords
// would cut and mark (savedIn empty), nothing written. Bytes past the count
// may be another process's append in flight: a mend looks again with
// exclusive use. InUse while another process has the table in exclusive use.
RecordRepair lookAtRecords(const QString& table, const QString& refusedWhen);

// --- work areas
// The number of the work area bearing the alias (any case), 0 when none.
int select(const QString& alias);
// Makes a work area current (1..); false for a number below 1.
bool selectArea(int number);
int currentArea();                                // 1 at start
WorkArea* area(int number);                       // nullptr when none is open there
// A number that changes whenever a work area opens or closes: what area()
// answered stays true while it is the same.
uint64_t areasGeneration();
WorkArea* area(const QString& alias);             // nullptr when none bears it
WorkArea* current();                              // nullptr when the current area is empty
std::vector<int> openAreas();                     // numbers, ascending
// Closes one work area (pending changes written, its locks released);
// false when none is open there. Other areas keep their locks. A failure of
// its last writes or syncs is raised (generic 19, can retry and default)
// and answers false; the area is closed all the same.
bool close(int number);
void closeAll();
// Commits every open work area; false when any commit failed.
bool commitAll();

// --- sync batches (durable commits only)
// While a batch is open, commits write their bytes but leave the syncs to
// the batch's end, so a lock given up after a write is free at once. The end
// syncs every file written meanwhile in the order each was first written,
// also those of work areas closed meanwhile (their locks go at the close, as
// always). Batches nest; the outermost end syncs, and answers false when a
// sync failed (the files after it are left unsynced).
void beginSyncBatch();
bool endSyncBatch();

// --- seams and diagnostics
// Bounded waits of the append lock and the index lock, in milliseconds
// (default 2000 and 10000).
void setLockWaitMs(int appendMs, int indexMs = 10000);
int lockWaitMs();
// Text of the last failure of any engine call in this process.
QString lastError();
// The system's error number (errno) of that failure, 0 when the system
// gave none (a refusal of the engine's own, a damaged file).
int lastOsError();
// Sets that text: the engine's own failures, and a caller's clean-up after a
// failure putting back the reason it read first (with its error number).
void setLastError(const QString& why);
void setLastError(const QString& why, int osCode);

}  // namespace engine
