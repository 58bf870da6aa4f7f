// The date and time editors: kvx_dateEdit (a QDateEdit), kvx_dateTimeEdit
// (a QDateTimeEdit) and kvx_timeEdit (a QTimeEdit), Qt's spin-box editors
// under the object model. KvxValue reads and writes them in the program's
// own forms: a date value, a "HH:mm:ss" text, a timestamp value. Typed
// accessors take Qt's values; the change callbacks stay silent until the
// wake-up, so the value a form sets while it is built calls nothing.
//
// Range: the date editors take Qt's widest dates, 1 January 100 to
// 31 December 9999 (Qt's default would start at 14 September 1752 and move
// an earlier date there). A date outside that range is ignored, as an
// invalid one is: the editor keeps what it shows.
//
// The date-time editor keeps wall-clock time (Qt::UTC, as the
// date-time value does), so every timestamp shows as written, also one whose
// local time falls in a daylight-saving gap; a QDateTime given to it is
// shown with its own date and time.
#pragma once

#include "kvx/source/kvx-abstract006.h"
#include "platform/date.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QTimeEdit>

class QCalendarWidget;

namespace kvx {

// Qt's widest date range, which the date editors take.
QDate editorMinimumDate();
QDate editorMaximumDate();
// Valid and inside that range.
bool editorTakesDate(const QDate& date);

}  // namespace kvx

class kvx_dateEdit : public QDateEdit, public kvx_abstract006 {
    Q_OBJECT
public:
    // Use KVXDATEEDIT: it runs the construction protocol around this
    // constructor.
    kvx_dateEdit(kvx::ConstructKey key, QWidget* parent);

    QDate KvxDate() const { return date(); }
    // Passed to the value protocol: a date value or a Qt date (a
    // kvx::QtValueObject); anything else is ignored. Answers the date.
    QDate KvxDate(const platform::Value& v);
    QDate KvxDate(const QDate& d);
    // The editor and the new QDate (a kvx::QtValueObject), once awake.
    KVX_CALLBACK(DateChanged, kvx::AfterWakeUp);
    // The editor alone, once awake.
    KVX_CALLBACK(EditingFinished, kvx::AfterWakeUp);

public:
    // Makes `calendar` the editor's calendar pop-up (Qt then reparents it
    // into the pop-up, which owns it); Qt refuses it while the editor's
    // calendarPopup is off. Answers the editor's calendar widget.
    QCalendarWidget* KvxQcalendar() const;
    QCalendarWidget* KvxQcalendar(QCalendarWidget* calendar);
    // Today, from the program's clock.
    void KvxSetCurrent();

protected:
    bool __kvxConnect() override;
    // The date as a date value (the empty date when it is invalid).
    platform::Value __kvxValueGet() override;
    // A date value or a Qt date; anything else is ignored.
    platform::Value __kvxValueSet(const platform::Value& v) override;
    void __kvx_QdateChanged(const QDate& date);
};

class kvx_dateTimeEdit : public QDateTimeEdit, public kvx_abstract006 {
    Q_OBJECT
public:
    // Use KVXDATETIMEEDIT.
    kvx_dateTimeEdit(kvx::ConstructKey key, QWidget* parent);

    // The date as a date value; the empty date when it is invalid.
    platform::Date KvxQvlDate() const;
    // The time as "HH:mm:ss"; "" when it is invalid.
    QString KvxQvlTime() const;
    // The typed accessors take their Qt value only (a Value: a
    // kvx::QtValueObject holding it; for the date-time also a kvx_dateTime);
    // a date value or anything else changes nothing.
    QDate KvxDate() const { return date(); }
    QDate KvxDate(const platform::Value& v);
    QDate KvxDate(const QDate& d);
    QDateTime KvxDateTime() const { return dateTime(); }
    QDateTime KvxDateTime(const platform::Value& v);
    QDateTime KvxDateTime(const QDateTime& dt);
    KVX_CALLBACK(DateChanged, kvx::AfterWakeUp);
    KVX_CALLBACK(DateTimeChanged, kvx::AfterWakeUp);
    KVX_CALLBACK(TimeChanged, kvx::AfterWakeUp);

public:
    // As kvx_dateEdit's.
    QCalendarWidget* KvxQcalendar() const;
    QCalendarWidget* KvxQcalendar(QCalendarWidget* calendar);
    // Now, one reading of the program's clock.
    void KvxSetCurrent();
    QTime KvxTime() const { return time(); }
    QTime KvxTime(const platform::Value& v);
    QTime KvxTime(const QTime& t);
    // "yyyyMMddHHmmsszzz".
    QString KvxTtoS() const;

protected:
    bool __kvxConnect() override;
    // A timestamp value of the date and time to the millisecond.
    platform::Value __kvxValueGet() override;
    // A timestamp value, a QDateTime, or a text of the 17 digits; anything
    // else (the empty timestamp, text that does not match) is ignored.
    platform::Value __kvxValueSet(const platform::Value& v) override;
    void __kvx_QdateChanged(const QDate& date);
    void __kvx_QdateTimeChanged(const QDateTime& dateTime);
    void __kvx_QtimeChanged(const QTime& time);
};

class kvx_timeEdit : public QTimeEdit, public kvx_abstract006 {
    Q_OBJECT
public:
    // Use KVXTIMEEDIT.
    kvx_timeEdit(kvx::ConstructKey key, QWidget* parent);

    KVX_CALLBACK(TimeChanged, kvx::AfterWakeUp);

public:
    // The current time of day, from the program's clock.
    void KvxSetCurrent();
    // A number from 0 to 86399 (a fraction dropped) sets the time h:m:s and
    // answers true; anything else changes nothing and answers false.
    bool KvxSetTimeAsSecs(const platform::Value& seconds);
    QTime KvxTime() const { return time(); }
    // Passed to the value protocol: a "HH:mm:ss" text or a Qt time.
    QTime KvxTime(const platform::Value& v);
    QTime KvxTime(const QTime& t);
    // Hours, minutes and seconds of the time in seconds (milliseconds
    // dropped).
    int KvxTimeToSecs() const;

protected:
    bool __kvxConnect() override;
    // "HH:mm:ss"; "" when the time is invalid.
    platform::Value __kvxValueGet() override;
    // A "HH:mm:ss" text or a Qt time; anything else is ignored.
    platform::Value __kvxValueSet(const platform::Value& v) override;
    void __kvx_QtimeChanged(const QTime& time);
};

// New editors named `name` under `parent` (see kvx::ParentArg); nullptr when
// the name is already used below the parent. Owned by the parent, or by the
// caller when it has none.
kvx_dateEdit* KVXDATEEDIT(const platform::Value& name = platform::Value(),
                          const kvx::ParentArg& parent = kvx::ParentArg());
kvx_dateTimeEdit* KVXDATETIMEEDIT(const platform::Value& name = platform::Value(),
                                  const kvx::ParentArg& parent = kvx::ParentArg());
kvx_timeEdit* KVXTIMEEDIT(const platform::Value& name = platform::Value(),
                          const kvx::ParentArg& parent = kvx::ParentArg());
