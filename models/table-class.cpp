#include "models/table-class.h"

#include "models/table-classes.h"

#include "platform/runtime_error.h"
#include "platform/settings.h"
#include "platform/trace.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cerrno>

using platform::Value;

namespace models {

namespace {

bool hasOrder(q7n_dbtable& table, const char* name) {
    const Value pos = table.dbOrderInfo(engine::OrderInfoItem::Position, Value(QString::fromLatin1(name)));
    return pos.isNumber() && pos.toInt() > 0;
}

// A search repeated after the record turned out deleted under its lock:
// each round needs another process to delete a record while we wait.
constexpr int kSeekRounds = 3;

HeldHook& heldHook() {
    static HeldHook hook;
    return hook;
}

// "<what> of <file> is <state> by <holder>": the holder is this process
// when another of its work areas is the one that holds it.
void heldElsewhere(q7n_dbtable& table, const QString& what, const QString& state, bool here) {
    if (!heldHook()) return;
    const QString file = QFileInfo(table.fileName()).fileName();
    const QString subject = what.isEmpty() ? QStringLiteral("the table ") + file : what + QStringLiteral(" of ") + file;
    const QString holder = here ? QStringLiteral("another work area of this copy") : QStringLiteral("another copy");
    heldHook()(table, subject + QStringLiteral(" is ") + state + QStringLiteral(" by ") + holder);
}

}  // namespace

HeldHook setHeldHook(HeldHook hook) {
    HeldHook previous = std::move(heldHook());
    heldHook() = std::move(hook);
    return previous;
}

QString capitalMask(int length) { return QStringLiteral("X") + QString(length - 1, QLatin1Char('x')); }

bool filesExist(q7n_dbtable& table) { return table.tableAndIndexExist(); }

namespace {

// Every order made in the index of the table open exclusively here; false at
// the first that is not made.
bool createOrders(q7n_dbtable& table, const std::vector<OrderDef>& orders) {
    for (const OrderDef& order : orders) {
        if (!table.ordCondSet(QString::fromLatin1(kOrderCondition))) return false;
        table.ordCreate(table.indexName(), QString::fromLatin1(order.name), QString::fromLatin1(order.key));
        if (!hasOrder(table, order.name)) return false;
    }
    return true;
}

}  // namespace

namespace {

// Makes the index under exclusive use of the table (waited for within its
// delay): when missing then, or, with `replace`, in place of the one found.
// An index that does not come out whole is removed.
void makeIndex(q7n_dbtable& table, const std::vector<OrderDef>& orders, bool replace) {
    const bool wasShared = table.shared();
    const bool wasReadonly = table.readonly();
    table.setShared(false).setReadonly(false);
    if (table.dbUseArea()) {
        if (replace) table.dropIndex();
        if (!table.indexExists() && !createOrders(table, orders)) table.dropIndex();
        table.dbCloseArea();
    }
    table.setShared(wasShared).setReadonly(wasReadonly);
}

}  // namespace

bool buildFiles(q7n_dbtable& table, const std::vector<OrderDef>& orders, bool force) {
    if (force) {
        if (!table.dbCreate()) return false;
        // Nobody has the new table open, so nobody has its old index open.
        table.dropIndex();
        makeIndex(table, orders, false);
        return table.dbExists();
    }
    // Another copy may be building the same files: a table is made only
    // under a free name, and an index only where none is once the table
    // is held alone, so whatever one copy made the other keeps.
    bool made = false;
    if (!table.fileExists() && !table.dbCreateIfMissing(&made)) return false;
    if (made && table.indexExists()) {
        // Beside the new table: an older table's index, or the one another
        // copy made for it already; checked against the table, made again
        // (in one step) when it disagrees, and in place when unreadable.
        if (repairIndex(table, orders, nullptr) == engine::OrderCheck::Failed) makeIndex(table, orders, true);
    } else if (!table.indexExists()) {
        makeIndex(table, orders, false);
    }
    return table.dbExists();
}

bool dropIndexBeforePack(q7n_dbtable& table, const std::vector<OrderDef>& orders) {
    if (!table.dropIndex()) return false;
    if (!createOrders(table, orders)) {
        table.ordListClear();
        table.dropIndex();
    }
    return true;
}

engine::OrderCheck repairIndex(q7n_dbtable& table, const std::vector<OrderDef>& orders, QString* why) {
    std::vector<engine::OrderDefinition> defined;
    for (const OrderDef& order : orders)
        defined.push_back(
            {QString::fromLatin1(order.name), QString::fromLatin1(order.key), QString::fromLatin1(kOrderCondition)});
    return table.repairOrders(defined, why);
}

namespace {

// The folder whose loss was reported last; empty when none is.
QString& reportedFolder() {
    static QString folder;
    return folder;
}

// The folders in which a table opened in this process.
QSet<QString>& foldersWithTables() {
    static QSet<QString> folders;
    return folders;
}

// Whether the folder holds none of the program's tables.
bool holdsNoTable(const QString& folder) {
    for (const TableClass& c : tableClasses())
        if (QFileInfo::exists(folder + QLatin1Char('/') + QString::fromLatin1(c.table) + QStringLiteral(".dbf")))
            return false;
    return true;
}

enum class FolderFault { None, Gone, Unreadable, Emptied };

// What is wrong with a folder that a table cannot be opened in: gone,
// unreadable, or (where tables opened before) left without any of them, as
// a folder put in its place would be; None when it is fine.
FolderFault folderFault(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.isDir()) return FolderFault::Gone;
    if (!info.isReadable() || !info.isExecutable()) return FolderFault::Unreadable;
    if (foldersWithTables().contains(folder) && holdsNoTable(folder)) return FolderFault::Emptied;
    return FolderFault::None;
}

QString faultText(FolderFault fault) {
    switch (fault) {
    case FolderFault::Gone: return QStringLiteral("is no longer there");
    case FolderFault::Unreadable: return QStringLiteral("cannot be read");
    default: return QStringLiteral("no longer holds its tables");
    }
}

QString folderGoneText(const QString& folder, FolderFault fault) {
    return QStringLiteral("The data folder %1 %2").arg(QDir::toNativeSeparators(folder), faultText(fault));
}

// The base open, retried while the handler asks so for a folder that is
// gone (put back meanwhile, the open succeeds).
bool openReportingFolder(q7n_dbtable& table, const std::function<bool()>& baseOpen) {
    const QString folder = QFileInfo(table.fileName()).absolutePath();
    platform::ErrorRecord e;
    for (;;) {
        platform::setNetErr(false);
        if (baseOpen()) {
            if (reportedFolder() == folder) reportedFolder().clear();
            foldersWithTables().insert(folder);
            return true;
        }
        const FolderFault fault = folderFault(folder);
        if (fault == FolderFault::None && platform::netErr())
            heldElsewhere(table, QString(),
                          table.shared() ? QStringLiteral("in use alone") : QStringLiteral("in use"),
                          table.openInAnotherArea());
        if (fault == FolderFault::None || reportedFolder() == folder) return false;
        e.severity = 2;
        e.genCode = platform::gencode::kOpen;
        e.subSystem = QStringLiteral("ZBT");
        e.subCode = kFolderGone;
        e.description = folderGoneText(folder, fault);
        e.operation = table.className() + QStringLiteral(":OPEN");
        e.fileName = folder;
        e.osCode = fault == FolderFault::Unreadable ? EACCES : ENOENT;
        e.canRetry = true;
        e.canDefault = true;
        if (!platform::raiseError(e).retry()) {
            reportedFolder() = folder;
            return false;
        }
    }
}

}  // namespace

