#include "platform/engine/work_area.h"

#include "platform/codepage.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <QFileInfo>
#include <cstring>

namespace engine {

using platform::Date;
using platform::Value;

AreaImpl::AreaImpl(int number, const QString& path, const QString& alias, bool shared, bool readOnly,
                   std::unique_ptr<File> file, const DbfLayout& layout)
    : m_number(number), m_path(path), m_alias(alias), m_shared(shared), m_readOnly(readOnly),
      m_file(std::move(file)), m_layout(layout) {
    m_rec = m_orig = blankRecord(m_layout);
    m_chunkRecords = std::max(1, 65536 / m_layout.recordLength);
    goTop();
}

AreaImpl::~AreaImpl() {
    flush();
    if (m_touched) writeHeaderDate();
    // Closing the file releases every lock of this work area.
}

bool AreaImpl::fail(const QString& why) {
    setLastError(QString("%1: %2").arg(m_alias, why));
    return false;
}

QString AreaImpl::fieldName(int pos) const {
    if (pos < 1 || pos > fieldCount()) return QString();
    return m_layout.fields[size_t(pos - 1)].name;
}

FieldDef AreaImpl::field(int pos) const {
    if (pos < 1 || pos > fieldCount()) return FieldDef();
    return m_layout.fields[size_t(pos - 1)];
}

// ---------------------------------------------------------------- records

uint32_t AreaImpl::refreshCount() {
    if (m_shared) {
        char b[8];
        if (m_file->readAt(0, b, 8) == 8) {
            const uint32_t n = recordCountOf(b);
            // A count the file cannot hold is a damaged header: keep the old one.
            if (n != m_layout.recordCount && n <= uint32_t(kMaxRecords) &&
                m_layout.headerLength + int64_t(n) * m_layout.recordLength <= m_file->size())
                m_layout.recordCount = n;
        }
    }
    return m_layout.recordCount;
}

int64_t AreaImpl::lastRec() {
    flush();
    return refreshCount();
}

bool AreaImpl::readRecord(int64_t recno, char* out) {
    const int len = m_layout.recordLength;
    if (m_shared) return m_file->readAt(recordOffset(recno), out, len) == len;
    const int64_t chunk = (recno - 1) / m_chunkRecords;
    auto it = m_chunks.find(chunk);
    if (it == m_chunks.end()) {
        if (m_chunks.size() >= 512) m_chunks.clear();
        QByteArray bytes(int(m_chunkRecords * len), '\0');
        const int64_t got = m_file->readAt(recordOffset(chunk * m_chunkRecords + 1), bytes.data(), bytes.size());
        if (got < 0) return false;
        bytes.truncate(int(got));
        it = m_chunks.emplace(chunk, bytes).first;
    }
    const int64_t at = (recno - 1 - it->first * m_chunkRecords) * len;
    if (at + len > it->second.size()) {
        m_chunks.erase(it);  // the record lies past what the chunk held: read it directly
        return m_file->readAt(recordOffset(recno), out, len) == len;
    }
    std::memcpy(out, it->second.constData() + at, size_t(len));
    return true;
}

void AreaImpl::forgetChunk(int64_t recno) {
    if (!m_chunks.empty()) m_chunks.erase((recno - 1) / m_chunkRecords);
}

bool AreaImpl::load(int64_t recno) {
    QByteArray rec(m_layout.recordLength, ' ');
    if (!readRecord(recno, rec.data())) {
        toEof();
        return fail(QString("cannot read record %1").arg(recno));
    }
    m_rec = m_orig = rec;
    m_recno = recno;
    m_eof = false;
    m_bof = false;
    return true;
}

void AreaImpl::toEof() {
    m_recno = int64_t(m_layout.recordCount) + 1;
    m_rec = m_orig = blankRecord(m_layout);
    m_eof = true;
}

bool AreaImpl::visible() const { return !(platform::settings().deletedHidden && !m_eof && m_rec[0] == '*'); }

bool AreaImpl::flush() {
    if (!m_dirty) return true;
    if (m_eof) {
        m_dirty = false;
        return true;
    }
    // Which keys move, bag by bag.
    struct Change {
        int ord;
        bool oldIn, newIn;
        QByteArray oldKey, newKey;
    };
    const EvalContext now = context(m_rec);
    const EvalContext was = context(m_orig);
    std::vector<std::pair<NtxBag*, std::vector<Change>>> work;
    for (auto& bag : m_bags) {
        std::vector<Change> changes;
        for (int i = 0; i < bag->orderCount(); ++i) {
            const NtxOrder& o = bag->order(i);
            Change c{i, false, false, {}, {}};
            c.oldIn = !m_pendingNew && o.includes(was) && o.keyOf(was, &c.oldKey);
            c.newIn = o.includes(now) && o.keyOf(now, &c.newKey);
            if (c.oldIn == c.newIn && (!c.oldIn || c.oldKey == c.newKey)) continue;
            changes.push_back(c);
        }
        if (!changes.empty()) work.push_back({bag.get(), std::move(changes)});
    }
    // Every index lock first: when one is not granted nothing is written.
    for (size_t i = 0; i < work.size(); ++i) {
        if (!work[i].first->begin(true)) {
            const QString err = work[i].first->error();
            for (size_t j = 0; j < i; ++j) work[j].first->end();
            return fail(err);
        }
    }
    forgetChunk(m_recno);
    bool ok = m_file->writeAt(recordOffset(m_recno), m_rec.constData(), m_rec.size());
    QString err = ok ? QString() : QString("cannot write record %1").arg(m_recno);
    if (ok) {
        m_touched = true;
        for (auto& [bag, changes] : work) {
            for (const Change& c : changes) {
                if (c.oldIn && !bag->remove(c.ord, {c.oldKey, uint32_t(m_recno)}) && err.isEmpty()) err = bag->error();
                if (c.newIn && !bag->insert(c.ord, {c.newKey, uint32_t(m_recno)}) && err.isEmpty()) err = bag->error();
            }
        }
    }
    for (auto& w : work)
        if (!w.first->end() && err.isEmpty()) err = w.first->error();
    if (!err.isEmpty()) return fail(err);
    m_orig = m_rec;
    m_dirty = false;
    m_pendingNew = false;
    return true;
}

Value AreaImpl::get(int pos) {
    if (pos < 1 || pos > fieldCount()) {
        fail(QString("no field at position %1").arg(pos));
        return Value();
    }
    const size_t i = size_t(pos - 1);
    return decodeField(m_layout.fields[i], m_rec.constData() + m_layout.offsets[i]);
}

bool AreaImpl::mayWrite() {
    if (m_readOnly) return fail("opened read-only");
    if (m_eof) return fail("no current record");
    if (m_shared && !m_fileLock && !m_locks.count(m_recno))
        return fail(QString("record %1 is not locked by this work area").arg(m_recno));
    return true;
}

bool AreaImpl::put(int pos, const Value& v) {
    if (pos < 1 || pos > fieldCount()) return fail(QString("no field at position %1").arg(pos));
    if (!mayWrite()) return false;
    const size_t i = size_t(pos - 1);
    const FieldDef& f = m_layout.fields[i];
    QByteArray rec = m_rec;
    QString why;
    if (!encodeField(f, v, rec.data() + m_layout.offsets[i], &why)) return fail(QString("%1: %2").arg(f.name, why));
    // Every key must still be computable (an overflowing key is refused).
    const EvalContext ctx = context(rec);
    QByteArray key;
    for (auto& bag : m_bags)
        for (int k = 0; k < bag->orderCount(); ++k)
            if (!bag->order(k).keyOf(ctx, &key))
                return fail(QString("%1: the key of order %2 cannot be computed").arg(f.name, bag->order(k).name));
    m_rec = rec;
    m_dirty = true;
    return true;
}

bool AreaImpl::put(const QString& name, const Value& v) {
    const int pos = fieldPos(name);
    if (pos < 1) return fail(QString("no field \"%1\"").arg(name));
    return put(pos, v);
}

bool AreaImpl::deleteRecord() {
    if (!mayWrite()) return false;
    m_rec[0] = '*';
    m_dirty = true;
    return true;
}

bool AreaImpl::recall() {
    if (!mayWrite()) return false;
    m_rec[0] = ' ';
    m_dirty = true;
    return true;
}

// ---------------------------------------------------------------- navigation

// One record forward or backward in the focused order (the index lock, when
// an order is focused, is held by the caller). False at an end.
bool AreaImpl::step(bool forward) {
    if (m_focus < 0) {
        if (forward) {
            if (m_eof) return false;
            if (m_recno >= int64_t(m_layout.recordCount) && m_recno >= int64_t(refreshCount())) return false;
            return load(m_recno + 1);
        }
        const int64_t last = refreshCount();
        if (m_eof) return last > 0 && load(last);
        if (m_recno <= 1) return false;
        return load(std::min<int64_t>(m_recno - 1, last));
    }
    const OrderRef& r = m_orders[size_t(m_focus)];
    NtxEntry here, e;
    bool ok;
    if (m_eof) {
        if (forward) return false;
        ok = r.bag->last(r.index, &e);
    } else {
        here.recno = uint32_t(m_recno);
        if (!r.bag->order(r.index).keyOf(context(m_rec), &here.key)) return false;
        ok = forward ? r.bag->next(r.index, here, &e) : r.bag->prev(r.index, here, &e);
    }
    if (!ok) {
        if (!r.bag->error().isEmpty()) fail(r.bag->error());
        return false;
    }
    if (e.recno > m_layout.recordCount) refreshCount();
    if (e.recno < 1 || e.recno > m_layout.recordCount) return fail("the order points past the last record");
    return load(e.recno);
}

// Moves past records hidden by the deleted setting; false when none is left.
bool AreaImpl::settle(bool forward) {
    while (!m_eof && !visible()) {
        if (!step(forward)) {
            if (forward) toEof();
            return false;
        }
    }
    return !m_eof;
}

namespace {
// Holds a bag's read lock for the life of a navigation.
struct ReadScope {
    NtxBag* bag = nullptr;
    bool ok = true;
    explicit ReadScope(NtxBag* b) : bag(b) {
        if (bag) ok = bag->begin(false);
    }
    ~ReadScope() {
        if (bag && ok) bag->end();
    }
};
}  // namespace

bool AreaImpl::goTop() {
    if (!flush()) return false;
    m_found = false;
    NtxBag* bag = m_focus >= 0 ? m_orders[size_t(m_focus)].bag : nullptr;
    ReadScope scope(bag);
    if (!scope.ok) return fail(bag->error());
    refreshCount();
    toEof();
    m_bof = true;
    bool at;
    if (!bag) {
        at = m_layout.recordCount > 0 && load(1);
    } else {
        NtxEntry e;
        at = bag->first(m_orders[size_t(m_focus)].index, &e) && e.recno >= 1 && e.recno <= m_layout.recordCount &&
             load(e.recno);
    }
    if (at) {
        settle(true);
        m_bof = m_eof;
    }
    return !m_eof;
}

bool AreaImpl::goBottom() {
    if (!flush()) return false;
    m_found = false;
    NtxBag* bag = m_focus >= 0 ? m_orders[size_t(m_focus)].bag : nullptr;
    ReadScope scope(bag);
    if (!scope.ok) return fail(bag->error());
    refreshCount();
    toEof();
    bool at;
    if (!bag) {
        at = m_layout.recordCount > 0 && load(m_layout.recordCount);
    } else {
        NtxEntry e;
        at = bag->last(m_orders[size_t(m_focus)].index, &e) && e.recno >= 1 && e.recno <= m_layout.recordCount &&
             load(e.recno);
    }
    while (at && !visible()) {
        if (!step(false)) {
            toEof();
            at = false;
        }
    }
    m_bof = m_eof;
    return !m_eof;
}

bool AreaImpl::goTo(int64_t recno) {
    if (!flush()) return false;
    m_found = false;
    m_bof = false;
    refreshCount();
    if (recno < 1 || recno > int64_t(m_layout.recordCount)) {
        toEof();
        if (m_layout.recordCount == 0) m_bof = true;
        return false;
    }
    return load(recno);
}

bool AreaImpl::skip(int64_t count) {
    if (!flush()) return false;
    if (count == 0) {
        if (!m_eof) load(m_recno);
        return !m_eof;
    }
    NtxBag* bag = m_focus >= 0 ? m_orders[size_t(m_focus)].bag : nullptr;
    ReadScope scope(bag);
    if (!scope.ok) return fail(bag->error());
    const bool forward = count > 0;
    m_bof = false;
    m_found = false;
    for (int64_t i = 0; i < (forward ? count : -count); ++i) {
        const int64_t before = m_recno;
        const bool wasEof = m_eof;
        bool moved = step(forward);
        while (moved && !visible()) moved = step(forward);
        if (!moved) {
            if (forward) {
                toEof();
            } else {
                // Stay where the skip started: the first record, or the end
                // of an empty table.
                if (wasEof || !load(before)) toEof();
                m_bof = true;
            }
            return false;
        }
    }
    return !(m_eof || m_bof);
}

bool AreaImpl::seek(const Value& key, bool soft, bool last) {
    if (!flush()) return false;
    m_found = false;
    m_bof = false;
    if (m_focus < 0) {
        toEof();
        return fail("seek without an order");
    }
    const OrderRef& r = m_orders[size_t(m_focus)];
    const NtxOrder& o = r.bag->order(r.index);
    QByteArray prefix;
    if (!o.searchKey(key, &prefix)) {
        toEof();
        return fail(QString("the seek value does not match the key of order %1").arg(o.name));
    }
    ReadScope scope(r.bag);
    if (!scope.ok) return fail(r.bag->error());
    refreshCount();
    NtxEntry e;
    const int n = std::min(int(prefix.size()), o.keySize);
    bool at = last ? r.bag->seekLast(r.index, prefix, &e) : r.bag->seekFirst(r.index, prefix, &e);
    bool match = at && o.compareKeys(e.key.constData(), prefix.constData(), n) == 0;
    if (last && !match && soft) at = r.bag->seekFirst(r.index, prefix, &e);
    if (!(match || (soft && at)) || e.recno < 1 || e.recno > m_layout.recordCount || !load(e.recno)) {
        toEof();
        return false;
    }
    if (!visible()) {
        match = false;
        if (!soft || !settle(true)) {
            toEof();
            return false;
        }
    }
    m_found = match;
    return m_found;
}

// ---------------------------------------------------------------- locks

bool AreaImpl::lockRecord(int64_t recno) {
    if (recno < 1 || recno > int64_t(refreshCount())) return fail(QString("record %1 out of range").arg(recno));
    if (m_fileLock || m_locks.count(recno)) return true;
    if (m_shared && !m_file->tryLock(kLockBase + recno, 1, LockKind::Write))
        return fail(QString("record %1 is locked elsewhere").arg(recno));
    m_locks.insert(recno);
    // Read the record again now that nobody else can change it.
    if (recno == m_recno && !m_eof && !m_dirty) load(recno);
    return true;
}

bool AreaImpl::unlockRecord(int64_t recno) {
    if (!m_locks.count(recno)) return false;
    if (recno == m_recno && !flush()) return false;
    if (m_shared) m_file->unlock(kLockBase + recno, 1);
    m_locks.erase(recno);
    return true;
}

void AreaImpl::unlockAll() {
    flush();
    if (m_shared) {
        for (int64_t r : m_locks) m_file->unlock(kLockBase + r, 1);
        if (m_fileLock) m_file->unlock(kFileLockStart, kFileLockLength);
    }
    m_locks.clear();
    m_fileLock = false;
}

bool AreaImpl::lockFile() {
    if (m_fileLock) return true;
    if (!flush()) return false;
    if (m_shared) {
        for (int64_t r : m_locks) m_file->unlock(kLockBase + r, 1);
        m_locks.clear();
        if (!m_file->tryLock(kFileLockStart, kFileLockLength, LockKind::Write))
            return fail("another work area holds a lock in the table");
    }
    m_locks.clear();
    m_fileLock = true;
    if (!m_eof) load(m_recno);
    return true;
}

bool AreaImpl::takeAppendLock() {
    if (m_appendLock) return true;
    if (m_shared && !lockWithin(*m_file, kLockBase, 1, LockKind::Write, appendWaitMs()))
        return fail("the append lock is held elsewhere");
    m_appendLock = true;
    return true;
}

void AreaImpl::releaseAppendLock() {
    if (!m_appendLock) return;
    if (m_shared) m_file->unlock(kLockBase, 1);
    m_appendLock = false;
}

bool AreaImpl::append(bool releaseOtherLocks) {
    platform::setNetErr(false);
    if (!flush()) return false;
    if (m_readOnly) return fail("opened read-only");
    if (releaseOtherLocks && !m_fileLock) {
        for (int64_t r : m_locks)
            if (m_shared) m_file->unlock(kLockBase + r, 1);
        m_locks.clear();
    }
    const bool heldBefore = m_appendLock;
    if (!takeAppendLock()) {
        platform::ErrorRecord e;
        e.genCode = platform::gencode::kAppendLock;
        e.subSystem = "DBFNTX";
        e.subCode = 1024;
        e.description = "Append lock failed";
        e.operation = "APPEND";
        e.fileName = m_path;
        e.canDefault = true;
        platform::raiseError(e);
        return false;
    }
    auto release = [&] {
        if (!heldBefore) releaseAppendLock();
    };
    const int64_t recno = int64_t(refreshCount()) + 1;
    if (recno > kMaxRecords) {
        release();
        return fail("the table is full");
    }
    if (m_shared && !m_fileLock && !m_file->tryLock(kLockBase + recno, 1, LockKind::Write)) {
        release();
        platform::ErrorRecord e;
        e.genCode = platform::gencode::kAppendLock;
        e.subSystem = "DBFNTX";
        e.subCode = 1024;
        e.description = "Lock of the new record refused";
        e.operation = "APPEND";
        e.fileName = m_path;
        e.canDefault = true;
        fail(QString("record %1 is locked elsewhere").arg(recno));
        platform::raiseError(e);
        platform::setNetErr(true);
        return false;
    }
    QByteArray rec = blankRecord(m_layout);
    rec.append(kFileEnd);
    forgetChunk(recno);
    DbfLayout next = m_layout;
    next.recordCount = uint32_t(recno);
    next.lastUpdate = Date::today();
    const QByteArray head = headerCountBytes(next);
    m_dateOnDisk = next.lastUpdate;
    if (!m_file->writeAt(recordOffset(recno), rec.constData(), rec.size()) ||
        !m_file->writeAt(1, head.constData(), 7)) {
        if (m_shared && !m_fileLock) m_file->unlock(kLockBase + recno, 1);
        release();
        return fail("cannot write the new record");
    }
    release();
    m_layout.recordCount = uint32_t(recno);
    if (!m_fileLock) m_locks.insert(recno);
    m_recno = recno;
    m_rec = m_orig = blankRecord(m_layout);
    m_eof = m_bof = m_found = false;
    m_pendingNew = true;
    m_dirty = true;
    m_touched = true;
    return true;
}

// ---------------------------------------------------------------- orders

QString AreaImpl::normalizedBag(const QString& bag) const {
    QString p = bag.trimmed();
    if (QFileInfo(p).suffix().isEmpty()) p += ".ntx";
    return p;
}

void AreaImpl::rebuildOrderList() {
    m_orders.clear();
    for (auto& b : m_bags)
        for (int i = 0; i < b->orderCount(); ++i) m_orders.push_back({b.get(), i});
}

bool AreaImpl::setOrderCondition(const QString& forExpr) {
    if (!forExpr.trimmed().isEmpty()) {
        QString why;
        auto e = Expression::compile(forExpr, m_layout, &why);
        if (!e) return fail(why);
        if (e->type() != 'L') return fail(QString("condition \"%1\" is not logical").arg(forExpr));
    }
    m_pendingCond = forExpr.trimmed();
    return true;
}

bool AreaImpl::buildEntries(const std::vector<std::unique_ptr<NtxOrder>>& orders,
                            std::vector<std::vector<NtxEntry>>* out) {
    out->assign(orders.size(), {});
    const int64_t count = refreshCount();
    const int64_t perChunk = std::max<int64_t>(1, (1 << 20) / m_layout.recordLength);
    QByteArray chunk;
    QByteArray rec;
    for (int64_t first = 1; first <= count; first += perChunk) {
        const int64_t n = std::min(perChunk, count - first + 1);
        chunk.resize(int(n * m_layout.recordLength));
        if (m_file->readAt(recordOffset(first), chunk.data(), chunk.size()) != chunk.size())
            return fail("cannot read the table");
        for (int64_t i = 0; i < n; ++i) {
            const char* p = chunk.constData() + i * m_layout.recordLength;
            EvalContext ctx{&m_layout, p, first + i};
            for (size_t k = 0; k < orders.size(); ++k) {
                if (!orders[k]->includes(ctx)) continue;
                NtxEntry e;
                e.recno = uint32_t(first + i);
                if (!orders[k]->keyOf(ctx, &e.key))
                    return fail(QString("the key of record %1 cannot be computed").arg(first + i));
                (*out)[k].push_back(std::move(e));
            }
        }
    }
    for (size_t k = 0; k < orders.size(); ++k) NtxBag::sortEntries(*orders[k], (*out)[k]);
    return true;
}

// Builds a whole bag from the table and opens it in this area in place of
// the one of the same path.
bool AreaImpl::rewriteBag(const QString& path, const std::vector<OrderSpec>& specs) {
    std::vector<std::unique_ptr<NtxOrder>> orders;
    QString why;
    for (const OrderSpec& s : specs) {
        auto o = std::make_unique<NtxOrder>();
        if (!NtxBag::prepare(s, m_layout, o.get(), &why)) return fail(why);
        orders.push_back(std::move(o));
    }
    std::vector<std::vector<NtxEntry>> entries;
    if (!buildEntries(orders, &entries)) return false;
    const QString focused = focus();
    // Close our own copy first: the bag is replaced only when nobody has it open.
    size_t place = m_bags.size();
    for (size_t i = 0; i < m_bags.size(); ++i) {
        if (QFileInfo(m_bags[i]->path()).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
            m_bags.erase(m_bags.begin() + long(i));
            place = i;
            break;
        }
    }
    rebuildOrderList();
    m_focus = -1;
    const bool written = NtxBag::write(path, m_layout, specs, entries, &why);
    auto bag = written ? NtxBag::open(path, m_layout, m_readOnly, !m_shared, &why) : nullptr;
    const bool opened = bag != nullptr;
    if (bag) m_bags.insert(m_bags.begin() + long(place), std::move(bag));
    rebuildOrderList();
    if (!focused.isEmpty()) setFocus(Value(focused));
    if (!written || !opened) return fail(why);
    return true;
}

bool AreaImpl::createOrder(const QString& bagName, const QString& name, const QString& keyExpr, bool unique) {
    if (m_shared) return fail("creating an order needs exclusive use");
    if (m_readOnly) return fail("opened read-only");
    if (!flush()) return false;
    const QString path = normalizedBag(bagName);
    OrderSpec orderDef{name.trimmed().toUpper(), keyExpr.trimmed(), m_pendingCond, unique};
    {
        NtxOrder check;
        QString why;
        if (!NtxBag::prepare(orderDef, m_layout, &check, &why)) return fail(why);
    }
    std::vector<OrderSpec> specs;
    for (auto& b : m_bags) {
        if (QFileInfo(b->path()).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) continue;
        specs = b->specs();
    }
    bool replaced = false;
    for (OrderSpec& s : specs)
        if (s.name.compare(orderDef.name, Qt::CaseInsensitive) == 0) {
            s = orderDef;
            replaced = true;
        }
    if (!replaced) specs.push_back(orderDef);
    if (specs.size() > size_t(kMaxOrdersPerBag)) return fail("too many orders in one bag");
    if (!rewriteBag(path, specs)) return false;
    m_pendingCond.clear();
    setFocus(Value(orderDef.name));
    goTop();
    return true;
}

bool AreaImpl::addBag(const QString& bagName) {
    const QString path = normalizedBag(bagName);
    for (auto& b : m_bags)
        if (QFileInfo(b->path()).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) return true;
    if (!fileSystem().exists(path)) return fail(QString("%1: no such bag").arg(path));
    QString why;
    auto bag = NtxBag::open(path, m_layout, m_readOnly, !m_shared, &why);
    if (!bag) return fail(why);
    m_bags.push_back(std::move(bag));
    rebuildOrderList();
    if (m_focus < 0) m_focus = int(m_orders.size()) - m_bags.back()->orderCount();
    return true;
}

void AreaImpl::clearBags() {
    flush();
    m_bags.clear();
    m_orders.clear();
    m_focus = -1;
}

int AreaImpl::orderRef(const Value& order) const {
    if (order.isNil()) return m_focus;
    if (order.isNumber()) {
        const int64_t n = order.toInt();
        return n >= 1 && n <= int64_t(m_orders.size()) ? int(n - 1) : -1;
    }
    const QString name = order.toText().trimmed();
    for (size_t i = 0; i < m_orders.size(); ++i)
        if (m_orders[i].bag->order(m_orders[i].index).name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QString AreaImpl::focus() const {
    if (m_focus < 0) return QString();
    return m_orders[size_t(m_focus)].bag->order(m_orders[size_t(m_focus)].index).name;
}

QString AreaImpl::setFocus(const Value& order) {
    const QString previous = focus();
    if (order.isNil()) return previous;
    if ((order.isNumber() && order.toInt() == 0) || (order.isText() && order.toText().trimmed().isEmpty())) {
        m_focus = -1;
        return previous;
    }
    const int ref = orderRef(order);
    if (ref >= 0) m_focus = ref;
    return previous;
}

int64_t AreaImpl::keyCount(const Value& order) {
    const int ref = orderRef(order);
    if (ref < 0) return order.isNil() ? lastRec() : 0;
    flush();
    const OrderRef& r = m_orders[size_t(ref)];
    ReadScope scope(r.bag);
    if (!scope.ok) return fail(r.bag->error()), 0;
    const int64_t n = r.bag->count(r.index);
    return n < 0 ? 0 : n;
}

Value AreaImpl::orderInfo(OrderInfoItem item, const Value& order) {
    if (item == OrderInfoItem::Count) return Value(int64_t(m_orders.size()));
    const int ref = orderRef(order);
    if (ref < 0) {
        switch (item) {
        case OrderInfoItem::Name:
        case OrderInfoItem::Expression:
        case OrderInfoItem::Condition:
        case OrderInfoItem::BagName:
        case OrderInfoItem::KeyType: return Value(QString());
        case OrderInfoItem::KeyCount: return Value(order.isNil() ? lastRec() : int64_t(0));
        default: return order.isNil() ? Value(0) : Value();
        }
    }
    const OrderRef& r = m_orders[size_t(ref)];
    const NtxOrder& o = r.bag->order(r.index);
    switch (item) {
    case OrderInfoItem::Name: return Value(o.name);
    case OrderInfoItem::Expression: return Value(o.keyText);
    case OrderInfoItem::Condition: return Value(o.forText);
    case OrderInfoItem::BagName: return Value(r.bag->path());
    case OrderInfoItem::Position: return Value(ref + 1);
    case OrderInfoItem::KeyCount: return Value(keyCount(Value(ref + 1)));
    case OrderInfoItem::KeyType: return Value(QString(QChar(o.keyType)));
    case OrderInfoItem::KeySize: return Value(o.keySize);
    case OrderInfoItem::KeyValue: {
        if (m_eof) return Value();
        EvalValue v;
        if (!o.key->eval(context(m_rec), &v)) return Value();
        switch (v.type) {
        case 'C': return Value(platform::codepage::decode(v.text));
        case 'N': return Value(v.num);
        case 'D': return Value(v.date);
        case 'L': return Value(v.log);
        }
        return Value();
    }
    case OrderInfoItem::Count: break;
    }
    return Value();
}

// ---------------------------------------------------------------- information

Value AreaImpl::info(InfoItem item) {
    switch (item) {
    case InfoItem::TableExt: return Value(tableExtension());
    case InfoItem::BagExt: return Value(bagExtension());
    case InfoItem::Drivers: {
        platform::Array a;
        for (const QString& d : drivers()) a.push_back(Value(d));
        return Value::list(a);
    }
    case InfoItem::DefaultDriver: return Value(defaultDriver());
    case InfoItem::Shared: return Value(m_shared);
    case InfoItem::ReadOnly: return Value(m_readOnly);
    case InfoItem::FullPath: return Value(QFileInfo(m_path).absoluteFilePath());
    case InfoItem::Alias: return Value(m_alias);
    case InfoItem::LastUpdate: return Value(lastUpdate());
    case InfoItem::RecordCount: return Value(lastRec());
    case InfoItem::RecordLength: return Value(m_layout.recordLength);
    case InfoItem::HeaderLength: return Value(m_layout.headerLength);
    case InfoItem::FieldCount: return Value(fieldCount());
    }
    return Value();
}

Value AreaImpl::recordInfo(RecordInfoItem item, int64_t recno) {
    if (recno == 0) recno = m_recno;
    switch (item) {
    case RecordInfoItem::RecNo: return Value(recno);
    case RecordInfoItem::Length: return Value(m_layout.recordLength);
    case RecordInfoItem::Locked: return Value(isLocked(recno));
    case RecordInfoItem::Deleted: {
        if (recno == m_recno) return Value(deleted());
        if (recno < 1 || recno > int64_t(refreshCount())) return Value(false);
        char flag = ' ';
        m_file->readAt(recordOffset(recno), &flag, 1);
        return Value(flag == '*');
    }
    }
    return Value();
}

Date AreaImpl::lastUpdate() {
    char b[4];
    if (m_file->readAt(0, b, 4) == 4) return Date::fromYmd(1900 + uint8_t(b[1]), uint8_t(b[2]), uint8_t(b[3]));
    return m_layout.lastUpdate;
}

bool AreaImpl::writeHeaderDate() {
    if (m_readOnly) return true;
    const Date d = Date::today();
    m_touched = false;
    if (d == m_dateOnDisk) return true;
    m_dateOnDisk = d;
    char b[3] = {char(std::min(255, std::max(0, d.year() - 1900))), char(d.month()), char(d.day())};
    m_touched = false;
    return m_file->writeAt(1, b, 3);
}

bool AreaImpl::commit() {
    if (!flush()) return false;
    bool ok = true;
    if (m_touched) ok = writeHeaderDate();
    if (platform::settings().durableCommit && !m_readOnly) {
        ok = m_file->sync() && ok;
        for (auto& b : m_bags) ok = b->sync() && ok;
    }
    if (!ok) fail("commit failed");
    return ok;
}

bool AreaImpl::pack() {
    if (m_shared) return fail("pack needs exclusive use");
    if (m_readOnly) return fail("opened read-only");
    if (!flush()) return false;
    const int64_t count = refreshCount();
    const int len = m_layout.recordLength;
    const int64_t perChunk = std::max<int64_t>(1, (1 << 20) / len);
    int64_t kept = 0;
    m_chunks.clear();
    QByteArray in, out;
    // Records move only towards the start, so each chunk is read before
    // anything is written over it.
    for (int64_t first = 1; first <= count; first += perChunk) {
        const int64_t n = std::min(perChunk, count - first + 1);
        in.resize(int(n * len));
        if (m_file->readAt(recordOffset(first), in.data(), in.size()) != in.size()) return fail("cannot read the table");
        out.clear();
        const int64_t outFirst = kept + 1;
        for (int64_t i = 0; i < n; ++i) {
            const char* r = in.constData() + i * len;
            if (r[0] == '*') continue;
            out.append(r, len);
            ++kept;
        }
        const bool unchanged = outFirst == first && out.size() == in.size();
        if (!out.isEmpty() && !unchanged &&
            !m_file->writeAt(recordOffset(outFirst), out.constData(), out.size()))
            return fail("cannot write the table");
    }
    const char end = kFileEnd;
    m_layout.recordCount = uint32_t(kept);
    m_layout.lastUpdate = Date::today();
    const QByteArray head = headerCountBytes(m_layout);
    if (!m_file->writeAt(recordOffset(kept + 1), &end, 1) || !m_file->writeAt(1, head.constData(), 7) ||
        !m_file->truncate(recordOffset(kept + 1) + 1))
        return fail("cannot write the table");
    m_locks.clear();
    std::vector<std::pair<QString, std::vector<OrderSpec>>> bags;
    for (auto& b : m_bags) bags.push_back({b->path(), b->specs()});
    bool ok = true;
    for (auto& b : bags) ok = rewriteBag(b.first, b.second) && ok;
    goTop();
    return ok;
}

}  // namespace engine
