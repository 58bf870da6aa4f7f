#include "platform/engine/dbf_engine.h"

#include "platform/codepage.h"
#include "platform/engine/kept_pool.h"
#include "platform/engine/work_area.h"
#include "platform/names.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace engine {

using platform::ErrorRecord;

namespace {

struct Registry {
    std::map<int, std::unique_ptr<AreaImpl>> areas;
    int current = 1;
    QString lastError;
    int lastOsError = 0;
    // The last failure text that carries the system's reason, and its errno.
    QString systemText;
    int systemErrno = 0;
    int appendWait = 2000;
    int indexWait = 10000;
    // Areas still open as the process ends close while the rest is whole;
    // nothing is kept for an open that will not come.
    ~Registry() {
        for (auto& a : areas) a.second->keepFileAtClose(false);
        areas.clear();
    }
};

Registry& reg() {
    // What a close uses is made first, so that it is still there when the
    // registry closes the areas left open (statics end in reverse order).
    static const bool closeNeeds = (platform::settings(), platform::Date::today(), true);
    (void)closeNeeds;
    static Registry r;
    return r;
}

QString withExtension(const QString& file, const QString& ext) {
    QString p = file.trimmed();
    if (QFileInfo(p).suffix().isEmpty()) p += ext;
    return p;
}

bool checkDriver(const QString& driver) {
    if (driver.isEmpty() || isDriver(driver)) return true;
    setLastError(QString("unknown driver \"%1\"").arg(driver));
    return false;
}

bool checkCodePage(const QString& cp) {
    if (cp.isEmpty() || platform::codepage::isKnown(cp)) return true;
    setLastError(QString("unknown code page \"%1\"").arg(cp));
    return false;
}

void raiseOpenError(const QString& path, const QString& description, int osCode) {
    ErrorRecord e;
    e.genCode = platform::gencode::kOpen;
    e.subSystem = "DBFNTX";
    e.subCode = 1001;
    e.description = description;
    e.operation = "DBUSEAREA";
    e.fileName = path;
    e.osCode = osCode;
    e.canDefault = true;
    platform::raiseError(e);
}

int freeArea() {
    int n = 1;
    while (reg().areas.count(n)) ++n;
    return n;
}

}  // namespace

void setLastError(const QString& why) {
    Registry& r = reg();
    setLastError(why, !r.systemText.isEmpty() && why.endsWith(r.systemText) ? r.systemErrno : 0);
}

void setLastError(const QString& why, int osCode) {
    reg().lastError = why;
    reg().lastOsError = osCode;
}

void noteSystemError(const QString& text, int err) {
    reg().systemText = text;
    reg().systemErrno = err;
}

namespace {

// Generic 32, subcode 1020: damage met by a move, a count or a change.
void raiseDamage(const QString& description, const char* operation, const QString& path) {
    ErrorRecord e;
    e.genCode = platform::gencode::kCorruption;
    e.subSystem = "DBFNTX";
    e.subCode = 1020;
    e.description = description;
    e.operation = operation;
    e.fileName = path;
    e.canDefault = true;
    platform::raiseError(e);
}

}  // namespace

void raiseOrderError(const QString& text, const QString& bagPath) {
    raiseDamage("Damaged order: " + text + " (rebuilt at the next start)", "ORDER", bagPath);
}

void raiseTableError(const QString& text, const QString& tablePath) {
    raiseDamage("Damaged table: " + text, "READ", tablePath);
}
bool raiseCloseError(const QString& path, const QString& why, int tries) {
    ErrorRecord e;
    e.genCode = platform::gencode::kWrite;
    e.subSystem = "DBFNTX";
    e.subCode = 1011;
    e.description = "Write error at close: " + why;
    e.operation = "DBCLOSEAREA";
    e.fileName = path;
    e.canRetry = tries >= 0;
    e.canDefault = true;
    e.tries = std::max(0, tries);
    return platform::raiseError(e).retry();
}

QString lastError() { return reg().lastError; }
int lastOsError() { return reg().lastOsError; }
int appendWaitMs() { return reg().appendWait; }
int indexWaitMs() { return reg().indexWait; }
int lockWaitMs() { return reg().appendWait; }

void setLockWaitMs(int appendMs, int indexMs) {
    reg().appendWait = std::max(0, appendMs);
    reg().indexWait = std::max(0, indexMs);
}

