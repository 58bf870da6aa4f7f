// The date and time editors: the value protocol in the program's own forms,
// the typed accessors, the widest date range, the seconds conversions, the
// clock, the calendar pop-up and the change callbacks (silent before the
// wake-up, driven by keys after it). Run in Rome's time zone.
#include "tests/kvx/inputs_support.h"
#include "tests/kvx/widget_test_support.h"

#include "kvx/source/kvx-dateedit.h"
#include "kvx/source/kvx-datetime.h"
#include "kvx/source/kvx-utils.h"

#include <QCalendarWidget>

using namespace inputs_test;
using platform::Date;
using platform::Timestamp;

namespace {

// Wraps a QVariant into the program's Value through kvx::qtValue, so the tables can mix Qt dates
// and times with native values.
Value qt(const QVariant& v) { return kvx::qtValue(v); }

// Builds one editor of each kind on the form's window. The members are assigned in the constructor
// body, after Form has already made that window.
struct Editors : Form {
    Editors() {
        date = add(KVXDATEEDIT("DATE", window));
        dateTime = add(KVXDATETIMEEDIT("DATETIME", window));
        time = add(KVXTIMEEDIT("TIME", window));
    }
    kvx_dateEdit* date;
    kvx_dateTimeEdit* dateTime;
    kvx_timeEdit* time;
};

}  // namespace

using DateEditTest = InputTest;

// All three editors share kvx_abstract006 and report the same patterns: 8 date digits, an HH:mm:ss
// time, and a 17-digit timestamp made of 8 date, 6 time and 3 millisecond digits.
TEST_F(DateEditTest, EditorsAnswerTheFamilyPatterns) {
    Editors f;
    const std::vector<kvx_abstract006*> editors{f.date, f.dateTime, f.time};
    for (kvx_abstract006* e : editors) {
        EXPECT_EQ(e->KvxDtoS_QtFormat(), "yyyyMMdd");
        EXPECT_EQ(e->KvxTime_QtFormat(), "HH:mm:ss");
        EXPECT_EQ(e->KvxTtos_QtFormat(), "yyyyMMddHHmmsszzz");
        // isDerivedFrom accepts both the C++ class name and the upper-case framework names.
        EXPECT_TRUE(e->isDerivedFrom("kvx_abstract006"));
        EXPECT_TRUE(e->isDerivedFrom("KVX_QOBJ"));
    }
    EXPECT_EQ(f.date->className(), "KVX_DATEEDIT");
    EXPECT_TRUE(f.date->isDerivedFrom("QDATEEDIT"));
    EXPECT_EQ(f.dateTime->className(), "KVX_DATETIMEEDIT");
    EXPECT_EQ(f.time->className(), "KVX_TIMEEDIT");
    // The object name stays exactly as passed, "TIME".
    EXPECT_EQ(f.time->objectName(), "TIME");
}

// What KvxValue of the date editor does with each kind of value: the shown
// date afterwards, starting from 15 May 2024.
TEST_F(DateEditTest, DateEditorValueTable) {
    // Each row holds a label for the failure message, the value passed in, and the date the editor
    // must show afterwards.
    struct Case {
        const char* what;
        Value value;
        QDate shown;
    };
    // Rows marked as ignored expect this start date to stay shown unchanged.
    const QDate start(2024, 5, 15);
    const std::vector<Case> cases{
        {"date value", Date::fromYmd(2024, 2, 29), QDate(2024, 2, 29)},
        {"empty date ignored", Date(), start},
        {"year 1700 kept (Qt's default range would give 1752-09-14)", Date::fromYmd(1700, 1, 1), QDate(1700, 1, 1)},
        {"first day of the range", Date::fromYmd(100, 1, 1), QDate(100, 1, 1)},
        {"last day of the range", Date::fromYmd(9999, 12, 31), QDate(9999, 12, 31)},
        {"before the range ignored", Date::fromYmd(99, 12, 31), start},
        {"Qt date", qt(QDate(2023, 12, 24)), QDate(2023, 12, 24)},
        {"invalid Qt date ignored", qt(QDate()), start},
        {"Qt date before the range ignored", qt(QDate(50, 1, 1)), start},
        {"text ignored", Value("20240101"), start},
        {"timestamp ignored", Timestamp::fromParts(2024, 1, 1, 0, 0, 0, 0), start},
        {"number ignored", Value(20240101), start},
    };
    Form f;
    kvx_dateEdit* e = f.add(KVXDATEEDIT("D", f.window));
    for (const Case& c : cases) {
        // The editor is reset before every row, so the rows do not depend on one another.
        e->setDate(start);
        e->KvxValue(c.value);
        EXPECT_EQ(e->date(), c.shown) << c.what;
        // KvxValue reads back a date value of whatever is shown. After the row for 99-12-31, for
        // example, it still answers 2024-05-15.
        EXPECT_EQ(e->KvxValue(), Value(kvx::dateValueOf(c.shown))) << c.what;
        // KvxDate takes the same values.
        e->setDate(start);
        // KvxDate takes the value and returns the date now shown, so a refused value returns the
        // start date.
        EXPECT_EQ(e->KvxDate(c.value), c.shown) << c.what;
    }
}

