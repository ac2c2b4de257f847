#include "models/window_manager_postion.h"

using namespace Qt::StringLiterals;

namespace {

Error wrongType(const char *key, const char *expected)
{
    return fail(ErrorKind::Parse,
                u"\"%1\" is not %2"_s.arg(QString::fromLatin1(key), QString::fromLatin1(expected)));
}

Result<double> numberAt(const Json &object, const char *key, std::optional<double> missing)
{
    const Json *value = json::nonNull(object, key);
    if (!value) {
        if (missing)
            return *missing;
        return wrongType(key, "a number");
    }
    if (!value->is_number())
        return wrongType(key, "a number");
    return value->get<double>();
}

Json sizeJson(const std::optional<QSizeF> &size)
{
    if (!size)
        return nullptr;
    return Json{{"width", double(size->width())}, {"height", double(size->height())}};
}

Result<std::optional<QSizeF>> sizeAt(const Json &object, const char *key)
{
    const Json *value = json::nonNull(object, key);
    if (!value)
        return std::optional<QSizeF>();
    if (!value->is_object())
        return wrongType(key, "an object");
    const Result<double> width = numberAt(*value, "width", std::nullopt);
    if (!width)
        return width.error();
    const Result<double> height = numberAt(*value, "height", std::nullopt);
    if (!height)
        return height.error();
    return std::optional<QSizeF>(QSizeF(*width, *height));
}

template <typename T>
Result<std::optional<T>> scalarAt(const Json &object, const char *key)
{
    const Json *value = json::nonNull(object, key);
    if (!value)
        return std::optional<T>();
    if constexpr (std::is_same_v<T, bool>) {
        if (!value->is_boolean())
            return wrongType(key, "a boolean");
        return std::optional<bool>(value->get<bool>());
    } else {
        if (!value->is_string())
            return wrongType(key, "a text");
        return std::optional<QString>(json::toQString(*value));
    }
}

template <typename T>
Json orNull(const std::optional<T> &value)
{
    if (!value)
        return nullptr;
    if constexpr (std::is_same_v<T, QString>)
        return json::str(*value);
    else
        return *value;
}

} // namespace

Json WindowOptions::toJson() const
{
    Json json = Json::object();
    json["size"] = sizeJson(size);
    json["minimumSize"] = sizeJson(minimumSize);
    json["maximumSize"] = sizeJson(maximumSize);
    json["center"] = orNull(center);
    json["title"] = orNull(title);
    json["titleBarStyle"] = titleBarStyle ? Json(int(*titleBarStyle)) : Json(nullptr);
    json["windowButtonVisibility"] = orNull(windowButtonVisibility);
    json["skipTaskbar"] = orNull(skipTaskbar);
    json["alwaysOnTop"] = orNull(alwaysOnTop);
    json["backgroundColor"] = backgroundColor ? Json{{"r", backgroundColor->r},
                                                     {"g", backgroundColor->g},
                                                     {"b", backgroundColor->b},
                                                     {"a", backgroundColor->a}}
                                              : Json(nullptr);
    return json;
}

Result<WindowOptions> WindowOptions::fromJson(const Json &json)
{
    WindowOptions options;
    if (json.is_null())
        return options;
    if (!json.is_object())
        return wrongType("windowOptions", "an object");

    for (auto [key, target] :
         {std::pair{"size", &options.size}, std::pair{"minimumSize", &options.minimumSize},
          std::pair{"maximumSize", &options.maximumSize}}) {
        Result<std::optional<QSizeF>> size = sizeAt(json, key);
        if (!size)
            return size.error();
        *target = *size;
    }
    for (auto [key, target] : {std::pair{"center", &options.center},
                               std::pair{"windowButtonVisibility", &options.windowButtonVisibility},
                               std::pair{"skipTaskbar", &options.skipTaskbar},
                               std::pair{"alwaysOnTop", &options.alwaysOnTop}}) {
        Result<std::optional<bool>> flag = scalarAt<bool>(json, key);
        if (!flag)
            return flag.error();
        *target = *flag;
    }
    Result<std::optional<QString>> title = scalarAt<QString>(json, "title");
    if (!title)
        return title.error();
    options.title = *title;

    if (const Json *style = json::nonNull(json, "titleBarStyle")) {
        if (!style->is_number_integer() || style->get<qint64>() < 0 || style->get<qint64>() > 1)
            return wrongType("titleBarStyle", "0 or 1");
        options.titleBarStyle = TitleBarStyle(style->get<int>());
    }

    if (const Json *color = json::nonNull(json, "backgroundColor")) {
        if (!color->is_object())
            return wrongType("backgroundColor", "an object");
        Color channels;
        for (auto [key, target] : {std::pair{"r", &channels.r}, std::pair{"g", &channels.g},
                                   std::pair{"b", &channels.b}, std::pair{"a", &channels.a}}) {
            const Result<double> fraction = numberAt(*color, key, std::nullopt);
            if (!fraction)
                return fraction.error();
            *target = *fraction;
        }
        options.backgroundColor = channels;
    }
    return options;
}

Json WindowManagerPostion::toJson() const
{
    return Json{{"windowOptions", windowOptions.toJson()},
                {"position", Json{{"dx", double(position.x())}, {"dy", double(position.y())}}}};
}

Result<WindowManagerPostion> WindowManagerPostion::fromJson(const Json &json)
{
    if (!json.is_object())
        return wrongType("placement", "an object");
    WindowManagerPostion placement;
    const auto options = json.find("windowOptions");
    Result<WindowOptions> parsed =
            WindowOptions::fromJson(options == json.end() ? Json() : *options);
    if (!parsed)
        return parsed.error();
    placement.windowOptions = std::move(parsed).value();

    if (const Json *position = json::nonNull(json, "position")) {
        if (!position->is_object())
            return wrongType("position", "an object");
        const Result<double> dx = numberAt(*position, "dx", 0.0);
        if (!dx)
            return dx.error();
        const Result<double> dy = numberAt(*position, "dy", 0.0);
        if (!dy)
            return dy.error();
        placement.position = QPointF(*dx, *dy);
    }
    return placement;
}
