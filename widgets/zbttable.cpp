/*
 * Styles the table at construction and, at wake-up, sets a minimum size from the described columns
 * and from the rows held at that moment. __kvxObjCustomization runs the base customisation first.
 * When lResize is true it builds the width from the vertical header, the scroll bar and
 * describedWidth, and the height from the header plus at most 24 rows. myGetQTableWidgetSize sums
 * the actual column widths and row heights, traces each column and reports the totals in an
 * information box.
 */
#include "widgets/zbttable.h"

#include "kvx/source/kvx-msginfo.h"
#include "platform/trace.h"

#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

using platform::Value;

zbt_Table::zbt_Table(kvx::ConstructKey key, QWidget* parent) : kvx_tableWidget(key, parent) {
    setFrameStyle(0);
    setCornerButtonEnabled(false);
    horizontalHeader()->setStyleSheet(QStringLiteral(
        "::section{padding-right:3px; border: 0px; padding: 4px;  background-color: qlineargradient(x1:0, y1:0, "
        "x2:0, y2:1, stop:0 #f4f4f6, stop:1 #ceced6);}"));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(22);
    setShowGrid(false);
    setStyleSheet(QStringLiteral("QTableWidget {padding-right:3px; border: 0px; alternate-background-color: #edf6fb}"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

bool zbt_Table::__kvxObjCustomization() {
    kvx_tableWidget::__kvxObjCustomization();
    if (lResize) {
        // describedWidth uses the widths given in the column definitions, not the current
        // columnWidth values, so columns resized by hand do not change it.
        const int width = verticalHeader()->width() + 4 + verticalScrollBar()->width() + describedWidth();
        // rowHeight(0) stands for every row. For example, with a 25-pixel header, 22-pixel rows
        // and 30 rows, the count is capped at 24, giving 25 + 8 + 528 = 561. With no rows the row
        // term is 0.
        const int height = horizontalHeader()->height() + 8 + std::min(rowCount(), 24) * rowHeight(0);
        setMinimumSize(width, height);
    }
    return true;
}

int zbt_Table::describedWidth() const {
    int width = 0;
    // Items that are not kvx_tableWidgetColumn objects add nothing to the sum.
    for (const Value& c : *KvxDefinedColumns()->items().listPtr())
        if (const auto* column = c.objectAs<kvx_tableWidgetColumn>()) width += column->KvxWidth();
    return width;
}

QSize zbt_Table::myGetQTableWidgetSize() {
    int width = verticalHeader()->width() + 4;
    for (int i = 0; i < columnCount(); ++i) width += columnWidth(i);
    int height = horizontalHeader()->height() + 4;
    for (int r = 0; r < rowCount(); ++r) height += rowHeight(r);
    QString lines;
    // The loop starts one past the last column, and that index reports a width of 0. With 2
    // columns it prints I=2 cw=0, then I=1, then I=0.
    for (int i = columnCount(); i >= 0; --i) {
        const QString line = QStringLiteral("I=") + zbt::rightAligned(i) + QStringLiteral(" cw=") +
                             zbt::rightAligned(i < columnCount() ? columnWidth(i) : 0);
        platform::trace::write(platform::trace::Level::Debug, line);
        lines += line + QStringLiteral("<br>");
    }
    MSGINFO(QStringLiteral("w=") + zbt::rightAligned(width) + QStringLiteral("<br>h=") + zbt::rightAligned(height) +
            QStringLiteral("<br>") + lines);
    return QSize(width, height);
}

QString zbt::rightAligned(long long n, int width) { return QString::number(n).rightJustified(width); }

zbt_Table* ZBTTABLE(const Value& name, const kvx::ParentArg& parent) { return kvx::construct<zbt_Table>(name, parent); }