TEST_F(DateEditTest, KvxDateOfADateValueOnBothDateEditors) {
    Editors f;
    f.date->setDate(QDate(2024, 5, 15));
    f.dateTime->setDate(QDate(2024, 5, 15));
    const Value value(Date::fromYmd(2024, 3, 1));
    EXPECT_EQ(f.date->KvxDate(value), QDate(2024, 3, 1));       // through the value protocol
    EXPECT_EQ(f.dateTime->KvxDate(value), QDate(2024, 5, 15));  // a Qt date only
    EXPECT_EQ(f.dateTime->KvxDate(qt(QDate(2024, 3, 1))), QDate(2024, 3, 1));
    // The date-time editor's range begins at 1700-01-01. A Qt date in year 99 is refused, and the
    // editor keeps the 1700-01-01 set just above, whereas the date editor accepts dates from year
    // 100.
    EXPECT_EQ(f.dateTime->KvxDate(QDate(1700, 1, 1)), QDate(1700, 1, 1));
    EXPECT_EQ(f.dateTime->KvxDate(QDate(99, 1, 1)), QDate(1700, 1, 1));
    // An invalid QDate is ignored, so the date editor keeps the 2024-03-01 it took earlier.
    EXPECT_EQ(f.date->KvxDate(QDate()), QDate(2024, 3, 1));
}

TEST_F(DateEditTest, DateTimeEditorKeepsTimestampsAsWritten) {
    // Each row pairs a timestamp with the 17 digits the editor must report for it.
    struct Case {
        Timestamp ts;
        const char* digits;
    };
    // 31 March 2024 02:30 does not exist in Rome (the clocks jump from 02:00
    // to 03:00); 27 October 02:30 happens twice.
    const std::vector<Case> cases{
        {Timestamp::fromParts(2024, 3, 1, 10, 20, 30, 45), "20240301102030045"},
        {Timestamp::fromParts(2024, 3, 31, 2, 30, 0, 0), "20240331023000000"},
        {Timestamp::fromParts(2024, 10, 27, 2, 30, 0, 999), "20241027023000999"},
        {Timestamp::fromParts(1700, 1, 1, 23, 59, 59, 999), "17000101235959999"},
        {Timestamp::fromParts(100, 1, 1, 0, 0, 0, 0), "01000101000000000"},
    };
    Form f;
    kvx_dateTimeEdit* e = f.add(KVXDATETIMEEDIT("DT", f.window));
    for (const Case& c : cases) {
        e->KvxValue(c.ts);
        // Years are written with four zero-padded digits, so year 100 reads "0100".
        EXPECT_EQ(e->KvxTtoS(), c.digits);
        EXPECT_EQ(e->KvxValue(), Value(c.ts)) << c.digits;
        EXPECT_EQ(e->KvxQvlDate(), c.ts.date()) << c.digits;
        EXPECT_EQ(e->time().msec(), c.ts.msec()) << c.digits;
        // KvxQvlTime takes the six digits after the date and inserts colons. For
        // "20240301102030045", mid(8,6) is "102030", inserting at 4 gives "1020:30", and inserting
        // at 2 gives "10:20:30".
        EXPECT_EQ(e->KvxQvlTime(), QString(c.digits).mid(8, 6).insert(4, ':').insert(2, ':'));
        // The same through the text of 17 digits.
        e->KvxValue(Timestamp::fromParts(2000, 6, 6, 6, 6, 6, 6));
        e->KvxValue(Value(c.digits));
        EXPECT_EQ(e->KvxValue(), Value(c.ts)) << c.digits;
    }
}

