// raccolta_md: the fund collections (table "raccolta"), keyed by their code
// `ra_id` (from the counter "IDRACCOL") in the order "byCode". A collection
// is open while `chiusa` is anything but "S". No write is refused.
#pragma once

#include "q7ndbf/source/q7n-dbtable.h"

#include "platform/value.h"

#include <QString>
#include <cstdint>
#include <memory>

class raccolta_md : public q7n_dbtable {
public:
    // The constructor is `init`: the base init with the parent (the
    // catalogue), the name, the fields in file order.
    explicit raccolta_md(const platform::Value& parent = platform::Value());
    explicit raccolta_md(const std::shared_ptr<q7n_dbobj>& parent);

    QString className() const override { return QStringLiteral("RACCOLTA_MD"); }
    bool isDerivedFrom(const QString& name) const override;

    bool build() override { return build(false); }
    // Creates what is missing (everything with lForce); answers dbExists().
    bool build(bool lForce);
    // The table file and the index file both exist.
    bool dbExists() override;
    int64_t fillKeyCode(int64_t n = 0) const { return n; }
    // Seeks the code in "byCode"; with lLock locks the record and reads it
    // again under the lock. Answers the object.
    raccolta_md& findCode(int64_t n = 0, bool lLock = false);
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

std::shared_ptr<raccolta_md> RACCOLTAMD(const std::shared_ptr<q7n_dbobj>& catalog);
