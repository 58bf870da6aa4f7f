// Second process for the error system's tests: raises an error the handler
// does not settle and lets it end the program.
//
//   kvx_errorsys_helper <mode> <log folder> <watchdog ms>
//   abort    a window open, framework error 7003 from the event loop, the real
//            box answered with Abort
//   noapp    no QApplication: the error ends the program without a box
//   nested   an error raised while the box is up (its own box, Abort only)
//   deleted  the real box deleted while its loop runs
//   hidden   the real box hidden by a filter as it is shown
//   shutdown-ignore, shutdown-abort
//            the framework's shut-down procedure raises an error (Ignore
//            offered) when the window closes; every box is answered with
//            that button
//   shutdown-info
//            the shut-down procedure shows a plain box (MSGINFO) when the
//            window closes; every box is answered with Ok
//   shutdown-window
//            the shut-down procedure shows and closes a window of its own
//   quit     the application told to quit while the box of an error (Ignore
//            offered) is up; the box is answered with Ignore once it is
//            still up after the quit
//   close    the same with the last window closed by code instead of the
//            quit
//
// Prints "box: ...", "window closed", "exit hook" as they happen and
// "continued" if the raiser ever goes on; "watchdog" when it is still
// running after the given time (and ends with code 3).
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-msginfo.h"

#include "platform/paths.h"
#include "platform/runtime_error.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

class Window : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override {
        say("window closed");
        QWidget::closeEvent(event);
    }
};

void raise7003() {
    kvx::raiseFrameworkError(kvx::errcode::kNameDefined, "KVX_QOBJ:NEW", platform::Value::list({"EDIT1"}));
    say("continued");
}

// An error that offers Ignore (its default: the operation fails).
void raiseIgnorable() {
    platform::ErrorRecord e;
    e.genCode = platform::gencode::kCreate;
    e.subSystem = "TEST";
    e.subCode = 1;
    e.canDefault = true;
    platform::raiseError(e);
    say("continued");
}

// Presses `button` on every real box that comes up, once each.
void answerEveryBox(QMessageBox::StandardButton button) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [button] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
            box->setProperty("answered", true);
            say("box");
            // From a timer of its own: the click may open the next box, which
            // this timer, still running, would never see.
            QAbstractButton* b = box->button(button);
            QTimer::singleShot(0, b, [b] { b->click(); });
        }
    });
    poll->start(10);
}

// Acts on the real box once it is up.
void whenBoxIsUp(std::function<void(QMessageBox*)> act) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                poll->stop();
                act(box);
                return;
            }
        }
    });
    poll->start(10);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    platform::setProgramDir(QString::fromLocal8Bit(argv[2]));
    platform::addExitHook([] { say("exit hook"); });
    KVXERRORSYS();

    if (mode == "noapp") {
        raise7003();
        return 0;
    }

    QApplication app(argc, argv);
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        say("watchdog");
        std::_Exit(3);
    });
    watchdog.start(std::atoi(argv[3]));

    Window window;
    window.show();

    if (mode == "abort") {
        whenBoxIsUp([](QMessageBox* box) {
            if (box->standardButtons() == QMessageBox::Abort) say("box: Abort only");
            box->button(QMessageBox::Abort)->click();
        });
    } else if (mode == "nested") {
        kvx::setErrorBoxRunner([](const kvx::ErrorBoxRequest&) {
            say("box");
            static bool raised = false;
            if (!raised) {
                raised = true;
                kvx::raiseFrameworkError(kvx::errcode::kMessageNotFound, "NESTED");
                say("continued");
            }
            return QMessageBox::Ignore;
        });
    } else if (mode == "hidden") {
        // A filter of a module's hides the box as it is shown.
        static struct HideOnShow : QObject {
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Show && qobject_cast<QMessageBox*>(o)) {
                    say("box hidden");
                    static_cast<QWidget*>(o)->hide();
                }
                return false;
            }
        } filter;
        app.installEventFilter(&filter);
    } else if (mode == "deleted") {
        whenBoxIsUp([](QMessageBox* box) {
            say("box deleted");
            delete box;
        });
    } else if (mode.startsWith("shutdown-")) {
        KVX_FRAMEWORK()->KvxProperty(QStringLiteral("ShutDownProcedure"),
                                     platform::Value::block([mode](const platform::Array&) {
                                         say("shut-down procedure");
                                         if (mode == "shutdown-info") {
                                             MSGINFO(platform::Value("closing"));
                                         } else if (mode == "shutdown-window") {
                                             QWidget last;
                                             last.show();
                                             last.close();
                                         } else {
                                             raiseIgnorable();
                                         }
                                         return platform::Value();
                                     }));
        QMessageBox::StandardButton answer = QMessageBox::Ok;
        if (mode == "shutdown-ignore") answer = QMessageBox::Ignore;
        if (mode == "shutdown-abort") answer = QMessageBox::Abort;
        answerEveryBox(answer);
        QTimer::singleShot(0, &window, &QWidget::close);
        app.exec();
        say("loop ended");
        return 0;
    } else if (mode == "quit" || mode == "close") {
        const bool quit = mode == "quit";
        whenBoxIsUp([quit, &window](QMessageBox* box) {
            if (quit)
                QCoreApplication::quit();
            else
                window.close();
            const QPointer<QMessageBox> watched(box);
            QTimer::singleShot(0, qApp, [watched] {
                if (!watched || !watched->isVisible()) return;
                say("box still up");
                watched->button(QMessageBox::Ignore)->click();
            });
        });
        QTimer::singleShot(0, &raiseIgnorable);
        app.exec();
        say("loop ended");
        return 0;
    } else {
        return 2;
    }
    QTimer::singleShot(0, &raise7003);
    app.exec();
    say("loop ended");
    return 0;
}
