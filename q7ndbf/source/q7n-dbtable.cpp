// The table object: the class as a whole, definition, creation, opening,
// index orders and closing. Records and locks are in
// q7n-dbtable-records.cpp; navigation, deletion, packing, cloning and
// fields by name in q7n-dbtable-nav.cpp.
#include "q7ndbf/source/q7n-dbtable.h"

#include "q7ndbf/source/q7n-dbcatalog.h"

#include "platform/codepage.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <QFile>
#include <QFileInfo>
#include <map>
#include <typeinfo>
#include <vector>

using platform::Array;
using platform::Value;

namespace {

// Which table object took each open work area. The engine may close an area
// behind an object's back (the catalogue's close) and a later open may take
// the same number and alias; an object counts as open only while the area
// is still the one it registered.
std::map<int, const q7n_dbtable*>& areaOwners() {
    // Never destroyed: a table object may be released during static
    // destruction.
    static auto* const owners = new std::map<int, const q7n_dbtable*>();
    return *owners;
}

// Moves whenever areaOwners() changes.
uint64_t g_ownersGeneration = 1;

bool isSharingViolation(const platform::ErrorRecord& e) {
    return e.genCode == platform::gencode::kOpen && e.osCode == platform::kOsSharingViolation;
}

}  // namespace

// Starts from the settings' code page, the program folder and the engine's default driver;
// takeParent may then replace all of these with the parent's values.
q7n_dbtable::q7n_dbtable(const Value& parent)
    : oChildrens(Q7NDBALISTNEW()),
      cCodePage(platform::settings().tableCodePage),
      cPath(platform::programDir()),
      cRdd(engine::defaultDriver()) {
    takeParent(parent);
}

// A null pointer becomes a nil value, so no parent is taken and the defaults stay.
q7n_dbtable::q7n_dbtable(q7n_dbobj* parent) : q7n_dbtable(parent ? Value::object(parent) : Value()) {}

q7n_dbtable::q7n_dbtable(const std::shared_ptr<q7n_dbobj>& parent) : q7n_dbtable(parent.get()) {}

q7n_dbtable::~q7n_dbtable() { close(); }

// Only a table or a catalogue parent is kept. Any other object, or nil, leaves oParent unset and
// the constructor's defaults in place.
void q7n_dbtable::takeParent(const Value& parent) {
    q7n_dbobj* obj = parent.objectAs<q7n_dbobj>();
    // A table parent passes on its code page, folder, driver and delay, so a table made from
    // another opens beside it with the same driver.
    if (auto* table = dynamic_cast<q7n_dbtable*>(obj)) {
        oParent = Value::object(obj);
        cCodePage = table->cCodePage;
        cPath = table->cPath;
        cRdd = table->cRdd;
        nDelaySeconds = table->nDelaySeconds;
    } else if (auto* catalog = dynamic_cast<q7n_dbcatalog*>(obj)) {
        oParent = Value::object(obj);
        cCodePage = catalog->codePage();
        cPath = catalog->path();
        cRdd = catalog->rdd();
        nDelaySeconds = catalog->delay();
    }
}

// Matches its own class name in any case, then asks the base class for the rest of the chain.
bool q7n_dbtable::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("Q7N_DBTABLE"), Qt::CaseInsensitive) == 0 || q7n_dbobj::isDerivedFrom(name);
}

// ---- fields

std::shared_ptr<q7n_dbfield> q7n_dbtable::addField(const std::shared_ptr<q7n_dbfield>& field) {
    // A null or unnamed field is returned as given and never stored.
    if (!field) return field;
    const QString fieldName = field->name();
    if (fieldName.isEmpty()) return field;
    // The list holds the same field object as the caller, not a copy.
    const Value held = Value::object(std::static_pointer_cast<platform::Object>(field));
    // Positions are 1-based and 0 means no match. A field with a name already present takes that
    // slot, so the order of fields is kept.
    const int pos = __onErrChildPos(fieldName);
    if (pos > 0)
        oChildrens->replace(pos, held);
    else
        oChildrens->append(held);
    return field;
}

