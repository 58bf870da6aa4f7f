// kvx_alist: the framework's list of values with 1-based positions and an
// optional default value. The default value's kind is the list's data type
// (only values of that kind are added or stored) and it is the answer for
// positions that are not valid. A list without default value takes values
// of every kind and answers no value for such positions.
//
// A position is valid from 1 to size(). Copies of items (init from a source,
// clone) copy nested lists and share objects.
#pragma once

#include "kvx/source/kvx-bobj.h"

#include <memory>

class kvx_alist : public kvx_bobj {
public:
    kvx_alist();
    ~kvx_alist() override = default;

    QString className() const override { return QStringLiteral("KVX_ALIST"); }
    bool isDerivedFrom(const QString& name) const override;

    // Source: a kvx_alist object or a list, whose items are copied (whatever
    // their kind); anything else gives no items. A default value other than
    // no value becomes the list's default value.
    kvx_alist& init(const platform::Value& source = platform::Value(),
                    const platform::Value& defaultValue = platform::Value());

    // Appends the value when it fits; answers the number of items either way.
    int append(const platform::Value& v);
    platform::Value at(int position) const;
    kvx_alist& clear();
    // A new untyped list with a copy of the items.
    std::shared_ptr<kvx_alist> clone() const;
    int count() const { return size(); }
    // Type letter of the default value: "C", "N", "D", "L", "U", "T", "A", "H", "O", "B", ...
    QString dataType() const;
    platform::Value defaultValue() const { return xDefaultValue; }
    platform::Value first() const { return at(1); }
    // First position from `start` (1 when not valid) holding an item of the
    // value's kind equal to it; 0 when none.
    int indexOf(const platform::Value& v, int start = 1) const;
    // -1 when the value does not fit; at a valid position inserts there and
    // answers it; otherwise appends and answers the new number of items.
    int insert(int position, const platform::Value& v);
    bool isEmpty() const { return aItems->empty(); }
    bool isValidIndex(int position) const { return __isValidIndex(position); }
    // The list's own items (a shared list): changing them changes this list.
    platform::Value items() const { return platform::Value::fromList(aItems); }
    platform::Value last() const { return at(size()); }
    int prepend(const platform::Value& v) { return insert(1, v); }
    // The new number of items, or -1 for a position that is not valid.
    int removeAt(int position);
    // How many items were removed, or -1.
    int removeFromTo(int firstPosition, int lastPosition);
    // The position when the value fits and the position is valid; else -1.
    int replace(int position, const platform::Value& v);
    // Items already held stay, whatever their kind.
    kvx_alist& setDefaultValue(const platform::Value& v);
    int size() const { return static_cast<int>(aItems->size()); }
    kvx_alist& swap(int position1, int position2);
    // Removes and answers the item; no value for a position that is not valid.
    platform::Value takeAt(int position);
    // The item, or `def` for a position that is not valid; a `def` not of the
    // list's data type is replaced by the list's default value.
    platform::Value value(int position, const platform::Value& def = platform::Value()) const;

    // Indexing: list[n] reads at(n); list[n] = v runs replace(n, v) first.
    class ItemRef {
    public:
        ItemRef(kvx_alist& list, int position) : m_list(list), m_position(position) {}
        operator platform::Value() const { return m_list.at(m_position); }  // NOLINT
        // Answers at(position) after the replace.
        platform::Value operator=(const platform::Value& v);
        platform::Value operator=(const ItemRef& other) { return *this = other.get(); }
        platform::Value get() const { return m_list.at(m_position); }

    private:
        kvx_alist& m_list;
        int m_position;
    };
    ItemRef operator[](int position) { return ItemRef(*this, position); }
    platform::Value operator[](int position) const { return at(position); }

    // For-each hook: false for an empty list; a descending loop first sorts
    // the items ascending in place.
    bool __enumStart(bool descending = false);
    // The items in the order a for-each loop visits them (a snapshot: the
    // loop body may change the list safely). Descending sorts the list.
    platform::Array enumerate(bool descending = false);

protected:
    bool __isValidDataType(const platform::Value& v) const;
    bool __isValidIndex(int position) const { return position >= 1 && position <= size(); }

    std::shared_ptr<platform::Array> aItems;
    platform::Value xDefaultValue;

private:
    void __parsingArgs(const platform::Value& source, const platform::Value& defaultValue);
};

// A new list; the arguments go to init.
std::shared_ptr<kvx_alist> KVXALIST(const platform::Value& source = platform::Value(),
                                    const platform::Value& defaultValue = platform::Value());
