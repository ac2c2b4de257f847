#include "models/translation_history_group.h"

#include "models/json_fields.h"

Json TranslationHistoryGroup::toJson() const
{
    Json object = Json::object();
    object["id"] = json::str(id);
    object["originalText"] = json::str(originalText);
    object["createdAt"] = json::str(models::historyTimeText(createdAt));
    object["translationResults"] = models::recordsToJson(translationResults);
    return object;
}
