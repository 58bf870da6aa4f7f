#include "app/checkdbf.h"

#include "app/oopmisc.h"
#include "kvx/source/kvx-dialogs.h"
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-qobj.h"
#include "kvx/source/kvx-utils.h"
#include "models/alunni.h"
#include "models/counters.h"
#include "models/movim.h"
#include "models/piacon.h"
#include "models/raccolta.h"
#include "models/table-class.h"
#include "models/table-classes.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "q7ndbf/source/q7n-dbfield.h"
#include "zbtlib/zbtops-support.h"
#include "zbtlib/zbtops.h"

#include <QDir>
#include <QGuiApplication>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

namespace {

using platform::Value;


// The wait cursor for the life of the object (nothing without a GUI).
class WaitCursor {
public:
    WaitCursor() : m_set(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_set) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (m_set) QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_set;
};

struct ChartRow {
    int mc;
    const char* descr;
    const char* pe;
};

const ChartRow kDefaultChart[] = {
    {101, "Cassa generale", "P"},          {300, "Fornitori", "P"},
    {301, "Scuola - Assicurazione", "P"},  {302, "Scuola - Contributo vol", "P"},
    {303, "Scuola - gite/uscite", "P"},    {500, "Attività", "E"},
    {600, "Spese", "E"},
};

// The largest value of `field` over the table's "byCode" order (0 when
// empty); deleted records are not in the order.
int64_t highestCode(q7n_dbtable& table, const QString& field) {
    int64_t highest = 0;
    table.ordSetFocus(Value(QStringLiteral("byCode")));
    for (table.dbGoTop(); !table.eof(); table.dbSkip(1)) {
        const Value v = table.fieldGet(Value(field));
        if (v.isNumber()) highest = std::max<int64_t>(highest, v.toInt());
    }
    return highest;
}

void warnCounter(const QString& code) {
    MSGWARNING(Value(QStringLiteral("Inizializzazione ") + code + QStringLiteral(" fallita")));
}

// Raises the counter to `highest` when it is below (creating it when
// missing) and rewrites its description. A missing one is looked for again
// under the append lock, which is held until it is written: another copy
// starting at the same time then finds it and raises it, never adds a second.
void repairCounter(counters_md& counters, const QString& code, const QString& descr, int64_t highest) {
    counters.findCode(code, true);
    std::unique_ptr<models::AppendLockGuard> firstUse;
    if (counters.notExists()) {
        firstUse = std::make_unique<models::AppendLockGuard>(counters);
        if (!firstUse->held()) {
            warnCounter(code);
            return;
        }
        counters.findCode(code, true);
    }
    const bool exists = counters.exists();
    if (exists && !counters.isLock()) {
        warnCounter(code);
        return;
    }
    int64_t value = 0;
    if (exists) {
        q7n_dbfield* f = counters.field(QStringLiteral("prgbased8"));
        const Value v = f ? f->value() : Value();
        if (v.isNumber()) value = v.toInt();
    }
    counters.setAt(Value(QStringLiteral("prgcodice")), Value(code));
    counters.setAt(Value(QStringLiteral("prgdescri")), Value(descr));
    counters.setAt(Value(QStringLiteral("prgbased8")), Value(static_cast<long long>(std::max(value, highest))));
    if (!counters.write(true)) warnCounter(code);
}

// A report of the check in the error log (no box: the check goes on).
void logIndexCheck(int severity, const QString& description, const QString& file) {
    platform::ErrorRecord e;
    e.severity = severity;
    e.genCode = platform::gencode::kCorruption;
    e.subSystem = QStringLiteral("DBFNTX");
    e.subCode = 1020;
    e.description = description;
    e.operation = QStringLiteral("CHECKDBF");
    e.fileName = file;
    e.canRetry = e.canDefault = e.canSubstitute = false;
    KVXERRORLOG(e);
}

// A warning of the check in the error log (no box: the check goes on).
void logWarning(const QString& description, const QString& file, const char* operation) {
    platform::ErrorRecord e;
    e.severity = 1;
    e.genCode = platform::gencode::kCorruption;
    e.subSystem = QStringLiteral("CHECKDBF");
    e.description = description;
    e.operation = QString::fromLatin1(operation);
    e.fileName = file;
    KVXERRORLOG(e);
}

// What the check saw and could not mend, as another copy of the program
// keeps the table open: logged (a warning), to be mended by the next start
// with no other copy running.
void logLeftInUse(const QString& what, const QString& file, const char* operation) {
    logWarning(what + QStringLiteral(": left as it is, as another copy of the program keeps the table open; "
                                     "the next start with no other copy running mends it"),
               file, operation);
}

// Checks the table's index against the table and its class's orders;
// a rebuild, and an index that can be neither checked nor rebuilt, are
// logged with the reason. A table another process has open is left alone.
void repairIndex(q7n_dbtable& table, const models::TableClass& c) {
    QString why;
    switch (models::repairIndex(table, c.orders, &why)) {
    case engine::OrderCheck::Rebuilt:
        logIndexCheck(1, QStringLiteral("Index rebuilt from the table's definitions: ") + why, table.indexName());
        break;
    case engine::OrderCheck::Failed:
        logIndexCheck(2, QStringLiteral("Index could not be repaired: ") + why, table.indexName());
        break;
    case engine::OrderCheck::InUse:
        if (!why.isEmpty()) logLeftInUse(QStringLiteral("Index to rebuild: ") + why, table.indexName(), "CHECKDBF");
        break;
    case engine::OrderCheck::Consistent: break;
    }
}

// Removes what a pack, an index build or a create killed part-way left
// beside the table, while nobody else has it open; each file kept (the
// table open elsewhere, a file being written or that cannot be opened) is
// logged with its reason, as is a file that cannot be removed.
void removeStrayFiles(q7n_dbtable& table) {
    QStringList kept;
    QString why;
    switch (table.removeStrayFiles(nullptr, &kept, &why)) {
    case engine::Cleanup::Failed:
        logIndexCheck(1, QStringLiteral("Temporary files not removed: ") + why, table.fileName());
        break;
    case engine::Cleanup::InUse:
        for (const QString& line : kept)
            logWarning(QStringLiteral("Temporary file ") + line, table.fileName(), "CHECKDBF");
        break;
    case engine::Cleanup::Done: break;
    }
}

// The start check of a table's records: an append cut short cut away, and
// live records its class never writes marked deleted; each repair is named
// in the error log (a warning: the program goes on).
void repairRecords(q7n_dbtable& table, const models::TableClass& c) {
    QStringList left;
    const QStringList repaired = table.repairRecords(models::refusedRecords(c), &left);
    for (const QString& line : left)
        logLeftInUse(QStringLiteral("Table %1 not repaired at start: %2").arg(QString::fromLatin1(c.table), line),
                     table.fileName(), "REPAIRRECORDS");
    for (const QString& line : repaired)
        logWarning(QStringLiteral("Table %1 repaired at start: %2").arg(QString::fromLatin1(c.table), line),
                   table.fileName(), "REPAIRRECORDS");
}

// Gives every student a killed writer left without his account 200.<code>
// the account that ADDALUNNO makes, each named in the error log (a
// warning); one whose code does not fit the chart is only named. Looked
// for with both tables shared; made only with both in exclusive use, looked
// for again then: while another copy of the program has them open, one of
// its students may be half-way in.
void repairStudentAccounts(const std::shared_ptr<q7n_dbcatalog>& catalog) {
    std::vector<zbtops::MissingAccount> missing;
    {
        auto students = ALUNNIMD(catalog);
        auto chart = PIACONMD(catalog);
        if (!students->open() || !chart->open()) return;
        missing = zbtops::studentsWithoutAccount(*students, *chart);
        if (missing.empty()) return;
    }
    auto students = ALUNNIMD(catalog);
    auto chart = PIACONMD(catalog);
    students->setShared(Value(false));
    chart->setShared(Value(false));
    if (!students->open() || !chart->open()) {
        // Kept open by another copy (perhaps adding one of them right now).
        for (const zbtops::MissingAccount& m : missing)
            logLeftInUse(QStringLiteral("Student %1 (%2) has no account %3.%1")
                             .arg(m.code)
                             .arg(m.name)
                             .arg(zbtops::kStudentMastro),
                         chart->fileName(), "REPAIRACCOUNTS");
        return;
    }
    const auto log = [&chart](const QString& description) {
        platform::ErrorRecord e;
        e.severity = 1;
        e.genCode = platform::gencode::kCorruption;
        e.subSystem = QStringLiteral("CHECKDBF");
        e.description = description;
        e.operation = QStringLiteral("REPAIRACCOUNTS");
        e.fileName = chart->fileName();
        KVXERRORLOG(e);
    };
    q7n_syncbatch batch;
    bool made = false;
    for (const zbtops::MissingAccount& m : zbtops::makeMissingStudentAccounts(*students, *chart)) {
        made = made || m.made;
        log(QStringLiteral("Student %1 (%2) had no account %3.%1: ").arg(m.code).arg(m.name).arg(zbtops::kStudentMastro) +
            (m.made ? QStringLiteral("made as a new student's") : QStringLiteral("not made: ") + m.why));
    }
    if (!batch.finish() && made)
        log(QStringLiteral("The disk did not confirm the accounts made: ") + Q7NLASTERROR());
}

// Runs a step of the check with every run-time error taking its default
// outcome (no error box: the check says what went wrong itself); answers
// the first error's reason, empty when none was raised.
QString quietly(const std::function<void()>& step) {
    const platform::ErrorTrap trap;
    QString reason;
    const platform::ErrorHandler trapHandler = platform::setErrorHandler([&reason](platform::ErrorRecord& e) {
        if (reason.isEmpty())
            reason = e.fileName.isEmpty() ? e.description : e.fileName + QStringLiteral(": ") + e.description;
        return Value(false);
    });
    step();
    platform::setErrorHandler(trapHandler);
    return reason;
}

// The stop box of a table that the start cannot use: its name, the data
// folder and the reason.
bool refuseTable(const QString& table, const QString& dataDir, const char* what, const QString& reason) {
    const QString why = reason.isEmpty() ? Q7NLASTERROR() : reason;
    QString text = QStringLiteral("Table %1 in %2 could not be %3")
                       .arg(table, QDir::toNativeSeparators(dataDir), QString::fromLatin1(what));
    if (!why.isEmpty()) text += QStringLiteral(": ") + why;
    MSGSTOP(Value(text));
    return false;
}

}  // namespace

