// q7n_dbtable: one table file of the data folder seen as an object: its
// field list (field objects in file order, whose values are the record
// buffer), its settings (folder, driver, code page, lock delay, shared and
// read-only opening), the work area it is open in, and its lock state.
//
// Protocol for one record: position on it and lock it (read(true), lock())
// or call blank() for a new one; set field values; write(); release the
// lock. Every open takes a work area and an alias of its own; two objects of
// one table, in this process or another, meet only through record locks.
// Releasing the object closes its work area and with it only its own locks.
//
// Moved flag: true when the work area stands on a record this object reached
// and found; with a valid record number it makes the current record exist
// (exists()). blank, dbCloseArea, dbCreate, dbUseArea and open clear it;
// dbAppend and write set it on success; the positioning operations set it
// when they land on a record; restoreStatus leaves it alone.
//
// Hooks: the nine __on... functions answer std::nullopt by default, which
// stands for "the class does not define this hook". A "before" hook vetoes
// its operation only with an explicit logical false; the answers of the
// "after" hooks are ignored.
//
// Fields by name: member("mc") answers the field object mc, setMember("mc",
// v) (or "_mc") stores v through its value accessor; an unknown name raises
// BASE 13/1004 (read) or 16/1005 (assignment) with the operation
// "CLASS:MEMBER", which a handler may answer with a substitute. t["mc"] and
// t[1] answer the field object (no value when there is none); t["mc"] = v
// stores v first.
#pragma once

#include "q7ndbf/source/q7n-dbalist.h"
#include "q7ndbf/source/q7n-dbfield.h"
#include "q7ndbf/source/q7n-dbobj.h"

