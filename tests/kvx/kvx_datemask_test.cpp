/*
 * Tests GetDateMask, which turns a date format into an edit mask. Day and month always take two
 * digits. The year takes four digits when the century setting is on, and two only when it is off
 * and the format has a two-letter year. The fields are joined by the format's first separator.
 * Formats without a usable separator become "ddMMyyyy", and formats without a month or day become
 * "yyyyMMdd". With no text, the locale's short date format is used.
 */
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-utils.h"
#include "tests/kvx/kvx_test_app.h"

#include <gtest/gtest.h>

using platform::Value;

namespace {

// Sets the century setting for one test and restores it.
class CenturyScope {
public:
    // Keeps what KVXSETCENTURY answers when the setting is changed and passes it back on
    // destruction, so a failing test does not leave the setting changed.
    explicit CenturyScope(bool on) : m_before(KVXSETCENTURY(on)) {}
    ~CenturyScope() { KVXSETCENTURY(m_before); }

private:
    bool m_before;
};

}  // namespace

TEST(KvxDateMask, FormatsToMasks) {
    testApplication();
    kvx_main app;
    struct Case {
        const char* format;
        const char* century;    // mask with the century setting on
        const char* noCentury;  // and off
    };
    const Case cases[] = {
        {"dd/MM/yy", "dd/MM/yyyy", "dd/MM/yy"},
        {"M/d/yy", "MM/dd/yyyy", "MM/dd/yy"},
        {"yyyy-MM-dd", "yyyy-MM-dd", "yyyy-MM-dd"},
        {"d.M.yy", "dd.MM.yyyy", "dd.MM.yy"},
        {"dddd d MMMM yyyy", "ddMMyyyy", "ddMMyyyy"},
        {"dd/yyyy", "yyyyMMdd", "yyyyMMdd"},  // no month
        {"yy", "yyyyMMdd", "yyyyMMdd"},
        {"", "yyyyMMdd", "yyyyMMdd"},
        {"d/M/y", "dd/MM/yyyy", "dd/MM/yyyy"},  // a one-letter year is not two long
        {"yyy-M-d", "yyyy-MM-dd", "yyyy-MM-dd"},
        {"dd-MM/yy", "dd-MM-yyyy", "dd-MM-yy"},  // only the first separator counts
        {"dd:MM:yyyy", "dd:MM:yyyy", "dd:MM:yyyy"},
        {"dd MM yyyy", "ddMMyyyy", "ddMMyyyy"},  // blanks are no separator
        {"ddd, MMM d yyyy", "ddMMyyyy", "ddMMyyyy"},
        {"dd/MM/yy hh:mm", "dd/MM/yyyy", "dd/MM/yy"},
    };
    // For example, "dd/MM/yy" becomes "dd/MM/yyyy" with the century setting on and stays
    // "dd/MM/yy" with it off. "d/M/y" gets four digits either way, since only a two-letter year is
    // kept short.
    for (bool century : {true, false}) {
        CenturyScope scope(century);
        for (const Case& c : cases)
            EXPECT_EQ(app.GetDateMask(c.format), century ? c.century : c.noCentury)
                << c.format << (century ? " century on" : " century off");
    }
}

// A kvx_main is built after each locale change. No argument, the number 5 and no value all count
// as having no text, so the locale's short format is used.
TEST(KvxDateMask, LocaleShortFormatWhenNoText) {
    testApplication();
    CenturyScope scope(true);
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));  // short format dd/MM/yy
    kvx_main it;
    EXPECT_EQ(it.GetDateMask(), "dd/MM/yyyy");
    EXPECT_EQ(it.GetDateMask(5), "dd/MM/yyyy");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));  // M/d/yy
    kvx_main us;
    EXPECT_EQ(us.GetDateMask(), "MM/dd/yyyy");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // dd.MM.yy
    kvx_main de;
    EXPECT_EQ(de.GetDateMask(Value()), "dd.MM.yyyy");
}
