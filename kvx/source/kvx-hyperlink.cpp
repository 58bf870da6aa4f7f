#include "kvx/source/kvx-hyperlink.h"

#include "kvx/source/kvx-shared.h"

using platform::Value;

namespace {

using kvx::textOrEmpty;

}  // namespace

kvx_hyperLink::kvx_hyperLink(kvx::ConstructKey key, QWidget* parent) : kvx_label(key, parent) {
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
}

kvx_hyperLink* kvx_hyperLink::KvxHttp(const Value& address, const Value& caption) {
    return setLink(QStringLiteral("http://"), address, caption, true);
}

kvx_hyperLink* kvx_hyperLink::KvxMailTo(const Value& address, const Value& caption) {
    return setLink(QStringLiteral("mailto:"), address, caption, true);
}

kvx_hyperLink* kvx_hyperLink::KvxRunAct(const Value& action, const Value& caption) {
    return setLink(QString(), action, caption, false);
}

kvx_hyperLink* kvx_hyperLink::setLink(const QString& scheme, const Value& target, const Value& caption, bool external) {
    const QString link = textOrEmpty(target);
    if (link.trimmed().isEmpty()) return this;
    QString shown = textOrEmpty(caption);
    if (shown.trimmed().isEmpty()) shown = link;
    // Double quotes: Qt's rich text decodes no entity inside a single-quoted
    // attribute, so there a "'" of the address would end it.
    setText(QStringLiteral("<a href=\"%1\">%2</a>").arg((scheme + link).toHtmlEscaped(), shown.toHtmlEscaped()));
    setOpenExternalLinks(external);
    return this;
}

bool kvx_hyperLink::__kvxConnect() {
    return kvx_label::__kvxConnect() &&
           kvxBinder().bindSignal(&QLabel::linkActivated, [this](const QString& link) { __kvx_QlinkActivated(link); });
}

bool kvx_hyperLink::__kvx_QlinkActivated(const QString& link) {
    bKvxLinkActivated.call({Value(link)});
    return false;
}

kvx_hyperLink* KVXHYPERLINK(const Value& name, const kvx::ParentArg& parent) {
    return kvx::construct<kvx_hyperLink>(name, parent);
}
