/*
 * Builds the registry through which modules reach the framework by name. kFunctions pairs each
 * name with a wrapper that takes the caller's argument array and reads each position, with a
 * fallback when it is missing or of the wrong kind. The wrapper calls the framework maker and
 * wraps the result: widgets that live by their Qt parent as watched values, shared objects as
 * owned ones, and Qt values through kvx::qtValue. kClasses lists the framework classes with their
 * parent and constructor names. ClassObject climbs parents and makes instances by looking those
 * names up again, so the two tables are linked only by name. Every look-up ignores case.
 */
#include "app/zmo-names.h"

#include "app/zmo-exports.h"
#include "kvx/source/custom/kvx-calc.h"
#include "kvx/source/custom/kvx-cwboxlabeled.h"
#include "kvx/source/custom/kvx-finder.h"
#include "kvx/source/kvx-abstract005.h"
#include "kvx/source/kvx-alist.h"
#include "kvx/source/kvx-bitmap.h"
#include "kvx/source/kvx-browse.h"
#include "kvx/source/kvx-browsearray.h"
#include "kvx/source/kvx-browsecolumn.h"
#include "kvx/source/kvx-browsedbf.h"
#include "kvx/source/kvx-checkbox.h"
#include "kvx/source/kvx-childwindow.h"
#include "kvx/source/kvx-combobox.h"
#include "kvx/source/kvx-containers.h"
#include "kvx/source/kvx-controls.h"
#include "kvx/source/kvx-dateedit.h"
#include "kvx/source/kvx-date.h"
#include "kvx/source/kvx-datetime.h"
#include "kvx/source/kvx-dialog.h"
#include "kvx/source/kvx-dialogs.h"
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-headerview.h"
#include "kvx/source/kvx-help.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-hyperlink.h"
#include "kvx/source/kvx-inputdate.h"
#include "kvx/source/kvx-inputnumeric.h"
#include "kvx/source/kvx-inputtext.h"
#include "kvx/source/kvx-label.h"
#include "kvx/source/kvx-layout.h"
#include "kvx/source/kvx-lineedit.h"
#include "kvx/source/kvx-listbox.h"
#include "kvx/source/kvx-mainwindow.h"
#include "kvx/source/kvx-mdiarea.h"
#include "kvx/source/kvx-menu.h"
#include "kvx/source/kvx-messagebox.h"
#include "kvx/source/kvx-modalwindow.h"
#include "kvx/source/kvx-model.h"
#include "kvx/source/kvx-modelarray.h"
#include "kvx/source/kvx-modelcolumn.h"
#include "kvx/source/kvx-modeldbf.h"
#include "kvx/source/kvx-movie.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-msginfo.h"
#include "kvx/source/kvx-nofreeze.h"
#include "kvx/source/kvx-radiobutton.h"
#include "kvx/source/kvx-resources.h"
#include "kvx/source/kvx-scope.h"
#include "kvx/source/kvx-statusbar.h"
#include "kvx/source/kvx-systemtrayicon.h"
#include "kvx/source/kvx-tableview.h"
#include "kvx/source/kvx-tablewidget.h"
#include "kvx/source/kvx-tabwidget.h"
#include "kvx/source/kvx-textedit.h"
#include "kvx/source/kvx-time.h"
#include "kvx/source/kvx-toolbar.h"
#include "kvx/source/kvx-toolbutton.h"
#include "kvx/source/kvx-trace.h"
#include "kvx/source/kvx-treewidget.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-vermanager.h"
#include "kvx/source/kvx-widget.h"
#include "widgets/zbttoolbar.h"

#include <QNetworkAccessManager>
#include <QSplashScreen>
#include <cstring>

