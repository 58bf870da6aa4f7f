// Postings: a movement appended and its amount added to its account's total.
#include "zbtlib/zbtops.h"

#include "zbtlib/ledger.h"
#include "zbtlib/zbtops-support.h"

#include "models/alunni.h"
#include "models/counters.h"
#include "models/movim.h"
#include "models/piacon.h"
#include "q7ndbf/source/q7n-dbcatalog.h"

#include "platform/date.h"

#include <memory>
#include <utility>

using platform::Decimal;
using platform::Number;
using platform::Value;
using namespace zbtops;
using namespace zbtrc;

namespace {

// An account in a transfer's description: the mastro right-aligned in 3
// ("***" when wider), a point, the conto filled with zeros to 2 and cut to 2.
QString transferAccount(int mc, int ss) {
    // For mc 7 this gives "  7"; for mc 1234 the text takes four characters, because
    // rightJustified pads and does not cut, so the next line replaces it with "***".
    QString mastro = QString::number(mc).rightJustified(3, QLatin1Char(' '));
    if (mastro.size() > 3) mastro = QStringLiteral("***");
    // The conto is padded on the left and then cut to its first two characters: ss 5 gives "05",
    // ss 123 gives "12". So transferAccount(7, 5) is "  7.05".
    return mastro + QLatin1Char('.') + QString::number(ss).rightJustified(2, QLatin1Char('0')).left(2);
}

}  // namespace

// The cash leg debits nCassa.0 and the student leg credits kStudentMastro.nStudent by the same
// amount. Both keep the default group 0, so a check that fails on either leaves the pair out
// together.
std::vector<Leg> zbtops::paymentLegs(int nCassa, const Number& nImp, int nStudent, const QString& cDescr,
                                     const QString& name) {
    const QString vers = QStringLiteral("Vers.to ");
    return {{nCassa, 0, nImp, kDebit, vers + cDescr + QLatin1Char('-') + name},
            {kStudentMastro, nStudent, nImp, kCredit, vers + name + QStringLiteral(" su ") + cDescr}};
}

// The bill's account is debited and the cash account credited by nImp. Each description names the
// other leg's account, and both legs share the given group.
std::vector<Leg> zbtops::billLegs(int nMc, int nSs, int nCassaMc, int nCassaSs, const Number& nImp,
                                  const QString& cDescr, int group) {
    const QString pag = QStringLiteral("Pag. ") + cDescr;
    const QString toSupplier =
        pag + QStringLiteral(" (da cassa ") + digits(nCassaMc) + QLatin1Char('.') + digits(nCassaSs) + QLatin1Char(')');
    const QString fromCash =
        pag + QStringLiteral(" (") + digits(nMc) + QLatin1Char('.') + digits(nSs) + QLatin1Char(')');
    return {{nMc, nSs, nImp, kDebit, toSupplier, group}, {nCassaMc, nCassaSs, nImp, kCredit, fromCash, group}};
}

// The ledger stops at the first failing group. A refusal from take() leaves nothing written or
// held, so it is answered before write(). Otherwise write() answers the failing group's code, or
// 0.
int zbtops::postAll(std::vector<Leg> legs) {
    Ledger ledger(std::move(legs));
    if (const int rc = ledger.take()) return rc;
    return ledger.write();
}

// The checks run in this order, so a zero code gives kMissingCode without opening the students
// table. The name is cut to its first 10 characters.
int zbtops::payingStudent(int nCassa, int nStudent, QString& name) {
    if (nCassa == 0 || nStudent == 0) return cashPayment::kMissingCode;
    auto students = ALUNNIMD(Q7NDBS());
    if (!students->open()) return cashPayment::kNotOpen;
    if (students->findCode(nStudent).notExists()) return cashPayment::kNoStudent;
    name = students->nomeCognome().left(10);
    return kOk;
}

namespace {

// Raises one account's total without appending a movement: the chart record is found, locked and
// rewritten here, not through Ledger. An amount with no cents form, or a sum the field cannot
// hold, answers kNotUpdated before anything is set.
int raiseTotal(int nMc, int nSs, const Number& nImp, const std::optional<QString>& cDA) {
    if (nMc == 0) return accountTotal::kNoMastro;
    auto chart = PIACONMD(Q7NDBS());
    if (!chart->open()) return accountTotal::kNotUpdated;
    if (!chart->findCode(nMc, nSs, true).existsAndLock()) return accountTotal::kNotUpdated;
    // With cDA absent the side is debit. Any side other than kCredit raises "dare".
    const char* total = cDA.value_or(kDebit) == kCredit ? "avere" : "dare";
    const std::optional<Decimal> amount = cents(nImp);
    const std::optional<Decimal> raised = amount ? decimalOf(*chart, total).add(*amount) : std::nullopt;
    if (!raised || !amountStorable(*chart, total, *raised)) return accountTotal::kNotUpdated;
    set(*chart, total, Value(*raised));
    return writeRecord(*chart) ? kOk : accountTotal::kNotUpdated;
}

int studentPayment(int nCassa, const Number& nImp, int nStudent, const QString& cDescr) {
    QString name;
    if (const int rc = payingStudent(nCassa, nStudent, name)) return rc;
    return postAll(paymentLegs(nCassa, nImp, nStudent, cDescr, name));
}

// The source account is credited and the destination debited. With 7.5 to 12.0, the descriptions
// are "Da   7.05 a  12.00" and "Da  12.00 a   7.05".
int cashTransfer(int nFlag, int nFromMc, int nFromSs, int nToMc, int nToSs, const Number& nImp) {
    if (nFlag == 0 || nFromMc == 0 || nToMc == 0) return transfer::kMissingArgument;
    const QString from = transferAccount(nFromMc, nFromSs);
    const QString to = transferAccount(nToMc, nToSs);
    const QString da = QStringLiteral("Da ");
    const QString a = QStringLiteral(" a ");
    return postAll(
        {{nFromMc, nFromSs, nImp, kCredit, da + from + a + to}, {nToMc, nToSs, nImp, kDebit, da + to + a + from}});
}

int billPayment(int nMc, int nSs, int nCassaMc, int nCassaSs, const Number& nImp, const QString& cDescr) {
    return postAll(billLegs(nMc, nSs, nCassaMc, nCassaSs, nImp, cDescr));
}

}  // namespace

// Each operation answers once what it wrote is on the disk (a refused sync
// is raised, not answered); its locks are given up before (zbtops::durably).
int INSERISCIMOVIMENTO(int nMc, int nSs, const Number& nImp, const std::optional<QString>& cDA, const QString& cDescr) {
    // A missing cDA posts as a debit. The single leg goes through the same Ledger checks and locks
    // as the two-leg operations.
    return durably("INSERISCIMOVIMENTO", [&] { return postAll({{nMc, nSs, nImp, cDA.value_or(kDebit), cDescr}}); });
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

// Pays from the general cash account kGeneralCash.0, through the same two legs as a payment from
// any cash account.
int PAGOFATTURA(int nMc, int nSs, const Number& nImp, const QString& cDescr) {
    return PAGOFATTURADACASSA(nMc, nSs, kGeneralCash, 0, nImp, cDescr);
}
