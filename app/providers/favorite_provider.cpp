/*
 * Keeps the in-memory favorites in step with the store by rereading it after a successful add or
 * single deletion, not by patching the list. Both add methods build one record and hand it to a
 * shared save step, which writes and then reloads. Clearing is the exception: it empties the list
 * directly. When a write fails, the list stays untouched and changed() is not emitted.
 */
#include "providers/favorite_provider.h"

#include "core/clock.h"
#include "db/favorite_db.h"

#include <QDebug>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
void report(const QString &message, const Error &error)
{
    // noquote() prints the text without the quotes and escapes QDebug puts around a QString.
    qDebug().noquote() << message + error.message;
}
} // namespace

FavoriteProvider::FavoriteProvider(FavoriteDb &db, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_clock(clock)
{
    s_instance = this;
}

FavoriteProvider::~FavoriteProvider()
{
    // Leaves the pointer alone if a newer provider has already taken it over.
    if (s_instance == this)
        s_instance = nullptr;
}

FavoriteProvider &FavoriteProvider::instance()
{
    Q_ASSERT(s_instance);
    return *s_instance;
}

// A favorite still being saved is not found until the reload after the save has finished.
bool FavoriteProvider::isFavorited(const QString &id) const
{
    return std::ranges::any_of(m_favorites,
                               [&id](const FavoriteTranslation &f) { return f.id == id; });
}

QCoro::Task<> FavoriteProvider::loadFavorites()
{
    // Set and announced before the read so that listeners can show the loading state; the second
    // changed() delivers the outcome, whether the read worked or not.
    m_loading = true;
    Q_EMIT changed();
    auto reading = m_db.readFavorites();
    Result<FavoriteReading> loaded = co_await std::move(reading);
    if (loaded) {
        m_favorites = std::move(loaded->favorites);
        m_unreadable = loaded->unreadable;
        m_loadError.clear();
    } else {
        report(u"加载收藏失败: "_s, loaded.error()); // the previous list stays
        m_loadError = loaded.error().message;
    }
    m_loading = false;
    Q_EMIT changed();
}

// The parameters are taken by value because they must live in the coroutine across its awaits.
// failureMessage is a prefix for the printed error.
QCoro::Task<> FavoriteProvider::save(FavoriteTranslation favorite, QString failureMessage)
{
    auto saving = m_db.saveFavorite(std::move(favorite));
    const Result<void> saved = co_await std::move(saving);
    if (!saved) {
        report(failureMessage, saved.error());
        co_return;
    }
    co_await loadFavorites();
}

QCoro::Task<> FavoriteProvider::addFavorite(OrdinaryFavorite args)
{
    FavoriteTranslation favorite;
    // The favorite takes the id of the translation result, so isFavorited() can be asked with that
    // same id.
    favorite.id = args.result.id;
    favorite.originalText = std::move(args.originalText);
    favorite.translatedText = std::move(args.translatedText);
    favorite.sourceLanguage = std::move(args.sourceLanguage);
    favorite.targetLanguage = std::move(args.targetLanguage);
    favorite.engineId = std::move(args.engineId);
    favorite.engineName = std::move(args.engineName);
    favorite.createdAt = m_clock.now().toLocalTime();
    co_await save(std::move(favorite), u"添加收藏失败: "_s);
}

QCoro::Task<> FavoriteProvider::addLearningFavorite(LearningFavorite args)
{
    FavoriteTranslation favorite;
    favorite.id = args.result.id;
    favorite.originalText = std::move(args.originalText);
    // The learning arguments carry no separate translated text; the basic translation of the
    // result fills that field.
    favorite.translatedText = args.result.basicTranslation;
    favorite.sourceLanguage = std::move(args.sourceLanguage);
    favorite.targetLanguage = std::move(args.targetLanguage);
    favorite.engineId = std::move(args.engineId);
    favorite.engineName = std::move(args.engineName);
    favorite.createdAt = m_clock.now().toLocalTime();
    favorite.isLearningMode = true;
    favorite.wordDetails = args.result.wordDetails;
    // An empty summary is not copied, so the field keeps its default value.
    if (!args.result.contextSummary.isEmpty())
        favorite.contextSummary = args.result.contextSummary;
    favorite.phoneticUs = args.result.phoneticUs;
    favorite.phoneticUk = args.result.phoneticUk;
    favorite.phonetic = args.result.phonetic;
    co_await save(std::move(favorite), u"添加学习模式收藏失败: "_s);
}

QCoro::Task<bool> FavoriteProvider::removeFavoriteById(QString id)
{
    auto deleting = m_db.deleteFavorite(std::move(id));
    const Result<void> deleted = co_await std::move(deleting);
    if (!deleted) {
        report(u"删除收藏失败: "_s, deleted.error());
        co_return false;
    }
    // The answer reports the deletion only: it is true even if this reload fails, in which case
    // loadError() is set and the old list, still with the entry, remains.
    co_await loadFavorites();
    co_return true;
}

QCoro::Task<bool> FavoriteProvider::clearAllFavorites()
{
    auto clearing = m_db.clearAllFavorites();
    const Result<void> cleared = co_await std::move(clearing);
    if (!cleared) {
        report(u"清空收藏失败: "_s, cleared.error());
        co_return false; // the list stays as it was, no notification
    }
    m_favorites.clear();
    Q_EMIT changed();
    co_return true;
}
