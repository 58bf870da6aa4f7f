// What the framework's date, time and date-time values share: the three Qt
// patterns of the family, the conversions between Qt's values and the
// program's own (date value, "HH:mm:ss" text, timestamp value), and the
// forwarding of a message to a held QDate or QTime through a fixed table of
// Qt's methods.
//
// Wall clock: a QDateTime made here carries Qt::UTC as its time zone setting and
// stands for the date and time as written, whatever the local time zone
// (a local QDateTime inside a daylight-saving gap would be invalid).
#pragma once

#include "platform/date.h"
#include "platform/object.h"
#include "platform/value.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>
#include <vector>

namespace kvx {

// The three Qt patterns: 8 digits of a date, a time of day, 17 digits of a
// date-time with milliseconds.
constexpr char kDtoSQtFormat[] = "yyyyMMdd";
constexpr char kTimeQtFormat[] = "HH:mm:ss";
constexpr char kTtoSQtFormat[] = "yyyyMMddHHmmsszzz";

// Through year, month and day: an invalid QDate gives the empty date and the
// empty date an invalid QDate.
platform::Date dateValueOf(const QDate& d);
QDate qDateOf(const platform::Date& d);
// "HH:mm:ss", or "" for an invalid time.
QString timeTextOf(const QTime& t);
// The text read with "HH:mm:ss"; an invalid time when it does not match.
QTime qTimeOf(const QString& text);
// The date and time of day as written; the empty timestamp when either part
// is invalid.
platform::Timestamp timestampOf(const QDate& d, const QTime& t);
// A wall-clock date-time (see above).
QDateTime wallClock(const QDate& d, const QTime& t);
// One reading of the program's clock, as wall clock.
QDateTime wallClockNow();

// Forwarding of a message to a held Qt value. Each entry names one of Qt's
// methods; its call answers the result as a value, or nothing when the
// arguments do not fit the method.
template <class Held>
struct ForwardedMethod {
    const char* name;
    std::function<std::optional<platform::Value>(Held& held, const platform::Array& args)> call;
};

// A method without arguments answering a plain value (a number, a logical).
template <class Held, class Fn>
ForwardedMethod<Held> plainMethod(const char* name, Fn fn) {
    return {name, [fn](Held& held, const platform::Array& args) -> std::optional<platform::Value> {
                if (!args.empty()) return std::nullopt;
                return platform::Value(fn(held));
            }};
}

// toString with no argument, a Qt pattern, or the number of a Qt::DateFormat.
template <class Held>
ForwardedMethod<Held> toStringMethod() {
    return {"toString", [](Held& held, const platform::Array& args) -> std::optional<platform::Value> {
                if (args.empty()) return platform::Value(held.toString());
                if (args.size() != 1) return std::nullopt;
                if (args[0].isText()) return platform::Value(held.toString(args[0].toText()));
                if (!args[0].isNumber()) return std::nullopt;
                return platform::Value(held.toString(static_cast<Qt::DateFormat>(args[0].toInt())));
            }};
}

// Raises, through the installed handler, the error of a message the held
// value does not answer (generic 13, "Invalid class member") or of arguments
// that do not fit its method (generic 1, "Argument error"); subsystem
// `subsystem`, operation `subsystem` + ":" + the name. Answers what the
// handler answered.
platform::Value raiseForwardError(const QString& subsystem, const QString& name, const platform::Array& args,
                                  bool badArguments);

// Sends a message (a leading "_" dropped) to the held value through the
// table; raises the error of a missing method or of arguments that do not
// fit (raiseForwardError) and answers the handler's answer then.
template <class Held>
platform::Value forwardMessage(const std::vector<ForwardedMethod<Held>>& table, Held& held,
                               const QString& subsystem, const QString& name, const platform::Array& args) {
    const QString message = name.startsWith('_') ? name.mid(1) : name;
    for (const auto& method : table) {
        if (message.compare(QLatin1String(method.name), Qt::CaseInsensitive) != 0) continue;
        if (auto answer = method.call(held, args)) return *answer;
        return raiseForwardError(subsystem, message, args, true);
    }
    return raiseForwardError(subsystem, message, args, false);
}

// Reading the arguments of a forwarded call: nothing when the argument does
// not have the kind the method takes.
std::optional<int> intArg(const platform::Array& args, size_t i);
std::optional<qint64> int64Arg(const platform::Array& args, size_t i);
// A date value, a Qt date (kvx::QtValueObject) or a kvx_date.
std::optional<QDate> qDateArg(const platform::Array& args, size_t i);
// A "HH:mm:ss" text, a Qt time (kvx::QtValueObject) or a kvx_time.
std::optional<QTime> qTimeArg(const platform::Array& args, size_t i);


}  // namespace kvx
