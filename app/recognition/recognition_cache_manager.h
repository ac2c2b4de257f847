#pragma once

#include "core/clock.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// What the recognitions of one capture found: its text and its QR code, each with its outcome.
struct RecognitionCache
{
    std::optional<QString> imageOcr{};
    std::optional<bool> imageOcrSuccess{};
    std::optional<QString> qrCode{};
    std::optional<bool> qrCodeSuccess{};
    QDateTime createdAt{};

    // "RecognitionCache(imageOcr: 成功, qrCode: 失败, createdAt: …)"; never the texts themselves.
    QString toString() const;
};

// The recognition results of the one-key action's recent runs, by run number, so that the feature
// that finally runs reuses them instead of recognising the capture again. An entry lives until a
// later run's clean-up finds it older than kLifetimeSeconds whole seconds. One instance, alive until
// exit; UI thread only.
class RecognitionCacheManager
{
public:
    static constexpr qint64 kLifetimeSeconds = 5;

    explicit RecognitionCacheManager(Clock &clock = Clock::system());
    ~RecognitionCacheManager();
    RecognitionCacheManager(const RecognitionCacheManager &) = delete;
    RecognitionCacheManager &operator=(const RecognitionCacheManager &) = delete;

    static RecognitionCacheManager &instance(); // the one start-up made; glue code only

    std::optional<RecognitionCache> getCache(std::optional<qint64> run) const;
    // Each keeps an existing entry's other result and its creation time.
    void updateImageOcr(qint64 run, std::optional<QString> text, std::optional<bool> success);
    void updateQrCode(qint64 run, std::optional<QString> text, std::optional<bool> success);
    void clearExpiredCache();
    int size() const { return static_cast<int>(m_entries.size()); }

private:
    RecognitionCache &entry(qint64 run);

    Clock &m_clock;
    QHash<qint64, RecognitionCache> m_entries;
    static inline RecognitionCacheManager *s_instance = nullptr;
};
