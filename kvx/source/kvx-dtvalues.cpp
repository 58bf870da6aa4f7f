/*
 * Converts Qt dates and times to the program's date, "HH:mm:ss" text and timestamp values and
 * back, and reads the arguments of a forwarded call as an int, a 64-bit number, a QDate or a
 * QTime. A read answers nothing when the argument is missing or of the wrong kind, so the
 * forwarding table can report an argument error. The date and time readers try their accepted
 * kinds in a fixed order. raiseForwardError builds the error record that forwardMessage hands to
 * the installed handler.
 */
#include "kvx/source/kvx-dtvalues.h"

#include "kvx/source/kvx-date.h"
#include "kvx/source/kvx-time.h"
#include "kvx/source/kvx-utils.h"
#include "platform/runtime_error.h"

using platform::Array;
using platform::Value;

namespace kvx {

platform::Date dateValueOf(const QDate& d) {
    return d.isValid() ? platform::Date::fromYmd(d.year(), d.month(), d.day()) : platform::Date();
}

QDate qDateOf(const platform::Date& d) { return d.isEmpty() ? QDate() : QDate(d.year(), d.month(), d.day()); }

QString timeTextOf(const QTime& t) { return t.isValid() ? t.toString(QLatin1String(kTimeQtFormat)) : QString(); }

QTime qTimeOf(const QString& text) { return QTime::fromString(text, QLatin1String(kTimeQtFormat)); }

platform::Timestamp timestampOf(const QDate& d, const QTime& t) {
    if (!d.isValid() || !t.isValid()) return platform::Timestamp();
    return platform::Timestamp::fromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime wallClock(const QDate& d, const QTime& t) { return QDateTime(d, t, Qt::UTC); }

QDateTime wallClockNow() {
    const QDateTime now = platform::currentDateTime();
    return wallClock(now.date(), now.time());
}

std::optional<qint64> int64Arg(const Array& args, size_t i) {
    if (i >= args.size() || !args[i].isNumber()) return std::nullopt;
    return args[i].toInt();
}

std::optional<int> intArg(const Array& args, size_t i) {
    const auto v = int64Arg(args, i);
    // Narrows the 64-bit read: 3000000000 is a number but lies past INT_MAX, so it answers nothing
    // rather than a wrapped int.
    if (!v || *v < INT_MIN || *v > INT_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

namespace {
// Matches only a variant whose type is exactly Q; a held QDateTime, for example, is not taken as a
// QDate.
template <class Q>
std::optional<Q> qtArg(const Value& v) {
    if (const auto* q = v.objectAs<QtValueObject>()) {
        if (q->variant().userType() == qMetaTypeId<Q>()) return q->variant().value<Q>();
    }
    return std::nullopt;
}
}  // namespace

std::optional<QDate> qDateArg(const Array& args, size_t i) {
    if (i >= args.size()) return std::nullopt;
    const Value& v = args[i];
    // The program's own date value is tried first, then a kvx_date, then a Qt date held in a
    // QtValueObject.
    if (v.isDate()) return qDateOf(v.toDate());
    if (const auto* d = v.objectAs<kvx_date>()) return d->QDate();
    return qtArg<QDate>(v);
}

std::optional<QTime> qTimeArg(const Array& args, size_t i) {
    if (i >= args.size()) return std::nullopt;
    const Value& v = args[i];
    // Any text counts as a time: one that does not match "HH:mm:ss" gives an invalid QTime inside
    // the answer, not nothing.
    if (v.isText()) return qTimeOf(v.toText());
    if (const auto* t = v.objectAs<kvx_time>()) return t->QTime();
    return qtArg<QTime>(v);
}

Value raiseForwardError(const QString& subsystem, const QString& name, const Array& args, bool badArguments) {
    platform::ErrorRecord e;
    e.severity = 2;
    e.genCode = badArguments ? platform::gencode::kArgument : platform::gencode::kNoMethod;
    e.subSystem = subsystem;
    // Only substitution is offered (retry and default are false), so whatever the handler answers
    // stands in for the call's result.
    e.subCode = -1;
    e.description = badArguments ? QStringLiteral("Argument error") : QStringLiteral("Invalid class member");
    e.operation = subsystem + QLatin1Char(':') + name;
    e.canRetry = false;
    e.canDefault = false;
    e.canSubstitute = true;
    e.args = Value::list(args);
    return platform::callErrorHandler(e);
}

}  // namespace kvx
