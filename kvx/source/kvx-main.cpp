/*
 * Holds the single framework object that wires itself to the QApplication, owns locale,
 * translators and registered resource bundles, and runs start-up and shut-down. Init records the
 * application and locale and connects the last-window-closed and focus-changed signals. Start
 * defaults the language properties, installs translators, registers resources, applies a style,
 * runs the start-up procedure and stores the application font. Quit reverses that once and marks
 * the object as quit so Start refuses afterwards. KVX_FRAMEWORK creates the object once.
 * KVX_STARTER checks that a QApplication exists and registers KVX_QUITTER to run at exit, where it
 * can list Qt objects still alive.
 */
#include "kvx/source/kvx-main.h"

#include "kvx/source/kvx-resources.h"
#include "platform/runtime_error.h"
#include "platform/settings.h"
#include "platform/trace.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QResource>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTranslator>
#include <exception>
#include <mutex>

using platform::OrderedDict;
using platform::Value;

namespace {

// Set once by KVX_FRAMEWORK and cleared by the destructor of that same object. existingFramework
// reads it without creating anything.
kvx_main* g_framework = nullptr;

// A function-local static exists by the time of its first call, whatever the order in which
// statics are initialised.
std::function<QList<QObject*>()>& boundObjectsSource() {
    static std::function<QList<QObject*>()> source;
    return source;
}

// Entry points called by Qt never let a C++ exception through: it goes to
// the error handler instead.
template <class F>
void guardQtEntry(const char* where, F&& f) {
    // Any exception from f becomes an error record with the entry name as its operation, instead
    // of unwinding into Qt's event loop.
    QString what;
    try {
        f();
        return;
    } catch (const std::exception& e) {
        what = QString::fromLocal8Bit(e.what());
    } catch (...) {
        what = QStringLiteral("unknown exception");
    }
    platform::ErrorRecord rec;
    rec.genCode = platform::gencode::kFramework;
    rec.subSystem = QStringLiteral("KVX");
    rec.description = what;
    rec.operation = QString::fromLatin1(where);
    platform::callErrorHandler(rec);
}

QString standardFolder(QStandardPaths::StandardLocation where) {
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(where));
}

QRect primaryScreenRect(bool available) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the empty rectangle gives 0 for every desktop size below.
    if (!screen) return QRect();
    return available ? screen->availableGeometry() : screen->geometry();
}

// Marks a resource slot not yet registered: no value, or an empty text.
bool isEmptyBundleSlot(const Value& v) { return v.isNil() || (v.isText() && v.toText().isEmpty()); }

}  // namespace

kvx_main::kvx_main() { Init(); }

kvx_main::~kvx_main() {
    // Drops the signal connections whose lambdas capture this before the object goes away.
    disconnectAll();
    if (g_framework == this) g_framework = nullptr;
}

bool kvx_main::isDerivedFrom(const QString& name) const {
    // The name comparison ignores case, so "kvx_main" also matches.
    return name.compare(QLatin1String("KVX_MAIN"), Qt::CaseInsensitive) == 0 || kvx_bobj::isDerivedFrom(name);
}

kvx_main& kvx_main::Init() {
    oKvxQApplication = qobject_cast<QApplication*>(QCoreApplication::instance());
    oKvxQLocale = QLocale();
    // Qt's default locale follows the framework's, and frameworkLocale reads it back from there.
    QLocale::setDefault(oKvxQLocale);
    oKvxQResource = std::make_unique<QResource>();
    hResName = std::make_shared<OrderedDict>(false, true);
    __kvxConnect();
    return *this;
}

bool kvx_main::__kvxConnect() {
    // Disconnecting first keeps a second Init or connect from doubling every signal handler.
    disconnectAll();
    if (!oKvxQApplication) return false;
    m_connections << QObject::connect(oKvxQApplication.data(), &QGuiApplication::lastWindowClosed,
                                      [this] { guardQtEntry("KVX_MAIN:LASTWINDOWCLOSED", [this] { __kvx_QLastWinClosed(); }); });
    m_connections << QObject::connect(oKvxQApplication.data(), &QApplication::focusChanged,
                                      [this](QWidget* old, QWidget* now) { __kvx_QFocusChanged(old, now); });
    return true;
}

void kvx_main::disconnectAll() {
    for (const QMetaObject::Connection& c : m_connections) QObject::disconnect(c);
    m_connections.clear();
}

