/*
 * Converts company records between the service's JSON, an engine's own Company and the form, and
 * turns a filled-in form into the arguments for creating or updating an engine. The caller fills
 * one EngineFormInput, passes it to validate first and then hands the same value to newEngine or
 * engineChanges, which check nothing themselves. engineChanges builds on newEngine, and newEngine
 * on chosenModel, so both kinds of save trim their text and drop blanks alike. The functions keep
 * no state between calls.
 */
#include "pages/settings/engine_form.h"

#include "i18n/translation_lookup.h"
#include "models/json_fields.h"

using namespace Qt::StringLiterals;

// The fields are all read before ok() is looked at, once, so a half-read company never leaves this
// function. The type falls back to "ai", for which validate asks for an API key and a model.
Result<CompanyData> CompanyData::fromJson(const Json &map)
{
    if (!map.is_object())
        return fail(ErrorKind::Parse, u"CompanyData: not an object"_s);
    models::JsonFields fields(map, "CompanyData");
    CompanyData company;
    company.id = fields.requiredText("id");
    company.companyCode = fields.requiredText("companyCode");
    company.companyName = fields.requiredText("companyName");
    company.icon = fields.optionalText("icon");
    company.allowUserCreate = fields.flag("allowUserCreate", true);
    company.appidApplyUrl = fields.optionalText("appidApplyUrl");
    company.companyType = fields.text("companyType", u"ai"_s);
    company.baseUrl = fields.optionalText("baseUrl");
    if (!fields.ok())
        return fields.error();
    return company;
}

// An empty icon or base URL becomes none here, and toCompany turns none back into an empty string.
// allowUserCreate and appidApplyUrl have no source in a Company and keep their defaults, true and
// none.
CompanyData CompanyData::fromCompany(const Company &company)
{
    CompanyData data;
    data.id = company.id;
    data.companyCode = company.companyCode;
    data.companyName = company.companyName;
    if (!company.icon.isEmpty())
        data.icon = company.icon;
    data.companyType = company.companyType;
    if (!company.baseUrl.isEmpty())
        data.baseUrl = company.baseUrl;
    return data;
}

Company CompanyData::toCompany() const
{
    Company company;
    company.id = id;
    company.companyCode = companyCode;
    company.companyName = companyName;
    company.baseUrl = baseUrl.value_or(QString());
    company.icon = icon.value_or(QString());
    company.companyType = companyType;
    return company;
}

