#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

// A window's options as the window facility takes them; every option may be absent.
struct WindowOptions
{
    enum class TitleBarStyle {
        normal = 0,
        hidden = 1
    };

    // Colour channels as fractions from 0.0 to 1.0.
    struct Color
    {
        double r = 0.0;
        double g = 0.0;
        double b = 0.0;
        double a = 1.0;
        bool operator==(const Color &) const = default;
    };

    std::optional<QSizeF> size;
    std::optional<QSizeF> minimumSize;
    std::optional<QSizeF> maximumSize;
    std::optional<bool> center;
    std::optional<QString> title;
    std::optional<TitleBarStyle> titleBarStyle;
    std::optional<bool> windowButtonVisibility;
    std::optional<bool> skipTaskbar;
    std::optional<bool> alwaysOnTop;
    std::optional<Color> backgroundColor;

    bool operator==(const WindowOptions &) const = default;

    // Keys in their fixed order, absent options as null, numbers in floating-point form.
    Json toJson() const;
    // null or a missing object gives all options absent; a value of the wrong type fails.
    static Result<WindowOptions> fromJson(const Json &json);
};

// One page's remembered window placement; the name's spelling is the one every caller uses.
// Stored under "page-window-options", one per page key.
struct WindowManagerPostion
{
    WindowOptions windowOptions;
    QPointF position;

    bool operator==(const WindowManagerPostion &) const = default;

    // {"windowOptions": {...}, "position": {"dx", "dy"}}
    Json toJson() const;
    // A missing "position" (or coordinate) reads as 0.0; a value of the wrong type fails.
    static Result<WindowManagerPostion> fromJson(const Json &json);
};
