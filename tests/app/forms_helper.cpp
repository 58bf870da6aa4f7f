// The second process of the forms' tests. Usage:
//   forms_helper DATA hold counters CODE   locks the counter, prints
//   forms_helper DATA hold piacon MC SS    "locked" (or "refused") and keeps
//                                          the lock until its input ends;
//   forms_helper DATA probe counters CODE  tries the lock once and prints
//   forms_helper DATA probe piacon MC SS   "locked" or "refused";
//   forms_helper DATA save counters CODE   opens the counters editor on the
//   forms_helper DATA save piacon MC SS    code (new), prints "ready", waits
//                                          for a line, saves and prints
//                                          "saved" or the box it got.
#include "app/oop003.h"
#include "app/oop005.h"
#include "kvx/source/kvx-abstractwin.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-toolbutton.h"
#include "models/counters.h"
#include "models/piacon.h"
#include "tests/app/forms_support.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

using platform::Value;

namespace {

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void waitForInput() {
    std::string line;
    std::getline(std::cin, line);
}

// The table object with the record sought and, with lock, locked.
std::shared_ptr<q7n_dbtable> seek(const QStringList& a, bool lock) {
    if (a.value(0) == QLatin1String("counters")) {
        auto t = COUNTERSMD(Q7NDBS());
        t->open();
        t->findCode(a.value(1), lock);
        return t;
    }
    auto t = PIACONMD(Q7NDBS());
    t->open();
    t->findCode(a.value(1).toLongLong(), a.value(2).toLongLong(), lock);
    return t;
}

int save(const QStringList& a) {
    QString outcome = QStringLiteral("closed");
    kvx::setMessageBoxRunner([&outcome](const kvx::MessageBoxRequest& r) {
        outcome = r.text;
        return 1024;
    });
    std::shared_ptr<winmodel> form;
    if (a.value(0) == QLatin1String("counters")) {
        auto f = oop003::New(Value());
        f->PrepareUi(a.value(1));
        form = f;
    } else {
        auto f = oop005::New(Value());
        f->PrepareUi(Value::object(std::make_shared<pdcCargo>(a.value(1).toLongLong(), a.value(2).toLongLong(), "P")));
        form = f;
    }
    const char* descr = a.value(0) == QLatin1String("counters") ? "prgdescri" : "descr";
    QTimer::singleShot(0, [form, descr, &outcome] {
        // The window has looked the code up at its wake-up.
        (void)QTest::qWaitFor([&] { return formstest::line(*form, descr) && formstest::line(*form, descr)->isEnabled(); }, 10000);
        say("ready");
        waitForInput();
        QTest::keyClicks(formstest::line(*form, descr), QStringLiteral("Da un altro utente"));
        auto* save = form->Window()->findChild<kvx_toolButton*>(QStringLiteral("BTSAVE"));
        QTest::mouseClick(save, Qt::LeftButton);
        // A closed window may still wait for its deletion.
        if (form->Window() && form->Window()->isVisible())
            dynamic_cast<kvx_abstractwin*>(form->Window())->KvxRelease();
        else if (outcome == QLatin1String("closed"))
            outcome = QStringLiteral("saved");
    });
    form->Activate();
    std::printf("%s\n", outcome.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 3) return 2;
    formstest::useDataFolder(args.at(0));
    const QString mode = args.at(1);
    const QStringList rest = args.mid(2);
    if (mode == QLatin1String("save")) return save(rest);
    auto table = seek(rest, true);
    say(table->existsAndLock() ? "locked" : "refused");
    if (mode == QLatin1String("hold")) waitForInput();
    return 0;
}
