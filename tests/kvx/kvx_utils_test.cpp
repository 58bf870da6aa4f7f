/*
 * Exercises the kvx utility functions: list-to-colour and Qt-variant-to-value conversion, the
 * single-blank test, icon lookup, the framework resource bundle and the provider registry,
 * locale-driven number formatting and parsing, and the century switch. Tests that touch
 * process-wide state put it back before they end. `LocaleScope` resets the default locale, each
 * registered bundle is unregistered through the same data pointer, and the century flag is set
 * back to its starting value. The icon and bundle tests call `testApplication()` first, because
 * pixmaps and image readers need a `QApplication` to exist.
 */
#include "kvx/source/kvx-utils.h"
#include "tests/kvx/kvx_test_app.h"

#include <QDate>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QResource>
#include <QStringList>
#include <QUuid>

#include "kvx/source/kvx-resources.h"
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <limits>

using platform::Number;
using platform::Value;

namespace {

// Sets Qt's default locale (the framework locale follows it) for one test.
class LocaleScope {
public:
    // `QLocale::setDefault` changes the default for the whole process, so every formatting call
    // made while the scope lives sees this locale.
    explicit LocaleScope(const QLocale& l) { QLocale::setDefault(l); }
    // Resets to the C locale, not to whatever was set before, so every test here takes C as its
    // baseline.
    ~LocaleScope() { QLocale::setDefault(QLocale::c()); }
};

// Italian groups with '.' and marks decimals with ','. US English does the reverse, and the
// Transform and Untransform cases rely on that pair.
const QLocale kItalian(QLocale::Italian, QLocale::Italy);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

}  // namespace

// A list gives red, green, blue and an optional alpha. Fewer than three items, or any non-list
// value, gives opaque black, and items after the fourth are ignored.
TEST(KvxUtils, ArrayToColor) {
    const struct {
        Value v;
        QColor expected;
    } cases[] = {
        {Value::list({255, 0, 0}), QColor(255, 0, 0, 255)},
        {Value::list({255, 0, 0, 128}), QColor(255, 0, 0, 128)},
        {Value::list({1, 2}), QColor(0, 0, 0, 255)},
        {Value::list({10, 20, 30, 40, 50}), QColor(10, 20, 30, 40)},
        {Value::list({300, -5, "x"}), QColor(255, 0, 0, 255)},  // clamped; a text counts as 0
        {Value("255,0,0"), QColor(0, 0, 0, 255)},
        {Value(), QColor(0, 0, 0, 255)},
    };
    for (const auto& c : cases) {
        // The literal of the input names the failing case. The second check requires a valid
        // colour even for rejected input.
        EXPECT_EQ(KVXARRAYTOCOLOR(c.v), c.expected) << c.v.literal().toStdString();
        EXPECT_TRUE(KVXARRAYTOCOLOR(c.v).isValid());
    }
}

