// What the seven table classes of the bookkeeping model have in common: the
// building of a table and its one index file, the opening with the index
// attached and "byCode" in control, the keyed search, and the append-lock
// guard around "look up, then add only if still missing". Each class calls these from its own
// operations; none of them owns the table it is given.
#pragma once

#include "q7ndbf/source/q7n-dbtable.h"

#include "platform/value.h"

#include <QString>
#include <functional>
#include <vector>

namespace models {

// One order of a table's index file: its name and key expression.
struct OrderDef {
    const char* name;
    const char* key;
};

// Every order of the program is conditional on this.
inline constexpr const char* kOrderCondition = "!DELETED()";
inline constexpr const char* kMainOrder = "byCode";

// "X" followed by length - 1 times "x": the mask of a capitalised text.
QString capitalMask(int length);

// The table and index files both exist.
bool filesExist(q7n_dbtable& table);

// Creates the table file when missing (or replaces it when forced) and the
// index file when missing or forced. The index is built under exclusive use
// (waited for within the delay), every order with the condition
// "!DELETED()"; an index that does not come out whole is removed. Unforced,
// two processes building at once each keep what the other made: the table
// is made only under a free name, the index only when still missing once
// the table is held alone, and an index found beside a table made here (an
// older table's, or the other's) is checked against it and rebuilt when it
// disagrees. The table's shared and read-only settings are put back.
// Answers filesExist(). The table must be closed.
bool buildFiles(q7n_dbtable& table, const std::vector<OrderDef>& orders, bool force);

// Checks the index of a closed table against the table and these orders
// (each with the condition "!DELETED()"), and rebuilds it from them when its
// own definitions cannot be read or are not these, or an order disagrees
// with the table (q7n_dbtable::repairOrders). *why: the reason of a rebuild
// or a failure.
engine::OrderCheck repairIndex(q7n_dbtable& table, const std::vector<OrderDef>& orders, QString* why);

// The hook before a pack, on the table the pack holds alone: removes the
// index (answers whether it is gone) and makes its orders again at once, so
// that the pack rebuilds them with the records it keeps and no other process
// meets the table without its index between the pack and the hook after it
// (whose build then finds the index in place). An index that does not come
// out whole is removed, for that build to make.
bool dropIndexBeforePack(q7n_dbtable& table, const std::vector<OrderDef>& orders);

// The open of every table class: the base open (given as baseOpen), then
// the index file added and "byCode" focused. When the index cannot be added
// or has no such order, the work area is closed and the answer is false.
// A table that does not open because its folder is gone, cannot be read,
// or, where a table opened before, holds none of the program's tables (a
// folder put in its place) raises the run-time error kFolderGone (can retry: the open is tried
// again; can default: false), once: later opens in that folder fail
// without it until a table there opens again or reportFolderAgain() is
// called, so one action does not bring a box per table it looks at.
bool openWithIndex(q7n_dbtable& table, const std::function<bool()>& baseOpen);

// The error of a data folder gone: generic code 21 (open), subsystem "ZBT"
// (the bookkeeping model's subcodes, with those of zbtops), this subcode,
// the folder as file name, ENOENT or EACCES as the OS code.
constexpr int kFolderGone = 3;
// What is wrong with the table's data folder, as that error says it ("The
// data folder <folder> is no longer there"); empty when nothing is. For a
// form that finds nothing to offer after the error was said once.
QString folderFaultText(q7n_dbtable& table);
// The next open in a folder that is gone raises the error again (each
// bookkeeping operation called from outside reports it once).
void reportFolderAgain();

// A lock or a table that another process (or another work area of this
// one) holds past the delay, refused to this process: a sentence saying
// what was held and by whom ("record 5 (key 1010000) of piacon.dbf is held
// by another copy", "the append lock of movim.dbf is held by another work
// area of this copy", "the table movim.dbf is in use alone by another
// copy") goes to the installed hook, which the bookkeeping operations use
// to log the refusal. An empty hook (the default) does nothing; answers the
// previous.
using HeldHook = std::function<void(q7n_dbtable& table, const QString& what)>;
HeldHook setHeldHook(HeldHook hook);

// The keyed search behind every findCode: focuses "byCode" and seeks the
// key exactly. Found and asked to lock: locks the record (retried for the
// delay) and, once the lock is held, reads it again, so that the buffer
// shows the record as it stands under the lock; a record that was deleted
// while this search waited for it counts as not there, and is sought again.
void seekCode(q7n_dbtable& table, const platform::Value& key, bool lock);

// A search that cannot match any record (a code outside its field's range):
// "byCode" focused, the buffer blank, no current record.
void findNothing(q7n_dbtable& table);

// Fields of a table object's buffer by name, for the model's own code. A
// name the table does not have is a programming error: it is raised as the
// table object's member error (BASE 13/1004 reading, 16/1005 setting), which
// ends the program under the default handler; never a silent no-op.
platform::Value fieldValue(q7n_dbtable& table, const char* name);
void setField(q7n_dbtable& table, const char* name, const platform::Value& value);
// The field object (the table keeps it); nullptr once the error is raised.
q7n_dbfield* fieldObject(q7n_dbtable& table, const char* name);

// One line to the diagnostic trace sink.
void trace(const QString& line);

// Holds the table's append lock (the table object's take and release) for
// its scope, so that a look-up repeated under it and the append that
// follows cannot interleave with another process doing the same. held() is
// false when the table is not open or the lock was not had in time.
class AppendLockGuard {
public:
    explicit AppendLockGuard(q7n_dbtable& table);
    // Waiting at most waitMs (0: one attempt).
    AppendLockGuard(q7n_dbtable& table, int waitMs);
    ~AppendLockGuard();
    AppendLockGuard(const AppendLockGuard&) = delete;
    AppendLockGuard& operator=(const AppendLockGuard&) = delete;

    bool held() const { return m_held; }

private:
    q7n_dbtable& m_table;
    int m_area = 0;
    bool m_held = false;
};

}  // namespace models
