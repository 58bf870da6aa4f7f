/*
 * Implements three spin-box editors over Qt's date, date-time and time editors that read and write
 * the program's Value forms. Each setter funnels its input through a few shared helpers.
 * setEditorDate and setEditorDateTime drop any date that editorTakesDate refuses, so the editor
 * keeps what it shows. heldQt and heldDateTime unwrap Qt values carried in a Value. Each
 * __kvxConnect first runs the base class's bindings and then binds Qt's change signals to
 * handlers. Those handlers forward the new value, wrapped as a Qt value, to the matching callback.
 * The KVX* functions at the end create each editor through kvx::construct.
 */
#include "kvx/source/kvx-dateedit.h"

#include "kvx/source/kvx-datetime.h"
#include "kvx/source/kvx-utils.h"

#include <QCalendarWidget>
#include <optional>

using platform::Value;

namespace kvx {

QDate editorMinimumDate() { return QDate(100, 1, 1); }
QDate editorMaximumDate() { return QDate(9999, 12, 31); }

// An invalid QDate fails first. A valid date must then lie inside the bounds: 31 December 99 is
// valid but below the minimum, so it is refused, while 1 January 100 is taken.
bool editorTakesDate(const QDate& date) {
    return date.isValid() && date >= editorMinimumDate() && date <= editorMaximumDate();
}

}  // namespace kvx

namespace {

// The Qt value a kvx::QtValueObject holds, when it is a Q.
template <class Q>
std::optional<Q> heldQt(const Value& v) {
    // objectAs yields null when the Value holds no kvx::QtValueObject. The exact userType check
    // keeps value<Q>() from attempting a conversion, so a held variant of another type answers
    // nullopt instead of a converted value.
    if (const auto* q = v.objectAs<kvx::QtValueObject>()) {
        if (q->variant().userType() == qMetaTypeId<Q>()) return q->variant().value<Q>();
    }
    return std::nullopt;
}

// A QDateTime: a Qt one or a kvx_dateTime (which is one).
std::optional<QDateTime> heldDateTime(const Value& v) {
    // A kvx_dateTime is tried first because it is itself a QDateTime; the copy keeps only its
    // QDateTime part.
    if (const auto* dt = v.objectAs<kvx_dateTime>()) return QDateTime(*dt);
    return heldQt<QDateTime>(v);
}

// Called from the date editor's constructor, so dates from the year 100 onward are taken as given
// instead of being clamped to Qt's default minimum.
void takeWidestRange(QDateTimeEdit* edit) { edit->setDateRange(kvx::editorMinimumDate(), kvx::editorMaximumDate()); }

void setEditorDate(QDateTimeEdit* edit, const QDate& date) {
    // A refused date leaves the editor unchanged and so emits no dateChanged; callers that read
    // date() afterwards get the date already shown.
    if (kvx::editorTakesDate(date)) edit->setDate(date);
}

// As written: the date-time editor holds wall-clock time.
void setEditorDateTime(QDateTimeEdit* edit, const QDate& date, const QTime& time) {
    // Both parts must pass before anything is set. The pair is rebuilt through kvx::wallClock,
    // matching the UTC spec the date-time editor's constructor sets.
    if (kvx::editorTakesDate(date) && time.isValid()) edit->setDateTime(kvx::wallClock(date, time));
}

// A null calendar only queries. The answer is whatever Qt holds afterwards, so a calendar Qt
// refuses shows up as the previous widget being answered.
QCalendarWidget* setEditorCalendar(QDateTimeEdit* edit, QCalendarWidget* calendar) {
    if (calendar) edit->setCalendarWidget(calendar);
    return edit->calendarWidget();
}

}  // namespace

// ---------------------------------------------------------------- date

kvx_dateEdit::kvx_dateEdit(kvx::ConstructKey key, QWidget* parent) : QDateEdit(parent), kvx_abstract006(key) {
    // The range is widened before any date reaches the editor, so an early date set later is not
    // clamped.
    takeWidestRange(this);
}

QDate kvx_dateEdit::KvxDate(const Value& v) {
    // Delegating to the value protocol lets this overload take both a native date value and a
    // wrapped Qt date. The answer is read back from the editor, which shows whether the date was
    // taken.
    __kvxValueSet(v);
    return date();
}

QDate kvx_dateEdit::KvxDate(const QDate& d) {
    setEditorDate(this, d);
    return date();
}

QCalendarWidget* kvx_dateEdit::KvxQcalendar() const { return calendarWidget(); }

QCalendarWidget* kvx_dateEdit::KvxQcalendar(QCalendarWidget* calendar) { return setEditorCalendar(this, calendar); }

// Today's date comes from kvx::wallClockNow, the clock the other editors use. It still passes the
// range check.
void kvx_dateEdit::KvxSetCurrent() { setEditorDate(this, kvx::wallClockNow().date()); }

