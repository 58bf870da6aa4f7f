// A main form, built by compila.sh in the end-to-end test, that looks up
// every name the program offers its modules, one by one, and writes to the
// file named by FONDO_TEST_REPORT one line per name: "ok NAME", or what went
// wrong ("missing NAME", "nocreate NAME", "wrongclass NAME ...", "bad NAME
// ..."); then "done". Objects are made inside the main window.
#include "app/zmo-api.h"
#include "app/zmo-names.h"
#include "kvx/source/kvx-mainwindow.h"
#include "kvx/source/kvx-utils.h"

#include <QFile>
#include <QMap>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

namespace {

using fondo::ClassObject;
using platform::Array;
using platform::Value;

// Constructor function, the class it makes, and (when the main window will
// not do) the constructor function whose object is its parent.
struct Made {
    // The name looked up with fondo::offeredFunction and called with a name and a parent; its
    // entry in the report is "ok", "missing", "nocreate", "wrongclass" or "nonew" under this name.
    const char* function;
    // Name of the class function whose ClassObject the made object must derive from; several
    // constructor functions share one, e.g. all nine KVXCW… entries expect KVX_CWBOXLABELED.
    const char* cls;
    // An empty string (first char is '\0') selects the main window in objects(); otherwise the
    // named function must come earlier in kMade so its object is already in the map.
    const char* parent;
};

// Order matters: each parent precedes its children, e.g. KVXDIALOG before KVXFORMLAYOUT and
// KVXTREE before KVXTREEITEM, because objects() walks the table once.
const Made kMade[] = {
    {"KVXACTION", "KVX_ACTION", ""}, {"KVXALIST", "KVX_ALIST", ""}, {"KVXBITMAP", "KVX_BITMAP", ""},
    {"KVXBROWSE", "KVX_BROWSE", ""}, {"KVXBROWSEARRAY", "KVX_BROWSEARRAY", ""},
    {"KVXBROWSECOLUMN", "KVX_BROWSECOLUMN", "KVXBROWSEARRAY"}, {"KVXBROWSEDBF", "KVX_BROWSEDBF", ""},
    {"KVXBUTTON", "KVX_PUSHBUTTON", ""}, {"KVXCALC", "KVX_CALC", ""}, {"KVXCHECKBOX", "KVX_CHECKBOX", ""},
    {"KVXCHILDWINASYNC", "KVX_CHILDWINASYNC", ""}, {"KVXCHILDWINDOW", "KVX_CHILDWINDOW", ""},
    {"KVXCOLORDIALOG", "KVX_COLORDIALOG", ""}, {"KVXCOMBOBOX", "KVX_COMBOBOX", ""},
    {"KVXCOMMANDLINKBUTTON", "KVX_COMMANDLINKBUTTON", ""}, {"KVXCONTEXTMENU", "KVX_CONTEXTMENU", ""},
    {"KVXCWCOMBOBOX", "KVX_CWBOXLABELED", ""}, {"KVXCWDATEEDIT", "KVX_CWBOXLABELED", ""},
    {"KVXCWDATETIMEEDIT", "KVX_CWBOXLABELED", ""}, {"KVXCWINPUTDATE", "KVX_CWBOXLABELED", ""},
    {"KVXCWINPUTDATEC", "KVX_CWBOXLABELED", ""}, {"KVXCWINPUTNUMERIC", "KVX_CWBOXLABELED", ""},
    {"KVXCWINPUTTEXT", "KVX_CWBOXLABELED", ""}, {"KVXCWLINEEDIT", "KVX_CWBOXLABELED", ""},
    {"KVXCWLISTBOX", "KVX_CWBOXLABELED", ""}, {"KVXDATE", "KVX_DATE", ""}, {"KVXDATEEDIT", "KVX_DATEEDIT", ""},
    {"KVXDATETIME", "KVX_DATETIME", ""}, {"KVXDATETIMEEDIT", "KVX_DATETIMEEDIT", ""}, {"KVXDIAL", "KVX_DIAL", ""},
    {"KVXDIALOG", "KVX_DIALOG", ""}, {"KVXDOCKWIDGET", "KVX_DOCKWIDGET", ""},
    {"KVXFILEDIALOG", "KVX_FILEDIALOG", ""}, {"KVXFINDER", "KVX_FINDER", ""},
    {"KVXFONTDIALOG", "KVX_FONTDIALOG", ""}, {"KVXFRAME", "KVX_FRAME", ""},
    {"KVXGETDIRECTORY", "KVX_GETDIRECTORY", ""}, {"KVXGETFILE", "KVX_GETFILE", ""},
    {"KVXGROUPBOX", "KVX_GROUPBOX", ""}, {"KVXWIDGET", "KVX_WIDGET", ""},
    // One layout on each container made above.
    {"KVXFORMLAYOUT", "KVX_FORMLAYOUT", "KVXDIALOG"}, {"KVXGRIDLAYOUT", "KVX_GRIDLAYOUT", "KVXWIDGET"},
    {"KVXHBOXLAYOUT", "KVX_HBOXLAYOUT", "KVXGROUPBOX"}, {"KVXVBOXLAYOUT", "KVX_VBOXLAYOUT", "KVXFRAME"},
    {"KVXHEADERVIEW", "KVX_HEADERVIEW", ""}, {"KVXHELP", "KVX_HELP", ""}, {"KVXHLIST", "KVX_HLIST", ""},
    {"KVXHYPERLINK", "KVX_HYPERLINK", ""}, {"KVXINPUTDATE", "KVX_INPUTDATE", ""},
    {"KVXINPUTDATEC", "KVX_INPUTDATEC", ""}, {"KVXINPUTNUMERIC", "KVX_INPUTNUMERIC", ""},
    {"KVXINPUTTEXT", "KVX_INPUTTEXT", ""}, {"KVXLABEL", "KVX_LABEL", ""}, {"KVXLCD", "KVX_LCDNUMBER", ""},
    {"KVXLCDNUMBER", "KVX_LCDNUMBER", ""}, {"KVXLINEEDIT", "KVX_LINEEDIT", ""}, {"KVXLISTBOX", "KVX_LISTBOX", ""},
    {"KVXMAINMENU", "KVX_MENUBAR", ""}, {"KVXMDIAREA", "KVX_MDIAREA", ""},
    {"KVXMDISUBWINDOW", "KVX_MDISUBWINDOW", "KVXMDIAREA"}, {"KVXMENU", "KVX_MENU", ""},
    {"KVXMENUBAR", "KVX_MENUBAR", ""}, {"KVXMESSAGEBOX", "KVX_MESSAGEBOX", ""},
    {"KVXMODALWINDOW", "KVX_MODALWINDOW", ""}, {"KVXMODEL", "KVX_MODEL", ""},
    {"KVXMODELARRAY", "KVX_MODELARRAY", ""}, {"KVXMODELCOLUMN", "KVX_MODELCOLUMN", ""},
    {"KVXMODELDBF", "KVX_MODELDBF", ""}, {"KVXMOVIE", "KVX_MOVIE", ""}, {"KVXNOFREEZE", "KVX_NOFREEZE", ""},
    {"KVXPROGRESSBAR", "KVX_PROGRESSBAR", ""}, {"KVXPROGRESSDIALOG", "KVX_PROGRESSDIALOG", ""},
    {"KVXPROPERTYANIMATION", "KVX_PROPERTYANIMATION", ""}, {"KVXPUSHBUTTON", "KVX_PUSHBUTTON", ""},
    {"KVXRADIOBUTTON", "KVX_RADIOBUTTON", ""}, {"KVXSAVEFILE", "KVX_SAVEFILE", ""},
    {"KVXSLIDER", "KVX_SLIDER", ""}, {"KVXSPINBOX", "KVX_SPINBOX", ""}, {"KVXSTATUSBAR", "KVX_STATUSBAR", ""},
    {"KVXSYSTEMTRAY", "KVX_SYSTEMTRAYICON", ""}, {"KVXSYSTEMTRAYICON", "KVX_SYSTEMTRAYICON", ""},
    {"KVXTABLE", "KVX_TABLEWIDGET", ""}, {"KVXTABLEVIEW", "KVX_TABLEVIEW", ""},
    {"KVXTABLEWIDGET", "KVX_TABLEWIDGET", ""}, {"KVXTABWIDGET", "KVX_TABWIDGET", ""},
    {"KVXTEXTEDIT", "KVX_TEXTEDIT", ""}, {"KVXTIME", "KVX_TIME", ""}, {"KVXTIMEEDIT", "KVX_TIMEEDIT", ""}, {"KVXTOOLBAR", "KVX_TOOLBAR", ""},
    {"KVXTOOLBUTTON", "KVX_TOOLBUTTON", ""}, {"KVXTREE", "KVX_TREEWIDGET", ""},
    {"KVXTREEWIDGET", "KVX_TREEWIDGET", ""}, {"KVXTREEITEM", "KVX_TREEWIDGETITEM", "KVXTREE"},
    {"KVXTREEWIDGETITEM", "KVX_TREEWIDGETITEM", "KVXTREEWIDGET"}, {"KVXVERMANAGER", "KVX_VERMANAGER", ""},
    {"KVXWORKINPROGRESS", "KVX_WORKINPROGRESS", ""}, {"ZBTTOOLBAR", "KVX_TOOLBAR", ""},
};

// Offered names that make no object (or show a box): looked up only.
const char* const kFunctions[] = {
    "KVXARRAYTOCOLOR", "KVXERR", "KVXERRORNEW", "KVXISSPACE", "KVXISVALIDICON", "KVXQICONRETURNED", "KVXQV2QVL",
    "KVXTRACE", "KVXTRACE2", "KVXTRANSFORM", "KVXUNTRANSFORM", "KVX_DELETE", "KVX_QWITH", "KVX_SETNOPARENT",
    "MSGBOX", "MSGINFO", "MSGWARNING", "MSGYESNO", "KVXRESOURCES", "QSplashScreen", "md5", "runtimeVersion",
    "parseUrl", "newHttpClient",
};

// Class functions, with the parent class each answers.
const char* const kClasses[][2] = {
    {"KVX_ABSTRACT001", "KVX_QOBJ"}, {"KVX_ABSTRACT002", "KVX_QOBJ"}, {"KVX_ABSTRACT003", "KVX_QOBJ"},
    {"KVX_ABSTRACT004", "KVX_QOBJ"}, {"KVX_ABSTRACT005", "KVX_QOBJ"}, {"KVX_ABSTRACT006", "KVX_QOBJ"},
    {"KVX_ABSTRACT007", "KVX_QOBJ"}, {"KVX_ABSTRACTWIN", "KVX_QOBJ"}, {"KVX_ACTION", "KVX_ABSTRACT003"},
    {"KVX_ALIST", "KVX_BOBJ"}, {"KVX_BITMAP", "KVX_LABEL"}, {"KVX_BOBJ", ""}, {"KVX_BROWSE", "KVX_QOBJ"},
    {"KVX_BROWSEARRAY", "KVX_BROWSE"}, {"KVX_BROWSECOLUMN", "KVX_BOBJ"}, {"KVX_BROWSEDBF", "KVX_BROWSE"},
    {"KVX_CALC", "KVX_DIALOG"}, {"KVX_CHECKBOX", "KVX_QOBJ"}, {"KVX_CHILDWINASYNC", "KVX_ABSTRACTWIN"},
    {"KVX_CHILDWINDOW", "KVX_ABSTRACTWIN"}, {"KVX_COLORDIALOG", "KVX_ABSTRACTWIN"},
    {"KVX_COMBOBOX", "KVX_ABSTRACT002"}, {"KVX_COMMANDLINKBUTTON", "KVX_ABSTRACT002"},
    {"KVX_CONTEXTMENU", "KVX_ABSTRACT003"}, {"KVX_CWBOXLABELED", "KVX_FRAME"}, {"KVX_DATE", "KVX_ABSTRACT006"},
    {"KVX_DATEEDIT", "KVX_ABSTRACT006"}, {"KVX_DATETIME", "KVX_ABSTRACT006"}, {"KVX_DATETIMEEDIT", "KVX_ABSTRACT006"}, {"KVX_DIAL", "KVX_ABSTRACT001"},
    {"KVX_DIALOG", "KVX_ABSTRACTWIN"}, {"KVX_DOCKWIDGET", "KVX_QOBJ"}, {"KVX_FILEDIALOG", "KVX_ABSTRACTWIN"},
    {"KVX_FINDER", "KVX_QOBJ"}, {"KVX_FONTDIALOG", "KVX_ABSTRACTWIN"}, {"KVX_FORMLAYOUT", "KVX_ABSTRACT004"},
    {"KVX_FRAME", "KVX_QOBJ"}, {"KVX_GETDIRECTORY", "KVX_FILEDIALOG"}, {"KVX_GETFILE", "KVX_FILEDIALOG"},
    {"KVX_GRIDLAYOUT", "KVX_ABSTRACT004"}, {"KVX_GROUPBOX", "KVX_QOBJ"}, {"KVX_HBOXLAYOUT", "KVX_ABSTRACT004"},
    {"KVX_HEADERVIEW", "KVX_QOBJ"}, {"KVX_HELP", "KVX_DIALOG"}, {"KVX_HLIST", "KVX_BOBJ"},
    {"KVX_HYPERLINK", "KVX_LABEL"}, {"KVX_INPUTDATE", "KVX_ABSTRACT007"}, {"KVX_INPUTDATEC", "KVX_INPUTDATE"},
    {"KVX_INPUTNUMERIC", "KVX_ABSTRACT007"}, {"KVX_INPUTTEXT", "KVX_ABSTRACT007"}, {"KVX_LABEL", "KVX_QOBJ"},
    {"KVX_LCDNUMBER", "KVX_QOBJ"}, {"KVX_LINEEDIT", "KVX_QOBJ"}, {"KVX_LISTBOX", "KVX_QOBJ"},
    {"KVX_MAIN", "KVX_BOBJ"}, {"KVX_MAINWINDOW", "KVX_ABSTRACTWIN"}, {"KVX_MDIAREA", "KVX_QOBJ"},
    {"KVX_MDISUBWINDOW", "KVX_QOBJ"}, {"KVX_MENU", "KVX_ABSTRACT003"}, {"KVX_MENUBAR", "KVX_ABSTRACT003"},
    {"KVX_MESSAGEBOX", "KVX_QOBJ"}, {"KVX_MODALWINDOW", "KVX_ABSTRACTWIN"}, {"KVX_MODEL", "KVX_BOBJ"},
    {"KVX_MODELARRAY", "KVX_MODELCOLUMN"}, {"KVX_MODELCOLUMN", "KVX_MODEL"}, {"KVX_MODELDBF", "KVX_MODELCOLUMN"},
    {"KVX_MOVIE", "KVX_LABEL"}, {"KVX_NOFREEZE", "KVX_BOBJ"}, {"KVX_PROGRESSBAR", "KVX_ABSTRACT001"},
    {"KVX_PROGRESSDIALOG", "KVX_ABSTRACT005"}, {"KVX_PROPERTYANIMATION", "KVX_QOBJ"},
    {"KVX_PUSHBUTTON", "KVX_ABSTRACT002"}, {"KVX_QOBJ", "KVX_BOBJ"}, {"KVX_RADIOBUTTON", "KVX_QOBJ"},
    {"KVX_SAVEFILE", "KVX_FILEDIALOG"}, {"KVX_SLIDER", "KVX_ABSTRACT001"}, {"KVX_SPINBOX", "KVX_ABSTRACT001"},
    {"KVX_STATUSBAR", "KVX_QOBJ"}, {"KVX_STATUSDATETIME", "KVX_LABEL"}, {"KVX_SYSTEMTRAYICON", "KVX_QOBJ"},
    {"KVX_TABLEVIEW", "KVX_QOBJ"}, {"KVX_TABLEWIDGET", "KVX_QOBJ"}, {"KVX_TABLEWIDGETCOLUMN", "KVX_BOBJ"},
    {"KVX_TABLEWIDGETROW", "KVX_ALIST"}, {"KVX_TABWIDGET", "KVX_QOBJ"}, {"KVX_TEXTEDIT", "KVX_QOBJ"},
    {"KVX_TIME", "KVX_ABSTRACT006"}, {"KVX_TIMEEDIT", "KVX_ABSTRACT006"}, {"KVX_TOOLBAR", "KVX_QOBJ"}, {"KVX_TOOLBUTTON", "KVX_ABSTRACT002"},
    {"KVX_TREEWIDGET", "KVX_QOBJ"}, {"KVX_TREEWIDGETITEM", "KVX_BOBJ"}, {"KVX_VBOXLAYOUT", "KVX_ABSTRACT004"},
    {"KVX_VERMANAGER", ""}, {"KVX_WIDGET", "KVX_QOBJ"}, {"KVX_WORKINPROGRESS", "KVX_ABSTRACT005"},
};

// Runs the three checks against the offered names and writes one report line per name to the
// stream it was given; it holds no other state, so the calls can run in any order.
class Checker {
public:
    // Keeps a reference to the stream, so the stream must outlive the checker, as the local pair
    // in Activate does.
    explicit Checker(QTextStream& out) : m_out(out) {}

