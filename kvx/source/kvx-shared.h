// Small things several sources of the framework share: plain values read
// with a default, the framework's own icon. Internal to the framework.
#pragma once

#include "platform/value.h"

#include <QString>

namespace kvx {

// The resource name of the framework's icon, the default of its boxes and dialogs.
inline constexpr char kFrameworkIcon[] = ":/kvxres/KVX32";

// The value's text; an empty text for any other kind.
inline QString textOrEmpty(const platform::Value& v) { return v.isText() ? v.toText() : QString(); }
// The value's logical; `def` for any other kind.
inline bool logical(const platform::Value& v, bool def) { return v.isLogical() ? v.toBool() : def; }
// The value's number as an int; `def` for any other kind.
inline int number(const platform::Value& v, int def) { return v.isNumber() ? static_cast<int>(v.toInt()) : def; }

}  // namespace kvx
