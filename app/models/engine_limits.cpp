#include "models/engine_limits.h"

#include "core/json.h"
#include "models/engine_fields.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace models {

namespace {

bool fits(const std::optional<QString> &text, int maxLength)
{
    return !text || text->size() <= maxLength;
}

bool fits(const std::optional<std::optional<QString>> &text, int maxLength)
{
    return !text || fits(*text, maxLength);
}

// Empty counts as no address.
bool isAddressOrEmpty(const std::optional<std::optional<QString>> &address)
{
    return !address || !*address || (*address)->isEmpty() || isWebAddress(**address);
}

// The company's or model's JSON text: a map within its length whose addresses are web addresses.
bool isRecordJson(const std::optional<std::optional<QString>> &text)
{
    if (!text || !*text)
        return true;
    if ((*text)->size() > kRecordJsonMaxLength)
        return false;
    const std::optional<Json> record = json::parse(**text);
    if (!record || !record->is_object())
        return false;
    for (const char *key : {"baseUrl", "icon"}) {
        const auto value = record->find(key);
        if (value == record->end() || value->is_null())
            continue;
        if (!value->is_string())
            return false;
        const QString address = json::toQString(*value);
        if (!address.isEmpty() && !isWebAddress(address))
            return false;
    }
    return true;
}

} // namespace

bool isWebAddress(const QString &address)
{
    if (address.size() > kAddressMaxLength)
        return false;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

bool isEngineId(const QString &id)
{
    if (id.isEmpty() || id.size() > kEngineIdMaxLength)
        return false;
    return std::ranges::all_of(id, [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                || c == u'-' || c == u'_';
    });
}

std::optional<QString> engineRowFault(const PrivateEnginesCompanion &row)
{
    const std::pair<bool, const char *> checks[] = {
            {row.id && isEngineId(*row.id), "id"},
            {fits(row.name, kEngineNameMaxLength), "name"},
            {fits(row.description, kDescriptionMaxLength), "description"},
            {isAddressOrEmpty(row.icon), "icon"},
            {fits(row.type, kKeyTextMaxLength), "type"},
            {fits(row.customModel, kCustomModelMaxLength), "customModel"},
            {isAddressOrEmpty(row.baseUrl), "baseUrl"},
            {fits(row.appId, kAppIdMaxLength), "appId"},
            {fits(row.apiKey, kCredentialMaxLength), "apiKey"},
            {fits(row.secretKey, kCredentialMaxLength), "secretKey"},
            {fits(row.companyId, kKeyTextMaxLength), "companyId"},
            {isRecordJson(row.companyJson), "companyJson"},
            {fits(row.modelId, kKeyTextMaxLength), "modelId"},
            {isRecordJson(row.modelJson), "modelJson"},
    };
    for (const auto &[kept, key] : checks) {
        if (!kept)
            return QString::fromLatin1(key);
    }
    return std::nullopt;
}

} // namespace models
