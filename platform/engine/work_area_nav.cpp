// Navigation of a work area: top, bottom, go to, skip and seek, in natural
// order or along the focused order.
#include "platform/engine/work_area.h"

#include "platform/settings.h"

#include <QFileInfo>
#include <cstring>

namespace engine {

using platform::Value;


// The entry an ordered move found: the record it names is loaded and must
// agree with it (in range, in the order, with that key). A disagreement met
// by a read that went without the index lock while another process changed
// the bag sends the move round again (Again), now under the lock; otherwise
// it is damage: it is raised, naming the table and the order, and the area
// goes to its end; a damaged order never ends a walk in silence.
AreaImpl::Arrival AreaImpl::arrive(const OrderRef& r, const NtxEntry& e) {
    QString why;
    if (e.recno > m_layout.recordCount) refreshCount();
    if (e.recno < 1 || e.recno > m_layout.recordCount) {
        why = QString("an entry points to record %1, past the last record").arg(e.recno);
    } else if (!load(e.recno)) {
        why = QString("record %1 cannot be read").arg(e.recno);
    } else {
        const NtxOrder& o = r.bag->order(r.index);
        char key[kMaxKeySize];
        const EvalContext ctx = context(m_rec);
        if (o.includes(ctx) && e.key.size() == o.keySize && o.keyInto(ctx, key) &&
            std::memcmp(key, e.key.constData(), size_t(o.keySize)) == 0) {
            m_at = e;
            m_atValid = true;
            return Arrival::Here;
        }
        why = QString("the entry of record %1 does not match the record").arg(e.recno);
    }
    if (r.bag->changedUnderRead()) return Arrival::Again;
    if (r.bag->lockRefused()) return unreadable(r), Arrival::Failed;
    orderDamaged(r, why);
    return Arrival::Failed;
}

bool AreaImpl::orderDamaged(const OrderRef& r, const QString& why) {
    toEof();
    return damaged(r, why);
}

// Raises the damage of an order, naming the table and the order.
bool AreaImpl::damaged(const OrderRef& r, const QString& why) {
    const QString text =
        QString("order %1 of table %2: %3").arg(r.bag->order(r.index).name, QFileInfo(m_path).fileName(), why);
    fail(text);
    raiseOrderError(text, r.bag->path());
    return false;
}

// The tree could not be read at all: damage is raised; an index lock not
// granted in time is an answer. Either way the area goes to its end, so a
// walk ends.
bool AreaImpl::unreadable(const OrderRef& r) {
    if (r.bag->broken()) return orderDamaged(r, r.bag->error());
    toEof();
    return fail(r.bag->error());
}

// A walk that failed: the index lock it needed was not granted in time (an
// answer), or the order is damaged (raised).
bool AreaImpl::walkFailed(const OrderRef& r) {
    return r.bag->lockRefused() ? unreadable(r) : orderDamaged(r, r.bag->error());
}

// One record forward or backward in the focused order (the index lock, when
// an order is focused, is held by the caller). False at an end. An ordered
// step moves on from the entry the area arrived by, to a strictly later (or
// earlier) entry, so a walk never revisits an entry and always ends.
bool AreaImpl::step(bool forward) {
    if (m_focus < 0) {
        if (forward) {
            if (m_eof) return false;
            if (m_recno >= int64_t(m_layout.recordCount) && m_recno >= int64_t(refreshCount())) return false;
            return loadCounted(m_recno + 1);
        }
        const int64_t last = refreshCount();
        if (m_eof) return last > 0 && loadCounted(last);
        if (m_recno <= 1) return false;
        return loadCounted(std::min<int64_t>(m_recno - 1, last));
    }
    const OrderRef& r = m_orders[size_t(m_focus)];
    const NtxOrder& o = r.bag->order(r.index);
    for (;;) {
        NtxEntry e;
        bool ok;
        if (m_eof) {
            if (forward) return false;
            ok = r.bag->last(r.index, &e);
        } else {
            if (!m_atValid) {
                // Reached by record number: the record's own key is the place.
                m_at.recno = uint32_t(m_recno);
                if (!o.keyOf(context(m_rec), &m_at.key)) return false;
            }
            ok = forward ? r.bag->next(r.index, m_at, &e) : r.bag->prev(r.index, m_at, &e);
            readAhead(r, forward);
            if (ok && (forward ? o.compare(e, m_at) <= 0 : o.compare(e, m_at) >= 0))
                return orderDamaged(r, "entries out of sequence");
        }
        if (!ok) {
            if (!r.bag->error().isEmpty()) return walkFailed(r);
            return false;
        }
        // A move made again starts from the same place.
        const bool wasEof = m_eof;
        const NtxEntry at = m_at;
        const int64_t recno = m_recno;
        const Arrival a = arrive(r, e);
        if (a != Arrival::Again) return a == Arrival::Here;
        if (wasEof) {
            toEof();
        } else {
            m_at = at;
            m_atValid = true;
            m_recno = recno;
            m_eof = false;
        }
    }
}

// Asks the memory for the records of the entries a walk comes to next while
// this one is read: a mapped record read at random waits for memory, and
// the waits of a few overlap.
void AreaImpl::readAhead(const OrderRef& r, bool forward) {
    if (!m_view) return;
    for (int k = 1; k <= 2; ++k) touchRecord(r.bag->ahead(r.index, k, forward));
}

// Asks the memory for a record about to be read (through the view only;
// 0: none).
void AreaImpl::touchRecord(uint32_t recno) {
    const int len = m_layout.recordLength;
    const int64_t at = recordOffset(recno);
    if (!m_view || recno == 0 || at + len > m_viewLen) return;
    __builtin_prefetch(m_view + at);
    __builtin_prefetch(m_view + at + len - 1);
}

// Moves past records hidden by the deleted setting; false when none is left.
bool AreaImpl::settle(bool forward) {
    while (!m_eof && !visible()) {
        if (!step(forward)) {
            if (forward) {
                if (m_focus >= 0) refreshCount();
                toEof();
            }
            return false;
        }
    }
    return !m_eof;
}

// The first (or last) record of the focused order, or of the table in
// natural order; false when there is none. The caller holds the index lock.
bool AreaImpl::toEnd(bool first) {
    if (m_focus < 0) return m_layout.recordCount > 0 && loadCounted(first ? 1 : m_layout.recordCount);
    const OrderRef& r = m_orders[size_t(m_focus)];
    for (;;) {
        NtxEntry e;
        if (!(first ? r.bag->first(r.index, &e) : r.bag->last(r.index, &e)))
            return !r.bag->error().isEmpty() && walkFailed(r);
        const Arrival a = arrive(r, e);
        if (a != Arrival::Again) return a == Arrival::Here;
    }
}

bool AreaImpl::goTop() {
    if (!flush()) return false;
    m_found = false;
    NtxBag* bag = m_focus >= 0 ? m_orders[size_t(m_focus)].bag : nullptr;
    ReadScope scope(bag);
    if (!scope.ok) return unreadable(m_orders[size_t(m_focus)]);
    refreshCount();
    toEof();
    m_bof = true;
    if (toEnd(true)) {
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
    if (!scope.ok) return unreadable(m_orders[size_t(m_focus)]);
    refreshCount();
    toEof();
    bool at = toEnd(false);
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
    return loadCounted(recno);
}

bool AreaImpl::skip(int64_t count) {
    if (!flush()) return false;
    if (count == 0) {
        if (!m_eof) loadCounted(m_recno);
        return !m_eof;
    }
    NtxBag* bag = m_focus >= 0 ? m_orders[size_t(m_focus)].bag : nullptr;
    ReadScope scope(bag);
    if (!scope.ok) return unreadable(m_orders[size_t(m_focus)]);
    const bool forward = count > 0;
    m_bof = false;
    m_found = false;
    for (int64_t i = 0; i < (forward ? count : -count); ++i) {
        const int64_t before = m_recno;
        const bool wasEof = m_eof;
        const NtxEntry at = m_at;
        const bool atValid = m_atValid;
        bool moved = step(forward);
        while (moved && !visible()) moved = step(forward);
        if (!moved) {
            if (forward) {
                // Records appended elsewhere since the count was read may
                // lie between: the end is past the last one there is now.
                if (m_focus >= 0) refreshCount();
                toEof();
            } else {
                // Stay where the skip started: the first record, or the end
                // of an empty table.
                if (wasEof || !load(before)) {
                    toEof();
                } else {
                    m_at = at;
                    m_atValid = atValid;
                }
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
    if (!scope.ok) return unreadable(r);
    // The record count is read again only where it shows: at the end, or
    // for an entry past the last record known (arrive).
    const int n = std::min(int(prefix.size()), o.keySize);
    bool match;
    for (;;) {
        NtxEntry e;
        bool at = last ? r.bag->seekLast(r.index, prefix, &e) : r.bag->seekFirst(r.index, prefix, &e);
        match = at && o.compareKeys(e.key.constData(), prefix.constData(), n) == 0;
        if (last && !match && soft && r.bag->error().isEmpty()) at = r.bag->seekFirst(r.index, prefix, &e);
        if (!at && !r.bag->error().isEmpty()) return walkFailed(r);
        if (!(match || (soft && at))) {
            refreshCount();
            toEof();
            return false;
        }
        const Arrival a = arrive(r, e);
        if (a == Arrival::Failed) return false;
        if (a == Arrival::Here) break;
    }
    if (!visible()) {
        match = false;
        if (!soft || !settle(true)) {
            refreshCount();
            toEof();
            return false;
        }
    }
    m_found = match;
    return m_found;
}

}  // namespace engine
