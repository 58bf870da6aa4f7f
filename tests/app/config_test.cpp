/*
 * Checks the settings-file codec and the config object that uses it. Each value is encoded with
 * `encodeValue`, decoded with `decodeFile`, compared with the original and encoded again, so the
 * decoded value must keep its kind as well as its amount. A config from `config::New()` holds a
 * four-element list: `putConfig` overlays that list, `Load` reads the list from a file, and `SAVE`
 * writes it. `SAVE` writes to the path it is given, or with no path to the name remembered from
 * the last `Load` or `SAVE`. Damaged files and failed writes must leave the config and the old
 * file unchanged.
 */
#include "app/config.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::Date;
using platform::Value;

namespace {
// Each int is cast to char, so values such as 0xFF or 0xE1 are stored as their low byte.
QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int x : b) out.append(static_cast<char>(x));
    return out;
}

// Answers an empty array when the file cannot be opened, so a comparison against the expected
// bytes then fails instead of stopping the test.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns from this helper only; the calling test goes on.
void writeFile(const QString& path, const QByteArray& b) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}
}  // namespace

// Whole and real zero share one encoding, yet other reals such as 12.0 keep their own tag;
// re-encoding the decoded value must give the same bytes in every case.
TEST(SettingsFile, ValueEncodings) {
    const std::pair<Value, QByteArray> cases[] = {
        {Value(), bytes({0})},
        {Value(true), bytes({1})},
        {Value(false), bytes({2})},
        {Value(0), bytes({3})},
        {Value(0.0), bytes({3})},
        {Value(12), bytes({4, 12})},
        {Value(-1), bytes({4, 0xFF})},
        {Value(300), bytes({5, 0x2C, 0x01})},
        {Value(-32768), bytes({5, 0x00, 0x80})},
        {Value(8388607), bytes({6, 0xFF, 0xFF, 0x7F})},
        {Value(100000000), bytes({7, 0x00, 0xE1, 0xF5, 0x05})},
        {Value(10000000000LL), bytes({8, 0x00, 0xE4, 0x0B, 0x54, 0x02, 0, 0, 0})},
        {Value(1.5), bytes({9, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
        // A real keeps its kind with a whole value: not the whole number's tag.
        {Value(12.0), bytes({9, 0, 0, 0, 0, 0, 0, 0x28, 0x40})},
        {Value(-12.0), bytes({9, 0, 0, 0, 0, 0, 0, 0x28, 0xC0})},
        {Value(1e10), bytes({9, 0, 0, 0, 0x20, 0x5F, 0xA0, 0x02, 0x42})},
        {Value(Date()), bytes({10, 0, 0, 0})},
        {Value(Date::fromYmd(2024, 3, 15)), bytes({10, 0xE1, 0x8A, 0x25})},  // JD 2460385
        {Value(QString()), bytes({29})},
        {Value("abc"), bytes({11, 3, 'a', 'b', 'c'})},
        {Value("a "), bytes({11, 2, 'a', ' '})},
        {Value("ab   "), bytes({30, 2, 3, 'a', 'b'})},
        {Value("   "), bytes({30, 0, 3})},
        {Value(QString::fromUtf8("è€")), bytes({11, 2, 0xE8, 0x80})},
        {Value::list({1, Value::list({})}), bytes({14, 2, 4, 1, 14, 0})},
    };
    for (const auto& [v, enc] : cases) {
        // Comparing hex strings with spaces makes a mismatch show byte by byte, and the value's
        // literal names the failing case.
        EXPECT_EQ(settingsfile::encodeValue(v).toHex(' '), enc.toHex(' ')) << v.literal().toStdString();
        const auto back = settingsfile::decodeFile(enc);
        ASSERT_TRUE(back.has_value()) << v.literal().toStdString();
        // Lists are compared through their literal text rather than with ==.
        if (v.isList())
            EXPECT_EQ(back->literal(), v.literal());
        else
            EXPECT_EQ(*back, v) << v.literal().toStdString();
        // Decoded and encoded again: the same bytes (the kind is kept).
        EXPECT_EQ(settingsfile::encodeValue(*back).toHex(' '), enc.toHex(' ')) << v.literal().toStdString();
    }
}

// Texts and lists whose length needs more than one byte take other tags, and the length is written
// low byte first.
TEST(SettingsFile, LongTexts) {
    const QString t300 = QString(300, 'x');
    const QByteArray e300 = settingsfile::encodeValue(Value(t300));
    EXPECT_EQ(e300.left(3), bytes({12, 0x2C, 0x01}));
    const QString blanks = QString(250, 'x') + QString(60, ' ');
    EXPECT_EQ(settingsfile::encodeValue(Value(blanks)).left(5), bytes({31, 250, 0, 60, 0}));
    // 70000 plus 4 blanks is 70004 characters, which is 0x011174 and is written as 0x74 0x11 0x01
    // 0x00.
    const QString big = QString(70000, 'y') + "    ";  // 4 blanks: fewer than 5
    const QByteArray eb = settingsfile::encodeValue(Value(big));
    EXPECT_EQ(eb.left(5), bytes({13, 0x74, 0x11, 0x01, 0x00}));
    EXPECT_EQ(settingsfile::decodeFile(eb)->toText(), big);
    const QString bigBlanks = QString(70000, 'y') + QString(5, ' ');
    // One more trailing blank changes the leading tag, and decoding still gives back the full
    // text.
    EXPECT_EQ(settingsfile::encodeValue(Value(bigBlanks)).at(0), char(32));
    EXPECT_EQ(settingsfile::decodeFile(settingsfile::encodeValue(Value(bigBlanks)))->toText(), bigBlanks);
    platform::Array many(300, Value(true));
    const QByteArray el = settingsfile::encodeValue(Value::list(many));
    EXPECT_EQ(el.left(3), bytes({15, 0x2C, 0x01}));
    EXPECT_EQ(settingsfile::decodeFile(el)->listPtr()->size(), 300u);
}

TEST(Config, SaveAndLoad) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.cfg");
    auto c = config::New();
    ASSERT_TRUE(c->SAVE(path));
    EXPECT_EQ(readFile(path), bytes({14, 4, 29, 29, 29, 29, 26}));

    // `listPtr` gives write access to the config's own list, so these assignments change what the
    // next `SAVE` writes.
    auto* items = c->getConfig().listPtr();
    (*items)[0] = "abc";
    (*items)[1] = 12;
    (*items)[2] = true;
    (*items)[3] = Date();
    ASSERT_TRUE(c->SAVE(path));
    EXPECT_EQ(readFile(path), bytes({14, 4, 11, 3, 'a', 'b', 'c', 4, 12, 1, 10, 0, 0, 0, 26}));

    auto d = config::New();
    // `Load` remembers the path, which is why `d->SAVE()` below needs no name.
    const Value loaded = d->Load(path);
    EXPECT_TRUE(d->isLoaded());
    EXPECT_EQ(loaded.literal(), "{\"abc\",12,.T.,0d00000000}");
    // SAVE() with no name writes to the loaded file.
    (*d->getConfig().listPtr())[1] = 13;
    ASSERT_TRUE(d->SAVE());
    EXPECT_EQ(config::New()->Load(path).literal(), "{\"abc\",13,.T.,0d00000000}");
}

// 12.0 and 12 print alike, so only a byte-for-byte resave shows that `Load` kept each value's
// kind.
TEST(Config, WholeAndRealValuesOfOneAmountResaveByteForByte) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kinds.cfg");
    // 12.0 as a real, 12 as a whole number, -1.0 as a real, then a text.
    const QByteArray file = bytes({14, 4, 9, 0, 0, 0, 0, 0, 0, 0x28, 0x40, 4, 12, 9, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF,
                                   11, 1, 'x', 26});
    writeFile(path, file);
    auto c = config::New();
    EXPECT_EQ(c->Load(path).literal(), "{12,12,-1,\"x\"}");
    ASSERT_TRUE(c->SAVE());
    EXPECT_EQ(readFile(path).toHex(' '), file.toHex(' '));
}

// `putConfig` fills the slots from the start: extra elements beyond four are dropped, and slots it
// does not reach keep their values.
TEST(Config, PutConfigAndMissingFiles) {
    auto c = config::New();
    c->putConfig(Value::list({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(c->getConfig().literal(), "{1,2,3,4}");
    c->putConfig(Value::list({"a", "b"}));
    EXPECT_EQ(c->getConfig().literal(), "{\"a\",\"b\",3,4}");

    QTemporaryDir dir;
    auto n = config::New();
    EXPECT_FALSE(n->SAVE());  // no name: nothing written, and it says so
    const QString missing = dir.filePath("missing.cfg");
    // A missing file gives the default texts and leaves the config not loaded, but the name is
    // still remembered for `SAVE()`.
    EXPECT_EQ(n->Load(missing).literal(), "{\"\",\"\",\"\",\"\"}");
    EXPECT_FALSE(n->isLoaded());
    EXPECT_TRUE(n->SAVE());  // remembered name
    EXPECT_TRUE(QFile::exists(missing));
    // A folder that does not exist makes `SAVE` answer false.
    EXPECT_FALSE(n->SAVE(QString(dir.filePath("no/such/folder/x.cfg"))));
}

// For every damaged input, `Load` must answer the config as it was put, and `isLoaded` must stay
// false.
TEST(Config, DamagedFilesChangeNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.cfg");
    QByteArray deep;
    // 100000 nested one-element list headers, 200000 bytes in all.
    for (int i = 0; i < 100000; ++i) deep += bytes({14, 1});
    const QByteArray cases[] = {
        QByteArray(),
        bytes({26}),
        bytes({14, 4, 11, 3, 'a'}),                  // truncated text
        bytes({14, 4, 11, 200, 'a', 'b'}),           // length past the end
        bytes({16, 0xFF, 0xFF, 0xFF, 0x7F, 1}),      // huge count, one byte left
        bytes({32, 1, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}),  // four billion blanks
        bytes({99}),                                 // unknown tag
        bytes({11, 1, 'x'}),                         // a text, not a list
        deep,                                        // nesting past the limit
        bytes({14, 4, 11, 1, 'x', 99, 29, 29}),       // first element whole, the second damaged
        bytes({14, 4, 4, 7, 2, 5}),                  // a number cut short after two good elements
        bytes({14, 4, 29, 29, 29, 11, 5, 'a', 'b'}),  // last element's length runs past the end
        bytes({14, 4, 29, 29, 29, 11, 5, 'a', 'b', 26}),  // the same before the end byte
        bytes({14, 4, 29, 29, 29, 30, 1, 3}),       // blanks counted, the text itself missing
    };
    int i = 0;
    for (const QByteArray& b : cases) {
        writeFile(path, b);
        auto c = config::New();
        // The config is set first, so that any value partly read by a failed `Load` would show in
        // the literal.
        c->putConfig(Value::list({"keep"}));
        EXPECT_EQ(c->Load(path).literal(), "{\"keep\",\"\",\"\",\"\"}") << i;
        EXPECT_FALSE(c->isLoaded()) << i;
        ++i;
    }
}

// `SAVE` fails on a read-only folder, and the file keeps the bytes of the earlier save.
TEST(Config, FailedSaveKeepsThePreviousFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.cfg");
    auto c = config::New();
    ASSERT_TRUE(c->SAVE(path));
    const QByteArray before = readFile(path);
    // A read-only folder refuses the temporary file: the old file stays whole.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    (*c->getConfig().listPtr())[0] = "changed";
    const bool saved = c->SAVE(path);
    // Write permission is restored before any check, so the temporary folder can still be removed.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root is not stopped by folder permissions, so the checks only run for other users.
    if (getuid() != 0) {  // root writes anywhere
        EXPECT_FALSE(saved);
        EXPECT_EQ(readFile(path), before);
    }
}
