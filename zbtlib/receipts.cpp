// Receipts from students, pay-outs of collections and split receipts: each a
// run of postings combined with the collections and shares.
#include "zbtlib/zbtops.h"

#include "zbtlib/zbtops-support.h"

#include "models/piacon.h"
#include "models/raccolta.h"
#include "q7ndbf/source/q7n-dbcatalog.h"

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

int receive(const Value& xStudents, const Number& nImp, std::optional<int> nCassa, std::optional<int> nRaccolta) {
    QString label = nCassa ? QStringLiteral("Cassa ") + digits(*nCassa) : QStringLiteral("C.Gen.");
    const int cash = nCassa.value_or(kGeneralCash);
    if (nRaccolta) label = QStringLiteral("Racc ") + digits(*nRaccolta);
    for (const int code : studentCodes(xStudents)) {
        if (const int rc = INSMOV(cash, nImp, code, label)) return rc;
        if (nRaccolta)
            if (const int rc = PAGATORACCOLTA(*nRaccolta, code, QStringLiteral("S"), nImp)) return rc;
    }
    return kOk;
}

int payOutCollection(int nRaccolta, const QString& cDescr, int nFlag, int nFornitore, int nMastro,
                     const std::vector<std::pair<int, Number>>& aShares) {
    if (nRaccolta == 0 || nFlag == 0 || nMastro == 0) return payOut::kMissingArgument;
    if (const int rc = CHIUDIRACCOLTA(nRaccolta)) return rc;
    {
        auto collections = RACCOLTAMD(Q7NDBS());
        if (!collections->open()) return payOut::kNotOpen;
        if (collections->findCode(nRaccolta).notExists()) return payOut::kNoCollection;
    }
    // The total is the sum of the amounts as posted (in cents), so the
    // supplier's and the cash postings match the students' to the cent.
    Decimal total;
    for (const auto& [student, amount] : aShares) {
        const std::optional<Decimal> posted = cents(amount);
        if (const int rc = INSERISCIMOVIMENTO(nMastro, student, amount, kDebit, cDescr)) return rc;
        const std::optional<Decimal> sum = posted ? total.add(*posted) : std::nullopt;
        if (!sum) return posting::kNotWritten;
        total = *sum;
    }
    if (const int rc = INSERISCIMOVIMENTO(nFornitore, 0, total, kCredit, cDescr)) return rc;
    return PAGOFATTURA(nFornitore, 0, total, QStringLiteral("??"));
}

bool splitReceipt(int nFornitore, const QString& cNome, int nMastro, const QString& cEtichetta, const Number& nTotale,
                  const QString& cDescr, const std::vector<std::pair<int, QString>>& aStudents) {
    // A total with no cents form cannot be split or posted: nothing is written.
    const std::optional<std::vector<Decimal>> shares = splitInCents(nTotale, aStudents.size());
    if (!shares) return false;
    const Decimal total = *cents(nTotale);

    bool allPosted = true;
    auto chart = PIACONMD(Q7NDBS());
    chart->open();
    const QString studentDescr = cDescr.trimmed() + QStringLiteral(" da ") + cNome.trimmed();
    for (size_t i = 0; i < aStudents.size(); ++i) {
        const auto& [student, name] = aStudents[i];
        chart->addIfNotExist(nMastro, student, cEtichetta + QLatin1Char('-') + name, QStringLiteral("E"));
        const int rc = INSERISCIMOVIMENTO(nMastro, student, (*shares)[i], kDebit, studentDescr);
        if (rc != 0) {
            allPosted = false;
            notice(QStringLiteral("Errore=") + digits(rc) + QStringLiteral("i=") + digits(int64_t(i + 1)) +
                   QStringLiteral("MC=") + digits(nMastro) + QStringLiteral(" alunno=") + digits(student));
        }
    }
    chart.reset();

    const QString pag = QStringLiteral("Pag. ");
    if (INSERISCIMOVIMENTO(nFornitore, 0, total, kCredit, cDescr)) allPosted = false;
    if (INSERISCIMOVIMENTO(nFornitore, 0, total, kDebit, pag + cNome + QStringLiteral(" (") + cEtichetta + QLatin1Char(')')))
        allPosted = false;
    if (INSERISCIMOVIMENTO(kGeneralCash, 0, total, kCredit,
                           pag + cDescr + QStringLiteral(" a ") + cNome + QStringLiteral(" per ") + cDescr.trimmed()))
        allPosted = false;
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
                   [&] { return payOutCollection(nRaccolta, cDescr, nFlag, nFornitore, nMastro, aShares); });
}

bool REGISTROPAGOSCONTRINO(int nFornitore, const QString& cNome, int nMastro, const QString& cEtichetta,
                           const Number& nTotale, const QString& cDescr,
                           const std::vector<std::pair<int, QString>>& aStudents, const Value& /*unused*/) {
    return durablyLogical("REGISTROPAGOSCONTRINO", [&] {
        return splitReceipt(nFornitore, cNome, nMastro, cEtichetta, nTotale, cDescr, aStudents);
    });
}