namespace fondo {
namespace {

using platform::Array;
using platform::Value;

// An index past the end reads as no value, so a caller may leave out trailing arguments: with two
// arguments, arg(a, 2) is empty.
Value arg(const Array& a, size_t i) { return i < a.size() ? a[i] : Value(); }

// A whole-number argument; `fallback` when it is missing or no number.
int intArg(const Array& a, size_t i, int fallback = 0) {
    const Value v = arg(a, i);
    // Only a number value is converted, and it is narrowed to int.
    return v.isNumber() ? static_cast<int>(v.toInt()) : fallback;
}

// A Qt object argument: a framework object's Qt part, or a Qt object
// handed over as a pointer; anything else none.
QObject* qtObjectArg(const Value& v) {
    // A framework object answers the Qt object it wraps, a pointer value is read as a QObject
    // pointer, and any other value gives nullptr.
    if (const auto* k = v.objectAs<kvx_qobj>()) return k->qtObject();
    return v.isPointer() ? static_cast<QObject*>(v.pointer()) : nullptr;
}

// A framework object that lives by its Qt parent (or its caller).
Value watched(platform::Object* o) { return o ? Value::object(o) : Value(); }

// The typed shared pointer becomes one to platform::Object, so the answered value shares ownership
// of the object; a null pointer gives no value.
template <class T>
Value owned(std::shared_ptr<T> p) {
    return p ? Value::object(std::shared_ptr<platform::Object>(std::move(p))) : Value();
}

// One offered function: its name, matched without regard to case, and the wrapper called with the
// argument array.
struct Entry {
    const char* name;
    OfferedFunction call;
};

// Constructor functions taking (name, parent).
#define NAMED(F) {#F, [](const Array& a) { return watched(F(arg(a, 0), kvx::ParentArg(arg(a, 1)))); }}
// For makers without parameters that answer a shared pointer: any arguments passed are ignored,
// and the module shares ownership of the result.
#define SHARED0(F) {#F, [](const Array&) { return owned(F()); }}
// Answers the class description of that name from kClasses instead of calling a maker; a module
// then calls New on it or asks what it derives from.
#define CLASS_FN(C) {#C, [](const Array&) { return Value::object(const_cast<ClassObject*>(classObject(#C))); }}

// The names offered to modules. Entries written out by hand adapt makers whose parameters are not
// (name, parent); for example, KVXDATE given only a year fills month and day with 0 through
// intArg. Look-up stops at the first match, so only the first entry of any repeated name could be
// reached.
const Entry kFunctions[] = {
    NAMED(KVXACTION),
    {"KVXALIST", [](const Array& a) { return owned(KVXALIST(arg(a, 0), arg(a, 1))); }},
    {"KVXARRAYTOCOLOR", [](const Array& a) { return kvx::qtValue(KVXARRAYTOCOLOR(arg(a, 0))); }},
    NAMED(KVXBITMAP),
    NAMED(KVXBROWSE),
    NAMED(KVXBROWSEARRAY),
    {"KVXBROWSECOLUMN", [](const Array& a) { return owned(KVXBROWSECOLUMN(arg(a, 0), kvx::ParentArg(arg(a, 1)))); }},
    NAMED(KVXBROWSEDBF),
    NAMED(KVXBUTTON),
    NAMED(KVXCALC),
    NAMED(KVXCHECKBOX),
    NAMED(KVXCHILDWINASYNC),
    NAMED(KVXCHILDWINDOW),
    NAMED(KVXCOLORDIALOG),
    NAMED(KVXCOMBOBOX),
    NAMED(KVXCOMMANDLINKBUTTON),
    NAMED(KVXCONTEXTMENU),
    NAMED(KVXCWCOMBOBOX),
    NAMED(KVXCWDATEEDIT),
    NAMED(KVXCWDATETIMEEDIT),
    NAMED(KVXCWINPUTDATE),
    NAMED(KVXCWINPUTDATEC),
    NAMED(KVXCWINPUTNUMERIC),
    NAMED(KVXCWINPUTTEXT),
    NAMED(KVXCWLINEEDIT),
    NAMED(KVXCWLISTBOX),
    // No argument: an invalid date; else year, month, day.
    {"KVXDATE",
     [](const Array& a) { return owned(a.empty() ? KVXDATE() : KVXDATE(intArg(a, 0), intArg(a, 1), intArg(a, 2))); }},
    NAMED(KVXDATEEDIT),
    {"KVXDATETIME",
     [](const Array& a) {
         // No argument: now; a Qt date-time value: a copy of it.
         const auto* q = arg(a, 0).objectAs<kvx::QtValueObject>();
         // Any argument other than a Qt value convertible to QDateTime falls back to the
         // no-argument form, so a wrong argument gives the current moment; the module owns the
         // result through the answered value.
         return owned(q && q->variant().canConvert<QDateTime>() ? KVXDATETIME(q->variant().toDateTime()) : KVXDATETIME());
     }},
    NAMED(KVXDATETIMEEDIT),
    NAMED(KVXDIAL),
    NAMED(KVXDIALOG),
    NAMED(KVXDOCKWIDGET),
    {"KVXERR", [](const Array& a) { return Value(KVXERR(arg(a, 0), arg(a, 1))); }},
    {"KVXERRORNEW",
     [](const Array& a) {
         // A missing or non-numeric code becomes 7000, non-text messages become empty, and the
         // third argument is passed through as given.
         const Value code = arg(a, 0);
         // The maker's result builds a new shared ErrorObject, owned by the answered value.
         return Value::object(std::make_shared<ErrorObject>(
             KVXERRORNEW(code.isNumber() ? static_cast<int>(code.toInt()) : 7000,
                         arg(a, 1).isText() ? arg(a, 1).toText() : QString(), arg(a, 2),
                         arg(a, 3).isText() ? arg(a, 3).toText() : QString())));
     }},
    NAMED(KVXFILEDIALOG),
    NAMED(KVXFINDER),
    NAMED(KVXFONTDIALOG),
    NAMED(KVXFORMLAYOUT),
    NAMED(KVXFRAME),
    NAMED(KVXGETDIRECTORY),
    NAMED(KVXGETFILE),
    NAMED(KVXGRIDLAYOUT),
    NAMED(KVXGROUPBOX),
    NAMED(KVXHBOXLAYOUT),
    {"KVXHEADERVIEW",
     [](const Array& a) {
         const Value o = arg(a, 0);
         // A number argument is taken as the orientation's value; anything else gives
         // Qt::Horizontal.
         return watched(KVXHEADERVIEW(o.isNumber() ? static_cast<int>(o.toInt()) : Qt::Horizontal,
                                      kvx::ParentArg(arg(a, 1))));
     }},
    NAMED(KVXHELP),
    {"KVXHLIST", [](const Array& a) { return owned(KVXHLIST(arg(a, 0), arg(a, 1), arg(a, 2))); }},
    NAMED(KVXHYPERLINK),
    NAMED(KVXINPUTDATE),
    NAMED(KVXINPUTDATEC),
    NAMED(KVXINPUTNUMERIC),
    NAMED(KVXINPUTTEXT),
    {"KVXISSPACE", [](const Array& a) { return Value(a.empty() ? KVXISSPACE() : KVXISSPACE(a[0])); }},
    {"KVXISVALIDICON", [](const Array& a) { return Value(KVXISVALIDICON(arg(a, 0))); }},
    NAMED(KVXLABEL),
    NAMED(KVXLCD),
    NAMED(KVXLCDNUMBER),
    NAMED(KVXLINEEDIT),
    NAMED(KVXLISTBOX),
    NAMED(KVXMAINMENU),
    {"KVXMAINWINDOW", [](const Array& a) { return watched(KVXMAINWINDOW(arg(a, 0))); }},
    NAMED(KVXMDIAREA),
    {"KVXMDISUBWINDOW",
     [](const Array& a) {
         // Window flags come as an integer in the third argument; without one the sub-window gets
         // Qt::Window.
         return watched(KVXMDISUBWINDOW(arg(a, 0), kvx::ParentArg(arg(a, 1)),
                                        Qt::WindowFlags(intArg(a, 2, static_cast<int>(Qt::Window)))));
     }},
    NAMED(KVXMENU),
    NAMED(KVXMENUBAR),
    NAMED(KVXMESSAGEBOX),
    NAMED(KVXMODALWINDOW),
    SHARED0(KVXMODEL),
    SHARED0(KVXMODELARRAY),
    SHARED0(KVXMODELCOLUMN),
    SHARED0(KVXMODELDBF),
    NAMED(KVXMOVIE),
    {"KVXNOFREEZE", [](const Array& a) { return owned(KVXNOFREEZE(arg(a, 0))); }},
    NAMED(KVXPROGRESSBAR),
    NAMED(KVXPROGRESSDIALOG),
    // Name, parent, then the animated object and the property name.
    {"KVXPROPERTYANIMATION",
     [](const Array& a) {
         // The argument count chooses the overload: two or fewer make the animation without a
         // target, three add the target, four or more add the property name as well; a fifth and
         // later are ignored.
         const kvx::ParentArg parent(arg(a, 1));
         if (a.size() < 3) return watched(KVXPROPERTYANIMATION(arg(a, 0), parent));
         // A target that is neither a framework object nor a pointer arrives as nullptr.
         QObject* target = qtObjectArg(arg(a, 2));
         return watched(a.size() < 4 ? KVXPROPERTYANIMATION(arg(a, 0), parent, target)
                                     : KVXPROPERTYANIMATION(arg(a, 0), parent, target, arg(a, 3)));
     }},
    NAMED(KVXPUSHBUTTON),
    {"KVXQICONRETURNED", [](const Array& a) { return kvx::qtValue(KVXQICONRETURNED(arg(a, 0))); }},
    {"KVXQV2QVL",
     [](const Array& a) {
         // An argument that does not wrap a Qt value converts an empty QVariant.
         const auto* q = arg(a, 0).objectAs<kvx::QtValueObject>();
         return KVXQV2QVL(q ? q->variant() : QVariant());
     }},
    NAMED(KVXRADIOBUTTON),
    NAMED(KVXSAVEFILE),
    NAMED(KVXSLIDER),
    NAMED(KVXSPINBOX),
    NAMED(KVXSTATUSBAR),
    NAMED(KVXSYSTEMTRAY),
    NAMED(KVXSYSTEMTRAYICON),
    NAMED(KVXTABLE),
    NAMED(KVXTABLEVIEW),
    NAMED(KVXTABLEWIDGET),
    NAMED(KVXTABWIDGET),
    NAMED(KVXTEXTEDIT),
    // No argument: an invalid time; else hour, minute, second, millisecond.
    {"KVXTIME",
     [](const Array& a) {
         // Missing parts read as 0, so KVXTIME with 10 and 30 gives 10:30:00.000.
         return owned(a.empty() ? KVXTIME() : KVXTIME(intArg(a, 0), intArg(a, 1), intArg(a, 2), intArg(a, 3)));
     }},
    NAMED(KVXTIMEEDIT),
    NAMED(KVXTOOLBAR),
    NAMED(KVXTOOLBUTTON),
    {"KVXTRACE", [](const Array& a) { return kvx::traceValues(a), Value(); }},
    {"KVXTRACE2", [](const Array& a) { return Value(KVXTRACE2(arg(a, 0))); }},
    {"KVXTRANSFORM",
     [](const Array& a) {
         // Defaults are number 0 and empty text; the flag is true only for a logical true, so a
         // missing third argument passes false.
         return Value(KVXTRANSFORM(arg(a, 0).isNumber() ? arg(a, 0).toNumber() : platform::Number(0),
                                   arg(a, 1).isText() ? arg(a, 1).toText() : QString(),
                                   arg(a, 2).isLogical() && arg(a, 2).toBool()));
     }},
    NAMED(KVXTREE),
    NAMED(KVXTREEITEM),
    NAMED(KVXTREEWIDGET),
    NAMED(KVXTREEWIDGETITEM),
    {"KVXUNTRANSFORM", [](const Array& a) { return Value(KVXUNTRANSFORM(arg(a, 0).isText() ? arg(a, 0).toText() : QString())); }},
    NAMED(KVXVBOXLAYOUT),
    {"KVXVERMANAGER", [](const Array& a) { return owned(KVXVERMANAGER(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4))); }},
    NAMED(KVXWIDGET),
    NAMED(KVXWORKINPROGRESS),

