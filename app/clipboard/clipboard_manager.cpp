#include "clipboard/clipboard_manager.h"

#include "core/host.h"
#include "core/with_timeout.h"

#include <QUuid>

using namespace std::chrono_literals;

namespace {

// Every platform access is bounded, so a slow clipboard owner never stalls the application.
constexpr auto kItemsLimit = 800ms;
constexpr auto kValueLimit = 500ms;
constexpr auto kImageLimit = 800ms;

// JPEG first, then WebP and GIF; PNG only when nothing else is offered.
std::optional<Clipboard::Format> imageFormatOf(const Clipboard::Item &item)
{
    for (const Clipboard::Format format : {Clipboard::Format::Jpeg, Clipboard::Format::WebP,
                                           Clipboard::Format::Gif, Clipboard::Format::Png}) {
        if (item.offers(format))
            return format;
    }
    return std::nullopt;
}

} // namespace

void ClipboardSignal::complete()
{
    if (m_complete)
        return;
    m_complete = true;
    Q_EMIT completed();
}

QCoro::Task<> ClipboardSignal::wait()
{
    if (!m_complete) {
        auto completing = qCoro(this, &ClipboardSignal::completed);
        co_await std::move(completing);
    }
}

ClipboardManager::ClipboardManager(ClipboardSource clipboard, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clipboard(std::move(clipboard))
    , m_clock(clock)
{
    s_instance = this;
}

ClipboardManager::~ClipboardManager()
{
    if (s_instance == this)
        s_instance = nullptr;
}

ClipboardManager &ClipboardManager::instance()
{
    Q_ASSERT_X(s_instance, "ClipboardManager", "created by start-up");
    return *s_instance;
}

void ClipboardManager::pause()
{
    m_paused = true;
}

void ClipboardManager::start()
{
    m_paused = false;
}

QCoro::Task<> ClipboardManager::postClipboard()
{
    if (!m_handler)
        co_return;
    auto checking = m_handler(!m_paused);
    co_await std::move(checking);
}

QCoro::Task<> ClipboardManager::acquire()
{
    while (m_lock && !m_lock->isComplete()) {
        const std::shared_ptr<ClipboardSignal> held = m_lock;
        auto waiting = held->wait();
        co_await std::move(waiting);
    }
    m_lock = std::make_shared<ClipboardSignal>();
}

void ClipboardManager::release(const std::shared_ptr<ClipboardSignal> &held)
{
    // Clear first: a waiter resumed by complete() takes the lock at once.
    if (m_lock == held)
        m_lock.reset();
    held->complete();
}

QCoro::Task<ClipboardItems> ClipboardManager::checkClipboardContentType(bool isPass)
{
    if (m_paused && !isPass)
        co_return ClipboardItems();

    if (m_pending) {
        // Share the read in progress: every caller gets the same records.
        const std::shared_ptr<PendingRead> pending = m_pending;
        auto waiting = pending->done->wait();
        co_await std::move(waiting);
        co_return pending->result;
    }

    const auto pending = std::make_shared<PendingRead>();
    m_pending = pending;
    auto body = [this, pending] {
        return readBody(pending);
    };
    auto locked = withLock<ClipboardItems>(std::move(body));
    ClipboardItems result = co_await std::move(locked);
    pending->result = result;
    pending->done->complete();
    co_return result;
}

QCoro::Task<ClipboardItems> ClipboardManager::readBody(std::shared_ptr<PendingRead> pending)
{
    // `this` outlives the read: the process-wide instance lives until exit.
    const auto finish = [this, &pending] {
        if (m_pending == pending)
            m_pending.reset();
    };
    const std::shared_ptr<Clipboard> clipboard = m_clipboard ? m_clipboard() : nullptr;
    if (!clipboard) {
        finish();
        co_return ClipboardItems();
    }
    auto listing = core::withTimeout(clipboard->items(), intervals::limit(kItemsLimit));
    const auto items = co_await std::move(listing);
    if (!items || !*items) {
        finish();
        co_return ClipboardItems();
    }

    const QString groupId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ClipboardItems records;
    for (qsizetype i = 0; i < (*items)->size(); ++i) {
        const Clipboard::Item item = (*items)->at(i);
        auto record = std::make_shared<ClipboardContentType>();
        if (item.offers(Clipboard::Format::FileUrl)) {
            auto reading =
                    core::withTimeout(clipboard->readFileUrl(i), intervals::limit(kValueLimit));
            const auto url = co_await std::move(reading);
            if (url && !*url) {
                finish();
                co_return ClipboardItems();
            }
            if (url)
                record->fileUri = **url;
            if (const std::optional<Clipboard::Format> format = imageFormatOf(item)) {
                record->contentType = ContentType::image;
                auto reading = core::withTimeout(clipboard->readImage(i, *format),
                                                 intervals::limit(kImageLimit));
                const auto bytes = co_await std::move(reading);
                // A failed or slow image stream leaves the bytes out; the item stays.
                if (bytes && *bytes)
                    record->imageBytes = **bytes;
            } else {
                record->contentType = ContentType::file;
            }
        } else {
            record->contentType = ContentType::text;
            if (item.offers(Clipboard::Format::PlainText)) {
                auto reading =
                        core::withTimeout(clipboard->readText(i), intervals::limit(kValueLimit));
                const auto text = co_await std::move(reading);
                if (text && !*text) {
                    finish();
                    co_return ClipboardItems();
                }
                if (text)
                    record->text = **text;
            }
        }
        record->time = m_clock.now();
        record->groupId = groupId;
        record->secret = item.secret;
        records.append(std::move(record));
    }
    finish();
    co_return records;
}
