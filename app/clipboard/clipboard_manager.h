#pragma once

#include "core/clock.h"
#include "host_api/clipboard.h"
#include "models/clipboard_content_type.h"

#include <QObject>
#include <qcorosignal.h>
#include <qcorotask.h>

#include <functional>
#include <memory>

// Completed once; waiting after completion returns at once. UI thread only.
class ClipboardSignal final : public QObject
{
    Q_OBJECT

public:
    void complete();
    bool isComplete() const { return m_complete; }
    QCoro::Task<> wait();

Q_SIGNALS:
    void completed();

private:
    bool m_complete = false;
};

// The one reader of the system clipboard: turns its items into records, lets concurrent callers
// share the read in progress, orders reads with an asynchronous lock, and returns nothing while
// paused (the application itself is putting something on the clipboard). One instance, made by
// start-up over the host's clipboard and alive until exit; tests make their own. UI thread only.
class ClipboardManager final : public QObject
{
    Q_OBJECT

public:
    using ClipboardSource = std::function<std::shared_ptr<Clipboard>()>;
    // Takes a clipboard read (the clipboard history); `record` is off while paused.
    using ClipboardHandler = std::function<QCoro::Task<bool>(bool record)>;

    explicit ClipboardManager(ClipboardSource clipboard, Clock &clock = Clock::system(),
                              QObject *parent = nullptr);
    ~ClipboardManager() override;

    static ClipboardManager &instance(); // start-up's, over the host's clipboard; glue code only

    // The clipboard's items now; empty while paused (unless isPass) or when the read fails.
    QCoro::Task<ClipboardItems> checkClipboardContentType(bool isPass = false);
    void pause();
    void start();
    bool isPaused() const { return m_paused; }
    // A read is running; callers now share it.
    bool isReading() const { return m_pending != nullptr; }

    // Start-up hands each change to the holder of the latest contents through this hook.
    void setClipboardHandler(ClipboardHandler handler) { m_handler = std::move(handler); }
    // Runs the handler with `record` on unless paused (decided now); its answer is ignored.
    QCoro::Task<> postClipboard();

    // Runs an action while holding the read lock; actions run one after another.
    template <typename T>
    QCoro::Task<T> withLock(std::function<QCoro::Task<T>()> action)
    {
        auto acquiring = acquire();
        co_await std::move(acquiring);
        const std::shared_ptr<ClipboardSignal> held = m_lock;
        auto acting = action();
        T result = co_await std::move(acting);
        release(held);
        co_return result;
    }

private:
    struct PendingRead
    {
        std::shared_ptr<ClipboardSignal> done = std::make_shared<ClipboardSignal>();
        ClipboardItems result;
    };

    QCoro::Task<> acquire();
    void release(const std::shared_ptr<ClipboardSignal> &held);
    QCoro::Task<ClipboardItems> readBody(std::shared_ptr<PendingRead> pending);

    ClipboardSource m_clipboard;
    ClipboardHandler m_handler;
    Clock &m_clock;
    bool m_paused = false;
    std::shared_ptr<ClipboardSignal> m_lock;
    std::shared_ptr<PendingRead> m_pending;
    static inline ClipboardManager *s_instance = nullptr;
};
