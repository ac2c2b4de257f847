#pragma once

#include "core/json.h"

#include <QSizeF>

// The default window of a feature's page. Placement reads only the sizes and isTop; centered and
// screenRightSide are carried and stored with the feature.
struct PageWindowConfig
{
    QSizeF size;
    QSizeF minimumSize;
    QSizeF maximumSize{2000, 2000};
    bool centered = true;
    bool screenRightSide = false;
    bool isTop = false;

    // The sizes are written as JSON texts of {"width", "height"} in floating-point form.
    Json toJson() const;

    bool operator==(const PageWindowConfig &) const = default;
};
