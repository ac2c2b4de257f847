#pragma once

#include "host_api/clipboard.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Tells its listeners when the clipboard's contents change: the platform's change signal plus a
// 1-second poll, reported only when a SHA-256 fingerprint of the contents differs from the last
// one. A tick reads the clipboard only when its change stamp moved since the last complete read
// (or the platform gives none): reading wakes the owning program. Where the stamp counts every
// notice, the poll waits after a complete read and runs only to retry one that did not complete. One instance, made by start-up
// and alive until exit; tests make their own. UI thread only.
class EnhancedClipboardWatcher final : public QObject
{
    Q_OBJECT

public:
    using ClipboardSource = std::function<std::shared_ptr<Clipboard>()>;

    // The poll's period (scaled in tests).
    static constexpr std::chrono::milliseconds kPollInterval{1000};

    explicit EnhancedClipboardWatcher(ClipboardSource clipboard, QObject *parent = nullptr);
    ~EnhancedClipboardWatcher() override;

    static EnhancedClipboardWatcher &instance(); // start-up's; glue code only

    QCoro::Task<> start();
    QCoro::Task<> stop();
    bool isWatching() const { return m_watching; }
    bool isPolling() const { return m_poll.isActive(); }

    // A listener is an object's member function; the same one is registered once. Listeners stay
    // registered across stop() and start() and are called only while watching.
    template <typename Receiver>
    void addListener(Receiver *receiver, void (Receiver::*method)())
    {
        connect(this, &EnhancedClipboardWatcher::clipboardChanged, receiver, method,
                Qt::UniqueConnection);
    }
    template <typename Receiver>
    void removeListener(Receiver *receiver, void (Receiver::*method)())
    {
        disconnect(this, &EnhancedClipboardWatcher::clipboardChanged, receiver, method);
    }

    // The fingerprint of the clipboard now; none for an empty clipboard or a failed read.
    QCoro::Task<std::optional<QString>> clipboardHash();
    // Reads the fingerprint now, whatever the change stamp says, and takes a new one as reported
    // without telling the listeners: for a caller that handles the change itself (the last look
    // before the process ends). Whether it was new.
    QCoro::Task<bool> takeUnreportedChange();

Q_SIGNALS:
    // Emitted to the listeners once per new fingerprint.
    void clipboardChanged();

private:
    struct Fingerprint
    {
        std::optional<QString> hash;
        bool complete = false; // the listing and every read answered
    };

    void startPolling();
    void stopPolling();
    void settlePoll();
    void onClipboardChanged();
    // Reads the fingerprint; a new one is reported, or only recorded (the one at start).
    QCoro::Task<> checkClipboardChange(bool report = true);
    QCoro::Task<Fingerprint> fingerprint(std::shared_ptr<Clipboard> clipboard);
    static std::optional<QString> clipboardHashFallback();

    ClipboardSource m_clipboard;
    std::shared_ptr<Clipboard> m_notifier; // the clipboard whose change signal is subscribed
    QTimer m_poll;
    std::optional<QString> m_lastHash;
    std::optional<quint64> m_readStamp; // the change stamp of the last complete read
    quint64 m_startedChecks = 0;
    quint64 m_answeredCheck = 0; // the latest started check whose answer was taken
    bool m_watching = false;
    static inline EnhancedClipboardWatcher *s_instance = nullptr;
};
