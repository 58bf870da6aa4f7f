// The one QApplication of a test process (offscreen), made on first use and
// kept until the process ends; and the test resource bundle "kvxtest".
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

inline QApplication* testApplication() {
    static int argc = 1;
    static char name[] = "kvx_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Bytes of data/kvxtest.qrc compiled by rcc (":/kvxtest/hello.txt").
extern const unsigned char kvxTestBundleData[];
extern const int kvxTestBundleSize;

inline QByteArray testBundle() {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(kvxTestBundleData), kvxTestBundleSize);
}
