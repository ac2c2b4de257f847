#include "models/engine.h"

#include "models/engine_fields.h"

#include <array>

namespace {

// The key order stored records have; keys added to the table later follow these.
constexpr std::array kRecordKeyOrder = {"id",
                                        "name",
                                        "description",
                                        "isAvailable",
                                        "type",
                                        "version",
                                        "isActive",
                                        "icon",
                                        "model",
                                        "company",
                                        "isBuiltIn",
                                        "customModel",
                                        "supportImageRecognition",
                                        "baseUrl",
                                        "supportLearningMode"};

} // namespace

Result<Engine> Engine::fromJson(const Json &map)
{
    models::JsonFields fields(map, "Engine");
    Engine engine;
    models::forEachEngineField([&fields, &engine](const auto &field) {
        if constexpr (models::inEngine<decltype(field)>) {
            if (field.flags & models::RecordRead)
                models::readField(fields, field.key, (field.flags & models::Required) != 0,
                                  engine.*field.member);
        }
    });
    // "isAvailable" in the input is ignored: both flags follow "isActive".
    engine.isAvailable = engine.isActive;
    if (engine.customModel && engine.customModel->isEmpty())
        engine.customModel.reset();
    if (!fields.ok())
        return fields.error();
    return engine;
}

Json Engine::toJson() const
{
    Json map = Json::object();
    // Placeholders first: an ordered map keeps a key where it was first set.
    for (const char *key : kRecordKeyOrder)
        map[key] = nullptr;
    models::forEachEngineField([this, &map](const auto &field) {
        if constexpr (models::inEngine<decltype(field)>) {
            if (field.flags & models::RecordWrite)
                map[field.key] = models::fieldJson(this->*field.member);
        }
    });
    return map;
}

namespace models {

std::optional<QString> getEngineIconUrl(const Engine &engine)
{
    if (!engine.icon.isEmpty())
        return engine.icon;
    if (engine.company && !engine.company->icon.isEmpty())
        return engine.company->icon;
    return std::nullopt;
}

QString shownModelName(const Engine &engine)
{
    if (engine.customModel && !engine.customModel->trimmed().isEmpty())
        return engine.customModel->trimmed();
    if (engine.model && !engine.model->modelName.isEmpty())
        return engine.model->modelName;
    return QStringLiteral("unknown");
}

} // namespace models