#include "platform/date.h"
#include "platform/engine/dbf_engine.h"
#include "platform/number.h"
#include "platform/value.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class q7n_dbtable : public q7n_dbobj {
public:
    // Code page, folder and driver from the run-time settings, the program
    // folder and the default driver; then, when the parent is a table
    // object or a catalogue, its code page, folder, driver and delay. The
    // parent is watched, never owned.
    explicit q7n_dbtable(const platform::Value& parent = platform::Value());
    explicit q7n_dbtable(q7n_dbobj* parent);
    explicit q7n_dbtable(const std::shared_ptr<q7n_dbobj>& parent);
    // Runs close().
    ~q7n_dbtable() override;
    q7n_dbtable(const q7n_dbtable&) = delete;
    q7n_dbtable& operator=(const q7n_dbtable&) = delete;

    QString className() const override { return QStringLiteral("Q7N_DBTABLE"); }
    bool isDerivedFrom(const QString& name) const override;

    // ---- definition, creation, opening

    // Adds a field: the field object itself, or a new one made from the
    // elements (name, type, length, decimals, comment, mask, trim flag). A
    // field whose name (any case) is already there replaces it in place;
    // one with an empty name is not added. Answers the field object. The
    // table shares ownership of a field given as a shared pointer; a Value
    // that only watches its field keeps watching it.
    std::shared_ptr<q7n_dbfield> addField(const std::shared_ptr<q7n_dbfield>& field);
    std::shared_ptr<q7n_dbfield> addField(const platform::Array& elements);
    platform::Value addField(const platform::Value& fieldOrElements);
    template <class... More>
    std::shared_ptr<q7n_dbfield> addField(const platform::Value& name, const platform::Value& type, More&&... more) {
        return addField(platform::Array{name, type, platform::Value(std::forward<More>(more))...});
    }
    QString alias() const { return cAlias; }
    // dbCreate(); table classes create their index too.
    virtual bool build();
    q7n_dbtable& close() { return dbCloseArea(); }
    QString codePage() const { return cCodePage; }
    // Closes the work area when open; clears the buffer and the moved flag.
    q7n_dbtable& dbCloseArea();
    // Replaces any table of this name with an empty one from the field list
    // (not left open). False when the name or the field list is empty, the
    // object is open, or the engine fails (errors are trapped).
    bool dbCreate();
    // The same, only while no table of this name exists: one found (also
    // one another process makes meanwhile) is kept as it is. True when the
    // table is there afterwards; *made whether this call made it.
    bool dbCreateIfMissing(bool* made);
    // The table file exists; table classes also require their index.
    virtual bool dbExists();
    // The engine's information queries; no value when not open.
    platform::Value dbInfo(engine::InfoItem item);
    platform::Value dbOrderInfo(engine::OrderInfoItem item, const platform::Value& order = platform::Value());
    platform::Value dbRecordInfo(engine::RecordInfoItem item, int64_t recno = 0);
    // Opens fileName() in a new work area under a new alias, with the
    // object's settings. False when the object is already open (its work
    // area and locks are kept), the name is empty, the file is missing, the
    // open is still refused after the delay (another process's exclusive use,
    // or its shared use for an exclusive open: tried again until then; the
    // network-error flag is then raised) or any engine error occurs (trapped).
    bool dbUseArea();
    platform::Number delay() const { return nDelaySeconds; }
    // A new list holding the same field objects.
    std::shared_ptr<q7n_dbalist> fields() const;
    bool fileExists() const;
    // Folder, name and the driver's table extension (".dbf").
    QString fileName() const;
    // The same with the driver's index-bag extension (".ntx").
    QString indexName() const;
    // The index file (indexName()) exists.
    bool indexExists() const;
    // Both the table file and the index file exist (asked of the engine at
    // once, which can answer for files it keeps open with one look).
    bool tableAndIndexExist() const;
    // Removes the index file; true when it is gone (also when there was
    // none). Whoever calls it sees to it that no work area uses the file
    // (a new table, or exclusive use).
    bool dropIndex();
    bool isNotOpen() const { return !isOpen(); }
    // True while the work area taken by the last successful open is still
    // this object's (closing it elsewhere, e.g. by the catalogue, ends it).
    bool isOpen() const;
    // False when already open or dbExists() fails; __onBeforeOpen may veto;
    // dbUseArea(); __onAfterOpen. Table classes add their index after it.
    virtual bool open();
    QString ordBagExt() const;
    // The condition of the next ordCreate; false when not open or when it
    // does not compile.
    bool ordCondSet(const QString& forExpr);
    q7n_dbtable& ordCreate(const QString& bag, const QString& orderName, const QString& keyExpr, bool unique = false);
    int64_t ordKeyCount(const platform::Value& order = platform::Value());
    q7n_dbtable& ordListAdd(const QString& bag);
    q7n_dbtable& ordListClear();
    // On a closed object whose table and index exist: checks every order of
    // the index against the table with exclusive use and rebuilds the index
    // when it disagrees or does not open. False when the check or the
    // rebuild failed, or another work area has the table open (left as it is).
    bool repairOrders();
    // The same against the orders the table's class defines: an index whose
    // own definitions cannot be read or are not these is rebuilt from these.
    // Looked at first with the table shared: exclusive use is asked for
    // (within the delay) only when the look saw something to mend, and the
    // check is made again under it. Answers what was found (InUse when the
    // table stayed in use elsewhere for the delay: *why then says what the
    // look saw that stays, empty when it saw nothing); *why the reason of a
    // rebuild or a failure. On an open object: Failed.
    engine::OrderCheck repairOrders(const std::vector<engine::OrderDefinition>& orders, QString* why);
    // On a closed object: removes the temporary files that a pack, an index
    // build or a create killed part-way left beside the table (also a
    // missing one) and its index, only while no other work area or process
    // has the table open or is writing the file (asked for within the delay,
    // and only when there are some; kept otherwise: InUse). A file it cannot
    // open is kept too. *removed the paths removed; *kept the files kept at
    // the last attempt, each "<path>: kept, as <reason>"; *why the reason of
    // a failure.
    engine::Cleanup removeStrayFiles(QStringList* removed = nullptr, QStringList* kept = nullptr,
                                     QString* why = nullptr);
    // On a closed object whose table exists: the start check of its records,
    // with exclusive use. Bytes past the last whole record (an append cut
    // short) are cut away and the end-of-file mark put back; live records
    // for which `refusedWhen` holds (a condition over the record: what the
    // class never writes) are marked deleted. Looked at first with the table
    // shared; exclusive use (asked for within the delay) only to mend what
    // the look saw, looked at again under it. Answers one line for each
    // repair, and one when the check failed; none while another work area
    // kept the table open for the delay, when *left (given) gets a line for
    // each thing the look saw and that stays.
    QStringList repairRecords(const QString& refusedWhen, QStringList* left = nullptr);
    // Focuses the order when one is given; answers the previously focused
    // order's name ("" for natural order, or when not open).
    QString ordSetFocus(const platform::Value& order = platform::Value());
    QString path() const { return cPath; }
    QString rdd() const { return cRdd; }
    bool readonly() const { return lReadonly; }
    // Each setter keeps the previous value when it refuses the argument;
    // settings changed while open take effect at the next open.
    q7n_dbtable& setCodePage(const platform::Value& codePage);
    // 0 up to (not including) 86,400 seconds; no value or a non-number is 3.
    q7n_dbtable& setDelay(const platform::Value& seconds = platform::Value());
    // A text is split into folder, name and extension: the name becomes the
    // table name, a non-empty folder goes to setPath, the extension is dropped.
    q7n_dbtable& setName(const platform::Value& name) override;
    q7n_dbtable& setPath(const platform::Value& folder);
    q7n_dbtable& setRdd(const platform::Value& driver);
    // A logical; no value counts as false (setReadonly) or true (setShared).
    q7n_dbtable& setReadonly(const platform::Value& flag = platform::Value());
    q7n_dbtable& setShared(const platform::Value& flag = platform::Value());
    // addField with each element of a list.
    q7n_dbtable& setStructure(const platform::Value& list);
    bool shared() const { return lShared; }
    // The structure row of each field (four elements, seven with full).
    platform::Array structure(bool full = false) const;
    // The work-area number while open, else 0.
    int workArea() const;

    // ---- record buffer, reads, writes, locks, appends

    // Empties the buffer and moves to the end of the table (no record), so
    // that the next write appends.
    q7n_dbtable& blank();
    // Appends a blank record, current and locked, retried for the delay.
    bool dbAppend(bool releaseOtherLocks = true);
    q7n_dbtable& dbCommit();
    // Without argument: releases every lock of the area, then locks the
    // current record. With a record number: locks it, keeping other locks.
    // Retried for the delay; true at once when already held.
    bool dbRlock(const platform::Value& recno = platform::Value());
    platform::Array dbRlockList();
    // Releases one record lock, or every lock of the area without argument.
    q7n_dbtable& dbRunLock(const platform::Value& recno = platform::Value());
    bool exists();
    bool existsAndLock() { return exists() && isLock(); }
    // Takes the table's append lock and keeps it across later calls (a
    // look-up and the append that follows it) until releaseAppendLock; the
    // engine waits for it, bounded. False when not open or not had in time.
    bool takeAppendLock();
    // The same, waiting at most waitMs (0: one attempt).
    bool takeAppendLockWithin(int waitMs);
    // Releases the append lock when this object's work area holds it.
    q7n_dbtable& releaseAppendLock();
    // Whether another work area of this process, on the same file, holds
    // the record's lock, holds the append lock, or is open: a refusal met
    // then may come from this process (its locks exclude its own areas too).
    bool recordLockedInAnotherArea(int64_t recno);
    bool appendLockedInAnotherArea();
    bool openInAnotherArea();
    // The current record's field (not the buffer), by name or position.
    // Closed table, bad position or unknown name: the field-access error
    // (BASE 1/2001, can neither retry nor default), then no value.
    platform::Value fieldGet(const platform::Value& field);
    QString fieldName(const platform::Value& position = 0);
    int fieldPos(const platform::Value& name = QString());
    // Answers the value when stored, no value when the engine refused it.
    platform::Value fieldPut(const platform::Value& field, const platform::Value& value);
    // One attempt at the file lock.
    bool flock();
    // Locks first..last in order (each retried for the delay); on a failure
    // releases every record the loop locked and answers false.
    bool groupLock(int64_t first = 0, int64_t last = 0);
    q7n_dbtable& groupUnlock(int64_t first = 0, int64_t last = 0);
    bool isLock();
    bool isNotLock() { return !isLock(); }
    // dbRlock of the current record when it exists (other locks kept).
    bool lock();
    bool notExists() { return !exists(); }
    // Fills the buffer from the current record (low values when there is
    // none), locking it first when asked (see isLock for the outcome).
    q7n_dbtable& read(bool lock = false);
    q7n_dbtable& unLock();
    // Writes the buffer into the current record (which this area must have
    // locked) or, when there is none, into a new record; refills the buffer
    // from the record as stored. A value the field cannot hold (a number
    // too wide, a text the code page cannot hold) makes the write fail with
    // the record as it was. With release the record's lock is released.
    bool write(bool release = false, bool releaseOtherLocks = true);

    // ---- navigation, status, deletion, packing, cloning, fields by name

    bool bof();
    bool eof();
    bool found();
    int64_t recno();
    int64_t lastrec();
    platform::Date lupdate();
    QString dbFilter();
    bool deleted();

    q7n_dbtable& dbGoTop();
    q7n_dbtable& dbGoBottom();
    q7n_dbtable& dbGoTo(int64_t recno = 1);
    q7n_dbtable& dbSkip(int64_t count = 1);
    // soft defaults to the run-time soft-seek setting.
    bool dbSeek(const platform::Value& key, std::optional<bool> soft = std::nullopt, bool last = false);
    q7n_dbtable& dbClearFilter();

    q7n_dbtable& saveStatus(const platform::Value& order = platform::Value());
    q7n_dbtable& restoreStatus();

    bool deleteRecord(bool release = false);  // the operation "delete"
    q7n_dbtable& dbDelete(bool release = false);
    q7n_dbtable& dbRecall();
    // Packs the table under exclusive use, between the compress hooks.
    bool compress();
    q7n_dbtable& pack();
    // A new, closed object of this object's class made with this object as
    // parent, with its read-only and shared flags.
    std::shared_ptr<q7n_dbtable> clone();
    platform::Array ordWildSeek() const { return {}; }

    // Field object by name (any case) or position; no value when none.
    platform::Value at(const platform::Value& key);
    // Stores the value through the field's accessor first; answers the
    // field object, or no value (nothing stored) when there is none.
    platform::Value setAt(const platform::Value& key, const platform::Value& value);

    class FieldRef {
    public:
        FieldRef(q7n_dbtable& table, platform::Value key) : m_table(table), m_key(std::move(key)) {}
        operator platform::Value() const { return m_table.at(m_key); }  // NOLINT
        platform::Value operator=(const platform::Value& v) { return m_table.setAt(m_key, v); }
        platform::Value operator=(const FieldRef& other) { return *this = platform::Value(other); }
        q7n_dbfield* operator->() const { return m_table.at(m_key).objectAs<q7n_dbfield>(); }

    private:
        q7n_dbtable& m_table;
        platform::Value m_key;
    };
    FieldRef operator[](const platform::Value& key) { return FieldRef(*this, key); }

    // Members not declared by the class, looked up among the fields.
    platform::Value member(const QString& name);
    platform::Value setMember(const QString& name, const platform::Value& value);

    // The field object of that name as a typed pointer (nullptr when none);
    // the table keeps ownership.
    q7n_dbfield* field(const QString& name);

