#pragma once

#include "core/json.h"
#include "core/result.h"
#include "models/company.h"
#include "models/engine.h"
#include "models/engine_limits.h"
#include "models/engine_model.h"
#include "providers/engines_provider.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One company offered for new engines by "/engines-company/client/available".
struct CompanyData
{
    QString id;
    QString companyCode;
    QString companyName;
    std::optional<QString> icon;
    bool allowUserCreate = true;
    std::optional<QString> appidApplyUrl;
    QString companyType = QStringLiteral("ai");
    std::optional<QString> baseUrl;

    static Result<CompanyData> fromJson(const Json &map);
    // The company an existing engine names, for an engine whose company the service no longer
    // offers.
    static CompanyData fromCompany(const Company &company);
    Company toCompany() const;
};

// What the engine form holds when it is saved, and the checks and arguments built from it.
// Plain values: the page copies its fields in, so the rules are testable without widgets.
struct EngineFormInput
{
    bool loggedIn = false;
    bool isCustom = false;
    // The company of the chosen id; none when no company is chosen (or it is not known).
    std::optional<CompanyData> company;
    bool companyChosen = false;
    QString name;
    QString baseUrl;
    QString apiKey;
    QString appId;
    QString secretKey;
    QString customModel;
    std::optional<QString> selectedModelId;
    std::optional<bool> supportImageRecognition;
    // The chosen company's model list (the placeholder first), for the model argument.
    QList<EngineModel> models;
    // The engine open in the form, if any.
    std::optional<Engine> editing;
};

namespace engine_form {

inline constexpr int kNameMaxLength = models::kEngineNameMaxLength;
inline constexpr int kCustomModelMaxLength = models::kCustomModelMaxLength;
inline constexpr int kAppIdMinLength = models::kAppIdMinLength;
inline constexpr int kAppIdMaxLength = models::kAppIdMaxLength;

// The placeholder that stands first in every model list: no model chosen.
EngineModel placeholderModel();
// A company's models as the page offers them for a use (1 polish, 2 image recognition), the
// placeholder first.
QList<EngineModel> modelsForUse(const QList<EngineModel> &models, int settingType);
// The translation key of the first check that fails, or none when the form may be saved.
std::optional<QString> validate(const EngineFormInput &form);

bool isBuiltIn(const std::optional<Engine> &engine);
bool isPrivate(const std::optional<Engine> &engine);
std::optional<EngineModel> chosenModel(const EngineFormInput &form);
NewLocalEngine newEngine(const EngineFormInput &form);
LocalEngineChanges engineChanges(const EngineFormInput &form);

// Only web addresses are opened from addresses the service hands out.
bool isOpenableUrl(const QString &address);

} // namespace engine_form
