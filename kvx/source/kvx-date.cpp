/*
 * Backs the date object. It keeps one QDate, converts it to and from the program's date value and
 * the text format kvx::kDtoSQtFormat, and reads today from kvx::wallClockNow. A message the class
 * does not declare goes through member, which tries the base's operations first and then forwards
 * to qDateMethods, a table of named handlers over the held QDate. Each handler checks its own
 * argument count and types and answers nullopt when they do not fit.
 */
#include "kvx/source/kvx-date.h"

#include "kvx/source/kvx-dtvalues.h"
#include "kvx/source/kvx-utils.h"

#include <vector>

using platform::Array;
using platform::Value;

namespace {

using Method = kvx::ForwardedMethod<QDate>;
using Answer = std::optional<Value>;

Value dateResult(const QDate& d) { return kvx::qtValue(QVariant(d)); }

// A method without arguments answering a plain value.
// addDays, addMonths, addYears: one whole number, a new date.
template <class Fn>
Method adder(const char* name, Fn fn) {
    // Exactly one argument accepted by int64Arg is required. For example, addDays with 3 answers a
    // new date three days later, and the held date is unchanged because fn takes it by const
    // reference.
    return {name, [fn](QDate& d, const Array& args) -> Answer {
                const auto n = kvx::int64Arg(args, 0);
                if (args.size() != 1 || !n) return std::nullopt;
                return dateResult(fn(d, *n));
            }};
}

// Qt's QDate methods a kvx_date answers. Qt's reading of the system clock
// and its statics stay out: "today" comes from the program's clock.
const std::vector<Method>& qDateMethods() {
    // The function-local static builds the table once, on first use, and C++ makes that
    // initialization thread-safe.
    static const std::vector<Method> table = {
        adder("addDays", [](const QDate& d, qint64 n) { return d.addDays(n); }),
        adder("addMonths", [](const QDate& d, qint64 n) { return d.addMonths(static_cast<int>(n)); }),
        adder("addYears", [](const QDate& d, qint64 n) { return d.addYears(static_cast<int>(n)); }),
        kvx::plainMethod<QDate>("day", [](const QDate& d) { return d.day(); }),
        kvx::plainMethod<QDate>("dayOfWeek", [](const QDate& d) { return d.dayOfWeek(); }),
        kvx::plainMethod<QDate>("dayOfYear", [](const QDate& d) { return d.dayOfYear(); }),
        kvx::plainMethod<QDate>("daysInMonth", [](const QDate& d) { return d.daysInMonth(); }),
        kvx::plainMethod<QDate>("daysInYear", [](const QDate& d) { return d.daysInYear(); }),
        {"daysTo",
         [](QDate& d, const Array& args) -> Answer {
             const auto other = kvx::qDateArg(args, 0);
             if (args.size() != 1 || !other) return std::nullopt;
             // The count is negative when the argument lies before the held date, and it is
             // widened to long long for the value.
             return Value(static_cast<long long>(d.daysTo(*other)));
         }},
        kvx::plainMethod<QDate>("isNull", [](const QDate& d) { return d.isNull(); }),
        kvx::plainMethod<QDate>("isValid", [](const QDate& d) { return d.isValid(); }),
        kvx::plainMethod<QDate>("month", [](const QDate& d) { return d.month(); }),
        {"setDate",
         [](QDate& d, const Array& args) -> Answer {
             const auto y = kvx::intArg(args, 0), m = kvx::intArg(args, 1), day = kvx::intArg(args, 2);
             if (args.size() != 3 || !y || !m || !day) return std::nullopt;
             // Unlike the adders, setDate changes the held date and answers Qt's success flag.
             // Invalid parts such as month 13 make the answer false and leave the date invalid.
             return Value(d.setDate(*y, *m, *day));
         }},
        kvx::plainMethod<QDate>("toJulianDay", [](const QDate& d) { return static_cast<long long>(d.toJulianDay()); }),
        kvx::toStringMethod<QDate>(),
        kvx::plainMethod<QDate>("weekNumber", [](const QDate& d) { return d.weekNumber(); }),
        kvx::plainMethod<QDate>("year", [](const QDate& d) { return d.year(); }),
    };
    return table;
}

}  // namespace

bool kvx_date::isDerivedFrom(const QString& name) const {
    // The name match ignores case, so "kvx_date" is accepted, and any other name is asked of the
    // base.
    return name.compare(QLatin1String("KVX_DATE"), Qt::CaseInsensitive) == 0 || kvx_abstract006::isDerivedFrom(name);
}

kvx_date& kvx_date::init() {
    // A default QDate is null and invalid.
    oQtObject = ::QDate();
    return *this;
}

kvx_date& kvx_date::init(int year, int month, int day) {
    // Out-of-range parts, such as month 13, give an invalid QDate rather than an error.
    oQtObject = ::QDate(year, month, day);
    return *this;
}

platform::Date kvx_date::KvxCurrentAsQuorvel() const { return kvx::dateValueOf(kvx::wallClockNow().date()); }

QString kvx_date::KvxDtoS() const {
    return oQtObject.isValid() ? oQtObject.toString(QLatin1String(kvx::kDtoSQtFormat)) : QString();
}

platform::Date kvx_date::KvxGetAsQuorvel() const { return kvx::dateValueOf(oQtObject); }

kvx_date& kvx_date::KvxSetAsQuorvel(const platform::Date& date) {
    oQtObject = kvx::qDateOf(date);
    return *this;
}

kvx_date& kvx_date::KvxSetCurrent() {
    oQtObject = kvx::wallClockNow().date();
    return *this;
}

kvx_date& kvx_date::KvxStoD(const QString& text) {
    // fromString answers an invalid date when the text does not match the format, and that date
    // replaces whatever was held.
    oQtObject = ::QDate::fromString(text, QLatin1String(kvx::kDtoSQtFormat));
    return *this;
}

Value kvx_date::member(const QString& name, const Array& args) {
    Value answer;
    // The base gets first claim on the name, so a table entry cannot shadow one of its operations.
    if (kvxBaseMember(name, &answer)) return answer;
    return kvx::forwardMessage(qDateMethods(), oQtObject, QStringLiteral("xxx_date"), name, args);
}

std::shared_ptr<kvx_date> KVXDATE() {
    auto d = kvx::makeValue<kvx_date>();
    d->init();
    return d;
}

std::shared_ptr<kvx_date> KVXDATE(int year, int month, int day) {
    auto d = kvx::makeValue<kvx_date>();
    d->init(year, month, day);
    return d;
}
