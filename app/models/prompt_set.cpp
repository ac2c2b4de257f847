#include "models/prompt_set.h"

using namespace Qt::StringLiterals;

PromptSet::PromptSet(Json set)
    : m_set(std::move(set))
{}

namespace {
std::optional<Json> child(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object())
        return std::nullopt;
    return *it;
}
} // namespace

std::optional<Json> PromptSet::entry(std::string_view key) const
{
    return child(m_set, key);
}

std::optional<Json> PromptSet::translationEntry(bool learningMode, const QString &fromIsoCode) const
{
    if (!learningMode)
        return entry("translation");
    const std::optional<Json> learning = entry("learningMode");
    if (!learning)
        return std::nullopt;
    return child(*learning, fromIsoCode == u"en"_s ? "en" : "other");
}

std::optional<QString> PromptSet::text(const Json &entry, std::string_view key)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    return json::toQString(*it);
}

QString PromptSet::fillLanguages(QString text, const QString &fromIsoCode, const QString &toIsoCode)
{
    return text.replace(u"{from}"_s, fromIsoCode).replace(u"{to}"_s, toIsoCode);
}

QString PromptSet::fillText(QString text, const QString &userText)
{
    return text.replace(u"{text}"_s, userText);
}