TEST_F(DateEditTest, DateTimeEditorIgnoresWhatItCannotShow) {
    Form f;
    kvx_dateTimeEdit* e = f.add(KVXDATETIMEEDIT("DT", f.window));
    const Timestamp start = Timestamp::fromParts(2024, 5, 15, 8, 0, 0, 0);
    // Each value is refused: an empty timestamp, empty or short text, 30 February, a text of only
    // 16 digits, a plain date, a number, a Qt date, and a timestamp in year 99, before the range.
    const std::vector<Value> ignored{Timestamp(),
                                     Value(""),
                                     Value("2024"),
                                     Value("20240230102030045"),
                                     Value("0050010110203004"),
                                     Date::fromYmd(2024, 1, 1),
                                     Value(1),
                                     qt(QDate(2024, 1, 1)),
                                     Timestamp::fromParts(99, 1, 1, 0, 0, 0, 0)};
    for (const Value& v : ignored) {
        // The start moment is set again before each value, so a refused value must leave exactly
        // that moment.
        e->KvxValue(start);
        e->KvxValue(v);
        EXPECT_EQ(e->KvxValue(), Value(start)) << v.literal().toStdString();
    }
    // Qt date-times: a Qt object or a date-time value, shown as written.
    e->KvxValue(qt(QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::LocalTime)));
    EXPECT_EQ(e->KvxTtoS(), "20240331023000000");
    // A KVXDATETIME object wrapped in a Value is taken as well. Its 6 milliseconds appear as
    // "006".
    e->KvxValue(Value::object(KVXDATETIME(QDate(2023, 1, 2), QTime(3, 4, 5, 6))));
    EXPECT_EQ(e->KvxTtoS(), "20230102030405006");
    EXPECT_EQ(e->KvxDateTime(QDateTime(QDate(2022, 2, 2), QTime(22, 22))).time(), QTime(22, 22));
    EXPECT_EQ(e->KvxTtoS(), "20220202222200000");
    // KvxDateTime does not take a timestamp Value; it answers the date already shown, 2022-02-02.
    EXPECT_EQ(e->KvxDateTime(Value(Timestamp::fromParts(2021, 1, 1, 0, 0, 0, 0))).date(), QDate(2022, 2, 2));
    EXPECT_EQ(e->KvxTime(QTime(1, 2, 3)), QTime(1, 2, 3));
    EXPECT_EQ(e->KvxTime(Value("04:05:06")), QTime(1, 2, 3));  // a Qt time only
    EXPECT_EQ(e->KvxTime(qt(QTime(4, 5, 6))), QTime(4, 5, 6));
}

TEST_F(DateEditTest, TimeEditorValue) {
    Form f;
    kvx_timeEdit* e = f.add(KVXTIMEEDIT("T", f.window));
    // The text "07:05:00" sets 07:05, and the value reads back as HH:mm:ss text.
    e->KvxValue("07:05:00");
    EXPECT_EQ(e->time(), QTime(7, 5));
    EXPECT_EQ(e->KvxValue(), Value("07:05:00"));
    // Each of these is refused: non-time text, hour 25, empty text, a number and a date.
    for (const Value& ignored : {Value("abc"), Value("25:00:00"), Value(""), Value(3600), Value(Date::today())}) {
        e->KvxValue(ignored);
        EXPECT_EQ(e->KvxValue(), Value("07:05:00")) << ignored.literal().toStdString();
    }
    EXPECT_EQ(e->KvxTime(Value("23:59:58")), QTime(23, 59, 58));
    EXPECT_EQ(e->KvxTime(qt(QTime(12, 0, 1, 500))), QTime(12, 0, 1, 500));
    // 12:00:01.500 gives 12×3600 + 0×60 + 1 = 43201 seconds.
    EXPECT_EQ(e->KvxTimeToSecs(), 12 * 3600 + 1);  // milliseconds dropped
    // An invalid QTime is ignored, so the editor keeps 12:00:01.500.
    EXPECT_EQ(e->KvxTime(QTime()), QTime(12, 0, 1, 500));
}

