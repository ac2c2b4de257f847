#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One part of speech of an English word, with its definitions and example sentences
// (each an English sentence, a dash and its translation).
struct WordMeaning
{
    QString partOfSpeech{};
    QStringList usages{};
    QStringList examples{};

    // The usages come from "usages", else "definitions"; absent lists read as empty.
    static Result<WordMeaning> fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const WordMeaning &) const = default;
};

// The inflected forms of a word that exist.
struct WordForms
{
    std::optional<QString> plural{};
    std::optional<QString> thirdPerson{};
    std::optional<QString> pastTense{};
    std::optional<QString> pastParticiple{};
    std::optional<QString> presentParticiple{};
    std::optional<QString> comparative{};
    std::optional<QString> superlative{};

    // An absent (or null) value gives no forms.
    static Result<WordForms> fromJson(const Json &json);
    // Only the forms that are present.
    Json toJson() const;
    bool operator==(const WordForms &) const = default;
};

// The entry of one English word in a word study. Its JSON form is also the stored form of a word
// study in the histories and favorites.
struct WordDetail
{
    QString word{};
    QList<WordMeaning> meanings{};
    WordForms wordForms{};

    static Result<WordDetail> fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const WordDetail &) const = default;
};
