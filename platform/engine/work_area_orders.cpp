// The orders of a work area: bags, building and rebuilding, focus, order
// information, and packing.
#include "platform/engine/work_area.h"

#include "platform/engine/kept_pool.h"
#include "platform/engine/ntx_format.h"

#include "platform/codepage.h"
#include "platform/names.h"
#include "platform/settings.h"

#include <cstring>

#include <QFileInfo>

namespace engine {

using platform::Date;
using platform::Value;


QString AreaImpl::normalizedBag(const QString& bag) const {
    QString p = bag.trimmed();
    if (QFileInfo(p).suffix().isEmpty()) p += ".ntx";
    return p;
}

void AreaImpl::rebuildOrderList() {
    m_orders.clear();
    m_atValid = false;
    for (auto& b : m_bags) {
        b->setRecordHint([](void* area, uint32_t recno) { static_cast<AreaImpl*>(area)->touchRecord(recno); }, this);
        for (int i = 0; i < b->orderCount(); ++i) m_orders.push_back({b.get(), i});
    }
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

// Empty key lists for the orders, with room for count records.
void AreaImpl::startEntries(const std::vector<std::unique_ptr<NtxOrder>>& orders, int64_t count,
                            std::vector<SortedKeys>* out) {
    out->assign(orders.size(), {});
    for (size_t k = 0; k < orders.size(); ++k) {
        (*out)[k].keySize = orders[k]->keySize;
        (*out)[k].keys.reserve(size_t(count) * size_t(orders[k]->keySize));
        (*out)[k].recnos.reserve(size_t(count));
    }
}

// The keys of every record for each order, read in large chunks of the
// table, then sorted once per order.
bool AreaImpl::buildEntries(const std::vector<std::unique_ptr<NtxOrder>>& orders, std::vector<SortedKeys>* out) {
    startEntries(orders, refreshCount(), out);
    const bool collected = forEachRecord([&](const char* rec, int64_t recno) {
        const EvalContext ctx{&m_layout, rec, recno};
        for (size_t k = 0; k < orders.size(); ++k)
            if (!(*out)[k].collect(*orders[k], ctx))
                return fail(QString("the key of record %1 cannot be computed").arg(recno));
        return true;
    });
    if (!collected) return false;
    for (size_t k = 0; k < orders.size(); ++k) NtxBag::sortKeys(*orders[k], (*out)[k]);
    return true;
}

// Builds a whole bag from the table and opens it in this area in place of
// the one of the same path.
bool AreaImpl::rewriteBag(const QString& path, const std::vector<OrderSpec>& specs, bool onlyLast) {
    std::vector<std::unique_ptr<NtxOrder>> orders;
    QString why;
    for (size_t i = onlyLast ? specs.size() - 1 : 0; i < specs.size(); ++i) {
        auto o = std::make_unique<NtxOrder>();
        if (!NtxBag::prepare(specs[i], m_layout, o.get(), &why)) return fail(why);
        orders.push_back(std::move(o));
    }
    std::vector<SortedKeys> entries;
    if (!buildEntries(orders, &entries)) return false;
    if (!onlyLast) return installBag(path, specs, entries);
    // The bag in place keeps its orders: read as the new file is written.
    int err = 0;
    auto f = fileSystem().open(path, true, &err);
    KeptBag kept;
    kept.file = f.get();
    kept.size = f ? f->size() : -1;
    if (kept.size < kPageSize) return fail(QString("%1: cannot read the bag").arg(path));
    kept.first.resize(kPageSize);
    if (f->readAt(0, kept.first.data(), kPageSize) != kPageSize) return fail(QString("%1: cannot read the bag").arg(path));
    // Only a bag with an order directory keeps its orders.
    if (std::memcmp(kept.first.constData() + kDirectoryOffset, ntx::kDirMagic, 4) != 0) return rewriteBag(path, specs);
    return installBag(path, specs, entries, &kept);
}

// Writes the bag from its sorted keys and opens it in this area in place of
// the one of the same path.
bool AreaImpl::installBag(const QString& path, const std::vector<OrderSpec>& specs,
                          const std::vector<SortedKeys>& entries, const KeptBag* kept) {
    QString why;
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
    const bool written = NtxBag::write(path, m_layout, specs, entries, &why, kept);
    auto bag = written ? NtxBag::open(path, m_layout, m_readOnly, !m_shared, &why) : nullptr;
    const bool opened = bag != nullptr;
    if (bag) m_bags.insert(m_bags.begin() + long(place), std::move(bag));
    rebuildOrderList();
    if (!focused.isEmpty()) setFocus(Value(focused));
    if (!written || !opened) return fail(why);
    return true;
}

// Walks each order of the bag and compares it, entry by entry, with the
// entries the table gives. A unique order keeps one record per key, so its
// entries need only agree with their records.
bool AreaImpl::bagAgrees(NtxBag& bag) {
    std::vector<std::unique_ptr<NtxOrder>> orders;
    QString why;
    for (const OrderSpec& s : bag.specs()) {
        auto o = std::make_unique<NtxOrder>();
        if (!NtxBag::prepare(s, m_layout, o.get(), &why)) return fail(why);
        orders.push_back(std::move(o));
    }
    std::vector<SortedKeys> expected;
    if (!buildEntries(orders, &expected)) return false;
    if (!bag.begin(false)) return false;
    bool agrees = bag.checkPages();
    for (int k = 0; k < bag.orderCount() && agrees; ++k) {
        const NtxOrder& o = *orders[size_t(k)];
        const SortedKeys& want = expected[size_t(k)];
        // The entry against the expected one at i: <0, 0 or >0.
        auto against = [&](const NtxEntry& e, size_t i) {
            if (e.key.size() != o.keySize) return -1;
            const int c = o.compareKeys(e.key.constData(), want.key(i), o.keySize);
            if (c) return c;
            return e.recno < want.recno(i) ? -1 : (e.recno > want.recno(i) ? 1 : 0);
        };
        auto listed = [&](const NtxEntry& e) {
            size_t lo = 0, hi = want.size();
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                if (against(e, mid) > 0) lo = mid + 1;
                else hi = mid;
            }
            return lo < want.size() && against(e, lo) == 0 &&
                   std::memcmp(e.key.constData(), want.key(lo), size_t(o.keySize)) == 0;
        };
        size_t seen = 0;
        NtxEntry e, prev;
        bool at = bag.first(k, &e);
        while (at && agrees) {
            if (seen > 0 && o.compare(e, prev) <= 0) agrees = false;  // out of sequence
            else if (o.unique) agrees = listed(e);
            else agrees = seen < want.size() && against(e, seen) == 0 &&
                          std::memcmp(e.key.constData(), want.key(seen), size_t(o.keySize)) == 0;
            ++seen;
            prev = e;
            at = agrees && bag.next(k, prev, &e);
        }
        if (!bag.error().isEmpty()) agrees = false;  // a page that cannot be read
        if (!o.unique && seen != want.size()) agrees = false;
    }
    bag.end();
    return agrees;
}

namespace {

// Why the orders stored in a bag are not the defined ones; "" when they are.
QString specsDiffer(const std::vector<OrderSpec>& stored, const std::vector<OrderSpec>& defined) {
    const auto same = [](const QString& a, const QString& b) {
        return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
    };
    for (size_t i = 0; i < std::max(stored.size(), defined.size()); ++i) {
        if (i >= stored.size()) return QString("order %1 is missing").arg(defined[i].name);
        const OrderSpec& s = stored[i];
        if (i >= defined.size()) return QString("order %1 is not defined for the table").arg(s.name);
        const OrderSpec& d = defined[i];
        if (!same(s.name, d.name.trimmed().left(10)))
            return QString("order %1 where the table defines %2").arg(s.name, d.name);
        if (!same(s.keyText, d.keyText))
            return QString("order %1 has the key \"%2\" where the table defines \"%3\"")
                .arg(s.name, s.keyText, d.keyText);
        if (!same(s.forText, d.forText))
            return QString("order %1 has the condition \"%2\" where the table defines \"%3\"")
                .arg(s.name, s.forText, d.forText);
        if (s.unique != d.unique) return QString("order %1 differs in uniqueness").arg(s.name);
    }
    return QString();
}

}  // namespace

OrderCheck AreaImpl::checkBag(const QString& bagName, const std::vector<OrderSpec>* defined, QString* reason,
                              bool lookOnly) {
    if (!lookOnly && (m_shared || m_readOnly)) {
        fail("checking orders needs exclusive use");
        return OrderCheck::Failed;
    }
    const QString path = normalizedBag(bagName);
    const auto rebuild = [&](const std::vector<OrderSpec>& specs, const QString& why) {
        *reason = why;
        if (lookOnly) return OrderCheck::Rebuilt;
        return rewriteBag(path, specs) ? OrderCheck::Rebuilt : OrderCheck::Failed;
    };
    if (!fileSystem().exists(path)) {
        if (defined) return rebuild(*defined, "the bag is missing");
        fail(QString("%1: no such bag").arg(path));
        return OrderCheck::Failed;
    }
    QString why;
    if (auto bag = NtxBag::open(path, m_layout, m_readOnly, !m_shared, &why)) {
        const QString differ = defined ? specsDiffer(bag->specs(), *defined) : QString();
        if (!differ.isEmpty()) {
            bag.reset();
            return rebuild(*defined, differ);
        }
        if (bagAgrees(*bag)) {
            m_bags.push_back(std::move(bag));
            rebuildOrderList();
            return OrderCheck::Consistent;
        }
        const std::vector<OrderSpec> specs = defined ? *defined : bag->specs();
        const QString damage = bag->error();
        bag.reset();
        return rebuild(specs, damage.isEmpty() ? QString("its orders disagree with the table")
                                               : QString("its pages are damaged (%1)").arg(damage));
    }
    why = "its order definitions cannot be read (" + why + ")";
    if (defined || lookOnly) return rebuild(defined ? *defined : std::vector<OrderSpec>(), why);
    std::vector<OrderSpec> specs;
    QString unread;
    if (!NtxBag::readSpecs(path, &specs, &unread)) {
        fail(unread);
        return OrderCheck::Failed;
    }
    return rebuild(specs, why);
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
    bool onlyLast = false;  // a new order of a sound bag open here is built alone
    for (auto& b : m_bags) {
        if (QFileInfo(b->path()).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) continue;
        specs = b->specs();
        onlyLast = !b->broken();
    }
    bool replaced = false;
    for (OrderSpec& s : specs)
        if (s.name.compare(orderDef.name, Qt::CaseInsensitive) == 0) {
            s = orderDef;
            replaced = true;
        }
    if (!replaced) specs.push_back(orderDef);
    if (specs.size() > size_t(kMaxOrdersPerBag)) return fail("too many orders in one bag");
    if (!rewriteBag(path, specs, onlyLast && !replaced)) return false;
    m_pendingCond.clear();
    setFocus(Value(orderDef.name));
    goTop();
    return true;
}

bool AreaImpl::addBag(const QString& bagName) {
    const QString path = normalizedBag(bagName);
    for (auto& b : m_bags)
        if (QFileInfo(b->path()).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) return true;
    QString why;
    // The folder's time serves the bag too: this engine replaces a bag only
    // with the table's exclusive use, which the table's use lock keeps away.
    auto bag = NtxBag::open(path, m_layout, m_readOnly, !m_shared, &why,
                            folderOf(path) == folderOf(m_path) ? m_folderTime : -1);
    if (!bag) return fail(fileSystem().exists(path) ? why : QString("%1: no such bag").arg(path));
    m_bags.push_back(std::move(bag));
    rebuildOrderList();
    if (m_focus < 0) m_focus = int(m_orders.size()) - m_bags.back()->orderCount();
    return true;
}

void AreaImpl::clearBags() {
    // The bags close: a failure of their last writes or syncs is raised as
    // at the close of the area.
    bool ok = flush();
    if (platform::settings().durableCommit && !m_readOnly && !syncLedger().deferring())
        for (auto& b : m_bags) ok = (b->sync() || fail(QString("%1: cannot sync").arg(b->path()))) && ok;
    if (!ok) raiseCloseError(m_path, lastError(), -1);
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
        if (platform::sameName(m_orders[i].bag->order(m_orders[i].index).name, name)) return int(i);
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
        m_atValid = false;
        return previous;
    }
    const int ref = orderRef(order);
    if (ref >= 0 && ref != m_focus) {
        m_focus = ref;
        m_atValid = false;
    }
    return previous;
}

