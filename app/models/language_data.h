#pragma once

#include "core/result.h"
#include "models/language.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <span>

// Static lookups over the constant language list. Every lookup scans the list from the first
// entry with exact, case-sensitive comparison and takes the first match, so repeated languages
// resolve to their common entry. No state; callable from any thread.
class LanguageData
{
public:
    LanguageData() = delete;

    // All 209 entries in their fixed order.
    static std::span<const Language> languages();

    // ISO code of the first entry with this engine code; fails when no entry has it.
    static Result<QStringView> getISOCodeByCode(QStringView code);
    // First entry with this ISO code; none for the empty text or an unknown code.
    static std::optional<Language> getLanguagesByISOCode(QStringView isoCode);
    // First entry with this Chinese display name; fails when no entry has it.
    static Result<Language> getLanguagesByName(QStringView name);

    // Distinct first letters of all entries (common or not), in ascending order.
    static QStringList getFirstLetters();
    // Common entries under this letter, in list order.
    static QList<Language> getCommonLanguagesByFirstLetter(QStringView letter);

    // Speech locale for a language code, by prefix; "en-US" when no prefix matches.
    static QStringView getTtsLanguageCode(QStringView code);
};
