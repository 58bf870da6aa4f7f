/*
 * Builds the help dialog and fills it from the help file. The constructor creates a layout and a
 * text edit and takes the focused widget's name as the subset. KvxGetHelp calls __findText, which
 * resolves the file from the framework's HelpFileSource property and hands it to the JSON or table
 * reader. The JSON reader walks the file, context and widget levels and sets the title at each
 * level that has one, so the deepest title wins. A blank context gives empty text, so KvxContext
 * must be set before KvxGetHelp.
 */
#include "kvx/source/kvx-help.h"

#include "kvx/source/kvx-main.h"
#include "platform/codepage.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>

using platform::Value;

namespace {

const QString kTitleKey = QStringLiteral("windowtitle");
const QString kMessageKey = QStringLiteral("message");

bool isBlank(const QString& s) { return s.trimmed().isEmpty(); }

// The help file's path: folder, name and extension of the source, the
// program's folder when the source names none. Empty when the name is blank.
QString helpFilePath(const QString& source, QString* extension) {
    const QString path = QDir::fromNativeSeparators(source);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // With no slash, lastIndexOf gives -1, so the folder is empty and the base is the whole text.
    // For example, "docs\help.json" gives folder "docs/", name "help" and extension ".json". A
    // source of just ".json" has a blank name and yields the empty path.
    const QString folder = path.left(slash + 1);
    const QString base = path.mid(slash + 1);
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    const QString name = dot < 0 ? base : base.left(dot);
    *extension = dot < 0 ? QString() : base.mid(dot);
    if (isBlank(name)) return QString();
    return (folder.isEmpty() ? platform::programDir() : folder) + name + *extension;
}

}  // namespace

kvx_help::kvx_help(kvx::ConstructKey key, QWidget* parent) : kvx_dialog(key, parent) {
    setWindowTitle(QStringLiteral("Kvx Help"));
    // The subset defaults to the framework widget that has the focus while the dialog is built;
    // KvxSubset can replace it afterwards.
    if (kvx_qobj* focused = kvx::frameworkObject(KVX_FRAMEWORK()->Focused())) cSubSet = focused->KvxName();
    resize(300, 250);
    lKvxCentered = true;
    oLayout = KVXVBOXLAYOUT(Value(QStringLiteral("_helpLayout")), static_cast<QWidget*>(this));
    if (oLayout) {
        oLayout->setContentsMargins(0, 0, 0, 0);
        oLayout->setSpacing(0);
    }
    oTextEdit = KVXTEXTEDIT(Value(QStringLiteral("_helpTextEdit")), static_cast<QWidget*>(this));
    if (oTextEdit) {
        oTextEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        if (oLayout) oLayout->KvxAddWidget(oTextEdit);
    }
}

QString kvx_help::KvxContext(const QString& context) {
    cContext = context;
    return cContext;
}

QString kvx_help::KvxSubset(const QString& widgetName) {
    cSubSet = widgetName;
    return cSubSet;
}

Value kvx_help::KvxDestroyer() {
    // The references are cleared before the dialog's destroyer tears down the children, so nothing
    // reaches the text edit or layout through them afterwards.
    oLayout = nullptr;
    oTextEdit = nullptr;
    return kvx_dialog::KvxDestroyer();
}

bool kvx_help::KvxGetHelp() {
    const QString text = __findText();
    if (oTextEdit) oTextEdit->setText(text);
    kvx::showWindow(this);
    return true;
}

QString kvx_help::__findText() {
    if (isBlank(cContext)) return QString();
    const Value source = KVX_FRAMEWORK()->KvxProperty(QStringLiteral("HelpFileSource"));
    if (!source.isText()) return QString();
    QString extension;
    const QString file = helpFilePath(source.toText(), &extension);
    if (file.isEmpty() || !QFileInfo::exists(file)) return QString();
    // The test is a substring match on the lower-cased extension, so ".dbf" and ".DBFX" both go to
    // the table reader, which answers empty text.
    if (extension.toLower().contains(QLatin1String("dbf"))) return __dbfFindText(file);
    return __jsonFindText(file);
}

QString kvx_help::__dbfFindText(const QString& /*file*/) { return QString(); }

QString kvx_help::__jsonFindText(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return QString();
    // The file is Windows-1252 text; the JSON reader wants UTF-8.
    const QJsonDocument doc = QJsonDocument::fromJson(platform::codepage::decode(in.readAll()).toUtf8());
    if (!doc.isObject()) return QString();
    const auto takeTitle = [this](const QJsonObject& entry) {
        const QJsonValue title = entry.value(kTitleKey);
        if (title.isString()) setWindowTitle(title.toString());
    };
    const QJsonObject top = doc.object();
    takeTitle(top);
    const QJsonValue context = top.value(cContext);
    if (!context.isObject()) return QString();
    const QJsonObject contextEntry = context.toObject();
    takeTitle(contextEntry);
    // toString gives the empty string when "message" is missing or is not text, so a context
    // without a message starts from empty text.
    QString text = contextEntry.value(kMessageKey).toString();
    if (isBlank(cSubSet)) return text;
    const QJsonValue widget = contextEntry.value(cSubSet);
    if (!widget.isObject()) return text;
    const QJsonObject widgetEntry = widget.toObject();
    takeTitle(widgetEntry);
    const QJsonValue message = widgetEntry.value(kMessageKey);
    // A widget entry without a text message keeps the context's message rather than blanking it.
    if (message.isString()) text = message.toString();
    return text;
}

bool kvx_help::__kvx_QKeyPress(QEvent* event) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
    event->accept();
    close();
    // Consumed: the dialog's own Escape (reject) must not run as well.
    return true;
}

kvx_help* KVXHELP(const Value& name, const kvx::ParentArg& parent) { return kvx::construct<kvx_help>(name, parent); }
