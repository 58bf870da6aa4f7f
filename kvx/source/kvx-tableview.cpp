/*
 * Makes table views through the framework's construction protocol and puts framework header views
 * on both sides, kind 1 horizontal and kind 2 vertical. The only signal bound is viewportEntered,
 * to a handler that does nothing.
 */
#include "kvx/source/kvx-tableview.h"

#include "kvx/source/kvx-headerview.h"

using platform::Value;

kvx_tableview::kvx_tableview(kvx::ConstructKey key, QWidget* parent) : QTableView(parent), kvx_qobj(key) {}

Value kvx_tableview::KvxDestroyer() {
    oQtAbstractItemModel.clear();
    oQtSelectionModel.clear();
    kvx_qobj::KvxDestroyer();
    return Value();
}

bool kvx_tableview::__kvxConnect() {
    if (!kvx_qobj::__kvxConnect()) return false;
    return kvxBinder().bindSignal(&QAbstractItemView::viewportEntered, [this] { __kvx_QviewportEntered(); });
}

kvx_tableview* KVXTABLEVIEW(const Value& name, const kvx::ParentArg& parent) {
    kvx_tableview* view = kvx::construct<kvx_tableview>(name, parent);
    if (!view) return nullptr;
    // Each header replaces Qt's default only when its construction succeeds; otherwise Qt's header
    // stays.
    if (kvx_headerView* h = KVXHEADERVIEW(1, static_cast<QObject*>(view))) view->setHorizontalHeader(h);
    if (kvx_headerView* v = KVXHEADERVIEW(2, static_cast<QObject*>(view))) view->setVerticalHeader(v);
    return view;
}