    // A name that is not offered yields an empty Value rather than an error, so callers test the
    // result (null object or pointer) instead of the lookup.
    Value call(const char* name, const Array& args = {}) {
        const fondo::OfferedFunction fn = fondo::offeredFunction(QString::fromLatin1(name));
        return fn ? fn(args) : Value();
    }
    // Looks the name up without calling it; a miss is reported here, so callers only skip the name
    // and write nothing more for it.
    bool found(const char* name) {
        if (fondo::offeredFunction(QString::fromLatin1(name))) return true;
        m_out << "missing " << name << '\n';
        return false;
    }
    // Class functions are called with no arguments and answer their ClassObject; a missing name or
    // a non-class answer gives nullptr.
    const ClassObject* cls(const char* name) { return call(name).objectAs<ClassObject>(); }

    // For each class, besides the name and parent, the lowercase-name check expects derivesFrom to
    // match a class's own name whatever its case.
    void classes() {
        for (const auto& c : kClasses) {
            if (!found(c[0])) continue;
            const ClassObject* k = cls(c[0]);
            const QString parent = k && k->parent() ? k->parent()->name() : QString();
            // The last clause ties dialog ancestry to the table: KVX_CALC (parent KVX_DIALOG) and
            // KVX_DIALOG itself must derive from KVX_DIALOG, while KVX_GETFILE (parent
            // KVX_FILEDIALOG) must not. Any failure prints the parent actually found, empty when
            // there is none.
            if (!k || k->name() != QLatin1String(c[0]) || parent != QLatin1String(c[1]) ||
                !k->derivesFrom(QString::fromLatin1(c[0]).toLower()) || (k->parent() && !k->derivesFrom(parent)) ||
                k->derivesFrom(QStringLiteral("KVX_DIALOG")) != (qstrcmp(c[1], "KVX_DIALOG") == 0 || qstrcmp(c[0], "KVX_DIALOG") == 0))
                m_out << "bad " << c[0] << " parent=" << parent << '\n';
            else
                m_out << "ok " << c[0] << '\n';
        }
    }