bool kvx_main::__kvx_QLastWinClosed() {
    // A window the procedure opens and closes (a box, a window of its own)
    // may count as the last window closing again: that is the same shut-down,
    // not a new one, and running it again would never end.
    static bool running = false;
    if (running) return true;
    const Value proc = KvxProperty(QStringLiteral("ShutDownProcedure"));
    if (!proc.isBlock()) return true;
    running = true;
    struct Done {
        // The destructor clears the flag even when the procedure throws, so a later shut-down can
        // run.
        ~Done() { running = false; }
    } done;
    proc.call();
    return true;
}

void kvx_main::__kvx_QFocusChanged(QWidget* old, QWidget*) { oKvxUnfocused = old; }

QString kvx_main::CacheFolder() const { return standardFolder(QStandardPaths::CacheLocation); }
QString kvx_main::DesktopFolder() const { return standardFolder(QStandardPaths::DesktopLocation); }
QString kvx_main::FontsFolder() const { return standardFolder(QStandardPaths::FontsLocation); }
QString kvx_main::MyDocumentsFolder() const { return standardFolder(QStandardPaths::DocumentsLocation); }
QString kvx_main::MoviesFolder() const { return standardFolder(QStandardPaths::MoviesLocation); }
QString kvx_main::MusicFolder() const { return standardFolder(QStandardPaths::MusicLocation); }
QString kvx_main::PicturesFolder() const { return standardFolder(QStandardPaths::PicturesLocation); }
QString kvx_main::ProgramFilesFolder() const { return standardFolder(QStandardPaths::ApplicationsLocation); }
QString kvx_main::TempFolder() const { return standardFolder(QStandardPaths::TempLocation); }
QString kvx_main::UserHomeFolder() const { return standardFolder(QStandardPaths::HomeLocation); }
QString kvx_main::RootPath() const { return QDir::toNativeSeparators(QDir::rootPath()); }

bool kvx_main::CheckObjectsAlive(bool on) {
    lKvxCheckObjectsAlive = on;
    return lKvxCheckObjectsAlive;
}

int kvx_main::DesktopFreeHeight() const { return primaryScreenRect(true).height(); }
int kvx_main::DesktopFreeWidth() const { return primaryScreenRect(true).width(); }
int kvx_main::DesktopHeight() const { return primaryScreenRect(false).height(); }
int kvx_main::DesktopWidth() const { return primaryScreenRect(false).width(); }

QWidget* kvx_main::Focused() const { return QApplication::focusWidget(); }

QString kvx_main::GetDateMask(const Value& format) const {
    // The format is upper-cased so 'd', 'm' and 'y' are matched alike. With no text, the locale's
    // short date format is used.
    const QString fmt = (format.isText() ? format.toText() : oKvxQLocale.dateFormat(QLocale::ShortFormat)).toUpper();
    // Slots: part, separator, part, separator, part.
    QString slot[5];
    auto isPart = [](QChar c) { return c == 'Y' || c == 'M' || c == 'D'; };
    for (const QChar c : fmt) {
        if (isPart(c)) {
            int target = -1;
            // A letter already in a slot joins that slot, even when it isn't adjacent. A new
            // letter takes the first empty part slot.
            for (int i : {0, 2, 4})
                if (slot[i].startsWith(c)) {
                    target = i;
                    break;
                }
            if (target < 0) target = slot[0].isEmpty() ? 0 : (slot[2].isEmpty() ? 2 : 4);
            slot[target] += c;
        } else if (c == '/' || c == '-' || c == ':' || c == '.') {
            // Only the first separator is kept, and it is used for both gaps.
            if (slot[1].isEmpty()) slot[1] = slot[3] = c;
        }
    }
    // With fewer than three distinct parts the mask falls back to year, month, day with no
    // separators, which is "yyyyMMdd".
    if (slot[0].isEmpty() || slot[2].isEmpty() || slot[4].isEmpty()) {
        slot[1].clear();
        slot[3].clear();
        slot[0] = QStringLiteral("YYYY");
        slot[2] = QStringLiteral("MM");
        slot[4] = QStringLiteral("DD");
    }
    const bool century = platform::settings().century;
    // Worked case: "M/d/yy" fills the slots as M, /, D, /, YY. Months and days are widened to two
    // letters, and the year stays YY unless the century setting asks for YYYY, giving "MM/dd/yy"
    // or "MM/dd/yyyy".
    for (int i : {0, 2, 4}) {
        QString& s = slot[i];
        const QChar part = s.front();
        if (s.size() != 2) {
            if (part == 'Y') {
                if (s.size() != 4) s = QStringLiteral("YYYY");
            } else {
                s = part == 'M' ? QStringLiteral("MM") : QStringLiteral("DD");
            }
        }
        if (part == 'Y' && century) s = QStringLiteral("YYYY");
    }
    QString mask = slot[0] + slot[1] + slot[2] + slot[3] + slot[4];
    // Year and day letters go back to lower case, while the month keeps upper case "MM".
    mask.replace('Y', 'y');
    mask.replace('D', 'd');
    return mask;
}

