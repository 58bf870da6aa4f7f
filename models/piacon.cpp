/*
 * Implements piacon_md, the chart-of-accounts table object, and the small pdcCargo value. combine
 * builds an account key as mastro * 10000 + conto and saturates instead of wrapping. findCode
 * checks both parts against 0..9999 before seeking through models::seekCode. walkGroup saves the
 * record number and controlling order, seeks a group's first key, hands the position to a visitor,
 * then restores both; LastMastroByGroup and getMastroList use it to scan a group's mastri.
 * addIfNotExist looks an account up, takes the append lock, looks again and only then calls
 * appendAccount.
 */
#include "models/piacon.h"

#include "models/table-class.h"
#include "models/table-classes.h"

using platform::Array;
using platform::Value;

namespace {

// Any mastro or conto in 0..9999 stays below kKeyFactor, so each valid pair gets its own key:
// mastro 12 with conto 34 gives 120034, and 9999 with 9999 gives 99999999.
constexpr int64_t kMaxPart = 9999;
constexpr int64_t kKeyFactor = 10000;
// A group holds the mastri from its number up to 98 above it.
constexpr int64_t kGroupSpan = 99;

bool validPart(int64_t n) { return n >= 0 && n <= kMaxPart; }

// a * factor + b, held at the ends of int64 rather than overflowing.
int64_t combine(int64_t a, int64_t factor, int64_t b) {
    int64_t product = 0, sum = 0;
    // factor is positive here, so the product overflows towards the sign of a, and a's sign picks
    // the end it is pinned to.
    if (__builtin_mul_overflow(a, factor, &product)) return a < 0 ? INT64_MIN : INT64_MAX;
    // Adding b can only overflow in b's direction, so b's sign picks the end.
    if (__builtin_add_overflow(product, b, &sum)) return b < 0 ? INT64_MIN : INT64_MAX;
    return sum;
}

}  // namespace

piacon_md::piacon_md(const Value& parent) : q7n_dbtable(parent) { models::declareFields(*this, "piacon"); }

piacon_md::piacon_md(const std::shared_ptr<q7n_dbobj>& parent)
    : piacon_md(parent ? Value::object(parent.get()) : Value()) {}

bool piacon_md::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || q7n_dbtable::isDerivedFrom(name);
}

bool piacon_md::build(bool lForce) { return models::buildTable(*this, "piacon", lForce); }

bool piacon_md::dbExists() { return models::filesExist(*this); }

int64_t piacon_md::fillKeyCode(int64_t nMc, int64_t nSs) const { return combine(nMc, kKeyFactor, nSs); }

piacon_md& piacon_md::findCode(int64_t nMc, int64_t nSs, bool lLock) {
    const int64_t key = fillKeyCode(nMc, nSs);
    models::trace(QStringLiteral("cKey = ") + QString::number(key));
    // Out of range, the key would land on another account's row.
    if (!validPart(nMc) || !validPart(nSs))
        models::findNothing(*this);
    else
        models::seekCode(*this, Value(static_cast<long long>(key)), lLock);
    return *this;
}

bool piacon_md::open() {
    // The lambda names q7n_dbtable::open explicitly; calling open() there would run this override
    // again.
    return models::openWithIndex(*this, [this] { return q7n_dbtable::open(); });
}

template <class Visit>
void piacon_md::walkGroup(int64_t nGroup, bool soft, Visit&& visit) {
    // Saved so the walk leaves the caller's position and controlling order as they were, whether
    // the seek hit or not.
    const int64_t oldRec = recno();
    const QString oldOrder = ordSetFocus(Value(QString::fromLatin1(models::kMainOrder)));
    const int64_t limit = nGroup + kGroupSpan;
    blank();
    const int64_t key = combine(nGroup, kKeyFactor, 0);
    models::trace(QStringLiteral("---:") + QString::number(key));
    const bool hit = dbSeek(Value(static_cast<long long>(key)), soft);
    if (hit || (soft && !eof())) {
        if (!hit) dbSkip(0);  // a soft seek leaves the buffer blank
        visit(hit, limit);
    }
    dbGoTo(oldRec);
    ordSetFocus(Value(oldOrder));
}

