// A main form for the end-to-end tests: it writes what it finds at start to
// the file named by the environment variable FONDO_TEST_REPORT (the settings
// table's keys, the data folder, its files, the chart of accounts), then
// opens the framework main window and closes it at once, so the program
// runs its main loop and ends on its own.
#include "app/oopmisc.h"
#include "app/zmo-api.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-mainwindow.h"
#include "models/piacon.h"
#include "q7ndbf/source/q7n-dbcatalog.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTextStream>
#include <QTimer>

namespace {

QString text(const platform::Value& v) { return v.isText() ? v.toText() : v.literal(); }

void writeReport(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    auto config = APP_CONFIG();
    out << "keys=" << config->keys().join(QLatin1Char(',')) << '\n';
    const QString dataDir = text(config->hget(QStringLiteral("DataDir")));
    out << "DataDir=" << dataDir << '\n';
    out << "files=" << QDir(dataDir).entryList(QDir::Files, QDir::Name).join(QLatin1Char(',')) << '\n';
    auto chart = PIACONMD(Q7NDBS());
    if (chart->open()) {
        for (chart->dbGoTop(); !chart->eof(); chart->dbSkip(1)) {
            out << "chart=" << text(chart->fieldGet(QStringLiteral("mc"))) << '.'
                << text(chart->fieldGet(QStringLiteral("ss"))) << '|'
                << text(chart->fieldGet(QStringLiteral("descr"))).trimmed() << '|'
                << text(chart->fieldGet(QStringLiteral("pe"))) << '\n';
        }
    }
}

class MainForm : public fondo::MainForm {
public:
    QString className() const override { return QStringLiteral("OOP001"); }

    int Activate() override {
        const QString report = QProcessEnvironment::systemEnvironment().value(QStringLiteral("FONDO_TEST_REPORT"));
        if (!report.isEmpty()) writeReport(report);
        QPointer<kvx_mainWindow> window = KVXMAINWINDOW(platform::Value(QStringLiteral("OOP001")));
        if (!window) return 1;
        window->setWindowTitle(QStringLiteral("Fondolino"));
        QTimer::singleShot(0, window.data(), [window] {
            if (window) window->close();
        });
        const int code = window->KvxActivate();
        if (!report.isEmpty()) {
            QFile file(report);
            if (file.open(QIODevice::Append | QIODevice::Text)) file.write("closed\n");
        }
        return code;
    }
};

class MainFormClass : public fondo::MainFormClass {
public:
    std::unique_ptr<fondo::MainForm> New() override { return std::make_unique<MainForm>(); }
};

}  // namespace

extern "C" fondo::MainFormClass* OOP001() {
    static MainFormClass cls;
    return &cls;
}
