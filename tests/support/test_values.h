#pragma once

#include "core/json.h"
#include "i18n/translation_lookup.h"
#include "models/language_data.h"

#include <QByteArray>
#include <QDateTime>

// Values many tests build their data from.
namespace testsupport {

// A fixed local time that stamps test records.
inline QDateTime noon()
{
    return QDateTime(QDate(2026, 3, 10), QTime(12, 0));
}

// `text` parsed as JSON; null when it is no JSON.
inline Json parsedJson(const char *text)
{
    return json::parse(QByteArray(text)).value_or(Json());
}

// The language of a code the language table holds.
inline Language language(QStringView isoCode)
{
    return *LanguageData::getLanguagesByISOCode(isoCode);
}

// A translation that shows the keys themselves.
inline QString identity(const QString &key)
{
    return key;
}

// Switches the texts to a locale named like "en_US".
inline void setLocale(const QString &name)
{
    const QStringList parts = name.split(u'_');
    TranslationLookup::instance().setCurrentLocale({parts[0], parts[1]});
}

} // namespace testsupport