std::shared_ptr<checkdbf> checkdbf::New() { return std::shared_ptr<checkdbf>(new checkdbf()); }

bool checkdbf::checkDbf() {
    auto config = APP_CONFIG();
    if (appconfig::text(QStringLiteral("DataDir")).isEmpty()) {
        if (kvx_getDirectory* dialog = KVXGETDIRECTORY()) {
            dialog->setDirectory(appconfig::text(QStringLiteral("ProgramDir")));
            dialog->setWindowTitle(QStringLiteral("Scelta cartella dati"));
            dialog->setWindowIcon(KVXQICONRETURNED(Value(QStringLiteral(":LOGO"))));
            if (dialog->KvxActivate() == 1) {
                const Value first = dialog->KvxAlist(Value(1));
                if (first.isText()) config->hset(QStringLiteral("DataDir"), first);
            }
            KVX_DELETE(dialog);
        }
    }
    const QString dataDir = appconfig::text(QStringLiteral("DataDir"));
    if (dataDir.isEmpty()) return false;

    auto catalog = Q7NDBS();
    catalog->setPath(Value(QDir::cleanPath(dataDir)));
    if (catalog->makeDir() != 0) {
        const QString text = dataDir + QStringLiteral(" directory doesn't exist");
        kvx_main* fw = kvx::existingFramework();
        MSGSTOP(Value(fw ? fw->Tran(QStringLiteral("global"), text) : text));
        return false;
    }

    // Each table's leftovers of a killed pack, build or create removed (a
    // missing table's too); the table built; then, while nobody else has it
    // open, its records checked, and its orders checked against it and its
    // class and rebuilt when they disagree; then opened as the program will
    // open it. The first that cannot be built or opened stops the start with
    // one box; its files stay as they are.
    for (const models::TableClass& c : models::tableClasses()) {
        const auto table = c.make(catalog);
        const QString name = QString::fromLatin1(c.table);
        quietly([&] { removeStrayFiles(*table); });
        bool built = false;
        QString reason = quietly([&] { built = table->build(); });
        if (!built) return refuseTable(name, dataDir, "built", reason);
        bool opened = false;
        reason = quietly([&] {
            repairRecords(*table, c);
            repairIndex(*table, c);
            opened = table->open();
            table->close();
        });
        if (!opened) return refuseTable(name, dataDir, "opened", reason);
    }
    quietly([&] { repairStudentAccounts(catalog); });
    return true;
}