// The row fills a new field, which is stored only if the row gave it a name.
std::shared_ptr<q7n_dbfield> q7n_dbtable::addField(const Array& elements) {
    auto field = Q7NDBFIELDNEW();
    field->setStructure(elements);
    return addField(field);
}

Value q7n_dbtable::addField(const Value& fieldOrElements) {
    // A field object is stored as the very value passed in. Without a name it is returned but not
    // stored.
    if (isField(fieldOrElements)) {
        const auto* field = fieldOrElements.objectAs<q7n_dbfield>();
        if (!field->name().isEmpty()) {
            const int pos = __onErrChildPos(field->name());
            if (pos > 0)
                oChildrens->replace(pos, fieldOrElements);
            else
                oChildrens->append(fieldOrElements);
        }
        return fieldOrElements;
    }
    std::shared_ptr<q7n_dbfield> field;
    // A list goes through the row overload. Any other value is handed to the field's own
    // setStructure.
    if (fieldOrElements.isList()) {
        field = addField(*fieldOrElements.listPtr());
    } else {
        field = Q7NDBFIELDNEW();
        field->setStructure(fieldOrElements);
        // The new field is returned even when it had no name and so was not stored.
        addField(field);
    }
    return Value::object(std::static_pointer_cast<platform::Object>(field));
}

// Callers get a clone of the list, so adding to or removing from it leaves the table's fields as
// they were.
std::shared_ptr<q7n_dbalist> q7n_dbtable::fields() const { return oChildrens->clone(); }

q7n_dbtable& q7n_dbtable::setStructure(const Value& list) {
    // A value that is not a list is ignored. Each element may be a field object, a row list or
    // anything the field's setStructure takes.
    if (!list.isList()) return *this;
    const Array elements = *list.listPtr();  // a copy: a field row may be this very list
    for (const Value& element : elements) addField(element);
    return *this;
}

// Rows come in field position order; an item that is not a field adds no row.
Array q7n_dbtable::structure(bool full) const {
    Array rows;
    for (int i = 1; i <= fieldCount(); ++i)
        if (const q7n_dbfield* f = fieldObjectAt(i)) rows.push_back(Value::list(f->structure(full)));
    return rows;
}

q7n_dbfield* q7n_dbtable::fieldObjectAt(int position) const {
    // Positions outside the list, or a table with no list, give null.
    const Value* item = oChildrens ? oChildrens->itemAt(position) : nullptr;
    if (!item) return nullptr;
    // A field object of this very class needs no search of the class tree.
    platform::Object* o = item->object();
    // The exact-type test skips objectAs for a plain field; a subclass of the field class still
    // goes through objectAs.
    if (o && typeid(*o) == typeid(q7n_dbfield)) return static_cast<q7n_dbfield*>(o);
    return item->objectAs<q7n_dbfield>();
}

q7n_dbfield* q7n_dbtable::field(const QString& name) {
    const int pos = __onErrChildPos(name);
    return pos > 0 ? fieldObjectAt(pos) : nullptr;
}

// Linear search, first match under the platform's name comparison; 0 when no field has that name,
// which the callers read as absent.
int q7n_dbtable::__onErrChildPos(const QString& name) const {
    for (int i = 1; i <= fieldCount(); ++i) {
        const q7n_dbfield* f = fieldObjectAt(i);
        if (f && platform::sameName(f->name(), name)) return i;
    }
    return 0;
}

// Unlike fieldObjectAt, this hands position straight to the list with no null or field check here.
Value q7n_dbtable::__onErrGetChild(int position) const { return oChildrens->at(position); }

q7n_dbtable& q7n_dbtable::__bldAdminproc() {
    // The length given, 20, equals the length of the run of x's passed last; adding it again
    // replaces the existing ADMINPROC in place.
    addField("ADMINPROC", "C", 20, 0, "upd.proc.name", QString(20, QLatin1Char('x')));
    return *this;
}

