#pragma once

#include "models/favorite_translation.h"
#include "models/learning_translation_result.h"
#include "models/translation_result.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcorotask.h>

class Clock;
class FavoriteDb;

// The arguments of FavoriteProvider::addFavorite, passed by name.
struct OrdinaryFavorite
{
    QString engineId{};
    QString engineName{};
    QString originalText{};
    TranslationResult result{};
    QString sourceLanguage{};
    QString targetLanguage{};
    QString translatedText{};
};

// The arguments of FavoriteProvider::addLearningFavorite, passed by name.
struct LearningFavorite
{
    QString engineId{};
    QString engineName{};
    QString originalText{};
    LearningTranslationResult result{};
    QString sourceLanguage{};
    QString targetLanguage{};
};

// The user's favorites in memory, newest first, over the favorites store. Nothing is loaded at
// creation. Store failures end here as printed lines; no operation fails towards its caller.
// The root of the interface creates one and keeps it until exit (so `this` outlives every await);
// UI thread only.
class FavoriteProvider final : public QObject
{
    Q_OBJECT

public:
    explicit FavoriteProvider(FavoriteDb &db, const Clock &clock, QObject *parent = nullptr);
    ~FavoriteProvider() override; // clears s_instance

    static FavoriteProvider &instance(); // glue code only; screens get it from the root

    const QList<FavoriteTranslation> &favorites() const { return m_favorites; }
    bool isLoading() const { return m_loading; }
    // Why the last load could not read the store (empty: it could); the list is then the one
    // before, not what the store holds.
    const QString &loadError() const { return m_loadError; }
    // How many stored favorites the last load skipped as damaged (they stay in the store).
    int unreadableCount() const { return m_unreadable; }
    // Looks only at the loaded list, never at the store.
    bool isFavorited(const QString &id) const;

    QCoro::Task<> loadFavorites();
    QCoro::Task<> addFavorite(OrdinaryFavorite favorite);
    QCoro::Task<> addLearningFavorite(LearningFavorite favorite);
    // Whether the entry was deleted (the list is reloaded after it).
    QCoro::Task<bool> removeFavoriteById(QString id);
    // Whether every entry was deleted; the list is emptied only then.
    QCoro::Task<bool> clearAllFavorites();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> save(FavoriteTranslation favorite, QString failureMessage);

    FavoriteDb &m_db;
    const Clock &m_clock;
    QList<FavoriteTranslation> m_favorites;
    bool m_loading = false;
    QString m_loadError;
    int m_unreadable = 0;
    static inline FavoriteProvider *s_instance = nullptr;
};
