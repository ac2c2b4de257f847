#include "models/favorite_translation.h"

#include "models/json_fields.h"

using namespace Qt::StringLiterals;

namespace models {

QString favoriteTimeText(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_s);
}

} // namespace models

Result<FavoriteTranslation> FavoriteTranslation::fromJson(const Json &json)
{
    if (!json.is_object())
        return fail(ErrorKind::Parse, u"FavoriteTranslation: not a JSON object"_s);
    models::JsonFields fields(json, "FavoriteTranslation");
    FavoriteTranslation favorite;
    favorite.id = fields.requiredText("id");
    favorite.originalText = fields.requiredText("originalText");
    favorite.translatedText = fields.requiredText("translatedText");
    favorite.sourceLanguage = fields.requiredText("sourceLanguage");
    favorite.targetLanguage = fields.requiredText("targetLanguage");
    favorite.engineId = fields.requiredText("engineId");
    favorite.engineName = fields.requiredText("engineName");
    const QString createdAt = fields.requiredText("createdAt");
    favorite.isLearningMode = fields.flag("isLearningMode", false);
    // Only a map is read as word details; anything else means none.
    const Json *wordDetails = fields.value("wordDetails");
    if (wordDetails && wordDetails->is_object())
        favorite.wordDetails = fields.nested("wordDetails", &WordDetail::fromJson);
    favorite.contextSummary = fields.optionalText("contextSummary");
    favorite.phoneticUs = fields.text("phoneticUs");
    favorite.phoneticUk = fields.text("phoneticUk");
    favorite.phonetic = fields.text("phonetic");
    if (!fields.ok())
        return fields.error();

    favorite.createdAt = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!favorite.createdAt.isValid())
        return fail(
                ErrorKind::Parse,
                u"FavoriteTranslation: invalid date format \"%1\" in createdAt"_s.arg(createdAt));
    return favorite;
}

Json FavoriteTranslation::toJson() const
{
    Json json = Json::object();
    json["id"] = json::str(id);
    json["originalText"] = json::str(originalText);
    json["translatedText"] = json::str(translatedText);
    json["sourceLanguage"] = json::str(sourceLanguage);
    json["targetLanguage"] = json::str(targetLanguage);
    json["engineId"] = json::str(engineId);
    json["engineName"] = json::str(engineName);
    json["createdAt"] = json::str(models::favoriteTimeText(createdAt));
    json["isLearningMode"] = isLearningMode;
    if (wordDetails)
        json["wordDetails"] = wordDetails->toJson();
    json["contextSummary"] = models::toJson(contextSummary);
    if (!phoneticUs.isEmpty())
        json["phoneticUs"] = json::str(phoneticUs);
    if (!phoneticUk.isEmpty())
        json["phoneticUk"] = json::str(phoneticUk);
    if (!phonetic.isEmpty())
        json["phonetic"] = json::str(phonetic);
    return json;
}
