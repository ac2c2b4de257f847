#include "models/polish_mode.h"

using namespace Qt::StringLiterals;

namespace models {

int value(PolishMode mode)
{
    return static_cast<int>(mode);
}

std::optional<PolishMode> polishModeFromValue(qint64 value)
{
    switch (value) {
    case 1:
        return PolishMode::Correct;
    case 2:
        return PolishMode::Concise;
    case 3:
        return PolishMode::Enrich;
    default:
        return std::nullopt;
    }
}

QString promptKey(PolishMode mode)
{
    switch (mode) {
    case PolishMode::Correct:
        return u"correct"_s;
    case PolishMode::Concise:
        return u"concise"_s;
    case PolishMode::Enrich:
        return u"enrich"_s;
    }
    return {};
}

} // namespace models