// KvxSetTimeAsSecs answers whether it took the value. Non-numbers and numbers outside the range
// from 0 up to, but not including, 86400 are refused. Fractions are truncated, so 59.9 gives
// 00:00:59, and -0.5 is refused even though it would truncate to 0.
TEST_F(DateEditTest, TimeEditorSecondsTable) {
    struct Case {
        Value seconds;
        bool taken;
        QTime shown;
    };
    const QTime start(9, 9, 9);
    const std::vector<Case> cases{
        {3661, true, QTime(1, 1, 1)},
        {86399, true, QTime(23, 59, 59)},
        {0, true, QTime(0, 0, 0)},
        {59.9, true, QTime(0, 0, 59)},
        {86399.5, true, QTime(23, 59, 59)},
        {86400, false, start},
        {-1, false, start},
        {-0.5, false, start},
        {Value("3661"), false, start},
        {Value(), false, start},
        {Value(true), false, start},
    };
    Form f;
    kvx_timeEdit* e = f.add(KVXTIMEEDIT("T", f.window));
    for (const Case& c : cases) {
        e->setTime(start);
        EXPECT_EQ(e->KvxSetTimeAsSecs(c.seconds), c.taken) << c.seconds.literal().toStdString();
        EXPECT_EQ(e->time(), c.shown) << c.seconds.literal().toStdString();
        if (c.taken) {
            // Rows that were taken read back as the truncated seconds, for example int(59.9) = 59.
            EXPECT_EQ(e->KvxTimeToSecs(), int(c.seconds.toDouble()));
        }
    }
}

TEST_F(DateEditTest, SetCurrentReadsTheProgramClockOnce) {
    // A moment inside Rome's daylight-saving gap.
    ClockScope clock(QDateTime(QDate(2024, 3, 31), QTime(2, 30, 15, 250), Qt::UTC));
    // ClockScope fixes the program clock at one moment, so all three editors show the same fields
    // to the millisecond. Those fields are the ones given to the clock, 02:30:15.250 on 31 March.
    Editors f;
    f.date->KvxSetCurrent();
    f.dateTime->KvxSetCurrent();
    f.time->KvxSetCurrent();
    EXPECT_EQ(f.date->date(), QDate(2024, 3, 31));
    EXPECT_EQ(f.dateTime->KvxTtoS(), "20240331023015250");
    EXPECT_EQ(f.time->time(), QTime(2, 30, 15, 250));
}

TEST_F(DateEditTest, CalendarPopUpIsTheEditorsOwnSetting) {
    Editors f;
    // The pop-up is off by default, so KvxQcalendar refuses the widget and answers null. The test
    // still owns the widget and deletes it.
    auto* refused = new QCalendarWidget;
    EXPECT_EQ(f.date->KvxQcalendar(refused), nullptr);  // the pop-up is off
    delete refused;
    f.date->setCalendarPopup(true);
    f.dateTime->setCalendarPopup(true);
    auto* calendar = new QCalendarWidget;
    // With the pop-up on, the date editor takes the given calendar and returns it. Passing nullptr
    // to the date-time editor answers its current calendarWidget instead.
    EXPECT_EQ(f.date->KvxQcalendar(calendar), calendar);
    EXPECT_EQ(f.date->KvxQcalendar(), calendar);
    EXPECT_EQ(f.dateTime->KvxQcalendar(nullptr), f.dateTime->calendarWidget());
    EXPECT_NE(f.dateTime->KvxQcalendar(), nullptr);
    // The QPointer turns null once the calendar is deleted, which happens when closing the form
    // deletes the editor.
    QPointer<QCalendarWidget> watch(calendar);
    f.close();
    EXPECT_TRUE(watch.isNull());  // the editor's pop-up owned it
}

