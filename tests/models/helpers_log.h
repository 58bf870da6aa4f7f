// The log of the helpers of the tests across processes: each appends
// "start <tag>" to <folder>/helpers.log once it got its go and "end <tag>"
// when it is through, so a test can tell that they ran at the same time.
#pragma once

#include <QFile>
#include <QString>

namespace helperslog {

inline QString path(const QString& folder) { return folder + QStringLiteral("/helpers.log"); }

// One line appended in one write, so lines of two helpers never mix.
inline void add(const QString& folder, const char* what, const QString& tag) {
    QFile log(path(folder));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) log.write(QByteArray(what) + ' ' + tag.toUtf8() + '\n');
}

// True when `helpers` helpers had all started before any ended.
inline bool allStartedBeforeAnyEnded(const QString& folder, int helpers) {
    QFile log(path(folder));
    if (!log.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = log.readAll().split('\n');
    int started = 0;
    for (const QByteArray& line : lines) {
        if (line.startsWith("end ")) return false;
        if (line.startsWith("start ") && ++started == helpers) return true;
    }
    return false;
}

}  // namespace helperslog
