/*
 * Implements colour, font and file dialogs over the window base. Each KvxActivate re-shows an
 * already activated dialog through kvxShowAgain. Otherwise it runs the dialog modally with
 * runModal, which reports through `alive` whether the dialog survived, and stores the code before
 * reading any selection. File dialogs can instead be answered by a process-wide FileDialogRunner,
 * kept in a function-local static and replaced with setFileDialogRunner. The chosen paths are kept
 * in m_selected with native separators for KvxAlist.
 */
#include "kvx/source/kvx-dialogs.h"

#include "kvx/source/kvx-shared.h"
#include "kvx/source/kvx-utils.h"

#include <QDir>
#include <QMetaType>
#include <QPointer>

using platform::Value;

namespace {

using kvx::kFrameworkIcon;

kvx::FileDialogRunner& fileRunner() {
    // A function-local static built on first use. It holds no runner until setFileDialogRunner
    // installs one.
    static kvx::FileDialogRunner r;
    return r;
}

// Runs the dialog modally; `alive` is false afterwards when the dialog was
// deleted during its run. Answers its result (0 when it was deleted).
int runModal(QDialog* dialog, bool& alive) {
    QPointer<QDialog> guard(dialog);
    int code = 0;
    const bool ran = kvx::runNestedLoop([dialog, &code] { code = dialog->exec(); },
                                        [dialog, &guard] { return guard.isNull() || !dialog->isVisible(); }, dialog);
    alive = !guard.isNull();
    if (!alive) return 0;
    // Qt refused a nested loop: the answer is what the dialog was finished with.
    return ran ? code : dialog->result();
}

// A Qt value of type `type` held by a Value (kvx::QtValueObject), or null.
const QVariant* qtValueOf(const Value& v, int type) {
    const auto* q = v.objectAs<kvx::QtValueObject>();
    // The metatype id must match exactly; a variant of another type answers null rather than being
    // converted.
    return q && q->variant().userType() == type ? &q->variant() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- colour dialog

kvx_colorDialog::kvx_colorDialog(kvx::ConstructKey key, QWidget* parent) : QColorDialog(parent), kvx_abstractwin(key) {
    // Starts from an invalid QColor. DontUseNativeDialog keeps Qt's own widget, so selectedColor
    // is read from it.
    setCurrentColor(QColor());
    setWindowIcon(KVXQICONRETURNED(Value(kFrameworkIcon)));
    setOptions(QColorDialog::DontUseNativeDialog);
}

int kvx_colorDialog::KvxActivate() {
    int again = 0;
    // When kvxShowAgain answers true, the code it wrote to `again` is the result; otherwise the
    // dialog runs again.
    if (lKvxActivated && kvxShowAgain(&again)) return again;
    lKvxActivated = true;
    bool alive = false;
    const int code = runModal(this, alive);
    if (!alive) return code;
    nKvxReleaseCode = code;
    // Only an accepted run updates the current colour and aColors, which holds red, green, blue
    // and alpha in that order.
    if (code == QDialog::Accepted) {
        const QColor c = selectedColor();
        setCurrentColor(c);
        aColors = Value::list({c.red(), c.green(), c.blue(), c.alpha()});
    }
    return code;
}

QColor kvx_colorDialog::KvxQcolor(const QColor& colour) {
    setCurrentColor(colour);
    return currentColor();
}

QColor kvx_colorDialog::KvxQcolor(const Value& colour) {
    if (const QVariant* v = qtValueOf(colour, QMetaType::QColor)) setCurrentColor(v->value<QColor>());
    return currentColor();
}

// ---------------------------------------------------------------- font dialog

kvx_fontDialog::kvx_fontDialog(kvx::ConstructKey key, QWidget* parent) : QFontDialog(parent), kvx_abstractwin(key) {
    setCurrentFont(QFont());
    setWindowIcon(KVXQICONRETURNED(Value(kFrameworkIcon)));
    setOptions(QFontDialog::ScalableFonts);
}

int kvx_fontDialog::KvxActivate() {
    int again = 0;
    if (lKvxActivated && kvxShowAgain(&again)) return again;
    lKvxActivated = true;
    bool alive = false;
    const int code = runModal(this, alive);
    if (!alive) return code;
    nKvxReleaseCode = code;
    // A rejected run leaves the current font untouched.
    if (code == QDialog::Accepted) setCurrentFont(selectedFont());
    return code;
}

QFont kvx_fontDialog::KvxQfont(const QFont& font) {
    setCurrentFont(font);
    return currentFont();
}

QFont kvx_fontDialog::KvxQfont(const Value& font) {
    if (const QVariant* v = qtValueOf(font, QMetaType::QFont)) setCurrentFont(v->value<QFont>());
    return currentFont();
}

// ---------------------------------------------------------------- file dialogs

kvx_fileDialog::kvx_fileDialog(kvx::ConstructKey key, QWidget* parent) : QFileDialog(parent), kvx_abstractwin(key) {
    setWindowIcon(KVXQICONRETURNED(Value(kFrameworkIcon)));
    setOptions(QFileDialog::DontUseNativeDialog);
}

int kvx_fileDialog::KvxActivate() {
    int again = 0;
    if (lKvxActivated && kvxShowAgain(&again)) return again;
    lKvxActivated = true;
    int code = 0;
    QStringList paths;
    // A copy: the runner may replace itself.
    const kvx::FileDialogRunner runner = fileRunner();
    // An installed runner replaces the Qt dialog. The request carries the dialog's settings, and
    // the answer supplies the result and the paths.
    if (runner) {
        kvx::FileDialogRequest request;
        request.className = className();
        request.title = windowTitle();
        request.directory = QDir::toNativeSeparators(directory().absolutePath());
        request.fileMode = fileMode();
        request.acceptMode = acceptMode();
        request.nameFilters = nameFilters();
        QPointer<QFileDialog> guard(this);
        const kvx::FileDialogAnswer answer = runner(request);
        // If the runner deleted the dialog, its result is still answered but nothing is stored.
        if (!guard) return answer.result;
        code = answer.result;
        paths = answer.paths;
    } else {
        bool alive = false;
        code = runModal(this, alive);
        if (!alive) return code;
        paths = selectedFiles();
    }
    nKvxReleaseCode = code;
    // Cleared on every run, so a rejected run leaves no paths from an earlier one.
    m_selected.clear();
    if (code == QDialog::Accepted)
        for (const QString& p : paths) m_selected << QDir::toNativeSeparators(p);
    // After each run the dialog is detached from its parent and passed to KvxDestroyer. The code
    // and paths are stored before that.
    KVX_SETNOPARENT(static_cast<QObject*>(static_cast<QFileDialog*>(this)));
    KvxDestroyer();
    return code;
}

Value kvx_fileDialog::KvxAlist(const Value& index) const {
    if (index.isNumber()) {
        const platform::Number n = index.toNumber();
        // The index is 1-based: with two paths, 1 answers the first and 2 the second. Zero, 3, a
        // fraction or a non-number answers the whole list.
        if (n.isInteger() && n.toInt64() >= 1 && n.toInt64() <= m_selected.size())
            return Value(m_selected.at(static_cast<int>(n.toInt64()) - 1));
    }
    platform::Array list;
    for (const QString& p : m_selected) list.push_back(Value(p));
    return Value::list(std::move(list));
}

kvx_getDirectory::kvx_getDirectory(kvx::ConstructKey key, QWidget* parent) : kvx_fileDialog(key, parent) {
    setFileMode(QFileDialog::Directory);
    // setOptions replaces the options the base constructor set, so DontUseNativeDialog is given
    // again.
    setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

kvx_getFile::kvx_getFile(kvx::ConstructKey key, QWidget* parent) : kvx_fileDialog(key, parent) { setFileMode(QFileDialog::ExistingFile); }

kvx_saveFile::kvx_saveFile(kvx::ConstructKey key, QWidget* parent) : kvx_fileDialog(key, parent) {
    setFileMode(QFileDialog::AnyFile);
    // AcceptSave with AnyFile lets a name that does not exist yet be chosen.
    setAcceptMode(QFileDialog::AcceptSave);
}

// ---------------------------------------------------------------- constructor functions

kvx_colorDialog* KVXCOLORDIALOG(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_colorDialog>(name, parent);
}

kvx_fontDialog* KVXFONTDIALOG(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_fontDialog>(name, parent);
}

kvx_fileDialog* KVXFILEDIALOG(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_fileDialog>(name, parent);
}

kvx_getDirectory* KVXGETDIRECTORY(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_getDirectory>(name, parent);
}

kvx_getFile* KVXGETFILE(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_getFile>(name, parent);
}

kvx_saveFile* KVXSAVEFILE(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_saveFile>(name, parent);
}

namespace kvx {

FileDialogRunner setFileDialogRunner(FileDialogRunner runner) {
    // Answers the previous runner so a caller can restore it. A runner that tests false sends file
    // dialogs back to Qt's own dialog.
    FileDialogRunner old = fileRunner();
    fileRunner() = std::move(runner);
    return old;
}

}  // namespace kvx
