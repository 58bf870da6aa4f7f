/*
 * Builds one fixed list of table classes (name, field rows, index orders, constructor) and serves
 * lookups into it by exact table name. The list is made on first use and lives for the whole run,
 * so pointers into it stay valid; the field objects of each class are also made once, under a
 * lock, and keyed by that pointer. declareFields, buildTable and dropIndexBeforePack find the
 * class by name and hand its name, field copies or orders to a table object. buildAll makes a
 * table object of each class under one catalogue and builds them in list order, stopping at the
 * first failure.
 */
#include "models/table-classes.h"

#include "models/alunni.h"
#include "models/alunniext.h"
#include "models/counters.h"
#include "models/movim.h"
#include "models/piacon.h"
#include "models/raccolta.h"
#include "models/ripardet.h"

#include "platform/value.h"
#include "q7ndbf/source/q7n-dbfield.h"

#include <map>
#include <mutex>

namespace models {

namespace {

// Adapts a constructor that returns shared_ptr<T> to the single function-pointer type
// TableClass::make holds; the conversion to shared_ptr<q7n_dbtable> happens on return, so T must
// derive from q7n_dbtable.
template <class T, std::shared_ptr<T> (*Make)(const std::shared_ptr<q7n_dbobj>&)>
std::shared_ptr<q7n_dbtable> make(const std::shared_ptr<q7n_dbobj>& catalog) {
    return Make(catalog);
}

// The shared masks are named once so fields with the same width and kind use the same mask text;
// each field row lists name, type, length, decimals, comment, mask and, where given, the
// keepBlanks flag.
std::vector<TableClass> allClasses() {
    const QString n8 = QStringLiteral("99999999");
    const QString mc = QStringLiteral("9999");
    const QString money = QStringLiteral("9,999,999.99");
    const QString share = QStringLiteral("99,999.99");
    const QString day = QStringLiteral("DD/MM/YYYY");
    const QString flag = QStringLiteral(">A");
    const QString name30 = capitalMask(30);
    const QString any30(30, QLatin1Char('x'));
    return {
        {"counters",
         {{"prgcodice", "C", 8, 0, "codice", QStringLiteral(">Aaaaaaaa")},
          {"prgdescri", "C", 50, 0, "descrizione", capitalMask(50)},
          {"prgbased3", "N", 3, 0, "valoreBase3", QStringLiteral("999")},
          {"prgbased4", "N", 4, 0, "valoreBase4", QStringLiteral("9,999")},
          {"prgbased6", "N", 6, 0, "valoreBase6", QStringLiteral("999,999")},
          {"prgbased8", "N", 8, 0, "valoreBase8", QStringLiteral("99,999,999")}},
         {{"byCode", "prgcodice"}},
         make<counters_md, COUNTERSMD>},
        {"alunni",
         {{"seq", "N", 8, 0, "codAlunno", n8},
          {"cognome", "C", 30, 0, "cognome", name30, true},
          {"nome", "C", 30, 0, "nome", name30, true},
          {"mf", "C", 1, 0, "flagMF", flag}},
         {{"byCode", "seq"}},
         make<alunni_md, ALUNNIMD>},
        {"alunniext",
         {{"seq", "N", 8, 0, "codice", n8},
          {"attivodal", "C", 8, 0, "dataAttivazione", n8},
          {"cessatoil", "C", 8, 0, "dataCessazione", n8},
          {"advname", "C", 30, 0, "avvisiNome", QString()},
          {"advind", "C", 250, 0, "avvisiIndirizzo", QString()},
          {"advemail", "C", 250, 0, "avvisiEmail", QString()},
          {"advsms", "C", 30, 0, "avvisiSms", QString()},
          {"sosrif1", "C", 30, 0, "sosrif1Nome", name30},
          {"sostel1", "C", 30, 0, "sosrif1Telefono", any30},
          {"sosrif2", "C", 30, 0, "sosrif2Nome", name30},
          {"sostel2", "C", 30, 0, "sosrif2Telefono", any30},
          {"sosrif3", "C", 30, 0, "sosrif3Nome", name30},
          {"sostel3", "C", 30, 0, "sosrif3Telefono", any30},
          {"sosrif4", "C", 30, 0, "sosrif4Nome", name30},
          {"sostel4", "C", 30, 0, "sosrif4Telefono", any30}},
         {{"byCode", "seq"}},
         make<alunniext_md, ALUNNIEXTMD>},
        {"piacon",
         {{"mc", "N", 4, 0, "mastro", mc},
          {"ss", "N", 4, 0, "conto", mc},
          {"descr", "C", 60, 0, "descrizione", capitalMask(60)},
          {"pe", "C", 1, 0, "tipo", QStringLiteral("A")},
          {"dare", "N", 10, 2, "dare", money},
          {"avere", "N", 10, 2, "avere", money}},
         {{"byCode", "(mc*10000)+ss"}},
         make<piacon_md, PIACONMD>},
        {"movim",
         {{"seq", "N", 8, 0, "codmovim", n8},
          {"datamov", "D", 8, 0, "data", day},
          {"mc", "N", 4, 0, "mastro", mc},
          {"ss", "N", 4, 0, "sconto", mc},
          {"imp", "N", 10, 2, "importo", money},
          {"da", "C", 1, 0, "flagDA", flag},
          {"descr", "C", 120, 0, "descrizione", capitalMask(120)}},
         {{"byCode", "seq"}, {"bySS", "SS"}},
         make<movim_md, MOVIMMD>},
        {"raccolta",
         {{"ra_id", "N", 8, 0, "codRaccolta", n8},
          {"ra_tipori", "N", 8, 0, "tipo", n8},
          {"mc", "N", 4, 0, "mastro", mc},
          {"inizio", "D", 8, 0, "dataInizio", day},
          {"fine", "D", 8, 0, "dataFine", day},
          {"completa", "N", 1, 0, "flagCompleta", QStringLiteral("9")},
          {"chiusa", "C", 1, 0, "flagChiusa", QStringLiteral(">X")},
          {"pagata", "C", 1, 0, "flagPagata", QStringLiteral(">X")},
          {"ra_descr", "C", 60, 0, "descrizione", capitalMask(60)}},
         {{"byCode", "ra_id"}},
         make<raccolta_md, RACCOLTAMD>},
        {"ripardet",
         {{"ri_id", "N", 8, 0, "codice", n8},
          {"alunno", "N", 8, 0, "codAlunno", n8},
          {"sn", "C", 1, 0, "flagSN", QStringLiteral("X")},
          {"value", "N", 8, 2, "dovuto?", share},
          {"incasso", "N", 8, 2, "incassato?", share}},
         {{"byCode", "(ri_id*100000000)+alunno"}},
         make<ripardet_md, RIPARDETMD>},
    };
}

// Looks the class up by its exact Latin-1 name; the assertion is checked only in builds where
// Q_ASSERT is active.
const TableClass& classOf(const char* name) {
    // Only the seven classes call this, each with its own name.
    const TableClass* c = tableClass(QString::fromLatin1(name));
    Q_ASSERT(c);
    return *c;
}

}  // namespace

// The function-local static is initialised once, on the first call, and that initialisation is
// thread-safe in C++11; fieldsOf keys its cache on addresses inside this vector, which never
// reallocates afterwards.
const std::vector<TableClass>& tableClasses() {
    static const std::vector<TableClass> classes = allClasses();
    return classes;
}

// A linear, case-sensitive search over the list; "Piacon" finds nothing, "piacon" finds that
// entry.
const TableClass* tableClass(const QString& table) {
    for (const TableClass& c : tableClasses())
        if (table == QLatin1String(c.table)) return &c;
    return nullptr;
}

// The vetoes are matched to the class by its table name; a class missing from this table gets an
// empty string, meaning no condition.
QString refusedRecords(const TableClass& c) {
    static const std::pair<const char*, const char*> vetoes[] = {
        {"counters", "prgcodice == \"\""},
        {"alunni", "seq = 0"},
        {"alunniext", "seq = 0"},
        {"piacon", "mc = 0"},
        {"movim", "seq = 0"},
        // No write is refused here, but no operation writes a code of 0.
        {"raccolta", "ra_id = 0"},
        {"ripardet", "ri_id = 0"},
    };
    for (const auto& [table, condition] : vetoes)
        if (qstrcmp(c.table, table) == 0) return QString::fromLatin1(condition);
    return QString();
}

namespace {

// The field objects of a class, made from its rows once; each table object
// gets copies of its own.
const std::vector<q7n_dbfield>& fieldsOf(const TableClass& c) {
    // One lock covers both the lookup and the filling, so two first calls for the same class
    // cannot both build its fields.
    static std::mutex guard;
    static std::map<const TableClass*, std::vector<q7n_dbfield>> made;
    const std::lock_guard<std::mutex> hold(guard);
    auto it = made.find(&c);
    // References returned from a std::map stay valid after later inserts, so callers may keep
    // iterating while other classes are added.
    if (it != made.end()) return it->second;
    // operator[] inserts an empty vector that is filled below; no other caller can see it
    // half-filled because the lock is held until the return.
    std::vector<q7n_dbfield>& fields = made[&c];
    for (const FieldRow& f : c.fields) {
        // The row has five elements, then the mask when it is non-empty or the field keeps blanks,
        // then false only for keepBlanks; so "cognome" gets seven elements, "advname" (empty mask,
        // no keepBlanks) gets five.
        platform::Array row{platform::Value(QString::fromLatin1(f.name)), platform::Value(QString::fromLatin1(f.type)),
                            platform::Value(f.length), platform::Value(f.decimals),
                            platform::Value(QString::fromLatin1(f.comment))};
        if (!f.mask.isEmpty() || f.keepBlanks) row.push_back(platform::Value(f.mask));
        if (f.keepBlanks) row.push_back(platform::Value(false));
        // emplace_back returns the new element (C++17), which takes its structure from the row.
        fields.emplace_back().setStructure(row);
    }
    return fields;
}

}  // namespace

// The table gets the class's file name first, then one new q7n_dbfield per row, copy-constructed
// from the cached one, so each table object holds its own field objects.
void declareFields(q7n_dbtable& table, const char* name) {
    const TableClass& c = classOf(name);
    table.setName(QString::fromLatin1(c.table));
    for (const q7n_dbfield& f : fieldsOf(c)) table.addField(std::make_shared<q7n_dbfield>(f));
}

// Delegates to the buildFiles overload that takes the class's orders list.
bool buildTable(q7n_dbtable& table, const char* name, bool force) {
    return buildFiles(table, classOf(name).orders, force);
}

// Delegates to the dropIndexBeforePack overload that takes the class's orders list.
bool dropIndexBeforePack(q7n_dbtable& table, const char* name) {
    return dropIndexBeforePack(table, classOf(name).orders);
}

// Each class's make creates a fresh table object under the catalogue; after the first build() that
// fails, the later classes are not attempted.
bool buildAll(const std::shared_ptr<q7n_dbobj>& catalog) {
    for (const TableClass& c : tableClasses())
        if (!c.make(catalog)->build()) return false;
    return true;
}

}  // namespace models