// Plain kinds become platform literals (NIL, numbers, .T., quoted text). A null string counts as
// no value, and GUI or unregistered kinds give NIL.
TEST(KvxUtils, QtVariantsToPlainValues) {
    const struct {
        QVariant v;
        const char* literal;
    } plain[] = {
        {QVariant(), "NIL"},
        {QVariant(QString()), "NIL"},  // a null string
        {QVariant(7), "7"},
        {QVariant(7u), "7"},
        {QVariant(qlonglong(-9000000000LL)), "-9000000000"},
        {QVariant(qulonglong(5)), "5"},
        {QVariant(1.5), "1.5"},
        {QVariant(true), ".T."},
        {QVariant(QString("abc")), "\"abc\""},
        {QVariant(QColor(Qt::red)), "NIL"},  // a GUI kind
        {QVariant::fromValue(QUuid::createUuid()), "NIL"},
    };
    for (const auto& c : plain) EXPECT_EQ(KVXQV2QVL(c.v).literal(), c.literal) << c.v.typeName();
    // 2^64-1 is past the signed 64-bit range, so it is checked as a double. The literal
    // 18446744073709551615.0 rounds to 2^64 as a double, and the result must match it.
    EXPECT_EQ(KVXQV2QVL(QVariant(qulonglong(18446744073709551615ULL))).toDouble(), 18446744073709551615.0);

    // Qt core kinds come back as the Qt value itself.
    const struct {
        QVariant v;
        const char* className;
    } qt[] = {
        {QVariant(QChar('x')), "QCHAR"},          {QVariant(QStringList({"a"})), "QSTRINGLIST"},
        {QVariant(QByteArray("b")), "QBYTEARRAY"}, {QVariant(QDate(2024, 3, 15)), "QDATE"},
        {QVariant(QPoint(1, 2)), "QPOINT"},        {QVariant(QVariantMap{{"k", 1}}), "QVARIANTMAP"},
    };
    // Core Qt kinds are wrapped in a `QtValueObject`. Its class name is the upper-case Qt type
    // name, and the variant it holds must compare equal to the input.
    for (const auto& c : qt) {
        const Value v = KVXQV2QVL(c.v);
        const auto* obj = v.objectAs<kvx::QtValueObject>();
        ASSERT_NE(obj, nullptr) << c.className;
        EXPECT_EQ(obj->className(), c.className);
        EXPECT_EQ(obj->variant(), c.v);
    }
}

// Only exactly one blank is true. Two blanks, an empty text, a tab, the number 32 and no value are
// all false.
TEST(KvxUtils, IsSpace) {
    const struct {
        Value v;
        bool expected;
    } cases[] = {{" ", true}, {"  ", false}, {"", false}, {32, false}, {"\t", false}, {Value(), false}};
    for (const auto& c : cases) EXPECT_EQ(KVXISSPACE(c.v), c.expected) << c.v.literal().toStdString();
    EXPECT_FALSE(KVXISSPACE());
}

// The framework bundle is registered so that ":/kvxres/..." paths resolve, and it is unregistered
// at the end with the same data pointer.
TEST(KvxUtils, Icons) {
    testApplication();
    ASSERT_TRUE(QResource::registerResource(reinterpret_cast<const uchar*>(KVXRESOURCES().constData())));
    const struct {
        Value v;
        bool valid;
    } cases[] = {
        {"", false},
        {":/kvxres/KVX32", true},
        {"/no/such/file.png", true},  // any non-empty name makes a non-null icon
        {5, false},
        {Value(), false},
        {kvx::qtValue(QIcon()), false},
        {kvx::qtValue(QIcon(":/kvxres/KVX16")), true},
        {kvx::qtValue(QDate(2024, 1, 1)), false},
    };
    // Both functions are checked against one expectation, so they must agree. A text names a file,
    // a wrapped `QIcon` is used as it is, and every other value gives a null icon.
    for (const auto& c : cases) {
        EXPECT_EQ(KVXISVALIDICON(c.v), c.valid) << c.v.literal().toStdString();
        EXPECT_EQ(KVXQICONRETURNED(c.v).isNull(), !c.valid) << c.v.literal().toStdString();
    }
    EXPECT_FALSE(KVXISVALIDICON(QIcon()));
    const QIcon icon(":/kvxres/KVX48");
    EXPECT_TRUE(KVXISVALIDICON(icon));
    // Equal cache keys show the icon is handed back itself rather than rebuilt.
    EXPECT_EQ(KVXQICONRETURNED(icon).cacheKey(), icon.cacheKey());  // the same icon
    EXPECT_EQ(KVXQICONRETURNED(":/kvxres/KVX32").pixmap(32).size(), QSize(32, 32));
    QResource::unregisterResource(reinterpret_cast<const uchar*>(KVXRESOURCES().constData()));
}