int64_t AreaImpl::keyCount(const Value& order) {
    const int ref = orderRef(order);
    if (ref < 0) return order.isNil() ? lastRec() : 0;
    flush();
    const OrderRef& r = m_orders[size_t(ref)];
    ReadScope scope(r.bag);
    // A count never answers short in silence: damage is raised.
    if (!scope.ok) return (r.bag->broken() ? damaged(r, r.bag->error()) : fail(r.bag->error())), 0;
    const int64_t n = r.bag->count(r.index);
    if (n < 0) return (r.bag->lockRefused() ? fail(r.bag->error()) : damaged(r, r.bag->error())), 0;
    return n;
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

// The live records go to a new file under a temporary name, which then
// replaces the table in one step: a pack cut short leaves the old table
// whole (and a stray temporary file), never a mix of both. The orders are
// then built whole from the keys of the records copied.
bool AreaImpl::pack() {
    if (m_shared) return fail("pack needs exclusive use");
    if (m_readOnly) return fail("opened read-only");
    if (!flush()) return false;
    const int64_t count = refreshCount();
    const int len = m_layout.recordLength;
    // Pieces of 64 KiB: read, keyed and written while in the processor's
    // cache, in one buffer of the heap (a larger one is mapped afresh and
    // faults in page by page).
    const int64_t perChunk = std::max<int64_t>(1, (1 << 16) / len);
    FileSystem& fs = fileSystem();
    QString tmp;
    QString whyNot;
    std::unique_ptr<File> out = createTemporary(m_path, &tmp, &whyNot);
    if (!out) return fail(whyNot);
    // The new file is ours alone from the start: the use lock goes with it.
    if (!out->tryLock(kUseByte, 1, LockKind::Write)) {
        fs.remove(tmp);
        out.reset();
        return fail(QString("%1: cannot lock").arg(tmp));
    }
    // The table and its bags stay as they were, and in use as before.
    // Removed by name while its maker's lock still holds it.
    const auto abandon = [&](const QString& why) {
        fs.remove(tmp);
        out.reset();
        for (auto& b : m_bags) b->useShared();
        return fail(why);
    };
    QByteArray header(m_layout.headerLength, '\0');
    if (m_file->readAt(0, header.data(), header.size()) != header.size()) return abandon("cannot read the table");
    // Each bag's keys are taken from the kept records as they are copied,
    // numbered as in the packed table.
    struct BagKeys {
        QString path;
        std::vector<OrderSpec> specs;
        std::vector<std::unique_ptr<NtxOrder>> orders;
        std::vector<SortedKeys> entries;
        bool ok = true;  // false: built from the packed table instead
    };
    // Its bags are rebuilt after the table is replaced: none may be in use
    // elsewhere (through another table), or the packed table would keep them
    // as they are. Held alone from now on.
    for (auto& b : m_bags)
        if (!b->useAlone()) return abandon(QString("%1: open elsewhere, not packed").arg(b->path()));
    std::vector<BagKeys> bags(m_bags.size());
    for (size_t b = 0; b < m_bags.size(); ++b) {
        BagKeys& k = bags[b];
        k.path = m_bags[b]->path();
        k.specs = m_bags[b]->specs();
        QString why;
        for (size_t i = 0; i < k.specs.size() && k.ok; ++i) {
            k.orders.push_back(std::make_unique<NtxOrder>());
            k.ok = NtxBag::prepare(k.specs[i], m_layout, k.orders.back().get(), &why);
        }
        if (k.ok) startEntries(k.orders, count, &k.entries);
    }
    int64_t kept = 0;
    m_chunks.clear();
    QByteArray in;
    for (int64_t first = 1; first <= count; first += perChunk) {
        const int64_t n = std::min(perChunk, count - first + 1);
        in.resize(int(n * len));
        char* chunk = in.data();
        if (m_file->readAt(recordOffset(first), chunk, in.size()) != in.size())
            return abandon("cannot read the table");
        // The kept records move down over the deleted ones, in place.
        int64_t live = 0;
        for (int64_t i = 0; i < n; ++i) {
            const char* r = chunk + i * len;
            if (r[0] == '*') continue;
            char* to = chunk + live++ * len;
            if (to != r) std::memmove(to, r, size_t(len));
        }
        for (BagKeys& k : bags)
            for (size_t o = 0; o < k.orders.size() && k.ok; ++o)
                k.ok = k.entries[o].collect(*k.orders[o], m_layout, chunk, live, kept + 1) < 0;
        if (live && !out->writeAt(recordOffset(kept + 1), chunk, live * len))
            return abandon("cannot write the packed table");
        kept += live;
    }
    DbfLayout packed = m_layout;
    packed.recordCount = uint32_t(kept);
    packed.lastUpdate = Date::today();
    const QByteArray head = headerCountBytes(packed);
    std::memcpy(header.data() + 1, head.constData(), 7);
    const char end = kFileEnd;
    if (!out->writeAt(0, header.constData(), header.size()) || !out->writeAt(recordOffset(kept + 1), &end, 1))
        return abandon("cannot write the packed table");
    // With durable commits the new file reaches the disk before its name
    // replaces the old one: a crash of the system never leaves the table's
    // name on unwritten data. A process killed needs no sync for that.
    const bool durable = platform::settings().durableCommit;
    if (durable && !out->sync()) return abandon("cannot write the packed table");
    if (!fs.rename(tmp, m_path)) return abandon(QString("%1: cannot replace").arg(m_path));
    out->unlock(kMakerByte, 1);  // in place: the table's file from now on
    if (durable) fs.syncDir(m_path);
    syncLedger().forget(m_file.get());  // replaced: its bytes are in the new file
    m_file = std::move(out);
    m_view = nullptr;  // a view belongs to the file it was taken of
    m_viewLen = 0;
    m_layout = packed;
    m_dateOnDisk = packed.lastUpdate;
    m_locks.clear();
    bool ok = true;
    for (BagKeys& k : bags) {
        if (!k.ok) {
            ok = rewriteBag(k.path, k.specs) && ok;
            continue;
        }
        for (size_t o = 0; o < k.orders.size(); ++o) NtxBag::sortKeys(*k.orders[o], k.entries[o]);
        ok = installBag(k.path, k.specs, k.entries) && ok;
    }
    goTop();
    return ok;
}

}  // namespace engine