QString defaultDriver() { return QLatin1String(kDefaultDriver); }
QStringList drivers() { return {defaultDriver()}; }
bool isDriver(const QString& name) { return name == QLatin1String(kDefaultDriver); }
QString tableExtension(const QString&) { return QStringLiteral(".dbf"); }
QString bagExtension(const QString&) { return QStringLiteral(".ntx"); }

bool exists(const QString& file, const QString& driver) {
    if (!checkDriver(driver)) return false;
    return fileSystem().exists(withExtension(file, tableExtension()));
}

bool filesExist(const std::vector<QString>& paths, const QString& driver) {
    if (!checkDriver(driver)) return false;
    const QString folder = paths.empty() ? QString() : folderOf(paths.front());
    const bool oneFolder =
        std::all_of(paths.begin(), paths.end(), [&](const QString& p) { return folderOf(p) == folder; });
    const int64_t folderTime = oneFolder ? letGoGoneKept(&folder) : -1;
    return std::all_of(paths.begin(), paths.end(), [&](const QString& p) {
        return keptAndStanding(p, folderTime) || fileSystem().exists(p);
    });
}

namespace {

// The table file opened with the write lock of its use byte: nothing else
// has it open while it is held. nullptr with the reason in lastError();
// *inUse tells a refusal from a file that does not open.
std::unique_ptr<File> holdAlone(const QString& path, const QString& otherwise, bool* inUse) {
    int err = 0;
    auto f = fileSystem().open(path, false, &err);
    *inUse = false;
    if (!f) {
        setLastError(QString("%1: cannot open (%2)").arg(path, QString::fromLocal8Bit(strerror(err))));
        return nullptr;
    }
    if (!f->tryLock(kUseByte, 1, LockKind::Write)) {
        *inUse = true;
        setLastError(QString("%1: open elsewhere, %2").arg(path, otherwise));
        return nullptr;
    }
    return f;
}

}  // namespace

bool drop(const QString& file, const QString& driver) {
    if (!checkDriver(driver)) return false;
    const QString path = withExtension(file, tableExtension());
    FileSystem& fs = fileSystem();
    bool inUse = false;
    const auto held = holdAlone(path, "not removed", &inUse);  // kept until the file is gone
    if (!held) return false;
    if (!fs.remove(path)) {
        setLastError(QString("%1: cannot remove").arg(path));
        return false;
    }
    return true;
}

namespace {

// The new table written in full under a temporary name, then put in place
// in one step: over an unheld table when `replace`, else only under a free
// name (*taken: the name was had by another table meanwhile).
bool createTable(const QString& file, const std::vector<FieldDef>& fields, const QString& driver, Where where,
                 const QString& alias, const QString& codePage, bool replace, bool* taken) {
    if (taken) *taken = false;
    if (!checkDriver(driver) || !checkCodePage(codePage)) return false;
    const QString path = withExtension(file, tableExtension());
    DbfLayout layout;
    QString why;
    if (!makeLayout(fields, &layout, &why)) {
        setLastError(QString("%1: %2").arg(path, why));
        return false;
    }
    if (where != Where::NotOpen) {
        const QString a = alias.isEmpty() ? QFileInfo(path).completeBaseName() : alias;
        const int inUse = select(a);
        if (inUse && !(where == Where::CurrentArea && inUse == currentArea())) {
            setLastError(QString("alias \"%1\" is in use").arg(a));
            return false;
        }
    }
    if (where == Where::CurrentArea) close(reg().current);
    // Written in full under a temporary name, then put in place in one step;
    // the file stays open (its maker's lock held) until it is in place.
    FileSystem& fs = fileSystem();
    QString tmp;
    auto f = createTemporary(path, &tmp, &why);
    if (!f) {
        setLastError(why);
        return false;
    }
    QByteArray bytes = buildHeader(layout);
    bytes.append(kFileEnd);
    if (!f->writeAt(0, bytes.constData(), bytes.size()) || (platform::settings().durableCommit && !f->sync())) {
        fs.remove(tmp);  // by name while its maker's lock still holds it
        f.reset();
        setLastError(QString("%1: write failed").arg(path));
        return false;
    }
    int err = 0;
    if (replace && fs.exists(path)) {
        auto old = fs.open(path, false, &err);
        if (!old || !old->tryLock(kUseByte, 1, LockKind::Write)) {
            fs.remove(tmp);
            setLastError(QString("%1: open elsewhere, not replaced").arg(path));
            return false;
        }
        if (!fs.rename(tmp, path)) {
            fs.remove(tmp);
            setLastError(QString("%1: cannot replace").arg(path));
            return false;
        }
    } else {
        const bool linked = fs.link(tmp, path);
        fs.remove(tmp);
        if (!linked) {
            const bool had = !replace && fs.exists(path);
            if (taken) *taken = had;
            setLastError(QString("%1: %2").arg(path, had ? "made elsewhere meanwhile" : "cannot create"));
            return false;
        }
    }
    f.reset();
    if (platform::settings().durableCommit) fs.syncDir(path);
    if (where == Where::NotOpen) return true;
    return open(where == Where::NewArea, path, alias, !platform::settings().exclusive, false, driver, codePage);
}

}  // namespace

