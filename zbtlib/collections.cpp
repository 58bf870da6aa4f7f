// Fund collections and each student's share of them.
#include "zbtlib/zbtops.h"

#include "zbtlib/zbtops-support.h"

#include "models/alunni.h"
#include "models/counters.h"
#include "models/raccolta.h"
#include "models/ripardet.h"
#include "models/table-class.h"
#include "q7ndbf/source/q7n-dbcatalog.h"

#include <memory>

using platform::Decimal;
using platform::Number;
using platform::Value;
using namespace zbtops;
using namespace zbtrc;

namespace {

// The single flag "S" marks a share paid by default, and a collection closed and paid.
const QString kPaidFlag = QStringLiteral("S");

// What the i-th student owes: the one amount, the i-th of a list (0 past
// its end or when that element is no number), 0 for anything else.
Value owedBy(const Value& xValue, size_t i) {
    if (xValue.isNumber()) return xValue;
    // A list pairs by position: with {5, 7}, student 0 owes 5, student 1 owes 7 and student 2 owes
    // 0.
    if (const platform::Array* list = xValue.isList() ? xValue.listPtr() : nullptr)
        if (i < list->size() && (*list)[i].isNumber()) return (*list)[i];
    return Value(0);
}

}  // namespace

// The opened collections, students and shares objects of the share
// operations, or the code for a table that does not open.
struct zbtops::SharePayment::Tables {
    std::shared_ptr<raccolta_md> collections = RACCOLTAMD(Q7NDBS());
    std::shared_ptr<alunni_md> students = ALUNNIMD(Q7NDBS());
    std::shared_ptr<ripardet_md> shares = RIPARDETMD(Q7NDBS());

    // Opens the three once; answers whether all are open.
    bool open() {
        if (!opened) {
            // All three are opened even when one fails, and the result is kept, so a failed open
            // is not tried again.
            const bool c = collections->open();
            const bool s = students->open();
            const bool r = shares->open();
            opened = c && s && r;
        }
        return *opened;
    }
    std::optional<bool> opened;
};

