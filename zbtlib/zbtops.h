// The bookkeeping operations of the class fund: postings (a movement
// appended and the same amount added to its account's total), students and
// accounts, collections and their per-student shares.
//
// Each call builds its own table objects under Q7NDBS(), opens them and lets
// them go when it returns. Each answers 0 or a result code whose hundreds
// name the operation that failed (APRIRACCOLTA answers the new collection's
// code, ADDPIACONSUB true); a callee's code is passed up unchanged. Nothing
// is undone when a later step fails. An operation that writes several
// records takes every table, record, counter and append lock it needs
// before its first write, all or none, so that a refusal of any of them
// (another copy holding it past the delay) is answered with nothing written
// or held, and logged as held by another copy; while it waits for one it
// holds none of the others. Shares and collections are taken first, then the
// accounts in the order of their codes, then the movement counter and the
// movements' append lock. The two-posting operations check both legs before
// the first.
//
// Amounts are exact: each is rounded once, half away from zero, to two
// decimals when it comes in, and that number is stored in the movement and
// added to the account's total, so an account's totals always equal the sums
// of its movements. An amount or a total that its field cannot hold fails
// the write with the operation's "not written" code; nothing is stored
// mangled. A double given as an amount counts as the decimal it reads as.
//
// Arguments whose absence differs from an empty text (a side "D", a flag
// "S", an account type "P") are std::optional: std::nullopt takes the
// default, an empty text is stored as it is.
#pragma once

#include "platform/number.h"
#include "platform/runtime_error.h"
#include "platform/value.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// ---- result codes

// The codes the operations answer, one constant each, grouped by the
// operation that answers them (its hundreds). 0 is success; an operation
// that calls another passes the callee's code up unchanged.
namespace zbtrc {

constexpr int kOk = 0;

namespace addAlunno {  // ADDALUNNO
constexpr int kBlankName = 201;
constexpr int kNoCode = 202;
constexpr int kNotWritten = 203;  // the table does not open or the record is not written
}  // namespace addAlunno

namespace addPiacon {  // ADDPIACON
constexpr int kBadCode = 301;
constexpr int kMastroNotWritten = 302;
constexpr int kNotWritten = 303;  // the chart does not open or the row is not written
// The mastro is in the chart already: answered by zbtops::addMastro only.
constexpr int kExists = 304;
}  // namespace addPiacon

namespace addShares {  // ADDRIPAR2
constexpr int kNoCollectionCode = 401;
constexpr int kNoCollection = 402;
constexpr int kNotWritten = 404;  // a table does not open or a share is not written
}  // namespace addShares

namespace accountTotal {  // AGGIORNAPIACON, and the total of a posting
constexpr int kNoMastro = 501;
constexpr int kNotUpdated = 502;  // not open, missing, not locked, too wide or not written
}  // namespace accountTotal

namespace closeCollection {  // CHIUDIRACCOLTA
constexpr int kNoCode = 601;
constexpr int kNotLocked = 603;  // not open, no such collection, or not locked
constexpr int kNotWritten = 604;
}  // namespace closeCollection

namespace transfer {  // DACASSAACASSA
constexpr int kMissingArgument = 701;
}  // namespace transfer

namespace posting {  // INSERISCIMOVIMENTO
constexpr int kNoMastro = 801;
constexpr int kNoAccount = 802;
constexpr int kNoNumber = 803;
constexpr int kNotWritten = 804;  // a table does not open or the movement is not storable or not written
}  // namespace posting

namespace cashPayment {  // INSMOV
constexpr int kMissingCode = 901;
constexpr int kNoStudent = 902;
constexpr int kNotOpen = 903;
}  // namespace cashPayment

namespace payOut {  // PAGORACCOLTA
constexpr int kMissingArgument = 1001;
constexpr int kNoCollection = 1002;
constexpr int kNotOpen = 1003;
// The collection is paid already (looked at under its lock, before anything
// is written): nothing is written, so two copies paying it out at once pay
// it once.
constexpr int kAlreadyPaid = 1004;
}  // namespace payOut

namespace sharePayment {  // PAGATORACCOLTA
constexpr int kMissingCode = 1101;
constexpr int kNoCollection = 1102;
constexpr int kNoStudent = 1103;
constexpr int kNotWritten = 1104;  // a table does not open or the share is not written
constexpr int kNoShare = 1105;     // no share, or not locked within the delay
}  // namespace sharePayment

namespace setShare {  // SETRIPAR2
constexpr int kMissingCode = 1201;
constexpr int kNoCollection = 1202;
constexpr int kNoStudent = 1203;
constexpr int kNotWritten = 1204;
constexpr int kNoShare = 1205;
// The collection is paid (looked at under its lock): answered by
// zbtops::setOpenShare only.
constexpr int kCollectionPaid = 1206;
}  // namespace setShare

}  // namespace zbtrc

