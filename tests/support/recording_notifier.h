#pragma once

#include "core/notifier.h"

#include <QStringList>

// A notifier that records what it is asked to show. Installed for its lifetime.
class RecordingNotifier final : public Notifier
{
public:
    RecordingNotifier() { Notifier::setCurrent(this); }
    ~RecordingNotifier() override { Notifier::setCurrent(nullptr); }

    void showToast(const QString &text) override { toasts.append(text); }
    void showLoading() override
    {
        ++loadingShows;
        ++loadingDepth;
    }
    void hideLoading() override { --loadingDepth; }
    void clearToasts() override { toasts.clear(); }

    QStringList toasts;
    int loadingShows = 0;
    int loadingDepth = 0;
};
