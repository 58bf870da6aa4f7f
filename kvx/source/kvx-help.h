// kvx_help: the context-help window, a small modeless dialog that shows the
// help text of one context of the help file named by the framework property
// "HelpFileSource". A window's help key opens one (KVXHELP with no name and
// the window as parent, KvxContext, KvxGetHelp).
//
// The help file is JSON, read as Windows-1252 text (a \u escape gives its
// character). Its top-level object may hold "windowtitle" and one object per
// context; a context object may hold "windowtitle", "message" and one object
// per widget name (upper case, as the framework stores it) with its own
// "windowtitle" and "message". Keys match exactly, letter case included. The
// title is the widget's, else the context's, else the file's, else
// "Kvx Help"; the text is the widget's message, else the context's, else
// empty. Anything missing or unreadable gives the empty text, never a box or
// an error. A source whose extension holds "dbf" is reserved and gives no
// text.
//
// Escape closes the window; it has no function keys and no help key.
#pragma once

#include "kvx/source/kvx-dialog.h"
#include "kvx/source/kvx-layout.h"
#include "kvx/source/kvx-textedit.h"

#include <QPointer>
#include <QString>

class kvx_help : public kvx_dialog {
    Q_OBJECT
public:
    // Use KVXHELP. Titled "Kvx Help", 300 x 250, centred at the wake-up; the
    // name of the framework widget that has the focus now becomes the subset.
    kvx_help(kvx::ConstructKey key, QWidget* parent);

    // The context: the top-level entry of the help file to show.
    QString KvxContext() const { return cContext; }
    QString KvxContext(const QString& context);
    // Drops the layout and text-edit references, then the dialog's destroyer.
    platform::Value KvxDestroyer() override;
    // Looks the text up, puts it into the text edit (rich text when it looks
    // like HTML, else plain text) and shows the window; returns at once.
    bool KvxGetHelp();
    // The widget name whose entry inside the context is preferred.
    QString KvxSubset() const { return cSubSet; }
    QString KvxSubset(const QString& widgetName);

    // The text edit that shows the help (nullptr once dismantled).
    kvx_textEdit* kvxTextEdit() const { return oTextEdit.data(); }

protected:
    // Locates the help file and asks the reader for its kind; sets the title
    // on the way. Answers the text ("" when there is none).
    QString __findText();
    // Table-type sources are reserved: always "".
    QString __dbfFindText(const QString& file);
    QString __jsonFindText(const QString& file);
    // Escape with no modifiers closes the window; every other key goes on.
    bool __kvx_QKeyPress(QEvent* event) override;

    QString cContext;
    QPointer<kvx_vboxLayout> oLayout;
    QString cSubSet;
    QPointer<kvx_textEdit> oTextEdit;
};

// A help window named `name` under `parent` (see kvx::ParentArg); nullptr when
// the name is already used below the parent. Owned by its parent (whose close
// cascade closes it), or by the caller without one.
kvx_help* KVXHELP(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
