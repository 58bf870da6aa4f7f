// zbt_Table: the application's styled table widget: no frame, no grid, a
// gradient header, alternating rows, the vertical header hidden with rows 22
// pixels high, the vertical scroll bar always on and the horizontal one off.
// At its wake-up it makes itself wide enough for its described columns and
// tall enough for the rows it holds then (at most 24), unless lResize is
// switched off before.
#pragma once

#include "kvx/source/kvx-tablewidget.h"

#include <QPointer>
#include <QSize>

class zbt_Table : public kvx_tableWidget {
    Q_OBJECT
public:
    // Init: the table widget's construction, then the style. Use ZBTTABLE.
    zbt_Table(kvx::ConstructKey key, QWidget* parent);

    // Diagnostic: the size the table's columns and rows take, traced column
    // by column and shown in an information box.
    QSize myGetQTableWidgetSize();

    // Whether the wake-up sets the table's minimum size.
    bool lResize = true;

protected:
    // The table widget's customisation, then (lResize) the minimum size.
    bool __kvxObjCustomization() override;
    // The sum of the widths given to the described columns.
    int describedWidth() const;
};

namespace zbt {
// Qt's sorting off for the life of the guard (a loading grid): with sorting
// on, a row moves as soon as its sorted cell is written.
class SortingPause {
public:
    explicit SortingPause(QTableWidget* table) : m_table(table), m_sorting(table->isSortingEnabled()) {
        m_table->setSortingEnabled(false);
    }
    ~SortingPause() {
        if (m_table) m_table->setSortingEnabled(m_sorting);
    }
    SortingPause(const SortingPause&) = delete;
    SortingPause& operator=(const SortingPause&) = delete;

private:
    QPointer<QTableWidget> m_table;
    bool m_sorting;
};
// A number right-aligned in `width` characters (the diagnostic's format).
QString rightAligned(long long n, int width = 10);
}  // namespace zbt

// A styled table named `name` under `parent` (see kvx::ParentArg); nullptr
// when the name is taken. Owned by its Qt parent (or the caller).
zbt_Table* ZBTTABLE(const platform::Value& name = platform::Value(), const kvx::ParentArg& parent = kvx::ParentArg());
