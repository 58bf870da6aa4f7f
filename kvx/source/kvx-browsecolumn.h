// kvx_browseColumn: one column of a browse. The item is never placed in a
// table: it carries the header's caption (its text), icon and caption
// alignment (its text alignment), and the column's cell alignment, width,
// sort order and callbacks: display and decoration (the work-area model
// calls them with the record number and the 1-based column) and header
// click (section + 1 and the column).
//
// KVXBROWSECOLUMN answers a shared owner; a column made with a browse as
// parent adds itself to the browse's model, which then holds it too.
#pragma once

#include "kvx/source/kvx-bobj.h"
#include "kvx/source/kvx-browse.h"

#include <QPointer>
#include <QTableWidgetItem>
#include <memory>

class kvx_browseColumn : public QTableWidgetItem,
                         public kvx_bobj,
                         public std::enable_shared_from_this<kvx_browseColumn> {
public:
    kvx_browseColumn();
    QString className() const override { return QStringLiteral("KVX_BROWSECOLUMN"); }
    bool isDerivedFrom(const QString& name) const override;

    // The parent is the argument when it is an object, else the innermost
    // open object scope. No parent, or one that is no browse: framework
    // error 7007 with the name, and the column belongs to no browse. The
    // literal 0 raises nothing. A browse parent gets the column added.
    kvx_browseColumn* Init(const platform::Value& name, const kvx::ParentArg& parent);

    QString KvxCaption() const { return text(); }
    QString KvxCaption(const QString& caption);
    int KvxCellAlign() const { return nCellAlign; }
    int KvxCellAlign(int align);
    // A callable is stored; anything else (no value too) changes nothing.
    platform::Value KvxCellDecoration() const { return bCellDecoration; }
    platform::Value KvxCellDecoration(const platform::Value& callback);
    platform::Value KvxCellDisplay() const { return bCellDisplay; }
    platform::Value KvxCellDisplay(const platform::Value& callback);
    int KvxHeaderAlign() const { return textAlignment(); }
    int KvxHeaderAlign(int align);
    // A callable or no value is stored.
    platform::Value KvxHeaderClick() const { return bHeaderClick; }
    platform::Value KvxHeaderClick(const platform::Value& callback);
    // The icon as an icon object; a text makes a new icon from that file or
    // resource path first.
    platform::Value KvxIcon() const;
    platform::Value KvxIcon(const platform::Value& path);
    kvx_browse* KvxOwner() const { return oParent.data(); }
    // 0 ascending, 1 descending; anything else changes nothing.
    int KvxSortOrder() const { return nSortOrder; }
    int KvxSortOrder(int order);
    // Pixels applied at the browse's wake-up (0 hides the column); no value
    // until set. A number below 0 changes nothing.
    platform::Value KvxWidth() const { return nColumnWidth; }
    platform::Value KvxWidth(const platform::Value& width);

protected:
    int nCellAlign = 0;
    platform::Value bCellDecoration;
    platform::Value bCellDisplay;
    platform::Value nColumnWidth;
    platform::Value bHeaderClick;
    QPointer<kvx_browse> oParent;
    int nSortOrder = 0;
};

// A new column (see Init). The caller owns it together with the browse it
// joined, if any.
std::shared_ptr<kvx_browseColumn> KVXBROWSECOLUMN(const platform::Value& name = platform::Value(),
                                                  const kvx::ParentArg& parent = kvx::ParentArg());
