#pragma once

#include <QString>

// The main mode of the polish page; polish is the start value.
enum class MainMode {
    Polish,
    Explain,
};

namespace models {

// "MainMode.polish" or "MainMode.explain".
QString toString(MainMode mode);

} // namespace models