// The && chain short-circuits: editingFinished is not bound when the base bindings or the
// dateChanged binding fail, and the call then answers false.
bool kvx_dateEdit::__kvxConnect() {
    if (!kvx_abstract006::__kvxConnect()) return false;
    kvx::Binder& b = kvxBinder();
    return b.bindSignal(&QDateTimeEdit::dateChanged, [this](const QDate& d) { __kvx_QdateChanged(d); }) &&
           bKvxEditingFinished.bind(&QAbstractSpinBox::editingFinished);
}

Value kvx_dateEdit::__kvxValueGet() {
    // The date travels as text in cKvxDtoS_QtFormat and is parsed by platform::Date::fromDtos. An
    // invalid date passes an empty QString instead of formatted text.
    return Value(platform::Date::fromDtos(date().isValid() ? date().toString(cKvxDtoS_QtFormat) : QString()));
}

// A native date value is tried before a wrapped Qt date, and both share setEditorDate's range
// check. Every path answers an empty Value.
Value kvx_dateEdit::__kvxValueSet(const Value& v) {
    if (v.isDate())
        setEditorDate(this, kvx::qDateOf(v.toDate()));
    else if (const auto d = heldQt<QDate>(v))
        setEditorDate(this, *d);
    return Value();
}

// The date is wrapped with kvx::qtValue, so the callback receives a kvx::QtValueObject, the form
// heldQt reads back.
void kvx_dateEdit::__kvx_QdateChanged(const QDate& d) { bKvxDateChanged.call({kvx::qtValue(QVariant(d))}); }

// ---------------------------------------------------------------- date and time

kvx_dateTimeEdit::kvx_dateTimeEdit(kvx::ConstructKey key, QWidget* parent)
    : QDateTimeEdit(parent), kvx_abstract006(key) {
    // UTC is set before the range and the start value, so both are built in the same spec the
    // editor then holds.
    setTimeSpec(Qt::UTC);
    // The range ends at the last millisecond of 31 December 9999, so the maximum date keeps its
    // whole day.
    setDateTimeRange(kvx::wallClock(kvx::editorMinimumDate(), QTime(0, 0)),
                     kvx::wallClock(kvx::editorMaximumDate(), QTime(23, 59, 59, 999)));
    setDateTime(kvx::wallClock(QDate(2000, 1, 1), QTime(0, 0)));
}

platform::Date kvx_dateTimeEdit::KvxQvlDate() const { return kvx::dateValueOf(date()); }

QString kvx_dateTimeEdit::KvxQvlTime() const { return kvx::timeTextOf(time()); }

QDate kvx_dateTimeEdit::KvxDate(const Value& v) {
    // Unlike kvx_dateEdit::KvxDate, only a wrapped Qt date is read. A native date value falls
    // through, and the current date is answered.
    if (const auto d = heldQt<QDate>(v)) setEditorDate(this, *d);
    return date();
}

QDate kvx_dateTimeEdit::KvxDate(const QDate& d) {
    setEditorDate(this, d);
    return date();
}

QDateTime kvx_dateTimeEdit::KvxDateTime(const Value& v) {
    // Only the held value's date and time are used, rebuilt as wall clock. A QDateTime in another
    // zone is therefore shown with its own figures, not converted.
    if (const auto dt = heldDateTime(v)) setEditorDateTime(this, dt->date(), dt->time());
    return dateTime();
}

QDateTime kvx_dateTimeEdit::KvxDateTime(const QDateTime& dt) {
    setEditorDateTime(this, dt.date(), dt.time());
    return dateTime();
}

QCalendarWidget* kvx_dateTimeEdit::KvxQcalendar() const { return calendarWidget(); }

QCalendarWidget* kvx_dateTimeEdit::KvxQcalendar(QCalendarWidget* calendar) { return setEditorCalendar(this, calendar); }

void kvx_dateTimeEdit::KvxSetCurrent() {
    const QDateTime now = kvx::wallClockNow();
    setEditorDateTime(this, now.date(), now.time());
}

QTime kvx_dateTimeEdit::KvxTime(const Value& v) {
    // No range or validity check is made here, unlike the date setters.
    if (const auto t = heldQt<QTime>(v)) setTime(*t);
    return time();
}

QTime kvx_dateTimeEdit::KvxTime(const QTime& t) {
    setTime(t);
    return time();
}

// Formats the editor's full date-time, to the millisecond, with cKvxTtos_QtFormat.
QString kvx_dateTimeEdit::KvxTtoS() const { return dateTime().toString(cKvxTtos_QtFormat); }

// The three signals are bound in turn. The first failing bind stops the rest, and the call answers
// false.
bool kvx_dateTimeEdit::__kvxConnect() {
    if (!kvx_abstract006::__kvxConnect()) return false;
    kvx::Binder& b = kvxBinder();
    return b.bindSignal(&QDateTimeEdit::dateChanged, [this](const QDate& d) { __kvx_QdateChanged(d); }) &&
           b.bindSignal(&QDateTimeEdit::dateTimeChanged, [this](const QDateTime& dt) { __kvx_QdateTimeChanged(dt); }) &&
           b.bindSignal(&QDateTimeEdit::timeChanged, [this](const QTime& t) { __kvx_QtimeChanged(t); });
}