namespace {

using ShareTables = SharePayment::Tables;

// The codes of one of the two share operations, step by step.
struct ShareCodes {
    int missingCode, noCollection, noStudent, notWritten, noShare;
};
// Both sets name the same steps; each operation answers with its own codes.
constexpr ShareCodes kSetShareCodes{setShare::kMissingCode, setShare::kNoCollection, setShare::kNoStudent,
                                    setShare::kNotWritten, setShare::kNoShare};
constexpr ShareCodes kSharePaymentCodes{sharePayment::kMissingCode, sharePayment::kNoCollection,
                                        sharePayment::kNoStudent, sharePayment::kNotWritten, sharePayment::kNoShare};

// The common steps of SETRIPAR2 and PAGATORACCOLTA: codes checked, tables
// opened, collection and student found, share found and locked. Answers 0
// with the share locked in `t.shares`, or the code of the step that failed.
int lockShare(ShareTables& t, int nRaccolta, int nStudent, const ShareCodes& codes) {
    // Checked in this order: codes, tables, collection, student, share. The first failing step's
    // code is answered, and an unopened table counts as not written.
    if (nRaccolta == 0 || nStudent == 0) return codes.missingCode;
    if (!t.open()) return codes.notWritten;
    if (t.collections->findCode(nRaccolta).notExists()) return codes.noCollection;
    if (t.students->findCode(nStudent).notExists()) return codes.noStudent;
    // The share must exist and be locked: a missing share and a refused lock both answer noShare.
    if (!t.shares->findCode(nRaccolta, nStudent, true).existsAndLock()) return codes.noShare;
    return kOk;
}

// The record's fields set; the share stays locked in `t.shares`.
int recordPayment(ShareTables& t, const std::optional<QString>& cSN, const Number& nImp) {
    const std::optional<Decimal> amount = cents(nImp);
    // For example, 10.00 already collected plus 5.50 gives 15.50. An amount that cents refuses, or
    // a sum that add refuses, leaves the record untouched.
    const std::optional<Decimal> collected = amount ? decimalOf(*t.shares, "incasso").add(*amount) : std::nullopt;
    if (!collected) return sharePayment::kNotWritten;
    set(*t.shares, "sn", cSN.value_or(kPaidFlag));
    set(*t.shares, "incasso", Value(*collected));
    return writeRecord(*t.shares) ? kOk : sharePayment::kNotWritten;
}

// Answers the new collection's code, or 0 for any failure.
int openCollection(const QString& cDescr, int nTipo) {
    // Everything taken before the number is written: a refusal costs none.
    auto collections = RACCOLTAMD(Q7NDBS());
    if (!collections->open()) return 0;
    const std::shared_ptr<counters_md> counters = openCounters();
    if (!counters) return 0;
    std::unique_ptr<HeldCounter> counter;
    std::unique_ptr<models::AppendLockGuard> append;
    // Both steps use code 1; a nonzero answer from takeAllOrNothing means a step was refused, and
    // the collection is not created.
    std::vector<LockStep> steps{counterStep(counter, *counters, QStringLiteral("IDRACCOL"), 1),
                                appendLockStep(append, *collections, 1)};
    if (takeAllOrNothing(steps, delaySeconds(*collections))) return 0;
    std::optional<int64_t> code;
    // issue(true) is the last issue, so the counter object no longer counts as held after it.
    durablyLogical("GETCOUNTER", [&] { return (code = counter->issue(true)).has_value(); });
    if (!code) return 0;
    collections->blank();
    set(*collections, "ra_id", Value(static_cast<long long>(*code)));
    set(*collections, "ra_tipori", nTipo);
    set(*collections, "ra_descr", cDescr);
    if (!writeRecord(*collections)) return 0;
    // Reads back ra_id, so the answer is the issued code as stored.
    return static_cast<int>(get(*collections, "ra_id").toInt());
}

int addCollectionShares(int nRaccolta, const Value& xValue, const std::vector<int>& aStudents) {
    if (nRaccolta == 0) return addShares::kNoCollectionCode;
    auto collections = RACCOLTAMD(Q7NDBS());
    auto shares = RIPARDETMD(Q7NDBS());
    // Both tables are opened before either result is tested.
    const bool collectionsOpen = collections->open();
    const bool sharesOpen = shares->open();
    if (!collectionsOpen || !sharesOpen) return addShares::kNotWritten;
    if (collections->findCode(nRaccolta).notExists()) return addShares::kNoCollection;
    // Look-ups and appends under one hold of the append lock: no share is
    // added twice, and a lock refused leaves none added.
    const models::AppendLockGuard guard(*shares);
    for (size_t i = 0; i < aStudents.size(); ++i) {
        const int student = aStudents[i];
        if (shares->findCode(nRaccolta, student).exists()) continue;
        // i is the student's position in aStudents, so with a list xValue a skipped student does
        // not shift the others' amounts.
        const std::optional<Decimal> value = cents(owedBy(xValue, i));
        // The lock is checked only when a share is to be written: if every student already has
        // one, the answer is kOk. Shares written before a failure stay written.
        if (!guard.held() || !value) return addShares::kNotWritten;
        shares->blank();
        set(*shares, "ri_id", nRaccolta);
        set(*shares, "alunno", student);
        set(*shares, "sn", QStringLiteral("N"));
        set(*shares, "value", Value(*value));
        if (!writeRecord(*shares)) return addShares::kNotWritten;
    }
    return kOk;
}

int setShareValue(int nRaccolta, int nStudent, const Number& nValue) {
    ShareTables t;
    if (const int rc = lockShare(t, nRaccolta, nStudent, kSetShareCodes)) return rc;
    const std::optional<Decimal> value = cents(nValue);
    if (!value) return setShare::kNotWritten;
    set(*t.shares, "value", Value(*value));
    return writeRecord(*t.shares) ? kOk : setShare::kNotWritten;
}

int setShareUnlessPaid(int nRaccolta, int nStudent, const Number& nValue) {
    if (nRaccolta == 0 || nStudent == 0) return setShare::kMissingCode;
    ShareTables t;
    if (!t.open()) return setShare::kNotWritten;
    // Locks the collection, then the share, through takeAllOrNothing with the shares table's
    // delay.
    const LockStep collection = collectionLockStep(*t.collections, nRaccolta);
    std::vector<LockStep> steps{
        {[&](double seconds, bool& refused) {
             const int rc = collection.take(seconds, refused);
             if (rc == kOk) return kOk;
             // A refused collection lock answers kNoShare; any other failure answers
             // kNoCollection.
             return refused ? setShare::kNoShare : setShare::kNoCollection;
         },
         collection.release},
        {[&](double seconds, bool& refused) {
             const int rc =
                 withDelay(*t.shares, seconds, [&] { return lockShare(t, nRaccolta, nStudent, kSetShareCodes); });
             // Refused only when the share exists but its lock was not given; a missing share is
             // not a refusal.
             refused = rc == setShare::kNoShare && t.shares->exists();
             return rc;
         },
         [&] { t.shares->unLock(); }}};
    if (const int rc = takeAllOrNothing(steps, delaySeconds(*t.shares))) return rc;
    // Looked up again once both locks are held, then its paid flag is read. A paid collection
    // answers kCollectionPaid and nothing is written.
    if (t.collections->findCode(nRaccolta).notExists()) return setShare::kNoCollection;
    if (collectionPaid(*t.collections)) return setShare::kCollectionPaid;
    const std::optional<Decimal> value = cents(nValue);
    if (!value) return setShare::kNotWritten;
    set(*t.shares, "value", Value(*value));
    return writeRecord(*t.shares) ? kOk : setShare::kNotWritten;
}

int payShare(int nRaccolta, int nStudent, const std::optional<QString>& cSN, const Number& nImp) {
    ShareTables t;
    if (const int rc = lockShare(t, nRaccolta, nStudent, kSharePaymentCodes)) return rc;
    return recordPayment(t, cSN, nImp);
}

int closeCollectionRecord(int nRaccolta) {
    auto collections = RACCOLTAMD(Q7NDBS());
    if (nRaccolta != 0) collections->open();  // not open: lockCollection answers 603
    if (const int rc = lockCollection(*collections, nRaccolta)) return rc;
    return closeLockedCollection(*collections);
}

}  // namespace

