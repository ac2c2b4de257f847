#pragma once

#include "core/notifier.h"

#include <QStringList>

// A notifier that records what it is asked to show. Installed for its lifetime.
class RecordingNotifier final : public Notifier
{
public:
    RecordingNotifier() { Notifier::setCurrent(this); }
    ~RecordingNotifier() override { Notifier::setCurrent(nullptr); }

    void showToast(const QString &text) override
    {
        toasts.append(text);
        durations.append(0);
    }
    void showToastFor(const QString &text, std::chrono::milliseconds duration) override
    {
        toasts.append(text);
        durations.append(duration.count());
    }
    void showLoading() override
    {
        ++loadingShows;
        ++loadingDepth;
    }
    void hideLoading() override { --loadingDepth; }
    void clearToasts() override
    {
        toasts.clear();
        durations.clear();
    }

    QStringList toasts;
    QList<qint64> durations; // milliseconds of each toast; 0 for the default
    int loadingShows = 0;
    int loadingDepth = 0;
};
