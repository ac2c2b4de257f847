/*
 * Holds what the recognitions found, one entry per run number. Both update methods go through
 * entry(), which creates a dated entry at a run's first result, and getCache hands out a copy of
 * it. Nothing expires by itself: getCache does not look at the age, so old entries stay readable
 * until clearExpiredCache is called.
 */
#include "recognition/recognition_cache_manager.h"

using namespace Qt::StringLiterals;

namespace {
QString outcome(const std::optional<bool> &success)
{
    // An outcome that is not known yet reads as a failure too: nullopt and false both print 失败.
    return success.value_or(false) ? u"成功"_s : u"失败"_s;
}
} // namespace

QString RecognitionCache::toString() const
{
    return u"RecognitionCache(imageOcr: "_s + outcome(imageOcrSuccess) + u", qrCode: "_s
            + outcome(qrCodeSuccess) + u", createdAt: "_s + createdAt.toString(Qt::ISODateWithMs)
            + u")"_s;
}

RecognitionCacheManager::RecognitionCacheManager(Clock &clock)
    : m_clock(clock)
{
    s_instance = this;
}

RecognitionCacheManager::~RecognitionCacheManager()
{
    if (s_instance == this)
        s_instance = nullptr;
}

RecognitionCacheManager &RecognitionCacheManager::instance()
{
    Q_ASSERT_X(s_instance, "RecognitionCacheManager", "created by start-up");
    return *s_instance;
}

std::optional<RecognitionCache> RecognitionCacheManager::getCache(std::optional<qint64> run) const
{
    if (!run)
        return std::nullopt;
    const auto it = m_entries.constFind(*run);
    if (it == m_entries.cend())
        return std::nullopt;
    return *it;
}

RecognitionCache &RecognitionCacheManager::entry(qint64 run)
{
    auto it = m_entries.find(run);
    if (it == m_entries.end())
        it = m_entries.insert(run, RecognitionCache{.createdAt = m_clock.now()});
    // The reference is good until the hash next changes, so callers use it at once and do not keep
    // it.
    return *it;
}

void RecognitionCacheManager::updateImageOcr(qint64 run, std::optional<QString> text,
                                             std::optional<bool> success)
{
    RecognitionCache &cache = entry(run);
    cache.imageOcr = std::move(text);
    cache.imageOcrSuccess = success;
}

void RecognitionCacheManager::updateQrCode(qint64 run, std::optional<QString> text,
                                           std::optional<bool> success)
{
    RecognitionCache &cache = entry(run);
    cache.qrCode = std::move(text);
    cache.qrCodeSuccess = success;
}

void RecognitionCacheManager::clearExpiredCache()
{
    const QDateTime now = m_clock.now();
    // Removal starts at 6000 ms, where 6000 / 1000 is 6 and exceeds 5. An entry dated after now
    // has a negative age and stays.
    m_entries.removeIf([&now](const QHash<qint64, RecognitionCache>::iterator &it) {
        // Whole seconds, the fraction dropped: 5.9 s still counts as 5.
        return it->createdAt.msecsTo(now) / 1000 > kLifetimeSeconds;
    });
}
