#include "models/page_window_config.h"

namespace {
Json sizeText(const QSizeF &size)
{
    Json object = Json::object();
    object["width"] = double(size.width());
    object["height"] = double(size.height());
    return json::str(json::dump(object));
}
} // namespace

Json PageWindowConfig::toJson() const
{
    Json json = Json::object();
    json["size"] = sizeText(size);
    json["minimumSize"] = sizeText(minimumSize);
    json["maximumSize"] = sizeText(maximumSize);
    json["centered"] = centered;
    json["screenRightSide"] = screenRightSide;
    json["isTop"] = isTop;
    return json;
}
