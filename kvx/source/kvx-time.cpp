/*
 * Wraps one QTime, converting it to and from "HH:mm:ss" text through kvx helpers. member() tries
 * the base's operations first, then forwards to a fixed table of lambdas over the held time. Each
 * entry checks its argument count and kinds and answers nullopt when they do not fit, leaving
 * forwardMessage to deal with the message. KVXTIME makes the shared object, then runs the matching
 * init.
 */
#include "kvx/source/kvx-time.h"

#include "kvx/source/kvx-dtvalues.h"
#include "kvx/source/kvx-utils.h"

#include <vector>

using platform::Array;
using platform::Value;

namespace {

using TimeMethod = kvx::ForwardedMethod<QTime>;
using TimeAnswer = std::optional<Value>;

// msecsTo, secsTo: the distance to another time.
template <class Fn>
TimeMethod timeDistance(const char* name, Fn fn) {
    // Exactly one argument that reads as a time is needed; for example, 10:00:00 secsTo 10:01:30
    // answers 90.
    return {name, [fn](QTime& t, const Array& args) -> TimeAnswer {
                const auto other = kvx::qTimeArg(args, 0);
                if (args.size() != 1 || !other) return std::nullopt;
                return Value(fn(t, *other));
            }};
}

// addMSecs, addSecs: one whole number, a new time.
template <class Fn>
TimeMethod timeAdder(const char* name, Fn fn) {
    // QTime's add methods wrap around midnight, so 23:59:30 addSecs 60 answers 00:00:30; the new
    // time goes out as a framework value through QVariant.
    return {name, [fn](QTime& t, const Array& args) -> TimeAnswer {
                const auto n = kvx::intArg(args, 0);
                if (args.size() != 1 || !n) return std::nullopt;
                return kvx::qtValue(QVariant(fn(t, *n)));
            }};
}

// Qt's QTime methods a kvx_time answers. Qt's readings of the system clock
// (start, restart, elapsed, currentTime) stay out: "now" comes from the
// program's clock.
const std::vector<TimeMethod>& qTimeMethods() {
    // The static table is built once, on the first message.
    static const std::vector<TimeMethod> table = {
        timeAdder("addMSecs", [](const QTime& t, int n) { return t.addMSecs(n); }),
        timeAdder("addSecs", [](const QTime& t, int n) { return t.addSecs(n); }),
        kvx::plainMethod<QTime>("hour", [](const QTime& t) { return t.hour(); }),
        kvx::plainMethod<QTime>("isNull", [](const QTime& t) { return t.isNull(); }),
        kvx::plainMethod<QTime>("isValid", [](const QTime& t) { return t.isValid(); }),
        kvx::plainMethod<QTime>("minute", [](const QTime& t) { return t.minute(); }),
        kvx::plainMethod<QTime>("msec", [](const QTime& t) { return t.msec(); }),
        kvx::plainMethod<QTime>("msecsSinceStartOfDay", [](const QTime& t) { return t.msecsSinceStartOfDay(); }),
        timeDistance("msecsTo", [](const QTime& t, const QTime& o) { return t.msecsTo(o); }),
        kvx::plainMethod<QTime>("second", [](const QTime& t) { return t.second(); }),
        timeDistance("secsTo", [](const QTime& t, const QTime& o) { return t.secsTo(o); }),
        {"setHMS",
         [](QTime& t, const Array& args) -> TimeAnswer {
             const auto h = kvx::intArg(args, 0), m = kvx::intArg(args, 1), s = kvx::intArg(args, 2);
             // A fourth argument is the milliseconds; with three arguments the milliseconds are 0.
             const auto ms = args.size() == 4 ? kvx::intArg(args, 3) : std::optional<int>(0);
             if (args.size() < 3 || args.size() > 4 || !h || !m || !s || !ms) return std::nullopt;
             // QTime::setHMS answers false for an impossible time, such as hour 25.
             return Value(t.setHMS(*h, *m, *s, *ms));
         }},
        kvx::toStringMethod<QTime>(),
    };
    return table;
}

}  // namespace

bool kvx_time::isDerivedFrom(const QString& name) const {
    // The class name is matched without regard to letter case, then the question goes to the base.
    return name.compare(QLatin1String("KVX_TIME"), Qt::CaseInsensitive) == 0 || kvx_abstract006::isDerivedFrom(name);
}

kvx_time& kvx_time::init() {
    // A default QTime is null, so it reads as an invalid time and its text is "".
    oQtObject = ::QTime();
    return *this;
}

kvx_time& kvx_time::init(int hour, int minute, int second, int msec) {
    oQtObject = ::QTime(hour, minute, second, msec);
    return *this;
}

QString kvx_time::KvxCurrentAsQuorvel() const { return kvx::timeTextOf(kvx::wallClockNow().time()); }

QString kvx_time::KvxGetAsQuorvel() const { return kvx::timeTextOf(oQtObject); }

kvx_time& kvx_time::KvxSetAsQuorvel(const QString& text) {
    const ::QTime read = kvx::qTimeOf(text);
    // setHMS with the parts of an invalid time leaves the held time invalid.
    oQtObject.setHMS(read.hour(), read.minute(), read.second(), read.msec());
    return *this;
}

kvx_time& kvx_time::KvxSetCurrent() {
    oQtObject = kvx::wallClockNow().time();
    return *this;
}

Value kvx_time::member(const QString& name, const Array& args) {
    Value answer;
    // The base's operations are tried first, so they shadow any table method with the same name.
    if (kvxBaseMember(name, &answer)) return answer;
    return kvx::forwardMessage(qTimeMethods(), oQtObject, QStringLiteral("xxx_time"), name, args);
}

std::shared_ptr<kvx_time> KVXTIME() {
    auto t = kvx::makeValue<kvx_time>();
    t->init();
    return t;
}

std::shared_ptr<kvx_time> KVXTIME(int hour, int minute, int second, int msec) {
    auto t = kvx::makeValue<kvx_time>();
    t->init(hour, minute, second, msec);
    return t;
}
