#pragma once

#include "models/recognition_task_type.h"

#include <QList>
#include <QMap>

#include <chrono>

// The time limit of each quick recognition, learned from the durations of its last runs: the mean
// plus one and a half standard deviations, within kMinimum..kMaximum; a task with fewer than
// kMinimumSamples durations gets its default. One instance, alive until exit; UI thread only.
class AdaptiveTimeoutManager
{
public:
    static constexpr int kMinimumSamples = 3;
    static constexpr int kMaximumSamples = 20;
    static constexpr std::chrono::milliseconds kMinimum{100};
    static constexpr std::chrono::milliseconds kMaximum{2000};

    AdaptiveTimeoutManager();
    ~AdaptiveTimeoutManager();
    AdaptiveTimeoutManager(const AdaptiveTimeoutManager &) = delete;
    AdaptiveTimeoutManager &operator=(const AdaptiveTimeoutManager &) = delete;

    static AdaptiveTimeoutManager &instance(); // the one start-up made; glue code only

    static std::chrono::milliseconds defaultTimeout(RecognitionTaskType task);
    std::chrono::milliseconds getAdaptiveTimeout(RecognitionTaskType task) const;
    void recordDuration(RecognitionTaskType task, qint64 milliseconds);
    // Oldest first.
    QList<qint64> durations(RecognitionTaskType task) const { return m_durations.value(task); }

private:
    QMap<RecognitionTaskType, QList<qint64>> m_durations;
    static inline AdaptiveTimeoutManager *s_instance = nullptr;
};
