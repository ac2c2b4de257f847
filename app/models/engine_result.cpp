#include "models/engine_result.h"

#include "models/json_fields.h"

#include <QUuid>

namespace models {

void appendResultStatus(Json &object, const std::optional<int> &errorCode,
                        const std::optional<QString> &errorMsg, bool isPartial)
{
    object["error_code"] = toJson(errorCode);
    object["error_msg"] = toJson(errorMsg);
    object["partial"] = isPartial;
}

QString newResultId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace models
