#pragma once

#include "core/json.h"

#include <QString>

#include <optional>
#include <string_view>

// A prompt set: a JSON object of entries ("translation", "learningMode" → "en" / "other",
// "polish", "explain", "imageRecognition"), each holding its system text and user template.
// A set fetched from the service may lack any entry or text; lookups report that as absent and
// never fall back to another set.
class PromptSet
{
public:
    explicit PromptSet(Json set);

    // The complete set the application carries.
    static const PromptSet &builtIn();

    const Json &json() const { return m_set; }

    // The entry under key ("translation", "polish", ...); nullopt when missing or not an object.
    std::optional<Json> entry(std::string_view key) const;
    // The entry of a translation: in learning mode "learningMode" → "en" for the source ISO code
    // "en" and "learningMode" → "other" for any other code, else "translation".
    std::optional<Json> translationEntry(bool learningMode, const QString &fromIsoCode) const;
    // A text of an entry ("system", "userTemplate", a polish mode's key); nullopt when missing or
    // not a text.
    static std::optional<QString> text(const Json &entry, std::string_view key);

    // Replaces every "{from}" and "{to}" by the languages' ISO codes.
    static QString fillLanguages(QString text, const QString &fromIsoCode,
                                 const QString &toIsoCode);
    // Replaces every "{text}" by the user's text. Fill the languages first, so that placeholders
    // inside the user's text stay as they are.
    static QString fillText(QString text, const QString &userText);

private:
    Json m_set;
};
