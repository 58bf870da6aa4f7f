/*
 * Checks that platform::sameName answers like QString::compare with Qt::CaseInsensitive, for
 * ASCII, accented and empty names, whichever order the two arguments come in.
 */
#include "platform/names.h"

#include <gtest/gtest.h>

namespace {

// The quick comparison answers as Qt's case-ignoring one, for every kind of name.
TEST(NamesTest, SameNameAnswersAsQtIgnoringCase) {
    const struct {
        const char* a;
        const char* b;
    } cases[] = {
        {"IMP", "imp"},     {"Descr", "DESCR"},  {"imp", "imp2"},       {"", ""},
        {"a", ""},          {"A@", "a`"},        {"[x", "{x"},          {"mc_1", "MC_1"},
        {"perché", "PERCHÉ"}, {"àb", "Àc"},      {"città", "citta"},    {"Z", "z"},
    };
    // Pairs such as "A@" and "a`" differ only in bit 0x20 on characters that are not letters, and
    // Qt does not treat them as equal.
    for (const auto& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(platform::sameName(a, b), a.compare(b, Qt::CaseInsensitive) == 0) << c.a << " / " << c.b;
        EXPECT_EQ(platform::sameName(b, a), platform::sameName(a, b)) << c.a << " / " << c.b;
    }
}

}  // namespace