bool create(const QString& file, const std::vector<FieldDef>& fields, const QString& driver, Where where,
            const QString& alias, const QString& codePage) {
    return createTable(file, fields, driver, where, alias, codePage, true, nullptr);
}

bool createIfMissing(const QString& file, const std::vector<FieldDef>& fields, bool* made, const QString& driver,
                     const QString& codePage) {
    bool taken = false;
    *made = createTable(file, fields, driver, Where::NotOpen, QString(), codePage, false, &taken);
    return *made || taken;
}

namespace {

const int kShortHeadRead = 4096;

int headerLengthOf(const QByteArray& head) {
    return uint8_t(head.at(8)) | uint8_t(head.at(9)) << 8;
}

}  // namespace

KeptPool<std::shared_ptr<File>>& keptTableFiles() {
    static auto* const pool = new KeptPool<std::shared_ptr<File>>(16);
    return *pool;
}

namespace {
// Moves at every open and close of a work area (areasGeneration).
uint64_t g_areasGeneration = 1;
}  // namespace

bool open(bool newArea, const QString& file, const QString& aliasIn, bool shared, bool readOnly,
          const QString& driver, const QString& codePage) {
    platform::setNetErr(false);
    if (!checkDriver(driver) || !checkCodePage(codePage)) return false;
    const QString path = withExtension(file, tableExtension());
    const QString alias = aliasIn.trimmed().isEmpty() ? QFileInfo(path).completeBaseName() : aliasIn.trimmed();
    const int number = newArea ? freeArea() : reg().current;
    const int holder = select(alias);
    if (holder && holder != number) {
        setLastError(QString("alias \"%1\" is in use").arg(alias));
        return false;
    }
    if (!newArea) close(number);
    FileSystem& fs = fileSystem();
    std::shared_ptr<File> f;
    bool writable = false;
    const QString folder = folderOf(path);
    int64_t folderTime = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int err = 0;
        // The file this process kept at its last close of the table, else a
        // new open. Read-write even for a read-only area when the file allows
        // it, so that its locks can be taken; the area itself never writes.
        int64_t verified = -1;
        f = keptTableFiles().take(path + "|w", &verified);
        if (f) syncLedger().reopened(f.get());
        if (!f) f = fs.open(path, false, &err);
        writable = f != nullptr;
        if (!f && readOnly) f = fs.open(path, true, &err);
        if (!f) {
            letGoGoneKept();
            setLastError(QString("%1: cannot open (%2)").arg(path, QString::fromLocal8Bit(strerror(err))));
            return false;
        }
        if (!f->tryLock(kUseByte, 1, shared ? LockKind::Read : LockKind::Write)) {
            letGoGoneKept();
            setLastError(QString("%1: %2").arg(path, shared ? "opened exclusively elsewhere" : "open elsewhere"));
            raiseOpenError(path, "Open error", platform::kOsSharingViolation);
            return false;
        }
        // The folder is looked at after the lock is taken: when no name in it
        // changed since the name was last found to stand for the kept file,
        // it still does, and this engine replaces a table only with its use
        // lock, held from now on. Otherwise the name is asked: replaced while
        // we opened it, the new file is opened. A name that is a link leads
        // to a file whose folder's time this one's does not tell: it is asked
        // at every open.
        folderTime = letGoGoneKept(&folder);
        if (verified >= 0 && verified == folderTime) break;
        if (f->isAt(path)) {
            if (folderTime >= 0 && fs.isLink(path)) folderTime = -1;
            break;
        }
        f.reset();
    }
    if (!f) {
        setLastError(QString("%1: the file keeps being replaced").arg(path));
        return false;
    }
    // Another process may append while we read: the header is read before the
    // size (an append grows the file before it raises the count), and a count
    // that still does not fit is read again a few times before the file is
    // called damaged.
    DbfLayout layout;
    QString why;
    bool sound = false;
    QByteArray head;
    for (int attempt = 0; attempt < 5 && !sound; ++attempt) {
        // Most headers fit the first read; a longer one (up to 64 KiB) is
        // read whole.
        head = QByteArray(kShortHeadRead, Qt::Uninitialized);  // cut to what is read
        int64_t got = f->readAt(0, head.data(), head.size());
        if (got == head.size() && headerLengthOf(head) > got) {
            head.resize(65536);
            got = f->readAt(0, head.data(), head.size());
        }
        // A read from the start that stops short stopped at the end: its
        // length is the size, asked of the system otherwise.
        const bool whole = got >= 0 && got < head.size();
        head.resize(int(std::max<int64_t>(got, 0)));
        const int64_t size = whole ? got : f->size();
        sound = parseHeader(head, size, &layout, &why);
    }
    if (!sound) {
        setLastError(QString("%1: damaged: %2").arg(path, why));
        raiseOpenError(path, QString("Corruption detected: %1").arg(why), 0);
        return false;
    }
    auto area = std::make_unique<AreaImpl>(number, path, alias, shared, readOnly, std::move(f), layout, head);
    if (writable) area->keepFileAtClose();
    area->setFolderTime(folderTime);
    reg().areas[number] = std::move(area);
    ++g_areasGeneration;
    reg().current = number;
    return true;
}

