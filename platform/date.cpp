/*
 * Implements the calendar values on QDate's Julian day numbers, together with the single clock
 * that tests can replace. The parsers share readNumber, whose failure flag is only ever cleared,
 * so one bad field fails the whole parse once all fields are read. Dates are built through fromYmd
 * and fromJulian, which keep years 1..9999 and a positive day number, so a Julian day of 0 is left
 * for the empty date. today() and now() read the test clock when one is set; otherwise today()
 * uses a system date cached per thread.
 */
#include "platform/date.h"

#include "platform/settings.h"

#include <algorithm>

namespace platform {

namespace {
std::function<QDateTime()>& clockFn() {
    // Empty until setClock stores a function; while it is empty, currentDateTime and today use the
    // system clock.
    static std::function<QDateTime()> fn;
    return fn;
}

// Reads len characters at pos, trims blanks and reads the rest as a non-negative decimal number.
// On failure it sets *ok false and returns 0, but it never sets *ok true, so callers start with ok
// true and check it once after several reads. Example: " 7" reads 7, while "7a" and "  " fail.
int readNumber(const QString& text, int pos, int len, bool* ok) {
    if (pos < 0 || pos + len > text.size()) {
        *ok = false;
        return 0;
    }
    const QString part = text.mid(pos, len).trimmed();
    int v = 0;
    if (part.isEmpty()) {
        *ok = false;
        return 0;
    }
    for (QChar c : part) {
        if (c < '0' || c > '9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}
}  // namespace

void setClock(std::function<QDateTime()> clock) { clockFn() = std::move(clock); }

QDateTime currentDateTime() { return clockFn() ? clockFn()() : QDateTime::currentDateTime(); }

Date Date::fromYmd(int year, int month, int day) {
    const QDate d(year, month, day);
    if (!d.isValid() || year < 1 || year > 9999) return Date();
    return fromJulian(d.toJulianDay());
}

Date Date::fromQDate(const QDate& d) { return d.isValid() ? fromYmd(d.year(), d.month(), d.day()) : Date(); }

Date Date::fromJulian(int64_t jd) {
    Date d;
    const QDate q = QDate::fromJulianDay(jd);
    if (jd > 0 && q.isValid() && q.year() >= 1 && q.year() <= 9999) d.m_jd = jd;
    return d;
}

Date Date::fromDtos(const QString& text) {
    if (text.size() != 8) return Date();
    bool ok = true;
    const int y = readNumber(text, 0, 4, &ok);
    const int m = readNumber(text, 4, 2, &ok);
    const int d = readNumber(text, 6, 2, &ok);
    // readNumber trims, so a year field of "  24" would read as 24. This check demands four
    // non-blank year characters and rejects it.
    if (!ok || text.mid(0, 4).trimmed().size() != 4) return Date();
    return fromYmd(y, m, d);
}

Date Date::fromText(const QString& text) {
    const RuntimeSettings& s = settings();
    return fromText(text, s.dateFormat, s.epoch);
}

Date Date::fromText(const QString& text, const QString& format, int epoch) {
    const QString f = format.toLower();
    // The positions of dd, mm and yy in the lower-cased format are used as offsets into text, so
    // the text must be laid out exactly like the format. Separators are never checked.
    const int dp = f.indexOf("dd"), mp = f.indexOf("mm"), yp = f.indexOf("yy");
    if (dp < 0 || mp < 0 || yp < 0) return Date();
    const int ylen = f.mid(yp).startsWith("yyyy") ? 4 : 2;
    bool ok = true;
    const int d = readNumber(text, dp, 2, &ok);
    const int m = readNumber(text, mp, 2, &ok);
    int y = readNumber(text, yp, ylen, &ok);
    if (!ok) return Date();
    // Two-digit years land in the hundred years that start at epoch. Example with epoch 1950: "60"
    // gives 1900 + 60 = 1960, while "25" gives 1925, which is below 1950, so it becomes 2025.
    if (ylen == 2) {
        const int century = epoch / 100 * 100;
        y += century;
        if (y < epoch) y += 100;
    }
    return fromYmd(y, m, d);
}

namespace {
// The system's date, worked out again only past the next local midnight, a
// minute after the last time (a change of time zone is seen) or when the
// clock went back: the time-zone file is not read at every call.
QDate systemToday() {
    // The cache is per thread, so it needs no lock, and it is valid only while now lies in [from,
    // until). Example: a first call at 23:59:30 sets until to local midnight, 30 s later, instead
    // of a full minute on.
    thread_local QDate day;
    thread_local qint64 from = 0, until = 0;  // ms since the epoch
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (day.isValid() && now >= from && now < until) return day;
    day = QDateTime::fromMSecsSinceEpoch(now).date();
    const qint64 midnight = QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    from = now;
    until = std::min(midnight, now + 60000);
    return day;
}
}  // namespace

Date Date::today() { return fromQDate(clockFn() ? clockFn()().date() : systemToday()); }

int Date::year() const { return isEmpty() ? 0 : QDate::fromJulianDay(m_jd).year(); }
int Date::month() const { return isEmpty() ? 0 : QDate::fromJulianDay(m_jd).month(); }
int Date::day() const { return isEmpty() ? 0 : QDate::fromJulianDay(m_jd).day(); }

int Date::dayOfWeek() const {
    if (isEmpty()) return 0;
    // Example: Sunday gives 7 % 7 + 1 = 1, Monday gives 2, and Saturday gives 6 % 7 + 1 = 7.
    return QDate::fromJulianDay(m_jd).dayOfWeek() % 7 + 1;  // Qt: Monday 1 .. Sunday 7
}

QDate Date::toQDate() const { return isEmpty() ? QDate() : QDate::fromJulianDay(m_jd); }

Date Date::addDays(int64_t days) const { return isEmpty() ? Date() : fromJulian(m_jd + days); }

QString Date::dtos() const { return isEmpty() ? QString(8, ' ') : digits(); }

QString Date::digits() const {
    if (isEmpty()) return QStringLiteral("00000000");
    const QDate q = toQDate();
    return QString("%1%2%3")
        .arg(q.year(), 4, 10, QChar('0'))
        .arg(q.month(), 2, 10, QChar('0'))
        .arg(q.day(), 2, 10, QChar('0'));
}

QString Date::toText() const { return toText(settings().dateFormat); }

QString Date::toText(const QString& format) const {
    QString out = format;
    const QString lower = format.toLower();
    // Replaces each token at the position it has in the lower-cased format. Each replacement is
    // exactly as long as its token: days and months have two digits, yyyy holds years up to 9999
    // in four, and yy takes the year modulo 100. Later positions therefore stay valid.
    auto put = [&](const QString& token, int value) {
        const int p = lower.indexOf(token);
        if (p < 0) return;
        const QString v = isEmpty() ? QString(token.size(), ' ')
                                    : QString("%1").arg(value % (token.size() == 2 && token == "yy" ? 100 : 100000),
                                                        token.size(), 10, QChar('0'));
        out.replace(p, token.size(), v);
    };
    const QDate q = toQDate();
    put("dd", q.day());
    put("mm", q.month());
    // yyyy is checked first because indexOf("yy") also matches inside it, and then only two of its
    // characters would be replaced.
    if (lower.contains("yyyy"))
        put("yyyy", q.year());
    else
        put("yy", q.year());
    return out;
}

Timestamp Timestamp::fromParts(int year, int month, int day, int hour, int minute, int second, int msec) {
    Timestamp t;
    const Date d = Date::fromYmd(year, month, day);
    if (d.isEmpty() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return t;
    t.m_date = d;
    // Milliseconds since midnight. Example: 13:05:07.250 gives ((13*60+5)*60+7)*1000+250 =
    // 47107250.
    t.m_msec = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    return t;
}

Timestamp Timestamp::fromQDateTime(const QDateTime& dt) {
    if (!dt.isValid()) return Timestamp();
    const QTime tm = dt.time();
    const QDate d = dt.date();
    return fromParts(d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second(), tm.msec());
}

Timestamp Timestamp::fromDigits(const QString& text) {
    if (text.size() != 17) return Timestamp();
    bool ok = true;
    int v[7];
    const int pos[7] = {0, 4, 6, 8, 10, 12, 14}, len[7] = {4, 2, 2, 2, 2, 2, 3};
    for (int i = 0; i < 7; ++i) v[i] = readNumber(text, pos[i], len[i], &ok);
    // readNumber trims each field, so blanks inside a field pass; the trimmed length rejects
    // blanks at either end of the whole text.
    if (!ok || text.trimmed().size() != 17) return Timestamp();
    return fromParts(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}

Timestamp Timestamp::now() { return fromQDateTime(currentDateTime()); }

QDateTime Timestamp::toQDateTime() const {
    if (isEmpty()) return QDateTime();
    return QDateTime(m_date.toQDate(), QTime(hour(), minute(), second(), msec()));
}

Timestamp Timestamp::addMsecs(int64_t ms) const {
    if (m_date.isEmpty()) return *this;
    // Counts milliseconds from Julian day 0 and then splits the total back into a day and a time
    // of day. Example: 23:59:59.500 plus 1000 ms crosses into the next Julian day with 500 ms.
    int64_t total = m_date.julianDay() * 86400000LL + m_msec + ms;
    Timestamp t;
    t.m_date = Date::fromJulian(total / 86400000LL);
    t.m_msec = static_cast<int>(total % 86400000LL);
    return t;
}

QString Timestamp::digits() const {
    return m_date.digits() + QString("%1%2%3%4")
                                 .arg(hour(), 2, 10, QChar('0'))
                                 .arg(minute(), 2, 10, QChar('0'))
                                 .arg(second(), 2, 10, QChar('0'))
                                 .arg(msec(), 3, 10, QChar('0'));
}

}  // namespace platform