    CLASS_FN(KVX_ABSTRACT001), CLASS_FN(KVX_ABSTRACT002), CLASS_FN(KVX_ABSTRACT003), CLASS_FN(KVX_ABSTRACT004),
    CLASS_FN(KVX_ABSTRACT005), CLASS_FN(KVX_ABSTRACT006), CLASS_FN(KVX_ABSTRACT007), CLASS_FN(KVX_ABSTRACTWIN),
    CLASS_FN(KVX_ACTION), CLASS_FN(KVX_ALIST), CLASS_FN(KVX_BITMAP), CLASS_FN(KVX_BOBJ), CLASS_FN(KVX_BROWSE),
    CLASS_FN(KVX_BROWSEARRAY), CLASS_FN(KVX_BROWSECOLUMN), CLASS_FN(KVX_BROWSEDBF), CLASS_FN(KVX_CALC),
    CLASS_FN(KVX_CHECKBOX), CLASS_FN(KVX_CHILDWINASYNC), CLASS_FN(KVX_CHILDWINDOW), CLASS_FN(KVX_COLORDIALOG),
    CLASS_FN(KVX_COMBOBOX), CLASS_FN(KVX_COMMANDLINKBUTTON), CLASS_FN(KVX_CONTEXTMENU), CLASS_FN(KVX_CWBOXLABELED),
    CLASS_FN(KVX_DATE), CLASS_FN(KVX_DATEEDIT), CLASS_FN(KVX_DATETIME), CLASS_FN(KVX_DATETIMEEDIT), CLASS_FN(KVX_DIAL),
    CLASS_FN(KVX_DIALOG), CLASS_FN(KVX_DOCKWIDGET), CLASS_FN(KVX_FILEDIALOG), CLASS_FN(KVX_FINDER),
    CLASS_FN(KVX_FONTDIALOG), CLASS_FN(KVX_FORMLAYOUT), CLASS_FN(KVX_FRAME), CLASS_FN(KVX_GETDIRECTORY),
    CLASS_FN(KVX_GETFILE), CLASS_FN(KVX_GRIDLAYOUT), CLASS_FN(KVX_GROUPBOX), CLASS_FN(KVX_HBOXLAYOUT),
    CLASS_FN(KVX_HEADERVIEW), CLASS_FN(KVX_HELP), CLASS_FN(KVX_HLIST), CLASS_FN(KVX_HYPERLINK),
    CLASS_FN(KVX_INPUTDATE), CLASS_FN(KVX_INPUTDATEC), CLASS_FN(KVX_INPUTNUMERIC), CLASS_FN(KVX_INPUTTEXT),
    CLASS_FN(KVX_LABEL), CLASS_FN(KVX_LCDNUMBER), CLASS_FN(KVX_LINEEDIT), CLASS_FN(KVX_LISTBOX), CLASS_FN(KVX_MAIN),
    CLASS_FN(KVX_MAINWINDOW), CLASS_FN(KVX_MDIAREA), CLASS_FN(KVX_MDISUBWINDOW), CLASS_FN(KVX_MENU),
    CLASS_FN(KVX_MENUBAR), CLASS_FN(KVX_MESSAGEBOX), CLASS_FN(KVX_MODALWINDOW), CLASS_FN(KVX_MODEL),
    CLASS_FN(KVX_MODELARRAY), CLASS_FN(KVX_MODELCOLUMN), CLASS_FN(KVX_MODELDBF), CLASS_FN(KVX_MOVIE),
    CLASS_FN(KVX_NOFREEZE), CLASS_FN(KVX_PROGRESSBAR), CLASS_FN(KVX_PROGRESSDIALOG), CLASS_FN(KVX_PROPERTYANIMATION),
    CLASS_FN(KVX_PUSHBUTTON), CLASS_FN(KVX_QOBJ), CLASS_FN(KVX_RADIOBUTTON), CLASS_FN(KVX_SAVEFILE),
    CLASS_FN(KVX_SLIDER), CLASS_FN(KVX_SPINBOX), CLASS_FN(KVX_STATUSBAR), CLASS_FN(KVX_STATUSDATETIME),
    CLASS_FN(KVX_SYSTEMTRAYICON), CLASS_FN(KVX_TABLEVIEW), CLASS_FN(KVX_TABLEWIDGET), CLASS_FN(KVX_TABLEWIDGETCOLUMN),
    CLASS_FN(KVX_TABLEWIDGETROW), CLASS_FN(KVX_TABWIDGET), CLASS_FN(KVX_TEXTEDIT), CLASS_FN(KVX_TIME), CLASS_FN(KVX_TIMEEDIT),
    CLASS_FN(KVX_TOOLBAR), CLASS_FN(KVX_TOOLBUTTON), CLASS_FN(KVX_TREEWIDGET), CLASS_FN(KVX_TREEWIDGETITEM),
    CLASS_FN(KVX_VBOXLAYOUT), CLASS_FN(KVX_VERMANAGER), CLASS_FN(KVX_WIDGET), CLASS_FN(KVX_WORKINPROGRESS),

