/*
 * Looks interface texts up in three tables cached from the installed set, and keeps Qt's own
 * translations and default locale in step with the chosen one. install() and setCurrentLocale()
 * pick the locale and have resolveTables() refill the cached tables; text() searches those in
 * order, and textWith() fills placeholders in what text() returns. The free functions at the end
 * use the one shared instance, so localizedText() gives only keys until tables and a locale are
 * set.
 */
#include "i18n/translation_lookup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

// Qt's own texts (the file dialogs, the standard buttons, the calendars of the date edits)
// follow the interface language: Qt's translations for it, and it as the default locale.
void applyQtLocale(const AppLocale &locale)
{
    const QLocale qtLocale(locale.name());
    // Set ahead of the application check, so a default-constructed QLocale follows the language
    // even when no application object exists to hold a translator.
    QLocale::setDefault(qtLocale);
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // Turns null by itself once the translator is deleted, here or by the application, so a later
    // switch cannot free it twice.
    static QPointer<QTranslator> installed; // owned by the application object
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    auto *translator = new QTranslator(application);
    // Without a translation for the language (English), Qt's built-in texts stay.
    if (translator->load(qtLocale, u"qtbase"_s, u"_"_s,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}

} // namespace

TranslationLookup::TranslationLookup(QObject *parent)
    : QObject(parent)
{}

TranslationLookup &TranslationLookup::instance()
{
    static TranslationLookup lookup;
    return lookup;
}

AppLocale TranslationLookup::chineseLocale()
{
    return {u"zh"_s, u"CN"_s};
}

QList<AppLocale> TranslationLookup::supportedLocales()
{
    return {chineseLocale(), {u"en"_s, u"US"_s}};
}

void TranslationLookup::install(TranslationTables tables, std::optional<AppLocale> startLocale,
                                AppLocale fallbackLocale)
{
    m_tables = std::move(tables);
    m_current = std::move(startLocale);
    m_fallback = std::move(fallbackLocale);
    resolveTables();
    if (m_current)
        applyQtLocale(*m_current);
}

void TranslationLookup::setCurrentLocale(const AppLocale &locale)
{
    if (m_current == locale)
        return;
    m_current = locale;
    resolveTables();
    applyQtLocale(locale);
    // Comes last, so that a screen re-rendering from the signal already reads the new tables and
    // the new Qt locale.
    Q_EMIT localeChanged();
}

void TranslationLookup::resolveTables()
{
    m_fullTable.clear();
    m_languageTable.clear();
    m_fallbackTable = m_tables.value(m_fallback.name());
    if (!m_current)
        return;
    m_fullTable = m_tables.value(m_current->name());
    // A table belongs to a language when its name up to the first "_" is the language code.
    for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
        // For "en_US" the section is "en", so a current locale en_GB without a table of its own
        // still reads the en_US texts.
        if (it.key().section(u'_', 0, 0) == m_current->languageCode)
            m_languageTable = it.value();
    }
}

QString TranslationLookup::text(const QString &key) const
{
    if (!m_current)
        return key;
    // A missing key moves on to the next table, but a key present with an empty text ends the
    // search there.
    for (const TranslationTable *table : {&m_fullTable, &m_languageTable, &m_fallbackTable}) {
        const auto found = table->constFind(key);
        if (found != table->cend())
            return *found;
    }
    return key;
}

QString TranslationLookup::textWith(const QString &key, const PlaceholderValues &values) const
{
    QString result = text(key);
    for (const auto &[name, value] : values) {
        const QString placeholder = u'@' + name;
        // Each pair works on the result of the one before. With ("n", "1") ahead of ("name", "x"),
        // "@name" becomes "1ame", so a longer name has to come before its prefix.
        result.replace(placeholder, value);
    }
    return result;
}

QString localizedText(const QString &key)
{
    return TranslationLookup::instance().text(key);
}

QString localizedTextWith(const QString &key, const PlaceholderValues &values)
{
    return TranslationLookup::instance().textWith(key, values);
}

QString chineseOrLocalized(const QString &chinese, const QString &key)
{
    const std::optional<AppLocale> &locale = TranslationLookup::instance().currentLocale();
    // The language code alone decides, so zh_TW counts as Chinese too; with no locale set the
    // Chinese text comes back, not the key.
    if (!locale || locale->languageCode == TranslationLookup::chineseLocale().languageCode)
        return chinese;
    return localizedText(key);
}
