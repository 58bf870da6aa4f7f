// The students and collections tables over a real data folder, seeded by the
// data-folder check and filled through the bookkeeping operations.
#include "app/checkdbf.h"
#include "app/oop000.h"
#include "app/oopmisc.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-label.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-resources.h"
#include "kvx/source/kvx-widget.h"
#include "models/movim.h"
#include "models/raccolta.h"
#include "models/table-class.h"
#include "platform/decimal.h"
#include "platform/settings.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "resources/resources.h"
#include "tests/kvx/widget_test_support.h"
#include "widgets/zbttablealunni.h"
#include "widgets/zbttableraccolte.h"
#include "zbtlib/zbtops.h"

#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QResource>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

// Lets gtest print a QString as quoted text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using kvxtest::waitUntil;
using platform::Array;
using platform::Decimal;
using platform::Number;
using platform::Value;

// Builds a decimal Number from text such as "0.30", for comparing amounts that the tables compute.
Number amount(const char* text) { return Number(*Decimal::parse(QString::fromLatin1(text))); }

class TablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(fondo::registerApplicationResources());
        // The bundle is static because the registered resource keeps reading this memory after the
        // call.
        static const QByteArray bundle = kvx::resourceBundle("resources");
        ASSERT_TRUE(QResource::registerResource(reinterpret_cast<const uchar*>(bundle.constData())));
    }
    // The folders are set in the configuration before the data-folder check creates and seeds the
    // tables. Each message box's text is recorded and the box answers at once, so no box waits for
    // a person.
    void SetUp() override {
        OOP000_INIT();
        platform::settings().durableCommit = false;
        ASSERT_TRUE(m_tmp.isValid());
        APP_CONFIG()->clear();
        APP_CONFIG()->hset("ProgramDir", Value(m_tmp.path() + '/'));
        APP_CONFIG()->hset("DataDir", Value(m_tmp.path() + "/data"));
        Q7NDBS()->setDelay(Value(0));
        kvx::setMessageBoxRunner([this](const kvx::MessageBoxRequest& r) {
            m_boxes << r.text;
            return 1024;
        });
        ASSERT_TRUE(QDir().mkpath(m_tmp.path() + "/data"));
        ASSERT_TRUE(checkdbf::New()->checkDbf());
        ASSERT_TRUE(checkdbf::New()->populateDB());
    }
    // The widgets are deleted before the database closes, and the delay goes back to no value.
    void TearDown() override {
        kvxtest::deleteTopLevelWidgets();
        kvx::setMessageBoxRunner({});
        Q7NDBS()->close();
        Q7NDBS()->setDelay(Value());
        APP_CONFIG()->clear();
    }

    // The container window, shown, with the tables made inside its scope.
    kvx_widget* window() {
        // The window is made once per test. m_window is a QPointer, so it reads null if the window
        // is deleted.
        if (!m_window) {
            m_window = KVXWIDGET("FORM", 0);
            m_window->resize(900, 760);
        }
        return m_window;
    }
    zbt_TableAlunni* students() {
        kvx::ObjectScope scope(window());
        zbt_TableAlunni* t = ZBTTABLEALUNNI("ALUNNI");
        t->move(10, 10);
        return t;
    }
    zbt_TableRaccolte* collections() {
        kvx::ObjectScope scope(window());
        zbt_TableRaccolte* t = ZBTTABLERACCOLTE("RACCOLTE");
        t->move(640, 10);
        t->resize(200, 600);
        return t;
    }
    // Waits first for the window to be exposed and then for the table's wake-up, which fills its
    // grid.
    template <class T>
    void showAwake(T* table) {
        window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        ASSERT_TRUE(waitUntil([&] { return table->KvxIsWakeUp(); }));
    }

    QTemporaryDir m_tmp;
    QPointer<kvx_widget> m_window;
    QStringList m_boxes;
};

QStringList rowTexts(QTableWidget* t, int r) {
    QStringList out;
    // A missing item reads as "?", so the row comparison fails on it instead of dereferencing
    // null.
    for (int c = 0; c < t->columnCount(); ++c) out << (t->item(r, c) ? t->item(r, c)->text() : QString("?"));
    return out;
}

