// What a hook's answer means to the table object. Internal to the library.
#pragma once

#include "platform/value.h"

#include <optional>

namespace q7n {

// Only an explicit logical false from a before-hook stops the action.
inline bool vetoes(const std::optional<platform::Value>& answer) {
    return answer && answer->isLogical() && !answer->toBool();
}

}  // namespace q7n
