// The tab widget: its pages are framework widgets it makes itself, named
// after the page and addressed by 1-based number or by name. Its value is
// the current page number (0 with no pages).
#pragma once

#include "kvx/source/kvx-qobj.h"

#include <QList>
#include <QPointer>
#include <QTabWidget>

class kvx_widget;

class kvx_tabWidget : public QTabWidget, public kvx_qobj {
    Q_OBJECT
public:
    // Use KVXTABWIDGET.
    kvx_tabWidget(kvx::ConstructKey key, QWidget* parent);
    // Deletes the removed pages nobody has taken over.
    ~kvx_tabWidget() override;

    // A new page named `name` with the tab `label` and `icon` (a resource or
    // file name, or an icon) at the 1-based `position` (no number, or past
    // the end: appended). A name already used by a page, in any letter case,
    // raises error 7003; when the handler returns, the page is added anyway.
    // Answers the page, owned by the tab widget.
    kvx_widget* KvxAddPage(const platform::Value& name = platform::Value(), const QString& label = QString(),
                           const platform::Value& icon = platform::Value(),
                           const platform::Value& position = platform::Value());
    // Runs every page's destroyer, then the widget base's.
    platform::Value KvxDestroyer() override;
    // A number 1..count: that page; a text: the last page of that name
    // (letter case ignored); anything else, or no such page: nullptr.
    kvx_widget* KvxGetPage(const platform::Value& page) const;
    // A number 1..count removes that tab. The page is not deleted: it leaves
    // the tab widget (so its name is free again) and is deleted with it
    // unless someone else has taken it. Answers the number of pages left.
    int KvxRemovePage(const platform::Value& number);

    // The new current page number (0 when no page is left), once awake.
    KVX_CALLBACK(CurrentChanged, kvx::OneBased | kvx::WithoutObject);

protected:
    bool __kvxConnect() override;
    platform::Value __kvxValueGet() override;
    platform::Value __kvxValueSet(const platform::Value& v) override;

private:
    QList<QPointer<QWidget>> m_removedPages;
};

// A new tab widget named `name` under `parent` (see kvx::ParentArg); nullptr
// when the name is already used below the parent. Owned by the parent, or by
// the caller when it has none.
kvx_tabWidget* KVXTABWIDGET(const platform::Value& name = platform::Value(),
                            const kvx::ParentArg& parent = kvx::ParentArg());
