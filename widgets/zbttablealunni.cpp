/*
 * Shows one grid row per student with the amounts paid in, used and left, and keeps the grand
 * totals. The constructor opens the students and movements tables and declares the columns. At
 * wake-up __kvxObjCustomization runs __loadGrid and then sizes the widget from the rows it made.
 * __loadGrid seeks each student's movements in the "bySS" order, sums them by their "da" flag and
 * adds each row's sums to nVersati, nUsati and nInCassa, which getTotali hands back.
 */
#include "widgets/zbttablealunni.h"

#include "kvx/source/kvx-main.h"
#include "models/alunni.h"
#include "models/movim.h"
#include "models/table-class.h"
#include "q7ndbf/source/q7n-dbcatalog.h"
#include "zbtlib/zbtops-support.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

using platform::Array;
using platform::Number;
using platform::Value;

QString zbt::amountText(const Number& amount) {
    // toFixed(2) then padding to 8 characters: 1234.5 gives " 1234.50". rightJustified never cuts,
    // so 123456.78 stays 9 characters long and the next line turns it into eight asterisks.
    const QString text = amount.decimal().toFixed(2).rightJustified(8);
    return text.size() > 8 ? QString(8, QLatin1Char('*')) : text;
}

QString zbt::trApp(const char* text) {
    const QString source = QString::fromUtf8(text);
    kvx_main* app = KVX_FRAMEWORK();
    return app ? app->Tran(QStringLiteral("thisapp"), source) : source;
}

zbt_TableAlunni::zbt_TableAlunni(kvx::ConstructKey key, QWidget* parent) : zbt_Table(key, parent) {
    oAlunni = ALUNNIMD(Q7NDBS());
    oAlunni->open();
    oMovim = MOVIMMD(Q7NDBS());
    oMovim->open();
    setSelectionMode(QAbstractItemView::SingleSelection);
    KvxSortable(true);
    const struct {
        const char* caption;
        int width, align;
    } columns[] = {{"Codice", 0, 0},     {"Cognome", 150, 129}, {"Nome", 90, 129},
                   {"Versati", 90, 130}, {"Usati", 90, 130},    {"In cassa", 90, 130}};
    for (const auto& c : columns) {
        auto column = KvxAddColumn();
        column->KvxCaption(zbt::trApp(c.caption));
        column->KvxWidth(c.width);
        if (c.align) {
            column->KvxCellAlign(c.align);
            column->KvxHeaderAlign(c.align);
        }
    }
}

Array zbt_TableAlunni::getTotali() const { return {Value(nVersati), Value(nUsati), Value(nInCassa)}; }

bool zbt_TableAlunni::__loadGrid() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    KvxClear();
    {
        // The pause lives only inside this block, so it ends once every row is filled and before
        // the cursor is restored.
        zbt::SortingPause pause(this);
        const Array students = oAlunni->getAll();
        // Totals start from zero on each load, so reloading does not add the same students twice.
        nVersati = nUsati = nInCassa = 0;
        oMovim->ordSetFocus(Value(QStringLiteral("bySS")));
        for (const Value& s : students) {
            const Array& student = *s.listPtr();
            // Each student list holds the code, surname and name at indexes 0, 1 and 2; items 1 to
            // 6 follow the six columns.
            const int64_t code = student.at(0).toInt();
            Row row = KvxAddRow();
            row->item(1)->setText(QString::number(code));
            row->item(2)->setText(student.at(1).toText());
            row->item(3)->setText(student.at(2).toText());
            Number paid = 0;
            Number used = 0;
            // "bySS" holds every account with this conto: only the
            // student's own account counts.
            oMovim->dbSeek(Value(code));
            // The walk stops at the first record of another student or at the end, so it needs the
            // order to keep one student's records together.
            for (; !oMovim->eof() && models::fieldValue(*oMovim, "ss").toInt() == code; oMovim->dbSkip()) {
                if (models::fieldValue(*oMovim, "mc").toInt() != zbtops::kStudentMastro) continue;
                const Number imp = models::fieldValue(*oMovim, "imp").toNumber();
                // Only "D" counts as used; any other value counts as paid in.
                if (models::fieldValue(*oMovim, "da").toText() == QLatin1String("D"))
                    used = used + imp;
                else
                    paid = paid + imp;
            }
            // For example, paid 50 and used 70 give -20, shown as "  -20.00" in red.
            const Number balance = paid - used;
            row->item(4)->setText(zbt::amountText(paid));
            row->item(5)->setText(zbt::amountText(used));
            if (balance < Number(0)) row->item(6)->setForeground(QBrush(QColor(255, 0, 0)));
            row->item(6)->setText(zbt::amountText(balance));
            nVersati = nVersati + paid;
            nUsati = nUsati + used;
            nInCassa = nInCassa + balance;
        }
    }
    QApplication::restoreOverrideCursor();
    KvxCurrentRow(1);
    return true;
}

bool zbt_TableAlunni::__kvxObjCustomization() {
    __loadGrid();
    kvx_tableWidget::__kvxObjCustomization();
    // Sized after the load, since __minimumHeight reads the first row's height.
    setMinimumWidth(__minimumWidth());
    setMinimumHeight(__minimumHeight());
    return true;
}

int zbt_TableAlunni::__minimumWidth() {
    const int width = verticalHeader()->width() + 4 + verticalScrollBar()->width() + 4 + describedWidth();
    setMinimumWidth(width);
    return width;
}

int zbt_TableAlunni::__minimumHeight() {
    // An empty grid has no first row: its rows count at the default height.
    const int rowHeight = rowCount() > 0 ? this->rowHeight(0) : verticalHeader()->defaultSectionSize();
    // With a 25-pixel header and 30-pixel rows, 3 rows count as 10, giving 25 + 8 + 300 = 333; 40
    // rows count as 24.
    return horizontalHeader()->height() + 8 + std::clamp(rowCount(), 10, 24) * rowHeight;
}

zbt_TableAlunni* ZBTTABLEALUNNI(const Value& name, const Value&) {
    return kvx::construct<zbt_TableAlunni>(name, kvx::ParentArg());
}
