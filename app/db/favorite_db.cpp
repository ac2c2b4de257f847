#include "db/favorite_db.h"

#include <QDebug>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

Result<FavoriteTranslation> decodeFavorite(const Json &stored)
{
    std::optional<Json> object = json::parse(json::toQString(stored));
    if (!object)
        return fail(ErrorKind::Parse, u"the stored text is not JSON"_s);
    if (!object->is_object())
        return fail(ErrorKind::Parse, u"the stored JSON is not an object"_s);
    return FavoriteTranslation::fromJson(*object);
}

} // namespace

FavoriteDb &FavoriteDb::instance()
{
    static FavoriteDb db;
    return db;
}

QCoro::Task<Result<void>> FavoriteDb::saveFavorite(FavoriteTranslation favorite)
{
    auto writing = put(keyOf(favorite.id), json::str(json::dump(favorite.toJson())));
    co_return co_await std::move(writing);
}

QCoro::Task<Result<void>> FavoriteDb::deleteFavorite(QString id)
{
    auto deleting = remove(keyOf(id));
    co_return co_await std::move(deleting);
}

QCoro::Task<Result<void>> FavoriteDb::clearAllFavorites()
{
    const Result<QStringList> all = keys();
    if (!all)
        co_return all.error();
    QStringList favoriteKeys;
    for (const QString &key : *all) {
        if (key.startsWith(kKeyPrefix))
            favoriteKeys.append(key);
    }
    for (const QString &key : std::as_const(favoriteKeys)) {
        auto deleting = remove(key);
        const Result<void> deleted = co_await std::move(deleting);
        if (!deleted)
            co_return deleted;
    }
    co_return Result<void>();
}

QCoro::Task<Result<QList<FavoriteTranslation>>> FavoriteDb::getAllFavorites()
{
    auto reading = readFavorites();
    Result<FavoriteReading> read = co_await std::move(reading);
    if (!read)
        co_return read.error();
    co_return std::move(read).value().favorites;
}

QCoro::Task<Result<FavoriteReading>> FavoriteDb::readFavorites()
{
    FavoriteReading reading;
    QList<FavoriteTranslation> &favorites = reading.favorites;
    const Result<QStringList> all = keys();
    if (!all)
        co_return all.error();
    for (const QString &key : *all) {
        if (!key.startsWith(kKeyPrefix))
            continue;
        const Result<std::optional<Json>> stored = get(key);
        if (!stored)
            co_return stored.error();
        if (!*stored || (*stored)->is_null())
            continue;
        // The value is meant to be a text; anything else is read through its JSON text.
        const Json &value = **stored;
        if (value.is_string() && value.get_ref<const std::string &>().empty())
            continue;
        Result<FavoriteTranslation> favorite =
                decodeFavorite(value.is_string() ? value : json::str(json::dump(value)));
        if (!favorite) {
            // A damaged entry costs only itself.
            qDebug().noquote() << u"Error parsing favorite translation: "_s
                            + favorite.error().message;
            ++reading.unreadable;
            continue;
        }
        favorites.append(std::move(favorite).value());
    }
    std::sort(favorites.begin(), favorites.end(),
              [](const FavoriteTranslation &a, const FavoriteTranslation &b) {
                  return a.createdAt > b.createdAt;
              });
    co_return reading;
}
