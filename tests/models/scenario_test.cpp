// The bookkeeping model end to end on a fresh data folder with the default
// chart: students, receipts into two cash accounts, a transfer, a collection
// opened, shared, paid and paid out, a split receipt. After each step the
// ledger is checked; at the end every table's rows and every account.
#include "tests/models/receipts_fixture.h"

#include <algorithm>
#include <tuple>

using namespace opstest;
using platform::Value;

namespace {

// The expected balances are strings, read with dec when compared.
struct AccountRow {
    int mc, ss;
    QString descr;
    const char* pe;
    const char* dare;
    const char* avere;
};

// The chart in code order.
void expectChart(const std::vector<AccountRow>& expected) {
    struct Row {
        int mc, ss;
        QString descr, pe;
        platform::Decimal dare, avere;
    };
    std::vector<Row> rows;
    // The chart must hold no deleted records. Every record becomes one row, read with its balances
    // as decimals.
    eachRecord(PIACONMD(Q7NDBS()), [&](q7n_dbtable& t) {
        EXPECT_FALSE(t.deleted());
        rows.push_back({int(fieldValue(t, "mc").toInt()), int(fieldValue(t, "ss").toInt()),
                        fieldValue(t, "descr").toText(), fieldValue(t, "pe").toText(), decimalField(t, "dare"),
                        decimalField(t, "avere")});
    });
    // Rows are sorted by mc, then ss, so the comparison does not depend on the order of the
    // records.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return std::tie(a.mc, a.ss) < std::tie(b.mc, b.ss); });
    // Stops on a size mismatch, so the loop below never indexes past either vector.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Labels each failure with the account as mc.ss.
        SCOPED_TRACE(std::to_string(expected[i].mc) + "." + std::to_string(expected[i].ss));
        EXPECT_EQ(rows[i].mc, expected[i].mc);
        EXPECT_EQ(rows[i].ss, expected[i].ss);
        EXPECT_EQ(rows[i].descr, expected[i].descr);
        EXPECT_EQ(rows[i].pe, QString::fromLatin1(expected[i].pe));
        EXPECT_EQ(rows[i].dare, dec(expected[i].dare));
        EXPECT_EQ(rows[i].avere, dec(expected[i].avere));
    }
}

// Every record of a table, each as "field=value" pairs of the named fields.
QStringList rowsOf(const std::shared_ptr<q7n_dbtable>& t, std::initializer_list<const char*> fields) {
    // Values come out as literals, so text shows in quotes ("F") and decimals with their stored
    // places (12.50). A deleted record gets a "* " prefix.
    QStringList out;
    eachRecord(t, [&](q7n_dbtable& r) {
        QStringList row;
        for (const char* f : fields) row << QString::fromLatin1(f) + QLatin1Char('=') + fieldValue(r, f).literal();
        // With no fields each record still yields one entry, so the list's size counts the table's
        // records.
        out << (r.deleted() ? QStringLiteral("* ") : QString()) + row.join(QLatin1Char(' '));
    });
    return out;
}

// Builds the student account description as the chart holds it: the surname padded to 30
// characters, a blank, then the given name.
QString studentAccount(const char* surname, const char* name) {
    return QString::fromLatin1(surname).leftJustified(30) + QLatin1Char(' ') + QString::fromLatin1(name);
}

class ScenarioTest : public ReceiptsTest {
protected:
    // The default chart alone must already balance before the scenario posts anything.
    void SetUp() override {
        ReceiptsTest::SetUp();
        addDefaultChart();
        expectLedgerBalanced();
    }
    // No step in the scenario may report a notice.
    void TearDown() override {
        EXPECT_TRUE(notices.empty());
        ReceiptsTest::TearDown();
    }
};