// ---- notices

namespace zbtops {

// What an operation has to tell the user (a failed posting of a split
// receipt) goes through the notice hook. The default writes the text to the
// trace (Info); the shell installs one that shows an information box. An
// empty hook puts the default back; answers the previous hook.
using NoticeHook = std::function<void(const QString& text)>;
NoticeHook setNoticeHook(NoticeHook hook);
// Hands the text to the installed hook.
void notice(const QString& text);

// What went wrong under an operation that its answer cannot say (the
// reason a record was not written) goes through the failure log hook, as a
// run-time error record that is logged and never raised. The default writes
// it to the trace (Error); the shell installs one that appends it to the
// error log. An empty hook puts the default back; answers the previous hook.
using FailureLogHook = std::function<void(const platform::ErrorRecord& e)>;
FailureLogHook setFailureLogHook(FailureLogHook hook);
// Hands the record to the installed hook.
void logFailure(const platform::ErrorRecord& e);

}  // namespace zbtops

// ---- postings

// Posts nImp on the account nMc.nSs on the side cDA ("D" when not given),
// dated today. 801 no mastro; 802 the account is not in the chart; 803 no
// movement number; 804 a table does not open or the movement is not
// written; 502 the account's record is not locked within the delay, its new
// total would not fit, or it is not written. The account is locked first and
// held until its total is raised, so a 502 before the append leaves nothing
// written and uses no number. The side of the total is the side as stored
// (the first character of cDA): "A" raises avere, anything else dare.
int INSERISCIMOVIMENTO(int nMc = 0, int nSs = 0, const platform::Number& nImp = 0,
                       const std::optional<QString>& cDA = std::nullopt, const QString& cDescr = QString());

// Adds nImp to the account's avere when cDA is exactly "A", to its dare
// otherwise ("D" when not given). 501 no mastro; 502 the chart does not
// open, the account is missing or not locked within the delay, or the new
// total is not written (also when it would not fit).
int AGGIORNAPIACON(int nMc = 0, int nSs = 0, const platform::Number& nImp = 0,
                   const std::optional<QString>& cDA = std::nullopt);

// A student's payment into the cash account nCassa.0: "D" on the cash
// account ("Vers.to " + cDescr + "-" + name), "A" on 200.nStudent ("Vers.to "
// + name + " su " + cDescr), name being the first 10 characters of the
// student's "surname name". 901 nCassa or nStudent is 0; 902 no such
// student; 903 the students table does not open; else a posting's code.
int INSMOV(int nCassa = 0, const platform::Number& nImp = 0, int nStudent = 0, const QString& cDescr = QString());

// Moves nImp from nFromMc.nFromSs ("A") to nToMc.nToSs ("D"), described
// "Da 101.00 a 102.00" from each account's side. 701 nFlag, nFromMc or
// nToMc is 0; else a posting's code.
int DACASSAACASSA(int nFlag = 0, int nFromMc = 0, int nFromSs = 0, int nToMc = 0, int nToSs = 0,
                  const platform::Number& nImp = 0);

// Pays a bill of nImp owed to nMc.nSs from the cash account
// nCassaMc.nCassaSs: "D" on the supplier ("Pag. " + cDescr + " (da cassa
// 101.0)"), "A" on the cash account ("Pag. " + cDescr + " (303.0)"). A
// posting's code, or 0.
int PAGOFATTURADACASSA(int nMc = 0, int nSs = 0, int nCassaMc = 0, int nCassaSs = 0,
                       const platform::Number& nImp = 0, const QString& cDescr = QString());
// The same from the general cash account 101.0.
int PAGOFATTURA(int nMc = 0, int nSs = 0, const platform::Number& nImp = 0, const QString& cDescr = QString());

// ---- students and accounts

// Adds a student (code from "IDALUNNO") and the student's account
// 200.<code>. 201 a name is empty or blank; 202 no code; 203 the students
// table does not open or the record is not written; else ADDPIACON's code.
// The tables, the counter and both append locks are taken before the
// number is written: a table that does not open costs no number.
int ADDALUNNO(const QString& cCognome = QString(), const QString& cNome = QString(), const QString& cMF = QStringLiteral("M"));

