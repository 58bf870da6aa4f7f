// The seven data files as stored and as declared: names, types, widths and
// decimals read back from the files by another reader (python3-dbfread),
// and the comments, masks and trim flags of the field objects.
#include "models_fixture.h"

#include "models/table-classes.h"
#include "zbtlib/zbtops-support.h"

#include <QFileInfo>
#include <functional>
#include <vector>

using platform::Array;
using platform::Value;

namespace {

// One field as the tests expect it: the first four members are what the .dbf header stores, the
// last three what only the field object carries. Rows are listed in declaration order, which the
// first test checks position by position.
struct FieldRow {
    const char* name;
    const char* type;
    int length;
    int decimals;
    QString comment;
    QString mask;
    bool trim;
};

// A table's name as the class registry knows it, with its fields in order.
struct Layout {
    const char* table;
    std::vector<FieldRow> fields;
};

// A mask of n characters, an upper-case X followed by lower-case x, so cap(3) is "Xxx"; every use
// passes a width of at least one.
QString cap(int n) { return QStringLiteral("X") + QString(n - 1, QLatin1Char('x')); }
// A mask of n lower-case x.
QString xs(int n) { return QString(n, QLatin1Char('x')); }

// The seven tables, in an order of their own. The second test sorts what it compares and the first
// looks each table up by name, so this order matters to neither.
std::vector<Layout> layouts() {
    // Eight nines: the mask of every eight-digit code, and also of alunniext's eight-character
    // text fields attivodal and cessatoil.
    const QString n8 = QStringLiteral("99999999");
    const QString money = QStringLiteral("9,999,999.99");
    const QString day = QStringLiteral("DD/MM/YYYY");
    return {
        {"piacon",
         {{"mc", "N", 4, 0, "mastro", "9999", false},
          {"ss", "N", 4, 0, "conto", "9999", false},
          {"descr", "C", 60, 0, "descrizione", cap(60), true},
          {"pe", "C", 1, 0, "tipo", "A", true},
          {"dare", "N", 10, 2, "dare", money, false},
          {"avere", "N", 10, 2, "avere", money, false}}},
        {"alunni",
         {{"seq", "N", 8, 0, "codAlunno", n8, false},
          {"cognome", "C", 30, 0, "cognome", cap(30), false},
          {"nome", "C", 30, 0, "nome", cap(30), false},
          {"mf", "C", 1, 0, "flagMF", ">A", true}}},
        {"alunniext",
         {{"seq", "N", 8, 0, "codice", n8, false},
          {"attivodal", "C", 8, 0, "dataAttivazione", n8, true},
          {"cessatoil", "C", 8, 0, "dataCessazione", n8, true},
          {"advname", "C", 30, 0, "avvisiNome", "", true},
          {"advind", "C", 250, 0, "avvisiIndirizzo", "", true},
          {"advemail", "C", 250, 0, "avvisiEmail", "", true},
          {"advsms", "C", 30, 0, "avvisiSms", "", true},
          {"sosrif1", "C", 30, 0, "sosrif1Nome", cap(30), true},
          {"sostel1", "C", 30, 0, "sosrif1Telefono", xs(30), true},
          {"sosrif2", "C", 30, 0, "sosrif2Nome", cap(30), true},
          {"sostel2", "C", 30, 0, "sosrif2Telefono", xs(30), true},
          {"sosrif3", "C", 30, 0, "sosrif3Nome", cap(30), true},
          {"sostel3", "C", 30, 0, "sosrif3Telefono", xs(30), true},
          {"sosrif4", "C", 30, 0, "sosrif4Nome", cap(30), true},
          {"sostel4", "C", 30, 0, "sosrif4Telefono", xs(30), true}}},
        {"raccolta",
         {{"ra_id", "N", 8, 0, "codRaccolta", n8, false},
          {"ra_tipori", "N", 8, 0, "tipo", n8, false},
          {"mc", "N", 4, 0, "mastro", "9999", false},
          {"inizio", "D", 8, 0, "dataInizio", day, false},
          {"fine", "D", 8, 0, "dataFine", day, false},
          {"completa", "N", 1, 0, "flagCompleta", "9", false},
          {"chiusa", "C", 1, 0, "flagChiusa", ">X", true},
          {"pagata", "C", 1, 0, "flagPagata", ">X", true},
          {"ra_descr", "C", 60, 0, "descrizione", cap(60), true}}},
        {"ripardet",
         {{"ri_id", "N", 8, 0, "codice", n8, false},
          {"alunno", "N", 8, 0, "codAlunno", n8, false},
          {"sn", "C", 1, 0, "flagSN", "X", true},
          {"value", "N", 8, 2, "dovuto?", "99,999.99", false},
          {"incasso", "N", 8, 2, "incassato?", "99,999.99", false}}},
        {"movim",
         {{"seq", "N", 8, 0, "codmovim", n8, false},
          {"datamov", "D", 8, 0, "data", day, false},
          {"mc", "N", 4, 0, "mastro", "9999", false},
          {"ss", "N", 4, 0, "sconto", "9999", false},
          {"imp", "N", 10, 2, "importo", money, false},
          {"da", "C", 1, 0, "flagDA", ">A", true},
          {"descr", "C", 120, 0, "descrizione", cap(120), true}}},
        {"counters",
         {{"prgcodice", "C", 8, 0, "codice", ">Aaaaaaaa", true},
          {"prgdescri", "C", 50, 0, "descrizione", cap(50), true},
          {"prgbased3", "N", 3, 0, "valoreBase3", "999", false},
          {"prgbased4", "N", 4, 0, "valoreBase4", "9,999", false},
          {"prgbased6", "N", 6, 0, "valoreBase6", "999,999", false},
          {"prgbased8", "N", 8, 0, "valoreBase8", "99,999,999", false}}},
    };
}

// Prints "<table> <NAME> <type> <length> <decimals>" for every field of
// every .dbf file of the folder, as dbfread reads it.
const char* kDbfReadScript = R"(
import glob, os, sys
from dbfread import DBF
for path in sorted(glob.glob(os.path.join(sys.argv[1], '*.dbf'))):
    table = DBF(path, load=True)
    for f in table.fields:
        print(os.path.basename(path)[:-4], f.name, f.type, f.length, f.decimal_count)
    print(os.path.basename(path)[:-4], 'records', len(table.records))
)";

}  // namespace