void reportFolderAgain() { reportedFolder().clear(); }

QString folderFaultText(q7n_dbtable& table) {
    const QString folder = QFileInfo(table.fileName()).absolutePath();
    const FolderFault fault = folderFault(folder);
    return fault == FolderFault::None ? QString() : folderGoneText(folder, fault);
}

bool openWithIndex(q7n_dbtable& table, const std::function<bool()>& baseOpen) {
    if (!openReportingFolder(table, baseOpen)) return false;
    platform::setNetErr(false);
    table.ordListAdd(table.indexName());
    if (!hasOrder(table, kMainOrder)) {
        if (platform::netErr())
            heldElsewhere(table, QStringLiteral("the index %1").arg(QFileInfo(table.indexName()).fileName()),
                          QStringLiteral("in use alone"), table.openInAnotherArea());
        table.dbCloseArea();
        return false;
    }
    table.ordSetFocus(Value(QString::fromLatin1(kMainOrder)));
    return true;
}

void seekCode(q7n_dbtable& table, const Value& key, bool lock) {
    table.ordSetFocus(Value(QString::fromLatin1(kMainOrder)));
    for (int round = 0; round < kSeekRounds; ++round) {
        if (!table.dbSeek(key, false) || !lock) return;
        if (!table.lock()) {  // found, but held elsewhere for the whole delay
            heldElsewhere(table, QStringLiteral("record %1 (key %2)").arg(table.recno()).arg(key.literal()),
                          QStringLiteral("held"), table.recordLockedInAnotherArea(table.recno()));
            return;
        }
        table.read(false);          // the engine read the record again under the lock
        if (!table.deleted()) return;
        table.unLock();
    }
    // Deleted under us every time: nothing to show.
    findNothing(table);
}

void findNothing(q7n_dbtable& table) {
    table.ordSetFocus(Value(QString::fromLatin1(kMainOrder)));
    table.blank();
}

q7n_dbfield* fieldObject(q7n_dbtable& table, const char* name) {
    return table.member(QString::fromLatin1(name)).objectAs<q7n_dbfield>();
}

Value fieldValue(q7n_dbtable& table, const char* name) {
    const Value found = table.member(QString::fromLatin1(name));
    q7n_dbfield* field = found.objectAs<q7n_dbfield>();
    return field ? field->value() : found;  // a handler's substitute as it is
}

void setField(q7n_dbtable& table, const char* name, const Value& value) {
    table.setMember(QString::fromLatin1(name), value);
}

void trace(const QString& line) { platform::trace::write(platform::trace::Level::Debug, line); }

AppendLockGuard::AppendLockGuard(q7n_dbtable& table) : AppendLockGuard(table, -1) {}

AppendLockGuard::AppendLockGuard(q7n_dbtable& table, int waitMs)
    : m_table(table), m_area(table.workArea()),
      m_held(waitMs < 0 ? table.takeAppendLock() : table.takeAppendLockWithin(waitMs)) {
    if (!m_held && table.isOpen())
        heldElsewhere(table, QStringLiteral("the append lock"), QStringLiteral("held"),
                      table.appendLockedInAnotherArea());
}

AppendLockGuard::~AppendLockGuard() {
    // Closed (or reopened elsewhere) meanwhile: the lock went with the area.
    if (m_held && m_table.workArea() == m_area) m_table.releaseAppendLock();
}

}  // namespace models