// The ledger of the students' tests: four students with what the grid must
// show for each.
class StudentsTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        ASSERT_EQ(ADDALUNNO("Rossi", "Anna"), 0);    // 1: settled to the cent
        ASSERT_EQ(ADDALUNNO("Bianchi", "Luca"), 0);  // 2: in debit
        ASSERT_EQ(ADDALUNNO("Verdi", "Carla"), 0);   // 3: no movements
        ASSERT_EQ(ADDALUNNO("Neri", "Marco"), 0);    // 4: too much for 8 characters
        // Rossi pays 0.30 and uses 0.30 on the student's account 200.1; a
        // charge of 0.20 on 400.1 and transfers through the bank account
        // 102.1 share the conto but are not the student's and do not count.
        ASSERT_EQ(RICEVUTOSOLDI(Value(1), amount("0.30")), 0);
        // "D" counts in Usati and "A" in Versati (see Verdi's "A" of 2.00 in the sorting test).
        ASSERT_EQ(INSERISCIMOVIMENTO(200, 1, amount("0.30"), QString("D"), "Cancelleria"), 0);
        ASSERT_TRUE(
            REGISTROPAGOSCONTRINO(300, "Cartoleria", 400, "Spese", amount("0.20"), "Quaderni", {{1, "Rossi Anna"}}));
        ASSERT_EQ(ADDPIACON(Value(102), 1, "Banca c/c"), 0);
        ASSERT_EQ(ADDPIACON(Value(102), 2, "Banca deposito"), 0);
        ASSERT_EQ(DACASSAACASSA(1, 101, 0, 102, 1, amount("40.00")), 0);
        ASSERT_EQ(DACASSAACASSA(1, 102, 1, 102, 2, amount("15.00")), 0);
        // Bianchi pays 5.00 and is charged 12.50; a payment of 100.00
        // deleted through its table object does not count.
        ASSERT_EQ(RICEVUTOSOLDI(Value(2), amount("5.00")), 0);
        ASSERT_EQ(INSERISCIMOVIMENTO(200, 2, amount("12.50"), QString("D"), "Gita"), 0);
        ASSERT_EQ(INSERISCIMOVIMENTO(200, 2, amount("100.00"), QString("A"), "Errato"), 0);
        // The 100.00 payment exists only to be deleted, so it must leave all the expected figures
        // unchanged.
        deleteLastMovement();
        ASSERT_EQ(RICEVUTOSOLDI(Value(4), amount("123456.00")), 0);
    }
    void deleteLastMovement() {
        auto m = MOVIMMD(Q7NDBS());
        ASSERT_TRUE(m->open());
        // The last record is the 100.00 movement. The value is checked before the record is locked
        // and deleted.
        m->dbGoBottom();
        ASSERT_EQ(models::fieldValue(*m, "imp").toNumber(), amount("100.00"));
        ASSERT_TRUE(m->lock());
        ASSERT_TRUE(m->deleteRecord(true));
    }
    // Code -> the row's texts, wherever the row is.
    std::map<QString, QStringList> rowsByCode(QTableWidget* t) {
        std::map<QString, QStringList> out;
        // Rows are keyed by the code in column 0, so the comparison ignores the order the sort
        // left.
        for (int r = 0; r < t->rowCount(); ++r) out[t->item(r, 0)->text()] = rowTexts(t, r);
        return out;
    }
    const std::map<QString, QStringList> m_expected = {
        {"1", {"1", "Rossi", "Anna", "    0.30", "    0.30", "    0.00"}},
        {"2", {"2", "Bianchi", "Luca", "    5.00", "   12.50", "   -7.50"}},
        {"3", {"3", "Verdi", "Carla", "    0.00", "    0.00", "    0.00"}},
        {"4", {"4", "Neri", "Marco", "********", "    0.00", "********"}},
    };
};

QStringList trimmedNames(QStringList row) {
    // Only the surname and name columns are trimmed, since padding may be added there. The amount
    // columns keep their padding to eight characters.
    row[1] = row[1].trimmed();
    row[2] = row[2].trimmed();
    return row;
}