int64_t piacon_md::LastMastroByGroup(int64_t nGroup) {
    // Soft: the group's own row may be missing, its mastri not.
    int64_t highest = -1;
    walkGroup(nGroup, true, [&](bool, int64_t limit) {
        // Starts on the row the seek reached, which may be the group's own row. Example: group 100
        // has limit 199; mastri 100, 101 and 105 leave highest at 105, and the answer is 106. If
        // the first row is already at 199 or beyond, the loop breaks at once and the answer is
        // 100.
        for (; !eof(); dbSkip()) {
            const int64_t mc = models::fieldValue(*this, "mc").toInt();
            if (mc >= limit) break;
            highest = mc;
        }
    });
    return highest < 0 ? nGroup : highest + 1;
}

Array piacon_md::getMastroList(int64_t nGroup) {
    Array list;
    walkGroup(nGroup, false, [&](bool, int64_t limit) {
        // The first dbSkip steps past the group's own row, so only mastri above nGroup are listed.
        for (dbSkip(); !eof(); dbSkip()) {
            const Value mc = models::fieldValue(*this, "mc");
            if (mc.toInt() >= limit) break;
            if (models::fieldValue(*this, "ss").toInt() == 0)
                list.push_back(Value::list({mc, models::fieldValue(*this, "descr")}));
        }
    });
    return list;
}

bool piacon_md::addIfNotExist(int64_t nMc, int64_t nSs, const QString& cDescr, const QString& cPe) {
    if (!validCode(nMc, nSs)) return true;
    if (findCode(nMc, nSs).exists()) return true;
    models::AppendLockGuard guard(*this);
    // Another process may add the account between the first look-up and taking the lock, and the
    // second look-up sees it. If the lock is not held, nothing is added.
    if (!guard.held() || findCode(nMc, nSs).exists()) return true;
    // The guard releases the append lock when the function returns, which is after this write.
    appendAccount(nMc, nSs, cDescr, cPe);
    return true;
}

bool piacon_md::validCode(int64_t nMc, int64_t nSs) { return validPart(nMc) && validPart(nSs); }

bool piacon_md::appendAccount(int64_t nMc, int64_t nSs, const QString& cDescr, const QString& cPe) {
    blank();
    models::setField(*this, "mc", static_cast<long long>(nMc));
    models::setField(*this, "ss", static_cast<long long>(nSs));
    models::setField(*this, "descr", cDescr);
    models::setField(*this, "pe", cPe);
    models::setField(*this, "dare", 0);
    models::setField(*this, "avere", 0);
    return write(true);
}

std::shared_ptr<q7n_dbtable> piacon_md::newOfSameClass(const Value& parent) {
    return std::make_shared<piacon_md>(parent);
}

std::optional<Value> piacon_md::__onAfterCompress() {
    // The build makes only what is missing, so it remakes an index that dropIndexBeforePack
    // removed. Its answer is not passed on.
    build(false);
    return Value(true);
}

std::optional<Value> piacon_md::__onBeforeCompress() { return Value(models::dropIndexBeforePack(*this, "piacon")); }

std::optional<Value> piacon_md::__onBeforeWrite() {
    return Value(!models::fieldValue(*this, "mc").toNumber().isZero());
}

std::shared_ptr<piacon_md> PIACONMD(const std::shared_ptr<q7n_dbobj>& catalog) {
    return std::make_shared<piacon_md>(catalog);
}

pdcCargo& pdcCargo::init(int64_t nMc, int64_t nSs, const QString& cPe) {
    mc = nMc;
    ss = nSs;
    pe = cPe;
    return *this;
}

pdcCargo& pdcCargo::clear() { return init(0, 0, QString()); }