// Date and time are passed separately to kvx::timestampOf, so the timestamp carries the editor's
// figures to the millisecond.
Value kvx_dateTimeEdit::__kvxValueGet() { return Value(kvx::timestampOf(date(), time())); }

Value kvx_dateTimeEdit::__kvxValueSet(const Value& v) {
    // Three forms are tried in order: a timestamp value, then text, then a held QDateTime. An
    // empty timestamp is ignored rather than emptying the editor.
    if (v.isTimestamp()) {
        const platform::Timestamp ts = v.toTimestamp();
        if (!ts.isEmpty())
            setEditorDateTime(this, kvx::qDateOf(ts.date()), QTime(ts.hour(), ts.minute(), ts.second(), ts.msec()));
    } else if (v.isText()) {
        // The text is parsed by a temporary kvx_dateTime, which KvxStoT leaves invalid on a
        // mismatch. For example, "20000101120000000" splits into date 20000101 and time 120000000,
        // giving noon on 1 January 2000.
        const auto read = KVXDATETIME();
        read->KvxStoT(v.toText());
        if (read->isValid()) setEditorDateTime(this, read->date(), read->time());
    } else if (const auto dt = heldDateTime(v)) {
        setEditorDateTime(this, dt->date(), dt->time());
    }
    return Value();
}

void kvx_dateTimeEdit::__kvx_QdateChanged(const QDate& d) { bKvxDateChanged.call({kvx::qtValue(QVariant(d))}); }

void kvx_dateTimeEdit::__kvx_QdateTimeChanged(const QDateTime& dt) {
    bKvxDateTimeChanged.call({kvx::qtValue(QVariant(dt))});
}

void kvx_dateTimeEdit::__kvx_QtimeChanged(const QTime& t) { bKvxTimeChanged.call({kvx::qtValue(QVariant(t))}); }

// ---------------------------------------------------------------- time

kvx_timeEdit::kvx_timeEdit(kvx::ConstructKey key, QWidget* parent) : QTimeEdit(parent), kvx_abstract006(key) {}

// Only the time of day is taken from kvx::wallClockNow; the date part is discarded.
void kvx_timeEdit::KvxSetCurrent() { setTime(kvx::wallClockNow().time()); }

bool kvx_timeEdit::KvxSetTimeAsSecs(const Value& seconds) {
    if (!seconds.isNumber()) return false;
    const double n = seconds.toDouble();
    // The negated test also rejects NaN, because every comparison with NaN is false. The exclusive
    // upper bound keeps the hour at 23 or below.
    if (!(n >= 0 && n < 86400)) return false;
    // The cast truncates toward zero, which for a non-negative n is the floor, so 59.9 gives 59.
    const int whole = static_cast<int>(n);  // a fraction is dropped
    // For example, 3725 gives h = 1, then m = (3725 - 3600) / 60 = 2, then seconds 3725 - 3600 -
    // 120 = 5, so the time is 01:02:05.
    const int h = whole / 3600;
    const int m = (whole - h * 3600) / 60;
    setTime(QTime(h, m, whole - h * 3600 - m * 60));
    return true;
}

QTime kvx_timeEdit::KvxTime(const Value& v) {
    // Routed through __kvxValueSet, so both text and a wrapped Qt time are accepted.
    __kvxValueSet(v);
    return time();
}

QTime kvx_timeEdit::KvxTime(const QTime& t) {
    setTime(t);
    return time();
}

int kvx_timeEdit::KvxTimeToSecs() const {
    const QTime t = time();
    // For example, 01:02:05.900 gives 3600 + 120 + 5 = 3725. The milliseconds are dropped, so
    // KvxSetTimeAsSecs(3725) sets the same whole-second time.
    return t.hour() * 3600 + t.minute() * 60 + t.second();
}

bool kvx_timeEdit::__kvxConnect() {
    // timeChanged is bound only when the base bindings succeed.
    return kvx_abstract006::__kvxConnect() &&
           kvxBinder().bindSignal(&QDateTimeEdit::timeChanged, [this](const QTime& t) { __kvx_QtimeChanged(t); });
}

Value kvx_timeEdit::__kvxValueGet() { return Value(kvx::timeTextOf(time())); }

Value kvx_timeEdit::__kvxValueSet(const Value& v) {
    if (v.isText())
        setTime(kvx::qTimeOf(v.toText()));  // Qt ignores an invalid time
    else if (const auto t = heldQt<QTime>(v))
        setTime(*t);
    return Value();
}

void kvx_timeEdit::__kvx_QtimeChanged(const QTime& t) { bKvxTimeChanged.call({kvx::qtValue(QVariant(t))}); }

// ---------------------------------------------------------------- constructor functions

kvx_dateEdit* KVXDATEEDIT(const Value& name, const kvx::ParentArg& parent) {
    // kvx::construct supplies the ConstructKey that each editor's constructor requires.
    return kvx::construct<kvx_dateEdit>(name, parent);
}

kvx_dateTimeEdit* KVXDATETIMEEDIT(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_dateTimeEdit>(name, parent);
}

kvx_timeEdit* KVXTIMEEDIT(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_timeEdit>(name, parent);
}