TEST_F(StudentsTest, RowsAmountsRedBalancesAndTotals) {
    zbt_TableAlunni* t = students();
    showAwake(t);
    ASSERT_EQ(t->rowCount(), 4);
    // In the order of getAll: by "surname name".
    const char* order[] = {"2", "4", "1", "3"};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(trimmedNames(rowTexts(t, r)), m_expected.at(order[r])) << r;
        const bool red = QString(order[r]) == "2";
        // Only Bianchi's balance, -7.50, is drawn in red.
        EXPECT_EQ(t->item(r, 5)->foreground().color() == QColor(255, 0, 0), red) << r;
        EXPECT_EQ(t->item(r, 3)->textAlignment(), 130);
        EXPECT_EQ(t->item(r, 1)->textAlignment(), 129);
    }
    // The balance settled to the cent is no negative zero.
    EXPECT_EQ(t->item(2, 5)->foreground().style(), Qt::NoBrush);
    // Versati: 0.30 + 5.00 + 123456.00 = 123461.30. Usati: 0.30 + 12.50 = 12.80. In cassa:
    // 123461.30 - 12.80 = 123448.50. The totals keep Neri's full amount, which the grid shows as
    // asterisks.
    const Array totals = t->getTotali();
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[0].toNumber(), amount("123461.30"));
    EXPECT_EQ(totals[1].toNumber(), amount("12.80"));
    EXPECT_EQ(totals[2].toNumber(), amount("123448.50"));
    // Row 1 current and selected; the code column hidden; the captions.
    EXPECT_EQ(t->KvxCurrentRow(), 1);
    EXPECT_TRUE(t->isColumnHidden(0));
    QStringList captions;
    for (int c = 0; c < 6; ++c) captions << t->horizontalHeaderItem(c)->text();
    EXPECT_EQ(captions, QStringList({"Codice", "Cognome", "Nome", "Versati", "Usati", "In cassa"}));
    // Loading the grid leaves no override cursor behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Sorted by "Cognome" by a click on its header, a reload keeps every row
// together and shows the data as it is now.
TEST_F(StudentsTest, ReloadAfterSortingByCognomeKeepsEachRowTogether) {
    zbt_TableAlunni* t = students();
    showAwake(t);
    QHeaderView* header = t->horizontalHeader();
    // 20 px into the Cognome section, at half the header's height. The first click sorts ascending
    // and the second descending, as the assertions check.
    const QPoint cognome(header->sectionViewportPosition(1) + 20, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, cognome);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, cognome);
    ASSERT_EQ(header->sortIndicatorSection(), 1);
    ASSERT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    ASSERT_EQ(INSERISCIMOVIMENTO(200, 3, amount("2.00"), QString("A"), "Versamento"), 0);
    // The reload must put each student's new figures back in the same row under the descending
    // sort. Verdi, now with 2.00 paid and a balance of 2.00, stays first.
    ASSERT_TRUE(t->__loadGrid());
    auto expected = m_expected;
    expected["3"] = QStringList({"3", "Verdi", "Carla", "    2.00", "    0.00", "    2.00"});
    std::map<QString, QStringList> shown;
    for (const auto& [code, row] : rowsByCode(t)) shown[code] = trimmedNames(row);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(t->item(0, 1)->text().trimmed(), "Verdi");  // still sorted, descending
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(t->item(r, 5)->foreground().color() == QColor(255, 0, 0), t->item(r, 0)->text() == "2") << r;
    }
    // 123461.30 + 2.00 = 123463.30.
    EXPECT_EQ(t->getTotali()[0].toNumber(), amount("123463.30"));
}

TEST(AmountText, EightCharactersOrAsterisks) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"0", "    0.00"},        {"1234.5", " 1234.50"}, {"-7.5", "   -7.50"},   {"99999.99", "99999.99"},
                 {"-9999.99", "-9999.99"}, {"100000", "********"}, {"-10000", "********"}, {"0.005", "    0.01"}};
    for (const auto& c : cases) EXPECT_EQ(zbt::amountText(amount(c.in)), c.out) << c.in;
}

// The minimum size at the wake-up: 10 to 24 rows, every column whole.
class StudentsSizeTest : public TablesTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