namespace {

// The check of a table's bag under exclusive use, or only a look with the
// table shared; `defined` null: against the bag's own definitions.
OrderCheck checkOrders(const QString& table, const QString& bag, const std::vector<OrderSpec>* defined, QString* why,
                       bool lookOnly = false) {
    const int previous = currentArea();
    static int serial = 0;
    const QString alias = QString("__ORDERCHECK%1").arg(++serial);
    OrderCheck result = OrderCheck::Failed;
    {
        platform::ErrorTrap trap;  // a refused or damaged open is an answer here
        if (!open(true, table, alias, lookOnly, lookOnly)) {
            if (why) *why = lastError();
            return trap.caught() && trap.last().osCode == platform::kOsSharingViolation ? OrderCheck::InUse
                                                                                         : OrderCheck::Failed;
        }
    }
    const int number = select(alias);
    QString reason;
    if (auto* a = dynamic_cast<AreaImpl*>(area(number))) result = a->checkBag(bag, defined, &reason, lookOnly);
    const QString failure = lastError();
    close(number);
    selectArea(previous);
    if (result == OrderCheck::Failed) setLastError(failure);
    if (why) *why = result == OrderCheck::Failed ? failure : reason;
    return result;
}

}  // namespace

OrderCheck repairOrders(const QString& table, const QString& bag) { return checkOrders(table, bag, nullptr, nullptr); }

OrderCheck repairOrders(const QString& table, const QString& bag, const std::vector<OrderDefinition>& orders,
                        QString* why) {
    std::vector<OrderSpec> defined;
    for (const OrderDefinition& d : orders) defined.push_back({d.name, d.key, d.condition, d.unique});
    return checkOrders(table, bag, &defined, why);
}

OrderCheck lookAtOrders(const QString& table, const QString& bag, const std::vector<OrderDefinition>& orders,
                        QString* why) {
    std::vector<OrderSpec> defined;
    for (const OrderDefinition& d : orders) defined.push_back({d.name, d.key, d.condition, d.unique});
    const OrderCheck seen = checkOrders(table, bag, &defined, why, true);
    return seen == OrderCheck::Failed ? OrderCheck::Rebuilt : seen;
}

