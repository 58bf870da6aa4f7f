/*
 * Ties a Qt tree widget to the framework. The constructor installs the framework header, and
 * __kvxConnect routes item signals to callbacks, passing the item as a Value and a 1-based column.
 * The item factories check name uniqueness through kvxItemNameFree before creating items. For a
 * tree, uniqueness covers its framework objects and every framework item at any depth; for a
 * parent item, it covers only that item's descendants.
 */
#include "kvx/source/kvx-treewidget.h"

#include "kvx/source/kvx-errorsys.h"

#include <QTreeWidgetItemIterator>

using platform::Value;

namespace {

// The item as a callback argument: watched when it is a framework item.
Value itemArgument(QTreeWidgetItem* item) {
    // Framework items are passed as objects the Value watches; any other item is passed as a raw
    // pointer, and a null item as no value.
    if (auto* k = dynamic_cast<kvx_treeWidgetItem*>(item)) return Value::object(static_cast<platform::Object*>(k));
    return item ? Value::pointer(item) : Value();
}

bool sameName(QTreeWidgetItem* item, const QString& key) {
    const auto* k = dynamic_cast<kvx_treeWidgetItem*>(item);
    return k && k->KvxName() == key;
}

// Searches depth-first over all descendants, not just direct children, and stops at the first
// match.
bool takenBelow(QTreeWidgetItem* parent, const QString& key) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        if (sameName(child, key) || takenBelow(child, key)) return true;
    }
    return false;
}

}  // namespace

kvx_treeWidget::kvx_treeWidget(kvx::ConstructKey key, QWidget* parent) : QTreeWidget(parent), kvx_qobj(key) {
    QObject* self = this;
    // If no header view is made, Qt's default header stays, and the section-click accessors then
    // answer no value.
    if (kvx_headerView* h = KVXHEADERVIEW(1, self)) setHeader(h);
}

Value kvx_treeWidget::KvxOnSectionClicked() const {
    const auto* h = qobject_cast<kvx_headerView*>(header());
    return h ? h->KvxOnSectionClicked() : Value();
}

Value kvx_treeWidget::KvxOnSectionClicked(const Value& callback) {
    auto* h = qobject_cast<kvx_headerView*>(header());
    return h ? h->KvxOnSectionClicked(callback) : Value();
}

bool kvx_treeWidget::__kvxConnect() {
    if (!kvx_qobj::__kvxConnect()) return false;
    // Activation gives the tree alone; clicks the item and column + 1.
    const auto activated = [this](QTreeWidgetItem*, int) { bKvxItemActivated.call(); };
    const auto clicked = [this](QTreeWidgetItem* item, int column) {
        // Qt's column 0 reaches the callback as 1.
        bKvxItemClicked.call({itemArgument(item), Value(column + 1)});
    };
    const auto doubleClicked = [this](QTreeWidgetItem* item, int column) {
        bKvxItemDoubleClicked.call({itemArgument(item), Value(column + 1)});
    };
    kvx::Binder& b = kvxBinder();
    // Short-circuits: a failed binding skips the remaining bindings and answers false.
    return b.bindSignal(&QTreeWidget::itemActivated, activated) && b.bindSignal(&QTreeWidget::itemClicked, clicked) &&
           b.bindSignal(&QTreeWidget::itemDoubleClicked, doubleClicked) &&
           bKvxItemSelectionChanged.bind(&QTreeWidget::itemSelectionChanged);
}

bool kvx_treeWidget::kvxItemNameFree(const QString& name, QTreeWidget* tree, QTreeWidgetItem* parentItem) {
    // A name clash among the tree's framework objects answers false here, without raising the item
    // error below.
    if (tree && !kvx_qobj::__kvxChkDupName(name, tree)) return false;
    bool taken = false;
    if (tree) {
        for (QTreeWidgetItemIterator it(tree); *it && !taken; ++it) taken = sameName(*it, name);
    } else if (parentItem) {
        taken = takenBelow(parentItem, name);
    }
    // Raised only for clashes with items. With neither a tree nor a parent item, nothing is
    // checked and the name counts as free.
    if (taken)
        kvx::raiseFrameworkError(kvx::errcode::kNameDefined, QStringLiteral("KVX_TREEWIDGETITEM:INIT"),
                                 Value::list({Value(name)}));
    return !taken;
}

// Matching ignores case, so "qtreewidgetitem" also counts.
bool kvx_treeWidgetItem::isDerivedFrom(const QString& name) const {
    return name.compare(className(), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("QTREEWIDGETITEM"), Qt::CaseInsensitive) == 0 || kvx_bobj::isDerivedFrom(name);
}

kvx_treeWidget* KVXTREEWIDGET(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_treeWidget>(name, parent);
}

kvx_treeWidget* KVXTREE(const Value& name, const kvx::ParentArg& parent) { return KVXTREEWIDGET(name, parent); }

kvx_treeWidgetItem* KVXTREEWIDGETITEM(const Value& name, const kvx::ParentArg& parent) {
    const QString cName = kvx_treeWidgetItem::__kvxParsingName(name);
    // A parent that is not a QTreeWidget gives nullptr, so the item is made without a tree and the
    // caller owns it.
    auto* tree = qobject_cast<QTreeWidget*>(parent.resolve());
    if (!kvx_treeWidget::kvxItemNameFree(cName, tree, nullptr)) return nullptr;
    return new kvx_treeWidgetItem(tree, cName);
}

kvx_treeWidgetItem* KVXTREEWIDGETITEM(const Value& name, QTreeWidgetItem* parent) {
    const QString cName = kvx_treeWidgetItem::__kvxParsingName(name);
    if (!kvx_treeWidget::kvxItemNameFree(cName, nullptr, parent)) return nullptr;
    // The cast selects the QTreeWidget constructor when the parent is null.
    return parent ? new kvx_treeWidgetItem(parent, cName)
                  : new kvx_treeWidgetItem(static_cast<QTreeWidget*>(nullptr), cName);
}

kvx_treeWidgetItem* KVXTREEITEM(const Value& name, const kvx::ParentArg& parent) {
    return KVXTREEWIDGETITEM(name, parent);
}

kvx_treeWidgetItem* KVXTREEITEM(const Value& name, QTreeWidgetItem* parent) { return KVXTREEWIDGETITEM(name, parent); }
