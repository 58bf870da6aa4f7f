/*
 * Tests the single-byte code page layer in platform::codepage: turning bytes into Unicode and
 * back, the Windows-1252 mapping of single bytes, Italian collation through compare and sort keys,
 * and case conversion. Each test calls the free functions directly, and no state is shared between
 * tests.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <set>

namespace cp = platform::codepage;

TEST(Codepage, EveryByteRoundTrips) {
    // Holds every byte value from 0 to 255 in order, so decode followed by encode must give back
    // the same bytes and set ok to true.
    QByteArray all(256, 0);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    const QString text = cp::decode(all);
    bool ok = false;
    EXPECT_EQ(cp::encode(text, &ok), all);
    EXPECT_TRUE(ok);
    // A set that reaches 256 entries shows that weight gives each byte its own rank, so no two
    // different bytes tie.
    std::set<int> weights;
    for (int i = 0; i < 256; ++i) weights.insert(cp::weight(static_cast<unsigned char>(i)));
    EXPECT_EQ(weights.size(), 256u);  // a permutation
}

TEST(Codepage, Windows1252Mapping) {
    // Each pair is a byte and its expected UTF-16 unit. 0x81 maps to itself, so even that byte
    // makes the round trip through toUnicode and fromUnicode.
    const std::pair<unsigned char, char16_t> cases[] = {
        {0x80, 0x20AC}, {0x8A, 0x0160}, {0x9F, 0x0178}, {0xE0, 0x00E0}, {0xE8, 0x00E8}, {0x81, 0x0081}, {'A', 'A'},
    };
    for (const auto& [b, u] : cases) {
        EXPECT_EQ(cp::toUnicode(b).unicode(), u);
        unsigned char back = 0;
        EXPECT_TRUE(cp::fromUnicode(QChar(u), &back));
        EXPECT_EQ(back, b);
    }
    bool ok = true;
    // A character outside the code page becomes '?' and the rest is kept, so "a中z" encodes to
    // "a?z", and ok turns false.
    EXPECT_EQ(cp::encode(QString::fromUtf8("a\u4e2dz"), &ok), QByteArray("a?z"));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(cp::canEncode(QString::fromUtf8("\u0100")));
    EXPECT_TRUE(cp::canEncode(QString::fromUtf8("perché € è")));
    // Answers the first character that encode would replace, here U+0101 at index 2.
    EXPECT_EQ(cp::firstUnencodable(QString::fromUtf8("ab\u0101c")), QChar(0x0101));
}

TEST(Codepage, ItalianCollation) {
    // Accented letters right after their base letter, before the next letter.
    const char* ordered[] = {"A", "À", "B", "E", "È", "É", "F", "I", "Ì", "O", "Ò", "P", "U", "Ù", "V", "Z",
                             "a", "à", "b", "e", "è", "é", "f", "z"};
    // Checks each neighbouring pair, so the whole list must be strictly ascending. Uppercase comes
    // before lowercase, and each accented letter sits between its base letter and the next letter.
    for (size_t i = 0; i + 1 < sizeof(ordered) / sizeof(*ordered); ++i) {
        EXPECT_LT(cp::compare(QString::fromUtf8(ordered[i]), QString::fromUtf8(ordered[i + 1])), 0)
            << ordered[i] << " < " << ordered[i + 1];
    }
    // A proper prefix sorts first, digits come before letters, and a space comes before digits.
    EXPECT_LT(cp::compare("ab", "abc"), 0);
    EXPECT_LT(cp::compare("9", "A"), 0);
    EXPECT_LT(cp::compare(" ", "0"), 0);
    EXPECT_EQ(cp::compareIgnoringCase(QString::fromUtf8("perché"), QString::fromUtf8("PERCHÉ")), 0);
    EXPECT_LT(cp::compareIgnoringCase(QString::fromUtf8("Èva"), QString::fromUtf8("Fabio")), 0);
    // Sort keys compare byte-wise in the same order.
    const QByteArray a = cp::sortKey(cp::encode(QString::fromUtf8("È"))), b = cp::sortKey(cp::encode("F"));
    EXPECT_LT(a, b);
}

TEST(Codepage, CaseConversionKeepsLength) {
    // upper must keep the length: "ß" stays as it is rather than becoming two letters, and "µ" is
    // left unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"perché", "PERCHÉ"}, {"straße", "STRAßE"}, {"ÿ", "Ÿ"}, {"œ", "Œ"}, {"µ", "µ"}, {"abc1!", "ABC1!"},
    };
    for (const auto& [lo, up] : cases) {
        const QString l = QString::fromUtf8(lo), u = QString::fromUtf8(up);
        EXPECT_EQ(cp::upper(l), u) << lo;
        EXPECT_EQ(cp::upper(l).size(), l.size());
    }
    EXPECT_EQ(cp::lower(QString::fromUtf8("ÀÈ")), QString::fromUtf8("àè"));
}
