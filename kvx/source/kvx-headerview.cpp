/*
 * Binds the header's section-click callback to Qt's sectionClicked signal when the object
 * connects. Storing a callable also makes the sections clickable. The destroyer releases the
 * callback before the base teardown runs.
 */
#include "kvx/source/kvx-headerview.h"

using platform::Value;

kvx_headerView::kvx_headerView(kvx::ConstructKey key, QWidget* parent, Qt::Orientation orientation)
    : QHeaderView(orientation, parent), kvx_qobj(key) {}

Value kvx_headerView::KvxDestroyer() {
    bKvxSectionClicked.release();
    kvx_qobj::KvxDestroyer();
    return Value();
}

Value kvx_headerView::KvxOnSectionClicked(const Value& callback) {
    const Value stored = bKvxSectionClicked.set(callback);
    // Clickability is only ever switched on here; storing no value later leaves the sections
    // clickable.
    if (stored.isBlock() && !sectionsClickable()) setSectionsClickable(true);
    return stored;
}

bool kvx_headerView::__kvxConnect() {
    return kvx_qobj::__kvxConnect() && bKvxSectionClicked.bind(&QHeaderView::sectionClicked);
}

kvx_headerView* KVXHEADERVIEW(int orientation, const kvx::ParentArg& parent) {
    // Any value other than 2, including 0, gives a horizontal header.
    const Qt::Orientation o = orientation == 2 ? Qt::Vertical : Qt::Horizontal;
    kvx_headerView* header = kvx::construct<kvx_headerView>(Value(), parent, o);
    if (header) header->setObjectName(QString());
    return header;
}
