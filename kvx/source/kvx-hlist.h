// kvx_hlist: the framework's dictionary. Values under text keys, compared
// without letter case and kept in insertion order unless switched. A valid
// key is a non-empty text without blanks at either end; operations given any
// other key do nothing and answer failure.
//
// Keys can be read and assigned as members of the object (member() and
// setMember()): a member name that is no key raises the run-time error
// BASE 13/1004 (read) or 16/1005 (assignment), which a handler may answer
// with a substitute value.
//
// Switching case-sensitive keys back to case-insensitive can make keys
// collide: the later value replaces the earlier one and the first key keeps
// its place and spelling. Copies of entries copy nested lists and
// dictionaries and share objects.
#pragma once

#include "kvx/source/kvx-bobj.h"

#include <QStringList>
#include <memory>

class kvx_hlist : public kvx_bobj {
public:
    kvx_hlist();
    ~kvx_hlist() override = default;

    QString className() const override { return QStringLiteral("KVX_HLIST"); }
    bool isDerivedFrom(const QString& name) const override;

    // Clears, then: a kvx_hlist object as first argument gives its case and
    // order behaviour and a copy of its entries (nothing else is read);
    // otherwise the first argument goes to setCaseMatch, the second to
    // setOrder, and a dictionary as third gives a copy of its entries, which
    // keep their own case and order behaviour until the next clear,
    // setCaseMatch or setOrder.
    kvx_hlist& init(const platform::Value& sourceOrCaseMatch = platform::Value(),
                    const platform::Value& keepOrder = platform::Value(),
                    const platform::Value& entries = platform::Value());

    // Whether the entries held compare keys with letter case.
    bool caseMatch() const { return hItems->caseMatch(); }
    // Replaces the entries with an empty dictionary following the flags.
    kvx_hlist& clear();
    std::shared_ptr<kvx_hlist> clone() const;
    int count() const { return size(); }
    bool exists(const QString& key) const;
    platform::Value hget(const QString& key, const platform::Value& def = platform::Value()) const;
    // Adds the key or replaces its value; false for a key that is not valid.
    bool hset(const QString& key, const platform::Value& v);
    QStringList keys() const { return hItems->keys(); }
    bool insert(const QString& key, const platform::Value& v = platform::Value()) { return hset(key, v); }
    bool isEmpty() const { return hItems->isEmpty(); }
    // The entries themselves (a shared dictionary), not a copy.
    platform::Value items() const { return platform::Value::fromDict(hItems); }
    // Whether the entries held keep the order of insertion.
    bool order() const { return hItems->keepOrder(); }
    // The new number of entries, or -1 when the key is absent.
    int remove(const QString& key);
    // Only a logical is taken; it is applied to the entries held.
    kvx_hlist& setCaseMatch(const platform::Value& flag);
    kvx_hlist& setOrder(const platform::Value& flag);
    int size() const { return hItems->size(); }
    platform::Value value(const QString& key, const platform::Value& def = platform::Value()) const {
        return hget(key, def);
    }

    // Member access by name: the name in capitals is looked up as a key.
    platform::Value member(const QString& name);
    // Assignment form; a leading "_" on the name is dropped. Answers the value
    // stored (or the handler's substitute).
    platform::Value setMember(const QString& name, const platform::Value& v);

    // For-each hook: false for an empty dictionary; a descending loop first
    // sorts the entries by key in place (they stay in key order).
    bool __enumStart(bool descending = false);
    // The values in the order a for-each loop visits them (a snapshot).
    platform::Array enumerate(bool descending = false);

protected:
    bool lCaseMatch = false;
    bool lKeepOrder = true;
    std::shared_ptr<platform::OrderedDict> hItems;

private:
    // Value at the 1-based position in the dictionary's order.
    platform::Value __getChild(int position) const;
    static bool __isValidString(const QString& key);
    void __parsingArgs(const platform::Value& sourceOrCaseMatch, const platform::Value& keepOrder,
                       const platform::Value& entries);
    // 1-based position of an existing key, 0 otherwise.
    int __posChild(const QString& key) const;
};

// A new dictionary; the arguments go to init.
std::shared_ptr<kvx_hlist> KVXHLIST(const platform::Value& sourceOrCaseMatch = platform::Value(),
                                    const platform::Value& keepOrder = platform::Value(),
                                    const platform::Value& entries = platform::Value());