TEST_F(DateEditTest, CallbacksAreSilentBeforeTheWakeUp) {
    // Each Recorder stores the argument list of every call to its callback.
    kvxtest::Recorder date, dateTime, time, dtDate, dtTime, finished;
    Editors f;
    f.date->KvxOnDateChanged(date.callback());
    f.date->KvxOnEditingFinished(finished.callback());
    f.dateTime->KvxOnDateChanged(dtDate.callback());
    f.dateTime->KvxOnDateTimeChanged(dateTime.callback());
    f.dateTime->KvxOnTimeChanged(dtTime.callback());
    f.time->KvxOnTimeChanged(time.callback());
    // The values a form sets while it is built.
    f.date->KvxValue(Date::fromYmd(2024, 1, 1));
    f.dateTime->KvxValue(Timestamp::fromParts(2024, 1, 1, 1, 1, 1, 0));
    f.time->KvxValue("01:01:01");
    f.show();
    for (auto* r : {&date, &dateTime, &time, &dtDate, &dtTime, &finished}) EXPECT_TRUE(r->calls.empty());

    // After show, one date change fires once with two arguments: the editor object, and a Qt value
    // wrapping the new date.
    f.date->KvxValue(Date::fromYmd(2024, 1, 2));
    ASSERT_EQ(date.calls.size(), 1u);
    ASSERT_EQ(date.calls[0].size(), 2u);
    EXPECT_EQ(date.calls[0][0].object(), static_cast<platform::Object*>(f.date));
    EXPECT_EQ(date.calls[0][1].objectAs<kvx::QtValueObject>()->variant().toDate(), QDate(2024, 1, 2));

    // Only the time part differs from 2024-01-01 01:01:01, so the date callback stays silent while
    // the time and date-time callbacks each fire once.
    f.dateTime->KvxValue(Timestamp::fromParts(2024, 1, 1, 2, 2, 2, 0));  // the time only
    EXPECT_TRUE(dtDate.calls.empty());
    ASSERT_EQ(dtTime.calls.size(), 1u);
    EXPECT_EQ(dtTime.calls[0][1].objectAs<kvx::QtValueObject>()->variant().toTime(), QTime(2, 2, 2));
    ASSERT_EQ(dateTime.calls.size(), 1u);
    EXPECT_EQ(dateTime.calls[0][1].objectAs<kvx::QtValueObject>()->variant().toDateTime().toString("yyyyMMddHHmmss"),
              "20240101020202");

    // By keys: Up steps the section under the cursor (the hours).
    ASSERT_TRUE(enter(f.time));
    // Selecting the hour section makes Up step the hour from 1 to 2.
    f.time->setCurrentSection(QDateTimeEdit::HourSection);
    press(Qt::Key_Up);
    ASSERT_EQ(time.calls.size(), 1u);
    EXPECT_EQ(f.time->KvxValue(), Value("02:01:01"));

    ASSERT_TRUE(enter(f.date));
    // Return in the date editor ends the editing, and the editingFinished callback receives a
    // single argument.
    press(Qt::Key_Return);
    ASSERT_FALSE(finished.calls.empty());
    EXPECT_EQ(finished.calls[0].size(), 1u);  // the editor only
}

TEST_F(DateEditTest, DestroyerDropsTheCallbacks) {
    kvxtest::Recorder r;
    Editors f;
    f.dateTime->KvxOnDateChanged(r.callback());
    f.dateTime->KvxOnDateTimeChanged(r.callback());
    f.dateTime->KvxOnTimeChanged(r.callback());
    f.show();
    // The callbacks are bound and the form is shown before KvxDestroyer runs. Afterwards the
    // getters no longer return blocks, and setting a value that changes date and time calls none
    // of them.
    f.dateTime->KvxDestroyer();
    EXPECT_FALSE(f.dateTime->KvxOnDateChanged().isBlock());
    EXPECT_FALSE(f.dateTime->KvxOnTimeChanged().isBlock());
    f.dateTime->KvxValue(Timestamp::fromParts(2030, 1, 1, 5, 0, 0, 0));
    EXPECT_TRUE(r.calls.empty());
}

TEST_F(DateEditTest, DisablingAppliesTheInputColours) {
    kvx_main* app = KVX_FRAMEWORK();
    // The framework property is saved here and restored at the end, so later tests see the
    // original colours.
    const Value saved = app->KvxProperty("InputDisabledColor");
    // The property is a list of two RGB lists. The checks below read the first as the disabled
    // text colour and the second as the disabled base colour.
    app->KvxProperty("InputDisabledColor", Value::list({Value::list({48, 47, 45}), Value::list({204, 255, 102})}));
    Editors f;
    f.show();
    const std::vector<QWidget*> editors{f.date, f.dateTime, f.time};
    for (QWidget* e : editors) {
        // Disabling each editor must carry those colours into its disabled palette.
        e->setEnabled(false);
        EXPECT_EQ(e->palette().color(QPalette::Disabled, QPalette::Text), QColor(48, 47, 45))
            << e->objectName().toStdString();
        EXPECT_EQ(e->palette().color(QPalette::Disabled, QPalette::Base), QColor(204, 255, 102));
    }
    app->KvxProperty("InputDisabledColor", saved);
}