    // Each object is made by its constructor function and again by its class's New.
    void objects(const Value& window) {
        // Objects made so far by function name, so later entries can use them as parents.
        QMap<QString, Value> made;
        for (const Made& m : kMade) {
            if (!found(m.function)) continue;
            const ClassObject* k = cls(m.cls);
            // A named parent whose function was missing is not in the map, so value() gives an
            // empty Value and the child is made without that parent.
            const Value parent = *m.parent ? made.value(QString::fromLatin1(m.parent)) : window;
            const QString fn = QString::fromLatin1(m.function);
            // Each object gets a name built as "O" plus the function, e.g. "OKVXLABEL"; the object
            // made again through New below is named with "N".
            const Value obj = call(m.function, {Value(QStringLiteral("O") + fn), parent});
            // Stored even when creation failed, so any child naming it then receives that empty
            // value as its parent.
            made.insert(fn, obj);
            const platform::Object* o = obj.object();
            if (!o) {
                m_out << "nocreate " << m.function << '\n';
            } else if (!k || !o->isDerivedFrom(k->name())) {
                m_out << "wrongclass " << m.function << ' ' << o->className() << '\n';
            } else if (k->constructorName() == fn && !isA(k->New({Value(QStringLiteral("N") + fn), parent}), *k)) {
                m_out << "nonew " << m.function << '\n';
            } else {
                m_out << "ok " << m.function << '\n';
            }
        }
    }

