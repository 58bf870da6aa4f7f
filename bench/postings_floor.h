// The floors bench_postings measures the postings against: what a posting's
// writes and syncs cost with no table code around them, run by as many
// processes as the postings, sharing their files under one lock.
//
// The fair floor replays a steady posting's writes, as a trace of one shows
// them, on copies of the tables freshly built for the postings: the
// counter's record in place in counters.dbf; the movement's record with the
// end-of-file mark at the end of movim.dbf and the 7 header bytes of date and
// count; in movim.ntx a split's new pages first (at the end of the bag), then
// each order's page that gains an entry (its rightmost leaf, or the page
// above a split), the pages a split takes entries from, each order's header,
// page 0 last, every order a tree whose rightmost leaf fills and splits as
// the bag's header says (maximum items, half page); the account's record in
// place in piacon.dbf. All of it under one write lock on the account's
// record lock byte, then, the lock given up, a data sync of each of the four
// files in that order. The state the writes depend on (the movements
// written, each order's rightmost pages and their fill, the bag's length)
// is shared by the processes in memory, as the headers they stand for are.
//
// The small floor is the first, cheaper one: under a lock on one byte,
// 64 bytes written to each of 4 files (one of them appended to), then the
// same 4 data syncs.
#pragma once

#include <QString>

#include <memory>

namespace postbench {

class FairFloor {
public:
    // Copies the four files out of the tables' folder (just built, no
    // posting yet) into the floor's folder and reads their layout; the
    // shared state is made here, before the processes are forked.
    // Answers null, with the reason on standard error, when it cannot.
    static std::unique_ptr<FairFloor> prepare(const QString& tables, const QString& floor);
    ~FairFloor();

    // One process of the floor: m postings' writes and syncs; 0 when done.
    int work(int process, int m) const;

    struct Shared;

private:
    FairFloor() = default;
    QString m_folder;
    Shared* m_shared = nullptr;  // MAP_SHARED, unmapped by the destructor
};

bool prepareSmallFloor(const QString& folder);
int smallFloorWork(const QString& folder, int process, int m);

}  // namespace postbench