// The PNG header is read by offset. An 8-byte signature and a 4-byte chunk length put "IHDR" at
// 12, and after the 4-byte type come width and height, 4 bytes each, so the bit depth is at 24 and
// the colour type at 25.
TEST(KvxUtils, FrameworkBundleHoldsSixSquareRgbaLogos) {
    testApplication();
    ASSERT_TRUE(kvx::isResourceBundle(KVXRESOURCES()));
    EXPECT_EQ(kvx::resourceProviderName("kvxresources"), "KVXRESOURCES");
    ASSERT_TRUE(QResource::registerResource(reinterpret_cast<const uchar*>(KVXRESOURCES().constData())));
    for (int size : {16, 24, 32, 48, 256, 640}) {
        QFile f(QStringLiteral(":/kvxres/KVX%1").arg(size));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << size;
        const QByteArray png = f.readAll();
        // 33 bytes is the signature (8) plus a whole IHDR chunk (4 length, 4 type, 13 data, 4
        // CRC), so a real image must be longer.
        ASSERT_GT(png.size(), 33);
        EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
        EXPECT_EQ(png.mid(12, 4), "IHDR");
        EXPECT_EQ(uchar(png[24]), 8) << "bit depth, size " << size;
        EXPECT_EQ(uchar(png[25]), 6) << "RGBA colour type, size " << size;
        QImageReader reader(f.fileName());
        EXPECT_EQ(reader.size(), QSize(size, size));
        const QImage img = reader.read();
        EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0) << "transparent corner, size " << size;
        // For size 16 this samples (8, 14), a point near the bottom centre that must be opaque
        // while the top-left corner is transparent.
        EXPECT_EQ(img.pixelColor(size / 2, size - size / 8).alpha(), 255) << "opaque tile, size " << size;
    }
    QResource::unregisterResource(reinterpret_cast<const uchar*>(KVXRESOURCES().constData()));
}

// Blank names and null functions are refused. Names are trimmed and looked up without regard to
// case, but are reported as registered after trimming ("Mixed"). An unknown name gives an empty
// name and an empty bundle.
TEST(KvxUtils, ProviderRegistry) {
    EXPECT_FALSE(kvx::registerResourceProvider(" ", &testBundle));
    EXPECT_FALSE(kvx::registerResourceProvider("x", nullptr));
    EXPECT_TRUE(kvx::registerResourceProvider(" Mixed ", &testBundle));
    EXPECT_EQ(kvx::resourceProviderName("MIXED"), "Mixed");
    EXPECT_EQ(kvx::resourceProviderName("absent"), "");
    EXPECT_TRUE(kvx::resourceBundle("absent").isEmpty());
    // Equal `constData` pointers show the bundle comes back as the provider's own bytes, not a
    // copy.
    EXPECT_EQ(kvx::resourceBundle("mixed").constData(), testBundle().constData());

    const struct {
        QByteArray bytes;
        bool ok;
    } bundles[] = {
        {testBundle(), true},
        {QByteArray(), false},
        {QByteArray("qres"), false},
        {QByteArray("QRES\0\0\0\3\0\0\0\x18\0\0\0\x18\0\0\0\x18\0\0\0\0", 24), false},
        {QByteArray("qres\0\0\0\3\0\0\xff\xff\0\0\0\x18\0\0\0\x18\0\0\0\0", 24), false},  // offset past the end
        {QByteArray("qres\0\0\0\x09\0\0\0\x10\0\0\0\x10\0\0\0\x10\0\0\0\0", 24), false},  // unknown version
    };
    // Only the compiled test bundle passes. The empty, the too short and the malformed headers all
    // fail, and the hex dump names a failing case.
    for (const auto& b : bundles) EXPECT_EQ(kvx::isResourceBundle(b.bytes), b.ok) << b.bytes.toHex().toStdString();
}

// The letter matches the one a picture may start with to force a style, so a locale and an
// explicit prefix can be compared.
TEST(KvxUtils, SeparatorStyleFollowsTheLocale) {
    {
        LocaleScope it(kItalian);
        EXPECT_EQ(kvx::separatorStyle(), "E");
    }
    {
        LocaleScope en(kEnglish);
        EXPECT_EQ(kvx::separatorStyle(), "A");
    }
}