QWidget* kvx_main::GetMainWindow() const {
    // The first top-level widget that is a framework object of the main-window kind, taken in Qt's
    // list order.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const auto* fw = dynamic_cast<const kvx_bobj*>(w);
        if (fw && fw->isDerivedFrom(QStringLiteral("KVX_MAINWINDOW"))) return w;
    }
    return nullptr;
}

bool kvx_main::PostEvent(QObject* receiver, QEvent* event, int priority) {
    if (!receiver || !event) {
        // Qt takes ownership of a posted event, so one that is not posted is deleted here. A null
        // receiver with an event therefore still frees it.
        delete event;
        return false;
    }
    // Events are processed right away for at most 1000 ms, so the posted event usually runs before
    // the call returns.
    QCoreApplication::postEvent(receiver, event, priority);
    ProcessEvents();
    return true;
}

bool kvx_main::SendEvent(QObject* receiver, QEvent* event) {
    if (!receiver || !event) return false;
    // sendEvent does not take ownership, which lets SendKey pass an event that lives on the stack.
    QCoreApplication::sendEvent(receiver, event);
    ProcessEvents();
    return true;
}

bool kvx_main::SendKey(QObject* receiver, int key, int modifiers) {
    if (!receiver) return false;
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    return SendEvent(receiver, &press);
}

kvx_main& kvx_main::ProcessEvents() { return ProcessEvents(QEventLoop::AllEvents, 1000); }

kvx_main& kvx_main::ProcessEvents(int flags) {
    QCoreApplication::processEvents(QEventLoop::ProcessEventsFlags(flags));
    return *this;
}

kvx_main& kvx_main::ProcessEvents(int flags, int maxTimeMs) {
    QCoreApplication::processEvents(QEventLoop::ProcessEventsFlags(flags), maxTimeMs);
    return *this;
}

bool kvx_main::QAppExecIsRunning(const Value& started) {
    // Only the case-insensitive text "started" sets the flag. Anything else just reads it, and
    // nothing here ever clears it.
    if (started.isText() && started.toText().compare(QLatin1String("started"), Qt::CaseInsensitive) == 0)
        lKvxQAppExec = true;
    return lKvxQAppExec;
}

QApplication* kvx_main::QtApplication() const { return oKvxQApplication.data(); }
QClipboard* kvx_main::QtClipboard() const { return oKvxQApplication ? QApplication::clipboard() : nullptr; }
QDesktopWidget* kvx_main::QtDesktop() const { return oKvxQApplication ? QApplication::desktop() : nullptr; }

// The first character of the runtime version string, as a number.
int kvx_main::QtMajorVer() const { return QString::fromLatin1(qVersion()).left(1).toInt(); }

Value kvx_main::Resources() const { return hResName ? Value::fromDict(hResName) : Value(); }

Value kvx_main::Resources(const Value& names) {
    if (!hResName) return Value();
    platform::Array list;
    // A single text counts as a one-name list, and other kinds add nothing.
    if (names.isText()) list.push_back(names);
    else if (names.isList()) list = *names.listPtr();
    for (const Value& n : list) {
        if (!n.isText()) continue;
        const QString name = n.toText().trimmed();
        // A name is added only when a provider exists for it and it is not listed yet. Its slot
        // starts empty until __kvxRegResources registers it.
        if (name.isEmpty() || kvx::resourceProviderName(name).isEmpty() || hResName->contains(name)) continue;
        hResName->set(name, Value());
    }
    return Value::fromDict(hResName);
}

bool kvx_main::__kvxRegResources() {
    if (!oKvxQResource || !hResName) return false;
    for (int i = 0; i < hResName->size(); ++i) {
        // Slots already holding a provider name are skipped, so calling this again registers
        // nothing twice.
        if (!isEmptyBundleSlot(hResName->valueAt(i))) continue;
        const QString provider = kvx::resourceProviderName(hResName->keyAt(i));
        const QByteArray bytes = kvx::resourceBundle(provider);
        if (!kvx::isResourceBundle(bytes)) continue;
        if (QResource::registerResource(reinterpret_cast<const uchar*>(bytes.constData())))
            hResName->valueAt(i) = provider;
    }
    return true;
}

