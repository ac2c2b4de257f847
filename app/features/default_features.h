#pragma once

#include "models/feature.h"

#include <QList>

#include <functional>

namespace features {

// Looks up the display text of a translation key in the current interface language.
using Translate = std::function<QString(const QString &key)>;

// The fifteen built-in features in their default order, with every text key translated by
// `translate`. Each call builds new records.
QList<Feature> defaultFeatures(const Translate &translate);

} // namespace features
