// Shared set-up of the bookkeeping operation tests: a fresh data folder per
// test with the seven tables built by their classes, readers for what the
// tables hold, the ledger check, and a file system that can refuse writes.
#pragma once

#include "tests/support/faulty_file_system.h"
#include "tests/support/table_fields.h"

#include "zbtlib/zbtops.h"

#include "models/alunni.h"
#include "models/alunniext.h"
#include "models/counters.h"
#include "models/movim.h"
#include "models/piacon.h"
#include "models/raccolta.h"
#include "models/ripardet.h"
#include "models/table-classes.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "q7ndbf/source/q7n-dbfield.h"

#include "platform/date.h"
#include "platform/decimal.h"
#include "platform/engine/file_io.h"
#include "platform/settings.h"
#include "platform/value.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace platform {
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.literal().toStdString(); }
inline void PrintTo(const Decimal& d, std::ostream* os) { *os << d.toString().toStdString(); }
}  // namespace platform
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace opstest {

inline platform::Decimal dec(const char* text) { return *platform::Decimal::parse(QString::fromLatin1(text)); }

struct Movement {
    int64_t seq = 0;
    platform::Date day;
    int mc = 0;
    int ss = 0;
    platform::Decimal imp;
    QString da;
    QString descr;
};

struct Account {
    QString descr;
    QString pe;
    platform::Decimal dare;
    platform::Decimal avere;
};

using testsupport::decimalField;
using testsupport::fieldValue;

// Calls visit on every record of the table in natural order (deleted ones
// included), the buffer filled.
template <class Table, class Visit>
void eachRecord(const std::shared_ptr<Table>& t, Visit&& visit) {
    if (!t->open()) return;
    t->ordSetFocus(platform::Value(0));
    for (t->dbGoTop(); !t->eof(); t->dbSkip()) visit(*t);
}

inline std::vector<Movement> movements() {
    std::vector<Movement> out;
    eachRecord(MOVIMMD(Q7NDBS()), [&](q7n_dbtable& t) {
        if (t.deleted()) return;
        Movement m;
        m.seq = fieldValue(t, "seq").toInt();
        m.day = fieldValue(t, "datamov").toDate();
        m.mc = static_cast<int>(fieldValue(t, "mc").toInt());
        m.ss = static_cast<int>(fieldValue(t, "ss").toInt());
        m.imp = decimalField(t, "imp");
        m.da = fieldValue(t, "da").toText();
        m.descr = fieldValue(t, "descr").toText();
        out.push_back(m);
    });
    return out;
}

inline std::optional<Account> account(int mc, int ss) {
    auto t = PIACONMD(Q7NDBS());
    if (!t->open() || t->findCode(mc, ss).notExists()) return std::nullopt;
    return Account{fieldValue(*t, "descr").toText(), fieldValue(*t, "pe").toText(), decimalField(*t, "dare"),
                   decimalField(*t, "avere")};
}

// The last number issued by a counter, 0 when it has no record.
inline int64_t counter(const char* code) {
    auto t = COUNTERSMD(Q7NDBS());
    if (!t->open() || t->findCode(QString::fromLatin1(code)).notExists()) return 0;
    return fieldValue(*t, "prgbased8").toInt();
}

// Every record of every table, as text: equal snapshots mean nothing was
// written.
inline QStringList snapshot() {
    QStringList out;
    for (const models::TableClass& c : models::tableClasses()) {
        const std::shared_ptr<q7n_dbtable> t = c.make(Q7NDBS());
        out << t->fileName();
        if (!QFile::exists(t->fileName())) continue;
        eachRecord(t, [&](q7n_dbtable& r) {
            QString row = r.deleted() ? QStringLiteral("*") : QStringLiteral(" ");
            for (int i = 1; i <= r.fields()->count(); ++i) row += QLatin1Char('|') + r.at(i).objectAs<q7n_dbfield>()->value().literal();
            out << row;
        });
    }
    return out;
}

// One expected movement: account, amount, side, description.
struct MovementRow {
    int mc, ss;
    const char* imp;
    const char* da;
    QString descr;
};
// The movements from position `from` (0-based) on are exactly `expected`,
// numbered on from from + 1 and dated today.
inline void expectMovements(size_t from, const std::vector<MovementRow>& expected) {
    const auto all = movements();
    ASSERT_EQ(all.size(), from + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Movement& m = all[from + i];
        SCOPED_TRACE("movement " + std::to_string(from + i + 1) + ": " + m.descr.toStdString());
        EXPECT_EQ(m.seq, static_cast<int64_t>(from + i + 1));
        EXPECT_EQ(m.day, platform::Date::today());
        EXPECT_EQ(m.mc, expected[i].mc);
        EXPECT_EQ(m.ss, expected[i].ss);
        EXPECT_EQ(m.imp, dec(expected[i].imp));
        EXPECT_EQ(m.da, QString::fromLatin1(expected[i].da));
        EXPECT_EQ(m.descr, expected[i].descr);
    }
}

// A collection's closed and paid flags; nothing when it is missing.
struct Collection {
    QString chiusa;
    QString pagata;
};
inline std::optional<Collection> collection(int code) {
    auto t = RACCOLTAMD(Q7NDBS());
    if (!t->open() || t->findCode(code).notExists()) return std::nullopt;
    return Collection{fieldValue(*t, "chiusa").toText(), fieldValue(*t, "pagata").toText()};
}

// A student's share of a collection; nothing when there is none.
struct Share {
    QString sn;
    platform::Decimal value;
    platform::Decimal incasso;
};
inline std::optional<Share> share(int raccolta, int student) {
    auto t = RIPARDETMD(Q7NDBS());
    if (!t->open() || t->findCode(raccolta, student).notExists()) return std::nullopt;
    return Share{fieldValue(*t, "sn").toText(), decimalField(*t, "value"), decimalField(*t, "incasso")};
}

// The default chart of a new data folder: {mastro, description, type}, conto 0.
struct ChartRow {
    int mc;
    const char* descr;  // UTF-8
    const char* pe;
};
inline const std::vector<ChartRow>& defaultChart() {
    static const std::vector<ChartRow> rows = {
        {101, "Cassa generale", "P"},          {300, "Fornitori", "P"},
        {301, "Scuola - Assicurazione", "P"},  {302, "Scuola - Contributo vol", "P"},
        {303, "Scuola - gite/uscite", "P"},    {500, "Attivit\u00e0", "E"},
        {600, "Spese", "E"}};
    return rows;
}
// Adds the default chart with ADDPIACON, as a new data folder gets it.
inline void addDefaultChart() {
    for (const ChartRow& r : defaultChart())
        ASSERT_EQ(ADDPIACON(r.mc, 0, QString::fromUtf8(r.descr), QString::fromLatin1(r.pe)), 0) << r.mc;
}

// For every account: avere = the sum of its movements whose side is exactly
// "A", dare = the sum of all its other movements.
// Nothing to check while a table is missing.
inline void expectLedgerBalanced() {
    if (!PIACONMD(Q7NDBS())->dbExists() || !MOVIMMD(Q7NDBS())->dbExists()) return;
    std::map<std::pair<int, int>, std::pair<platform::Decimal, platform::Decimal>> sums;
    for (const Movement& m : movements()) {
        auto& s = sums[{m.mc, m.ss}];
        if (m.da == QLatin1String("A"))
            s.second = *s.second.add(m.imp);
        else
            s.first = *s.first.add(m.imp);
    }
    std::map<std::pair<int, int>, bool> seen;
    eachRecord(PIACONMD(Q7NDBS()), [&](q7n_dbtable& t) {
        if (t.deleted()) return;
        const std::pair<int, int> key{static_cast<int>(fieldValue(t, "mc").toInt()),
                                      static_cast<int>(fieldValue(t, "ss").toInt())};
        seen[key] = true;
        const auto& s = sums[key];
        EXPECT_EQ(decimalField(t, "dare"), s.first) << "dare of " << key.first << "." << key.second;
        EXPECT_EQ(decimalField(t, "avere"), s.second) << "avere of " << key.first << "." << key.second;
    });
    for (const auto& [key, s] : sums)
        EXPECT_TRUE(seen.count(key)) << "movements on " << key.first << "." << key.second << " with no account";
}

using RefusingFileSystem = testsupport::FaultyFileSystem;

// A fresh data folder with the seven tables, the process catalogue pointed
// at it, a short lock delay.
class OpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::settings().durableCommit = false;
        platform::setNetErr(false);
        ASSERT_TRUE(dir.isValid());
        Q7NDBS()->setPath(dir.path()).setDelay(0.2);
        ASSERT_TRUE(models::buildAll(Q7NDBS()));
        engine::setFileSystem(&fs);
    }
    void TearDown() override {
        fs.refuseWritesTo.clear();
        engine::setFileSystem(nullptr);
        Q7NDBS()->close();
    }

    // Removes a table's files, so that its objects do not open.
    void removeTable(const char* name) {
        QFile::remove(dir.filePath(QString::fromLatin1(name) + QStringLiteral(".dbf")));
        QFile::remove(dir.filePath(QString::fromLatin1(name) + QStringLiteral(".ntx")));
    }

    QTemporaryDir dir;
    RefusingFileSystem fs;
};

}  // namespace opstest
