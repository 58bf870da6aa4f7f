// Shared pieces of the input-field tests: one QApplication for the program,
// forms of fields in a vertical layout, keys sent to the focus widget as a
// person types them, activation as a window manager does it, and a real
// message box answered by a timer.
#pragma once

#include "kvx/source/kvx-inputnumeric.h"
#include "kvx/source/kvx-inputtext.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-widget.h"
#include "platform/date.h"
#include "tests/kvx/locale_switch.h"
#include "tests/kvx/widget_test_support.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }
inline void PrintTo(const QTime& t, std::ostream* os) { *os << t.toString(Qt::ISODateWithMs).toStdString(); }
inline void PrintTo(const QDateTime& dt, std::ostream* os) { *os << dt.toString(Qt::ISODateWithMs).toStdString(); }
namespace platform {
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.literal().toStdString(); }
}  // namespace platform

namespace inputs_test {

using platform::Array;
using platform::Value;

inline bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

// Top-level widgets made by a test are deleted at its end.
class InputTest : public testing::Test {
protected:
    void TearDown() override { kvxtest::deleteTopLevelWidgets(); }
};

inline Value block(std::function<void(const Array&)> fn) {
    return Value::block([fn](const Array& a) {
        fn(a);
        return Value();
    });
}

// A check callback that counts its calls and answers `*answer`.
inline Value check(int* calls, const bool* answer) {
    return Value::block([calls, answer](const Array&) {
        ++*calls;
        return Value(*answer);
    });
}

// Activates the window through the platform, as a window manager would.
inline void activate(QWidget* window) {
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

// A window of fields, one under the other, shown and active. Deleted with
// the object: declare what the callbacks touch before it. A derived form
// with such state of its own calls close() in its destructor.
class Form {
public:
    Form() {
        window = KVXWIDGET("FORM", 0);
        m_guard = window;
        layout = new QVBoxLayout(window);
    }
    ~Form() { close(); }
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    void close() { delete m_guard.data(); }
    template <class T>
    T* add(T* field) {
        layout->addWidget(field);
        return field;
    }
    kvx_inputText* text(const char* name) { return add(KVXINPUTTEXT(name, window)); }
    kvx_inputNumeric* numeric(const char* name) { return add(KVXINPUTNUMERIC(name, window)); }
    // Shows and activates the window, then waits for every wake-up.
    void show() {
        window->show();
        activate(window);
        EXPECT_TRUE(waitUntil([&] {
            for (QObject* o : window->children())
                if (auto* k = kvx::frameworkObject(o); k && !k->KvxIsWakeUp()) return false;
            return true;
        }));
    }
    kvx_widget* window;
    QVBoxLayout* layout;

private:
    QPointer<kvx_widget> m_guard;
};

using kvxtest::LocaleSwitch;

// The program's clock ("now", "today") fixed for the life of the object.
class ClockScope {
public:
    explicit ClockScope(const QDateTime& now) {
        platform::setClock([now] { return now; });
    }
    ~ClockScope() { platform::setClock({}); }
};

// The name of the focus widget ("" for none).
inline QString focusName() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

// Gives a field the focus (no checks refuse it) and waits for it.
inline bool enter(QWidget* field) {
    field->setFocus(Qt::OtherFocusReason);
    return waitUntil([&] { return field->hasFocus(); });
}

// A key as a person presses it: sent to the focus widget.
inline void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr) << "no focus widget for key " << key;
    QTest::keyClick(w, Qt::Key(key), modifiers);
}

// Typed text; a letter outside ASCII comes as its text with no key code, as
// from a keyboard layout that has it.
inline void type(const QString& text) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Presses Ok on the next real message box once it is up (a polling timer
// started before the caller blocks); a watchdog closes every box after five
// seconds so that a test never hangs.
class BoxAnswer {
public:
    BoxAnswer() {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            ++answered;
            box->accept();
        });
        m_poll.start(10);
        m_watchdog.setSingleShot(true);
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] {
            timedOut = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        });
        m_watchdog.start(5000);
    }
    int answered = 0;
    bool timedOut = false;

private:
    QTimer m_poll;
    QTimer m_watchdog;
};

// After a box: the focus comes back to the form, by itself on some
// platforms, from the test (playing the window manager) on the others.
inline bool backToForm(QWidget* window, QWidget* field) {
    if (!field->hasFocus() && QApplication::activeWindow() != window) activate(window);
    return waitUntil([&] { return field->hasFocus(); });
}

}  // namespace inputs_test
