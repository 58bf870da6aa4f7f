#include "app/oop000.h"

#include "app/checkdbf.h"
#include "app/oopmisc.h"
#include "app/zmo-api.h"
#include "app/zmo.h"
#include "kvx/kvxcpp/KVXItemModel.h"
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-hlist.h"
#include "kvx/source/kvx-main.h"
#include "kvx/source/kvx-msgbox.h"
#include "kvx/source/kvx-utils.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "resources/resources.h"
#include "zbtlib/zbtops.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSize>
#include <QStandardPaths>
#include <memory>

namespace {

using platform::Value;

struct ToolbarKey {
    const char* key;
    const char* value;
};

// Caption, icon and tooltip of the twelve tool-bar buttons, in order.
const ToolbarKey kToolbarKeys[] = {
    {"btExit_Caption", "&Esce"},          {"btExit_Icon", ":EXIT"},        {"btExit_Tooltip", "Esce"},
    {"btClear_Caption", "&Pulisce"},      {"btClear_Icon", ":CLEAR"},      {"btClear_Tooltip", "Pulisce"},
    {"btFilter_Caption", "&Filtra"},      {"btFilter_Icon", ":FILTER"},    {"btFilter_Tooltip", "Filtra"},
    {"btFinder_Caption", "&Ricerca"},     {"btFinder_Icon", ":FINDER"},    {"btFinder_Tooltip", "Ricerca"},
    {"btImport_Caption", "&Importa"},     {"btImport_Icon", ":IMPORT"},    {"btImport_Tooltip", "Importa"},
    {"btRecAdd_Caption", "&Aggiunge"},    {"btRecAdd_Icon", ":RECADD"},    {"btRecAdd_Tooltip", "Aggiunge"},
    {"btRecDel_Caption", "&Cancella"},    {"btRecDel_Icon", ":RECDEL"},    {"btRecDel_Tooltip", "Cancella"},
    {"btRecEdit_Caption", "&Modifica"},   {"btRecEdit_Icon", ":RECEDIT"},  {"btRecEdit_Tooltip", "Modifica"},
    {"btRecSel_Caption", "&Seleziona"},   {"btRecSel_Icon", ":RECSEL"},    {"btRecSel_Tooltip", "Seleziona"},
    {"btSave_Caption", "&Salva"},         {"btSave_Icon", ":SAVE"},        {"btSave_Tooltip", "Salva"},
    {"btFind_Caption", "&Trova"},         {"btFind_Icon", ":SEARCH"},      {"btFind_Tooltip", "Trova"},
    {"btUndo_Caption", "&Abbandona"},     {"btUndo_Icon", ":UNDO"},        {"btUndo_Tooltip", "Abbandona"},
};

// The application-data folder "DataDir" got at start-up, kept to tell it
// from a folder the user named.
QString& defaultDataDir() {
    static QString dir;
    return dir;
}

QString& missingWorkdirText() {
    static QString dir;
    return dir;
}


// A function of a loaded module, looked up by name when it is called. A
// name nobody defines is a run-time error; answers nullptr when the handler
// lets the program go on.
void* moduleFunction(const char* name) {
    if (void* p = zmo::symbol(name)) return p;
    platform::ErrorRecord e;
    e.genCode = 12;  // undefined function
    e.subSystem = QStringLiteral("BASE");
    e.subCode = 1001;
    e.description = QStringLiteral("Undefined function");
    e.operation = QString::fromLatin1(name).toUpper();
    e.canDefault = true;
    platform::raiseError(e);
    return nullptr;
}

}  // namespace

namespace fondo {

bool dataDirIsDefault() {
    return !defaultDataDir().isEmpty() && appconfig::text(QStringLiteral("DataDir")) == defaultDataDir();
}

QString missingWorkdir() { return missingWorkdirText(); }

void warnMissingWorkdir() {
    if (missingWorkdirText().isEmpty()) return;
    MSGWARNING(Value(missingWorkdirText() + QStringLiteral(" directory doesn't exist: the data folder is ") +
                     appconfig::text(QStringLiteral("DataDir"))));
}

void runStartProcedures() {
    kvx::clearModelsSharedState();
    KVX_STARTER();
    ZMO_STARTUP();
    OOP000_INIT();
    platform::addExitHook(&OOP000_EXIT);
}

}  // namespace fondo

