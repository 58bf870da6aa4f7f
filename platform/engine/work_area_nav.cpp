// Navigation of a work area: top, bottom, go to, skip and seek, in natural
// order or along the focused order.
#include "platform/engine/work_area.h"

#include "platform/settings.h"

namespace engine {

using platform::Value;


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

}  // namespace engine
