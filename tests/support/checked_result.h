#pragma once

#include "core/result.h"

#include <optional>

namespace testsupport {

// The value of a result, or nothing when it failed. A test checks this instead of taking value()
// of a result it has not checked: a failed result then fails that test, not the whole run.
template <typename T>
std::optional<T> valueOf(Result<T> result)
{
    if (!result)
        return std::nullopt;
    return std::move(result).value();
}

} // namespace testsupport
