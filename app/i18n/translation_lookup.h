#pragma once

#include "i18n/app_translations.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

// An interface locale: a language code and a country code ("en", "US").
struct AppLocale
{
    QString languageCode;
    QString countryCode;

    // The table name: both codes joined by "_" ("en_US"; "en_" when the country is empty).
    QString name() const { return languageCode + u'_' + countryCode; }

    friend bool operator==(const AppLocale &, const AppLocale &) = default;
};

// (name, value) pairs for the "@name" placeholders of a text, filled in this order.
using PlaceholderValues = QList<std::pair<QString, QString>>;

// Looks interface texts up by key: the current locale's table, else the table of its language,
// else the fallback locale's table, else the key itself. Qt's own texts and the default locale
// follow the current locale. One instance for the process (instance()), UI thread only; the
// tables are read-only once installed.
class TranslationLookup final : public QObject
{
    Q_OBJECT

public:
    explicit TranslationLookup(QObject *parent = nullptr);

    static TranslationLookup &instance();

    static AppLocale chineseLocale(); // zh_CN: the default and the fallback
    static QList<AppLocale> supportedLocales(); // zh_CN, then en_US

    // Keeps the tables for the life of the process. Of several tables of one language, the last
    // in the map's order stands for the language. Without a start locale every lookup gives the
    // key until a locale is set.
    void install(TranslationTables tables, std::optional<AppLocale> startLocale,
                 AppLocale fallbackLocale = chineseLocale());

    const std::optional<AppLocale> &currentLocale() const { return m_current; }
    const AppLocale &fallbackLocale() const { return m_fallback; }

    // Every later lookup uses the new locale. Screens re-render from localeChanged(), which is
    // delivered before this returns, so the caller finds the rebuild done.
    void setCurrentLocale(const AppLocale &locale);

    QString text(const QString &key) const;
    QString textWith(const QString &key, const PlaceholderValues &values) const;

Q_SIGNALS:
    void localeChanged();

private:
    void resolveTables();

    TranslationTables m_tables;
    std::optional<AppLocale> m_current;
    AppLocale m_fallback = chineseLocale();
    // Shallow copies of the tables the current locale reads, resolved when the locale changes;
    // an empty table stands for a missing one.
    TranslationTable m_fullTable;
    TranslationTable m_languageTable;
    TranslationTable m_fallbackTable;
};

// The text of a key in the current interface language (TranslationLookup::instance()).
QString localizedText(const QString &key);
// The same with every "@name" replaced by its value, pair by pair in the order given.
QString localizedTextWith(const QString &key, const PlaceholderValues &values);
// A text the program keeps as a fixed Chinese text: `chinese` in a Chinese interface, the text of
// `key` in any other.
QString chineseOrLocalized(const QString &chinese, const QString &key);
