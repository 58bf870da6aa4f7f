// counters_md: the named counters (table "counters"), one record per
// counter keyed by its code `prgcodice` (up to 8 characters, searched
// padded with blanks) in the order "byCode". The program's counters keep
// their last issued value in `prgbased8`; the other widths serve counters
// kept by hand. A record whose `prgcodice` is empty is never written.
// GETCOUNTER (zbtlib/zbtlib.h) issues the numbers.
#pragma once

#include "q7ndbf/source/q7n-dbtable.h"

#include "platform/value.h"

#include <QString>
#include <memory>

class counters_md : public q7n_dbtable {
public:
    // The constructor is `init`: the base init with the parent (the
    // catalogue), the name, the fields in file order.
    explicit counters_md(const platform::Value& parent = platform::Value());
    explicit counters_md(const std::shared_ptr<q7n_dbobj>& parent);

    QString className() const override { return QStringLiteral("COUNTERS_MD"); }
    bool isDerivedFrom(const QString& name) const override;

    bool build() override { return build(false); }
    // Creates what is missing (everything with lForce); answers dbExists().
    bool build(bool lForce);
    // The table file and the index file both exist.
    bool dbExists() override;
    // The code padded on the right with blanks to the width of `prgcodice`
    // (a longer code is kept whole, so it matches nothing).
    QString fillKeyCode(const QString& c = QString()) const;
    // Seeks the counter in "byCode"; with lLock locks the record and reads
    // it again under the lock. A code longer than the field finds nothing.
    // Answers the object.
    counters_md& findCode(const QString& c = QString(), bool lLock = false);
    // The base open, then the index with "byCode" in control; false (and
    // closed) when the index cannot be added or lacks "byCode".
    bool open() override;

protected:
    std::shared_ptr<q7n_dbtable> newOfSameClass(const platform::Value& parent) override;
    std::optional<platform::Value> __onAfterCompress() override;
    std::optional<platform::Value> __onBeforeCompress() override;
    // False when `prgcodice` is empty.
    std::optional<platform::Value> __onBeforeWrite() override;
};

std::shared_ptr<counters_md> COUNTERSMD(const std::shared_ptr<q7n_dbobj>& catalog);