protected:
    // The factory behind clone(): a table class answers a new object of
    // its own class made with the given parent.
    virtual std::shared_ptr<q7n_dbtable> newOfSameClass(const platform::Value& parent);

    q7n_dbtable& __bldAdminproc();
    q7n_dbtable& __bldAdminuser();
    q7n_dbtable& __bldAdmintstp();
    q7n_dbtable& __clearMemFields();
    // *appended: whether a new record was appended (not a deleted one reused).
    bool __createRecord(bool releaseOtherLocks = true, bool* appended = nullptr);
    QString __getNewAlias() const;
    bool __isLockByMe(int64_t recno = 0);
    bool __isValidRecno(int64_t recno = 0);

    virtual std::optional<platform::Value> __onAfterCompress() { return std::nullopt; }
    virtual std::optional<platform::Value> __onAfterOpen() { return std::nullopt; }
    virtual std::optional<platform::Value> __onAfterRead() { return std::nullopt; }
    virtual std::optional<platform::Value> __onAfterWrite() { return std::nullopt; }
    virtual std::optional<platform::Value> __onBeforeCompress() { return std::nullopt; }
    virtual std::optional<platform::Value> __onBeforeOpen() { return std::nullopt; }
    virtual std::optional<platform::Value> __onBeforeRead() { return std::nullopt; }
    virtual std::optional<platform::Value> __onBeforeWrite() { return std::nullopt; }
    // A record number to reuse instead of appending (write of a new record).
    virtual std::optional<platform::Value> __onReuseDeleted() { return std::nullopt; }

    q7n_dbtable& __pull();
    // False when a field's value was refused (the fields already stored stay).
    bool __push();
    int __onErrChildPos(const QString& name) const;
    platform::Value __onErrGetChild(int position) const;

    QString cAlias;
    std::shared_ptr<q7n_dbalist> oChildrens;
    QString cCodePage;
    platform::Number nDelaySeconds = 3;
    bool lMovedPointer = false;
    QString cPath;
    QString cRdd;
    bool lReadonly = false;
    bool lShared = true;
    platform::Value nStatusRec;
    platform::Value xStatusOrd;

