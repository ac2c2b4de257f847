/*
 * Builds what the engine calls send: JSON bodies for the streaming calls and query addresses for
 * Baidu's two interfaces. The functions work from their arguments alone and return new values, so
 * they share no state and need no order of calls. Caller strings enter the bodies through text(),
 * and small helpers settle what an absent language becomes: no key, an empty string or "auto".
 * Model settings take a longer path: parseExtraParams fills in a template, and chatCompletionBody
 * lays its result over the defaults.
 */
#include "services/protocol/engine_requests.h"

#include <QCryptographicHash>
#include <QDebug>

using namespace Qt::StringLiterals;

namespace engine_requests {

namespace {

Json text(QStringView value)
{
    return Json(value.toString().toStdString());
}

void addLanguage(Json &body, const char *codeKey, const char *nameKey,
                 const OptionalLanguage &language, bool engineCodes)
{
    // An absent language leaves both keys out, while learningModeBody sends them empty. The
    // engineCodes flag touches only the code; the name is the English one either way.
    if (!language)
        return;
    body[codeKey] = text(engineCodes ? language->code() : language->isoCode());
    body[nameKey] = text(language->englishName());
}

QString engineCodeOrAuto(const OptionalLanguage &language)
{
    return language ? language->code().toString() : u"auto"_s;
}

} // namespace

QString isoCodeOrEmpty(const OptionalLanguage &language)
{
    return language ? language->isoCode().toString() : QString();
}

Json translateBody(const QString &text_, const QString &engineId, bool engineCodes,
                   const OptionalLanguage &from, const OptionalLanguage &to)
{
    Json body{{"text", text(text_)}, {"engineId", text(engineId)}, {"stream", true}};
    addLanguage(body, "from", "fromFullName", from, engineCodes);
    addLanguage(body, "to", "toFullName", to, engineCodes);
    return body;
}

Json learningModeBody(const QString &text_, const OptionalLanguage &from,
                      const OptionalLanguage &to, const QString &engineId)
{
    // Both name keys go out empty even when the languages are given; only the codes carry them
    // here.
    return Json{{"text", text(text_)},
                {"from", text(isoCodeOrEmpty(from))},
                {"to", text(isoCodeOrEmpty(to))},
                {"fromFullName", ""},
                {"toFullName", ""},
                {"engineId", text(engineId)},
                {"stream", true}};
}

Json polishBody(const QString &text_, const QString &engineId, int mode)
{
    return Json{
            {"text", text(text_)}, {"engineId", text(engineId)}, {"stream", true}, {"mode", mode}};
}

Json explainBody(const QString &text_, const QString &engineId)
{
    return Json{{"text", text(text_)}, {"engineId", text(engineId)}, {"stream", true}};
}

Json imageResultBody(const QString &imageKey, const QString &engineId)
{
    return Json{{"key", text(imageKey)}, {"stream", true}, {"engineId", text(engineId)}};
}

std::optional<Json> parseExtraParams(const std::optional<QString> &extraParamsTemplate,
                                     const QString &text_, const OptionalLanguage &from,
                                     const OptionalLanguage &to)
{
    if (!extraParamsTemplate || extraParamsTemplate->isEmpty())
        return std::nullopt;
    // The dumped literal brings its own quotes and escapes, so a quote, backslash or line break in
    // the text cannot end the JSON string it lands in.
    const QString literal = json::dump(text(text_));
    QString filled = *extraParamsTemplate;
    // Languages go in before the text: the other way round, a "${to}" typed by the user would be
    // replaced too. A language not given leaves its placeholder standing.
    if (from)
        filled.replace(u"${from}"_s, from->isoCode().toString());
    if (to)
        filled.replace(u"${to}"_s, to->isoCode().toString());
    // A quoted placeholder is replaced together with its quotes, since the literal has its own:
    // with the text a"b, {"q": "${text}"} becomes {"q": "a\"b"}.
    if (filled.contains(u"\"${text}\""_s))
        filled.replace(u"\"${text}\""_s, literal);
    else
        filled.replace(u"${text}"_s, literal);

    const std::optional<Json> settings = json::parse(filled);
    if (!settings || !settings->is_object()) {
        qDebug().noquote() << u"⚠️ 解析 extraParams 失败: "_s
                        + (settings ? u"not a JSON object"_s : u"invalid JSON"_s);
        return std::nullopt;
    }
    return settings;
}

Json mergeOver(Json base, const std::optional<Json> &over)
{
    // The merge is one level deep: an object under a key of `over` replaces the one in `base`
    // whole. Without an object to merge, `base` comes back unchanged.
    if (over && over->is_object()) {
        for (const auto &[key, value] : over->items())
            base[key] = value;
    }
    return base;
}

Json chatCompletionBody(const QString &model, const Json &messages,
                        const std::optional<Json> &extraParams)
{
    Json body = mergeOver(Json{{"model", text(model)},
                               {"stream", true},
                               {"response_format", {{"type", "text"}}},
                               {"temperature", 0.3},
                               {"messages", messages}},
                          extraParams);
    // Copying the kept settings avoids erasing from an object while iterating over it. Extra
    // settings {"temperature": null, "top_p": 0.9} thus send no temperature and add top_p; nulls
    // inside nested objects stay.
    Json withoutNulls = Json::object();
    for (const auto &[key, value] : body.items()) {
        if (!value.is_null())
            withoutNulls[key] = value;
    }
    return withoutNulls;
}

QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString baiduSign(const QString &appId, const QString &query, const QString &salt,
                  const QString &secretKey)
{
    // The parts are joined without separators in this fixed order: "1", "a b", "2" and "k" are
    // hashed as "1a b2k". The query goes in as plain text, not percent-encoded.
    return md5Hex((appId + query + salt + secretKey).toUtf8());
}

QUrl withQuery(const QString &address, const QList<std::pair<QString, QString>> &parameters)
{
    QUrl url(address);
    // QUrlQuery would leave "+" and "&"-like characters of the text as they are; encode fully.
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    // A query already in the address is kept and extended: "v=1" with the parameter q = "a+b"
    // gives "v=1&q=a%2Bb".
    for (const auto &[key, value] : parameters) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    // By now the query is pure ASCII, so Latin-1 loses nothing, and strict mode takes the percent
    // sequences as already encoded.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QUrl baiduGeneralUrl(const QString &address, const QString &text_, const OptionalLanguage &from,
                     const OptionalLanguage &to, const QString &appId, const QString &salt,
                     const QString &secretKey)
{
    // The same text_ goes into "q" and into the signature; encoding happens afterwards in
    // withQuery, so the signature covers the text as the user gave it.
    return withQuery(address,
                     {{u"q"_s, text_},
                      {u"from"_s, engineCodeOrAuto(from)},
                      {u"to"_s, engineCodeOrAuto(to)},
                      {u"appid"_s, appId},
                      {u"salt"_s, salt},
                      {u"sign"_s, baiduSign(appId, text_, salt, secretKey)}});
}

QUrl baiduAiUrl(const QString &address, const QString &text_, const OptionalLanguage &from,
                const OptionalLanguage &to, const QString &appId)
{
    return withQuery(address,
                     {{u"q"_s, text_},
                      {u"from"_s, engineCodeOrAuto(from)},
                      {u"to"_s, engineCodeOrAuto(to)},
                      {u"appid"_s, appId}});
}

} // namespace engine_requests