TEST_F(ScenarioTest, AClassYearOfTheFund) {
    // Students and their accounts.
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Rossi"), QStringLiteral("Anna"), QStringLiteral("F")), 0);
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Verdi"), QStringLiteral("Marco")), 0);
    ASSERT_EQ(ADDALUNNO(QStringLiteral("Bianchi"), QStringLiteral("Luca")), 0);
    expectLedgerBalanced();

    // Receipts into the general cash and into a second cash account.
    ASSERT_EQ(ADDPIACON(102, 0, QStringLiteral("Cassa piccola")), 0);
    // 20 from each of three students into 101: six movements.
    EXPECT_EQ(RICEVUTOSOLDI(Value::list({1, 2, 3}), 20), 0);
    expectLedgerBalanced();
    EXPECT_EQ(RICEVUTOSOLDI(1, 5, 102), 0);
    expectLedgerBalanced();

    // A transfer back into the general cash.
    EXPECT_EQ(DACASSAACASSA(1, 102, 0, 101, 0, 5), 0);
    expectLedgerBalanced();

    // A collection opened, shared, one amount changed, paid by everyone.
    ASSERT_EQ(APRIRACCOLTA(QStringLiteral("Gita al museo")), 1);
    // Shares of 12.50 for all three students. SETRIPAR2 then lowers student 3's share to 10.
    EXPECT_EQ(ADDRIPAR2(1, dec("12.50"), {1, 2, 3}), 0);
    EXPECT_EQ(SETRIPAR2(1, 3, 10), 0);
    EXPECT_EQ(RICEVUTOSOLDI(Value::list({1, 2}), dec("12.50"), 101, 1), 0);
    expectLedgerBalanced();
    // Student 3 pays the reduced share of 10 into cash 102, not into 101.
    EXPECT_EQ(RICEVUTOSOLDI(3, 10, 102, 1), 0);
    expectLedgerBalanced();

    // Paid out to the school's trips account.
    EXPECT_EQ(PAGORACCOLTA(1, QStringLiteral("Gita al museo"), 1, 303, 200,
                           {{1, dec("12.50")}, {2, dec("12.50")}, {3, 10}}),
              0);
    expectLedgerBalanced();

    // A split receipt.
    EXPECT_TRUE(REGISTROPAGOSCONTRINO(300, QStringLiteral("Cartoleria"), 600, QStringLiteral("Cancelleria"), 10,
                                      QStringLiteral("Quaderni"),
                                      {{1, QStringLiteral("Rossi Anna")},
                                       {2, QStringLiteral("Verdi Marco")},
                                       {3, QStringLiteral("Bianchi Luca")}}));
    expectLedgerBalanced();

    // The verdi and bianchi names are cut to ten characters, as the movement descriptions hold
    // them.
    const QString rossi = QStringLiteral("Rossi Anna"), verdi = QStringLiteral("Verdi Marc"),
                  bianchi = QStringLiteral("Bianchi Lu"), gita = QStringLiteral("Gita al museo"),
                  quaderni = QStringLiteral("Quaderni da Cartoleria");
    expectMovements(0, {
                           {101, 0, "20", "D", "Vers.to C.Gen.-" + rossi},
                           {200, 1, "20", "A", "Vers.to " + rossi + " su C.Gen."},
                           {101, 0, "20", "D", "Vers.to C.Gen.-" + verdi},
                           {200, 2, "20", "A", "Vers.to " + verdi + " su C.Gen."},
                           {101, 0, "20", "D", "Vers.to C.Gen.-" + bianchi},
                           {200, 3, "20", "A", "Vers.to " + bianchi + " su C.Gen."},
                           {102, 0, "5", "D", "Vers.to Cassa 102-" + rossi},
                           {200, 1, "5", "A", "Vers.to " + rossi + " su Cassa 102"},
                           {102, 0, "5", "A", QStringLiteral("Da 102.00 a 101.00")},
                           {101, 0, "5", "D", QStringLiteral("Da 101.00 a 102.00")},
                           {101, 0, "12.5", "D", "Vers.to Racc 1-" + rossi},
                           {200, 1, "12.5", "A", "Vers.to " + rossi + " su Racc 1"},
                           {101, 0, "12.5", "D", "Vers.to Racc 1-" + verdi},
                           {200, 2, "12.5", "A", "Vers.to " + verdi + " su Racc 1"},
                           {102, 0, "10", "D", "Vers.to Racc 1-" + bianchi},
                           {200, 3, "10", "A", "Vers.to " + bianchi + " su Racc 1"},
                           {200, 1, "12.5", "D", gita},
                           {200, 2, "12.5", "D", gita},
                           {200, 3, "10", "D", gita},
                           {303, 0, "35", "A", gita},
                           {303, 0, "35", "D", QStringLiteral("Pag. ?? (da cassa 101.0)")},
                           {101, 0, "35", "A", QStringLiteral("Pag. ?? (303.0)")},
                           {600, 1, "3.34", "D", quaderni},
                           {600, 2, "3.33", "D", quaderni},
                           {600, 3, "3.33", "D", quaderni},
                           {300, 0, "10", "A", QStringLiteral("Quaderni")},
                           {300, 0, "10", "D", QStringLiteral("Pag. Cartoleria (Cancelleria)")},
                           {101, 0, "10", "A", QStringLiteral("Pag. Quaderni a Cartoleria per Quaderni")},
                       });

    // Worked totals. 101 takes in 60 + 5 + 25 = 90 and pays 35 + 10 = 45. 102 takes in 5 + 10 = 15
    // and pays out 5. Rossi has 20 + 5 + 12.5 = 37.5 in credits against the 12.5 collection
    // charge. The split's 3.34 falls on student 1.
    expectChart({
        {101, 0, QStringLiteral("Cassa generale"), "P", "90", "45"},
        {102, 0, QStringLiteral("Cassa piccola"), "P", "15", "5"},
        {200, 0, QStringLiteral("automatizzato"), "P", "0", "0"},
        {200, 1, studentAccount("Rossi", "Anna"), "P", "12.5", "37.5"},
        {200, 2, studentAccount("Verdi", "Marco"), "P", "12.5", "32.5"},
        {200, 3, studentAccount("Bianchi", "Luca"), "P", "10", "30"},
        {300, 0, QStringLiteral("Fornitori"), "P", "10", "10"},
        {301, 0, QStringLiteral("Scuola - Assicurazione"), "P", "0", "0"},
        {302, 0, QStringLiteral("Scuola - Contributo vol"), "P", "0", "0"},
        {303, 0, QStringLiteral("Scuola - gite/uscite"), "P", "35", "35"},
        {500, 0, QStringLiteral("Attività"), "E", "0", "0"},
        {600, 0, QStringLiteral("Spese"), "E", "0", "0"},
        {600, 1, QStringLiteral("Cancelleria-Rossi Anna"), "E", "3.34", "0"},
        {600, 2, QStringLiteral("Cancelleria-Verdi Marco"), "E", "3.33", "0"},
        {600, 3, QStringLiteral("Cancelleria-Bianchi Luca"), "E", "3.33", "0"},
    });

    EXPECT_EQ(rowsOf(ALUNNIMD(Q7NDBS()), {"seq", "mf"}),
              QStringList({"seq=1 mf=\"F\"", "seq=2 mf=\"M\"", "seq=3 mf=\"M\""}));
    EXPECT_EQ(rowsOf(RACCOLTAMD(Q7NDBS()), {"ra_id", "ra_tipori", "chiusa", "pagata"}),
              QStringList({"ra_id=1 ra_tipori=1 chiusa=\"S\" pagata=\"S\""}));
    // After the receipts, each share's incasso equals its value, including student 3's reduced
    // 10.00.
    EXPECT_EQ(rowsOf(RIPARDETMD(Q7NDBS()), {"ri_id", "alunno", "sn", "value", "incasso"}),
              QStringList({"ri_id=1 alunno=1 sn=\"S\" value=12.50 incasso=12.50",
                           "ri_id=1 alunno=2 sn=\"S\" value=12.50 incasso=12.50",
                           "ri_id=1 alunno=3 sn=\"S\" value=10.00 incasso=10.00"}));
    // The scenario never writes to the extended student table.
    EXPECT_TRUE(rowsOf(ALUNNIEXTMD(Q7NDBS()), {}).isEmpty());
    EXPECT_EQ(counter("IDALUNNO"), 3);
    EXPECT_EQ(counter("IDRACCOL"), 1);
    // 28 movements: 8 student receipts, 2 for the transfer, 6 collection receipts, 6 for the
    // pay-out and 6 for the split.
    EXPECT_EQ(counter("IDMOVIM"), 28);
    // The counters table holds exactly three records.
    EXPECT_EQ(rowsOf(COUNTERSMD(Q7NDBS()), {}).size(), 3);
}

}  // namespace
