// q7n_dbalist: the table library's ordered list of values with 1-based
// positions. A position is valid when it is a whole number from 1 to the
// number of items; an invalid position is answered with a failure value
// (no value, -1, or an append), never an error. Copies of the items are deep
// for nested lists; objects inside are shared.
//
// Indexing: list[n] reads at(n); list[n] = v runs replace(n, v) first and
// answers at(n). A for-each loop is
// `for (const Value& v : list.enumerate(descending))`.
#pragma once

#include "platform/object.h"
#include "platform/value.h"

#include <QString>
#include <memory>
#include <utility>

class q7n_dbalist : public platform::Object {
public:
    // The items come from the source as setBoth takes them.
    explicit q7n_dbalist(const platform::Value& source = platform::Value());

    QString className() const override { return QStringLiteral("Q7N_DBALIST"); }
    bool isDerivedFrom(const QString& name) const override;

    // Adds at the end; answers the new number of items.
    int append(const platform::Value& value);
    platform::Value at(const platform::Value& position) const;
    // The item at a position from 1 to count() where it is; nullptr elsewhere.
    const platform::Value* itemAt(int position) const {
        return position >= 1 && position <= count() ? &aItems[static_cast<size_t>(position - 1)] : nullptr;
    }
    q7n_dbalist& clear();
    // A new list of this list's own class, made with this list as source.
    virtual std::shared_ptr<q7n_dbalist> clone() const;
    int count() const { return static_cast<int>(aItems.size()); }
    platform::Value first() const { return at(1); }
    // Position of the first item from `start` (1 when not valid) of the
    // same kind as `value` and equal to it; 0 when none.
    int indexOf(const platform::Value& value, const platform::Value& start = platform::Value()) const;
    // At a valid position the value goes there (answers the position);
    // otherwise it is appended (answers the new number of items).
    int insert(const platform::Value& position, const platform::Value& value);
    bool isEmpty() const { return aItems.empty(); }
    // A copy of the items.
    platform::Array items() const;
    platform::Value last() const { return at(count()); }
    int prepend(const platform::Value& value) { return insert(1, value); }
    // The new number of items, or -1 for an invalid position.
    int removeAt(const platform::Value& position);
    // The position, or -1 for an invalid position.
    int replace(const platform::Value& position, const platform::Value& value);
    // A source of exactly this class gives a copy of its items, a list Value
    // a copy of the list; any other source changes nothing.
    void setBoth(const platform::Value& source);
    int size() const { return count(); }
    // Removes and answers the item; no value for an invalid position.
    platform::Value takeAt(const platform::Value& position);
    // The item, or the default for an invalid position.
    platform::Value value(const platform::Value& position, const platform::Value& defaultValue = platform::Value()) const {
        return __getValue(position, defaultValue);
    }

    class ItemRef {
    public:
        ItemRef(q7n_dbalist& list, platform::Value position) : m_list(list), m_position(std::move(position)) {}
        operator platform::Value() const { return get(); }  // NOLINT
        // replace(), then answers the item at the position.
        platform::Value operator=(const platform::Value& v);
        platform::Value operator=(const ItemRef& other) { return *this = other.get(); }
        platform::Value get() const { return m_list.at(m_position); }

    private:
        q7n_dbalist& m_list;
        platform::Value m_position;
    };
    // Indexing: the item, no value for an invalid position.
    ItemRef operator[](const platform::Value& position) { return ItemRef(*this, position); }
    platform::Value operator[](const platform::Value& position) const { return at(position); }

    // The for-each hook: false for an empty list (the loop does not run); a
    // descending loop first sorts the items in ascending order, in place.
    bool __enumStart(bool descending);
    // The items in the order a for-each loop visits them (a snapshot, so the
    // loop body may change the list): in order, or, for a descending loop,
    // from the greatest to the least (the list stays sorted ascending).
    platform::Array enumerate(bool descending = false);

private:
    platform::Value __getValue(const platform::Value& position, const platform::Value& defaultValue = platform::Value()) const;
    bool __isValidIndex(const platform::Value& position) const;

    platform::Array aItems;
};

// A new list; the argument is its source (see setBoth).
std::shared_ptr<q7n_dbalist> Q7NDBALISTNEW(const platform::Value& source = platform::Value());
