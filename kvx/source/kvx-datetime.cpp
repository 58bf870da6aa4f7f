/*
 * Implements kvx_dateTime's conversions between its QDateTime base and the program's timestamp,
 * date value and text forms. Most setters route through setWallClock, which replaces the whole
 * QDateTime with kvx::wallClock of a date and time. Init with a zone, init from another QDateTime
 * and KvxSetCurrent assign directly instead. KvxSetDateAsQuorvel and KvxSetTimeAsQuorvel change
 * one part through a temporary kvx_date or kvx_time and keep the other part of the current value.
 * Each KVXDATETIME function creates the object through kvx::makeValue and then calls the matching
 * init.
 */
#include "kvx/source/kvx-datetime.h"

#include "kvx/source/kvx-date.h"
#include "kvx/source/kvx-dtvalues.h"
#include "kvx/source/kvx-time.h"

bool kvx_dateTime::isDerivedFrom(const QString& name) const {
    // The comparison ignores case, so "kvx_datetime" also matches; any other name is passed to the
    // base.
    return name.compare(QLatin1String("KVX_DATETIME"), Qt::CaseInsensitive) == 0 || kvx_abstract006::isDerivedFrom(name);
}

void kvx_dateTime::setWallClock(const QDate& date, const QTime& time) {
    // Assigning to the QDateTime base replaces date, time and spec together.
    QDateTime::operator=(kvx::wallClock(date, time));
}

kvx_dateTime& kvx_dateTime::init() {
    // The default QDateTime is invalid. UTC is then set, so even an invalid value carries the spec
    // the other setters produce.
    QDateTime::operator=(QDateTime());
    setTimeSpec(Qt::UTC);
    return *this;
}

kvx_dateTime& kvx_dateTime::init(const QDate& date, const QTime& time) {
    setWallClock(date, time);
    return *this;
}

kvx_dateTime& kvx_dateTime::init(const QDate& date, const QTime& time, Qt::TimeSpec zone, int offsetSeconds) {
    QDateTime::operator=(QDateTime(date, time, zone, offsetSeconds));
    return *this;
}

kvx_dateTime& kvx_dateTime::init(const QDateTime& other) {
    QDateTime::operator=(other);
    return *this;
}

platform::Timestamp kvx_dateTime::KvxCurrentAsQuorvel() const {
    const QDateTime now = kvx::wallClockNow();
    return kvx::timestampOf(now.date(), now.time());
}

QString kvx_dateTime::KvxDtoS() const {
    const QDate d = date();
    return d.isValid() ? d.toString(QLatin1String(kvx::kDtoSQtFormat)) : QString();
}

platform::Timestamp kvx_dateTime::KvxGetAsQuorvel() const { return kvx::timestampOf(date(), time()); }

platform::Date kvx_dateTime::KvxGetDateAsQuorvel() const { return kvx::dateValueOf(date()); }

QString kvx_dateTime::KvxGetTimeAsQuorvel() const { return kvx::timeTextOf(time()); }

kvx_dateTime& kvx_dateTime::KvxSetAsQuorvel(const platform::Timestamp& ts) {
    const platform::Date d = ts.date();
    // The time is rebuilt to the millisecond from the timestamp's fields.
    setWallClock(kvx::qDateOf(d), QTime(ts.hour(), ts.minute(), ts.second(), ts.msec()));
    return *this;
}

kvx_dateTime& kvx_dateTime::KvxSetCurrent() {
    QDateTime::operator=(kvx::wallClockNow());
    return *this;
}

kvx_dateTime& kvx_dateTime::KvxSetDateAsQuorvel(const platform::Date& date) {
    const auto held = KVXDATE();
    held->KvxSetAsQuorvel(date);
    // The current time is kept; only the date part is replaced.
    setWallClock(held->QDate(), time());
    return *this;
}

kvx_dateTime& kvx_dateTime::KvxSetTimeAsQuorvel(const QString& text) {
    const auto held = KVXTIME();
    held->KvxSetAsQuorvel(text);  // whole seconds
    // The current date is kept; only the time part is replaced.
    setWallClock(date(), held->QTime());
    return *this;
}

kvx_dateTime& kvx_dateTime::KvxStoT(const QString& text) {
    // Read as two parts: Qt reads the whole pattern as local time, which
    // fails inside a daylight-saving gap.
    const int dateLength = static_cast<int>(sizeof(kvx::kDtoSQtFormat)) - 1;
    // Both lengths come from the format arrays minus their terminating null. A 17-character text
    // sends its first dateLength characters to QDate::fromString and the rest to
    // QTime::fromString.
    const int length = static_cast<int>(sizeof(kvx::kTtoSQtFormat)) - 1;
    QDate d;
    QTime t;
    if (text.size() == length) {
        d = QDate::fromString(text.left(dateLength), QLatin1String(kvx::kDtoSQtFormat));
        // kTtoSQtFormat + dateLength points into the full pattern at its time portion.
        t = QTime::fromString(text.mid(dateLength), QLatin1String(kvx::kTtoSQtFormat + dateLength));
    }
    // A length mismatch leaves both parts default-constructed and invalid, so that case also falls
    // to init().
    if (d.isValid() && t.isValid())
        setWallClock(d, t);
    else
        init();
    return *this;
}

QString kvx_dateTime::KvxTtoS() const {
    // An invalid value answers an empty QString instead of formatting it.
    return isValid() ? toString(QLatin1String(kvx::kTtoSQtFormat)) : QString();
}

std::shared_ptr<kvx_dateTime> KVXDATETIME() {
    auto dt = kvx::makeValue<kvx_dateTime>();
    // init() follows makeValue so a fresh object is invalid and carries UTC.
    dt->init();
    return dt;
}

std::shared_ptr<kvx_dateTime> KVXDATETIME(const QDate& date, const QTime& time) {
    auto dt = kvx::makeValue<kvx_dateTime>();
    dt->init(date, time);
    return dt;
}

std::shared_ptr<kvx_dateTime> KVXDATETIME(const QDate& date, const QTime& time, Qt::TimeSpec zone,
                                          int offsetSeconds) {
    auto dt = kvx::makeValue<kvx_dateTime>();
    dt->init(date, time, zone, offsetSeconds);
    return dt;
}

std::shared_ptr<kvx_dateTime> KVXDATETIME(const QDateTime& other) {
    auto dt = kvx::makeValue<kvx_dateTime>();
    dt->init(other);
    return dt;
}
