/*
 * programDir answers the override when one is set. Otherwise it answers the executable's folder,
 * read from /proc/self/exe, and falls back to the current directory. withSlash normalizes either
 * one.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {
QString& overrideDir() {
    static QString d;
    return d;
}

// Worked out once: the program does not move while it runs.
QString executableDir() {
    static const QString dir = [] {
        const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
        QString d = exe.absolutePath();
        return d.isEmpty() ? QDir::currentPath() : d;
    }();
    return dir;
}

QString withSlash(QString d) {
    // cleanPath drops a trailing slash, so one is added back.
    d = QDir::cleanPath(d);
    if (!d.endsWith('/')) d += '/';
    return d;
}
}  // namespace

QString programDir() { return withSlash(overrideDir().isEmpty() ? executableDir() : overrideDir()); }

void setProgramDir(const QString& dir) { overrideDir() = dir; }

}  // namespace platform
