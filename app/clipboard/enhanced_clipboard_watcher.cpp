#include "clipboard/enhanced_clipboard_watcher.h"

#include "core/clock.h"
#include "core/detach.h"
#include "core/host.h"
#include "core/with_timeout.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto kHashListingLimit = 500ms;
constexpr auto kHashReadLimit = 300ms;

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(
            QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

EnhancedClipboardWatcher::EnhancedClipboardWatcher(ClipboardSource clipboard, QObject *parent)
    : QObject(parent)
    , m_clipboard(std::move(clipboard))
{
    s_instance = this;
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (m_watching)
            core::detach(checkClipboardChange()); // guarded by a QPointer inside
    });
}

EnhancedClipboardWatcher::~EnhancedClipboardWatcher()
{
    if (s_instance == this)
        s_instance = nullptr;
}

EnhancedClipboardWatcher &EnhancedClipboardWatcher::instance()
{
    Q_ASSERT_X(s_instance, "EnhancedClipboardWatcher", "created by start-up");
    return *s_instance;
}

QCoro::Task<> EnhancedClipboardWatcher::start()
{
    if (m_watching)
        co_return;
    m_watching = true;
    QPointer<EnhancedClipboardWatcher> self(this);
    auto updating = checkClipboardChange(false);
    co_await std::move(updating);
    if (!self || !m_watching)
        co_return;
    // Without the platform's notice, polling alone finds the changes.
    if (std::shared_ptr<Clipboard> clipboard = m_clipboard ? m_clipboard() : nullptr) {
        m_notifier = std::move(clipboard);
        connect(m_notifier.get(), &Clipboard::changed, this,
                &EnhancedClipboardWatcher::onClipboardChanged, Qt::UniqueConnection);
    }
    settlePoll();
}

QCoro::Task<> EnhancedClipboardWatcher::stop()
{
    if (!m_watching)
        co_return;
    m_watching = false;
    if (m_notifier) {
        disconnect(m_notifier.get(), &Clipboard::changed, this,
                   &EnhancedClipboardWatcher::onClipboardChanged);
        m_notifier.reset();
    }
    stopPolling();
}

void EnhancedClipboardWatcher::startPolling()
{
    if (m_poll.isActive())
        return;
    m_poll.start(intervals::scaled(kPollInterval));
}

void EnhancedClipboardWatcher::stopPolling()
{
    m_poll.stop();
}

// Where the platform's stamp counts every change it reports, a tick after a complete read only
// finds the stamp it already has: the poll then waits, and runs again only to retry a read that
// did not complete. Without a stamp it runs all the time.
void EnhancedClipboardWatcher::settlePoll()
{
    if (!m_watching)
        return;
    if (m_readStamp)
        stopPolling();
    else
        startPolling();
}

void EnhancedClipboardWatcher::onClipboardChanged()
{
    if (m_watching)
        core::detach(checkClipboardChange()); // guarded by a QPointer inside
}

QCoro::Task<> EnhancedClipboardWatcher::checkClipboardChange(bool report)
{
    QPointer<EnhancedClipboardWatcher> self(this);
    const std::shared_ptr<Clipboard> clipboard = m_clipboard ? m_clipboard() : nullptr;
    // Taken before the reads: a change during them leaves a newer stamp for the next check.
    const std::optional<quint64> stamp = clipboard ? clipboard->changeStamp() : std::nullopt;
    if (stamp && stamp == m_readStamp) {
        settlePoll();
        co_return; // nothing changed since the last complete read: no round trips to the owner
    }
    const quint64 run = ++m_startedChecks;
    auto reading = fingerprint(clipboard);
    const Fingerprint read = co_await std::move(reading);
    if (!self || !m_watching || run < m_answeredCheck)
        co_return; // stopped meanwhile, or a check started later has already answered
    m_answeredCheck = run;
    // Only a complete read vouches for its stamp; otherwise the next tick reads again.
    m_readStamp = read.complete ? stamp : std::nullopt;
    settlePoll();
    if (!report) {
        m_lastHash = read.hash;
        co_return;
    }
    if (!read.hash || read.hash == m_lastHash)
        co_return;
    // Compared and replaced in one step after the reads: overlapping checks report once.
    m_lastHash = read.hash;
    Q_EMIT clipboardChanged();
}

QCoro::Task<std::optional<QString>> EnhancedClipboardWatcher::clipboardHash()
{
    const std::shared_ptr<Clipboard> clipboard = m_clipboard ? m_clipboard() : nullptr;
    auto reading = fingerprint(clipboard);
    co_return (co_await std::move(reading)).hash;
}

QCoro::Task<bool> EnhancedClipboardWatcher::takeUnreportedChange()
{
    QPointer<EnhancedClipboardWatcher> self(this);
    const std::shared_ptr<Clipboard> clipboard = m_clipboard ? m_clipboard() : nullptr;
    auto reading = fingerprint(clipboard);
    const Fingerprint read = co_await std::move(reading);
    if (!self || !read.hash || read.hash == m_lastHash)
        co_return false;
    m_lastHash = read.hash;
    co_return true;
}

QCoro::Task<EnhancedClipboardWatcher::Fingerprint>
EnhancedClipboardWatcher::fingerprint(std::shared_ptr<Clipboard> clipboard)
{
    if (!clipboard)
        co_return Fingerprint{clipboardHashFallback(), true};
    auto listing = core::withTimeout(clipboard->items(), intervals::limit(kHashListingLimit));
    const auto items = co_await std::move(listing);
    if (!items || !*items)
        co_return Fingerprint{};

    // The parts joined by "|" are hashed as they come: a list of thousands of files never
    // stands in memory a second time as one text.
    bool complete = true;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    bool anyPart = false;
    const auto addPart = [&hash, &anyPart](QStringView kind, const QString &value) {
        if (anyPart)
            hash.addData("|");
        hash.addData(kind.toUtf8());
        hash.addData(value.toUtf8());
        anyPart = true;
    };
    for (qsizetype i = 0; i < (*items)->size(); ++i) {
        const Clipboard::Item item = (*items)->at(i);
        if (item.offers(Clipboard::Format::PlainText)) {
            auto reading =
                    core::withTimeout(clipboard->readText(i), intervals::limit(kHashReadLimit));
            const auto text = co_await std::move(reading);
            complete = complete && text && *text;
            if (text && *text && !(*text)->isEmpty())
                addPart(u"text:", **text);
        }
        // Only the presence of image data counts: the poll never transfers it.
        if (item.offers(Clipboard::Format::Png) || item.offers(Clipboard::Format::Jpeg)
            || item.offers(Clipboard::Format::WebP))
            addPart(u"image:present", QString());
        if (item.offers(Clipboard::Format::FileUrl)) {
            auto reading =
                    core::withTimeout(clipboard->readFileUrl(i), intervals::limit(kHashReadLimit));
            const auto url = co_await std::move(reading);
            complete = complete && url && *url;
            if (url && *url)
                addPart(u"file:", (*url)->toString());
        }
    }
    if (!anyPart)
        co_return Fingerprint{std::nullopt, complete};
    co_return Fingerprint{QString::fromLatin1(hash.result().toHex()), complete};
}

std::optional<QString> EnhancedClipboardWatcher::clipboardHashFallback()
{
    // The bare text, without the "text:" prefix of the typed fingerprint.
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    if (text.isEmpty())
        return std::nullopt;
    return sha256Hex(text);
}
