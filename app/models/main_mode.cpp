#include "models/main_mode.h"

using namespace Qt::StringLiterals;

namespace models {

QString toString(MainMode mode)
{
    switch (mode) {
    case MainMode::Polish:
        return u"MainMode.polish"_s;
    case MainMode::Explain:
        return u"MainMode.explain"_s;
    }
    return {};
}

} // namespace models
