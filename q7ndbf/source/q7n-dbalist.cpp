/*
 * Keeps the items in one vector and maps every 1-based position through __isValidIndex before
 * touching it, so each accessor and editor shares the same range check and answers a failure value
 * instead of indexing out of range. Copies made on construction, by setBoth and by items() go
 * through deepCopyOf, while enumerate hands back a shallow snapshot.
 */
#include "q7ndbf/source/q7n-dbalist.h"

#include <algorithm>
#include <typeinfo>

using platform::Array;
using platform::Value;

namespace {

// Copies element by element with Value::deepCopy, so nested lists and dictionaries are new while
// objects stay shared.
Array deepCopyOf(const Array& items) {
    Array copy;
    copy.reserve(items.size());
    for (const Value& v : items) copy.push_back(v.deepCopy());
    return copy;
}

}  // namespace

q7n_dbalist::q7n_dbalist(const Value& source) { setBoth(source); }

bool q7n_dbalist::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("Q7N_DBALIST"), Qt::CaseInsensitive) == 0 || platform::Object::isDerivedFrom(name);
}

bool q7n_dbalist::__isValidIndex(const Value& position) const {
    if (!position.isNumber()) return false;
    const platform::Number n = position.toNumber();
    // Compares as Numbers before any integer conversion, so 2.5, 0 and count()+1 are all refused;
    // on an empty list no position is valid.
    return n.isInteger() && !(n < platform::Number(1)) && !(platform::Number(static_cast<int64_t>(aItems.size())) < n);
}

Value q7n_dbalist::__getValue(const Value& position, const Value& defaultValue) const {
    return __isValidIndex(position) ? aItems[static_cast<size_t>(position.toInt() - 1)] : defaultValue;
}

int q7n_dbalist::append(const Value& value) {
    aItems.push_back(value);
    return count();
}

Value q7n_dbalist::at(const Value& position) const { return __getValue(position); }

q7n_dbalist& q7n_dbalist::clear() {
    aItems.clear();
    return *this;
}

std::shared_ptr<q7n_dbalist> q7n_dbalist::clone() const {
    // Passes this list as a watched object source; setBoth copies the items at once, so the clone
    // does not depend on this list afterwards.
    return std::make_shared<q7n_dbalist>(Value::object(const_cast<q7n_dbalist*>(this)));
}

int q7n_dbalist::indexOf(const Value& value, const Value& start) const {
    const size_t from = __isValidIndex(start) ? static_cast<size_t>(start.toInt() - 1) : 0;
    for (size_t i = from; i < aItems.size(); ++i) {
        // Positions are answered 1-based; an invalid start searches from the first item.
        if (aItems[i].sameKind(value) && aItems[i].equals(value)) return static_cast<int>(i + 1);
    }
    return 0;
}

int q7n_dbalist::insert(const Value& position, const Value& value) {
    // Position 0 or count()+1 also lands here, so insert(count()+1, v) answers the new count,
    // which equals that position.
    if (!__isValidIndex(position)) return append(value);
    const int pos = static_cast<int>(position.toInt());
    aItems.insert(aItems.begin() + (pos - 1), value);
    return pos;
}

Array q7n_dbalist::items() const { return deepCopyOf(aItems); }

int q7n_dbalist::removeAt(const Value& position) {
    if (!__isValidIndex(position)) return -1;
    aItems.erase(aItems.begin() + (position.toInt() - 1));
    return count();
}

int q7n_dbalist::replace(const Value& position, const Value& value) {
    if (!__isValidIndex(position)) return -1;
    const int pos = static_cast<int>(position.toInt());
    aItems[static_cast<size_t>(pos - 1)] = value;
    return pos;
}

void q7n_dbalist::setBoth(const Value& source) {
    if (source.isList()) {
        aItems = deepCopyOf(*source.listRef());
        return;
    }
    const platform::Object* obj = source.object();
    if (obj && typeid(*obj) == typeid(q7n_dbalist)) {
        const auto* other = static_cast<const q7n_dbalist*>(obj);
        if (other != this) aItems = deepCopyOf(other->aItems);
    }
}

Value q7n_dbalist::takeAt(const Value& position) {
    if (!__isValidIndex(position)) return Value();
    const auto it = aItems.begin() + (position.toInt() - 1);
    // The item is copied before erase, which invalidates the iterator.
    Value item = *it;
    aItems.erase(it);
    return item;
}

Value q7n_dbalist::ItemRef::operator=(const Value& v) {
    m_list.replace(m_position, v);
    return m_list.at(m_position);
}

bool q7n_dbalist::__enumStart(bool descending) {
    if (aItems.empty()) return false;
    if (descending)
        std::stable_sort(aItems.begin(), aItems.end(), [](const Value& a, const Value& b) { return a < b; });
    return true;
}

Array q7n_dbalist::enumerate(bool descending) {
    if (!__enumStart(descending)) return {};
    Array order = aItems;
    if (descending) std::reverse(order.begin(), order.end());
    return order;
}

std::shared_ptr<q7n_dbalist> Q7NDBALISTNEW(const Value& source) { return std::make_shared<q7n_dbalist>(source); }