q7n_dbtable& q7n_dbtable::__bldAdminuser() {
    // Here the length and the run of x's are both 16.
    addField("ADMINUSER", "C", 16, 0, "upd.proc.user", QString(16, QLatin1Char('x')));
    return *this;
}

q7n_dbtable& q7n_dbtable::__bldAdmintstp() {
    // Here the length and the run of x's are both 17.
    addField("ADMINTSTP", "C", 17, 0, "upd.proc.time", QString(17, QLatin1Char('x')));
    return *this;
}

// ---- settings and names

q7n_dbtable& q7n_dbtable::setName(const Value& name) {
    if (!name.isText()) return *this;
    const QString text = name.toText();
    // Only '/' splits the folder off. For "data/orders.dbf", sep is 4, folder is "data/" and base
    // is "orders.dbf", which loses ".dbf" to become "orders".
    const int sep = text.lastIndexOf(QLatin1Char('/'));
    const QString folder = text.left(sep + 1);
    QString base = text.mid(sep + 1);
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    // Only the last dot is cut, so "a.b.dbf" leaves "a.b"; with no slash the folder is empty and
    // the path is left as it was.
    if (dot >= 0) base = base.left(dot);
    cName = base;
    if (!folder.isEmpty()) setPath(folder);
    return *this;
}

q7n_dbtable& q7n_dbtable::setCodePage(const Value& codePage) {
    // A code page the platform does not know is ignored and the old one stays.
    if (codePage.isText() && platform::codepage::isKnown(codePage.toText())) cCodePage = codePage.toText();
    return *this;
}

q7n_dbtable& q7n_dbtable::setDelay(const Value& seconds) {
    // A value that is not a number counts as 3 seconds. A negative value or one of 86400 or more
    // leaves the delay unchanged.
    const platform::Number n = seconds.isNumber() ? seconds.toNumber() : platform::Number(3);
    // A window of a day or more could never start: such a delay is refused.
    if (!(n < platform::Number(0)) && n < platform::Number(86400)) nDelaySeconds = n;
    return *this;
}

q7n_dbtable& q7n_dbtable::setPath(const Value& folder) {
    // Empty or non-text folders are ignored, so this setter never empties cPath.
    if (folder.isText() && !folder.toText().isEmpty()) cPath = folder.toText();
    return *this;
}

q7n_dbtable& q7n_dbtable::setRdd(const Value& driver) {
    // A name the engine does not take as a driver leaves cRdd unchanged.
    if (driver.isText() && engine::isDriver(driver.toText())) cRdd = driver.toText();
    return *this;
}

q7n_dbtable& q7n_dbtable::setReadonly(const Value& flag) {
    // Nil puts back the default, not read-only. A value that is neither nil nor logical changes
    // nothing.
    if (flag.isNil())
        lReadonly = false;
    else if (flag.isLogical())
        lReadonly = flag.toBool();
    return *this;
}

q7n_dbtable& q7n_dbtable::setShared(const Value& flag) {
    // Nil puts back the default, shared.
    if (flag.isNil())
        lShared = true;
    else if (flag.isLogical())
        lShared = flag.toBool();
    return *this;
}

QString q7n_dbtable::fileName() const {
    QString folder = cPath;
    // Path "data" and name "orders" give "data/orders" plus the driver's table extension; an empty
    // path gives the bare name.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + cName + engine::tableExtension(cRdd);
}

QString q7n_dbtable::indexName() const {
    QString folder = cPath;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + cName + engine::bagExtension(cRdd);
}

bool q7n_dbtable::repairOrders() {
    // An open object is refused. With no table or no bag file there is nothing to mend, and that
    // counts as success.
    if (isOpen()) return false;
    if (!fileExists() || !QFileInfo(indexName()).isFile()) return true;
    const engine::OrderCheck found = engine::repairOrders(fileName(), indexName());
    return found == engine::OrderCheck::Consistent || found == engine::OrderCheck::Rebuilt;
}

