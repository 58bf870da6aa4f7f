/*
 * Implements the dictionary over a shared OrderedDict. Every key operation first passes
 * __isValidString. Member access and enumeration use 1-based positions in the dictionary's order,
 * and init, clone and KVXHLIST all go through __parsingArgs. lCaseMatch and lKeepOrder are the
 * settings clear() rebuilds from, while the held dictionary may carry other settings after a
 * copied-in entries dictionary.
 */
#include "kvx/source/kvx-hlist.h"

#include "platform/runtime_error.h"

using platform::Array;
using platform::OrderedDict;
using platform::Value;

// The first dictionary is built with the same settings as the flag defaults: keys without case,
// insertion order kept.
kvx_hlist::kvx_hlist() : hItems(std::make_shared<OrderedDict>(false, true)) {}

bool kvx_hlist::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("KVX_HLIST"), Qt::CaseInsensitive) == 0 || kvx_bobj::isDerivedFrom(name);
}

kvx_hlist& kvx_hlist::init(const Value& sourceOrCaseMatch, const Value& keepOrder, const Value& entries) {
    __parsingArgs(sourceOrCaseMatch, keepOrder, entries);
    return *this;
}

void kvx_hlist::__parsingArgs(const Value& sourceOrCaseMatch, const Value& keepOrder, const Value& entries) {
    // Copies are taken before clear(): a source may be this very dictionary.
    if (auto* other = sourceOrCaseMatch.objectAs<kvx_hlist>()) {
        const bool caseMatch = other->lCaseMatch;
        const bool order = other->lKeepOrder;
        auto copy = std::make_shared<OrderedDict>(other->hItems->deepCopy());
        lCaseMatch = caseMatch;
        lKeepOrder = order;
        hItems = std::move(copy);
        return;
    }
    std::shared_ptr<OrderedDict> copy;
    if (entries.isDict()) copy = std::make_shared<OrderedDict>(entries.dictPtr()->deepCopy());
    clear();
    setCaseMatch(sourceOrCaseMatch);
    setOrder(keepOrder);
    // After this replacement, lCaseMatch and lKeepOrder can disagree with hItems, which is why
    // caseMatch() and order() ask hItems.
    if (copy) hItems = std::move(copy);
}

kvx_hlist& kvx_hlist::clear() {
    hItems = std::make_shared<OrderedDict>(lCaseMatch, lKeepOrder);
    return *this;
}

std::shared_ptr<kvx_hlist> kvx_hlist::clone() const {
    auto out = std::make_shared<kvx_hlist>();
    // The const_cast only lets this object be wrapped as the source value; __parsingArgs reads it
    // and copies its entries without changing it.
    out->init(Value::object(const_cast<kvx_hlist*>(this)));
    return out;
}

bool kvx_hlist::__isValidString(const QString& key) {
    // For example, "A B" is valid, while "", " A" and "A\t" are rejected.
    return !key.isEmpty() && !key.front().isSpace() && !key.back().isSpace();
}

bool kvx_hlist::exists(const QString& key) const { return __isValidString(key) && hItems->contains(key); }

Value kvx_hlist::hget(const QString& key, const Value& def) const {
    if (!__isValidString(key)) return def;
    return hItems->value(key, def);
}

bool kvx_hlist::hset(const QString& key, const Value& v) {
    if (!__isValidString(key)) return false;
    hItems->set(key, v);
    return true;
}

int kvx_hlist::remove(const QString& key) {
    if (!exists(key)) return -1;
    hItems->remove(key);
    // For example, removing one of three keys answers 2. Removing the last key answers 0, which
    // differs from the -1 for an absent or invalid key.
    return size();
}

kvx_hlist& kvx_hlist::setCaseMatch(const Value& flag) {
    if (flag.isLogical()) {
        lCaseMatch = flag.toBool();
        hItems->setCaseMatch(lCaseMatch);
    }
    return *this;
}

kvx_hlist& kvx_hlist::setOrder(const Value& flag) {
    if (flag.isLogical()) {
        lKeepOrder = flag.toBool();
        hItems->setKeepOrder(lKeepOrder);
    }
    return *this;
}

Value kvx_hlist::__getChild(int position) const {
    if (position < 1 || position > size()) return Value();
    return hItems->valueAt(position - 1);
}

int kvx_hlist::__posChild(const QString& key) const { return exists(key) ? hItems->indexOf(key) + 1 : 0; }

Value kvx_hlist::member(const QString& name) {
    // The name is looked up in capitals, so with case-sensitive keys a member read finds only keys
    // stored in upper case. A miss answers whatever the error handler returns.
    const int pos = __posChild(name.toUpper());
    if (pos == 0) return platform::raiseMemberError(this, name.toUpper(), false);
    return __getChild(pos);
}

Value kvx_hlist::setMember(const QString& name, const Value& v) {
    // For example, "_name" becomes "NAME". Assignment only replaces an existing key and never adds
    // one.
    const QString key = (name.startsWith('_') ? name.mid(1) : name).toUpper();
    if (__posChild(key) == 0) return platform::raiseMemberError(this, key, true);
    hset(key, v);
    return v;
}

bool kvx_hlist::__enumStart(bool descending) {
    if (isEmpty()) return false;
    // The sort rewrites the stored order for good, not just for this loop.
    if (descending) hItems->sortByKey();
    return true;
}

Array kvx_hlist::enumerate(bool descending) {
    if (!__enumStart(descending)) return {};
    Array out;
    out.reserve(size());
    if (descending) {
        // Walking the key-sorted entries from last to first gives the values in descending key
        // order.
        for (int i = size(); i >= 1; --i) out.push_back(__getChild(i));
    } else {
        for (int i = 1; i <= size(); ++i) out.push_back(__getChild(i));
    }
    return out;
}

std::shared_ptr<kvx_hlist> KVXHLIST(const Value& sourceOrCaseMatch, const Value& keepOrder, const Value& entries) {
    auto h = std::make_shared<kvx_hlist>();
    h->init(sourceOrCaseMatch, keepOrder, entries);
    return h;
}
