// A row of an array model: a list value holding its cells.
#pragma once

#include "platform/value.h"

#include <initializer_list>

namespace testsupport {

inline platform::Value row(std::initializer_list<platform::Value> cells) {
    return platform::Value::list(platform::Array(cells));
}

}  // namespace testsupport
