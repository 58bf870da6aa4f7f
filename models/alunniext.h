// alunniext_md: extra data of the students (table "alunniext"), one
// record per student keyed by the student's code `seq` in the order "byCode".
// The two dates are eight digits of text. A record whose `seq` is 0 is never
// written.
#pragma once

#include "q7ndbf/source/q7n-dbtable.h"

#include "platform/value.h"

#include <QString>
#include <cstdint>
#include <memory>

class alunniext_md : public q7n_dbtable {
public:
    // The constructor is `init`: the base init with the parent (the
    // catalogue), the name, the fields in file order.
    explicit alunniext_md(const platform::Value& parent = platform::Value());
    explicit alunniext_md(const std::shared_ptr<q7n_dbobj>& parent);

    QString className() const override { return QStringLiteral("ALUNNIEXT_MD"); }
    bool isDerivedFrom(const QString& name) const override;

    bool build() override { return build(false); }
    // Creates what is missing (everything with lForce); answers dbExists().
    bool build(bool lForce);
    // The table file and the index file both exist.
    bool dbExists() override;
    int64_t fillKeyCode(int64_t n = 0) const { return n; }
    // Seeks the code in "byCode"; with lLock locks the record and reads it
    // again under the lock. Answers the object.
    alunniext_md& findCode(int64_t n = 0, bool lLock = false);
    // The base open, then the index with "byCode" in control; false (and
    // closed) when the index cannot be added or lacks "byCode".
    bool open() override;

protected:
    std::shared_ptr<q7n_dbtable> newOfSameClass(const platform::Value& parent) override;
    std::optional<platform::Value> __onAfterCompress() override;
    std::optional<platform::Value> __onBeforeCompress() override;
    // False when `seq` is 0.
    std::optional<platform::Value> __onBeforeWrite() override;
};

std::shared_ptr<alunniext_md> ALUNNIEXTMD(const std::shared_ptr<q7n_dbobj>& catalog);
