// Students and the chart of accounts.
#include "zbtlib/zbtops.h"

#include "zbtlib/zbtops-support.h"

#include "models/alunni.h"
#include "models/counters.h"
#include "models/piacon.h"
#include "models/table-class.h"
#include "q7ndbf/source/q7n-dbcatalog.h"

#include <functional>
#include <limits>
#include <memory>

using platform::Decimal;
using platform::Number;
using platform::Value;
using namespace zbtops;
using namespace zbtrc;

namespace {

const QString kDefaultType = QStringLiteral("P");

const QString kAutomaticMastro = QStringLiteral("automatizzato");

// A new chart row in the buffer.
void fillRow(piacon_md& chart, int64_t mc, int64_t ss, const QString& descr, const QString& pe, const Decimal& dare,
             const Decimal& avere) {
    chart.blank();
    set(chart, "mc", Value(static_cast<long long>(mc)));
    set(chart, "ss", Value(static_cast<long long>(ss)));
    set(chart, "descr", descr);
    set(chart, "pe", pe);
    set(chart, "dare", Value(dare));
    set(chart, "avere", Value(avere));
}

// Adds the row mc.ss unless it is there. The look-up is trusted only while
// the chart's append lock is held; without it a missing row is not written.
int addRowIfMissing(piacon_md& chart, bool appendLockHeld, int64_t mc, int64_t ss, const QString& descr,
                    const QString& pe, const Decimal& dare, const Decimal& avere, int failCode) {
    if (chart.findCode(mc, ss).exists()) return kOk;
    if (!appendLockHeld) return failCode;
    fillRow(chart, mc, ss, descr, pe, dare, avere);
    return writeRecord(chart) ? kOk : failCode;
}

// The description of a student's account: the names as stored, each its
// field's full width, trailing blanks kept.
QString studentAccountDescription(alunni_md& students) {
    return get(students, "cognome").toText() + QLatin1Char(' ') + get(students, "nome").toText();
}

// ADDPIACON's rows in an open chart, under its append lock (held or not).
int addAccountRows(piacon_md& chart, bool appendLockHeld, int64_t mc, int nSs, const QString& cDescr, const QString& pe,
                   const Number& nDare, const Number& nAvere) {
    if (nSs != 0) {
        const int rc = addRowIfMissing(chart, appendLockHeld, mc, 0, kAutomaticMastro, pe, Decimal(), Decimal(),
                                       addPiacon::kMastroNotWritten);
        if (rc) return rc;
    }
    if (chart.findCode(mc, nSs).exists()) return kOk;
    const std::optional<Decimal> dare = cents(nDare);
    const std::optional<Decimal> avere = cents(nAvere);
    if (!dare || !avere) return addPiacon::kNotWritten;
    return addRowIfMissing(chart, appendLockHeld, mc, nSs, cDescr, pe, *dare, *avere, addPiacon::kNotWritten);
}

int addStudent(const QString& cCognome, const QString& cNome, const QString& cMF) {
    if (cCognome.trimmed().isEmpty() || cNome.trimmed().isEmpty()) return addAlunno::kBlankName;
    // Everything the student and his account need is taken before the
    // number is written: a refusal leaves nothing written, no number used.
    auto students = ALUNNIMD(Q7NDBS());
    const bool studentsOpen = students->open();
    // The record must be storable before a number is issued for it.
    if (studentsOpen && (!textFits(*students, "cognome", cCognome) || !textFits(*students, "nome", cNome) ||
                         !textFits(*students, "mf", cMF)))
        return addAlunno::kNotWritten;
    const std::shared_ptr<counters_md> counters = openCounters();
    if (!counters) return addAlunno::kNoCode;
    auto chart = PIACONMD(Q7NDBS());
    if (!chart->open()) return addPiacon::kNotWritten;
    // Lock order: the chart's append lock, the counter, the students' append
    // lock; all or none.
    const int chartRefused =
        chart->findCode(kStudentMastro, 0).exists() ? addPiacon::kNotWritten : addPiacon::kMastroNotWritten;
    std::unique_ptr<models::AppendLockGuard> accounts;
    std::unique_ptr<HeldCounter> counter;
    std::unique_ptr<models::AppendLockGuard> append;
    std::vector<LockStep> steps{appendLockStep(accounts, *chart, chartRefused),
                                counterStep(counter, *counters, QStringLiteral("IDALUNNO"), addAlunno::kNoCode)};
    if (!studentsOpen) steps.push_back({[](double, bool&) { return addAlunno::kNotWritten; }, [] {}});
    steps.push_back(appendLockStep(append, *students, addAlunno::kNotWritten));
    if (const int rc = takeAllOrNothing(steps, delaySeconds(*chart))) return rc;

    std::optional<int64_t> seq;
    durablyLogical("GETCOUNTER", [&] { return (seq = counter->issue(true)).has_value(); });
    if (!seq) return addAlunno::kNoCode;
    students->blank();
    set(*students, "seq", Value(static_cast<long long>(*seq)));
    set(*students, "cognome", cCognome);
    set(*students, "nome", cNome);
    set(*students, "mf", cMF);
    if (!writeRecord(*students)) return addAlunno::kNotWritten;
    const QString descr = studentAccountDescription(*students);
    const int64_t code = get(*students, "seq").toInt();
    return durably("ADDPIACON", [&] {
        // As ADDPIACON(200, code, ...) answers: a code the chart cannot hold is 301.
        if (code <= 0 || code > std::numeric_limits<int>::max()) return addPiacon::kBadCode;
        return addAccountRows(*chart, true, kStudentMastro, static_cast<int>(code), descr, kDefaultType, Number(0),
                              Number(0));
    });
}

int addAccount(const Value& nMc, int nSs, const QString& cDescr, const std::optional<QString>& cPe, const Number& nDare,
               const Number& nAvere) {
    if (!nMc.isNumber() || !nMc.toNumber().isInteger() || nMc.toNumber().compare(Number(0)) <= 0 || nSs < 0)
        return addPiacon::kBadCode;
    auto chart = PIACONMD(Q7NDBS());
    if (!chart->open()) return addPiacon::kNotWritten;
    // Rows that are there stay there: nothing to wait for.
    const int64_t mc = nMc.toInt();
    if ((nSs == 0 || chart->findCode(mc, 0).exists()) && chart->findCode(mc, nSs).exists()) return kOk;
    // Look-up and append under one hold of the append lock, so that two
    // processes cannot add the same row.
    const models::AppendLockGuard guard(*chart);
    return addAccountRows(*chart, guard.held(), nMc.toInt(), nSs, cDescr, cPe.value_or(kDefaultType), nDare, nAvere);
}

}  // namespace

