#pragma once

#include "models/engine_company.h"

// The model behind an engine, as the service's model list gives it. Equal by id.
struct EngineModel
{
    QString id;
    QString modelCode;
    QString modelName;
    std::optional<QString> description;
    std::optional<QString> icon;
    bool supportStream = true;
    bool supportLearningMode = true;
    bool supportPolishing = true;
    bool supportImageRecognition = false;
    qint64 status = 0;
    std::optional<EngineCompany> company;
    std::optional<qint64> outputPrice;
    std::optional<qint64> inputPrice;
    std::optional<QString> extraParams;
    bool isRecommended = false;

    static Result<EngineModel> fromJson(const Json &map);
    // Writes every field fromJson reads, so a stored model reads back the same.
    Json toJson() const;

    friend bool operator==(const EngineModel &a, const EngineModel &b) { return a.id == b.id; }
};

inline size_t qHash(const EngineModel &model, size_t seed = 0)
{
    return qHash(model.id, seed);
}