QStringList findStrayFiles(const QString& table, const QString& bag) {
    QStringList owners{withExtension(table, tableExtension())};
    if (!bag.trimmed().isEmpty()) owners << withExtension(bag, bagExtension());
    QStringList found;
    for (const QString& owner : owners) {
        const QFileInfo of(owner);
        const QRegularExpression stray("^" + QRegularExpression::escape(of.fileName()) + "\\.\\d+-\\d+\\.tmp$");
        for (const QFileInfo& fi : of.dir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            if (stray.match(fi.fileName()).hasMatch()) found.append(fi.filePath());
    }
    return found;
}

Cleanup removeStrayFiles(const QString& table, const QString& bag, QStringList* removed, QStringList* kept) {
    if (removed) removed->clear();
    if (kept) kept->clear();
    const QString path = withExtension(table, tableExtension());
    FileSystem& fs = fileSystem();
    // Held alone while we look: no pack or build of this table can start. A
    // missing table has none under way; a create of it is told, as every
    // file being written, by its maker's lock.
    std::unique_ptr<File> held;
    if (fs.exists(path)) {
        bool inUse = false;
        held = holdAlone(path, "its temporary files kept", &inUse);
        if (!held) {
            if (!inUse) return Cleanup::Failed;
            if (kept)
                for (const QString& p : findStrayFiles(table, bag))
                    kept->append(QString("%1: kept, as another work area or process has the table open").arg(p));
            return Cleanup::InUse;
        }
    }
    QStringList failed;
    QStringList left;
    for (const QString& p : findStrayFiles(table, bag)) {
        int err = 0;
        const auto f = fs.open(p, false, &err);
        if (!f && err == ENOENT) continue;  // put in place or removed meanwhile
        if (!f) {
            // Perhaps another user's file: its maker's lock cannot be asked.
            left.append(QString("%1: kept, as it cannot be opened (%2): another user's process may be writing it")
                            .arg(p, QString::fromLocal8Bit(strerror(err))));
        } else if (!(f->tryLock(kMakerByte, 1, LockKind::Write) && f->isAt(p))) {
            left.append(QString("%1: kept, as another process is writing it").arg(p));
        } else if (fs.remove(p)) {
            // Removed while the lock is held and the name still stands for
            // this file: no new maker can have taken the name.
            if (removed) removed->append(p);
        } else {
            failed.append(p);
        }
    }
    if (kept) *kept = left;
    if (!failed.isEmpty()) {
        setLastError(QString("cannot remove %1").arg(failed.join(", ")));
        return Cleanup::Failed;
    }
    if (left.isEmpty()) return Cleanup::Done;
    setLastError(left.join("; "));
    return Cleanup::InUse;
}

int select(const QString& alias) {
    const QString a = alias.trimmed();
    if (a.isEmpty()) return 0;
    for (const auto& [n, area] : reg().areas)
        if (platform::sameName(area->alias(), a)) return n;
    return 0;
}

bool selectArea(int number) {
    if (number < 1) return false;
    reg().current = number;
    return true;
}

int currentArea() { return reg().current; }

uint64_t areasGeneration() { return g_areasGeneration; }

WorkArea* area(int number) {
    auto it = reg().areas.find(number);
    return it == reg().areas.end() ? nullptr : it->second.get();
}

WorkArea* area(const QString& alias) { return area(select(alias)); }

WorkArea* current() { return area(reg().current); }

std::vector<int> openAreas() {
    std::vector<int> v;
    for (const auto& a : reg().areas) v.push_back(a.first);
    return v;
}

bool close(int number) {
    auto it = reg().areas.find(number);
    if (it == reg().areas.end()) return false;
    std::unique_ptr<AreaImpl> a = std::move(it->second);
    reg().areas.erase(it);
    ++g_areasGeneration;
    // Its last writes and syncs: a failure is raised (a retry writes again),
    // and the area is closed all the same.
    bool ok = true;
    for (int tries = 0; ok && !a->finish(); ++tries) ok = raiseCloseError(a->fileName(), lastError(), tries);
    const QString why = lastError();
    a.reset();
    letGoGoneKept();
    if (!ok) setLastError(why);
    return ok;
}

void closeAll() {
    while (!reg().areas.empty()) close(reg().areas.begin()->first);
}

bool commitAll() {
    bool ok = true;
    for (auto& a : reg().areas) ok = a.second->commit() && ok;
    return ok;
}

void beginSyncBatch() { syncLedger().begin(); }

bool endSyncBatch() {
    int err = 0;
    if (syncLedger().end(&err)) return true;
    setLastError(QString("a file could not be synced (%1)").arg(systemReason(err)), err);
    return false;
}

}  // namespace engine
