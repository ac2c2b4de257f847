#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QHash>

#include <optional>

// The vendor of a listed model, as the service's model list gives it. Equal by id.
struct EngineCompany
{
    QString id;
    QString companyCode;
    QString companyName;
    std::optional<QString> baseUrl;
    std::optional<QString> icon;
    bool allowUserCreate = false;
    qint64 status = 0;

    static Result<EngineCompany> fromJson(const Json &map);
    Json toJson() const;

    friend bool operator==(const EngineCompany &a, const EngineCompany &b) { return a.id == b.id; }
};

inline size_t qHash(const EngineCompany &company, size_t seed = 0)
{
    return qHash(company.id, seed);
}
