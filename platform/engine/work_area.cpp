#include "platform/engine/work_area.h"

#include "platform/engine/kept_pool.h"

#include "platform/codepage.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace engine {

using platform::Date;
using platform::Value;

AreaImpl::AreaImpl(int number, const QString& path, const QString& alias, bool shared, bool readOnly,
                   std::shared_ptr<File> file, const DbfLayout& layout, const QByteArray& firstBytes)
    : m_number(number), m_path(path), m_alias(alias), m_shared(shared), m_readOnly(readOnly),
      m_file(std::move(file)), m_layout(layout), m_firstBytes(firstBytes) {
    m_rec = m_orig = blankRecord(m_layout);
    // Every writer stamps the day it writes: a header that already shows
    // today needs no stamp from this area.
    m_dateOnDisk = m_layout.lastUpdate;
    // Small chunks: on a table larger than the cache a random read misses often.
    m_chunkRecords = std::max(1, 4096 / m_layout.recordLength);
    m_countFresh = true;
    goTop();
    m_countFresh = false;
    m_firstBytes.clear();  // later reads ask the file
}

AreaImpl::~AreaImpl() {
    // In a forked child the open files and their locks are the parent's, and
    // so are the changes pending: only our descriptors close.
    if (m_owner != selfPid()) return;
    // The engine's close has finished the area and raised a failure; an area
    // still open as the process ends can only tell it, on standard error
    // (the trace and the handlers may be gone by then).
    if (!m_finished && !finish())
        std::fprintf(stderr, "DBFNTX close of %s failed: %s\n", m_path.toLocal8Bit().constData(),
                     lastError().toLocal8Bit().constData());
    // Synced by finish, or kept to the end of the batch; either way every
    // lock of this work area goes now. The bags settle their own files.
    const bool released = syncLedger().closing(*m_file);
    // A sound table and its bags are kept, holding no lock, for their next
    // open in this process (see KeptPool).
    if (m_keepFile && m_finishedOk) {
        if (!released) m_file->unlock(0, 0);
        File* file = m_file.get();
        keptTableFiles().keep(m_path, m_path + "|w", std::move(m_file), file, m_folderTime);
        for (auto& bag : m_bags) NtxBag::keep(std::move(bag));
    }
}

