// alunni_md: the students (table "alunni"), keyed by their code `seq` (from
// the counter "IDALUNNO") in the order "byCode". Surname and first name are
// kept untrimmed, padded to 30 characters. A record whose `seq` is 0 is
// never written.
#pragma once

#include "q7ndbf/source/q7n-dbtable.h"

#include "platform/value.h"

#include <QString>
#include <cstdint>
#include <memory>

class alunni_md : public q7n_dbtable {
public:
    // The constructor is `init`: the base init with the parent (the
    // catalogue), the name, the fields in file order.
    explicit alunni_md(const platform::Value& parent = platform::Value());
    explicit alunni_md(const std::shared_ptr<q7n_dbobj>& parent);

    QString className() const override { return QStringLiteral("ALUNNI_MD"); }
    bool isDerivedFrom(const QString& name) const override;

    bool build() override { return build(false); }
    // Creates what is missing (everything with lForce); answers dbExists().
    bool build(bool lForce);
    // The table file and the index file both exist.
    bool dbExists() override;
    int64_t fillKeyCode(int64_t n = 0) const { return n; }
    // Seeks the student in "byCode"; with lLock locks the record and reads
    // it again under the lock. Answers the object.
    alunni_md& findCode(int64_t n = 0, bool lLock = false);
    // Surname as stored (30 characters), a blank, the first name; trailing
    // blanks of the whole removed.
    QString nomeCompleto();
    // Surname and first name, each without outer blanks, joined by a blank.
    QString nomeCognome();
    // The base open, then the index with "byCode" in control; false (and
    // closed) when the index cannot be added or lacks "byCode".
    bool open() override;
    // {seq, cognome, nome, nomeCognome(), mf} for every student, sorted by
    // the fourth element ignoring case, in the program's collation. Leaves
    // the table at its end.
    platform::Array getAll();

protected:
    std::shared_ptr<q7n_dbtable> newOfSameClass(const platform::Value& parent) override;
    std::optional<platform::Value> __onAfterCompress() override;
    std::optional<platform::Value> __onBeforeCompress() override;
    // False when `seq` is 0.
    std::optional<platform::Value> __onBeforeWrite() override;
};

std::shared_ptr<alunni_md> ALUNNIMD(const std::shared_ptr<q7n_dbobj>& catalog);
