// The program's own calendar date and timestamp values. The empty date is a
// valid value meaning "no date"; it sorts before every real date. Dates are
// kept as a Julian day number so that day arithmetic is plain addition.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

namespace platform {

class Date {
public:
    Date() = default;  // the empty date
    // An impossible year, month or day gives the empty date.
    static Date fromYmd(int year, int month, int day);
    static Date fromQDate(const QDate& d);
    static Date fromJulian(int64_t jd);
    // "YYYYMMDD"; blanks or anything invalid give the empty date.
    static Date fromDtos(const QString& text);
    // Text in the run-time date format ("dd/mm/yyyy" ...); two-digit years
    // follow the epoch setting. Anything unreadable gives the empty date.
    static Date fromText(const QString& text);
    static Date fromText(const QString& text, const QString& format, int epoch);
    static Date today();

    bool isEmpty() const { return m_jd == 0; }
    int64_t julianDay() const { return m_jd; }
    int year() const;
    int month() const;
    int day() const;
    // Day of week 1 (Sunday) .. 7, 0 for the empty date.
    int dayOfWeek() const;
    QDate toQDate() const;  // invalid for the empty date

    // Day arithmetic; the empty date stays empty.
    Date addDays(int64_t days) const;
    int64_t daysTo(const Date& other) const { return other.m_jd - m_jd; }

    // "YYYYMMDD", or eight blanks for the empty date (index keys).
    QString dtos() const;
    // Eight digits, "00000000" for the empty date (literal and log forms).
    QString digits() const;
    // In the run-time date format; blanks in place of digits when empty.
    QString toText() const;
    QString toText(const QString& format) const;

    bool operator==(const Date& o) const { return m_jd == o.m_jd; }
    bool operator!=(const Date& o) const { return m_jd != o.m_jd; }
    bool operator<(const Date& o) const { return m_jd < o.m_jd; }
    bool operator<=(const Date& o) const { return m_jd <= o.m_jd; }
    bool operator>(const Date& o) const { return m_jd > o.m_jd; }

private:
    int64_t m_jd = 0;
};

// A date and a time of day to the millisecond.
class Timestamp {
public:
    Timestamp() = default;  // the empty timestamp
    static Timestamp fromParts(int year, int month, int day, int hour, int minute, int second, int msec);
    static Timestamp fromQDateTime(const QDateTime& dt);
    // "yyyyMMddHHmmsszzz" (17 digits); anything else gives the empty timestamp.
    static Timestamp fromDigits(const QString& text);
    static Timestamp now();

    bool isEmpty() const { return m_date.isEmpty() && m_msec == 0; }
    Date date() const { return m_date; }
    int msecOfDay() const { return m_msec; }
    int hour() const { return m_msec / 3600000; }
    int minute() const { return m_msec / 60000 % 60; }
    int second() const { return m_msec / 1000 % 60; }
    int msec() const { return m_msec % 1000; }
    QDateTime toQDateTime() const;
    Timestamp addMsecs(int64_t ms) const;

    // 17 digits "yyyyMMddHHmmsszzz"; zeros for the empty timestamp.
    QString digits() const;

    bool operator==(const Timestamp& o) const { return m_date == o.m_date && m_msec == o.m_msec; }
    bool operator!=(const Timestamp& o) const { return !(*this == o); }
    bool operator<(const Timestamp& o) const {
        return m_date < o.m_date || (m_date == o.m_date && m_msec < o.m_msec);
    }

private:
    Date m_date;
    int m_msec = 0;
};

// The one clock of the program ("today", "now"). Tests may replace it; an
// empty function restores the system clock.
void setClock(std::function<QDateTime()> clock);
QDateTime currentDateTime();

}  // namespace platform