// The last writes of a closing area: what is pending, the header's date and,
// outside a batch, the syncs no commit made (the table's, then the bags').
// False with the reason of the first failure; it may be called again.
bool AreaImpl::finish() {
    m_finished = true;
    if (m_owner != selfPid()) return true;  // the parent's to write and sync (m_finishedOk stays false)
    bool ok = flush();
    if (m_touched && !writeHeaderDate()) ok = ok && fail(dateError());
    QString why;
    if (platform::settings().durableCommit && !m_readOnly && !syncLedger().deferring() && !syncWritten(&why))
        ok = ok && fail(why);
    m_finishedOk = ok;
    return ok;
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
    // While a new record waits to be written this area holds the append
    // lock: the count is its own.
    if (m_shared && !m_countFresh && !m_unwritten) {
        char b[8];
        const char* v = recordView(8);
        if ((v && copyFromView(b, v, 8)) || m_file->readAt(0, b, 8) == 8) {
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

bool AreaImpl::goEnd() {
    if (!flush()) return false;
    m_found = false;
    m_bof = false;
    refreshCount();
    toEof();
    return true;
}

bool AreaImpl::hasRecord(int64_t recno) {
    flush();
    return counted(recno);
}

bool AreaImpl::readRecord(int64_t recno, char* out) {
    const int len = m_layout.recordLength;
    // Through the view when there is one: no system call, every write of
    // another process shows at once, and a table of any size is read at the
    // cost of the memory it takes, with no cache of our own to outgrow.
    const int64_t at = recordOffset(recno);
    // As the area opens, the records the open's read of the file's start
    // holds (read a moment before, as a read now would be).
    if (at + len <= m_firstBytes.size()) {
        std::memcpy(out, m_firstBytes.constData() + at, size_t(len));
        return true;
    }
    if (const char* v = recordView(at + len); v && copyFromView(out, v + at, len)) {
        // Past the end of a file cut short inside its last page the view
        // reads NULs: a record ending in one is read only when the file
        // holds all of it (the one case that asks for the size).
        return out[len - 1] != '\0' || m_file->size() >= at + len;
    }
    if (m_shared) return m_file->readAt(at, out, len) == len;
    const int64_t chunk = (recno - 1) / m_chunkRecords;
    const QByteArray* bytes = m_chunks.find(chunk);
    if (!bytes) {
        QByteArray read(int(m_chunkRecords * len), '\0');
        const int64_t got = m_file->readAt(recordOffset(chunk * m_chunkRecords + 1), read.data(), read.size());
        if (got < 0) return false;
        read.truncate(int(got));
        bytes = &m_chunks.put(chunk, std::move(read), got);
        m_chunks.trim(1);
    }
    const int64_t in = (recno - 1 - chunk * m_chunkRecords) * len;
    if (in + len > bytes->size()) {
        m_chunks.erase(chunk);  // the record lies past what the chunk held: read it directly
        return m_file->readAt(at, out, len) == len;
    }
    std::memcpy(out, bytes->constData() + in, size_t(len));
    return true;
}

// A view of at least the table's first n bytes, with room for every record
// known; nullptr where there is none. Taken from the 16th read on: mapping
// costs more than the few reads of a table opened for one lookup or write.
const char* AreaImpl::recordView(int64_t n) {
    if (n <= m_viewLen) return m_view;
    if (m_viewRefused || ++m_viewReads < 16) return nullptr;
    n = std::max(n, recordOffset(int64_t(m_layout.recordCount) + 1) + 1);
    m_view = m_file->view(n);
    m_viewLen = m_view ? n : 0;
    m_viewRefused = !m_view;
    return m_view;
}

bool AreaImpl::forEachRecord(const std::function<bool(const char*, int64_t)>& fn) {
    const int64_t count = m_layout.recordCount;
    const int len = m_layout.recordLength;
    // Pieces of 64 KiB: one buffer of the heap serves them all, where a
    // larger one would be mapped afresh and fault in page by page.
    const int64_t perChunk = std::max<int64_t>(1, (1 << 16) / len);
    QByteArray chunk;
    for (int64_t first = 1; first <= count; first += perChunk) {
        const int64_t n = std::min(perChunk, count - first + 1);
        chunk.resize(int(n * len));
        if (m_file->readAt(recordOffset(first), chunk.data(), chunk.size()) != chunk.size())
            return fail("cannot read the table");
        for (int64_t i = 0; i < n; ++i)
            if (!fn(chunk.constData() + i * len, first + i)) return false;
    }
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
    if (m_eof || recno != m_recno) m_atValid = false;
    m_rec = m_orig = rec;
    m_recno = recno;
    m_eof = false;
    m_bof = false;
    return true;
}

// A record the header's count promises that the file no longer holds (cut
// short by another program) is damage, raised as an ordered walk raises a
// record it cannot read; a natural walk never ends there in silence.
bool AreaImpl::loadCounted(int64_t recno) {
    if (load(recno)) return true;
    raiseTableError(QString("record %1 of %2 cannot be read, though the header counts %3 records")
                        .arg(recno)
                        .arg(QFileInfo(m_path).fileName())
                        .arg(m_layout.recordCount),
                    m_path);
    return false;
}

void AreaImpl::toEof() {
    m_recno = int64_t(m_layout.recordCount) + 1;
    m_rec = m_orig = blankRecord(m_layout);
    m_eof = true;
    m_atValid = false;
}

// After a change of this area the record's own key in the focused order is
// its place there.
void AreaImpl::placeInFocus() {
    m_atValid = false;
    if (m_focus < 0 || m_eof) return;
    const OrderRef& r = m_orders[size_t(m_focus)];
    m_at.recno = uint32_t(m_recno);
    m_atValid = r.bag->order(r.index).keyOf(context(m_rec), &m_at.key);
}

bool AreaImpl::visible() const { return !(platform::settings().deletedHidden && !m_eof && m_rec[0] == '*'); }

bool AreaImpl::flush() {
    if (!m_dirty) return true;
    if (m_eof) {
        if (m_unwritten) giveUpNew();
        m_dirty = false;
        return true;
    }
    // A change that leaves the record as the file holds it (put back after a
    // failed write) needs no write.
    if (!m_pendingNew && m_rec == m_orig) {
        QByteArray disk(m_rec.size(), '\0');
        if (readRecord(m_recno, disk.data()) && disk == m_rec) {
            m_dirty = false;
            return true;
        }
    }
    // Which keys move, bag by bag.
    const EvalContext now = context(m_rec);
    const EvalContext was = context(m_orig);
    BagChanges work;
    for (auto& bag : m_bags) {
        std::vector<KeyChange> changes;
        for (int i = 0; i < bag->orderCount(); ++i) {
            const NtxOrder& o = bag->order(i);
            KeyChange c{i, false, false, {}, {}};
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
    // The entries to move must be where the record as read puts them: one
    // that is missing means a damaged order, and a write now would leave a
    // second entry for the record.
    for (auto& [bag, changes] : work) {
        for (const KeyChange& c : changes) {
            if (!c.oldIn || bag->order(c.ord).unique || bag->contains(c.ord, {c.oldKey, uint32_t(m_recno)})) continue;
            const QString text = bag->error().isEmpty()
                ? QString("order %1 of table %2: no entry for record %3").arg(bag->order(c.ord).name,
                      QFileInfo(m_path).fileName()).arg(m_recno)
                : bag->error();
            for (auto& w : work) w.first->end();
            // The change is dropped: kept pending it would be refused again
            // at every move, unlock and close.
            m_rec = m_orig;
            m_dirty = false;
            fail(text);
            raiseOrderError(text, bag->path());
            return false;
        }
    }
    forgetChunk(m_recno);
    if (!(m_unwritten ? writeNew(work) : writeChange(work))) return false;
    m_orig = m_rec;
    m_dirty = false;
    m_pendingNew = false;
    placeInFocus();
    return true;
}

// The change of a record in the file, ordered so that the record is found
// under every key it has on disk at each step: its new entries first, bag by
// bag (the index locks kept), then the record, then its old entries out. A
// process killed in between leaves an entry whose record has another key
// (which a move under the lock raises), never a key with no entry. The
// caller holds the index locks, which this releases. A refusal before the
// record is written takes the new entries back and leaves the change
// pending; a refused write after it puts the whole change back
// (putBackChange) and answers failure, the change pending too, or, when the
// refused bag could not write itself back, leaves the record under its new
// keys. A damaged order met after it answers failure with the record
// written.
bool AreaImpl::writeChange(const BagChanges& work) {
    const uint32_t recno = uint32_t(m_recno);
    QString err;
    bool damaged = false;
    const size_t took = writeNewEntries(work, &err, &damaged);
    if (err.isEmpty()) {
        noteWritten();
        if (m_file->writeAt(recordOffset(m_recno), m_rec.constData(), m_rec.size())) {
            m_touched = true;
            bool putBack = false;
            for (size_t gave = 0; gave < work.size(); ++gave) {
                auto& [bag, changes] = work[gave];
                bool ok = true;
                for (const KeyChange& c : changes)
                    if (c.oldIn && !bag->remove(c.ord, {c.oldKey, recno})) ok = false;
                // A damaged order answered (and raised): the others go on.
                if (!ok && err.isEmpty()) err = bag->error();
                if (ok && !bag->writePending()) {
                    err = ioError(bag->error(), QString(), bag->lastErrno());
                    putBack = putBackChange(work, gave, &err);
                    break;
                }
            }
            for (auto& w : work)
                if (!w.first->end() && err.isEmpty())
                    err = ioError(w.first->error(), QString(), w.first->lastErrno());
            if (err.isEmpty()) return true;
            if (!putBack) {
                // The record stands written: tried again, its new entries
                // would go in twice.
                m_orig = m_rec;
                m_dirty = false;
            }
            return fail(err);
        }
        err = ioError(QString("cannot write record %1").arg(m_recno), m_path, m_file->lastErrno());
    }
    // Nothing of the record written: the new entries go again.
    takeBackNewEntries(work, took, &err);
    for (auto& w : work) w.first->end();
    if (damaged) {
        // Kept pending, the change would be refused again at every move.
        m_rec = m_orig;
        m_dirty = false;
    }
    return fail(err);
}

// A key change whose old entries could not all be written out (bag `gave`
// refused, its writes written back) goes back whole, in the mirror of its
// order: the old entries into the bags that gave them up, the record as it
// was, then the new entries out, every index lock held throughout (a reader
// let in would meet entries the writer is about to take back). Each step
// leaves the record with an entry under each key it has on disk. A step
// refused stops there, its reason added to *err: what is left raises, never
// misses in silence. When the refused bag could not write itself back, its
// old entries may be gone: the record keeps its new keys, whose entries
// every bag holds. Answers whether the record is back as it was.
bool AreaImpl::putBackChange(const BagChanges& work, size_t gave, QString* err) {
    const uint32_t recno = uint32_t(m_recno);
    NtxBag* refused = work[gave].first;
    refused->discard();
    if (!refused->keptOld()) {
        *err += "; the record keeps its new keys";
        return false;
    }
    if (!refused->readAgain()) {
        *err += QString("; the change could not be taken back: %1").arg(refused->error());
        return false;
    }
    for (size_t i = 0; i < gave; ++i) {
        auto& [bag, changes] = work[i];
        bool ok = true;
        for (const KeyChange& c : changes) ok = ok && (!c.oldIn || bag->insert(c.ord, {c.oldKey, recno}));
        if (!ok || !bag->writePending()) {
            *err += QString("; its old entries could not be put back: %1")
                        .arg(ok ? ioError(bag->error(), QString(), bag->lastErrno()) : bag->error());
            bag->discard();
            return false;
        }
    }
    if (!m_file->writeAt(recordOffset(m_recno), m_orig.constData(), m_orig.size())) {
        *err += "; " + ioError(QString("cannot write record %1 back").arg(m_recno), m_path, m_file->lastErrno());
        return false;
    }
    takeBackNewEntries(work, work.size(), err);
    return true;
}

size_t AreaImpl::writeNewEntries(const BagChanges& work, QString* err, bool* damaged) {
    const uint32_t recno = uint32_t(m_recno);
    for (size_t took = 0; took < work.size(); ++took) {
        auto& [bag, changes] = work[took];
        bool ok = true;
        for (const KeyChange& c : changes) ok = ok && (!c.newIn || bag->insert(c.ord, {c.newKey, recno}));
        if (!ok || !bag->writePending()) {
            *err = ok ? ioError(bag->error(), QString(), bag->lastErrno()) : bag->error();
            *damaged = !ok;
            bag->discard();
            return took;
        }
    }
    return work.size();
}

void AreaImpl::takeBackNewEntries(const BagChanges& work, size_t took, QString* err) {
    const uint32_t recno = uint32_t(m_recno);
    for (size_t i = 0; i < took; ++i) {
        auto& [bag, changes] = work[i];
        bool removed = true;
        for (const KeyChange& c : changes)
            if (c.newIn) removed = bag->remove(c.ord, {c.newKey, recno}) && removed;
        if (!removed || !bag->writePending()) {
            *err += QString("; its entries could not be taken back: %1")
                        .arg(removed ? ioError(bag->error(), QString(), bag->lastErrno()) : bag->error());
            bag->discard();
        }
    }
}

QString AreaImpl::ioError(const QString& what, const QString& file, int err) const {
    const QString where = file.isEmpty() ? what : QString("%1: %2").arg(file, what);
    const QString text = QString("%1 (%2)").arg(where, systemReason(err));
    noteSystemError(text, err);
    return text;
}

QString systemReason(int err) { return err ? QString::fromLocal8Bit(std::strerror(err)) : QString("refused"); }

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
    if (d != m_dateOnDisk) {
        char b[3] = {char(std::min(255, std::max(0, d.year() - 1900))), char(d.month()), char(d.day())};
        noteWritten();
        if (!m_file->writeAt(1, b, 3)) return false;  // stamped again at the next commit or close
        m_dateOnDisk = d;
    }
    m_touched = false;
    return true;
}

void AreaImpl::noteWritten() {
    if (!m_readOnly) syncLedger().written(m_file);
}

bool AreaImpl::syncWritten(QString* why) {
    bool ok = syncLedger().sync(m_file.get());
    if (!ok) *why = ioError("cannot sync", m_path, m_file->lastErrno());
    for (auto& b : m_bags) {
        if (b->sync()) continue;
        if (ok) *why = ioError("cannot sync", b->path(), b->lastErrno());
        ok = false;
    }
    return ok;
}

QString AreaImpl::dateError() const { return ioError("cannot write the header's date", m_path, m_file->lastErrno()); }

bool AreaImpl::commit() {
    if (!flush()) return false;
    QString why;
    if (m_touched && !writeHeaderDate()) why = dateError();
    // In a batch the syncs wait for its end (SyncLedger).
    QString syncWhy;
    if (platform::settings().durableCommit && !m_readOnly && !syncLedger().deferring() && !syncWritten(&syncWhy) &&
        why.isEmpty())
        why = syncWhy;
    return why.isEmpty() || fail(why);
}

}  // namespace engine
