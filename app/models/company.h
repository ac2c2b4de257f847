#pragma once

#include "core/json.h"
#include "core/result.h"

// An engine's vendor. Its companyType picks the direct protocol of plain translations.
// A plain value; two companies are never compared by value.
struct Company
{
    QString id;
    QString companyCode;
    QString companyName;
    QString baseUrl;
    QString icon;
    QString companyType = QStringLiteral("ai");

    static Result<Company> fromJson(const Json &map);
    Json toJson() const;
};