// A picture's length is the field width. '9' is a digit position, and ',' and '.' are the group
// and decimal marks, drawn as the chosen style dictates. An empty picture prints the plain value
// with '.', even in Italian. For example, 1234.5 in "999,999.99" gives "1,234.50" (8 chars) in a
// 10-char field, hence two leading blanks. A sign takes a leading position: -1234 in "9,999" needs
// "-1,234", which is 6 chars for 5, so it gives "*****". Separators before the first digit turn
// into blanks, so 7 in "99,99,99" gives seven blanks and "7".
TEST(KvxUtils, Transform) {
    struct Case {
        const QLocale* locale;
        Number value;
        const char* picture;
        bool absolute;
        const char* expected;
    };
    const Case cases[] = {
        // The separator style: from the locale, or chosen by the picture's first letter.
        {&kItalian, Number(1234.5), "999,999.99", false, "  1.234,50"},
        {&kItalian, Number(1234.5), "A999,999.99", false, "  1,234.50"},
        {&kEnglish, Number(1234.5), "A999,999.99", false, "  1,234.50"},
        {&kEnglish, Number(1234.5), "999,999.99", false, "  1,234.50"},
        {&kEnglish, Number(1234.5), "e999,999.99", false, "  1.234,50"},
        {&kEnglish, Number(1234.5), "@E 999,999.99", false, "  1.234,50"},
        {&kItalian, Number(1234.5), "", false, "1234.5"},
        {&kEnglish, Number(1.5), "E", false, "1,5"},
        // Blanks and separators.
        {&kEnglish, Number(5), "999", false, "  5"},
        {&kEnglish, Number(0), "999", false, "  0"},
        {&kEnglish, Number(0), "999.99", false, "  0.00"},
        {&kEnglish, Number(0.5), ".99", false, ".50"},
        {&kEnglish, Number(123), "9,999", false, "  123"},
        {&kEnglish, Number(1234567.891), "9,999,999.99", false, "1,234,567.89"},
        {&kEnglish, Number(12), "$999", false, "$ 12"},
        {&kEnglish, Number(7), "99,99,99", false, "       7"},
        // Rounding half away from zero.
        {&kEnglish, Number(1.005), "9.99", false, "1.01"},
        {&kEnglish, Number(2.5), "9", false, "3"},
        {&kEnglish, Number(-2.5), "99", false, "-3"},
        {&kEnglish, Number(0.994), "9.99", false, "0.99"},
        {&kEnglish, Number(0.995), "9.99", false, "1.00"},
        {&kEnglish, Number(-0.001), "9.99", false, "0.00"},  // rounds to zero: no sign
        {&kEnglish, Number(0.9949), "9.99", false, "0.99"},  // rounded once, not via 0.995
        {&kEnglish, Number::inexact(1.0 / 3.0), "9.9999", false, "0.3333"},
        // Negative values and the absolute flag.
        {&kEnglish, Number(-123), "9,999", false, " -123"},
        {&kEnglish, Number(-1234), "99,999", false, "-1,234"},
        {&kEnglish, Number(-12.5), "", true, "12.5"},
        {&kEnglish, Number(-12.5), "", false, "-12.5"},
        {&kItalian, Number(-1234.5), "999,999.99", true, "  1.234,50"},
        // Overflow.
        {&kEnglish, Number(1234), "999", false, "***"},
        {&kEnglish, Number(-123), "999", false, "***"},
        {&kEnglish, Number(1000), "999.99", false, "******"},
        {&kEnglish, Number(999.995), "999.99", false, "******"},  // rounding carries past the width
        {&kEnglish, Number(0.5), "-.99", false, "-.50"},
        {&kEnglish, Number::inexact(1e30), "999", false, "***"},
        {&kEnglish, Number(12345), "9,999", false, "*****"},  // a separator is no digit position
        {&kEnglish, Number(-1234), "9,999", false, "*****"},
        // Whole doubles past 10^13 are exact decimals; the 64-bit extremes.
        {&kEnglish, Number(1e13), "99,999,999,999,999", false, "10,000,000,000,000"},
        {&kEnglish, Number(1e14), "999999999999999", false, "100000000000000"},
        {&kEnglish, Number(-1e15), "", false, "-1000000000000000"},
        {&kEnglish, Number(1e18), "9999999999999999999", false, "1000000000000000000"},
        {&kEnglish, Number(123456789012345.0), "", false, "123456789012345"},
        {&kEnglish, Number(1.5e-7), "", false, "0.00000015"},
        {&kEnglish, Number(std::numeric_limits<int64_t>::min()), "", false, "-9223372036854775808"},
        {&kEnglish, Number(std::numeric_limits<int64_t>::min()), "", true, "9223372036854775808"},
        {&kEnglish, Number(std::numeric_limits<int64_t>::min()), "99999999999999999999", false,
         "-9223372036854775808"},
        {&kEnglish, Number(std::numeric_limits<int64_t>::min()), "9999999999999999999", true, "9223372036854775808"},
        {&kEnglish, Number(std::numeric_limits<int64_t>::max()), "9999999999999999999", false, "9223372036854775807"},
    };
    for (const Case& c : cases) {
        // Built inside the loop body, so each case gets its own locale and the C locale is back
        // before the next one.
        LocaleScope scope(*c.locale);
        EXPECT_EQ(KVXTRANSFORM(c.value, c.picture, c.absolute), QString::fromUtf8(c.expected))
            << c.value.toString().toStdString() << " '" << c.picture << "' " << c.locale->name().toStdString();
    }
}

