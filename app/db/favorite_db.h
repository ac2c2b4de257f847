#pragma once

#include "core/result.h"
#include "db/base_db.h"
#include "models/favorite_translation.h"

#include <QList>
#include <QString>
#include <qcorotask.h>

// What a read of all favorites found: the decodable ones, newest first, and how many entries were
// skipped as damaged.
struct FavoriteReading
{
    QList<FavoriteTranslation> favorites;
    int unreadable = 0;
};

// The favorites in the shared box: one entry per favorite, its JSON text under
// "favorite_translations_" + id. Failures reach the caller (FavoriteProvider); only damaged entries
// are skipped, with a printed line. Unbound, writes do nothing and reads give an empty list.
// One instance, lives until exit; UI thread only.
class FavoriteDb final : public BaseDb
{
public:
    static constexpr QLatin1StringView kKeyPrefix{"favorite_translations_"};

    static FavoriteDb &instance();

    // Writes the entry for the favorite's id, replacing any entry with that id.
    QCoro::Task<Result<void>> saveFavorite(FavoriteTranslation favorite);
    // A missing entry is no error.
    QCoro::Task<Result<void>> deleteFavorite(QString id);
    // Deletes every favorite entry, one write each; other keys of the box stay.
    QCoro::Task<Result<void>> clearAllFavorites();
    // Every decodable favorite, newest first.
    QCoro::Task<Result<QList<FavoriteTranslation>>> getAllFavorites();
    // The same, with the count of damaged entries it skipped.
    QCoro::Task<Result<FavoriteReading>> readFavorites();

    static QString keyOf(const QString &id) { return kKeyPrefix + id; }
};