engine::OrderCheck q7n_dbtable::repairOrders(const std::vector<engine::OrderDefinition>& orders, QString* why) {
    // Exclusive work on the files cannot happen while this object holds them.
    if (isOpen()) {
        if (why) *why = fileName() + QStringLiteral(": the table object is open");
        return engine::OrderCheck::Failed;
    }
    // A look with the table shared; exclusive use only to mend what it saw,
    // looked at again then (it may have been another copy's write in flight).
    engine::OrderCheck found = engine::OrderCheck::InUse;
    // The look is tried again until it is not blocked or the delay runs out.
    retryForDelay([&] {
        found = engine::lookAtOrders(fileName(), indexName(), orders, why);
        return found != engine::OrderCheck::InUse;
    });
    // A look still blocked at the end explains nothing, so the reason is emptied.
    if (found == engine::OrderCheck::InUse && why) why->clear();
    // Only a look that found something to rebuild goes on to exclusive repair; every other result
    // is returned as it stands.
    if (found != engine::OrderCheck::Rebuilt) return found;
    // Kept because the repair writes its own reason into *why.
    const QString seen = why ? *why : QString();
    retryForDelay([&] {
        found = engine::repairOrders(fileName(), indexName(), orders, why);
        return found != engine::OrderCheck::InUse;
    });
    // Kept open elsewhere all the delay: *why says what the look saw.
    if (found == engine::OrderCheck::InUse && why) *why = seen;
    return found;
}

engine::Cleanup q7n_dbtable::removeStrayFiles(QStringList* removed, QStringList* kept, QString* why) {
    // All outputs are cleared first, so each early return leaves them empty.
    if (removed) removed->clear();
    if (kept) kept->clear();
    if (why) why->clear();
    if (isOpen()) return engine::Cleanup::InUse;
    // Nothing stray means Done without taking the files or waiting.
    if (engine::findStrayFiles(fileName(), indexName()).isEmpty()) return engine::Cleanup::Done;
    engine::Cleanup done = engine::Cleanup::InUse;
    retryForDelay([&] {
        QStringList gone;
        // gone is fresh on each try and is appended to *removed, so files one blocked try removed
        // stay listed. kept is handed to each try as it is.
        done = engine::removeStrayFiles(fileName(), indexName(), &gone, kept);
        if (removed) *removed += gone;
        return done != engine::Cleanup::InUse;
    });
    // The engine's last error explains only a failure, not a cleanup blocked all the delay.
    if (why && done == engine::Cleanup::Failed) *why = engine::lastError();
    return done;
}

QStringList q7n_dbtable::repairRecords(const QString& refusedWhen, QStringList* left) {
    if (left) left->clear();
    // An open or missing table yields no lines and leaves *left empty.
    if (isOpen() || !fileExists()) return {};
    // Looked at with the table shared first, as the orders are.
    engine::RecordRepair r;
    // Runs a check or a repair, retrying within the delay while the table is in use elsewhere.
    const auto untilFree = [&](engine::RecordRepair (*check)(const QString&, const QString&)) {
        retryForDelay([&] {
            r = check(fileName(), refusedWhen);
            return r.status != engine::RecordRepair::Status::InUse;
        });
    };
    untilFree(engine::lookAtRecords);
    // Sound means the look finished and found no stray bytes, no lost end mark and no refused
    // records.
    const bool sound =
        r.status == engine::RecordRepair::Status::Checked && r.cutBytes == 0 && !r.endMarkRestored && r.refused.empty();
    // A sound table, or one kept open elsewhere during the look, yields no lines.
    if (sound || r.status == engine::RecordRepair::Status::InUse) return {};
    const engine::RecordRepair seen = r;
    // Cleared so that nothing the look saw shows up in the repair's own results.
    r = engine::RecordRepair();
    untilFree(engine::repairRecords);
    QStringList lines;
    // The repair never got the file: lines stays empty and only *left reports the look.
    if (r.status == engine::RecordRepair::Status::InUse) {
        // Kept open elsewhere all the delay: what the look saw stays.
        if (left) {
            // Stray bytes are reported ahead of a missing end mark, so at most one of the two is
            // listed.
            if (seen.cutBytes > 0) *left << QString("%1 bytes past the last whole record").arg(seen.cutBytes);
            else if (seen.endMarkRestored) *left << QStringLiteral("the end-of-file mark missing");
            for (const int64_t recno : seen.refused)
                *left << QString("record %1, which its class never writes (%2)").arg(recno).arg(refusedWhen);
        }
        return lines;
    }
    // A cut also puts the end mark back, so that case needs only one line.
    if (r.cutBytes > 0)
        lines << QString("%1 bytes past the last whole record cut away, saved in %2, the end-of-file mark put back")
                     .arg(r.cutBytes)
                     .arg(r.savedIn);
    else if (r.endMarkRestored)
        lines << QStringLiteral("the end-of-file mark put back");
    for (const int64_t recno : r.refused)
        lines << QString("record %1 marked deleted: its class never writes a record where %2")
                     .arg(recno)
                     .arg(refusedWhen);
    // A failed repair still reports what it managed before the error.
    if (r.status == engine::RecordRepair::Status::Failed)
        lines << QStringLiteral("records not checked: ") + engine::lastError();
    return lines;
}

