// Helpers shared by the shell's tests.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <ostream>

// gtest calls PrintTo when it shows a QString in a failed assertion, so the value appears as
// quoted text rather than raw bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace shelltest {

// The one QApplication of the test process (offscreen), kept to the end.
inline QApplication* app() {
    // argc and argv are static because QApplication keeps references to them for its whole life.
    static int argc = 1;
    static char name[] = "fondolino";
    static char* argv[] = {name, nullptr};
    // Created on the first call and never deleted, so every test in the process shares one
    // application.
    static QApplication* a = new QApplication(argc, argv);
    return a;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Truncate drops any older, longer content, and success requires the whole byte count to be
    // written.
    return f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool setModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    // Opening read-write creates a missing file. Only the modification time is then set, and false
    // means either step failed.
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

}  // namespace shelltest
