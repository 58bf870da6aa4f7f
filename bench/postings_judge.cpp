/*
 * Measures durable postings against the two floors, the processor time of a posting against SQLite
 * WAL's, and a posting's system calls, then prints each goal as met or not. In each round,
 * measureRound runs for each process count (1, 4 and 8) in its own subfolder, which is built fresh
 * and removed after the round; measureCpu then runs in another subfolder. Every figure lands in
 * one Figures, one value a round, and judge reads the medians from there. Durable commits are on
 * for the rounds, off only inside measureCpu, and restored after it. After all rounds, strace runs
 * this program twice, and the difference between the two runs gives the steady calls of a posting.
 * Any failure exits through runFailed, which leaves its subfolder behind.
 */
#include "postings_judge.h"

#include "bench_stats.h"
#include "postings_floor.h"
#include "postings_work.h"

#include "q7ndbf/source/q7n-dbcatalog.h"

#include "platform/settings.h"

#include <QDir>
#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace postbench {

using benchstats::median;
using benchstats::spread;

namespace {

using Clock = std::chrono::steady_clock;

// Index c in every loop runs over these three counts, and Figures' arrays of 3 follow this order.
const int kCounts[3] = {1, 4, 8};
constexpr double kFloorGoal = 0.75;  // postings / fair floor, at least
constexpr double kCpuGoal = 3.0;     // processor time / SQLite WAL's, at most
constexpr double kSyscallGoal = 50;  // system calls a posting, at most
// With m = 500, measureCpu gets 8 × 500 = 4000 postings in its one process.
constexpr int kCpuPostings = 8;      // processor time: over this many times M postings

// Stops the judge loudly; the folder of the run that failed is left.
[[noreturn]] void runFailed(const QString& sub, const char* what) {
    std::fprintf(stderr, "bench_postings: %s; the folder %s is left as it was\n", what,
                 QFile::encodeName(sub).constData());
    std::exit(1);
}

enum Side { kPostings, kFair, kSmall, kSides };

// Each vector gains one value a round. rate is indexed by the position in kCounts, then by Side.
struct Figures {
    std::vector<double> rate[3][kSides];   // per process count: postings or floor iterations a second
    std::vector<double> ratio[3];          // postings / fair floor of the same round
    std::vector<double> durableCpu[3];     // us of processor time a posting
    std::vector<double> cpu[2], cpuRatio;  // no syncs, one process: tables, SQLite WAL; their ratio
};

// One round with n processes: the postings and both floors, on the tables
// built for the round, each first in turn from round to round.
void measureRound(const QString& sub, int round, int c, int m, Figures& f) {
    // mkpath of the small floor's folder makes sub as well, and prepareTables builds in sub, so
    // sub has to exist first.
    const int n = kCounts[c];
    if (!QDir().mkpath(sub + QStringLiteral("/small")) || !prepareTables(sub))
        runFailed(sub, "the tables could not be built");
    // The fair floor copies the tables here, before any side runs, so its copies are always of
    // unposted tables even in rounds where the postings run first.
    const std::unique_ptr<FairFloor> fair = FairFloor::prepare(sub, sub + QStringLiteral("/fair"));
    if (!fair || !prepareSmallFloor(sub + QStringLiteral("/small"))) runFailed(sub, "the floors could not be made");
    double rate[kSides] = {0, 0, 0};
    for (int k = 0; k < kSides; ++k) {
        // The order of the sides rotates. Round 1 with 1 process runs fair, small, postings; round
        // 2 with 1 process runs small, postings, fair. Each side therefore goes first in turn.
        const int side = (k + round + c) % kSides;
        Run run;
        if (side == kPostings) {
            run = runProcesses(n, [m](int p) { return postTables(p, m); });
            if (!run.ok) runFailed(sub, "a posting process failed");
            // The product is taken in 64 bits. The catalogue that booksAgree opened in this parent
            // is closed before the next fork.
            if (!booksAgree(int64_t(n) * m)) runFailed(sub, "the books disagree after the run");
            Q7NDBS()->close();
            // Processor time is summed over all children and divided over all postings. With 4
            // processes, m = 1000 and 2 s of processor time, that is 2 / 4000 × 1e6 = 500 us.
            f.durableCpu[c].push_back(run.cpuSeconds / (double(n) * m) * 1e6);
        } else if (side == kFair) {
            run = runProcesses(n, [&](int p) { return fair->work(p, m); });
        } else {
            run = runProcesses(n, [&](int p) { return smallFloorWork(sub + QStringLiteral("/small"), p, m); });
        }
        // The postings side has already stopped at its own check, so only a floor can fail here.
        if (!run.ok) runFailed(sub, "a floor process failed");
        // The rate counts the work of all processes against the wall time. With 4 processes, m =
        // 1000 and 2 s, the rate is 2000 a second.
        rate[side] = double(n) * m / run.seconds;
        f.rate[c][side].push_back(rate[side]);
    }
    // The ratio is taken within the round, so both sides share that round's disk and machine
    // state.
    f.ratio[c].push_back(rate[kPostings] / rate[kFair]);
    std::fprintf(stderr, "round %d, %d process(es): %.0f postings/s, fair floor %.0f/s (%.2fx), small floor %.0f/s\n",
                 round, n, rate[kPostings], rate[kFair], f.ratio[c].back(), rate[kSmall]);
}

// Processor time of m postings in one process without syncs, the tables'
// and SQLite WAL's, from the processes' own use (wait4): building the
// tables and the database is not counted; the process's start and end are,
// on both sides, a small part of m postings.
void measureCpu(const QString& sub, int round, int m, Figures& f) {
    // durableCommit is restored at the end. A failure exits the program before that, so the
    // setting is left unrestored only when the process ends anyway.
    platform::settings().durableCommit = false;
    const QString db = sub + QStringLiteral("/postings-wal.sqlite");
    if (!QDir().mkpath(sub) || !prepareTables(sub) || !prepareSqlite(db, "WAL", false))
        runFailed(sub, "the tables or the database could not be built");
    double us[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        // The two sides alternate by round; odd rounds run SQLite first.
        const int side = (k + round) % 2;
        const Run run = side == 0 ? runProcesses(1, [m](int) { return postTables(0, m); })
                                  : runProcesses(1, [&](int) { return postSqlite(db, "WAL", false, 0, m); });
        if (!run.ok) runFailed(sub, "a posting process failed");
        // Only the tables side has books to check.
        if (side == 0 && !booksAgree(m)) runFailed(sub, "the books disagree after the run");
        Q7NDBS()->close();
        // One process and m postings, in microseconds each.
        us[side] = run.cpuSeconds / m * 1e6;
        f.cpu[side].push_back(us[side]);
    }
    // A ratio above 1 means a table posting costs more processor time than a SQLite one.
    f.cpuRatio.push_back(us[0] / us[1]);
    platform::settings().durableCommit = true;
    std::fprintf(stderr, "round %d, processor time: %.0f us a posting, SQLite WAL %.0f us (%.2fx)\n", round, us[0],
                 us[1], f.cpuRatio.back());
}

// The system calls of postings counted by strace -c: name -> calls.
struct Syscalls {
    std::string failure;  // empty when counted
    std::map<std::string, long> calls;
};

Syscalls traceCalls(const std::string& self, const QString& sub, int m) {
    Syscalls s;
    // The summary file lies next to sub, as sub.strace, inside the run's root.
    const std::string out = QFile::encodeName(sub).toStdString() + ".strace";
    const std::string folder = QFile::encodeName(sub).toStdString();
    const std::string count = std::to_string(m);
    // -f follows the forks, -c gives the summary and -U picks its columns (calls, then name). The
    // traced command is this program with the folder, --posting-pass and m.
    const char* argv[] = {"strace",      "-f",        "-c",         "-U",           "calls,name",
                          "-o",          out.c_str(), self.c_str(), folder.c_str(), "--posting-pass",
                          count.c_str(), nullptr};
    // Flushing before fork keeps buffered output from being written a second time by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp("strace", const_cast<char**>(argv));
        // 127 marks an exec that failed; the status check below reports it as strace not being
        // run.
        _exit(127);
    }
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    std::ifstream in(out);
    std::string line;
    // Each summary line is read as a count then a name. Header and rule lines fail the number read
    // and are skipped. The last line lands under "total".
    while (std::getline(in, line)) {
        std::istringstream words(line);
        long calls = 0;
        std::string name;
        if (words >> calls >> name) s.calls[name] = calls;
    }
    // The summary file is removed whatever the outcome.
    std::remove(out.c_str());
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) == 127)
        s.failure = "strace could not be run (scripts/setup-debian.sh installs it)";
    else if (WEXITSTATUS(status) != 0)
        s.failure = "strace or the traced postings failed (see the messages above)";
    else if (!s.calls.count("total"))
        s.failure = "strace's summary could not be read";
    return s;
}