// Parsing skips leading blanks, takes an optional sign directly before digits, and follows the
// locale's group and decimal marks. It stops at the first character that does not fit: "1.2.3" in
// English stops at the second '.', giving 1.2. No digits gives 0, and so does a blank between sign
// and digits (" - 5").
TEST(KvxUtils, Untransform) {
    struct Case {
        const QLocale* locale;
        const char* text;
        Number expected;
    };
    const Case cases[] = {
        {&kItalian, "1.234,50", Number(1234.5)},
        {&kEnglish, "1,234.50", Number(1234.5)},
        {&kItalian, "  -12,5xyz", Number(-12.5)},
        {&kEnglish, "+7", Number(7)},
        {&kEnglish, ".5", Number(0.5)},
        {&kEnglish, "-.5", Number(-0.5)},
        {&kEnglish, "5.", Number(5)},
        {&kEnglish, "1.2.3", Number(1.2)},
        {&kEnglish, "abc", Number(0)},
        {&kEnglish, "", Number(0)},
        {&kEnglish, "-", Number(0)},
        {&kEnglish, " - 5", Number(0)},
        {&kItalian, "  1.234,50", Number(1234.5)},
        {&kEnglish, "99999999999999999999999", Number::inexact(1e23)},
    };
    for (const Case& c : cases) {
        LocaleScope scope(*c.locale);
        EXPECT_EQ(KVXUNTRANSFORM(c.text), c.expected) << c.text << " " << c.locale->name().toStdString();
    }
    // With no argument the result is 0, the same as an empty text.
    EXPECT_EQ(KVXUNTRANSFORM(), Number(0));
    // Exact: the value read is the decimal written.
    LocaleScope scope(kItalian);
    EXPECT_TRUE(KVXUNTRANSFORM("1.234,56").isExact());
}

// The call returns the setting in force before it. With no argument it only reports, and a set
// value is mirrored in `platform::settings().century`. The final call puts the starting value back
// for other tests.
TEST(KvxUtils, Century) {
    const bool start = KVXSETCENTURY();
    EXPECT_EQ(KVXSETCENTURY(), start);  // only answers
    EXPECT_EQ(KVXSETCENTURY(!start), start);
    EXPECT_EQ(KVXSETCENTURY(), !start);
    EXPECT_EQ(platform::settings().century, !start);
    KVXSETCENTURY(start);
}
