// The index files of a seeded data folder read by an independent NTX reader
// (Debian's libdbd-xbase-perl): the first order of every bag lists each live
// record once, in key order, with its key, numeric keys included (negative
// ones, and the 17 digits of the shares' key).
#include "app/checkdbf.h"
#include "app/oop000.h"
#include "app/oopmisc.h"
#include "kvx/source/kvx-hlist.h"
#include "models/alunni.h"
#include "models/movim.h"
#include "models/raccolta.h"
#include "models/ripardet.h"
#include "platform/engine/dbf_engine.h"
#include "platform/settings.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "tests/app/shell_test_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::Value;

struct Entry {
    int64_t recno;
    QString key;
};

// The entries the independent reader finds, in its order.
std::vector<Entry> readerWalk(const QString& ntx, const char* type, QString* failure) {
    QProcess perl;
    perl.start("perl", {QStringLiteral(FONDO_SOURCE_DIR "/tests/app/ntx_walk.pl"), ntx, QString::fromLatin1(type)});
    if (!perl.waitForFinished(60000) || perl.exitCode() != 0) {
        *failure = QString::fromLocal8Bit(perl.readAllStandardError());
        return {};
    }
    std::vector<Entry> out;
    for (const QByteArray& line : perl.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 2) out.push_back({parts[0].toLongLong(), QString::fromLatin1(parts[1])});
    }
    return out;
}

// The entries the engine walks in the bag's first order, with the key value.
std::vector<std::pair<int64_t, Value>> engineWalk(const QString& dbf, const QString& ntx) {
    std::vector<std::pair<int64_t, Value>> out;
    EXPECT_TRUE(engine::open(true, dbf, "walk", true));
    engine::WorkArea* a = engine::area("walk");
    EXPECT_TRUE(a && a->addBag(ntx));
    if (!a) return out;
    a->setFocus(Value(1));
    for (a->goTop(); !a->eof(); a->skip()) out.push_back({a->recno(), a->orderInfo(engine::OrderInfoItem::KeyValue)});
    engine::close(engine::select("walk"));
    return out;
}

class NtxReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        shelltest::app();
        OOP000_INIT();
        platform::settings().durableCommit = false;
        ASSERT_TRUE(m_tmp.isValid());
        APP_CONFIG()->clear();
        APP_CONFIG()->hset(QStringLiteral("ProgramDir"), Value(m_tmp.path() + QLatin1Char('/')));
        APP_CONFIG()->hset(QStringLiteral("DataDir"), Value(m_tmp.path()));
        Q7NDBS()->setDelay(Value(0));
    }
    void TearDown() override {
        Q7NDBS()->close();
        Q7NDBS()->setDelay(Value());
        APP_CONFIG()->clear();
    }
    // Writes one record of the table with the given field values.
    static void add(q7n_dbtable& t, std::initializer_list<std::pair<const char*, Value>> values) {
        t.blank();
        for (const auto& [field, v] : values) t.setAt(Value(QString::fromLatin1(field)), v);
        ASSERT_TRUE(t.write(true));
    }
    QTemporaryDir m_tmp;
};

TEST_F(NtxReaderTest, EveryFirstOrderOfASeededFolderReadsTheSameInAnotherReader) {
    ASSERT_TRUE(checkdbf::New()->checkDbf());
    ASSERT_TRUE(checkdbf::New()->populateDB());
    {
        auto students = ALUNNIMD(Q7NDBS());
        ASSERT_TRUE(students->open());
        for (int seq : {12, 3, 7, 25, 1})
            add(*students, {{"seq", seq}, {"cognome", QStringLiteral("Rossi")}, {"nome", QStringLiteral("Anna")}});
        students->dbGoTo(3);  // seq 7, deleted: in no order
        ASSERT_TRUE(students->lock());
        students->deleteRecord(true);
        auto shares = RIPARDETMD(Q7NDBS());
        ASSERT_TRUE(shares->open());
        for (const auto& [ri, al] : std::vector<std::pair<int, int>>{{99999999, 99999999}, {2, 12}, {2, 3}, {1, 25}})
            add(*shares, {{"ri_id", ri}, {"alunno", al}});
        auto collections = RACCOLTAMD(Q7NDBS());
        ASSERT_TRUE(collections->open());
        for (int id : {4, 2, 9}) add(*collections, {{"ra_id", id}});
        auto moves = MOVIMMD(Q7NDBS());
        ASSERT_TRUE(moves->open());
        for (int seq : {5, 1, 3}) add(*moves, {{"seq", seq}, {"ss", 1}});
    }
    ASSERT_TRUE(checkdbf::New()->populateDB());  // the counters get their records
    Q7NDBS()->close();

    // A table of the engine's own with negative numbers in its key.
    const QString signedTable = m_tmp.filePath(QStringLiteral("signed"));
    ASSERT_TRUE(engine::create(signedTable, {{"amount", 'N', 10, 2}}));
    ASSERT_TRUE(engine::open(true, signedTable, "s", false));
    engine::WorkArea* s = engine::area("s");
    for (const char* v : {"-12.50", "7.25", "-3.00", "0.00", "-100.75", "42.00", "-0.01"}) {
        ASSERT_TRUE(s->append());
        ASSERT_TRUE(s->put("amount", Value(platform::Number(platform::Decimal::parse(QString::fromLatin1(v)).value()))));
    }
    ASSERT_TRUE(s->setOrderCondition("!DELETED()"));
    ASSERT_TRUE(s->createOrder(signedTable, "BYAMOUNT", "amount"));
    engine::closeAll();

    const struct {
        const char* table;
        const char* type;
    } bags[] = {{"counters", "C"}, {"alunni", "N"}, {"alunniext", "N"}, {"piacon", "N"},
                {"movim", "N"},    {"raccolta", "N"}, {"ripardet", "N"}, {"signed", "N"}};
    size_t total = 0;
    for (const auto& b : bags) {
        SCOPED_TRACE(b.table);
        const QString dbf = m_tmp.filePath(QString::fromLatin1(b.table) + ".dbf");
        const QString ntx = m_tmp.filePath(QString::fromLatin1(b.table) + ".ntx");
        const auto expected = engineWalk(dbf, ntx);
        QString failure;
        const auto seen = readerWalk(ntx, b.type, &failure);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        ASSERT_EQ(seen.size(), expected.size());
        total += seen.size();
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].recno, expected[i].first) << i;
            const Value& key = expected[i].second;
            if (key.isNumber()) {
                // The reader reads the decimal text back as a number.
                const auto read = platform::Decimal::parse(seen[i].key);
                ASSERT_TRUE(read.has_value()) << seen[i].key.toStdString();
                EXPECT_EQ(Value(platform::Number(*read)), key) << seen[i].key.toStdString();
            } else {
                EXPECT_EQ(seen[i].key.trimmed(), key.toText().trimmed());
            }
        }
    }
    // 3 counters, 4 live students, 7 accounts, 3 movements, 3 collections,
    // 4 shares and 7 signed amounts.
    EXPECT_EQ(total, size_t(31));
    // The 16-digit key of the shares is exact in the file itself.
    const QByteArray bag = shelltest::readFile(m_tmp.filePath(QStringLiteral("ripardet.ntx")));
    EXPECT_TRUE(bag.contains("09999999999999999")) << "the largest share key is not stored to the last digit";
}

}  // namespace
