// kvx_main: the application object, the framework's one hold on the running
// QApplication (which it refers to but never owns). It keeps the framework
// properties (KvxProperty keys such as "ApplicationStyle",
// "TrnPrefixFname", "StartUpProcedure"), starts the framework once (locale,
// translators, resource bundles, style, start-up callable), translates texts,
// sends and posts events, pumps the event loop, answers the desktop's sizes,
// the user's folders and the date mask of date inputs, and tears everything
// down in Quit().
//
// Reached through KVX_FRAMEWORK(), made once per process; KVX_STARTER() runs
// before the entry procedure and KVX_QUITTER() at the end of the program.
#pragma once

#include "kvx/source/kvx-bobj.h"

#include <QApplication>
#include <QList>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QClipboard;
class QDesktopWidget;
class QEvent;
class QObject;
class QResource;
class QTranslator;

class kvx_main : public kvx_bobj {
public:
    // Runs Init(): needs the QApplication to exist already.
    kvx_main();
    ~kvx_main() override;

    QString className() const override { return QStringLiteral("KVX_MAIN"); }
    bool isDerivedFrom(const QString& name) const override;

    kvx_main& Init();

    QString CacheFolder() const;
    bool CheckObjectsAlive() const { return lKvxCheckObjectsAlive; }
    bool CheckObjectsAlive(bool on);
    QString DesktopFolder() const;
    int DesktopFreeHeight() const;
    int DesktopFreeWidth() const;
    int DesktopHeight() const;
    int DesktopWidth() const;
    // The application's focus widget, or nullptr.
    QWidget* Focused() const;
    QString FontsFolder() const;
    // The fixed-width mask of date inputs for a Qt date format (a text), or
    // for the framework locale's short date format.
    QString GetDateMask(const platform::Value& format = platform::Value()) const;
    // The first top-level widget whose framework class is or derives from
    // KVX_MAINWINDOW, in Qt's top-level order; nullptr when none.
    QWidget* GetMainWindow() const;
    bool IsMainWindowDefined() const { return GetMainWindow() != nullptr; }
    bool IsStarted() const { return s_lKvxStarted; }
    QString MyDocumentsFolder() const;
    QString MoviesFolder() const;
    QString MusicFolder() const;
    QString PicturesFolder() const;
    // Posts the event (Qt owns it from then on), then pumps events. With a
    // missing receiver nothing is posted, the event is deleted and the answer
    // is false.
    bool PostEvent(QObject* receiver, QEvent* event, int priority = 0);
    QString ProgramFilesFolder() const;
    // Pending events for at most 1000 ms / with these flags and no limit of
    // its own / with these flags for at most `maxTimeMs`.
    kvx_main& ProcessEvents();
    kvx_main& ProcessEvents(int flags);
    kvx_main& ProcessEvents(int flags, int maxTimeMs);
    bool QAppExecIsRunning() const { return lKvxQAppExec; }
    // The text "started" (any case) marks the application loop as started.
    bool QAppExecIsRunning(const platform::Value& started);
    QApplication* QtApplication() const;
    QClipboard* QtClipboard() const;
    QDesktopWidget* QtDesktop() const;
    QLocale QtLocale() const { return oKvxQLocale; }
    int QtMajorVer() const;
    QResource* QtResource() const { return oKvxQResource.get(); }
    platform::Value Quit();
    // The bundle dictionary (name -> provider name once registered, no value
    // before); no value after Quit().
    platform::Value Resources() const;
    // Records bundle names (a text, or a list of texts) that have a provider;
    // only Start() registers them. Answers the bundle dictionary.
    platform::Value Resources(const platform::Value& names);
    QString RootPath() const;
    // Sends the event at once (the caller keeps it), then pumps events.
    bool SendEvent(QObject* receiver, QEvent* event);
    // Sends a key press without text (Tab by default).
    bool SendKey(QObject* receiver, int key = Qt::Key_Tab, int modifiers = 0);
    bool Start();
    // Answers false when nothing changes, else the object.
    platform::Value SwitchLang(const platform::Value& language = platform::Value(),
                               const platform::Value& country = platform::Value());
    QString TempFolder() const;
    // Qt's application-wide translation; the text itself when no translator has it.
    QString Tran(const QString& context, const QString& text, const QString& disambiguation = QString(),
                 int n = -1) const;
    // The widget that most recently lost the keyboard focus, or nullptr.
    QWidget* UnFocused() const { return oKvxUnfocused.data(); }
    QString UserHomeFolder() const;

protected:
    bool __kvxConnect();
    bool __kvxInstallTranslator();
    bool __kvxRegResources();
    bool __kvxRemoveTranslator();
    bool __kvxUnregResources();
    bool __kvx_QLastWinClosed();
    void __kvx_QFocusChanged(QWidget* old, QWidget* now);

    bool lKvxCheckObjectsAlive = false;
    bool lKvxQAppExec = false;
    QPointer<QApplication> oKvxQApplication;
    QLocale oKvxQLocale;
    std::unique_ptr<QResource> oKvxQResource;
    // Installed in this order; each one's object name is the file it was meant to load.
    std::vector<std::unique_ptr<QTranslator>> aKvxTranslators;
    QPointer<QWidget> oKvxUnfocused;
    std::shared_ptr<platform::OrderedDict> hResName;

private:
    void disconnectAll();

    QList<QMetaObject::Connection> m_connections;
    bool m_starting = false;
    bool m_quit = false;
};

// The application object, made on the first call (once per process, also
// when callers race); it lives until the program ends.
kvx_main* KVX_FRAMEWORK();

// The framework's start-up hook: run once the QApplication exists and before
// the entry procedure. Ends the program (exit hooks run, code 1) when there
// is no application object or no live QApplication; otherwise adds
// KVX_QUITTER() as an exit hook.
void KVX_STARTER();

// The framework's exit hook: Quit() when started, then, when
// CheckObjectsAlive() was asked for, one trace line per Qt object still bound
// to a framework object.
void KVX_QUITTER();

namespace kvx {

// The application object when it has been made, else nullptr (never makes it).
kvx_main* existingFramework();

// The framework locale: Qt's default locale, which the application object
// keeps equal to its own (construction, SwitchLang); also right before the
// application object exists.
QLocale frameworkLocale();

// Seam for the widget object model: answers the Qt objects still bound to a
// framework object (for the report at exit). None until it is set.
void setBoundQtObjectsSource(std::function<QList<QObject*>()> source);

}  // namespace kvx
