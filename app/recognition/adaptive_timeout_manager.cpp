/*
 * Keeps a sliding window of recent durations for each task and derives the next time limit from
 * it. recordDuration fills the window, getAdaptiveTimeout reads it without changing it, and
 * defaultTimeout answers while there are too few samples. Construction publishes the object that
 * instance() returns, so a manager must be alive before that call.
 */
#include "recognition/adaptive_timeout_manager.h"

#include <algorithm>
#include <cmath>

AdaptiveTimeoutManager::AdaptiveTimeoutManager()
{
    s_instance = this;
}

AdaptiveTimeoutManager::~AdaptiveTimeoutManager()
{
    // An object destroyed after a newer one was made must leave the newer one published.
    if (s_instance == this)
        s_instance = nullptr;
}

AdaptiveTimeoutManager &AdaptiveTimeoutManager::instance()
{
    Q_ASSERT_X(s_instance, "AdaptiveTimeoutManager", "created by start-up");
    return *s_instance;
}

std::chrono::milliseconds AdaptiveTimeoutManager::defaultTimeout(RecognitionTaskType task)
{
    switch (task) {
    case RecognitionTaskType::LanguageDetection:
    case RecognitionTaskType::ImageRecognition:
        return std::chrono::milliseconds(500);
    case RecognitionTaskType::QrCodeRecognition:
        return std::chrono::milliseconds(200);
    }
    return std::chrono::milliseconds(500);
}

std::chrono::milliseconds AdaptiveTimeoutManager::getAdaptiveTimeout(RecognitionTaskType task) const
{
    const QList<qint64> samples = m_durations.value(task);
    if (samples.size() < kMinimumSamples)
        return defaultTimeout(task);
    double sum = 0;
    for (qint64 sample : samples)
        sum += static_cast<double>(sample);
    const double mean = sum / static_cast<double>(samples.size());
    double squares = 0;
    for (qint64 sample : samples)
        squares += (static_cast<double>(sample) - mean) * (static_cast<double>(sample) - mean);
    const double deviation = std::sqrt(squares / static_cast<double>(samples.size()));
    // Samples 100, 200 and 300 have mean 200 and deviation 81.65, so the limit is 200 + 122.47,
    // rounded to 322 ms.
    const qint64 limit = std::llround(mean + 1.5 * deviation); // halves away from zero
    return std::chrono::milliseconds(std::clamp<qint64>(limit, kMinimum.count(), kMaximum.count()));
}

void AdaptiveTimeoutManager::recordDuration(RecognitionTaskType task, qint64 milliseconds)
{
    QList<qint64> &samples = m_durations[task];
    samples.append(milliseconds);
    while (samples.size() > kMaximumSamples)
        samples.removeFirst();
}
