// What the combo box and the list box share: the item description (a text,
// a list of up to seven values by position, or a dictionary) read into the
// entries to apply, and the data text kept in item data role 33.
//
// The data text is "{||" + the value's literal form + "}". Reading it back
// parses literal values only (no value, logicals, numbers, texts, dates,
// timestamps, lists and dictionaries, nested at most kMaxDataDepth deep);
// names, calls, operators or anything else read as no value. Nothing in an
// item is ever run.
#pragma once

#include "platform/value.h"

#include <QBrush>
#include <QIcon>
#include <QString>
#include <optional>

namespace kvx {

// Item data roles of the two widgets.
constexpr int kItemToolTipRole = 3;
constexpr int kItemDataRole = 33;
constexpr int kMaxDataDepth = 64;

// The Qt index of a 1-based row that is a number from 1 to count; -1 for
// anything else.
int itemIndex(const platform::Value& row, int count);

// "{||<literal>}".
QString itemDataText(const platform::Value& v);
// The value a data text holds; no value for anything that is not one.
platform::Value readItemDataText(const QString& text);

// The entries of a description that apply (see the item widgets' headers).
struct ItemEntries {
    std::optional<QString> text;
    std::optional<platform::Value> data;
    std::optional<QIcon> icon;
    std::optional<QString> toolTip;
    std::optional<QBrush> foreground;
    std::optional<QBrush> background;
    std::optional<int> weight;
};

// The entries of a text, list or dictionary description; nothing for any
// other value.
std::optional<ItemEntries> readItemDescription(const platform::Value& description);

// The seven read-back values in order: text, data, icon, tool tip,
// foreground, background, weight; as a list or as a dictionary.
platform::Value itemAsList(const platform::Array& seven);
platform::Value itemAsDict(const platform::Array& seven);

}  // namespace kvx
