// The standard dialogs on the window base: colour, font and file dialogs, and
// the file dialog's three ready-made variants (choose a folder, an existing
// file, a file to save). Each is configured with Qt's own operations (start
// folder, title, name filters ...) before KvxActivate, whose first call runs
// the dialog modally and answers 1 when it was accepted, 0 when it was
// cancelled or closed; a later call only brings the dialog forward, pumps
// pending events and answers the stored result.
//
// Every dialog starts with the framework's 32-pixel window icon and Qt's own
// (not the platform's native) dialog, except the font dialog, whose only
// option is scalable fonts.
//
// A file dialog is dismantled after its run (detached from its parent,
// callbacks and bindings removed); its selection stays readable through
// KvxAlist. Tests answer file dialogs without a person through
// kvx::setFileDialogRunner.
#pragma once

#include "kvx/source/kvx-abstractwin.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QStringList>
#include <functional>

class kvx_colorDialog : public QColorDialog, public kvx_abstractwin {
    Q_OBJECT
public:
    // Use KVXCOLORDIALOG. Reached only through kvx::construct.
    kvx_colorDialog(kvx::ConstructKey key, QWidget* parent);


    // Accepted: the selected colour becomes the current colour and aColors
    // its {red, green, blue, alpha}.
    int KvxActivate() override;
    // {red, green, blue, alpha} of the last accepted colour; an empty list
    // before any acceptance.
    platform::Value KvxAcolor() const { return aColors; }
    // The current colour; a colour (or a Value holding a QColor) becomes it
    // first. Any other Value changes nothing.
    QColor KvxQcolor() const { return currentColor(); }
    QColor KvxQcolor(const QColor& colour);
    QColor KvxQcolor(const platform::Value& colour);

protected:
    platform::Value aColors = platform::Value::list({});
};

class kvx_fontDialog : public QFontDialog, public kvx_abstractwin {
    Q_OBJECT
public:
    // Use KVXFONTDIALOG. Reached only through kvx::construct.
    kvx_fontDialog(kvx::ConstructKey key, QWidget* parent);


    // Accepted: the selected font becomes the current font.
    int KvxActivate() override;
    // The current font; a font (or a Value holding a QFont) becomes it first.
    // Any other Value changes nothing.
    QFont KvxQfont() const { return currentFont(); }
    QFont KvxQfont(const QFont& font);
    QFont KvxQfont(const platform::Value& font);
};

class kvx_fileDialog : public QFileDialog, public kvx_abstractwin {
    Q_OBJECT
public:
    // Use KVXFILEDIALOG. Reached only through kvx::construct.
    kvx_fileDialog(kvx::ConstructKey key, QWidget* parent);


    // After the first run, whatever its result, the dialog is detached from
    // its parent and dismantled (KvxDestroyer); it then belongs to its caller.
    int KvxActivate() override;
    // The selected paths (native separators) as a list, empty unless the last
    // run answered 1. A whole number from 1 to the number of paths answers
    // that one path as a text instead; any other index the list.
    platform::Value KvxAlist(const platform::Value& index = platform::Value(0)) const;

private:
    QStringList m_selected;
};

// Choose a folder: file mode Directory, options ShowDirsOnly and Qt's own dialog.
class kvx_getDirectory : public kvx_fileDialog {
    Q_OBJECT
public:
    kvx_getDirectory(kvx::ConstructKey key, QWidget* parent);
};

// Choose one existing file: file mode ExistingFile.
class kvx_getFile : public kvx_fileDialog {
    Q_OBJECT
public:
    kvx_getFile(kvx::ConstructKey key, QWidget* parent);
};

// Choose a file to save: file mode AnyFile, accept mode AcceptSave.
class kvx_saveFile : public kvx_fileDialog {
    Q_OBJECT
public:
    kvx_saveFile(kvx::ConstructKey key, QWidget* parent);
};

// Constructor functions: a new dialog named `name` under `parent` (see
// kvx::ParentArg); nullptr when the name is already used below the parent.
// Owned by the parent, or by the caller when it has none (a file dialog by
// the caller after its run).
kvx_colorDialog* KVXCOLORDIALOG(const platform::Value& name = platform::Value(),
                                const kvx::ParentArg& parent = kvx::ParentArg());
kvx_fontDialog* KVXFONTDIALOG(const platform::Value& name = platform::Value(),
                              const kvx::ParentArg& parent = kvx::ParentArg());
kvx_fileDialog* KVXFILEDIALOG(const platform::Value& name = platform::Value(),
                              const kvx::ParentArg& parent = kvx::ParentArg());
kvx_getDirectory* KVXGETDIRECTORY(const platform::Value& name = platform::Value(),
                                  const kvx::ParentArg& parent = kvx::ParentArg());
kvx_getFile* KVXGETFILE(const platform::Value& name = platform::Value(),
                        const kvx::ParentArg& parent = kvx::ParentArg());
kvx_saveFile* KVXSAVEFILE(const platform::Value& name = platform::Value(),
                          const kvx::ParentArg& parent = kvx::ParentArg());

namespace kvx {

// What a file dialog asks when it runs.
struct FileDialogRequest {
    QString className;    // "KVX_GETDIRECTORY" ...
    QString title;
    QString directory;    // the start folder
    int fileMode = 0;     // Qt's file mode: 0 any file, 1 existing file, 2 directory
    int acceptMode = 0;   // 0 open, 1 save
    QStringList nameFilters;
};

// The dialog's answer: its result (1 accepted, 0 cancelled) and, when
// accepted, the selected paths.
struct FileDialogAnswer {
    int result = 0;
    QStringList paths;
};

using FileDialogRunner = std::function<FileDialogAnswer(const FileDialogRequest&)>;

// Replaces the modal run of every file dialog (the first KvxActivate) and
// answers the previous runner; an empty runner restores the real dialog.
// The rest of the activation (detaching, dismantling, KvxAlist) is the same.
FileDialogRunner setFileDialogRunner(FileDialogRunner runner);

}  // namespace kvx