// With 0 or 3 students the minimum height still holds 10 rows, and with 30 or 40 it holds 24. Each
// is the header plus 8 plus that many row heights. With no rows, the default section size stands
// for the row height.
TEST_P(StudentsSizeTest, MinimumHeightAllowsTenToTwentyFourRows) {
    const auto [students, shown] = GetParam();
    // The numbers are padded to two digits, so names sort in the order they were added.
    for (int i = 0; i < students; ++i) ASSERT_EQ(ADDALUNNO(QString("Cognome%1").arg(i, 2, 10, QChar('0')), "Nome"), 0);
    zbt_TableAlunni* t = this->students();
    showAwake(t);
    ASSERT_EQ(t->rowCount(), students);
    const int rowHeight = students ? t->rowHeight(0) : t->verticalHeader()->defaultSectionSize();
    EXPECT_EQ(t->minimumHeight(), t->horizontalHeader()->height() + 8 + shown * rowHeight);
    if (QGuiApplication::platformName() == "xcb") {
        EXPECT_EQ(rowHeight, 22);
    }
    EXPECT_EQ(t->KvxCurrentRow(), students ? 1 : 0);
    t->resize(t->minimumSize());
    QCoreApplication::processEvents();
    // At the minimum size the viewport fits exactly the rows counted in the minimum height.
    EXPECT_EQ(t->viewport()->height() / rowHeight, shown);
    // The viewport is at least 150 plus four columns of 90 pixels: 510.
    EXPECT_GE(t->viewport()->width(), 150 + 90 * 4);
}

INSTANTIATE_TEST_SUITE_P(Rows, StudentsSizeTest,
                         ::testing::Values(std::make_pair(0, 10), std::make_pair(3, 10), std::make_pair(30, 24),
                                           std::make_pair(40, 24)));

// ---------------------------------------------------------------- collections

class CollectionsTest : public TablesTest {
protected:
    // Collections 1 to 5 are opened and 5 is closed. Then 6 to 12 are opened and 6 to 11 closed,
    // and 7's "chiusa" is set to "N". That leaves 1, 2, 3, 4, 7 and 12 open.
    void SetUp() override {
        TablesTest::SetUp();
        const QString names[] = {"Gita al museo",
                                 "Diciotto caratteri",   // 18
                                 "Diciannove caratter",  // 19
                                 "<a href=O1>Teatro</a> & co", "Chiusa"};
        for (const QString& n : names) ASSERT_GT(APRIRACCOLTA(n), 0);
        ASSERT_EQ(CHIUDIRACCOLTA(5), 0);
        // Up to collection 12, the others closed.
        for (int code = 6; code <= 12; ++code) ASSERT_EQ(APRIRACCOLTA(QString("Raccolta %1").arg(code)), code);
        for (int code = 6; code < 12; ++code) ASSERT_EQ(CHIUDIRACCOLTA(code), 0);
        // Another value of "chiusa" leaves it open.
        auto r = RACCOLTAMD(Q7NDBS());
        ASSERT_TRUE(r->open());
        r->findCode(7, true);
        models::setField(*r, "chiusa", Value("N"));
        ASSERT_TRUE(r->write(true));
    }
    kvx_label* label(zbt_TableRaccolte* t, int row) { return qobject_cast<kvx_label*>(t->cellWidget(row, 1)); }
    // Clicks along the middle of the label from its right edge leftwards
    // until a link answers, as a person aiming at the last arrow.
    void clickLastArrow(kvx_label* l, const std::function<bool()>& answered) {
        // Steps 2 px leftwards from the right edge and stops at the first answer, so at most one
        // link answers.
        for (int x = l->width() - 2; x > 0 && !answered(); x -= 2)
            QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(x, l->height() / 2));
    }
};

