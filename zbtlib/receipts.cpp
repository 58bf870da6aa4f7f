// Receipts from students, pay-outs of collections and split receipts: each a
// run of postings combined with the collections and shares.
#include "zbtlib/zbtops.h"

#include "zbtlib/ledger.h"
#include "zbtlib/zbtops-support.h"

#include "models/piacon.h"
#include "models/raccolta.h"
#include "models/ripardet.h"
#include "q7ndbf/source/q7n-dbcatalog.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

using platform::Decimal;
using platform::Number;
using platform::Value;
using namespace zbtops;
using namespace zbtrc;

namespace {

// A student code given as a value: a whole number that fits an int, else 0
// (which the posting refuses).
int studentCode(const Value& v) {
    if (!v.isNumber()) return 0;
    const Number n = v.toNumber();
    if (!n.isInteger()) return 0;
    const int64_t code = n.toInt64();
    if (code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(code);
}

// The codes of one student or of a list of them, in order.
std::vector<int> studentCodes(const Value& xStudents) {
    std::vector<int> codes;
    if (const platform::Array* list = xStudents.isList() ? xStudents.listPtr() : nullptr) {
        for (const Value& v : *list) codes.push_back(studentCode(v));
    } else {
        codes.push_back(studentCode(xStudents));
    }
    return codes;
}

// The total split into `count` shares of whole cents that add up to it
// exactly: the total divided by the count, cut toward zero to the cent,
// and one cent more (less, for a negative total) for the first students
// until the remainder is used up. Nothing when the total has no cents form.
std::optional<std::vector<Decimal>> splitInCents(const Number& total, size_t count) {
    const std::optional<Decimal> rounded = cents(total);
    const std::optional<Decimal> inCents = rounded ? rounded->withScale(2) : std::nullopt;
    if (!inCents) return std::nullopt;
    std::vector<Decimal> shares;
    if (count == 0) return shares;
    const int64_t all = inCents->mantissa();
    const int64_t n = static_cast<int64_t>(count);
    const int64_t each = all / n;
    const int64_t rest = all % n;  // same sign as the total
    const int64_t step = rest < 0 ? -1 : 1;
    for (int64_t i = 0; i < n; ++i) shares.push_back(Decimal::fromParts(each + (i < std::llabs(rest) ? step : 0), 2));
    return shares;
}

// One student's receipt: INSMOV's two legs, then the payment on the share.
// Everything is taken before the first leg is written, all or none, the
// share first; a share that is not there (or no such collection) is said
// after the legs, as in turn.
int receiveFrom(int cash, const Number& nImp, int code, const QString& label, std::optional<int> nRaccolta) {
    return durably("INSMOV", [&] {
        QString name;
        if (const int rc = payingStudent(cash, code, name)) return rc;
        // Its tables open before any lock is held.
        std::optional<SharePayment> share;
        if (nRaccolta) share.emplace(*nRaccolta, code).open();
        Ledger ledger(paymentLegs(cash, nImp, code, label, name));
        if (const int rc = ledger.check()) return rc;
        if (!ledger.anyToWrite()) return ledger.write();
        // The share first, with the legs' locks: a share that is not there
        // holds nothing and is said after the legs.
        int shareCode = kOk;
        const LockStep shareStep{[&](double seconds, bool& refused) {
                                     shareCode = share->take(seconds);
                                     if (!share->refused(shareCode)) return kOk;
                                     refused = shareCode == sharePayment::kNoShare;
                                     return shareCode;
                                 },
                                 [&] { share->release(); }};
        if (const int rc = ledger.take(share ? &shareStep : nullptr)) return rc;
        if (const int rc = ledger.write()) return rc;
        return shareCode || !share ? shareCode : share->write(QStringLiteral("S"), nImp);
    });
}

int receive(const Value& xStudents, const Number& nImp, std::optional<int> nCassa, std::optional<int> nRaccolta) {
    QString label = nCassa ? QStringLiteral("Cassa ") + digits(*nCassa) : QStringLiteral("C.Gen.");
    const int cash = nCassa.value_or(kGeneralCash);
    if (nRaccolta) label = QStringLiteral("Racc ") + digits(*nRaccolta);
    for (const int code : studentCodes(xStudents))
        if (const int rc = receiveFrom(cash, nImp, code, label, nRaccolta)) return rc;
    return kOk;
}

// The pay-out's legs: each student's charge, then the supplier credited and
// paid from the general cash (PAGOFATTURA: one group). The total is the sum
// of the amounts as posted (in cents), so the supplier's and the cash
// postings match the students' to the cent; a sum that does not fit ends the
// run after the student that passes it (`summed` false).
std::vector<Leg> payOutLegs(const QString& cDescr, int nFornitore, int nMastro,
                            const std::vector<std::pair<int, Number>>& aShares, bool& summed) {
    std::vector<Leg> legs;
    Decimal total;
    summed = true;
    for (const auto& [student, amount] : aShares) {
        legs.push_back({nMastro, student, amount, kDebit, cDescr, static_cast<int>(legs.size())});
        const std::optional<Decimal> posted = cents(amount);
        const std::optional<Decimal> sum = posted ? total.add(*posted) : std::nullopt;
        if (!sum) {
            summed = false;
            return legs;
        }
        total = *sum;
    }
    const int group = static_cast<int>(legs.size());
    legs.push_back({nFornitore, 0, total, kCredit, cDescr, group});
    for (Leg& leg : billLegs(nFornitore, 0, kGeneralCash, 0, total, QStringLiteral("??"), group + 1))
        legs.push_back(std::move(leg));
    return legs;
}

using Shares = std::vector<std::pair<int, Number>>;

bool sameShares(const Shares& a, const Shares& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || a[i].second.compare(b[i].second) != 0) return false;
    return true;
}

// Rounds of a pay-out of the stored shares that found them changed under the
// collection's lock before it answers a refusal.
constexpr int kShareRounds = 3;

// `given`: the shares to charge; without, the shares stored, read again
// once the collection is locked (a change made meanwhile is charged).
int payOutCollection(int nRaccolta, const QString& cDescr, int nFlag, int nFornitore, int nMastro,
                     const Shares* given) {
    if (nRaccolta == 0 || nFlag == 0 || nMastro == 0) return payOut::kMissingArgument;
    // Every table opens before anything is locked.
    auto collections = RACCOLTAMD(Q7NDBS());
    collections->open();  // not open: lockCollection answers 603
    std::shared_ptr<ripardet_md> stored;
    if (!given) {
        stored = RIPARDETMD(Q7NDBS());
        if (!openNoted(*stored)) return payOut::kNotOpen;
    }
    for (int round = 1;; ++round) {
        const Shares aShares = given ? *given : storedShares(*stored, nRaccolta);
        bool summed = true;
        Ledger ledger(payOutLegs(cDescr, nFornitore, nMastro, aShares, summed));
        if (const int rc = ledger.check()) return rc;
        // The collection first, locked as CHIUDIRACCOLTA locks it, with
        // every posting's locks; paid already (by another copy a moment
        // ago), it is not paid again.
        const LockStep collection = collectionLockStep(*collections, nRaccolta);
        if (const int rc = ledger.take(&collection)) return rc;
        if (collectionPaid(*collections)) return payOut::kAlreadyPaid;
        if (!given && !sameShares(aShares, storedShares(*stored, nRaccolta))) {
            // Changed meanwhile: taken again with the shares as they are now.
            collections->unLock();
            if (round < kShareRounds) continue;
            return closeCollection::kNotLocked;
        }
        // Closed first; it stays closed whatever fails after it.
        if (const int closed = closeLockedCollection(*collections)) return closed;
        if (collections->findCode(nRaccolta).notExists()) return payOut::kNoCollection;
        if (const int rc = ledger.write()) return rc;
        return summed ? kOk : posting::kNotWritten;
    }
}

// The notice of a student's posting that failed with the code (i from 0).
QString failedStudent(int rc, size_t i, int nMastro, int student) {
    return QStringLiteral("Errore=") + digits(rc) + QStringLiteral("i=") + digits(int64_t(i + 1)) +
           QStringLiteral("MC=") + digits(nMastro) + QStringLiteral(" alunno=") + digits(student);
}

// Adds the students' accounts nMastro.<code> that are missing (description
// label-name, type "E"), all under one hold of the chart's append lock.
// Nothing, or the position of the first student whose account could not be
// added (the chart not open, its append lock held elsewhere past the delay,
// the row not written); the accounts added before it stay. A mastro or code
// that no chart row can have adds nothing here: the posting answers for it.
std::optional<size_t> addMissingAccounts(int nMastro, const QString& label,
                                         const std::vector<std::pair<int, QString>>& aStudents) {
    std::vector<size_t> missing;
    for (size_t i = 0; i < aStudents.size(); ++i)
        if (nMastro != 0 && piacon_md::validCode(nMastro, aStudents[i].first)) missing.push_back(i);
    if (missing.empty()) return std::nullopt;
    auto chart = PIACONMD(Q7NDBS());
    if (!openNoted(*chart)) return missing.front();
    missing.erase(std::remove_if(missing.begin(), missing.end(),
                                 [&](size_t i) { return chart->findCode(nMastro, aStudents[i].first).exists(); }),
                  missing.end());
    if (missing.empty()) return std::nullopt;
    const models::AppendLockGuard guard(*chart);
    if (!guard.held()) return missing.front();
    for (const size_t i : missing) {
        const auto& [student, name] = aStudents[i];
        if (chart->findCode(nMastro, student).exists()) continue;  // added meanwhile
        if (!chart->appendAccount(nMastro, student, label + QLatin1Char('-') + name, QStringLiteral("E"))) {
            noteNotWritten(*chart, Q7NLASTERROR(), q7n::lastOsError());
            return i;
        }
    }
    return std::nullopt;
}

bool splitReceipt(int nFornitore, const QString& cNome, int nMastro, const QString& cEtichetta, const Number& nTotale,
                  const QString& cDescr, const std::vector<std::pair<int, QString>>& aStudents) {
    // A total with no cents form cannot be split or posted: nothing is written.
    const std::optional<std::vector<Decimal>> shares = splitInCents(nTotale, aStudents.size());
    if (!shares) return false;
    const Decimal total = *cents(nTotale);

    // The students' accounts that are missing are added first; one that
    // cannot be added refuses the receipt before any posting.
    if (const std::optional<size_t> refused = addMissingAccounts(nMastro, cEtichetta, aStudents)) {
        notice(failedStudent(addPiacon::kNotWritten, *refused, nMastro, aStudents[*refused].first) +
               QStringLiteral(": nothing was posted"));
        return false;
    }

    // Then every posting, each on its own: one that fails its checks is
    // said and left out, the others are made. All are taken first.
    std::vector<Leg> legs;
    const QString studentDescr = cDescr.trimmed() + QStringLiteral(" da ") + cNome.trimmed();
    for (size_t i = 0; i < aStudents.size(); ++i)
        legs.push_back({nMastro, aStudents[i].first, (*shares)[i], kDebit, studentDescr, static_cast<int>(i)});
    const QString pag = QStringLiteral("Pag. ");
    const int n = static_cast<int>(aStudents.size());
    legs.push_back({nFornitore, 0, total, kCredit, cDescr, n});
    legs.push_back(
        {nFornitore, 0, total, kDebit, pag + cNome + QStringLiteral(" (") + cEtichetta + QLatin1Char(')'), n + 1});
    legs.push_back({kGeneralCash, 0, total, kCredit,
                    pag + cDescr + QStringLiteral(" a ") + cNome + QStringLiteral(" per ") + cDescr.trimmed(), n + 2});
    Ledger ledger(std::move(legs), Ledger::OnFailure::Skip);
    if (ledger.take()) return false;
    ledger.write();

    bool allPosted = true;
    for (size_t i = 0; i < aStudents.size() + 3; ++i) {
        const int rc = ledger.code(i);
        if (rc == 0) continue;
        allPosted = false;
        if (i < aStudents.size()) notice(failedStudent(rc, i, nMastro, aStudents[i].first));
    }
    return allPosted;
}

}  // namespace

