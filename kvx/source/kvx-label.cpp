/*
 * Shows a label that hands left mouse presses to a stored callback and can paint an icon next to a
 * line of text into one picture. Setting the callback also switches the label's focus policy, and
 * binding the press and hover events in __kvxConnect makes presses and mouse enter and leave reach
 * the framework. KvxIconText measures the text, fits the icon into the room left beside it,
 * centres both on a white pixmap of the current size, and installs that pixmap.
 */
#include "kvx/source/kvx-label.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

using platform::Value;

namespace {

// Pixels of gap between icon and text, and of margin around them inside the label.
const int kSpacing = 2;

}  // namespace

kvx_label::kvx_label(kvx::ConstructKey key, QWidget* parent) : QLabel(parent), kvx_qobj(key) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

// A value that is neither callable nor empty returns the stored callback unchanged and leaves the
// focus policy alone.
Value kvx_label::KvxOnMouseButtonPressed(const Value& callback) {
    if (!callback.isBlock() && !callback.isNil()) return bKvxMouseButtonPressed.get();
    bKvxMouseButtonPressed.set(callback);
    // An empty value clears the callback, so the label drops out of focus again.
    setFocusPolicy(bKvxMouseButtonPressed.isSet() ? Qt::StrongFocus : Qt::NoFocus);
    return bKvxMouseButtonPressed.get();
}

bool kvx_label::__kvxConnect() {
    // If the base bindings fail, no label events are bound either.
    if (!kvx_qobj::__kvxConnect()) return false;
    // Without this attribute Qt sends the label no hover events at all.
    setAttribute(Qt::WA_Hover);
    kvx::Binder& b = kvxBinder();
    // Each lambda's answer tells the binder whether the event was consumed.
    b.bindEvent(QEvent::MouseButtonPress, [this](QEvent* e) { return __kvx_QMouseButtonPress(e); });
    b.bindEvent(QEvent::HoverEnter, [this](QEvent*) { return __kvx_QHoverEvent(); });
    b.bindEvent(QEvent::HoverLeave, [this](QEvent*) { return __kvx_QHoverLeave(); });
    return true;
}

bool kvx_label::__kvx_QMouseButtonPress(QEvent* event) {
    // The cast holds because this handler is bound only to MouseButtonPress events.
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    if (!bKvxMouseButtonPressed.isSet() || !KvxIsWakeUp()) return false;
    event->accept();
    // The callback may close the window: nothing of the label is touched
    // afterwards, and the binder consumes the event of a label that died.
    bKvxMouseButtonPressed.call();
    return true;
}

bool kvx_label::KvxIconText(const Value& text, const Value& iconFile, const Value& layout, const Value& width,
                            const Value& height) {
    if (!text.isText() || !iconFile.isText()) return false;
    // Only an integral number 2 puts the icon on the right, so 2.5, text or no value all put it on
    // the left.
    const bool iconLeft = !(layout.isNumber() && layout.toNumber().isInteger() && layout.toInt() == 2);
    const QString cText = text.toText();
    const QFontMetrics metrics(font());
    const int tw = metrics.horizontalAdvance(cText);
    const int th = metrics.height();

    QPixmap icon(iconFile.toText());
    if (!icon.isNull() && width.isNumber() && height.isNumber())
        icon = icon.scaled(static_cast<int>(width.toInt()), static_cast<int>(height.toInt()), Qt::KeepAspectRatio,
                           Qt::SmoothTransformation);
    // The room beside the text bounds the icon; it is never grown.
    const QSize room(QLabel::width() - tw - 3 * kSpacing, QLabel::height() - 2 * kSpacing);
    if (!icon.isNull()) {
        const QSize bounded(std::min(icon.width(), room.width()), std::min(icon.height(), room.height()));
        // A room of zero or negative width or height drops the icon and leaves only the text.
        icon = bounded.isEmpty() ? QPixmap() : icon.scaled(bounded, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const int iw = icon.isNull() ? 0 : icon.width();
    const int ih = icon.isNull() ? 0 : icon.height();

    QPixmap picture(size());
    // A label of empty size gives a null pixmap, so nothing is painted and a null picture is still
    // installed.
    if (!picture.isNull()) {
        picture.fill(QColor(255, 255, 255));
        QPainter painter(&picture);
        painter.setFont(font());
        // Continuing the case: left = (200-36-60-2)/2 = 51, so the icon sits at x 51 and the text
        // at 89. With layout 2 the text sits at 51 and the icon at 113.
        const int left = (QLabel::width() - iw - tw - kSpacing) / 2;
        const int iconY = (QLabel::height() - ih) / 2;
        const int textY = (QLabel::height() - th) / 2;
        const int iconX = iconLeft ? left : left + tw + kSpacing;
        const int textX = iconLeft ? left + iw + kSpacing : left;
        if (!icon.isNull()) painter.drawPixmap(iconX, iconY, icon);
        painter.drawText(QRect(textX, textY, tw, th), Qt::AlignCenter, cText);
    }
    setPixmap(picture);
    return true;
}

kvx_label* KVXLABEL(const Value& name, const kvx::ParentArg& parent) { return kvx::construct<kvx_label>(name, parent); }
