/*
 * Tests the date, time and date-time objects. They convert between Qt values, the platform's Date
 * and Timestamp, and three text forms: eight-digit dates, "hh:mm:ss" times and seventeen-digit
 * timestamps. The tests also cover validity edge cases, every minute of Rome's two daylight-saving
 * days, taking "now" from a single reading of a replaceable program clock, forwarding member calls
 * to the held QDate or QTime, and the error records raised for unknown members or bad arguments.
 * The fixture sets the time zone before each test and restores the zone and the clock after it.
 */
#include "kvx/source/kvx-date.h"
#include "kvx/source/kvx-datetime.h"
#include "kvx/source/kvx-time.h"
#include "kvx/source/kvx-utils.h"
#include "platform/runtime_error.h"
#include "tests/support/error_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using platform::Array;
using platform::Date;
using platform::Timestamp;
using platform::Value;

namespace {

// Every test here runs in Rome's time zone (a daylight-saving gap on
// 31 March 2024, 02:00 to 03:00) and on the system clock unless it sets one.
class DateTimeValues : public ::testing::Test {
protected:
    // Records whether TZ was set at all, so that TearDown can tell an empty value from a missing
    // one; tzset makes the C library read the new zone.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz) m_tz = tz;
        setenv("TZ", "Europe/Rome", 1);
        tzset();
    }
    void TearDown() override {
        // Clears the test clock, so later tests run on the system clock again.
        platform::setClock(nullptr);
        if (m_hadTz)
            setenv("TZ", m_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // A clock that answers the given readings in turn (the last one from then
    // on) and counts how often it was read.
    void clockReading(std::vector<QDateTime> readings) {
        m_readings = std::move(readings);
        m_reads = 0;
        platform::setClock([this] {
            // The index stops at the last reading: with {before, after}, the first read gets
            // before and every later read gets after. At least one reading must be given.
            const size_t i = std::min(static_cast<size_t>(m_reads), m_readings.size() - 1);
            ++m_reads;
            return m_readings[i];
        });
    }
    int reads() const { return m_reads; }

private:
    bool m_hadTz = false;
    std::string m_tz;
    std::vector<QDateTime> m_readings;
    int m_reads = 0;
};

// Unwraps a Qt date returned by a forwarded member call; any other answer gives an invalid QDate.
QDate qtDateOf(const Value& v) {
    const auto* q = v.objectAs<kvx::QtValueObject>();
    return q ? q->variant().toDate() : QDate();
}

QTime qtTimeOf(const Value& v) {
    const auto* q = v.objectAs<kvx::QtValueObject>();
    return q ? q->variant().toTime() : QTime();
}

// Rome, 31 March 2024: the local clock jumps from 02:00 to 03:00.
const QDate kGapDay(2024, 3, 31);

}  // namespace

TEST_F(DateTimeValues, DateConversions) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<kvx_date>()> make;
        const char* dtos;
        Date value;
    };
    const Case cases[] = {
        {"no arguments", [] { return KVXDATE(); }, "", Date()},
        {"year, month, day", [] { return KVXDATE(2024, 3, 15); }, "20240315", Date::fromYmd(2024, 3, 15)},
        {"impossible day", [] { return KVXDATE(2023, 2, 29); }, "", Date()},
        {"leap day from text", [] { auto d = KVXDATE(); d->KvxStoD("20240229"); return d; },
         "20240229", Date::fromYmd(2024, 2, 29)},
        {"date value", [] { auto d = KVXDATE(); d->KvxSetAsQuorvel(Date::fromYmd(1999, 12, 31)); return d; },
         "19991231", Date::fromYmd(1999, 12, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto d = c.make();
        EXPECT_EQ(d->KvxDtoS(), c.dtos);
        EXPECT_EQ(d->KvxGetAsQuorvel(), c.value);
        // A valid QDate goes with a non-empty Date, and an invalid QDate with the empty one.
        EXPECT_EQ(d->QDate().isValid(), !c.value.isEmpty());
    }

    struct Text {
        const char* text;
        const char* dtos;  // "" when the date is invalid
    };
    // Only exactly eight digits naming a real date are accepted. 2000 was a leap year but 1900 was
    // not. Year 0000, month 13, blanks and dashes are all refused. A refused text leaves the date
    // invalid rather than keeping 2020-01-01.
    const Text texts[] = {
        {"20240229", "20240229"}, {"20230229", ""}, {"20000229", "20000229"}, {"19000229", ""},
        {"99991231", "99991231"}, {"2024031", ""},  {"202403011", ""},        {" 20240301", ""},
        {"2024-3-1", ""},         {"", ""},         {"00000000", ""},         {"20241301", ""},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        auto d = KVXDATE(2020, 1, 1);
        d->KvxStoD(t.text);
        EXPECT_EQ(d->KvxDtoS(), t.dtos);
        EXPECT_EQ(d->KvxGetAsQuorvel(), Date::fromDtos(t.dtos));
    }

    // The empty date makes the held date invalid, and back.
    auto d = KVXDATE(2024, 5, 6);
    EXPECT_EQ(d->KvxSetAsQuorvel().KvxDtoS(), "");
    EXPECT_FALSE(d->QDate().isValid());
    // Year 1 is written zero-padded, as "00010101".
    EXPECT_EQ(d->KvxSetAsQuorvel(Date::fromYmd(1, 1, 1)).KvxDtoS(), "00010101");
    EXPECT_EQ(d->KvxGetAsQuorvel(), Date::fromYmd(1, 1, 1));
}

TEST_F(DateTimeValues, TimeConversions) {
    struct Case {
        const char* text;
        const char* answer;  // "" when the time is invalid
    };
    // Only two-digit "hh:mm:ss" texts are accepted. Hour 25, minute or second 60, one-digit hours,
    // fractions, missing colons and blanks are refused. 02:30 is fine because a time alone has no
    // date to fall in the gap.
    const Case cases[] = {
        {"00:00:00", "00:00:00"}, {"23:59:59", "23:59:59"}, {"02:30:00", "02:30:00"}, {"25:00:00", ""},
        {"23:60:00", ""},         {"23:59:60", ""},         {"1:02:03", ""},          {"01:02:03.5", ""},
        {"010203", ""},           {"", ""},                 {" 01:02:03", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto t = KVXTIME(10, 20, 30, 45);
        t->KvxSetAsQuorvel(c.text);
        EXPECT_EQ(t->KvxGetAsQuorvel(), c.answer);
        EXPECT_EQ(t->QTime().isValid(), *c.answer != '\0');
        if (t->QTime().isValid()) {
            // The 45 milliseconds from construction are gone after a text is set.
            EXPECT_EQ(t->QTime().msec(), 0);
        }
    }

    EXPECT_EQ(KVXTIME()->KvxGetAsQuorvel(), "");
    EXPECT_EQ(KVXTIME(10, 20, 30, 45)->KvxGetAsQuorvel(), "10:20:30");
    EXPECT_EQ(KVXTIME(10, 20, 30, 45)->QTime(), QTime(10, 20, 30, 45));
    // Hour 24 is not a valid time, so the text is empty.
    EXPECT_EQ(KVXTIME(24, 0)->KvxGetAsQuorvel(), "");
}

TEST_F(DateTimeValues, DateTimeDigitsRoundTrip) {
    struct Case {
        const char* what;
        const char* digits;
        bool valid;
        const char* time;
    };
    // Seventeen digits as yyyyMMddHHmmsszzz. "20241231235959999" gives the date 20241231 and the
    // time text 23:59:59, since milliseconds stay out of the time text. Times inside Rome's spring
    // gap and its repeated autumn hour are kept as written.
    const Case cases[] = {
        {"last millisecond of a year", "20241231235959999", true, "23:59:59"},
        {"inside Rome's spring gap", "20240331023000000", true, "02:30:00"},
        {"gap, with milliseconds", "20240331020000001", true, "02:00:00"},
        {"Rome's autumn hour twice", "20241027023000500", true, "02:30:00"},
        {"leap day", "20240229120000000", true, "12:00:00"},
        {"first day", "00010101000000000", true, "00:00:00"},
        {"no leap day", "20230229120000000", false, ""},
        {"hour 24", "20240101240000000", false, ""},
        {"16 digits", "2024123123595999", false, ""},
        {"18 digits", "202412312359599990", false, ""},
        {"a blank", "2024123123595999 ", false, ""},
        {"empty", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a valid value, so an invalid text must clear it rather than leave
        // 2020-01-01 01:02:03.
        auto dt = KVXDATETIME(QDate(2020, 1, 1), QTime(1, 2, 3));
        dt->KvxStoT(c.digits);
        EXPECT_EQ(dt->isValid(), c.valid);
        EXPECT_EQ(dt->KvxTtoS(), c.valid ? c.digits : "");
        EXPECT_EQ(dt->KvxDtoS(), c.valid ? QString(c.digits).left(8) : QString());
        EXPECT_EQ(dt->KvxGetAsQuorvel(), Timestamp::fromDigits(c.valid ? c.digits : ""));
        EXPECT_EQ(dt->KvxGetDateAsQuorvel(), Date::fromDtos(c.valid ? QString(c.digits).left(8) : QString()));
        if (c.valid) {
            EXPECT_EQ(dt->KvxGetTimeAsQuorvel(), c.time);
        }
    }
}

// 2 days of 1440 minutes each, every one at second 7 and millisecond 45. Minute 150, for example,
// is 02:30:07.045 on the gap day. ASSERT stops at the first failing minute rather than reporting
// thousands.
TEST_F(DateTimeValues, EveryTimestampOfTheDstDaysRoundTrips) {
    // Each minute of both change-over days, at an odd millisecond.
    for (const QDate day : {kGapDay, QDate(2024, 10, 27)}) {
        for (int minute = 0; minute < 24 * 60; ++minute) {
            const Timestamp ts =
                Timestamp::fromParts(day.year(), day.month(), day.day(), minute / 60, minute % 60, 7, 45);
            auto dt = KVXDATETIME();
            dt->KvxSetAsQuorvel(ts);
            ASSERT_EQ(dt->KvxGetAsQuorvel(), ts) << ts.digits().toStdString();
            ASSERT_EQ(dt->KvxTtoS(), ts.digits());
            ASSERT_EQ(KVXDATETIME()->KvxStoT(ts.digits()).KvxGetAsQuorvel(), ts) << ts.digits().toStdString();
        }
    }
}

TEST_F(DateTimeValues, DateTimeParts) {
    // Milliseconds travel with the timestamp.
    const Timestamp ts = Timestamp::fromParts(2024, 3, 15, 10, 20, 30, 45);
    auto dt = KVXDATETIME();
    dt->KvxSetAsQuorvel(ts);
    EXPECT_EQ(dt->time(), QTime(10, 20, 30, 45));
    EXPECT_EQ(dt->KvxTtoS(), "20240315102030045");
    EXPECT_EQ(dt->KvxGetTimeAsQuorvel(), "10:20:30");

    // The empty timestamp makes it invalid.
    dt->KvxSetAsQuorvel(Timestamp());
    EXPECT_FALSE(dt->isValid());
    EXPECT_EQ(dt->KvxTtoS(), "");
    EXPECT_TRUE(dt->KvxGetAsQuorvel().isEmpty());
    EXPECT_TRUE(KVXDATETIME()->KvxGetAsQuorvel().isEmpty());
    EXPECT_EQ(KVXDATETIME()->KvxDtoS(), "");

    // Date and time set apart, inside the gap; the time drops milliseconds.
    dt = KVXDATETIME(QDate(2020, 1, 1), QTime(9, 0, 0, 500));
    // Setting only the date keeps the held time, including its 500 milliseconds.
    dt->KvxSetDateAsQuorvel(Date::fromYmd(2024, 3, 31));
    EXPECT_EQ(dt->KvxTtoS(), "20240331090000500");
    dt->KvxSetTimeAsQuorvel("02:30:15");
    // Setting the time from text drops the milliseconds, giving 000.
    EXPECT_EQ(dt->KvxTtoS(), "20240331023015000");
    EXPECT_EQ(dt->KvxGetAsQuorvel(), Timestamp::fromParts(2024, 3, 31, 2, 30, 15, 0));

    // A time text that does not match passes an invalid time: Qt takes midnight.
    dt->KvxSetTimeAsQuorvel("25:00:00");
    EXPECT_EQ(dt->KvxTtoS(), "20240331000000000");
    // The empty date makes the date-time invalid.
    dt->KvxSetDateAsQuorvel(Date());
    EXPECT_FALSE(dt->isValid());
    EXPECT_EQ(dt->KvxDtoS(), "");
    EXPECT_TRUE(dt->KvxGetDateAsQuorvel().isEmpty());

    // Made from a date and a time: the date and time as written.
    EXPECT_EQ(KVXDATETIME(kGapDay, QTime(2, 30))->KvxTtoS(), "20240331023000000");
    // Qt's own operations apply to it.
    dt = KVXDATETIME(QDate(2024, 12, 31), QTime(23, 59, 59, 999));
    // Adding one millisecond to the last millisecond of 2024 crosses into 2025.
    EXPECT_EQ(dt->addMSecs(1).toString("yyyyMMddHHmmsszzz"), "20250101000000000");
}

TEST_F(DateTimeValues, NowIsOneReadingOfTheProgramClock) {
    // The clock crosses midnight between two readings: a value made from two
    // readings would pair one day's date with the next day's time.
    const QDateTime before(QDate(2024, 12, 31), QTime(23, 59, 59, 999));
    const QDateTime after(QDate(2025, 1, 1), QTime(0, 0, 0, 0));

    clockReading({before, after});
    auto dt = KVXDATETIME();
    dt->KvxSetCurrent();
    // One reading only: taking a date from one reading and a time from another would give 20241231
    // paired with 00:00:00.
    EXPECT_EQ(reads(), 1);
    EXPECT_EQ(dt->KvxTtoS(), "20241231235959999");

    clockReading({before, after});
    EXPECT_EQ(KVXDATETIME()->KvxCurrentAsQuorvel(), Timestamp::fromParts(2024, 12, 31, 23, 59, 59, 999));
    EXPECT_EQ(reads(), 1);

    clockReading({before, after});
    EXPECT_EQ(KVXDATE()->KvxSetCurrent().KvxDtoS(), "20241231");
    EXPECT_EQ(KVXDATE()->KvxCurrentAsQuorvel(), Date::fromYmd(2025, 1, 1));
    // KvxSetCurrent and KvxCurrentAsQuorvel each take their own reading, so the second call sees
    // the clock's later answer, 2025-01-01.
    EXPECT_EQ(reads(), 2);

    clockReading({before});
    EXPECT_EQ(KVXTIME()->KvxSetCurrent().QTime(), QTime(23, 59, 59, 999));
    // The held time keeps 999 milliseconds, but the time text shows whole seconds only.
    EXPECT_EQ(KVXTIME()->KvxCurrentAsQuorvel(), "23:59:59");

    // A clock reading inside the gap, in local time, is kept as written.
    clockReading({QDateTime(kGapDay, QTime(2, 30, 0, 250))});
    EXPECT_EQ(KVXDATETIME()->KvxSetCurrent().KvxTtoS(), "20240331023000250");
    EXPECT_EQ(KVXDATETIME()->KvxCurrentAsQuorvel(), Timestamp::fromParts(2024, 3, 31, 2, 30, 0, 250));
}

TEST_F(DateTimeValues, DateForwardsToTheHeldQDate) {
    auto d = KVXDATE(2024, 2, 29);
    // Member names ignore case, and a leading underscore is skipped, so "_month" reaches month.
    EXPECT_EQ(d->member("year"), Value(2024));
    EXPECT_EQ(d->member("YEAR"), Value(2024));
    EXPECT_EQ(d->member("_month"), Value(2));
    // addDays answers a new date wrapped as a Qt value and leaves the held date alone.
    EXPECT_EQ(qtDateOf(d->member("addDays", {1})), QDate(2024, 3, 1));
    EXPECT_EQ(d->QDate(), QDate(2024, 2, 29));  // Qt's non-modifying methods leave it
    // Qt moves 29 February to 28 February in a year without a leap day.
    EXPECT_EQ(qtDateOf(d->member("addYears", {1})), QDate(2025, 2, 28));
    // Qt numbers the days from Monday as 1, so 4 is Thursday, which 29 February 2024 was.
    EXPECT_EQ(d->member("dayOfWeek"), Value(4));
    EXPECT_EQ(d->member("isValid"), Value(true));
    // daysTo accepts a platform Date, another date object or a wrapped QDate.
    EXPECT_EQ(d->member("daysTo", {Value(Date::fromYmd(2024, 3, 31))}), Value(31));
    EXPECT_EQ(d->member("daysTo", {Value::object(KVXDATE(2024, 2, 1))}), Value(-28));
    EXPECT_EQ(d->member("daysTo", {kvx::qtValue(QVariant(QDate(2024, 3, 1)))}), Value(1));
    EXPECT_EQ(d->member("toString", {"dd/MM/yyyy"}), Value("29/02/2024"));
    EXPECT_EQ(d->member("toString", {static_cast<int>(Qt::ISODate)}), Value("2024-02-29"));
    // An impossible date makes setDate answer false and leaves the held date invalid.
    EXPECT_EQ(d->member("setDate", {2023, 2, 29}), Value(false));
    EXPECT_FALSE(d->QDate().isValid());
    EXPECT_EQ(d->member("setDate", {2023, 12, 25}), Value(true));
    EXPECT_EQ(d->KvxDtoS(), "20231225");
}

TEST_F(DateTimeValues, TimeForwardsToTheHeldQTime) {
    auto t = KVXTIME(23, 30, 15, 5);
    EXPECT_EQ(t->member("hour"), Value(23));
    EXPECT_EQ(t->member("msec"), Value(5));
    // Adding an hour to 23:30:15.005 wraps past midnight to 00:30:15.005.
    EXPECT_EQ(qtTimeOf(t->member("addSecs", {3600})), QTime(0, 30, 15, 5));
    EXPECT_EQ(t->QTime(), QTime(23, 30, 15, 5));
    // The text "23:30:20" is taken as a time argument.
    EXPECT_EQ(t->member("secsTo", {"23:30:20"}), Value(5));  // Qt counts whole seconds
    EXPECT_EQ(t->member("msecsTo", {Value::object(KVXTIME(23, 30, 15, 10))}), Value(5));
    EXPECT_EQ(t->member("toString", {"HH.mm"}), Value("23.30"));
    EXPECT_EQ(t->member("_setHMS", {1, 2, 3}), Value(true));
    EXPECT_EQ(t->KvxGetAsQuorvel(), "01:02:03");
    EXPECT_EQ(t->member("setHMS", {25, 0, 0}), Value(false));
    EXPECT_EQ(t->member("isValid"), Value(false));
}

TEST_F(DateTimeValues, UnknownMembersAndBadArgumentsRaise) {
    struct Case {
        const char* what;
        std::function<Value()> send;
        int genCode;
        const char* subSystem;
        const char* operation;
        const char* description;
        int argCount;
    };
    // An unknown member raises code 13, "Invalid class member"; bad arguments raise code 1,
    // "Argument error". The operation names the member without its leading underscore, and the
    // record's args hold the arguments that were passed.
    const Case cases[] = {
        {"date: no such method", [] { return KVXDATE(2024, 1, 1)->member("_noSuch", {1, "a"}); }, 13, "xxx_date",
         "xxx_date:noSuch", "Invalid class member", 2},
        {"time: no such method", [] { return KVXTIME(1, 2)->member("dayOfWeek"); }, 13, "xxx_time",
         "xxx_time:dayOfWeek", "Invalid class member", 0},
        {"date: Qt's clock stays out", [] { return KVXDATE()->member("currentDate"); }, 13, "xxx_date",
         "xxx_date:currentDate", "Invalid class member", 0},
        {"date: a text for a number", [] { return KVXDATE(2024, 1, 1)->member("addDays", {"1"}); }, 1, "xxx_date",
         "xxx_date:addDays", "Argument error", 1},
        {"date: missing argument", [] { return KVXDATE(2024, 1, 1)->member("daysTo"); }, 1, "xxx_date",
         "xxx_date:daysTo", "Argument error", 0},
        {"time: too many arguments", [] { return KVXTIME(1, 2)->member("hour", {1}); }, 1, "xxx_time",
         "xxx_time:hour", "Argument error", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<platform::ErrorRecord> errors;
        const auto previous = platform::setErrorHandler([&errors](platform::ErrorRecord& e) {
            errors.push_back(e);
            return Value("substitute");
        });
        const Value answer = c.send();
        // The previous handler is put back right after the call and before any ASSERT, so a
        // failing check does not leave this handler installed.
        platform::setErrorHandler(previous);
        // The call answers whatever the error handler returned.
        EXPECT_EQ(answer, Value("substitute"));  // the handler's answer
        ASSERT_EQ(errors.size(), 1u);
        const platform::ErrorRecord& e = errors[0];
        EXPECT_EQ(e.genCode, c.genCode);
        EXPECT_EQ(e.subSystem, c.subSystem);
        EXPECT_EQ(e.operation, c.operation);
        EXPECT_EQ(e.description, c.description);
        EXPECT_EQ(e.severity, 2);
        EXPECT_EQ(e.subCode, -1);
        EXPECT_FALSE(e.canDefault);
        EXPECT_FALSE(e.canRetry);
        EXPECT_TRUE(e.canSubstitute);
        ASSERT_TRUE(e.args.isList());
        EXPECT_EQ(static_cast<int>(e.args.listPtr()->size()), c.argCount);
    }

    // A handler that answers false: the answer is false, the value unchanged.
    testsupport::ErrorCapture capture;
    auto d = KVXDATE(2024, 1, 1);
    EXPECT_EQ(d->member("nothing"), Value(false));
    // The failed call leaves the held date at 20240101.
    EXPECT_EQ(d->KvxDtoS(), "20240101");
    EXPECT_EQ(capture.errors.size(), 1u);
}
