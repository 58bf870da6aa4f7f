// Shared by the model and browse tests: one QApplication for the program,
// and a table of numbered records in a temporary folder.
#pragma once

#include "platform/engine/dbf_engine.h"
#include "platform/value.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace browsetest {

class Environment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char arg0[] = "kvx_browse_tests";
        static char* argv[] = {arg0, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
};

// A table "<dir>/<name>.dbf" with the fields NUM (N 8) and NAME (C 20);
// record n holds n and "row n". Left open under the alias; answers the area
// number (0 on failure).
inline int makeNumberedTable(const QString& dir, const QString& name, int records) {
    const QString file = dir + QLatin1Char('/') + name;
    if (!engine::create(file, {{"NUM", 'N', 8, 0}, {"NAME", 'C', 20, 0}}, QString(), engine::Where::NewArea, name))
        return 0;
    engine::WorkArea* area = engine::area(name);
    for (int n = 1; n <= records; ++n) {
        if (!area->append()) return 0;
        area->put(1, platform::Value(n));
        area->put(2, platform::Value(QStringLiteral("row %1").arg(n)));
    }
    area->unlockAll();
    area->commit();
    return area->number();
}

}  // namespace browsetest