    {"KVX_DELETE", [](const Array& a) { return KVX_DELETE(arg(a, 0)), Value(); }},
    {"KVX_QWITH", [](const Array& a) { return watched(KVX_QWITH(arg(a, 0).isNumber() ? static_cast<int>(arg(a, 0).toInt()) : 0)); }},
    {"KVX_SETNOPARENT", [](const Array& a) { return KVX_SETNOPARENT(arg(a, 0)), Value(); }},
    {"MSGBOX",
     [](const Array& a) {
         // All eight positions are forwarded, and those the caller leaves out arrive as empty
         // values.
         return Value(MSGBOX(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7)));
     }},
    {"MSGINFO", [](const Array& a) { return Value(MSGINFO(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4))); }},
    {"MSGWARNING", [](const Array& a) { return Value(MSGWARNING(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4))); }},
    {"MSGYESNO", [](const Array& a) { return Value(MSGYESNO(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4))); }},
    NAMED(ZBTTOOLBAR),
    {"KVXRESOURCES", [](const Array&) { return kvx::qtValue(KVXRESOURCES()); }},

    // Qt's splash-screen class: its meta-object (a module makes its screens with `new QSplashScreen`).
    {"QSplashScreen",
     [](const Array&) { return Value::pointer(const_cast<QMetaObject*>(&QSplashScreen::staticMetaObject)); }},
    {"md5", [](const Array& a) { return Value(md5(arg(a, 0).isText() ? arg(a, 0).toText() : QString())); }},
    {"runtimeVersion", [](const Array&) { return Value(runtimeVersion()); }},
    {"parseUrl", [](const Array& a) { return kvx::qtValue(parseUrl(arg(a, 0).isText() ? arg(a, 0).toText() : QString())); }},
    // A new client owned by the framework object given, else by the caller.
    {"newHttpClient",
     [](const Array& a) { return Value::pointer(newHttpClient(kvx::ParentArg(arg(a, 0)).object())); }},
};

