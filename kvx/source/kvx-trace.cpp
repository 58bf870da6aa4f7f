/*
 * Builds timestamped trace lines and appends them to a log in the program folder; also forwards
 * single values to the platform trace sink.
 */
#include "kvx/source/kvx-trace.h"

#include "platform/date.h"
#include "platform/paths.h"
#include "platform/trace.h"

#include <QFile>
#include <unistd.h>

namespace kvx {

QString traceLogPath() { return platform::programDir() + QStringLiteral("KVX-trace.log"); }

QString traceLine(const platform::Array& values) {
    QString line = "time " + platform::Timestamp::now().digits() + ": ";
    for (const platform::Value& v : values) line += v.literal() + ' ';
    return line;
}

bool traceValues(const platform::Array& values) {
    // The blank after the last value stays in place, just before the newline.
    const QByteArray bytes = (traceLine(values) + '\n').toUtf8();
    QFile file(traceLogPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    bool ok = file.write(bytes) == bytes.size() && file.flush();
    // fsync after flush pushes the line to disk. Any failure along the way answers false, but the
    // file is still closed.
    if (ok) ok = ::fsync(file.handle()) == 0;
    file.close();
    return ok;
}

}  // namespace kvx

bool KVXTRACE2(const platform::Value& value) {
    platform::trace::lazy(platform::trace::Level::Error, [&] { return value.literal(); });
    return true;
}
