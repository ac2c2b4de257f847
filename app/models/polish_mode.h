#pragma once

#include <QString>

#include <optional>

// The polish style; its number is what settings and the polish history store, its prompt key
// names the system prompt. Correct is the start value.
enum class PolishMode {
    Correct = 1,
    Concise = 2,
    Enrich = 3,
};

namespace models {

// The stored number: 1, 2 or 3.
int value(PolishMode mode);
// nullopt for any number other than 1, 2 or 3.
std::optional<PolishMode> polishModeFromValue(qint64 value);
// "correct", "concise" or "enrich".
QString promptKey(PolishMode mode);

} // namespace models