// Adds the account nMc.nSs (and its mastro row nMc.0, "automatizzato", when
// missing) unless it exists; cPe "P" when not given. nDare and nAvere are
// the new account's opening totals. 301 nMc is not a whole number above 0
// or nSs is below 0; 302 the mastro row is not written; 303 the chart does
// not open or the account's row is not written. The look-up and the append
// happen under the chart's append lock, so no account is added twice; rows
// that are there already answer 0 at once, the lock not asked for.
int ADDPIACON(const platform::Value& nMc = platform::Value(), int nSs = 0, const QString& cDescr = QString(),
              const std::optional<QString>& cPe = std::nullopt, const platform::Number& nDare = 0,
              const platform::Number& nAvere = 0);

// Adds the mastro nMc.0 (cDescr) and each {conto, description} of aSub as
// nMc.conto with the description prefixed by the trimmed cDescr and "-"
// (no prefix when cDescr is blank). The second argument is not used.
// Failures are not reported: always true.
bool ADDPIACONSUB(const platform::Value& nMc, const platform::Value& unused, const QString& cDescr,
                  const std::optional<QString>& cPe, const std::vector<std::pair<int, QString>>& aSub);

class alunni_md;
class piacon_md;
class ripardet_md;

namespace zbtops {

// "Nuovo mastro"'s save: the mastro nMc.0 (cDescr) and its sub-accounts as
// ADDPIACONSUB adds them, the look that the mastro is new and the adds in
// one hold of the chart's append lock, so that of two copies adding one
// mastro the second adds nothing. 0; 304 the mastro exists; 301 nMc is not
// above 0; 302 the chart's append lock held elsewhere past the delay or the
// mastro not written; 303 the chart does not open or a sub-account is not
// written (the rows before it stay).
int addMastro(int nMc, const QString& cDescr, const std::optional<QString>& cPe,
              const std::vector<std::pair<int, QString>>& aSub);

// A live student without his account 200.<code>, as a writer killed inside
// ADDALUNNO leaves him: whether the account was made, else why not.
struct MissingAccount {
    int64_t code;
    QString name;
    bool made;
    QString why;
};

// Makes the account of every live student of the open students table that
// has none in the open chart, as ADDALUNNO makes it (an account whose code
// does not fit the chart is not made). For the start check, with both
// tables in exclusive use: with another process using them, a student
// being added would look like one left without his account. Answers the
// students found without one.
std::vector<MissingAccount> makeMissingStudentAccounts(alunni_md& students, piacon_md& chart);

// The live students of the open students table that lack their account in
// the open chart (nothing made): the start check's look, with both tables
// shared (a student being added elsewhere looks so too).
std::vector<MissingAccount> studentsWithoutAccount(alunni_md& students, piacon_md& chart);

}  // namespace zbtops

// ---- collections and shares

// Opens a new collection (code from "IDRACCOL"); answers its code, or 0
// when none was created.
int APRIRACCOLTA(const QString& cDescr = QString(), int nTipo = 1);

// Adds to the collection a share, flagged "N", for each student of
// aStudents that has none. xValue is one amount for all, or a list of
// amounts parallel to aStudents (0 past its end and for an element that is
// no number); anything else owes 0. The fourth argument is not used.
// 401 nRaccolta is 0; 402 no such collection; 404 a table does not open or a
// share is not written (the shares written before it stay).
int ADDRIPAR2(int nRaccolta = 0, const platform::Value& xValue = platform::Value(),
              const std::vector<int>& aStudents = {}, const platform::Value& unused = platform::Value());

// Sets what the student owes towards the collection. 1201 a code is 0;
// 1202 no collection; 1203 no student; 1204 a table does not open or the
// share is not written; 1205 no share, or not locked within the delay.
int SETRIPAR2(int nRaccolta = 0, int nStudent = 0, const platform::Number& nValue = 0);

// Records a payment of nImp on the student's share: flag cSN ("S" when not
// given), collected amount raised. 1101 a code is 0; 1102 no collection;
// 1103 no student; 1104 a table does not open or the share is not written;
// 1105 no share, or not locked within the delay.
int PAGATORACCOLTA(int nRaccolta = 0, int nStudent = 0, const std::optional<QString>& cSN = std::nullopt,
                   const platform::Number& nImp = 0);