    // Every name is looked up first; only the few tried below are also called and their answers
    // checked against known results.
    void functions() {
        for (const char* name : kFunctions)
            if (found(name)) m_out << "ok " << name << '\n';
        // A few of them answer what they should, called by name.
        if (call("md5", {Value(QStringLiteral("abc"))}).toText() != QLatin1String("900150983cd24fb0d6963f7d28e17f72"))
            m_out << "bad md5\n";
        // Only the leading text of the answer is checked, so any version after it passes.
        if (!call("runtimeVersion").toText().startsWith(QLatin1String("Fondolino "))) m_out << "bad runtimeVersion\n";
        // The answer must be a wrapped QVariant whose URL host is the one in the given text.
        const Value urlValue = call("parseUrl", {Value(QStringLiteral("http://example.org/a?b=1"))});
        const auto* url = urlValue.objectAs<kvx::QtValueObject>();
        if (!url || url->variant().toUrl().host() != QLatin1String("example.org")) m_out << "bad parseUrl\n";
        // The pointer answered is cast to QNetworkAccessManager and deleted here, so each call's
        // client belongs to the caller.
        auto* client = static_cast<QNetworkAccessManager*>(call("newHttpClient").pointer());
        if (!client) m_out << "bad newHttpClient\n";
        delete client;
        // This name answers a meta-object pointer rather than an object, checked by its class
        // name.
        const auto* splash = static_cast<const QMetaObject*>(call("QSplashScreen").pointer());
        if (!splash || QLatin1String(splash->className()) != QLatin1String("QSplashScreen")) m_out << "bad QSplashScreen\n";
        // Passes when the answer wraps a non-empty byte array; its content is not examined.
        const Value bundleValue = call("KVXRESOURCES");
        const auto* bundle = bundleValue.objectAs<kvx::QtValueObject>();
        if (!bundle || bundle->variant().toByteArray().isEmpty()) m_out << "bad KVXRESOURCES\n";
        // KVX_DELETE by name: the value watching the object answers no object.
        const Value label = call("KVXLABEL", {Value(QStringLiteral("GONE")), Value(0)});
        // The label is made with parent 0 just above, so it is not a child of the main window.
        call("KVX_DELETE", {label});
        if (label.object()) m_out << "bad KVX_DELETE\n";
    }

private:
    // Null-safe: an empty value is not of any class.
    static bool isA(const Value& v, const ClassObject& k) { return v.object() && v.object()->isDerivedFrom(k.name()); }