// System calls a posting, steady: the calls of 2m postings less those of m,
// in one process, durable, so that building the tables and the first
// posting's opens cancel out. Answers name -> calls a posting ("total" too).
std::map<std::string, double> countSyscalls(const QString& root, int m, const std::string& self, std::string& failure) {
    std::map<std::string, double> perPosting;
    // The two traces run in separate folders, so each builds its own tables. When the first fails,
    // the second is not run and the first one's failure stands.
    const Syscalls once = traceCalls(self, root + QStringLiteral("/calls-1"), m);
    const Syscalls twice = once.failure.empty() ? traceCalls(self, root + QStringLiteral("/calls-2"), 2 * m) : once;
    for (const char* sub : {"/calls-1", "/calls-2"}) QDir(root + QLatin1String(sub)).removeRecursively();
    failure = twice.failure;
    if (!failure.empty()) return perPosting;
    for (const auto& c : twice.calls) {
        const auto before = once.calls.find(c.first);
        // A name missing from the short run counts from 0. Names found only in the short run are
        // dropped. With m = 100, a total of 6200 for m and 11200 for 2m gives (11200 − 6200) / 100
        // = 50 a posting.
        perPosting[c.first] = double(c.second - (before == once.calls.end() ? 0 : before->second)) / m;
    }
    return perPosting;
}