#undef NAMED
#undef SHARED0
#undef CLASS_FN

// Each framework class, its framework parent (the first framework base) and
// its constructor function.
const ClassObject kClasses[] = {
    {"KVX_BOBJ", "", ""},
    {"KVX_QOBJ", "KVX_BOBJ", ""},
    {"KVX_ABSTRACT001", "KVX_QOBJ", ""},
    {"KVX_ABSTRACT002", "KVX_QOBJ", ""},
    {"KVX_ABSTRACT003", "KVX_QOBJ", ""},
    {"KVX_ABSTRACT004", "KVX_QOBJ", ""},
    {"KVX_ABSTRACT005", "KVX_QOBJ", ""},
    {"KVX_ABSTRACT006", "KVX_QOBJ", ""},
    {"KVX_ABSTRACT007", "KVX_QOBJ", ""},
    {"KVX_ABSTRACTWIN", "KVX_QOBJ", ""},
    {"KVX_ACTION", "KVX_ABSTRACT003", "KVXACTION"},
    {"KVX_ALIST", "KVX_BOBJ", "KVXALIST"},
    {"KVX_BITMAP", "KVX_LABEL", "KVXBITMAP"},
    {"KVX_BROWSE", "KVX_QOBJ", "KVXBROWSE"},
    {"KVX_BROWSEARRAY", "KVX_BROWSE", "KVXBROWSEARRAY"},
    {"KVX_BROWSECOLUMN", "KVX_BOBJ", "KVXBROWSECOLUMN"},
    {"KVX_BROWSEDBF", "KVX_BROWSE", "KVXBROWSEDBF"},
    {"KVX_CALC", "KVX_DIALOG", "KVXCALC"},
    {"KVX_CHECKBOX", "KVX_QOBJ", "KVXCHECKBOX"},
    {"KVX_CHILDWINASYNC", "KVX_ABSTRACTWIN", "KVXCHILDWINASYNC"},
    {"KVX_CHILDWINDOW", "KVX_ABSTRACTWIN", "KVXCHILDWINDOW"},
    {"KVX_COLORDIALOG", "KVX_ABSTRACTWIN", "KVXCOLORDIALOG"},
    {"KVX_COMBOBOX", "KVX_ABSTRACT002", "KVXCOMBOBOX"},
    {"KVX_COMMANDLINKBUTTON", "KVX_ABSTRACT002", "KVXCOMMANDLINKBUTTON"},
    {"KVX_CONTEXTMENU", "KVX_ABSTRACT003", "KVXCONTEXTMENU"},
    {"KVX_CWBOXLABELED", "KVX_FRAME", ""},
    {"KVX_DATE", "KVX_ABSTRACT006", "KVXDATE"},
    {"KVX_DATEEDIT", "KVX_ABSTRACT006", "KVXDATEEDIT"},
    {"KVX_DATETIME", "KVX_ABSTRACT006", "KVXDATETIME"},
    {"KVX_DATETIMEEDIT", "KVX_ABSTRACT006", "KVXDATETIMEEDIT"},
    {"KVX_DIAL", "KVX_ABSTRACT001", "KVXDIAL"},
    {"KVX_DIALOG", "KVX_ABSTRACTWIN", "KVXDIALOG"},
    {"KVX_DOCKWIDGET", "KVX_QOBJ", "KVXDOCKWIDGET"},
    {"KVX_FILEDIALOG", "KVX_ABSTRACTWIN", "KVXFILEDIALOG"},
    {"KVX_FINDER", "KVX_QOBJ", "KVXFINDER"},
    {"KVX_FONTDIALOG", "KVX_ABSTRACTWIN", "KVXFONTDIALOG"},
    {"KVX_FORMLAYOUT", "KVX_ABSTRACT004", "KVXFORMLAYOUT"},
    {"KVX_FRAME", "KVX_QOBJ", "KVXFRAME"},
    {"KVX_GETDIRECTORY", "KVX_FILEDIALOG", "KVXGETDIRECTORY"},
    {"KVX_GETFILE", "KVX_FILEDIALOG", "KVXGETFILE"},
    {"KVX_GRIDLAYOUT", "KVX_ABSTRACT004", "KVXGRIDLAYOUT"},
    {"KVX_GROUPBOX", "KVX_QOBJ", "KVXGROUPBOX"},
    {"KVX_HBOXLAYOUT", "KVX_ABSTRACT004", "KVXHBOXLAYOUT"},
    {"KVX_HEADERVIEW", "KVX_QOBJ", "KVXHEADERVIEW"},
    {"KVX_HELP", "KVX_DIALOG", "KVXHELP"},
    {"KVX_HLIST", "KVX_BOBJ", "KVXHLIST"},
    {"KVX_HYPERLINK", "KVX_LABEL", "KVXHYPERLINK"},
    {"KVX_INPUTDATE", "KVX_ABSTRACT007", "KVXINPUTDATE"},
    {"KVX_INPUTDATEC", "KVX_INPUTDATE", "KVXINPUTDATEC"},
    {"KVX_INPUTNUMERIC", "KVX_ABSTRACT007", "KVXINPUTNUMERIC"},
    {"KVX_INPUTTEXT", "KVX_ABSTRACT007", "KVXINPUTTEXT"},
    {"KVX_LABEL", "KVX_QOBJ", "KVXLABEL"},
    {"KVX_LCDNUMBER", "KVX_QOBJ", "KVXLCDNUMBER"},
    {"KVX_LINEEDIT", "KVX_QOBJ", "KVXLINEEDIT"},
    {"KVX_LISTBOX", "KVX_QOBJ", "KVXLISTBOX"},
    {"KVX_MAIN", "KVX_BOBJ", ""},
    {"KVX_MAINWINDOW", "KVX_ABSTRACTWIN", "KVXMAINWINDOW"},
    {"KVX_MDIAREA", "KVX_QOBJ", "KVXMDIAREA"},
    {"KVX_MDISUBWINDOW", "KVX_QOBJ", "KVXMDISUBWINDOW"},
    {"KVX_MENU", "KVX_ABSTRACT003", "KVXMENU"},
    {"KVX_MENUBAR", "KVX_ABSTRACT003", "KVXMENUBAR"},
    {"KVX_MESSAGEBOX", "KVX_QOBJ", "KVXMESSAGEBOX"},
    {"KVX_MODALWINDOW", "KVX_ABSTRACTWIN", "KVXMODALWINDOW"},
    {"KVX_MODEL", "KVX_BOBJ", "KVXMODEL"},
    {"KVX_MODELARRAY", "KVX_MODELCOLUMN", "KVXMODELARRAY"},
    {"KVX_MODELCOLUMN", "KVX_MODEL", "KVXMODELCOLUMN"},
    {"KVX_MODELDBF", "KVX_MODELCOLUMN", "KVXMODELDBF"},
    {"KVX_MOVIE", "KVX_LABEL", "KVXMOVIE"},
    {"KVX_NOFREEZE", "KVX_BOBJ", "KVXNOFREEZE"},
    {"KVX_PROGRESSBAR", "KVX_ABSTRACT001", "KVXPROGRESSBAR"},
    {"KVX_PROGRESSDIALOG", "KVX_ABSTRACT005", "KVXPROGRESSDIALOG"},
    {"KVX_PROPERTYANIMATION", "KVX_QOBJ", "KVXPROPERTYANIMATION"},
    {"KVX_PUSHBUTTON", "KVX_ABSTRACT002", "KVXPUSHBUTTON"},
    {"KVX_RADIOBUTTON", "KVX_QOBJ", "KVXRADIOBUTTON"},
    {"KVX_SAVEFILE", "KVX_FILEDIALOG", "KVXSAVEFILE"},
    {"KVX_SLIDER", "KVX_ABSTRACT001", "KVXSLIDER"},
    {"KVX_SPINBOX", "KVX_ABSTRACT001", "KVXSPINBOX"},
    {"KVX_STATUSBAR", "KVX_QOBJ", "KVXSTATUSBAR"},
    {"KVX_STATUSDATETIME", "KVX_LABEL", ""},
    {"KVX_SYSTEMTRAYICON", "KVX_QOBJ", "KVXSYSTEMTRAYICON"},
    {"KVX_TABLEVIEW", "KVX_QOBJ", "KVXTABLEVIEW"},
    {"KVX_TABLEWIDGET", "KVX_QOBJ", "KVXTABLEWIDGET"},
    {"KVX_TABLEWIDGETCOLUMN", "KVX_BOBJ", ""},
    {"KVX_TABLEWIDGETROW", "KVX_ALIST", ""},
    {"KVX_TABWIDGET", "KVX_QOBJ", "KVXTABWIDGET"},
    {"KVX_TEXTEDIT", "KVX_QOBJ", "KVXTEXTEDIT"},
    {"KVX_TIME", "KVX_ABSTRACT006", "KVXTIME"},
    {"KVX_TIMEEDIT", "KVX_ABSTRACT006", "KVXTIMEEDIT"},
    {"KVX_TOOLBAR", "KVX_QOBJ", "KVXTOOLBAR"},
    {"KVX_TOOLBUTTON", "KVX_ABSTRACT002", "KVXTOOLBUTTON"},
    {"KVX_TREEWIDGET", "KVX_QOBJ", "KVXTREEWIDGET"},
    {"KVX_TREEWIDGETITEM", "KVX_BOBJ", "KVXTREEWIDGETITEM"},
    {"KVX_VBOXLAYOUT", "KVX_ABSTRACT004", "KVXVBOXLAYOUT"},
    {"KVX_VERMANAGER", "", "KVXVERMANAGER"},
    {"KVX_WIDGET", "KVX_QOBJ", "KVXWIDGET"},
    {"KVX_WORKINPROGRESS", "KVX_ABSTRACT005", "KVXWORKINPROGRESS"},
};

}  // namespace

