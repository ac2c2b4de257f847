#include "models/polish_history_group.h"

#include "models/json_fields.h"
#include "models/translation_history.h"

Json PolishHistoryGroup::toJson() const
{
    Json object = Json::object();
    object["id"] = json::str(id);
    object["originalText"] = json::str(originalText);
    object["createdAt"] = json::str(models::historyTimeText(createdAt));
    object["polishResults"] = models::recordsToJson(polishResults);
    return object;
}