int zbtops::lockCollection(raccolta_md& collections, int nRaccolta) {
    if (nRaccolta == 0) return closeCollection::kNoCode;
    // A closed table, a missing record and a refused lock all answer kNotLocked.
    if (!collections.isOpen() || !collections.findCode(nRaccolta, true).existsAndLock())
        return closeCollection::kNotLocked;
    return kOk;
}

zbtops::LockStep zbtops::collectionLockStep(raccolta_md& collections, int nRaccolta) {
    raccolta_md* table = &collections;
    return {[table, nRaccolta](double seconds, bool& refused) {
                const int rc = withDelay(*table, seconds, [&] { return lockCollection(*table, nRaccolta); });
                // Refused only for a record that exists in an open table, so a missing collection
                // is told apart from a lock held elsewhere.
                refused = rc == closeCollection::kNotLocked && table->isOpen() && table->exists();
                return rc;
            },
            [table] { table->unLock(); }};
}

bool zbtops::collectionPaid(raccolta_md& collections) {
    // Surrounding spaces are trimmed before the comparison with "S".
    return get(collections, "pagata").toText().trimmed() == kPaidFlag;
}

int zbtops::closeLockedCollection(raccolta_md& collections) {
    // Both flags are set, so the collection drops out of the collections grid and setOpenShare
    // answers kCollectionPaid for its shares.
    return durably("CHIUDIRACCOLTA", [&] {
        set(collections, "chiusa", kPaidFlag);
        set(collections, "pagata", kPaidFlag);
        return writeRecord(collections) ? kOk : closeCollection::kNotWritten;
    });
}

// The tables are made here but opened only by open().
zbtops::SharePayment::SharePayment(int nRaccolta, int nStudent)
    : m_collection(nRaccolta), m_student(nStudent), m_tables(std::make_unique<Tables>()) {}

zbtops::SharePayment::~SharePayment() = default;

void zbtops::SharePayment::open() { m_tables->open(); }

int zbtops::SharePayment::take(double seconds) {
    // Runs lockShare with the share-payment codes under withDelay for the given seconds.
    return withDelay(*m_tables->shares, seconds,
                     [this] { return lockShare(*m_tables, m_collection, m_student, kSharePaymentCodes); });
}

void zbtops::SharePayment::release() { m_tables->shares->unLock(); }

bool zbtops::SharePayment::refused(int code) const {
    // kNotWritten, which includes tables that did not open, counts as refused, and so does
    // kNoShare for a share that exists.
    return code == sharePayment::kNotWritten || (code == sharePayment::kNoShare && m_tables->shares->exists());
}

int zbtops::SharePayment::write(const std::optional<QString>& cSN, const Number& nImp) {
    // Logged under the same name as PAGATORACCOLTA.
    return durably("PAGATORACCOLTA", [&] { return recordPayment(*m_tables, cSN, nImp); });
}

// Each operation answers what it wrote once it is on the disk; a refused
// sync is raised, not answered (zbtops::durably).
int APRIRACCOLTA(const QString& cDescr, int nTipo) {
    return durably("APRIRACCOLTA", [&] { return openCollection(cDescr, nTipo); });
}

int ADDRIPAR2(int nRaccolta, const Value& xValue, const std::vector<int>& aStudents, const Value& /*unused*/) {
    return durably("ADDRIPAR2", [&] { return addCollectionShares(nRaccolta, xValue, aStudents); });
}

int SETRIPAR2(int nRaccolta, int nStudent, const Number& nValue) {
    return durably("SETRIPAR2", [&] { return setShareValue(nRaccolta, nStudent, nValue); });
}

int zbtops::setOpenShare(int nRaccolta, int nStudent, const Number& nValue) {
    // Logged as "SETRIPAR2", like SETRIPAR2, but it refuses a paid collection.
    return durably("SETRIPAR2", [&] { return setShareUnlessPaid(nRaccolta, nStudent, nValue); });
}

std::vector<std::pair<int, Number>> zbtops::storedShares(ripardet_md& shares, int nRaccolta) {
    std::vector<std::pair<int, Number>> out;
    // Scans the whole table from the top and leaves it at the end. Deleted records and other
    // collections are skipped, and the pairs of student and value come in table order.
    for (shares.dbGoTop(); !shares.eof(); shares.dbSkip(1)) {
        if (shares.deleted() || get(shares, "ri_id").toInt() != nRaccolta) continue;
        out.emplace_back(static_cast<int>(get(shares, "alunno").toInt()), get(shares, "value").toNumber());
    }
    return out;
}

int PAGATORACCOLTA(int nRaccolta, int nStudent, const std::optional<QString>& cSN, const Number& nImp) {
    return durably("PAGATORACCOLTA", [&] { return payShare(nRaccolta, nStudent, cSN, nImp); });
}

int CHIUDIRACCOLTA(int nRaccolta) {
    return durably("CHIUDIRACCOLTA", [&] { return closeCollectionRecord(nRaccolta); });
}