namespace zbtops {

// The share form's save: SETRIPAR2 with the collection locked with the
// share (all or none), so that a pay-out charges the share as this writes
// it or this is refused. SETRIPAR2's codes; 1206 the collection is paid,
// nothing written; 1205 also when the collection's lock is not had within
// the delay.
int setOpenShare(int nRaccolta, int nStudent, const platform::Number& nValue);

// Each {student, amount owed} of the collection's shares in the open shares
// table, in the table's order.
std::vector<std::pair<int, platform::Number>> storedShares(ripardet_md& shares, int nRaccolta);

}  // namespace zbtops

// Marks the collection closed and paid. 601 nRaccolta is 0; 603 no such
// collection, not locked within the delay, or the table does not open; 604
// not written.
int CHIUDIRACCOLTA(int nRaccolta = 0);

// ---- receipts and pay-outs

// Each student of xStudents (one code or a list of codes, in order) pays
// nImp into the cash account nCassa.0 (101 when not given) through INSMOV,
// labelled "C.Gen.", "Cassa <nCassa>", or "Racc <nRaccolta>" when a
// collection is given; the payment is then recorded on the student's share
// of that collection (PAGATORACCOLTA, flag "S"). Stops at the first
// non-zero code and answers it (INSMOV's or PAGATORACCOLTA's); the students
// before it stay recorded. Each student's two legs and share are taken
// before the first is written (a share held elsewhere, or the shares' tables
// not opening, is answered with nothing of that student written; a missing
// share still after the two legs). A list element that is not a whole
// number counts as code 0.
int RICEVUTOSOLDI(const platform::Value& xStudents = platform::Value(), const platform::Number& nImp = 0,
                  std::optional<int> nCassa = std::nullopt, std::optional<int> nRaccolta = std::nullopt);

// Pays the collection out to the supplier nFornitore.0: closes it
// (CHIUDIRACCOLTA), charges each {student, amount} of aShares on
// nMastro.student ("D", cDescr), credits the supplier with the total ("A",
// cDescr) and pays the supplier from the general cash (PAGOFATTURA with the
// description "??"). nFlag must not be 0. 1001 nRaccolta, nFlag or nMastro
// is 0; 1002 the collection is not found after it was closed; 1003 the
// collections table does not open; else the first failing callee's code.
// The collection's record and every posting's locks are taken before the
// collection is closed (a refusal leaves it open and nothing written); it
// stays closed whatever fails after it.
int PAGORACCOLTA(int nRaccolta = 0, const QString& cDescr = QString(), int nFlag = 0, int nFornitore = 0,
                 int nMastro = 0, const std::vector<std::pair<int, platform::Number>>& aShares = {});

namespace zbtops {
// The pay-out form's save: PAGORACCOLTA (nFlag 1) charging each student his
// share as stored while the pay-out holds the collection (read again once
// it is locked: a change made before is charged, one after is refused as
// the collection is paid). PAGORACCOLTA's codes; 1003 also when the shares
// table does not open.
int payOutStoredShares(int nRaccolta, const QString& cDescr, int nFornitore, int nMastro);
}  // namespace zbtops

// A purchase of nTotale from cNome (account nFornitore.0), paid from the
// general cash and split over aStudents ({code, name} pairs): each student's
// account nMastro.code is added when missing (cEtichetta + "-" + name, type
// "E") and charged its share ("D", trimmed cDescr + " da " + trimmed cNome);
// the shares are whole cents adding up exactly to the total, the first
// students taking the odd cents. A failed student posting is reported
// through zbtops::notice as "Errore=<code>i=<position>MC=<nMastro>
// alunno=<code>" and the next student follows. Then the supplier is credited and debited with the total and the
// cash credited. The missing accounts are added first, then every posting
// is taken before the first is written; a refusal fails each posting with
// its code, nothing posted. Nothing is undone. Answers true when every posting was
// made; false otherwise, and at once, writing nothing, when the total has
// no cents form. The eighth argument is not used.
bool REGISTROPAGOSCONTRINO(int nFornitore = 0, const QString& cNome = QString(), int nMastro = 0,
                           const QString& cEtichetta = QString(), const platform::Number& nTotale = 0,
                           const QString& cDescr = QString(),
                           const std::vector<std::pair<int, QString>>& aStudents = {},
                           const platform::Value& unused = platform::Value());