// A linear scan in table order that ignores case: "kvxlabel" finds KVXLABEL. The first match wins,
// and an unknown name answers nullptr, which the caller must test before calling.
OfferedFunction offeredFunction(const QString& name) {
    for (const Entry& e : kFunctions)
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) return e.call;
    return nullptr;
}

// The same scan over kClasses; the answer points into the static table, so it stays valid for the
// program's life and must not be freed.
const ClassObject* classObject(const QString& name) {
    for (const ClassObject& c : kClasses)
        if (name.compare(c.name(), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// An empty parent name ends the chain, so KVX_BOBJ and KVX_VERMANAGER are roots; a parent name
// absent from the table also answers nullptr.
const ClassObject* ClassObject::parent() const { return *m_parent ? classObject(QString::fromLatin1(m_parent)) : nullptr; }

// Starts at the class itself, then climbs: KVX_INPUTDATEC derives from KVX_INPUTDATE,
// KVX_ABSTRACT007, KVX_QOBJ and KVX_BOBJ, so derivesFrom("kvx_qobj") is true while
// derivesFrom("KVX_LABEL") is false.
bool ClassObject::derivesFrom(const QString& className) const {
    for (const ClassObject* c = this; c; c = c->parent())
        if (className.compare(c->name(), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Classes with an empty constructor name, such as KVX_ABSTRACT001 or KVX_MAIN, answer no value.
// Others forward the arguments to the offered function of that name, for example KVX_LABEL to
// KVXLABEL with (name, parent). A constructor name missing from kFunctions also answers no value.
Value ClassObject::New(const Array& args) const {
    const OfferedFunction fn = *m_constructor ? offeredFunction(constructorName()) : nullptr;
    return fn ? fn(args) : Value();
}

}  // namespace fondo
