// Postings: a movement appended and its amount added to its account's total.
#include "zbtlib/zbtops.h"

#include "zbtlib/zbtops-support.h"

#include "models/alunni.h"
#include "models/counters.h"
#include "models/movim.h"
#include "models/piacon.h"
#include "q7ndbf/source/q7n-dbcatalog.h"

#include "platform/date.h"

#include <initializer_list>
#include <memory>
#include <utility>

using platform::Decimal;
using platform::Number;
using platform::Value;
using namespace zbtops;
using namespace zbtrc;

namespace {


// The code that a posting on each account, in this order, would answer
// before writing anything: no mastro, the chart or the movements table not
// open, an account not in the chart (zbtrc::posting); 0 when all pass.
int checkAccounts(std::initializer_list<std::pair<int, int>> accounts) {
    std::shared_ptr<piacon_md> chart;
    for (const auto& [mc, ss] : accounts) {
        if (mc == 0) return posting::kNoMastro;
        if (!chart) {
            chart = PIACONMD(Q7NDBS());
            const bool chartOpen = chart->open();
            const bool movimOpen = MOVIMMD(Q7NDBS())->open();
            if (!chartOpen || !movimOpen) return posting::kNotWritten;
        }
        if (chart->findCode(mc, ss).notExists()) return posting::kNoAccount;
    }
    return kOk;
}

// An account in a transfer's description: the mastro right-aligned in 3
// ("***" when wider), a point, the conto filled with zeros to 2 and cut to 2.
QString transferAccount(int mc, int ss) {
    QString mastro = QString::number(mc).rightJustified(3, QLatin1Char(' '));
    if (mastro.size() > 3) mastro = QStringLiteral("***");
    return mastro + QLatin1Char('.') + QString::number(ss).rightJustified(2, QLatin1Char('0')).left(2);
}

// The posting itself; INSERISCIMOVIMENTO runs it in a sync batch.
int post(int nMc, int nSs, const Number& nImp, const std::optional<QString>& cDA, const QString& cDescr) {
    if (nMc == 0) return posting::kNoMastro;
    auto chart = PIACONMD(Q7NDBS());
    auto movim = MOVIMMD(Q7NDBS());
    const bool chartOpen = chart->open();
    const bool movimOpen = movim->open();
    if (!chartOpen || !movimOpen) return posting::kNotWritten;
    if (chart->findCode(nMc, nSs).notExists()) return posting::kNoAccount;

    // The movement must be storable before a number is issued for it.
    const std::optional<Decimal> amount = cents(nImp);
    const QString side = cDA.value_or(kDebit);
    if (!amount || !fitsField(*movim, "imp", *amount) || !textFits(*movim, "da", side) ||
        !textFits(*movim, "descr", cDescr))
        return posting::kNotWritten;
    movim->blank();
    set(*movim, "datamov", Value(platform::Date::today()));
    set(*movim, "mc", nMc);
    set(*movim, "ss", nSs);
    set(*movim, "imp", Value(*amount));
    set(*movim, "da", side);
    set(*movim, "descr", cDescr);

    // Opened now, so the account's lock is not held while it opens.
    const std::shared_ptr<counters_md> counters = openCounters();
    // The account stays locked from here until its total is raised.
    if (!chart->findCode(nMc, nSs, true).existsAndLock())
        return chart->exists() ? accountTotal::kNotUpdated : posting::kNoAccount;
    // The side as the movement stores it decides the total, so the books agree.
    const bool credit = asStored(*movim, "da", get(*movim, "da").toText()) == kCredit;
    const char* total = credit ? "avere" : "dare";
    const std::optional<Decimal> raised = decimalOf(*chart, total).add(*amount);
    if (!raised || !fitsField(*chart, total, *raised)) return accountTotal::kNotUpdated;

    const std::optional<int64_t> seq = nextNumber("IDMOVIM", counters.get());
    if (!seq) return posting::kNoNumber;
    set(*movim, "seq", Value(static_cast<long long>(*seq)));
    if (!writeRecord(*movim)) return posting::kNotWritten;

    set(*chart, total, Value(*raised));
    return writeRecord(*chart) ? kOk : accountTotal::kNotUpdated;
}

int raiseTotal(int nMc, int nSs, const Number& nImp, const std::optional<QString>& cDA) {
    if (nMc == 0) return accountTotal::kNoMastro;
    auto chart = PIACONMD(Q7NDBS());
    if (!chart->open()) return accountTotal::kNotUpdated;
    if (!chart->findCode(nMc, nSs, true).existsAndLock()) return accountTotal::kNotUpdated;
    const char* total = cDA.value_or(kDebit) == kCredit ? "avere" : "dare";
    const std::optional<Decimal> amount = cents(nImp);
    const std::optional<Decimal> raised = amount ? decimalOf(*chart, total).add(*amount) : std::nullopt;
    if (!raised || !fitsField(*chart, total, *raised)) return accountTotal::kNotUpdated;
    set(*chart, total, Value(*raised));
    return writeRecord(*chart) ? kOk : accountTotal::kNotUpdated;
}

int studentPayment(int nCassa, const Number& nImp, int nStudent, const QString& cDescr) {
    if (nCassa == 0 || nStudent == 0) return cashPayment::kMissingCode;
    QString name;
    {
        auto students = ALUNNIMD(Q7NDBS());
        if (!students->open()) return cashPayment::kNotOpen;
        if (students->findCode(nStudent).notExists()) return cashPayment::kNoStudent;
        name = students->nomeCognome().left(10);
    }
    if (const int rc = checkAccounts({{nCassa, 0}, {kStudentMastro, nStudent}})) return rc;
    const QString vers = QStringLiteral("Vers.to ");
    if (const int rc = INSERISCIMOVIMENTO(nCassa, 0, nImp, kDebit, vers + cDescr + QLatin1Char('-') + name)) return rc;
    return INSERISCIMOVIMENTO(kStudentMastro, nStudent, nImp, kCredit, vers + name + QStringLiteral(" su ") + cDescr);
}

int cashTransfer(int nFlag, int nFromMc, int nFromSs, int nToMc, int nToSs, const Number& nImp) {
    if (nFlag == 0 || nFromMc == 0 || nToMc == 0) return transfer::kMissingArgument;
    if (const int rc = checkAccounts({{nFromMc, nFromSs}, {nToMc, nToSs}})) return rc;
    const QString from = transferAccount(nFromMc, nFromSs);
    const QString to = transferAccount(nToMc, nToSs);
    const QString da = QStringLiteral("Da ");
    const QString a = QStringLiteral(" a ");
    if (const int rc = INSERISCIMOVIMENTO(nFromMc, nFromSs, nImp, kCredit, da + from + a + to)) return rc;
    return INSERISCIMOVIMENTO(nToMc, nToSs, nImp, kDebit, da + to + a + from);
}

int billPayment(int nMc, int nSs, int nCassaMc, int nCassaSs, const Number& nImp, const QString& cDescr) {
    if (const int rc = checkAccounts({{nMc, nSs}, {nCassaMc, nCassaSs}})) return rc;
    const QString pag = QStringLiteral("Pag. ") + cDescr;
    const QString toSupplier = pag + QStringLiteral(" (da cassa ") + digits(nCassaMc) + QLatin1Char('.') +
                               digits(nCassaSs) + QLatin1Char(')');
    if (const int rc = INSERISCIMOVIMENTO(nMc, nSs, nImp, kDebit, toSupplier)) return rc;
    const QString fromCash = pag + QStringLiteral(" (") + digits(nMc) + QLatin1Char('.') + digits(nSs) + QLatin1Char(')');
    return INSERISCIMOVIMENTO(nCassaMc, nCassaSs, nImp, kCredit, fromCash);
}

}  // namespace

