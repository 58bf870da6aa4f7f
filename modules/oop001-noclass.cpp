// A main-form module for the end-to-end tests that defines no main-form
// class. When it is loaded it answers the error box with Ignore, as a person
// may, and appends each box's text to the file named by FONDO_TEST_REPORT.
#include "kvx/source/kvx-errorsys.h"

#include <QFile>
#include <QProcessEnvironment>

namespace {

const bool kRunnerInstalled = [] {
    kvx::setErrorBoxRunner([](const kvx::ErrorBoxRequest& r) {
        const QString report = QProcessEnvironment::systemEnvironment().value(QStringLiteral("FONDO_TEST_REPORT"));
        QFile file(report);
        if (!report.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write("box=" + r.text.toUtf8() + '\n');
        return r.buttons.testFlag(QMessageBox::Ignore) ? QMessageBox::Ignore : QMessageBox::Abort;
    });
    return true;
}();

}  // namespace
