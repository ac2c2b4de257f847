#include "models/search_engine_config.h"

#include <QUrl>

using namespace Qt::StringLiterals;

SearchEngineConfig SearchEngineConfig::builtInPreset()
{
    return {SearchEngineType::preset, u"百度"_s, u"https://www.baidu.com/s?wd=@(q)"_s};
}

Json SearchEngineConfig::toJson() const
{
    Json json = Json::object();
    json["type"] = int(type);
    json["name"] = json::str(name);
    json["urlTemplate"] = json::str(urlTemplate);
    return json;
}

QString SearchEngineConfig::toJsonString() const
{
    return json::dump(toJson());
}

Result<SearchEngineConfig> SearchEngineConfig::fromJson(const Json &json)
{
    const std::optional<qint64> type = json::integer(json, "type");
    const std::optional<QString> name = json::string(json, "name");
    const std::optional<QString> urlTemplate = json::string(json, "urlTemplate");
    if (!type || !name || !urlTemplate)
        return fail(ErrorKind::Parse, u"search engine: missing or mistyped field"_s);
    if (*type != 0 && *type != 1)
        return fail(ErrorKind::Parse, u"search engine: unknown type "_s + QString::number(*type));
    return SearchEngineConfig{SearchEngineType(*type), *name, *urlTemplate};
}

Result<SearchEngineConfig> SearchEngineConfig::fromJsonString(const QString &text)
{
    const std::optional<Json> json = json::parse(text);
    if (!json)
        return fail(ErrorKind::Parse, u"search engine: not JSON"_s);
    return fromJson(*json);
}

QString SearchEngineConfig::buildUrl(const QString &query) const
{
    // encodeURIComponent keeps these marks besides letters, digits and - _ . ~
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(query, "!*'()"));
    QString url = urlTemplate;
    return url.replace(u"@(q)"_s, encoded);
}

bool SearchEngineConfig::isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

QString printed(SearchEngineType type)
{
    return type == SearchEngineType::preset ? u"SearchEngineType.preset"_s
                                            : u"SearchEngineType.custom"_s;
}

size_t qHash(const SearchEngineConfig &config, size_t seed) noexcept
{
    return qHashMulti(seed, int(config.type), config.name, config.urlTemplate);
}
