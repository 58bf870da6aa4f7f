// A run of postings that takes everything it will write before it writes its
// first record: the chart, the movements and the counters open, the accounts
// locked (each once, in the order of their codes), the movement counter and
// the movements' append lock held. They are taken all or none
// (takeAllOrNothing): no run waits for one while it holds another, and the
// whole waits at most one lock delay. A refusal of any of them is answered
// with its code and nothing written or held. A caller that also needs a
// share or a collection gives it to take(), which takes it first, with the
// rest.
//
// The legs are checked first, in order, as INSERISCIMOVIMENTO checks one:
// 801 no mastro, 804 the chart or the movements do not open, 802 no such
// account, 804 an amount or text the movement cannot hold, and, under the
// locks, 502 a total that would not fit. Legs come in groups (the two legs
// of a payment are one): a group that fails a check ends the run there; the
// groups before it are written and its code is the answer, as when each was
// posted in turn; or, for a run that goes on past its failures, only that
// group is left out. A write that fails once the first is made (a full
// disk) answers its code; what was written stays.
#pragma once

#include "zbtlib/zbtops-support.h"

#include "platform/decimal.h"
#include "platform/number.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class counters_md;
class movim_md;
class piacon_md;

namespace zbtops {

// One posting: nImp on mc.ss on the side (as given), described.
struct Leg {
    int mc;
    int ss;
    platform::Number imp;
    QString side;
    QString descr;
    int group = 0;  // legs of one group are written all or none
};

// The two legs of a student's payment into the cash account nCassa.0 (INSMOV),
// name being the student's as the descriptions give it.
std::vector<Leg> paymentLegs(int nCassa, const platform::Number& nImp, int nStudent, const QString& cDescr,
                             const QString& name);
// The two legs of a bill paid from a cash account (PAGOFATTURADACASSA).
std::vector<Leg> billLegs(int nMc, int nSs, int nCassaMc, int nCassaSs, const platform::Number& nImp,
                          const QString& cDescr, int group = 0);

// 901 a code is 0, 903 the students table does not open, 902 no such
// student (INSMOV's checks); else 0 with the student's name as the
// payment's descriptions give it.
int payingStudent(int nCassa, int nStudent, QString& name);

class Ledger {
public:
    // What a group that fails its checks (or its write) does to the run.
    enum class OnFailure { Stop, Skip };
    explicit Ledger(std::vector<Leg> legs, OnFailure onFailure = OnFailure::Stop);
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    // Opens the tables and checks the legs, taking nothing: 0, or 804 when
    // a table does not open. A caller opens its own tables before this.
    int check();
    // Checks the legs (unless checked) and takes the caller's lock (first,
    // when given) with what the groups before the first failing one write,
    // all or none. 0, or the code of a refusal (nothing is written or held
    // then); going on past failures, a refusal is every leg's code, and 0.
    int take(const LockStep* first = nullptr);
    // Whether a leg passed its checks and is to be written.
    bool anyToWrite() const;
    // Writes those groups; answers the failing group's code, 0 when all
    // were written, or the code of a write that failed. Skipping: writes
    // every group that passed, and answers 0.
    int write();
    // The code the run answers once the groups before the failing one are
    // written; 0 when every leg passed its checks.
    int failing() const { return m_endCode; }
    // After write(): the code of the leg, 0 when it was written.
    int code(size_t leg) const { return m_codes[leg]; }

private:
    int checkLegs();
    int takeLocks(const LockStep* first);
    std::vector<LockStep> lockSteps();
    int writeLeg(size_t i);
    void fail(size_t leg, int code);
    bool toWrite(size_t leg) const { return leg < m_end && m_codes[leg] == 0; }
    void checkTotals();
    bool onAccount(const Leg& leg);

    struct Planned {
        platform::Decimal amount;
        bool credit = false;
    };
    std::vector<Leg> m_legs;
    OnFailure m_onFailure;
    std::vector<Planned> m_planned;
    std::vector<int> m_codes;
    bool m_checked = false;
    int m_checkCode = 0;
    size_t m_end = 0;   // the legs before it are written
    int m_endCode = 0;  // the answer once they are
    std::shared_ptr<piacon_md> m_chart;
    std::map<std::pair<int, int>, int64_t> m_accountRecords;  // the accounts locked
    std::shared_ptr<movim_md> m_movim;
    std::shared_ptr<counters_md> m_counters;
    std::unique_ptr<HeldCounter> m_number;
    std::unique_ptr<models::AppendLockGuard> m_append;
};

// Takes the legs and writes them (Ledger): a posting operation's work.
int postAll(std::vector<Leg> legs);

}  // namespace zbtops
