/*
 * Makes and manages the pages of a Qt tab widget, each a framework widget that KvxAddPage creates
 * and inserts. Pages are addressed by 1-based number, which pageIndex and qtIndex turn into Qt's
 * 0-based indexes, or by name. KvxRemovePage unparents a removed page and keeps it in
 * m_removedPages, and the destructor deletes those still without a parent. The framework value
 * maps to the current index plus one, and __kvxConnect binds Qt's currentChanged signal to the
 * callback.
 */
#include "kvx/source/kvx-tabwidget.h"

#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-utils.h"
#include "kvx/source/kvx-widget.h"

#include <limits>

using platform::Value;

namespace {

// A whole number from 1 to `count`, as a 0-based index; -1 for anything else.
int pageIndex(const Value& number, int count) {
    // Only whole numbers in 1..count pass; with count 3, 2 gives 1, while 2.5 fails the truncation
    // test and 0 or 4 fail the range test, all giving -1.
    if (!number.isNumber()) return -1;
    const double n = number.toDouble();
    if (n < 1 || n > count || n != static_cast<double>(static_cast<long long>(n))) return -1;
    return static_cast<int>(n) - 1;
}

// A 1-based number as Qt's index (n - 1, held within the int range); -1 for
// anything else.
int qtIndex(const Value& number) {
    if (!number.isNumber()) return -1;
    // 0 or any negative number gives -1, and a huge number is capped at the int maximum; insertTab
    // appends for either index.
    return static_cast<int>(qBound<int64_t>(-1, number.toInt() - 1, std::numeric_limits<int>::max()));
}

}  // namespace

kvx_tabWidget::kvx_tabWidget(kvx::ConstructKey key, QWidget* parent) : QTabWidget(parent), kvx_qobj(key) {}

kvx_tabWidget::~kvx_tabWidget() {
    // QPointer reads null for a page Qt has already deleted, and a page that has been given a new
    // parent belongs to that parent, so only orphans are deleted here.
    for (const QPointer<QWidget>& page : m_removedPages)
        if (page && !page->parent()) delete page.data();
}

bool kvx_tabWidget::__kvxConnect() {
    return kvx_qobj::__kvxConnect() && bKvxCurrentChanged.bind(&QTabWidget::currentChanged);
}

kvx_widget* kvx_tabWidget::KvxAddPage(const Value& name, const QString& label, const Value& icon,
                                      const Value& position) {
    const QString cName = __kvxParsingName(name);
    for (int i = 0; i < count(); ++i) {
        if (widget(i)->objectName().toUpper() == cName) {
            // Guards this tab widget, because the error handler runs arbitrary code that may
            // delete it.
            const QPointer<QTabWidget> self(this);
            kvx::raiseFrameworkError(kvx::errcode::kNameDefined, QStringLiteral("KVX_TABWIDGET:KVXADDPAGE"),
                                     Value::list({Value(cName)}));
            // The handler (a box of its) may have deleted this tab widget.
            if (!self || kvx::deletionPending(this)) return nullptr;
            // Only the first duplicate raises the error; execution then goes on and adds a second
            // page with the same name.
            break;
        }
    }
    // Made without a parent (the check above stands for the duplicate check),
    // then placed in the tab widget by the insertion.
    kvx_widget* page = KVXWIDGET(cName, 0);
    if (!page) return nullptr;
    const int index = qtIndex(position);
    // Painting is paused so the insertion and the icon or label setup show as one change.
    setUpdatesEnabled(false);
    if (KVXISVALIDICON(icon))
        insertTab(index, page, KVXQICONRETURNED(icon), label);
    else
        insertTab(index, page, label);
    setUpdatesEnabled(true);
    return page;
}

Value kvx_tabWidget::KvxDestroyer() {
    // Pages are visited from last to first, and each framework page runs its own destroyer before
    // the base's.
    for (int i = count() - 1; i >= 0; --i)
        if (kvx_qobj* page = kvx::frameworkObject(widget(i))) page->KvxDestroyer();
    return kvx_qobj::KvxDestroyer();
}

kvx_widget* kvx_tabWidget::KvxGetPage(const Value& page) const {
    if (page.isText()) {
        const QString cName = page.toText().toUpper();
        // The search runs backwards, so the last of several pages sharing a name wins.
        for (int i = count() - 1; i >= 0; --i)
            if (widget(i)->objectName().toUpper() == cName) return qobject_cast<kvx_widget*>(widget(i));
        return nullptr;
    }
    const int index = pageIndex(page, count());
    return index < 0 ? nullptr : qobject_cast<kvx_widget*>(widget(index));
}

int kvx_tabWidget::KvxRemovePage(const Value& number) {
    const int index = pageIndex(number, count());
    if (index >= 0) {
        // QPointer notices if the page is deleted while removeTab runs; removeTab itself leaves
        // the page alive.
        QPointer<QWidget> page = widget(index);
        removeTab(index);
        if (page) {
            page->hide();
            // Without a parent the page no longer sits under the tab widget, so its name is free
            // again; the list lets the destructor find it.
            page->setParent(nullptr);
            m_removedPages << page;
        }
    }
    return count();
}

// With no pages currentIndex is -1, so the value is 0.
Value kvx_tabWidget::__kvxValueGet() { return Value(currentIndex() + 1); }

Value kvx_tabWidget::__kvxValueSet(const Value& v) {
    // A number n selects index n - 1; anything else changes nothing.
    if (v.isNumber()) setCurrentIndex(qtIndex(v));
    return Value();
}

kvx_tabWidget* KVXTABWIDGET(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_tabWidget>(name, parent);
}