void OOP000_INIT() {
    platform::RuntimeSettings& s = platform::settings();
    s.codePage = QStringLiteral("ITWIN");
    s.consoleCodePage = QStringLiteral("ITWIN");
    s.tableCodePage = s.codePage;
    s.epoch = 2000;
    s.century = true;
    s.exclusive = false;
    s.deletedHidden = false;
    s.dateFormat = platform::italianDateFormat(s.century);
    // What the bookkeeping operations report reaches the screen as a box.
    zbtops::setNoticeHook([](const QString& text) { MSGINFO(Value(text)); });
    // Why a record was not written goes to the error log; the form's box
    // says the result code.
    zbtops::setFailureLogHook([](const platform::ErrorRecord& e) { KVXERRORLOG(e); });
}

void OOP000_EXIT() {
    APP_CONFIG()->clear();
    Q7NDBS()->close();
}

void P000_STARTUP(const QStringList& args) {
    auto config = APP_CONFIG();
    const QString programDir = QDir::toNativeSeparators(QDir::cleanPath(platform::programDir())) + QDir::separator();
    config->hset(QStringLiteral("ProgramDir"), Value(programDir));
    config->hset(QStringLiteral("DataDir"), Value(QString()));
    for (const ToolbarKey& k : kToolbarKeys)
        config->hset(QString::fromLatin1(k.key), Value(QString::fromLatin1(k.value)));

    defaultDataDir() = QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    config->hset(QStringLiteral("DataDir"), Value(defaultDataDir()));

    missingWorkdirText().clear();
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--workdir") && i + 1 < args.size()) {
            ++i;
            const QString folder = QDir::toNativeSeparators(QDir::cleanPath(programDir + QDir::separator() + args[i]));
            // Only an existing folder; a file of that name is ignored too
            // (and said once the framework runs).
            if (QFileInfo(folder).isDir()) {
                config->hset(QStringLiteral("DataDir"), Value(folder));
                missingWorkdirText().clear();
            } else {
                missingWorkdirText() = folder;
            }
        }
        if (args[i] == QLatin1String("--d")) DEVELOPMODULE(true);
    }

    auto catalog = Q7NDBS();
    catalog->setCodePage(Value(QStringLiteral("ITWIN")));
    catalog->setPath(Value(programDir));
}

int P000_SHOWMAINFORM() {
    LOADMODULE(QStringLiteral("oop001"));
    auto mainFormClass = reinterpret_cast<fondo::MainFormClassFunction>(moduleFunction(fondo::kMainFormClassName));
    if (!mainFormClass) return 1;
    fondo::MainFormClass* cls = mainFormClass();
    std::unique_ptr<fondo::MainForm> form = cls ? cls->New() : nullptr;
    return form ? form->Activate() : 1;
}

int MAIN(const QStringList& args) {
    KVXERRORSYS();
    P000_STARTUP(args);

    kvx_main* fw = KVX_FRAMEWORK();
    fondo::registerApplicationResources();
    fw->Resources(Value(QStringLiteral("resources")));
    fw->KvxProperty(QStringLiteral("ApplicationStyle"), Value(QStringLiteral("Fusion")));
    fw->KvxProperty(QStringLiteral("InputDisabledColor"),
                    Value::list({Value::list({48, 47, 45}), Value::list({204, 255, 102})}));
    fw->Start();

    QApplication::setWindowIcon(QIcon(QStringLiteral(":LOGO")));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Fondolino"));
    APP_CONFIG()->hset(QStringLiteral("MinQSize"), kvx::qtValue(QVariant(QSize(940, 705))));

    if (fw->DesktopFreeWidth() <= 940 || fw->DesktopFreeHeight() <= 705) {
        MSGSTOP(Value(QStringLiteral("Program can't be executed with this screen resolution")));
        return 1;
    }

    fondo::warnMissingWorkdir();

    LOADMODULE(QStringLiteral("splash"));
    std::unique_ptr<fondo::SplashObject> splash;
    if (auto openSplash = reinterpret_cast<fondo::OpenSplashFunction>(moduleFunction(fondo::kOpenSplashName)))
        splash.reset(openSplash());

    // The default folder lies inside the user's data folders, which a fresh
    // account may not have yet; the check itself makes only the last level.
    if (fondo::dataDirIsDefault()) QDir().mkpath(QFileInfo(QDir::cleanPath(defaultDataDir())).path());

    if (!checkdbf::New()->checkDbf()) {
        // The splash stays up until the program ends.
        splash.release();
        return 1;
    }
    checkdbf::New()->populateDB();
    if (splash) splash->Close();
    splash.reset();
    // The main form's answer; 1 when none could be made (its class missing, the error ignored).
    return P000_SHOWMAINFORM();
}