bool kvx_main::__kvxUnregResources() {
    if (!oKvxQResource || !hResName) return true;
    for (int i = 0; i < hResName->size(); ++i) {
        const Value& provider = hResName->valueAt(i);
        if (isEmptyBundleSlot(provider)) continue;
        const QByteArray bytes = kvx::resourceBundle(provider.toText());
        if (!bytes.isEmpty()) QResource::unregisterResource(reinterpret_cast<const uchar*>(bytes.constData()));
    }
    // The dictionary is rebuilt empty, so every name has to be requested again after
    // unregistering.
    hResName = std::make_shared<OrderedDict>(false, true);
    return true;
}

bool kvx_main::__kvxInstallTranslator() {
    // Old translators are removed first, so a language switch never stacks them.
    __kvxRemoveTranslator();
    if (!oKvxQApplication) return true;
    const QString localeName = oKvxQLocale.name();
    const QString folder = QDir::toNativeSeparators(QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    QStringList prefixes{QStringLiteral("qt_")};
    const Value extra = KvxProperty(QStringLiteral("TrnPrefixFname"));
    if (extra.isText()) {
        prefixes << extra.toText();
    } else if (extra.isList()) {
        for (const Value& p : *extra.listPtr())
            if (p.isText()) prefixes << p.toText();
    }
    // Worked case: locale "de_DE" gives language "de". Each prefix first tries "qt_de_DE.qm" and
    // falls back to "qt_de.qm". A name without '_' leaves the language empty.
    const int cut = localeName.lastIndexOf('_');
    const QString language = cut < 0 ? QString() : localeName.left(cut);
    for (const QString& prefix : prefixes) {
        QString file = prefix + localeName + QStringLiteral(".qm");
        if (!QFileInfo::exists(QDir(folder).filePath(file))) file = prefix + language + QStringLiteral(".qm");
        auto translator = std::make_unique<QTranslator>();
        translator->setObjectName(file);
        // Only an existing file is loaded: Qt's own fallbacks would try other names.
        const QString path = QDir(folder).filePath(file);
        if (QFileInfo(path).isFile()) translator->load(path);
        // A translator is installed and kept even when its file was missing and nothing loaded.
        // aKvxTranslators owns each one until __kvxRemoveTranslator.
        oKvxQApplication->installTranslator(translator.get());
        aKvxTranslators.push_back(std::move(translator));
    }
    return true;
}

bool kvx_main::__kvxRemoveTranslator() {
    for (auto& t : aKvxTranslators) {
        // Each translator is removed from the application before its object is destroyed.
        if (oKvxQApplication) oKvxQApplication->removeTranslator(t.get());
        t.reset();
    }
    aKvxTranslators.clear();
    return true;
}

Value kvx_main::SwitchLang(const Value& language, const Value& country) {
    const int curLanguage = oKvxQLocale.language();
    const int curCountry = oKvxQLocale.country();
    const int lang = language.isNumber() ? static_cast<int>(language.toInt()) : curLanguage;
    // When the language changes and no country is given, any country is taken, not the old one.
    const int ctry = country.isNumber() ? static_cast<int>(country.toInt())
                                        : (lang == curLanguage ? curCountry : int(QLocale::AnyCountry));
    // An unchanged locale answers false and leaves the translators as they are. A change answers
    // the framework object.
    if (lang == curLanguage && ctry == curCountry) return false;
    oKvxQLocale = QLocale(QLocale::Language(lang), QLocale::Country(ctry));
    QLocale::setDefault(oKvxQLocale);
    __kvxInstallTranslator();
    return Value::object(this);
}

QString kvx_main::Tran(const QString& context, const QString& text, const QString& disambiguation, int n) const {
    const QByteArray c = context.toUtf8();
    const QByteArray t = text.toUtf8();
    const QByteArray d = disambiguation.toUtf8();
    // A null disambiguation passes nullptr rather than an empty string. The local byte arrays keep
    // every pointer alive through the call.
    return QCoreApplication::translate(c.constData(), t.constData(), disambiguation.isNull() ? nullptr : d.constData(), n);
}

bool kvx_main::Start() {
    // A started framework answers true at once.
    if (s_lKvxStarted) return s_lKvxStarted;
    // Not twice at once (a start-up procedure calling Start), never after Quit,
    // and only with an application to start.
    if (m_starting || m_quit || !oKvxQApplication) return false;
    m_starting = true;

    const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();

    const QString kLanguage = QStringLiteral("DefaultLanguage");
    const QString kCountry = QStringLiteral("DefaultCountry");
    // Missing language or country properties are filled from the current locale, so the comparison
    // below sees no change for them.
    if (!KvxProperty(kLanguage).isNumber()) KvxProperty(kLanguage, int(oKvxQLocale.language()));
    if (!KvxProperty(kCountry).isNumber()) KvxProperty(kCountry, int(oKvxQLocale.country()));
    const Value language = KvxProperty(kLanguage);
    const Value country = KvxProperty(kCountry);
    // A locale that differs is switched, which installs translators as well. Otherwise they are
    // installed for the current locale.
    if (language.toInt() != oKvxQLocale.language() || country.toInt() != oKvxQLocale.country()) {
        SwitchLang(language, country);
    } else {
        __kvxInstallTranslator();
    }

    // The bundle named after the executable's base name is requested before registration.
    Resources(Value(programName));

    const QByteArray own = KVXRESOURCES();
    // The framework's own bundle is registered under a fixed key and recorded there, unless that
    // slot already holds it.
    if (kvx::isResourceBundle(own) && hResName && isEmptyBundleSlot(hResName->value(QStringLiteral("KVXRESOURCES"))) &&
        QResource::registerResource(reinterpret_cast<const uchar*>(own.constData())))
        hResName->set(QStringLiteral("KVXRESOURCES"), QStringLiteral("KVXRESOURCES"));

    __kvxRegResources();

    const Value style = KvxProperty(QStringLiteral("ApplicationStyle"));
    if (style.isText()) {
        // The style's standard palette is applied only when Qt accepted the style name.
        if (QStyle* s = QApplication::setStyle(style.toText())) QApplication::setPalette(s->standardPalette());
    }

    const Value startUp = KvxProperty(QStringLiteral("StartUpProcedure"));
    if (startUp.isBlock()) startUp.call();

    if (oKvxQApplication) {
        // The desktop font is read after the start-up procedure and stored in the application font
        // properties.
        const QFont font = QApplication::desktop()->font();
        KvxProperty(QStringLiteral("ApplicationFontName"), font.family());
        KvxProperty(QStringLiteral("ApplicationFontSize"), font.pointSize());
    }

    m_starting = false;
    s_lKvxStarted = true;
    return s_lKvxStarted;
}

Value kvx_main::Quit() {
    // Tear-down runs only on a started framework. After it m_quit stays set, so Start refuses from
    // then on.
    if (s_lKvxStarted) {
        __kvxUnregResources();
        __kvxRemoveTranslator();
        disconnectAll();
        oKvxQApplication = nullptr;
        oKvxQResource.reset();
        oKvxUnfocused = nullptr;
        hResName.reset();
        KvxDestroyer();
        m_quit = true;
    }
    s_lKvxStarted = false;
    return Value();
}

kvx_main* KVX_FRAMEWORK() {
    static std::once_flag once;
    // call_once creates the object once even under concurrent first calls. It is never deleted
    // here.
    std::call_once(once, [] { g_framework = new kvx_main(); });
    return g_framework;
}

void KVX_STARTER() {
    kvx_main* app = KVX_FRAMEWORK();
    if (!app || !qobject_cast<QApplication*>(QCoreApplication::instance()) || !app->QtApplication())
        platform::endProgram(1);
    platform::addExitHook(&KVX_QUITTER);
}

void KVX_QUITTER() {
    kvx_main* app = kvx::existingFramework();
    if (!app) return;
    // The report flag is read before Quit, and the listing comes after Quit so it shows only what
    // tear-down left alive.
    const bool report = app->CheckObjectsAlive();
    if (app->IsStarted()) app->Quit();
    const auto& source = boundObjectsSource();
    if (!report || !source) return;
    const QList<QObject*> alive = source();
    if (alive.isEmpty()) return;
    int n = 0;
    for (QObject* o : alive) {
        // Each survivor is logged as a warning with its count, hexadecimal address and class name.
        platform::trace::write(platform::trace::Level::Warning,
                               QStringLiteral("%1 0x%2 %3")
                                   .arg(++n)
                                   .arg(reinterpret_cast<quintptr>(o), 0, 16)
                                   .arg(o ? QString::fromLatin1(o->metaObject()->className()) : QString()));
    }
}

namespace kvx {

kvx_main* existingFramework() { return g_framework; }

// The framework keeps Qt's default locale equal to its own, so a default-constructed QLocale gives
// the framework locale.
QLocale frameworkLocale() { return QLocale(); }

void setBoundQtObjectsSource(std::function<QList<QObject*>()> source) { boundObjectsSource() = std::move(source); }

}  // namespace kvx
