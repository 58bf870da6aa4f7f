// kvx_treeWidget: a Qt tree widget under the object model, with the
// framework's header view and callbacks for item activation (the tree
// alone), clicks and double clicks (the item and the 1-based column) and
// selection changes (the tree alone, once per change). It keeps Qt's own
// colours when enabled or disabled.
//
// kvx_treeWidgetItem: a Qt tree item made through the framework's naming
// and parent rules: a top-level item of a tree, or a child of another item.
// It is no Qt object (no object name, bindings or wake-up), but a Value
// watches it, so a callback that keeps one sees no value once Qt deleted it.
#pragma once

#include "kvx/source/kvx-headerview.h"
#include "kvx/source/kvx-qobj.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

class kvx_treeWidget : public QTreeWidget, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXTREEWIDGET: it runs the construction protocol around this
    // constructor, which puts in the framework's header view.
    kvx_treeWidget(kvx::ConstructKey key, QWidget* parent);

    // The current column counted from 1; 0 when there is none.
    int KvxCol() const { return currentColumn() + 1; }
    KVX_CALLBACK(ItemActivated, kvx::AfterWakeUp);
    KVX_CALLBACK(ItemClicked, kvx::WithoutObject);
    KVX_CALLBACK(ItemDoubleClicked, kvx::WithoutObject);
    KVX_CALLBACK(ItemSelectionChanged, kvx::AfterWakeUp);

public:
    // The header view's callback (the 1-based section).
    platform::Value KvxOnSectionClicked() const;
    platform::Value KvxOnSectionClicked(const platform::Value& callback);

    // Whether `name` is free below the tree (its framework objects and all
    // its framework items) or below `parentItem` (its framework items);
    // raises error 7003 and answers false when it is taken.
    static bool kvxItemNameFree(const QString& name, QTreeWidget* tree, QTreeWidgetItem* parentItem);

protected:
    bool __kvxConnect() override;
};

class kvx_treeWidgetItem : public QTreeWidgetItem, public kvx_bobj {
public:
    QString className() const override { return QStringLiteral("KVX_TREEWIDGETITEM"); }
    bool isDerivedFrom(const QString& name) const override;
    // The framework name ("KVX_n" when none was given).
    QString KvxName() const { return cName; }

private:
    friend kvx_treeWidgetItem* KVXTREEWIDGETITEM(const platform::Value&, QTreeWidgetItem*);
    friend kvx_treeWidgetItem* KVXTREEWIDGETITEM(const platform::Value&, const kvx::ParentArg&);
    kvx_treeWidgetItem(QTreeWidget* tree, const QString& name) : QTreeWidgetItem(tree), cName(name) {}
    kvx_treeWidgetItem(QTreeWidgetItem* parent, const QString& name) : QTreeWidgetItem(parent), cName(name) {}

    QString cName;
};

// A new tree widget named `name` under `parent` (see kvx::ParentArg);
// nullptr when the name is taken. Owned by its Qt parent (or the caller).
kvx_treeWidget* KVXTREEWIDGET(const platform::Value& name = platform::Value(),
                              const kvx::ParentArg& parent = kvx::ParentArg());
kvx_treeWidget* KVXTREE(const platform::Value& name = platform::Value(),
                        const kvx::ParentArg& parent = kvx::ParentArg());

// A new item named `name`: a top-level item of the tree the parent stands
// for (see kvx::ParentArg), or a child of the item given; owned by that tree
// or item. A parent that is neither leaves the item to the caller. nullptr
// when the name is taken below the parent (error 7003).
kvx_treeWidgetItem* KVXTREEWIDGETITEM(const platform::Value& name = platform::Value(),
                                      const kvx::ParentArg& parent = kvx::ParentArg());
kvx_treeWidgetItem* KVXTREEWIDGETITEM(const platform::Value& name, QTreeWidgetItem* parent);
kvx_treeWidgetItem* KVXTREEITEM(const platform::Value& name = platform::Value(),
                                const kvx::ParentArg& parent = kvx::ParentArg());
kvx_treeWidgetItem* KVXTREEITEM(const platform::Value& name, QTreeWidgetItem* parent);
