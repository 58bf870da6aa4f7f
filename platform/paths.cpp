#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {
QString& overrideDir() {
    static QString d;
    return d;
}

QString executableDir() {
    const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    QString dir = exe.absolutePath();
    if (dir.isEmpty()) dir = QDir::currentPath();
    return dir;
}

QString withSlash(QString d) {
    d = QDir::cleanPath(d);
    if (!d.endsWith('/')) d += '/';
    return d;
}
}  // namespace

QString programDir() { return withSlash(overrideDir().isEmpty() ? executableDir() : overrideDir()); }

void setProgramDir(const QString& dir) { overrideDir() = dir; }

}  // namespace platform
