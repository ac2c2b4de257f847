#pragma once

#include "models/company.h"
#include "models/engine_model.h"

// One translation engine: listed by the service (built-in) or defined by the user. A plain value;
// engines are told apart by id only. The three credential fields are secrets: never logged, and
// left out of toJson.
struct Engine
{
    QString id;
    QString name;
    std::optional<QString> description;
    bool isAvailable = true; // always equals isActive
    QString type;
    qint64 version = 0;
    QString icon;
    bool isActive = true;
    std::optional<EngineModel> model;
    std::optional<Company> company;
    std::optional<bool> isBuiltIn;
    bool isBuiltInOverride = false; // never read from or written to JSON
    std::optional<QString> customModel;
    std::optional<bool> supportImageRecognition;
    std::optional<QString> baseUrl;
    std::optional<QString> appId;
    std::optional<QString> apiKey;
    std::optional<QString> secretKey;
    std::optional<bool> supportLearningMode;

    static Result<Engine> fromJson(const Json &map);
    Json toJson() const;
};

namespace models {

// The icon to show for an engine: its own, else its company's, else none.
std::optional<QString> getEngineIconUrl(const Engine &engine);

// The model an engine answers with, as the user knows it: the user's own model, else the listed
// model's name, else "unknown".
QString shownModelName(const Engine &engine);

} // namespace models
