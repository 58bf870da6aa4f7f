// The trace log: a developer's aid. KVXTRACE appends one line per call to
// "KVX-trace.log" in the program folder (platform::programDir()):
//
//   time 20240315102030123: "abc" 1.5 .T.
//
// "time ", the local date and time as 17 digits (platform clock), ": ", then
// each value in its literal form (platform::Value::literal()) followed by a
// blank, then "\n". The file is appended to and never truncated; a file that
// cannot be opened or created gets nothing and nothing is reported.
//
// KVXTRACE2 hands one value (its literal form) to the platform's diagnostic
// trace sink (platform/trace.h) at its most urgent level.
#pragma once

#include "platform/value.h"

#include <QString>

namespace kvx {

// Full path of the trace log.
QString traceLogPath();
// The line KVXTRACE writes for these values, without the line end.
QString traceLine(const platform::Array& values);
// Appends the line for these values; false when the file could not be
// opened, created or written.
bool traceValues(const platform::Array& values);

}  // namespace kvx

// Any number of values of any kind.
template <class... Values>
void KVXTRACE(const Values&... values) {
    kvx::traceValues(platform::Array{platform::Value(values)...});
}

// Answers true.
bool KVXTRACE2(const platform::Value& value);
