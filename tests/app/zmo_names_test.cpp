// The table of names offered to modules: lookup by name, the class objects'
// parents and derivation test, New through the constructor function.
#include "app/zmo-names.h"
#include "kvx/source/kvx-abstract006.h"
#include "kvx/source/kvx-alist.h"
#include "kvx/source/kvx-controls.h"
#include "kvx/source/kvx-date.h"
#include "kvx/source/kvx-datetime.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-mdiarea.h"
#include "kvx/source/kvx-nofreeze.h"
#include "kvx/source/kvx-time.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-vermanager.h"
#include "kvx/source/kvx-widget.h"
#include "tests/app/shell_test_support.h"

#include <QDateTime>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using fondo::classObject;
using fondo::offeredFunction;
using platform::Array;
using platform::Value;

// Lookup ignores case but is otherwise exact. The empty name, near misses and a name with a
// trailing space all give null.
TEST(OfferedNamesTest, LookupIgnoresCaseAndRefusesUnknownNames) {
    EXPECT_NE(offeredFunction(QStringLiteral("KVXLABEL")), nullptr);
    EXPECT_EQ(offeredFunction(QStringLiteral("kvxLabel")), offeredFunction(QStringLiteral("KVXLABEL")));
    for (const char* name : {"", "KVXLABELX", "KVX_LAYOUT", "KVXLAYOUT", "KVX_DELETE "})
        EXPECT_EQ(offeredFunction(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(classObject(QStringLiteral("KVX_NOSUCH")), nullptr);
}

TEST(OfferedNamesTest, ClassObjectsKnowTheirAncestors) {
    // A mixed-case lookup returns the class object, whose name() is the upper-case form.
    const fondo::ClassObject* c = classObject(QStringLiteral("kvx_inputDateC"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name(), QStringLiteral("KVX_INPUTDATEC"));
    QStringList chain;
    // Following parent() until it is null lists the class and then each ancestor, ending at
    // KVX_BOBJ, which has no parent.
    for (const fondo::ClassObject* k = c; k; k = k->parent()) chain << k->name();
    EXPECT_EQ(chain, QStringList({"KVX_INPUTDATEC", "KVX_INPUTDATE", "KVX_ABSTRACT007", "KVX_QOBJ", "KVX_BOBJ"}));
    // derivesFrom ignores case and is true for any ancestor. It is false for an unrelated class
    // and, as the line after next shows, for a descendant.
    EXPECT_TRUE(c->derivesFrom(QStringLiteral("kvx_abstract007")));
    EXPECT_FALSE(c->derivesFrom(QStringLiteral("KVX_INPUTTEXT")));
    EXPECT_FALSE(classObject(QStringLiteral("KVX_INPUTDATE"))->derivesFrom(QStringLiteral("KVX_INPUTDATEC")));
}

TEST(OfferedNamesTest, NewMakesAnObjectThroughTheConstructorFunction) {
    // Widgets need a QApplication; shelltest::app makes one once for the whole process.
    shelltest::app();
    // KVXWIDGET takes a name and 0 as the parent argument, and returns the made widget wrapped in
    // a Value.
    const Value parent = offeredFunction(QStringLiteral("KVXWIDGET"))({Value(QStringLiteral("HOST")), Value(0)});
    ASSERT_NE(parent.object(), nullptr);
    // New hands its argument list to the class's constructor function, here a name and the host
    // widget.
    const Value made = classObject(QStringLiteral("KVX_CHECKBOX"))->New({Value(QStringLiteral("CB")), parent});
    ASSERT_NE(made.object(), nullptr);
    EXPECT_TRUE(made.object()->isDerivedFrom(QStringLiteral("KVX_CHECKBOX")));
    // No constructor function: no value; the class function answers the same class object.
    EXPECT_TRUE(classObject(QStringLiteral("KVX_ABSTRACT001"))->New().isNil());
    // Called with no arguments, the function named after a class returns that class object rather
    // than a new instance.
    EXPECT_EQ(offeredFunction(QStringLiteral("KVX_CHECKBOX"))({}).object(), classObject(QStringLiteral("KVX_CHECKBOX")));
    // Deleting the host also removes the checkbox made under it, and both Values then report a
    // null object.
    offeredFunction(QStringLiteral("KVX_DELETE"))({parent});
    EXPECT_EQ(made.object(), nullptr);
    EXPECT_EQ(parent.object(), nullptr);
}

// Each constructor function called by name with every argument it takes:
// the object made shows each of them (the last one above all, which a short
// argument list drops first).
TEST(OfferedNamesTest, ConstructorFunctionsPassEveryArgument) {
    shelltest::app();
    const Value host = offeredFunction(QStringLiteral("KVXWIDGET"))({Value(QStringLiteral("HOST")), Value(0)});
    // The host as a kvx_widget, so the cases can compare parent and target pointers with it.
    auto* hostWidget = host.objectAs<kvx_widget>();
    ASSERT_NE(hostWidget, nullptr);
    // An MDI area under the host, needed as the parent for the MDI sub-window case.
    const Value area = offeredFunction(QStringLiteral("KVXMDIAREA"))({Value(QStringLiteral("AREA")), host});
    struct Case {
        const char* name;
        Array args;
        std::function<QString(const platform::Object*)> shows;  // what the object shows of its arguments
        QString expected;
    };
    // Converts a Qt value, such as a QDateTime or a QByteArray, into a Value for the argument
    // lists.
    const auto qt = [](const QVariant& v) { return kvx::qtValue(v); };
    const std::vector<Case> cases{
        {"KVXVERMANAGER", {Value(2), Value(10), Value(0), Value(7), Value(QStringLiteral("Tool"))},
         [](const platform::Object* o) { return static_cast<const kvx_verManager*>(o)->toString(); }, "Tool 2.10.0.7"},
        {"KVXDATE", {Value(2024), Value(2), Value(29)},
         [](const platform::Object* o) { return static_cast<const kvx_date*>(o)->KvxDtoS(); }, "20240229"},
        {"KVXDATE", {}, [](const platform::Object* o) { return static_cast<const kvx_date*>(o)->KvxDtoS(); }, ""},
        {"KVXTIME", {Value(10), Value(20), Value(30), Value(45)},
         [](const platform::Object* o) { return static_cast<const kvx_time*>(o)->QTime().toString("HH:mm:ss.zzz"); },
         "10:20:30.045"},
        {"KVXTIME", {}, [](const platform::Object* o) { return static_cast<const kvx_time*>(o)->KvxGetAsQuorvel(); }, ""},
        {"KVXDATETIME", {qt(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999), Qt::UTC))},
         [](const platform::Object* o) { return static_cast<const kvx_dateTime*>(o)->KvxTtoS(); }, "20241231235959999"},
        {"KVXALIST", {Value::list({Value(1), Value(2)}), Value(QStringLiteral("none"))},
         [](const platform::Object* o) {
             const auto* l = static_cast<const kvx_alist*>(o);
             // The size 2 comes from the two-element list, and the default value "none" comes from
             // the second argument.
             return QString("%1 %2").arg(l->size()).arg(l->defaultValue().toText());
         },
         "2 none"},
        {"KVXHLIST", {Value(true), Value(false)},
         [](const platform::Object* o) {
             const auto* h = static_cast<const kvx_hlist*>(o);
             // Both values print as numbers, so "case 1 order 0" means the first argument turned
             // case matching on and the second left order off.
             return QString("case %1 order %2").arg(h->caseMatch()).arg(h->order());
         },
         "case 1 order 0"},
        {"KVXNOFREEZE", {Value(2500)},
         [](const platform::Object* o) { return QString::number(static_cast<const kvx_nofreeze*>(o)->KvxInterval()); },
         "2500"},
        {"KVXLABEL", {Value(QStringLiteral("name")), host},
         [hostWidget](const platform::Object* o) {
             const auto* w = dynamic_cast<const QWidget*>(o);
             // The object name comes back upper-cased ("name" → "NAME"), and the parent must be
             // the host widget.
             return QString("%1 %2").arg(w->objectName()).arg(w->parentWidget() == hostWidget);
         },
         "NAME 1"},
        {"KVXMDISUBWINDOW", {Value(QStringLiteral("doc")), area, Value(int(Qt::SubWindow | Qt::FramelessWindowHint))},
         [](const platform::Object* o) {
             const auto* w = dynamic_cast<const QWidget*>(o);
             // The third argument carries window flags, and FramelessWindowHint must still be set
             // on the sub-window.
             return QString("%1 %2").arg(w->objectName()).arg(w->windowFlags().testFlag(Qt::FramelessWindowHint));
         },
         "DOC 1"},
        {"KVXPROPERTYANIMATION", {Value(QStringLiteral("move")), host, host, qt(QByteArray("pos"))},
         [hostWidget](const platform::Object* o) {
             // The target must be the host, and the property name must be the bytes passed last,
             // which a short argument list would drop.
             const auto* a = dynamic_cast<const QPropertyAnimation*>(o);
             return QString("%1 %2 %3")
                 .arg(a->objectName())
                 .arg(a->targetObject() == hostWidget)
                 .arg(QString::fromLatin1(a->propertyName()));
         },
         "MOVE 1 pos"},
    };
    // The framework is not started here: the event pump's error 7001 goes on.
    const platform::ErrorTrap trap;
    for (const Case& c : cases) {
        // Labels any failure with the function name, since two rows each share the names KVXDATE
        // and KVXTIME.
        SCOPED_TRACE(c.name);
        const fondo::OfferedFunction fn = offeredFunction(QString::fromLatin1(c.name));
        ASSERT_NE(fn, nullptr);
        const Value made = fn(c.args);
        ASSERT_NE(made.object(), nullptr);
        EXPECT_EQ(c.shows(made.object()), c.expected);
    }
    // Deleting the host cleans up the widgets made with it as their parent.
    offeredFunction(QStringLiteral("KVX_DELETE"))({host});
}

// The date, time and date-time values are offered with their classes, which
// derive from the editors' base and answer its operations, by name too.
TEST(OfferedNamesTest, DateAndTimeValuesDeriveFromTheEditorsBase) {
    // Each value class's function returns its class object, whose direct parent must be
    // KVX_ABSTRACT006.
    for (const char* name : {"KVX_DATE", "KVX_TIME", "KVX_DATETIME"}) {
        SCOPED_TRACE(name);
        const fondo::OfferedFunction fn = offeredFunction(QString::fromLatin1(name));
        ASSERT_NE(fn, nullptr);
        const auto* k = fn({}).objectAs<fondo::ClassObject>();
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->parent(), classObject(QStringLiteral("KVX_ABSTRACT006")));
        // New with no arguments still makes an object.
        const Value made = k->New();
        ASSERT_NE(made.object(), nullptr);
        EXPECT_TRUE(made.object()->isDerivedFrom(QStringLiteral("kvx_abstract006")));
        EXPECT_TRUE(made.object()->isDerivedFrom(QStringLiteral("KVX_QOBJ")));
        // Confirms that the C++ type derives from kvx_abstract006 too, not only the class-object
        // chain.
        auto* base = dynamic_cast<kvx_abstract006*>(made.object());
        ASSERT_NE(base, nullptr);
        // Dates use eight digits (20240229), times use HH:mm:ss, and date-times add milliseconds
        // for 17 digits (20241231235959999).
        EXPECT_EQ(base->KvxDtoS_QtFormat(), "yyyyMMdd");
        EXPECT_EQ(base->KvxTime_QtFormat(), "HH:mm:ss");
        EXPECT_EQ(base->KvxTtos_QtFormat(), "yyyyMMddHHmmsszzz");
    }
    // By name: the base's operations before Qt's methods.
    const std::shared_ptr<kvx_date> date = KVXDATE(2024, 2, 29);
    EXPECT_EQ(date->member(QStringLiteral("KvxDtoS_QtFormat")), Value(QStringLiteral("yyyyMMdd")));
    // The name lookup also reaches values of the object itself, such as the year of the date made
    // above.
    EXPECT_EQ(date->member(QStringLiteral("year")), Value(2024));
    const std::shared_ptr<kvx_time> time = KVXTIME(10, 20);
    EXPECT_EQ(time->member(QStringLiteral("kvxtime_qtformat")), Value(QStringLiteral("HH:mm:ss")));
    // Looked up by name, KvxDestroyer gives nil.
    EXPECT_TRUE(time->member(QStringLiteral("KvxDestroyer")).isNil());
    // KVXTIME(10, 20) sets the hour to 10, which is read back here by name.
    EXPECT_EQ(time->member(QStringLiteral("hour")), Value(10));
}

}  // namespace