bool checkdbf::populateDB() {
    WaitCursor cursor;
    for (const ChartRow& row : kDefaultChart)
        ADDPIACON(Value(row.mc), 0, QString::fromUtf8(row.descr), QString::fromLatin1(row.pe));

    auto catalog = Q7NDBS();
    auto counters = COUNTERSMD(catalog);
    auto students = ALUNNIMD(catalog);
    auto movements = MOVIMMD(catalog);
    auto collections = RACCOLTAMD(catalog);
    const bool opened[] = {counters->open(), students->open(), movements->open(), collections->open()};
    for (bool ok : opened)
        if (!ok) return false;

    struct Repair {
        const char* code;
        const char* descr;
        q7n_dbtable* source;
        const char* field;
    };
    const Repair repairs[] = {
        {"IDALUNNO", "contatore alunni", students.get(), "seq"},
        {"IDMOVIM", "contatore movimenti", movements.get(), "seq"},
        {"IDRACCOL", "contatore raccolte", collections.get(), "ra_id"},
    };
    for (const Repair& r : repairs) {
        const int64_t highest = highestCode(*r.source, QString::fromLatin1(r.field));
        if (highest == 0) continue;
        repairCounter(*counters, QString::fromLatin1(r.code), QString::fromLatin1(r.descr), highest);
    }
    return true;
}
