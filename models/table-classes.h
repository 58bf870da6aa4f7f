// The seven table classes of the bookkeeping model in one list. Each entry
// states its table's name, its fields in file order, the orders of its
// index file and its constructor function; the classes declare their fields
// and build their orders from it, the data-folder check builds every table
// through it, and the tests and benchmarks make their tables from it.
#pragma once

#include "models/table-class.h"

#include "q7ndbf/source/q7n-dbobj.h"
#include "q7ndbf/source/q7n-dbtable.h"

#include <QString>
#include <memory>
#include <vector>

namespace models {

// One field: the elements of the table object's addField. A text field
// keeps its trailing blanks only when keepBlanks says so.
struct FieldRow {
    const char* name;
    const char* type;
    int length;
    int decimals;
    const char* comment;
    QString mask;
    bool keepBlanks = false;
};

struct TableClass {
    const char* table;  // the file name without extension, "piacon"
    std::vector<FieldRow> fields;
    std::vector<OrderDef> orders;  // the first is "byCode"
    // A new table object of the class under the catalogue.
    std::shared_ptr<q7n_dbtable> (*make)(const std::shared_ptr<q7n_dbobj>& catalog);
};

// The seven classes in the order the data-folder check builds them:
// counters, alunni, alunniext, piacon, movim, raccolta, ripardet.
const std::vector<TableClass>& tableClasses();
// The class of a table name (exactly); nullptr when there is none.
const TableClass* tableClass(const QString& table);

// The records the class never writes (those its write veto refuses, and a
// collection or a share with code 0), as a condition over a stored record:
// a live record that meets it is an append cut short, and the start check
// marks it deleted.
QString refusedRecords(const TableClass& c);

// The name and fields of the class of that table given to a new object (its
// constructor's work).
void declareFields(q7n_dbtable& table, const char* name);
// buildFiles with the orders of that table's class.
bool buildTable(q7n_dbtable& table, const char* name, bool force);
// dropIndexBeforePack with the orders of that table's class.
bool dropIndexBeforePack(q7n_dbtable& table, const char* name);

// build() of every class under the catalogue, in the list's order; false at
// the first table that is not built.
bool buildAll(const std::shared_ptr<q7n_dbobj>& catalog);

}  // namespace models
