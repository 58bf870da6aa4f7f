/*
 * Implements a browse column as a table item that is never placed in a table: its text, icon and
 * text alignment serve the header, while its own fields hold the cell alignment, width, sort order
 * and callbacks. Init resolves the parent, checks that it is a browse and sets the defaults. For a
 * browse parent it then adds the column through KvxAddColumn, which needs the shared owner that
 * KVXBROWSECOLUMN creates first.
 */
#include "kvx/source/kvx-browsecolumn.h"

#include "kvx/source/kvx-browse.h"
#include "kvx/source/kvx-errorsys.h"
#include "kvx/source/kvx-utils.h"

#include <QIcon>

using platform::Value;

namespace {

constexpr int kAlignLeftVCenter = Qt::AlignLeft | Qt::AlignVCenter;  // 129

// "         3,         1" for record 3 of column 1.
Value defaultCellDisplay(const platform::Array& args) {
    // Missing arguments count as 0, so a call with no arguments gives two padded zeros joined by a
    // comma.
    const auto part = [&](size_t i) { return platform::paddedNumber(args.size() > i ? args[i].toNumber() : 0, 10); };
    return Value(part(0) + QLatin1Char(',') + part(1));
}

}  // namespace

kvx_browseColumn::kvx_browseColumn() : QTableWidgetItem() {}

bool kvx_browseColumn::isDerivedFrom(const QString& name) const {
    return name.compare(QLatin1String("KVX_BROWSECOLUMN"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("QTABLEWIDGETITEM"), Qt::CaseInsensitive) == 0 || kvx_bobj::isDerivedFrom(name);
}

kvx_browseColumn* kvx_browseColumn::Init(const Value& name, const kvx::ParentArg& parent) {
    QObject* owner = nullptr;
    bool ownerGiven = true;
    switch (parent.kind()) {
    case kvx::ParentArg::Kind::Object: owner = parent.object(); break;
    // A scope parent is resolved to an object here; when nothing resolves, owner stays null while
    // ownerGiven stays true, so the error below is raised.
    case kvx::ParentArg::Kind::Scope: owner = parent.resolve(); break;
    case kvx::ParentArg::Kind::None: ownerGiven = false; break;  // neither none nor an object
    }
    kvx_qobj* framework = owner ? kvx::frameworkObject(owner) : nullptr;
    // Both checks must pass: the framework object must report the browse class, and the Qt object
    // must cast to kvx_browse.
    auto* browse = framework && framework->isDerivedFrom(QStringLiteral("KVX_BROWSE")) ? dynamic_cast<kvx_browse*>(owner)
                                                                                      : nullptr;
    if (ownerGiven && !browse) {
        kvx::raiseFrameworkError(kvx::errcode::kParentRequired, QStringLiteral("KVX_BROWSECOLUMN:INIT"),
                                 Value::list({name}));
    }
    setTextAlignment(kAlignLeftVCenter);
    nCellAlign = kAlignLeftVCenter;
    nSortOrder = 0;
    bCellDisplay = Value::block(&defaultCellDisplay);
    bCellDecoration = Value();
    if (browse) {
        // oParent is a QPointer, so KvxOwner answers null once the browse is destroyed.
        oParent = browse;
        // shared_from_this needs a shared_ptr that already owns this column, so Init may only run
        // after make_shared, as KVXBROWSECOLUMN does.
        browse->KvxAddColumn(Value::object(std::static_pointer_cast<platform::Object>(
            std::static_pointer_cast<kvx_bobj>(shared_from_this()))));
    }
    return this;
}

QString kvx_browseColumn::KvxCaption(const QString& caption) {
    setText(caption);
    return text();
}

int kvx_browseColumn::KvxCellAlign(int align) {
    // Only stored here; the header's alignment is kept separately, in the item's text alignment.
    nCellAlign = align;
    return nCellAlign;
}

Value kvx_browseColumn::KvxCellDecoration(const Value& callback) {
    if (callback.isBlock()) bCellDecoration = callback;
    return bCellDecoration;
}

Value kvx_browseColumn::KvxCellDisplay(const Value& callback) {
    if (callback.isBlock()) bCellDisplay = callback;
    return bCellDisplay;
}

int kvx_browseColumn::KvxHeaderAlign(int align) {
    setTextAlignment(align);
    return textAlignment();
}

Value kvx_browseColumn::KvxHeaderClick(const Value& callback) {
    if (callback.isBlock() || callback.isNil()) bHeaderClick = callback;
    return bHeaderClick;
}

Value kvx_browseColumn::KvxIcon() const { return kvx::qtValue(QVariant::fromValue(icon())); }

Value kvx_browseColumn::KvxIcon(const Value& path) {
    if (path.isText()) setIcon(QIcon(path.toText()));
    return KvxIcon();
}

int kvx_browseColumn::KvxSortOrder(int order) {
    if (order == 0 || order == 1) nSortOrder = order;
    return nSortOrder;
}

Value kvx_browseColumn::KvxWidth(const Value& width) {
    // A non-number, such as a text or no value, changes nothing; the answer is the stored width,
    // which is no value until a number is set.
    if (width.isNumber() && width.toInt() >= 0) nColumnWidth = Value(width.toInt());
    return nColumnWidth;
}

std::shared_ptr<kvx_browseColumn> KVXBROWSECOLUMN(const Value& name, const kvx::ParentArg& parent) {
    auto column = std::make_shared<kvx_browseColumn>();
    column->Init(name, parent);
    return column;
}
