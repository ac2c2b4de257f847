#pragma once

#include "core/json.h"
#include "models/language.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// The request bodies and addresses of the engine calls: the service's translation, learning-mode,
// polish, explain and image-result streams, the direct chat completion and Baidu's two
// interfaces. Pure functions; any thread.
namespace engine_requests {

using OptionalLanguage = std::optional<Language>;

// A language's ISO code, or "" for none.
QString isoCodeOrEmpty(const OptionalLanguage &language);

// "/translate": "text", "engineId", "stream", then "from"/"fromFullName" and "to"/"toFullName"
// for the languages given, by engine code when `engineCodes` is set, else by ISO code.
Json translateBody(const QString &text, const QString &engineId, bool engineCodes,
                   const OptionalLanguage &from, const OptionalLanguage &to);
// "/translate/learning-mode": ISO codes, the empty text for a language not given.
Json learningModeBody(const QString &text, const OptionalLanguage &from, const OptionalLanguage &to,
                      const QString &engineId);
Json polishBody(const QString &text, const QString &engineId, int mode);
Json explainBody(const QString &text, const QString &engineId);
Json imageResultBody(const QString &imageKey, const QString &engineId);

// The model's request settings: its template with "${from}", "${to}" and "${text}" filled in,
// the text as one escaped JSON string. None for no template or one that is no JSON object
// after filling in (printed).
std::optional<Json> parseExtraParams(const std::optional<QString> &extraParamsTemplate,
                                     const QString &text, const OptionalLanguage &from = {},
                                     const OptionalLanguage &to = {});
// The keys of `over` replace those of `base`; new keys go at the end.
Json mergeOver(Json base, const std::optional<Json> &over);
// The chat-completion body: the defaults, `extraParams` merged over them, then every null
// setting removed, so that a setting given as null removes a default.
Json chatCompletionBody(const QString &model, const Json &messages,
                        const std::optional<Json> &extraParams);

// MD5 of the UTF-8 bytes, as 32 lower-case hexadecimal digits.
QString md5Hex(const QByteArray &bytes);
// The general interface's signature of appId + q + salt + secretKey.
QString baiduSign(const QString &appId, const QString &query, const QString &salt,
                  const QString &secretKey);

// The address as configured, with the parameters appended as a fully percent-encoded query.
QUrl withQuery(const QString &address, const QList<std::pair<QString, QString>> &parameters);
// Baidu's general interface: "q", "from", "to", "appid", "salt", "sign".
QUrl baiduGeneralUrl(const QString &address, const QString &text, const OptionalLanguage &from,
                     const OptionalLanguage &to, const QString &appId, const QString &salt,
                     const QString &secretKey);
// Baidu's AI interface: "q", "from", "to", "appid" (the key goes in a header).
QUrl baiduAiUrl(const QString &address, const QString &text, const OptionalLanguage &from,
                const OptionalLanguage &to, const QString &appId);

} // namespace engine_requests