    QTextStream& m_out;
};

// The form the loader obtains through OOP001; its class name is that same text.
class MainForm : public fondo::MainForm {
public:
    QString className() const override { return QStringLiteral("OOP001"); }

    // Answers 1 when the report file cannot be opened or the main window is not made; otherwise
    // the result of the window's own activation.
    int Activate() override {
        QFile file(QProcessEnvironment::systemEnvironment().value(QStringLiteral("FONDO_TEST_REPORT")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return 1;
        QTextStream out(&file);
        Checker check(out);
        // The main window is made first because objects() passes it as the default parent of
        // everything it makes.
        const Value window = check.call("KVXMAINWINDOW", {Value(QStringLiteral("OOP001"))});
        auto* main = window.objectAs<kvx_mainWindow>();
        const ClassObject* k = check.cls("KVX_MAINWINDOW");
        // When the function is missing, found writes "missing KVXMAINWINDOW" before the "nocreate"
        // line below.
        if (!check.found("KVXMAINWINDOW") || !main || !k || !main->isDerivedFrom(k->name())) {
            out << "nocreate KVXMAINWINDOW\n";
            return 1;
        }
        out << "ok KVXMAINWINDOW\n";
        check.classes();
        check.objects(window);
        check.functions();
        // "done" marks a complete run; the flush puts every line on disk before the window's
        // activation below.
        out << "done\n";
        out.flush();
        // The guard turns null if the window is destroyed before the timer fires, so close() is
        // never called on a deleted window.
        QPointer<kvx_mainWindow> guard(main);
        // A zero-delay timer fires only once the event loop runs, so the window closes itself
        // right after activation starts and KvxActivate can return.
        QTimer::singleShot(0, main, [guard] {
            if (guard) guard->close();
        });
        return main->KvxActivate();
    }
};

class MainFormClass : public fondo::MainFormClass {
public:
    // Each call hands the caller a new form it owns.
    std::unique_ptr<fondo::MainForm> New() override { return std::make_unique<MainForm>(); }
};

}  // namespace

// Unmangled entry point found by name; the function-local static is built on first call, and every
// call answers that same object.
extern "C" fondo::MainFormClass* OOP001() {
    static MainFormClass cls;
    return &cls;
}