// Each of the three runs in one sync batch: one sync, and at most one
// refused sync raised, for the whole run (zbtops::durably).

int RICEVUTOSOLDI(const Value& xStudents, const Number& nImp, std::optional<int> nCassa, std::optional<int> nRaccolta) {
    return durably("RICEVUTOSOLDI", [&] { return receive(xStudents, nImp, nCassa, nRaccolta); });
}

int PAGORACCOLTA(int nRaccolta, const QString& cDescr, int nFlag, int nFornitore, int nMastro,
                 const std::vector<std::pair<int, Number>>& aShares) {
    return durably("PAGORACCOLTA",
                   [&] { return payOutCollection(nRaccolta, cDescr, nFlag, nFornitore, nMastro, &aShares); });
}

int zbtops::payOutStoredShares(int nRaccolta, const QString& cDescr, int nFornitore, int nMastro) {
    return durably("PAGORACCOLTA",
                   [&] { return payOutCollection(nRaccolta, cDescr, 1, nFornitore, nMastro, nullptr); });
}

bool REGISTROPAGOSCONTRINO(int nFornitore, const QString& cNome, int nMastro, const QString& cEtichetta,
                           const Number& nTotale, const QString& cDescr,
                           const std::vector<std::pair<int, QString>>& aStudents, const Value& /*unused*/) {
    return durablyLogical("REGISTROPAGOSCONTRINO", [&] {
        return splitReceipt(nFornitore, cNome, nMastro, cEtichetta, nTotale, cDescr, aStudents);
    });
}