private:
    void takeParent(const platform::Value& parent);
    // This object's work area, nullptr when it is not open.
    engine::WorkArea* area() const;
    q7n_dbfield* fieldObjectAt(int position) const;
    int fieldCount() const { return oChildrens ? oChildrens->count() : 0; }
    // The position of a field of the open table by name or position, 0 when
    // there is none (then the field-access error is raised for `operation`).
    int checkedFieldPos(const platform::Value& field, const char* operation);
    void raiseFieldAccessError(const char* operation, const platform::Value& argument);
    // Whether every value of the buffer fits its field in the table.
    bool bufferFitsTable();
    void forgetArea();
    bool packArea();
    // The start of a create: buffer cleared, a new alias, the field rows.
    std::vector<engine::FieldDef> prepareCreate();
    // Runs one lock attempt at least once, then again while the lock-wait
    // window of the object's delay runs.
    bool retryForDelay(const std::function<bool()>& attempt);
    // dbAppend; `deferred` leaves the record unwritten until the next commit
    // (write's own append: the values reach the file before the count).
    bool appendRecord(bool releaseOtherLocks, bool deferred);

    int m_areaNumber = 0;
    engine::WorkArea* m_area = nullptr;
    // What area() last found in the registries, and when.
    struct Looked {
        const q7n_dbtable* self = nullptr;  // a copy of the object looks again
        int number = 0;
        uint64_t engine = 0;
        uint64_t owners = 0;
        engine::WorkArea* area = nullptr;
    };
    mutable Looked m_looked;
};

// A new table object; the argument is its parent (a catalogue or a table).
std::shared_ptr<q7n_dbtable> Q7NDBTABLENEW(const platform::Value& parent = platform::Value());
std::shared_ptr<q7n_dbtable> Q7NDBTABLENEW(const std::shared_ptr<q7n_dbobj>& parent);
