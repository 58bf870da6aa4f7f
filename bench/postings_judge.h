// The judge of bench_postings: durable postings with 1, 4 and 8 processes
// against the fair floor measured beside them, round by round; the
// processor time of a posting against SQLite WAL's; the system calls of a
// posting. Every goal printed met or not met on medians.
#pragma once

#include <QString>

#include <string>

namespace postbench {

// Runs the judge in a new subfolder of folder, K rounds of m payments a
// process; self is this program's path, run again under strace to count
// the system calls. Answers the exit code.
int judge(const QString& folder, int runs, int m, const std::string& self);

// What the judge runs under strace: the tables built in folder (empty),
// then m durable postings in this one process. Answers the exit code.
int postingPass(const QString& folder, int m);

}  // namespace postbench