void printFigures(const Figures& f, int runs, int m, int cpuPostings) {
    std::printf("\nPostings against the fair floor: %d round(s), %d payments a process, durable commits\n", runs, m);
    std::printf("%-9s %28s %28s %28s %22s\n", "processes", "postings/s min/median/max", "fair floor/s min/median/max",
                "small floor/s min/median/max", "postings/fair floor");
    for (int c = 0; c < 3; ++c)
        std::printf("%-9d %28s %28s %28s %22s\n", kCounts[c], spread(f.rate[c][kPostings], "%8.0f/%8.0f/%8.0f").c_str(),
                    spread(f.rate[c][kFair], "%8.0f/%8.0f/%8.0f").c_str(),
                    spread(f.rate[c][kSmall], "%8.0f/%8.0f/%8.0f").c_str(),
                    spread(f.ratio[c], "%5.2f/%5.2f/%5.2f").c_str());
    std::printf("Each round's postings / fair floor (postings and floors measured side by side in the round):\n");
    for (int c = 0; c < 3; ++c) {
        std::printf("  %d process(es):", kCounts[c]);
        for (double r : f.ratio[c]) std::printf(" %.2f", r);
        std::printf("\n");
    }
    std::printf(
        "(fair floor: a steady posting's writes replayed on copies of the new tables under one lock:\n"
        " counters.dbf its record in place; movim.dbf the record and end mark at the end, 7 header bytes;\n"
        " movim.ntx a split's new pages, each order's page that gains, the pages that lose, the order\n"
        " headers, page 0 last; piacon.dbf its record in place; after the unlock the 4 data syncs in\n"
        " that order. Small floor: 64 bytes to each of 4 files under one lock, then the 4 syncs.)\n");
    std::printf("Processor time of a durable posting (wait4 of the posting processes), us: ");
    for (int c = 0; c < 3; ++c)
        std::printf("%s%d: %s", c ? ", " : "", kCounts[c], spread(f.durableCpu[c], "%.0f/%.0f/%.0f").c_str());
    std::printf(
        "\n\nProcessor time a posting, one process, %d postings, no syncs (wait4 of the posting process;"
        " building the tables and the database not counted), us min/median/max:\n",
        cpuPostings);
    std::printf("  tables %s, SQLite WAL %s; tables / SQLite WAL by round: %s\n",
                spread(f.cpu[0], "%.0f/%.0f/%.0f").c_str(), spread(f.cpu[1], "%.0f/%.0f/%.0f").c_str(),
                spread(f.cpuRatio, "%.2f/%.2f/%.2f").c_str());
}

}  // namespace

