/*
 * Wraps the "alunni" table. Lookups seek the numeric code `seq`, and the name helpers build
 * display strings from the record buffer. getAll walks the whole table and sorts the rows. Around
 * a compress, the index is dropped first and rebuilt afterwards through build.
 */
#include "models/alunni.h"

#include "models/table-class.h"
#include "models/table-classes.h"

#include "platform/codepage.h"

#include <algorithm>

using platform::Array;
using platform::Value;

namespace {

// This is the padding width that nomeCompleto applies to the surname.
constexpr int kNameLength = 30;

QString text(q7n_dbtable& table, const char* name) { return models::fieldValue(table, name).toText(); }

}  // namespace

alunni_md::alunni_md(const Value& parent) : q7n_dbtable(parent) { models::declareFields(*this, "alunni"); }

// A null catalogue pointer becomes an empty Value parent.
alunni_md::alunni_md(const std::shared_ptr<q7n_dbobj>& parent)
    : alunni_md(parent ? Value::object(parent.get()) : Value()) {}

bool alunni_md::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 || q7n_dbtable::isDerivedFrom(name);
}

bool alunni_md::build(bool lForce) { return models::buildTable(*this, "alunni", lForce); }

bool alunni_md::dbExists() { return models::filesExist(*this); }

alunni_md& alunni_md::findCode(int64_t n, bool lLock) {
    // fillKeyCode returns n unchanged; the code is widened to long long so it can be held in a
    // Value.
    models::seekCode(*this, Value(static_cast<long long>(fillKeyCode(n))), lLock);
    return *this;
}

QString alunni_md::nomeCompleto() {
    // Padded as stored, also for a buffer set but not yet written.
    const QString cognome = text(*this, "cognome").leftJustified(kNameLength, QLatin1Char(' '));
    // For example, "Rossi" and "Mario" give "Rossi", 25 blanks, a blank and "Mario". If the first
    // name is empty, only "Rossi" is left after trimming.
    QString full = cognome + QLatin1Char(' ') + text(*this, "nome");
    int end = full.size();
    while (end > 0 && full.at(end - 1) == QLatin1Char(' ')) --end;
    full.truncate(end);
    return full;
}

QString alunni_md::nomeCognome() {
    return text(*this, "cognome").trimmed() + QLatin1Char(' ') + text(*this, "nome").trimmed();
}

bool alunni_md::open() {
    return models::openWithIndex(*this, [this] { return q7n_dbtable::open(); });
}

Array alunni_md::getAll() {
    Array rows;
    // The cursor is not restored, so the table ends at eof.
    for (dbGoTop(); !eof(); dbSkip()) {
        auto value = [this](const char* name) { return models::fieldValue(*this, name); };
        rows.push_back(Value::list({value("seq"), value("cognome"), value("nome"), Value(nomeCognome()), value("mf")}));
    }
    // The stable sort keeps file order among students with the same name.
    std::stable_sort(rows.begin(), rows.end(), [](const Value& a, const Value& b) {
        // Element 3 holds nomeCognome(); it is upper-cased with the program's codepage before
        // comparing.
        const QString ka = platform::codepage::upper(a.listPtr()->at(3).toText());
        const QString kb = platform::codepage::upper(b.listPtr()->at(3).toText());
        return platform::codepage::compare(ka, kb) < 0;
    });
    return rows;
}

std::shared_ptr<q7n_dbtable> alunni_md::newOfSameClass(const Value& parent) {
    return std::make_shared<alunni_md>(parent);
}

std::optional<Value> alunni_md::__onAfterCompress() {
    // This rebuilds the index that was dropped before the pack; build's result is not used.
    build(false);
    return Value(true);
}

std::optional<Value> alunni_md::__onBeforeCompress() { return Value(models::dropIndexBeforePack(*this, "alunni")); }

std::optional<Value> alunni_md::__onBeforeWrite() {
    // A zero code makes the write hook answer false.
    return Value(!models::fieldValue(*this, "seq").toNumber().isZero());
}

std::shared_ptr<alunni_md> ALUNNIMD(const std::shared_ptr<q7n_dbobj>& catalog) {
    return std::make_shared<alunni_md>(catalog);
}
