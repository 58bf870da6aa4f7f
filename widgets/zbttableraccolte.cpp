/*
 * Lists the open fund collections as clickable labels and passes each chosen link to a replaceable
 * callback. The constructor opens the collections table, styles the widget and builds a zero-width
 * code column plus a label column whose cells are kvx_label widgets. __loadGrid adds a row for
 * each collection not closed, fills its label with collectionLabel's HTML and binds the label's
 * links to __clicked. __clicked calls bCallback with the link text; setCallback replaces the
 * default callback, which only shows a message.
 */
#include "widgets/zbttableraccolte.h"

#include "kvx/source/kvx-label.h"
#include "kvx/source/kvx-msginfo.h"
#include "models/raccolta.h"
#include "models/table-class.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "widgets/zbttable.h"
#include "widgets/zbttablealunni.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>

using platform::Array;
using platform::Value;

QString zbt::collectionLabel(const QString& description, long long code) {
    QString d = description.trimmed();
    // A description over 18 characters keeps its first 15 plus "...", so a 24-character text shows
    // as 18 characters. Escaping comes after the cut. Code 7 gives the links "I7" and "O7".
    if (d.size() > 18) d = d.left(15) + QStringLiteral("...");
    const QString id = QString::number(code);
    return QStringLiteral("<table><tr><td valign=center height=36 width=130>") + d.toHtmlEscaped() +
           QStringLiteral("</td><td width=20><a href=I") + id +
           QStringLiteral("><img src=\":ARROW_IN\" width=18 height=18 /></a></td><td width=20><a href=O") + id +
           QStringLiteral("><img src=\":ARROW_OUT\" width=18 height=18 /></a></td></tr></table>");
}

zbt_TableRaccolte::zbt_TableRaccolte(kvx::ConstructKey key, QWidget* parent)
    : kvx_tableWidget(key, parent), bCallback(Value::block([](const Array&) {
          MSGINFO(Value(QStringLiteral("Callback non definita")));
          return Value();
      })) {
    oRaccolta = RACCOLTAMD(Q7NDBS());
    oRaccolta->open();
    setAlternatingRowColors(false);
    // Fixed at 200 pixels: the label column is 192 wide and the code column 0.
    setMinimumWidth(200);
    setMaximumWidth(200);
    setStyleSheet(QStringLiteral(
        ".QTableWidget { color: white; background-color: #1a6e9b; padding: 3px; border-radius: 10px} QLabel { "
        "color: #444444; padding: 3px; border: 2px solid #8f8f91; border-radius: 10px; background-color: "
        "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #f6f7fa, stop: 1 #dadbde); min-width: 80px; } "
        "QLabel:hover { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #dadbde, stop: 1 "
        "#f6f7fa); } QLabel:flat { /*border: none;*/ } QLabel:default { border-color: navy; /* make the default "
        "button prominent */ } QLabel:hover:pressed { position: relative;top: 2px; left: 2px; }"));
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    horizontalHeader()->setMinimumHeight(36);
    horizontalHeader()->setMaximumHeight(36);
    setShowGrid(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    KvxSortable(true);

    auto code = KvxAddColumn();
    code->KvxCaption(zbt::trApp("Codice"));
    code->KvxWidth(0);
    auto label = KvxAddColumn();
    label->KvxCaption(zbt::trApp("Raccolte:"));
    label->KvxWidth(192);
    // Each row's column-2 cell gets a new label from this block; __loadGrid reads it back with
    // row->widget(2).
    label->KvxCellModel(Value::block([](const Array&) { return Value::object(KVXLABEL()); }));
}

Array zbt_TableRaccolte::getTotali() const { return {Value(nVersati), Value(nUsati), Value(nInCassa)}; }

bool zbt_TableRaccolte::__loadGrid() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    KvxClear();
    // Tracks whether adding a row destroyed this widget; when it did, the loop stops and no resize
    // is made.
    QPointer<QObject> self(this);
    {
        zbt::SortingPause pause(this);
        for (oRaccolta->dbGoTop(); !oRaccolta->eof(); oRaccolta->dbSkip()) {
            // Closed collections are skipped: only an exact "S" in "chiusa" counts as closed.
            if (models::fieldValue(*oRaccolta, "chiusa").toText() == QLatin1String("S")) continue;
            const long long id = models::fieldValue(*oRaccolta, "ra_id").toInt();
            Row row = KvxAddRow();
            if (!self) break;  // the label's builder closed the window
            row->item(1)->setText(QString::number(id));
            auto* label = qobject_cast<kvx_label*>(row->widget(2));
            // A cell without a kvx_label keeps only the code.
            if (!label) continue;
            label->setText(zbt::collectionLabel(models::fieldValue(*oRaccolta, "ra_descr").toText(), id));
            label->kvxBinder().bindSignal(&QLabel::linkActivated, [this](const QString& link) { __clicked(link); });
        }
    }
    if (self) resizeRowsToContents();
    QApplication::restoreOverrideCursor();
    return true;
}

bool zbt_TableRaccolte::__clicked(const QString& link) {
    // The call runs on a local Value, so a callback that calls setCallback assigns bCallback, not
    // the Value being called.
    const Value callback = bCallback;
    callback.call({Value(link)});
    return true;
}

bool zbt_TableRaccolte::setCallback(const Value& callback) {
    // Anything but a block is ignored and the current callback stays.
    if (callback.isBlock()) bCallback = callback;
    return true;
}

zbt_TableRaccolte* ZBTTABLERACCOLTE(const Value& name, const Value&) {
    return kvx::construct<zbt_TableRaccolte>(name, kvx::ParentArg());
}