QString q7n_dbtable::ordBagExt() const { return engine::bagExtension(cRdd); }

bool q7n_dbtable::fileExists() const { return QFileInfo(fileName()).isFile(); }

bool q7n_dbtable::indexExists() const { return QFileInfo(indexName()).isFile(); }

// Asks the engine about both files together under this table's driver.
bool q7n_dbtable::tableAndIndexExist() const { return engine::filesExist({fileName(), indexName()}, cRdd); }

// A missing bag counts as dropped; otherwise the engine's drop result is returned.
bool q7n_dbtable::dropIndex() { return !indexExists() || engine::drop(indexName(), cRdd); }

bool q7n_dbtable::dbExists() { return engine::exists(fileName(), cRdd); }

QString q7n_dbtable::__getNewAlias() const {
    // An unnamed table still gets an alias, "alias_1" or later.
    const QString base = cName.isEmpty() ? QStringLiteral("alias") : cName;
    // Tries name_1, name_2 and so on; the first with no open area (select gives 0) wins, so the
    // loop ends only on a free alias.
    for (int n = 1;; ++n) {
        const QString candidate = base + QLatin1Char('_') + QString::number(n);
        if (engine::select(candidate) == 0) return candidate;
    }
}

// ---- work area

engine::WorkArea* q7n_dbtable::area() const {
    // Number 0 means never opened or forgotten.
    if (m_areaNumber == 0) return nullptr;
    // Asked of both registries again only when an area opened or closed
    // since the last time.
    const Looked now{this, m_areaNumber, engine::areasGeneration(), g_ownersGeneration, nullptr};
    // self is compared so a copied object, whose cache was filled for another address, looks
    // again.
    if (now.self != m_looked.self || now.number != m_looked.number || now.engine != m_looked.engine ||
        now.owners != m_looked.owners) {
        m_looked = now;
        const auto it = areaOwners().find(m_areaNumber);
        // The engine's area is taken only if the registry still names this object for that number.
        if (it != areaOwners().end() && it->second == this) m_looked.area = engine::area(m_areaNumber);
    }
    engine::WorkArea* a = m_looked.area;
    // The area must also be the one recorded at open and still carry this object's alias; an area
    // closed and reopened by someone else fails one of these.
    if (a != m_area || !a || !platform::sameName(a->alias(), cAlias)) return nullptr;
    return a;
}

bool q7n_dbtable::isOpen() const { return area() != nullptr; }

// 0 whenever the area is no longer this object's.
int q7n_dbtable::workArea() const { return isOpen() ? m_areaNumber : 0; }

