/*
 * Builds the rich-text label without a frame and with word wrap; ZBTHTMLLABEL creates it through
 * kvx::construct with the given name and parent.
 */
#include "widgets/zbtHtmlLabel.h"

zbt_HtmlLabel::zbt_HtmlLabel(kvx::ConstructKey key, QWidget* parent) : kvx_label(key, parent) {
    setTextFormat(Qt::RichText);
    setFrameStyle(0);
    setWordWrap(true);
}

zbt_HtmlLabel* ZBTHTMLLABEL(const platform::Value& name, const kvx::ParentArg& parent, const platform::Value&) {
    return kvx::construct<zbt_HtmlLabel>(name, parent);
}