int postingPass(const QString& folder, int m) {
    // Set before building so that the traced postings commit durably, as the rounds do.
    platform::settings().durableCommit = true;
    if (!QDir().mkpath(folder) || !prepareTables(folder)) {
        std::fprintf(stderr, "bench_postings: cannot build the tables in %s\n", QFile::encodeName(folder).constData());
        return 1;
    }
    return postTables(0, m);
}

int judge(const QString& folder, int runs, int m, const std::string& self) {
    using benchstats::verdictWord;
    // mkdtemp fills in the Xs in place, so each judge run has its own root.
    QByteArray tmpl = QFile::encodeName(folder + QStringLiteral("/judge-XXXXXX"));
    if (!mkdtemp(tmpl.data())) {
        std::fprintf(stderr, "bench_postings: cannot make a subfolder in %s\n", QFile::encodeName(folder).constData());
        return 1;
    }
    const QString root = QFile::decodeName(tmpl);
    platform::settings().durableCommit = true;
    Figures f;
    const auto start = Clock::now();
    for (int round = 1; round <= runs; ++round) {
        for (int c = 0; c < 3; ++c) {
            // For example r2-p4 is round 2 with 4 processes.
            const QString sub = root + QStringLiteral("/r%1-p%2").arg(round).arg(kCounts[c]);
            measureRound(sub, round, c, m, f);
            // Removal comes only after a round succeeds; a failed round has already exited.
            QDir(sub).removeRecursively();
        }
        const QString sub = root + QStringLiteral("/r%1-cpu").arg(round);
        measureCpu(sub, round, kCpuPostings * m, f);
        QDir(sub).removeRecursively();
    }
    std::string failure;
    const std::map<std::string, double> calls = countSyscalls(root, m, self, failure);
    // rmdir removes root only if it is empty; anything left inside keeps it.
    QDir().rmdir(root);

    printFigures(f, runs, m, kCpuPostings * m);
    std::printf(
        "\nSystem calls a posting, one process, durable (strace -f -c: the calls of %d postings less those"
        " of %d, over %d):\n",
        2 * m, m, m);
    if (!failure.empty()) {
        std::printf("  not counted: %s\n", failure.c_str());
    } else {
        std::vector<std::pair<double, std::string>> byCall;
        for (const auto& c : calls)
            if (c.first != "total" && c.second >= 0.05) byCall.emplace_back(c.second, c.first);
        std::sort(byCall.rbegin(), byCall.rend());
        // With no failure, twice.calls held "total", so perPosting has it too.
        std::printf("  %.1f:", calls.at("total"));
        for (const auto& c : byCall) std::printf(" %s %.1f", c.second.c_str(), c.first);
        std::printf("\n");
    }

    std::printf("\nGoals (on the medians of the rounds):\n");
    for (int c = 0; c < 3; ++c) {
        // This is the median of each round's own ratio, not the ratio of the two medians.
        const double ratio = median(f.ratio[c]);
        std::printf(
            "  %d process(es): postings >= %.2fx the fair floor: %-9s (median of the rounds' ratios %.2fx;"
            " medians %.0f/s vs %.0f/s)\n",
            kCounts[c], kFloorGoal, verdictWord(ratio >= kFloorGoal, runs), ratio, median(f.rate[c][kPostings]),
            median(f.rate[c][kFair]));
    }
    const double cpu = median(f.cpuRatio);
    std::printf(
        "  processor time a posting <= %.0fx SQLite WAL's: %-9s (median of the rounds' ratios %.2fx;"
        " medians %.0f us vs %.0f us)\n",
        kCpuGoal, verdictWord(cpu <= kCpuGoal, runs), cpu, median(f.cpu[0]), median(f.cpu[1]));
    if (failure.empty())
        std::printf("  system calls a posting <= %.0f: %-9s (%.1f)\n", kSyscallGoal,
                    calls.at("total") <= kSyscallGoal ? "met" : "NOT MET", calls.at("total"));
    else
        std::printf("  system calls a posting <= %.0f: not judged (not counted)\n", kSyscallGoal);
    benchstats::printRoundsNote(runs);
    std::printf("(judged in %.0f s)\n", std::chrono::duration<double>(Clock::now() - start).count());
    // The answer is 0 whether or not the goals are met; the verdicts are only printed.
    return 0;
}

}  // namespace postbench