void q7n_dbtable::forgetArea() {
    const auto it = areaOwners().find(m_areaNumber);
    // Only this object's own entry is erased, so a number since taken by another object stays
    // registered to it.
    if (it != areaOwners().end() && it->second == this) {
        areaOwners().erase(it);
        // Moving the generation makes every object's area() look again.
        ++g_ownersGeneration;
    }
    m_areaNumber = 0;
    m_area = nullptr;
}

std::vector<engine::FieldDef> q7n_dbtable::prepareCreate() {
    // Field memory and the moved flag are reset and a fresh alias is chosen, as dbUseArea does
    // before an open.
    __clearMemFields();
    lMovedPointer = false;
    cAlias = __getNewAlias();

    std::vector<engine::FieldDef> defs;
    for (int i = 1; i <= fieldCount(); ++i) {
        const q7n_dbfield* f = fieldObjectAt(i);
        if (!f) continue;
        engine::FieldDef def;
        def.name = f->name();
        // A type of any length other than one gives a null character.
        def.type = f->type().size() == 1 ? f->type().at(0) : QChar();
        def.length = f->length();
        def.decimals = f->decimals();
        defs.push_back(def);
    }
    return defs;
}

bool q7n_dbtable::dbCreate() {
    // Needs a name and at least one field, and refuses while this object is open.
    if (cName.isEmpty() || fieldCount() == 0 || isOpen()) return false;
    const std::vector<engine::FieldDef> defs = prepareCreate();
    const QString file = fileName();
    {
        // Any error from the drop is caught here and goes no further.
        platform::ErrorTrap trap;
        // A table that cannot be dropped (open elsewhere) is refused by the
        // create below and left untouched.
        if (engine::exists(file, cRdd)) engine::drop(file, cRdd);
    }
    platform::ErrorTrap trap;
    const bool created = engine::create(file, defs, cRdd, engine::Where::NotOpen, cAlias, cCodePage);
    // A true result still counts as failure if the create raised an error.
    return created && !trap.caught();
}

bool q7n_dbtable::dbCreateIfMissing(bool* made) {
    *made = false;
    if (cName.isEmpty() || fieldCount() == 0 || isOpen()) return false;
    const std::vector<engine::FieldDef> defs = prepareCreate();
    platform::ErrorTrap trap;
    const bool there = engine::createIfMissing(fileName(), defs, made, cRdd, cCodePage);
    return there && !trap.caught();
}

bool q7n_dbtable::dbUseArea() {
    // Opening again would leave the first work area, and its locks, with no
    // owner until the process ends.
    if (isOpen()) return false;
    // Even a refused open clears field memory and the moved flag.
    __clearMemFields();
    lMovedPointer = false;
    // A file that is not there fails the engine's open.
    if (cName.isEmpty()) return false;
    cAlias = __getNewAlias();

    // Cleared so a flag left by earlier work cannot close this open below.
    platform::setNetErr(false);
    bool opened = false;
    bool refused = false;
    // Another copy's exclusive use (its start check, a pack) is waited out
    // within the delay, as a record lock is.
    retryForDelay([&] {
        // A fresh trap on each try, so one try's error does not carry into the next.
        platform::ErrorTrap trap;
        opened = engine::open(true, fileName(), cAlias, lShared, lReadonly, cRdd, cCodePage);
        refused = false;
        if (trap.caught()) {
            refused = isSharingViolation(trap.last());
            // An open that succeeded but raised an error is closed again, so no area is left with
            // no owner.
            if (opened) {
                if (const int n = engine::select(cAlias)) engine::close(n);
                opened = false;
            }
        }
        // Only a sharing violation is retried; any other error ends the tries with the table
        // closed.
        return !refused;
    });
    if (refused) platform::setNetErr(true);
    // A net error flag standing after the tries leaves the table closed.
    if (opened && platform::netErr()) {
        if (const int n = engine::select(cAlias)) engine::close(n);
        opened = false;
    }
    if (opened) {
        // The number comes from the alias just opened; the pointer is kept for area() to compare
        // against.
        m_areaNumber = engine::select(cAlias);
        m_area = engine::area(m_areaNumber);
        if (m_area) {
            // This replaces any entry an earlier, now closed, owner left for that number.
            areaOwners()[m_areaNumber] = this;
            ++g_ownersGeneration;
        } else {
            forgetArea();
            opened = false;
        }
    }
    lMovedPointer = false;
    return opened;
}

