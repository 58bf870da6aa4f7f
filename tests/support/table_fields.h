// Reading a field of a table object's record buffer by name in tests: no
// value when the table has no such field (the test's own expectation then
// fails), never an error raised into the test.
#pragma once

#include "q7ndbf/source/q7n-dbfield.h"
#include "q7ndbf/source/q7n-dbtable.h"

#include "platform/decimal.h"
#include "platform/value.h"

#include <QString>

namespace testsupport {

inline platform::Value fieldValue(q7n_dbtable& table, const char* name) {
    q7n_dbfield* f = table.field(QString::fromLatin1(name));
    return f ? f->value() : platform::Value();
}

inline platform::Decimal decimalField(q7n_dbtable& table, const char* name) {
    return fieldValue(table, name).toNumber().decimal();
}

}  // namespace testsupport
