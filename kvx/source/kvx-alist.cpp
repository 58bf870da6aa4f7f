/*
 * Implements the 1-based list. Each position a public method takes is checked by __isValidIndex
 * against 1..size() and then shifted down by one before aItems is touched. Each value entering
 * through append, insert or replace must pass __isValidDataType, which compares its kind with the
 * default value's kind. Both init and clone rebuild the items through __parsingArgs from a deep
 * copy, while items() hands out aItems itself. ItemRef turns reads into at and writes into
 * replace, and enumerate serves for-each loops after __enumStart.
 */
#include "kvx/source/kvx-alist.h"

#include <algorithm>

using platform::Array;
using platform::Value;

// aItems is created here and every later assignment gives it a new array, so the methods below
// dereference it without a check.
kvx_alist::kvx_alist() : aItems(std::make_shared<Array>()) {}

bool kvx_alist::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("KVX_ALIST"), Qt::CaseInsensitive) == 0 || kvx_bobj::isDerivedFrom(name);
}

kvx_alist& kvx_alist::init(const Value& source, const Value& defaultValue) {
    __parsingArgs(source, defaultValue);
    return *this;
}

void kvx_alist::__parsingArgs(const Value& source, const Value& defaultValue) {
    std::shared_ptr<Array> from;
    if (source.isList()) {
        from = source.listRef();
    } else if (auto* other = source.objectAs<kvx_alist>()) {
        from = other->aItems;
    }
    // Copy before replacing: the source may be this very list.
    auto items = std::make_shared<Array>();
    // The deep copy keeps nested lists of the source from being shared with this list; with no
    // usable source the new list stays empty.
    if (from) *items = *Value::fromList(from).deepCopy().listPtr();
    aItems = std::move(items);
    if (!defaultValue.isNil()) xDefaultValue = defaultValue;
}

// A nil default value makes the list untyped, so every value fits.
bool kvx_alist::__isValidDataType(const Value& v) const { return xDefaultValue.isNil() || v.sameKind(xDefaultValue); }

int kvx_alist::append(const Value& v) {
    if (__isValidDataType(v)) aItems->push_back(v);
    return size();
}

Value kvx_alist::at(int position) const { return value(position); }

kvx_alist& kvx_alist::clear() {
    aItems->clear();
    return *this;
}

std::shared_ptr<kvx_alist> kvx_alist::clone() const {
    auto out = std::make_shared<kvx_alist>();
    out->init(Value::fromList(aItems));
    return out;
}

QString kvx_alist::dataType() const { return QString(xDefaultValue.typeLetter()); }

int kvx_alist::indexOf(const Value& v, int start) const {
    // For example, a start of 0 or of size()+1 searches from position 1; a match needs both the
    // same kind and equality.
    if (!__isValidIndex(start)) start = 1;
    for (int i = start; i <= size(); ++i) {
        const Value& item = (*aItems)[i - 1];
        if (item.sameKind(v) && item.equals(v)) return i;
    }
    return 0;
}

int kvx_alist::insert(int position, const Value& v) {
    if (!__isValidDataType(v)) return -1;
    if (__isValidIndex(position)) {
        aItems->insert(aItems->begin() + (position - 1), v);
        return position;
    }
    aItems->push_back(v);
    return size();
}

int kvx_alist::removeAt(int position) {
    if (!__isValidIndex(position)) return -1;
    aItems->erase(aItems->begin() + (position - 1));
    return size();
}

int kvx_alist::removeFromTo(int firstPosition, int lastPosition) {
    if (!__isValidIndex(firstPosition) || !__isValidIndex(lastPosition) || lastPosition < firstPosition) return -1;
    // The erase end is exclusive, so begin()+lastPosition stops just past the 1-based last
    // position: removeFromTo(2, 4) on five items erases indexes 1 to 3 and answers 3.
    aItems->erase(aItems->begin() + (firstPosition - 1), aItems->begin() + lastPosition);
    return lastPosition - firstPosition + 1;
}

int kvx_alist::replace(int position, const Value& v) {
    if (!__isValidDataType(v) || !__isValidIndex(position)) return -1;
    (*aItems)[position - 1] = v;
    return position;
}

kvx_alist& kvx_alist::setDefaultValue(const Value& v) {
    xDefaultValue = v;
    return *this;
}

kvx_alist& kvx_alist::swap(int position1, int position2) {
    if (__isValidIndex(position1) && __isValidIndex(position2) && position1 != position2)
        std::swap((*aItems)[position1 - 1], (*aItems)[position2 - 1]);
    return *this;
}

Value kvx_alist::takeAt(int position) {
    if (!__isValidIndex(position)) return Value();
    Value out = (*aItems)[position - 1];
    aItems->erase(aItems->begin() + (position - 1));
    return out;
}

Value kvx_alist::value(int position, const Value& def) const {
    const Value& fallback = def.sameKind(xDefaultValue) ? def : xDefaultValue;
    return __isValidIndex(position) ? (*aItems)[position - 1] : fallback;
}

Value kvx_alist::ItemRef::operator=(const Value& v) {
    m_list.replace(m_position, v);
    // When replace refused the value, this answers the unchanged item, or the default value for a
    // position that is not valid.
    return m_list.at(m_position);
}

bool kvx_alist::__enumStart(bool descending) {
    if (isEmpty()) return false;
    // The sort changes the list itself; enumerate then reverses its own copy to get descending
    // order.
    if (descending) std::stable_sort(aItems->begin(), aItems->end());
    return true;
}

Array kvx_alist::enumerate(bool descending) {
    if (!__enumStart(descending)) return {};
    Array out = *aItems;
    if (descending) std::reverse(out.begin(), out.end());
    return out;
}

std::shared_ptr<kvx_alist> KVXALIST(const Value& source, const Value& defaultValue) {
    auto list = std::make_shared<kvx_alist>();
    list->init(source, defaultValue);
    return list;
}
