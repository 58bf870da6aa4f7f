// What the tests of the record-editor forms and the account-code widget
// share with their helper process: the data folder set up for the shell,
// the settings, and reaching a form's editors by name.
#pragma once

#include "app/oop000.h"
#include "app/oopmisc.h"
#include "kvx/source/kvx-layout.h"  // before the box, whose inline members need it
#include "kvx/source/custom/kvx-cwboxlabeled.h"
#include "kvx/source/kvx-abstract007.h"
#include "kvx/source/kvx-hlist.h"
#include "models/winmodel.h"
#include "platform/settings.h"
#include "kvx/source/kvx-utils.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "resources/resources.h"

#include <QResource>
#include <QSize>
#include <QVariant>

#include <QLineEdit>
#include <QTest>
#include <QString>

namespace formstest {

// The settings of a started shell, with the data folder given; the
// catalogue pointed at it, locks tried once.
inline void useDataFolder(const QString& folder) {
    OOP000_INIT();
    platform::settings().durableCommit = false;
    APP_CONFIG()->clear();
    P000_STARTUP({});
    // What the entry procedure adds once the framework runs: the icons
    // and the windows' maximum size.
    static const bool icons = QResource::registerResource(reinterpret_cast<const uchar*>(APPRESOURCES().constData()));
    (void)icons;
    APP_CONFIG()->hset(QStringLiteral("MinQSize"), kvx::qtValue(QVariant(QSize(940, 705))));
    APP_CONFIG()->hset(QStringLiteral("DataDir"), platform::Value(folder));
    Q7NDBS()->setPath(platform::Value(folder));
    Q7NDBS()->setDelay(platform::Value(0));
}

inline kvx_cwBoxLabeled* box(const winmodel& form, const char* name) {
    return form.Central() ? form.Central()->findChild<kvx_cwBoxLabeled*>(QString::fromLatin1(name).toUpper()) : nullptr;
}

inline QLineEdit* line(const winmodel& form, const char* name) {
    kvx_cwBoxLabeled* b = box(form, name);
    auto* edit = b ? b->editAs<kvx_abstract007>() : nullptr;
    return edit ? edit->lineEdit() : nullptr;
}

// Types the text as a person would: characters outside Latin-1 go as key
// events of their own (Qt's ASCII key table has no key for them).
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

}  // namespace formstest
