// The work bench_postings measures: postings into the tables and the same
// postings as SQLite transactions, run in forked processes that start
// together, each process's time and processor time taken from outside.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace postbench {

// A payment's amount in cents: 0.01 to 9.99.
int64_t amountCents(int process, int i);

// What a run of processes took: the seconds from the start to the end of the
// last, and the processor time (user and system) of those processes alone,
// read with wait4. ok is false when a process failed.
struct Run {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
};

// Runs work(process) in n forked processes that wait at one gate and go
// together; work's answer is the process's exit code (0: done).
Run runProcesses(int n, const std::function<int(int)>& work);

// The tables of the data folder built with the cash account 101.0; the
// catalogue is closed again, so no work area crosses a fork.
bool prepareTables(const QString& folder);

// m payments into the cash account 101.0; 0 when every one was posted.
int postTables(int process, int m);

// The books after n postings: every number once, both orders of the
// movements whole, the account's total equal to its movements. Prints what
// disagrees; true when nothing does.
bool booksAgree(int64_t n);

// SQLite's database for the postings in a journal mode ("DELETE" or "WAL"),
// made anew; sync: every commit reaches the disk.
bool prepareSqlite(const QString& file, const char* mode, bool sync);

// m postings as SQLite transactions of three statements each.
int postSqlite(const QString& file, const char* mode, bool sync, int process, int m);

}  // namespace postbench