TEST_F(CollectionsTest, OpenCollectionsAsLabelsWithTwoLinks) {
    zbt_TableRaccolte* t = collections();
    showAwake(t);
    EXPECT_EQ(t->rowCount(), 0);  // until the caller loads it
    ASSERT_TRUE(t->__loadGrid());
    QStringList codes;
    for (int r = 0; r < t->rowCount(); ++r) codes << t->item(r, 0)->text();
    EXPECT_EQ(codes, QStringList({"1", "2", "3", "4", "7", "12"}));
    // Names up to 18 characters appear whole, and longer ones become their first 15 characters
    // plus "...". In row 3, "<a href=O1>" (11 characters) plus "Teat" makes the 15 characters
    // kept. They are escaped after cutting, so the label holds only the two arrow links.
    const auto text = [&](int row, const QString& d, const QString& code) {
        const QString expected = "<table><tr><td valign=center height=36 width=130>" + d +
                                 "</td><td width=20><a href=I" + code +
                                 "><img src=\":ARROW_IN\" width=18 height=18 /></a></td><td width=20><a href=O" + code +
                                 "><img src=\":ARROW_OUT\" width=18 height=18 /></a></td></tr></table>";
        EXPECT_EQ(label(t, row)->text().toStdString(), expected.toStdString()) << row;
    };
    text(0, "Gita al museo", "1");
    text(1, "Diciotto caratteri", "2");
    text(2, "Diciannove cara...", "3");
    // Markup is cut first, then shown as typed: no link of its own.
    text(3, "&lt;a href=O1&gt;Teat...", "4");
    EXPECT_EQ(label(t, 3)->text().count("<a href="), 2);
    const Array totals = t->getTotali();
    // The collections table gives three zero totals.
    EXPECT_TRUE(totals == (Array{Value(0), Value(0), Value(0)}));
    EXPECT_TRUE(t->isColumnHidden(0));
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "Raccolte:");
    // A fixed width of 200 pixels, of which the visible column takes 192.
    EXPECT_EQ(t->columnWidth(1), 192);
    EXPECT_EQ(t->horizontalHeader()->height(), 36);
    EXPECT_EQ(t->minimumWidth(), 200);
    EXPECT_EQ(t->maximumWidth(), 200);
    EXPECT_GE(t->rowHeight(0), label(t, 0)->sizeHint().height());  // rows fit their labels
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(CollectionsTest, LinksReachTheCallbackOrTheDefaultBox) {
    zbt_TableRaccolte* t = collections();
    showAwake(t);
    ASSERT_TRUE(t->__loadGrid());
    // Row 5 is collection 12, the last open one.
    kvx_label* twelve = label(t, 5);
    ASSERT_NE(twelve, nullptr);
    // Waits until the label is laid out wide enough for the clicks along it to reach its arrows.
    ASSERT_TRUE(waitUntil([&] { return twelve->isVisible() && twelve->width() > 100; }));
    clickLastArrow(twelve, [&] { return !m_boxes.isEmpty(); });
    // With no callback set, the click shows only the default box.
    EXPECT_EQ(m_boxes, QStringList({"Callback non definita"}));

    kvxtest::Recorder rec;
    EXPECT_TRUE(t->setCallback(rec.callback()));
    // A value that cannot be called still answers true, and the recorder stays the callback.
    EXPECT_TRUE(t->setCallback(Value("no callable")));  // ignored
    clickLastArrow(twelve, [&] { return !rec.calls.empty(); });
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_TRUE(rec.calls[0] == (Array{Value("O12")}));
    // __clicked passes the link text, "I7" for collection 7's inward arrow, straight to the
    // callback. No further box appears.
    ASSERT_TRUE(t->__clicked("I7"));
    EXPECT_TRUE(rec.calls.back() == (Array{Value("I7")}));
    EXPECT_EQ(m_boxes.size(), 1);
}

// On a real X server: a window with both tables, saved as a build artefact.
TEST_F(StudentsTest, ScreenshotOfBothTables) {
    // Runs only on the xcb platform, because the grab needs what an X server has painted.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    ASSERT_GT(APRIRACCOLTA("Gita al museo"), 0);
    ASSERT_GT(APRIRACCOLTA("Diciannove caratter"), 0);
    zbt_TableAlunni* s = students();
    zbt_TableRaccolte* c = collections();
    showAwake(s);
    ASSERT_TRUE(c->__loadGrid());
    // The students table is shrunk to its minimum, the collections table placed 20 px to its right
    // at the same height, and the window fitted around both.
    s->resize(s->minimumSize());
    c->move(s->x() + s->width() + 20, s->y());
    c->resize(200, s->height());
    window()->resize(c->x() + c->width() + 10, s->height() + 20);
    QTest::qWait(300);  // let the server paint; the picture is what the screen shows
    const QRect frame = window()->frameGeometry();
    // Grabs the screen area under the window's frame, so the picture includes the window's frame.
    const QPixmap shot = window()->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    ASSERT_FALSE(shot.isNull());
    const QString folder = QStringLiteral(FONDO_ARTEFACT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(shot.save(folder + QStringLiteral("/widgets-tables.png")));
}

}  // namespace