// Each operation answers what it wrote once it is on the disk; a refused
// sync is raised, not answered (zbtops::durably).
int ADDALUNNO(const QString& cCognome, const QString& cNome, const QString& cMF) {
    return durably("ADDALUNNO", [&] { return addStudent(cCognome, cNome, cMF); });
}

int ADDPIACON(const Value& nMc, int nSs, const QString& cDescr, const std::optional<QString>& cPe, const Number& nDare,
              const Number& nAvere) {
    return durably("ADDPIACON", [&] { return addAccount(nMc, nSs, cDescr, cPe, nDare, nAvere); });
}

bool ADDPIACONSUB(const Value& nMc, const Value& /*unused*/, const QString& cDescr, const std::optional<QString>& cPe,
                  const std::vector<std::pair<int, QString>>& aSub) {
    return durablyLogical("ADDPIACONSUB", [&] {
        ADDPIACON(nMc, 0, cDescr, cPe);
        const QString trimmed = cDescr.trimmed();
        const QString prefix = trimmed.isEmpty() ? QString() : trimmed + QLatin1Char('-');
        for (const auto& [ss, descr] : aSub) ADDPIACON(nMc, ss, prefix + descr, cPe);
        return true;
    });
}

namespace {

int addMastroRows(int nMc, const QString& cDescr, const std::optional<QString>& cPe,
                  const std::vector<std::pair<int, QString>>& aSub) {
    if (nMc <= 0) return addPiacon::kBadCode;
    auto chart = PIACONMD(Q7NDBS());
    if (!openNoted(*chart)) return addPiacon::kNotWritten;
    const models::AppendLockGuard guard(*chart);
    if (!guard.held()) return addPiacon::kMastroNotWritten;
    if (chart->findCode(nMc, 0).exists()) return addPiacon::kExists;
    const QString pe = cPe.value_or(kDefaultType);
    if (const int rc = addRowIfMissing(*chart, true, nMc, 0, cDescr, pe, Decimal(), Decimal(),
                                       addPiacon::kMastroNotWritten))
        return rc;
    const QString trimmed = cDescr.trimmed();
    const QString prefix = trimmed.isEmpty() ? QString() : trimmed + QLatin1Char('-');
    for (const auto& [ss, descr] : aSub)
        if (const int rc = addRowIfMissing(*chart, true, nMc, ss, prefix + descr, pe, Decimal(), Decimal(),
                                           addPiacon::kNotWritten))
            return rc;
    return kOk;
}

}  // namespace

int zbtops::addMastro(int nMc, const QString& cDescr, const std::optional<QString>& cPe,
                      const std::vector<std::pair<int, QString>>& aSub) {
    return durably("ADDPIACONSUB", [&] { return addMastroRows(nMc, cDescr, cPe, aSub); });
}

namespace {

// Calls `found` with each live student of the open students table (the
// buffer read) whose account the open chart lacks, until it answers false.
void forEachStudentWithoutAccount(alunni_md& students, piacon_md& chart, const std::function<bool(int64_t)>& found) {
    students.ordSetFocus(Value(QStringLiteral("byCode")));
    for (students.dbGoTop(); !students.eof(); students.dbSkip(1)) {
        students.read();
        const int64_t code = get(students, "seq").toInt();
        if (code <= 0 || chart.findCode(kStudentMastro, code).exists()) continue;
        if (!found(code)) return;
    }
}

}  // namespace

std::vector<zbtops::MissingAccount> zbtops::studentsWithoutAccount(alunni_md& students, piacon_md& chart) {
    std::vector<MissingAccount> found;
    forEachStudentWithoutAccount(students, chart, [&](int64_t code) {
        found.push_back({code, students.nomeCognome(), false, QString()});
        return true;
    });
    return found;
}

std::vector<zbtops::MissingAccount> zbtops::makeMissingStudentAccounts(alunni_md& students, piacon_md& chart) {
    std::vector<MissingAccount> found;
    forEachStudentWithoutAccount(students, chart, [&](int64_t code) {
        MissingAccount missing{code, students.nomeCognome(), false, QString()};
        // As ADDALUNNO makes it: the mastro row when missing, then the account.
        bool made = true;
        if (chart.findCode(kStudentMastro, 0).notExists()) {
            fillRow(chart, kStudentMastro, 0, kAutomaticMastro, kDefaultType, Decimal(), Decimal());
            made = chart.write(true);
        }
        if (made) {
            fillRow(chart, kStudentMastro, code, studentAccountDescription(students), kDefaultType, Decimal(),
                    Decimal());
            made = chart.write(true);
        }
        missing.made = made;
        if (!made) missing.why = Q7NLASTERROR();
        found.push_back(std::move(missing));
        return true;
    });
    return found;
}