using LayoutTest = ModelsTest;

TEST_F(LayoutTest, FieldObjectsCarryTheirMetadata) {
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.table);
        // The class comes from the registry by table name and is made against the test database.
        // className() is the name in upper case plus "_MD", so "piacon" gives "PIACON_MD".
        auto t = models::tableClass(QString::fromLatin1(layout.table))->make(Q7NDBS());
        EXPECT_EQ(t->name(), QString::fromLatin1(layout.table));
        EXPECT_EQ(t->className(), QString::fromLatin1(layout.table).toUpper() + "_MD");
        // With true, each row carries the comment, mask and trim flag after name, type, length and
        // decimals: seven values matching a FieldRow.
        const Array rows = t->structure(true);
        ASSERT_EQ(rows.size(), layout.fields.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const FieldRow& f = layout.fields[i];
            const Array expected{Value(f.name), Value(f.type), f.length, f.decimals, f.comment, f.mask, f.trim};
            // Comparing the literal text of the two lists checks all seven values at once, and a
            // mismatch prints both rows whole.
            EXPECT_EQ(Value::list(*rows[i].listPtr()).literal(), Value::list(expected).literal());
        }
    }
}

TEST_F(LayoutTest, FilesAsStoredReadTheSameInAnotherReader) {
    QStringList expected;
    for (const Layout& layout : layouts()) {
        auto t = models::tableClass(QString::fromLatin1(layout.table))->make(Q7NDBS());
        // Building writes each table's empty .dbf into the test folder, where the script reads it.
        ASSERT_TRUE(t->build()) << layout.table;
        EXPECT_TRUE(QFileInfo(t->indexName()).isFile()) << layout.table;
        for (const FieldRow& f : layout.fields)
            expected << QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(layout.table, QString::fromLatin1(f.name).toUpper(), f.type)
                            .arg(f.length)
                            .arg(f.decimals);
        expected << QStringLiteral("%1 records 0").arg(layout.table);
    }
    QProcess python;
    // The script is passed with -c, so sys.argv[1] is the folder. It needs python3 at that path
    // with dbfread installed, and a failing run prints its stderr.
    python.start(QStringLiteral("/usr/bin/python3"), {"-c", kDbfReadScript, dir.path()});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // SkipEmptyParts drops the empty piece after the last newline.
    QStringList got = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Both lists are sorted before the compare, so neither the file order nor the order of fields
    // within a table affects the result; only the set of lines does.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got.join('\n').toStdString(), expected.join('\n').toStdString());
}