namespace engine_form {

EngineModel placeholderModel()
{
    EngineModel model;
    model.modelCode = localizedText(u"please_select"_s);
    model.modelName = u"custom_model"_s;
    model.supportStream = true;
    model.supportLearningMode = false;
    model.supportPolishing = true;
    model.supportImageRecognition = false;
    return model;
}

// The placeholder goes in ahead of the loop and so is never filtered, though it supports no image
// recognition itself. With use 2 and two models, of which only the second recognises images, the
// result is the placeholder and that second model. A use other than 1 or 2 lets every model
// through.
QList<EngineModel> modelsForUse(const QList<EngineModel> &models, int settingType)
{
    QList<EngineModel> offered{placeholderModel()};
    for (const EngineModel &model : models) {
        if (settingType == 1 && !model.supportPolishing)
            continue;
        if (settingType == 2 && !model.supportImageRecognition)
            continue;
        offered.append(model);
    }
    return offered;
}

bool isBuiltIn(const std::optional<Engine> &engine)
{
    return engine && engine->isBuiltIn.value_or(false);
}

// Not the plain opposite of isBuiltIn: with no engine open both answer false. An engine whose flag
// is unset counts as private.
bool isPrivate(const std::optional<Engine> &engine)
{
    return engine && !engine->isBuiltIn.value_or(false);
}

namespace {

std::optional<QString> nameCheck(const QString &name)
{
    if (name.isEmpty())
        return u"please_enter_engine_name"_s;
    if (name.size() > kNameMaxLength)
        return u"engine_name_max_length_20"_s;
    return std::nullopt;
}

// The limits of the fields a company or mode may hide: a hidden field keeps what was typed
// under another choice, and is saved with the rest.
std::optional<QString> keysCheck(const EngineFormInput &form)
{
    if (form.appId.size() > kAppIdMaxLength)
        return u"app_id_length_requirement"_s;
    if (form.apiKey.size() > models::kCredentialMaxLength
        || form.secretKey.size() > models::kCredentialMaxLength)
        return u"key_max_length_1024"_s;
    if (form.customModel.size() > kCustomModelMaxLength)
        return u"custom_model_max_length_80"_s;
    return std::nullopt;
}

std::optional<QString> textOrNone(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> validate(const EngineFormInput &form)
{
    if (!form.loggedIn)
        return u"please_login_first"_s;
    if (form.isCustom) {
        if (std::optional<QString> failed = nameCheck(form.name))
            return failed;
        if (form.baseUrl.trimmed().isEmpty())
            return u"please_enter_base_url"_s;
        if (!models::isWebAddress(form.baseUrl.trimmed()))
            return u"base_url_invalid"_s;
        if (form.apiKey.isEmpty())
            return u"please_enter_api_key"_s;
        if (form.customModel.trimmed().isEmpty())
            return u"please_enter_model_code"_s;
        if (form.customModel.size() > kCustomModelMaxLength)
            return u"custom_model_max_length_80"_s;
        return keysCheck(form);
    }
    if (!form.companyChosen)
        return u"please_select_company"_s;
    if (std::optional<QString> failed = nameCheck(form.name))
        return failed;
    // A company that was chosen but is not known gives an empty type: the checks by type below are
    // then skipped, and only the name and the length limits count.
    const QString type = form.company ? form.company->companyType : QString();
    // "baidu" needs an app id and a secret key, "baiduai" the app id alone, and "ai" an API key
    // plus a selected or typed model.
    if (type == u"baidu"_s || type == u"baiduai"_s) {
        if (form.appId.isEmpty())
            return u"please_enter_app_id"_s;
        if (form.appId.size() < kAppIdMinLength || form.appId.size() > kAppIdMaxLength)
            return u"app_id_length_requirement"_s;
    }
    if (type == u"baidu"_s && form.secretKey.isEmpty())
        return u"please_enter_secret_key"_s;
    if (type == u"ai"_s) {
        if (form.apiKey.isEmpty())
            return u"please_enter_api_key"_s;
        if (form.selectedModelId.value_or(QString()).isEmpty()
            && form.customModel.trimmed().isEmpty())
            return u"please_select_model_or_custom"_s;
        if (form.customModel.size() > kCustomModelMaxLength)
            return u"custom_model_max_length_80"_s;
    }
    return keysCheck(form);
}

// A typed model code outranks the selection: with model "a1" selected and the code of listed model
// "b2" typed, the result is b2. A typed code that no listed model has leaves the selection
// standing. Neither loop stops early, so among duplicates the last one wins.
std::optional<EngineModel> chosenModel(const EngineFormInput &form)
{
    if (form.isCustom)
        return std::nullopt;
    std::optional<EngineModel> chosen;
    const QString id = form.selectedModelId.value_or(QString());
    if (!id.isEmpty()) {
        for (const EngineModel &model : form.models) {
            if (model.id == id)
                chosen = model;
        }
    }
    const QString custom = form.customModel.trimmed();
    if (!custom.isEmpty()) {
        for (const EngineModel &model : form.models) {
            if (!model.id.isEmpty() && model.modelCode == custom)
                chosen = model;
        }
    }
    return chosen;
}

NewLocalEngine newEngine(const EngineFormInput &form)
{
    NewLocalEngine engine;
    engine.name = form.name;
    if (!form.isCustom && form.company)
        engine.company = form.company->toCompany();
    engine.model = chosenModel(form);
    engine.customModel = textOrNone(form.customModel.trimmed());
    if (form.isCustom)
        engine.baseUrl = form.baseUrl.trimmed();
    engine.appId = textOrNone(form.appId);
    engine.apiKey = textOrNone(form.apiKey);
    engine.secretKey = textOrNone(form.secretKey);
    // A custom engine claims image recognition outright. A company's engine takes the form's
    // answer only when a model code was typed; otherwise the flag is not set here.
    if (form.isCustom)
        engine.supportImageRecognition = true;
    else if (!form.customModel.trimmed().isEmpty())
        engine.supportImageRecognition = form.supportImageRecognition;
    if (form.isCustom)
        engine.supportLearningMode = true;
    // True when the form was opened on a built-in engine, whose values then go into a new engine.
    engine.isBuiltInOverride = isBuiltIn(form.editing);
    return engine;
}

LocalEngineChanges engineChanges(const EngineFormInput &form)
{
    const NewLocalEngine values = newEngine(form);
    LocalEngineChanges changes;
    changes.name = values.name;
    changes.appId = values.appId;
    changes.apiKey = values.apiKey;
    changes.secretKey = values.secretKey;
    changes.customModel = values.customModel;
    changes.baseUrl = values.baseUrl;
    changes.supportImageRecognition = values.supportImageRecognition;
    return changes;
}

bool isOpenableUrl(const QString &address)
{
    return models::isWebAddress(address);
}

} // namespace engine_form
