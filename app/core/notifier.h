#pragma once

#include <QString>

#include <chrono>

// The toast and loading-indicator facility. Lower layers (the service client) talk to it through
// this interface; the UI installs its overlay once at start-up. UI thread only.
class Notifier
{
public:
    virtual ~Notifier();

    // A short toast for the default duration. Its text is plain text.
    virtual void showToast(const QString &text) = 0;
    // A toast shown for `duration`; a notifier that cannot time its toasts uses its default.
    virtual void showToastFor(const QString &text, std::chrono::milliseconds duration);
    // The modal loading indicator. Calls nest: the indicator stays until every show is hidden.
    virtual void showLoading() = 0;
    virtual void hideLoading() = 0;
    // Removes every toast on screen.
    virtual void clearToasts() = 0;

    // The process-wide notifier, or nullptr while none is installed.
    static Notifier *current();
    static void setCurrent(Notifier *notifier);
    // A toast on the current notifier; nothing while none is installed.
    static void toast(const QString &text);
    static void toast(const QString &text, std::chrono::milliseconds duration);
};
