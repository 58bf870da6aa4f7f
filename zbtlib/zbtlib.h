// The bookkeeping operations over the table classes of models/.
#pragma once

#include <QString>
#include <cstdint>

// Issues the next number of the counter cCode ("IDALUNNO", "IDRACCOL" or
// "IDMOVIM", exactly): locks the counter's record, adds one to `prgbased8`,
// rewrites the description and writes the record back, releasing the lock;
// on first use the record is created with 1, the look-up repeated under the
// table's append lock so that two processes cannot both create it. True and
// nValue set to the new number; false, nValue untouched, when the table
// does not open, the code is another, the record stays locked elsewhere for
// the catalogue's delay, or the write fails. Works in the catalogue Q7NDBS().
bool GETCOUNTER(const QString& cCode, int64_t& nValue);
