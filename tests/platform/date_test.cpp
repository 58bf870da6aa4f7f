/*
 * Tests platform::Date and platform::Timestamp: the empty date as a real value, checking of
 * calendar dates, text forms, day arithmetic and the replaceable clock. Two tests change
 * process-wide state, the settings date format and the clock, and set it back before they end.
 */
#include "platform/date.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

using platform::Date;
using platform::Timestamp;

TEST(Date, EmptyDateIsAValue) {
    const Date e;
    EXPECT_TRUE(e.isEmpty());
    // An empty date prints as eight spaces in dtos and eight zeros in digits, and a text picture
    // keeps its separators.
    EXPECT_EQ(e.dtos(), "        ");
    EXPECT_EQ(e.digits(), "00000000");
    EXPECT_EQ(e.toText("dd/mm/yyyy"), "  /  /    ");
    EXPECT_TRUE(e.addDays(5).isEmpty());
    // Empty sorts below the earliest real date, and adding days to it leaves it empty.
    EXPECT_LT(e, Date::fromYmd(1, 1, 1));
    EXPECT_TRUE(Date::fromQDate(e.toQDate()).isEmpty());
}

TEST(Date, InvalidDatesAreEmpty) {
    // Each row is year, month, day. Impossible dates such as 29 February 2023 or 31 April give an
    // empty date rather than rolling over.
    const int cases[][3] = {{2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1}, {0, 1, 1}, {2024, 4, 31}};
    for (const auto& c : cases) EXPECT_TRUE(Date::fromYmd(c[0], c[1], c[2]).isEmpty()) << c[0] << c[1] << c[2];
    EXPECT_FALSE(Date::fromYmd(2024, 2, 29).isEmpty());
}

TEST(Date, TextForms) {
    const Date d = Date::fromYmd(2024, 3, 5);
    EXPECT_EQ(d.dtos(), "20240305");
    EXPECT_EQ(d.toText("dd/mm/yyyy"), "05/03/2024");
    EXPECT_EQ(d.toText("dd/mm/yy"), "05/03/24");
    EXPECT_EQ(Date::fromDtos("20240305"), d);
    // fromDtos needs exactly eight digits, so seven characters, all blanks or a non-digit give an
    // empty date.
    EXPECT_TRUE(Date::fromDtos("2024030").isEmpty());
    EXPECT_TRUE(Date::fromDtos("        ").isEmpty());
    EXPECT_TRUE(Date::fromDtos("2024x305").isEmpty());
    EXPECT_EQ(Date::fromText("05/03/2024", "dd/mm/yyyy", 2000), d);
    // Two-digit years follow the epoch.
    EXPECT_EQ(Date::fromText("05/03/24", "dd/mm/yy", 2000).year(), 2024);
    // The third argument is the epoch year, and a two-digit year takes the century that puts it at
    // or after the epoch. So 99 is 2099 with epoch 2000 but 1999 with epoch 1950, and 20 with
    // epoch 1950 is 2020.
    EXPECT_EQ(Date::fromText("05/03/99", "dd/mm/yy", 2000).year(), 2099);
    EXPECT_EQ(Date::fromText("05/03/99", "dd/mm/yy", 1950).year(), 1999);
    EXPECT_EQ(Date::fromText("05/03/20", "dd/mm/yy", 1950).year(), 2020);
    EXPECT_TRUE(Date::fromText("  /  /    ", "dd/mm/yyyy", 2000).isEmpty());

    auto& s = platform::settings();
    // Copies the global settings so the format set next is undone at the end. toText and fromText
    // with no picture fall back to settings().dateFormat.
    const auto saved = s;
    s.dateFormat = platform::italianDateFormat(true);
    EXPECT_EQ(d.toText(), "05/03/2024");
    EXPECT_EQ(Date::fromText("31/12/2023"), Date::fromYmd(2023, 12, 31));
    s = saved;
}

TEST(Date, DayArithmetic) {
    const Date d = Date::fromYmd(2024, 2, 28);
    EXPECT_EQ(d.addDays(1), Date::fromYmd(2024, 2, 29));
    EXPECT_EQ(d.addDays(2), Date::fromYmd(2024, 3, 1));
    EXPECT_EQ(d.addDays(-59), Date::fromYmd(2023, 12, 31));
    // The span from 28 February 2024 to 28 February 2025 includes 29 February 2024, so it is 366
    // days.
    EXPECT_EQ(d.daysTo(Date::fromYmd(2025, 2, 28)), 366);
    // dayOfWeek counts Sunday as 1.
    EXPECT_EQ(Date::fromYmd(2024, 3, 17).dayOfWeek(), 1);  // a Sunday
}

TEST(Date, ClockSeam) {
    // setClock replaces the time source behind today and now, and passing nullptr goes back to the
    // system clock.
    platform::setClock([] { return QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 6)); });
    EXPECT_EQ(Date::today(), Date::fromYmd(2030, 1, 2));
    // Digits are yyyymmddhhmmss followed by three millisecond digits, 17 in all, so 03:04:05.006
    // gives "030405006".
    EXPECT_EQ(Timestamp::now().digits(), "20300102030405006");
    platform::setClock(nullptr);
    EXPECT_EQ(Date::today(), Date::fromQDate(QDate::currentDate()));
}

TEST(Timestamp, Digits) {
    const Timestamp t = Timestamp::fromParts(2023, 12, 31, 23, 59, 59, 999);
    EXPECT_EQ(t.digits(), "20231231235959999");
    EXPECT_EQ(Timestamp::fromDigits("20231231235959999"), t);
    // Sixteen digits, or an hour of 24, give an empty timestamp.
    EXPECT_TRUE(Timestamp::fromDigits("2023123123595999").isEmpty());
    EXPECT_TRUE(Timestamp::fromDigits("20231231245959999").isEmpty());
    // One millisecond past the last moment of 2023 carries through every field into 1 January
    // 2024.
    EXPECT_EQ(t.addMsecs(1).digits(), "20240101000000000");
    EXPECT_EQ(Timestamp::fromQDateTime(t.toQDateTime()), t);
    EXPECT_LT(t, t.addMsecs(1));
}
