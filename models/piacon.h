// piacon_md: the chart of accounts (table "piacon"). An account is the pair
// mastro `mc` and conto `ss` (0 to 9999 each), keyed as mc * 10000 + ss in
// the order "byCode"; the row with conto 0 heads its mastro's group. A row
// whose mastro is 0 is never written. `dare` and `avere` are the running
// debit and credit totals.
//
// pdcCargo: the small value object that carries an account code and type.
#pragma once

#include "q7ndbf/source/q7n-dbtable.h"

#include "platform/object.h"
#include "platform/value.h"

#include <QString>
#include <cstdint>
#include <memory>

class piacon_md : public q7n_dbtable {
public:
    // The constructor is `init`: the base init with the parent (the
    // catalogue: its folder, driver, code page and delay), the name, the
    // fields in file order.
    explicit piacon_md(const platform::Value& parent = platform::Value());
    explicit piacon_md(const std::shared_ptr<q7n_dbobj>& parent);

    QString className() const override { return QStringLiteral("PIACON_MD"); }
    bool isDerivedFrom(const QString& name) const override;

    // Creates what is missing (everything with lForce); answers dbExists().
    bool build() override { return build(false); }
    bool build(bool lForce);
    // The table file and the index file both exist.
    bool dbExists() override;
    // nMc * 10000 + nSs.
    int64_t fillKeyCode(int64_t nMc = 0, int64_t nSs = 0) const;
    // Seeks the account in "byCode" (tracing "cKey = <key>"); with lLock
    // locks it and reads it again under the lock. A mastro or conto outside
    // 0..9999 finds nothing. Answers the object: go on with exists(),
    // existsAndLock() ...
    piacon_md& findCode(int64_t nMc = 0, int64_t nSs = 0, bool lLock = false);
    // The base open, then the index with "byCode" in control; false (and
    // closed) when the index cannot be added or lacks "byCode".
    bool open() override;

    // One above the highest mastro from nGroup to nGroup + 98; nGroup when
    // the group has none. Keeps the record number and the controlling order.
    int64_t LastMastroByGroup(int64_t nGroup);
    // {mastro, description} of each mastro row (conto 0) from nGroup + 1 to
    // nGroup + 98; empty when the group's own row is missing. Keeps the
    // record number and the controlling order.
    platform::Array getMastroList(int64_t nGroup);
    // Adds the account (totals 0) when it is missing, released after the
    // write; the look-up is repeated under the table's append lock so that
    // two processes cannot both add it. Codes outside 0..9999 add nothing.
    // Answers true.
    bool addIfNotExist(int64_t nMc, int64_t nSs, const QString& cDescr, const QString& cPe);
    // Whether both parts of a code fit the chart (0..9999).
    static bool validCode(int64_t nMc, int64_t nSs);
    // Writes the account as a new row, totals 0, released after the write;
    // the caller holds the append lock and found it missing under it.
    // False when it is not written (a mastro 0 never is).
    bool appendAccount(int64_t nMc, int64_t nSs, const QString& cDescr, const QString& cPe);

protected:
    std::shared_ptr<q7n_dbtable> newOfSameClass(const platform::Value& parent) override;
    // Rebuilds the index; true.
    std::optional<platform::Value> __onAfterCompress() override;
    // Removes the index file; whether it is gone.
    std::optional<platform::Value> __onBeforeCompress() override;
    // False when `mc` is 0.
    std::optional<platform::Value> __onBeforeWrite() override;

private:
    // The mastro rows of a group from its key on, walking "byCode" while
    // the mastro stays below the limit.
    template <class Visit>
    void walkGroup(int64_t nGroup, bool soft, Visit&& visit);
};

std::shared_ptr<piacon_md> PIACONMD(const std::shared_ptr<q7n_dbobj>& catalog);

class pdcCargo : public platform::Object {
public:
    // The constructor is `init`.
    explicit pdcCargo(int64_t nMc = 0, int64_t nSs = 0, const QString& cPe = QString()) { init(nMc, nSs, cPe); }

    QString className() const override { return QStringLiteral("PDCCARGO"); }

    pdcCargo& init(int64_t nMc = 0, int64_t nSs = 0, const QString& cPe = QString());
    // mc 0, ss 0, pe "".
    pdcCargo& clear();
    // mc and ss both 0 (pe is not looked at).
    bool isEmpty() const { return mc == 0 && ss == 0; }

    QString pe;
    int64_t mc = 0;
    int64_t ss = 0;
};