// The one list of table classes: the seven, in the order the data-folder
// check builds them, each making its own class with every listed order in
// its index file.
TEST_F(LayoutTest, TableClassListBuildsEachClassWithItsOrders) {
    QStringList names;
    for (const models::TableClass& c : models::tableClasses()) names << QString::fromLatin1(c.table);
    EXPECT_EQ(names, QStringList({"counters", "alunni", "alunniext", "piacon", "movim", "raccolta", "ripardet"}));

    ASSERT_TRUE(models::buildAll(Q7NDBS()));
    for (const models::TableClass& c : models::tableClasses()) {
        SCOPED_TRACE(c.table);
        auto t = c.make(Q7NDBS());
        EXPECT_EQ(t->className(), QString::fromLatin1(c.table).toUpper() + "_MD");
        ASSERT_TRUE(t->open());
        ASSERT_FALSE(c.orders.empty());
        // Every class's first order is byCode, and a positive Position from dbOrderInfo shows that
        // each listed order was found in the index file the build wrote.
        EXPECT_STREQ(c.orders.front().name, "byCode");
        for (const models::OrderDef& order : c.orders)
            EXPECT_GT(t->dbOrderInfo(engine::OrderInfoItem::Position, QString::fromLatin1(order.name)).toInt(), 0)
                << order.name;
    }
    // An unknown table name gives no class rather than a fallback.
    EXPECT_EQ(models::tableClass(QStringLiteral("nosuch")), nullptr);
}

// Inside the model a field name the table does not have is a programming
// error: raised (read BASE 13/1004, set 16/1005), never a silent no-op.
TEST_F(LayoutTest, UnknownFieldInsideTheModelIsRaised) {
    // One access to the missing field "nosuch" through a model or zbtops entry point, with the
    // general and sub code the error must carry: 13/1004 for reads, 16/1005 for sets.
    struct Case {
        const char* what;
        std::function<void(q7n_dbtable&)> access;
        int genCode;
        int subCode;
    };
    // Under the substituting handler each read comes back empty (a nil Value, a null field object
    // or false from fitsField), which the lambdas check alongside the error itself.
    const Case cases[] = {
        {"fieldValue", [](q7n_dbtable& t) { EXPECT_TRUE(models::fieldValue(t, "nosuch").isNil()); }, 13, 1004},
        {"fieldObject", [](q7n_dbtable& t) { EXPECT_EQ(models::fieldObject(t, "nosuch"), nullptr); }, 13, 1004},
        {"setField", [](q7n_dbtable& t) { models::setField(t, "nosuch", 5); }, 16, 1005},
        {"zbtops::get", [](q7n_dbtable& t) { EXPECT_TRUE(zbtops::get(t, "nosuch").isNil()); }, 13, 1004},
        {"zbtops::set", [](q7n_dbtable& t) { zbtops::set(t, "nosuch", 5); }, 16, 1005},
        {"zbtops::fitsField", [](q7n_dbtable& t) { EXPECT_FALSE(zbtops::fitsField(t, "nosuch", platform::Decimal())); },
         13, 1004},
    };
    auto chart = PIACONMD(Q7NDBS());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<platform::ErrorRecord> errors;
        // Answers no value: the substitute, so the program goes on.
        const platform::ErrorHandler previous = platform::setErrorHandler([&](platform::ErrorRecord& e) {
            errors.push_back(e);
            return Value();
        });
        c.access(*chart);
        // The previous handler is put back before the ASSERT below, so a failing count leaves no
        // substitute handler installed for later tests.
        platform::setErrorHandler(previous);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].genCode, c.genCode);
        EXPECT_EQ(errors[0].subCode, c.subCode);
        // The operation names the class and the field in upper case, "PIACON_MD:NOSUCH", even
        // though the caller wrote the field name in lower case.
        EXPECT_EQ(errors[0].operation, QStringLiteral("PIACON_MD:NOSUCH"));
    }
    // Known names, any case, read and set the buffer.
    models::setField(*chart, "MC", 7);
    EXPECT_EQ(models::fieldValue(*chart, "mc").toInt(), 7);
}

// Under the default handler the mistake ends the program.
TEST_F(LayoutTest, UnknownFieldEndsTheProgramUnderTheDefaultHandler) {
    auto chart = PIACONMD(Q7NDBS());
    // EXPECT_EXIT runs the access in a child process, which must end with exit code 1 and print a
    // message matching "No exported method" on stderr.
    EXPECT_EXIT(models::fieldValue(*chart, "nosuch"), ::testing::ExitedWithCode(1), "No exported method");
}
