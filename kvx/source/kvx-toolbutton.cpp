/*
 * Holds the fixed-size rule that tool bars and tool buttons share, plus the tool button itself. A
 * button's size is resolved at its wake-up: first its framework tool bar's style and size, then
 * its own size.
 */
#include "kvx/source/kvx-toolbutton.h"

#include "kvx/source/kvx-toolbar.h"
#include "kvx/source/kvx-utils.h"

#include <QToolBar>
#include <QVariant>
#include <algorithm>
#include <climits>

using platform::Value;

namespace {

// Clamps to int so a huge number cannot wrap: 5e10 becomes INT_MAX. Zero and negative values then
// fail the at-least-1 test in set.
int side(const Value& v) { return static_cast<int>(std::clamp<int64_t>(v.toInt(), INT_MIN, INT_MAX)); }

}  // namespace

// ---------------------------------------------------------------- button size

namespace kvx {

const std::optional<QSize>& ButtonSize::set(const Value& size) {
    if (size.isNumber()) return set(QSize(side(size), side(size)));
    // Other Qt values and objects that are not sizes leave the stored size unchanged.
    if (const auto* q = size.objectAs<QtValueObject>(); q && q->variant().type() == QVariant::Size)
        return set(q->variant().toSize());
    return m_size;
}

const std::optional<QSize>& ButtonSize::set(const QSize& size) {
    if (size.width() >= 1 && size.height() >= 1) m_size = size;
    return m_size;
}

const std::optional<QSize>& ButtonSize::set(const Value& width, const Value& height) {
    if (width.isNumber() && height.isNumber()) return set(QSize(side(width), side(height)));
    return m_size;
}

}  // namespace kvx

// ---------------------------------------------------------------- tool button

kvx_toolButton::kvx_toolButton(kvx::ConstructKey key, QWidget* parent) : QToolButton(parent), kvx_abstract002(key) {
    if (auto* bar = qobject_cast<QToolBar*>(parent)) bar->addWidget(this);
}

Value kvx_toolButton::KvxDestroyer() {
    oKvxButtonSize.clear();
    return kvx_abstract002::KvxDestroyer();
}

bool kvx_toolButton::__kvxObjCustomization() {
    // Uses dynamic_cast, so a plain QToolBar parent lends neither style nor size.
    if (auto* bar = dynamic_cast<kvx_toolBar*>(parentWidget())) {
        setToolButtonStyle(bar->toolButtonStyle());
        if (const std::optional<QSize> size = bar->KvxButtonSize()) setFixedSize(*size);
    }
    // Applied after the bar's size, so it wins: a bar size of 32×32 with an own size of 48×24
    // gives 48×24.
    if (const std::optional<QSize> own = oKvxButtonSize.get()) setFixedSize(*own);
    return true;
}

kvx_toolButton* KVXTOOLBUTTON(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_toolButton>(name, parent);
}
