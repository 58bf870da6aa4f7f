// kvx_dateTime: a QDateTime (Qt's date-time operations apply to it
// directly) with conversions to and from the program's timestamp value,
// date value, "HH:mm:ss" text and the 17 digits "yyyyMMddHHmmsszzz".
//
// Every conversion keeps the date and time as written, as wall clock
// (Qt::UTC): each valid timestamp converts to a valid date-time and back
// unchanged, also one whose local time falls in a daylight-saving gap. Qt
// operations that count from the epoch (toMSecsSinceEpoch ...) therefore
// read it as UTC. A date-time given to init keeps its own time zone setting.
//
// Objects live in a std::shared_ptr made by KVXDATETIME. Like kvx_date and
// kvx_time it derives from kvx_abstract006 (the patterns), with no Qt part.
#pragma once

#include "kvx/source/kvx-abstract006.h"
#include "platform/date.h"

#include <QDateTime>
#include <QString>
#include <memory>

class kvx_dateTime : public QDateTime, public kvx_abstract006 {
public:
    // Use KVXDATETIME.
    explicit kvx_dateTime(kvx::ConstructKey key) : kvx_abstract006(key) {}
    ~kvx_dateTime() override = default;

    QString className() const override { return QStringLiteral("KVX_DATETIME"); }
    bool isDerivedFrom(const QString& name) const override;

    // As QDateTime's constructors. No arguments: invalid; a date and a time:
    // wall clock (an invalid time counts as midnight, as Qt takes it).
    kvx_dateTime& init();
    kvx_dateTime& init(const QDate& date, const QTime& time = QTime(0, 0));
    kvx_dateTime& init(const QDate& date, const QTime& time, Qt::TimeSpec zone, int offsetSeconds = 0);
    kvx_dateTime& init(const QDateTime& other);

    // Now: one reading of the program's clock.
    platform::Timestamp KvxCurrentAsQuorvel() const;
    // The date part as "yyyyMMdd"; "" when it is invalid.
    QString KvxDtoS() const;
    // The empty timestamp when the date or time part is invalid.
    platform::Timestamp KvxGetAsQuorvel() const;
    // The empty date when the date part is invalid.
    platform::Date KvxGetDateAsQuorvel() const;
    // The time part as "HH:mm:ss"; "" when it is invalid.
    QString KvxGetTimeAsQuorvel() const;
    // Date part and time part from the timestamp (the empty one: invalid).
    kvx_dateTime& KvxSetAsQuorvel(const platform::Timestamp& ts = platform::Timestamp());
    kvx_dateTime& KvxSetCurrent();
    // Through a kvx_date: the empty date makes the date-time invalid.
    kvx_dateTime& KvxSetDateAsQuorvel(const platform::Date& date);
    // Through a kvx_time, milliseconds 0; text that does not match passes an
    // invalid time, which Qt takes as midnight.
    kvx_dateTime& KvxSetTimeAsQuorvel(const QString& text);
    // Text that does not match "yyyyMMddHHmmsszzz" makes the date-time invalid.
    kvx_dateTime& KvxStoT(const QString& text = QString());
    // "yyyyMMddHHmmsszzz"; "" when the date-time is invalid.
    QString KvxTtoS() const;

private:
    void setWallClock(const QDate& date, const QTime& time);
};

std::shared_ptr<kvx_dateTime> KVXDATETIME();
std::shared_ptr<kvx_dateTime> KVXDATETIME(const QDate& date, const QTime& time = QTime(0, 0));
std::shared_ptr<kvx_dateTime> KVXDATETIME(const QDate& date, const QTime& time, Qt::TimeSpec zone,
                                          int offsetSeconds = 0);
std::shared_ptr<kvx_dateTime> KVXDATETIME(const QDateTime& other);