// Each operation answers once what it wrote is on the disk (a refused sync
// is raised, not answered); its locks are given up before (zbtops::durably).
int INSERISCIMOVIMENTO(int nMc, int nSs, const Number& nImp, const std::optional<QString>& cDA, const QString& cDescr) {
    return durably("INSERISCIMOVIMENTO", [&] { return post(nMc, nSs, nImp, cDA, cDescr); });
}

int AGGIORNAPIACON(int nMc, int nSs, const Number& nImp, const std::optional<QString>& cDA) {
    return durably("AGGIORNAPIACON", [&] { return raiseTotal(nMc, nSs, nImp, cDA); });
}

int INSMOV(int nCassa, const Number& nImp, int nStudent, const QString& cDescr) {
    return durably("INSMOV", [&] { return studentPayment(nCassa, nImp, nStudent, cDescr); });
}

int DACASSAACASSA(int nFlag, int nFromMc, int nFromSs, int nToMc, int nToSs, const Number& nImp) {
    return durably("DACASSAACASSA", [&] { return cashTransfer(nFlag, nFromMc, nFromSs, nToMc, nToSs, nImp); });
}

int PAGOFATTURADACASSA(int nMc, int nSs, int nCassaMc, int nCassaSs, const Number& nImp, const QString& cDescr) {
    return durably("PAGOFATTURADACASSA", [&] { return billPayment(nMc, nSs, nCassaMc, nCassaSs, nImp, cDescr); });
}

int PAGOFATTURA(int nMc, int nSs, const Number& nImp, const QString& cDescr) {
    return PAGOFATTURADACASSA(nMc, nSs, kGeneralCash, 0, nImp, cDescr);
}
