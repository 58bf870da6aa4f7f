// ripardet_md: each student's share of a fund collection (table
// "ripardet"), one record per collection and student, keyed by
// collection * 100000000 + student in the order "byCode", so that one
// collection's shares lie together in the order of the students' codes.
// No write is refused.
#pragma once

#include "q7ndbf/source/q7n-dbtable.h"

#include "platform/value.h"

#include <QString>
#include <cstdint>
#include <memory>

class ripardet_md : public q7n_dbtable {
public:
    // The constructor is `init`: the base init with the parent (the
    // catalogue), the name, the fields in file order.
    explicit ripardet_md(const platform::Value& parent = platform::Value());
    explicit ripardet_md(const std::shared_ptr<q7n_dbobj>& parent);

    QString className() const override { return QStringLiteral("RIPARDET_MD"); }
    bool isDerivedFrom(const QString& name) const override;

    bool build() override { return build(false); }
    // Creates what is missing (everything with lForce); answers dbExists().
    bool build(bool lForce);
    // The table file and the index file both exist.
    bool dbExists() override;
    // fillRid(nCollection) + nStudent.
    int64_t fillKeyCode(int64_t nCollection, int64_t nStudent) const;
    // nCollection * 100000000: the lowest key of the collection's shares.
    int64_t fillRid(int64_t nCollection) const;
    // Seeks the share in "byCode"; with lLock locks the record and reads it
    // again under the lock. A code outside 0..99999999 finds nothing.
    // Answers the object.
    ripardet_md& findCode(int64_t nCollection, int64_t nStudent, bool lLock = false);
    // The base open, then the index with "byCode" in control; false (and
    // closed) when the index cannot be added or lacks "byCode".
    bool open() override;

protected:
    std::shared_ptr<q7n_dbtable> newOfSameClass(const platform::Value& parent) override;
    std::optional<platform::Value> __onAfterCompress() override;
    std::optional<platform::Value> __onBeforeCompress() override;
    // Never refuses: true.
    std::optional<platform::Value> __onBeforeWrite() override;
};

std::shared_ptr<ripardet_md> RIPARDETMD(const std::shared_ptr<q7n_dbobj>& catalog);