bool q7n_dbtable::open() {
    // Refused while open or when the engine finds no table.
    if (isOpen() || !dbExists()) return false;
    const std::optional<Value> before = __onBeforeOpen();
    // Only an explicit false from the before-open hook stops the open; no value or any other value
    // lets it go on.
    if (before && before->isLogical() && !before->toBool()) return false;
    if (!dbUseArea()) return false;
    // Runs only after a successful open.
    __onAfterOpen();
    return true;
}

bool q7n_dbtable::build() { return dbCreate(); }

q7n_dbtable& q7n_dbtable::dbCloseArea() {
    // An area no longer this object's is not closed, since it belongs to whoever took it; the
    // object forgets it either way.
    if (isOpen()) engine::close(m_areaNumber);
    forgetArea();
    __clearMemFields();
    lMovedPointer = false;
    return *this;
}

// ---- information and orders

Value q7n_dbtable::dbInfo(engine::InfoItem item) {
    engine::WorkArea* a = area();
    // Each of these returns nil, false or 0 while the object is not open.
    return a ? a->info(item) : Value();
}

Value q7n_dbtable::dbOrderInfo(engine::OrderInfoItem item, const Value& order) {
    engine::WorkArea* a = area();
    return a ? a->orderInfo(item, order) : Value();
}

Value q7n_dbtable::dbRecordInfo(engine::RecordInfoItem item, int64_t recno) {
    engine::WorkArea* a = area();
    return a ? a->recordInfo(item, recno) : Value();
}

bool q7n_dbtable::ordCondSet(const QString& forExpr) {
    engine::WorkArea* a = area();
    // False while the object is not open.
    return a && a->setOrderCondition(forExpr);
}

q7n_dbtable& q7n_dbtable::ordCreate(const QString& bag, const QString& orderName, const QString& keyExpr, bool unique) {
    // While the object is not open, nothing is created and no error is given.
    if (engine::WorkArea* a = area()) a->createOrder(bag, orderName, keyExpr, unique);
    return *this;
}

int64_t q7n_dbtable::ordKeyCount(const Value& order) {
    engine::WorkArea* a = area();
    return a ? a->keyCount(order) : 0;
}

q7n_dbtable& q7n_dbtable::ordListAdd(const QString& bag) {
    // A bag being replaced elsewhere (under that copy's exclusive use of
    // another table naming it) is waited for within the delay.
    retryForDelay([this, &bag] {
        engine::WorkArea* a = area();
        // Cleared before each try so that only a net error from this addBag causes a retry.
        platform::setNetErr(false);
        return !a || a->addBag(bag) || !platform::netErr();
    });
    return *this;
}

q7n_dbtable& q7n_dbtable::ordListClear() {
    if (engine::WorkArea* a = area()) a->clearBags();
    return *this;
}

QString q7n_dbtable::ordSetFocus(const Value& order) {
    engine::WorkArea* a = area();
    if (!a) return QString();
    // Nil only reads the focus; any other value sets it and returns what setFocus gives.
    return order.isNil() ? a->focus() : a->setFocus(order);
}

// Both factories hand the parent to the matching constructor, so a table or catalogue parent
// passes on its settings.
std::shared_ptr<q7n_dbtable> Q7NDBTABLENEW(const Value& parent) { return std::make_shared<q7n_dbtable>(parent); }

std::shared_ptr<q7n_dbtable> Q7NDBTABLENEW(const std::shared_ptr<q7n_dbobj>& parent) {
    return std::make_shared<q7n_dbtable>(parent);
}
