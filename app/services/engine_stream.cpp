#include "services/engine_stream.h"

#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

void releaseReply(QNetworkReply *reply)
{
    if (!reply)
        return;
    reply->disconnect();
    reply->setParent(nullptr);
    QTimer::singleShot(0, reply, [reply] {
        reply->abort();
        reply->deleteLater();
    });
}

void CancelToken::cancel(const QString &reason)
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_reason = reason;
    // A hook may end the request and with it the last other owner of this token.
    const auto hooks = std::move(m_hooks);
    for (const auto &hook : hooks)
        hook(reason);
}

void CancelToken::onCancel(std::function<void(const QString &)> hook)
{
    if (m_cancelled)
        hook(m_reason);
    else
        m_hooks.push_back(std::move(hook));
}

std::shared_ptr<CancelToken> CancelRegistry::create(const QString &key)
{
    auto token = std::make_shared<CancelToken>();
    const auto it = std::ranges::find(m_entries, key, &decltype(m_entries)::value_type::first);
    if (it != m_entries.end()) {
        const std::shared_ptr<CancelToken> previous = std::exchange(it->second, token);
        if (!previous->isCancelled())
            previous->cancel(QStringLiteral("Engine ") + key + QStringLiteral(" new request"));
    } else {
        m_entries.emplace_back(key, token);
    }
    return token;
}

void CancelRegistry::release(const QString &key, const std::shared_ptr<CancelToken> &token)
{
    std::erase_if(m_entries,
                  [&](const auto &entry) { return entry.first == key && entry.second == token; });
}

void CancelRegistry::cancelAll(const QString &reason)
{
    const auto entries = std::move(m_entries);
    m_entries.clear();
    for (const auto &[key, token] : entries) {
        if (!token->isCancelled())
            token->cancel(reason);
    }
}

std::shared_ptr<CancelToken> CancelRegistry::find(const QString &key) const
{
    const auto it = std::ranges::find(m_entries, key, &decltype(m_entries)::value_type::first);
    return it == m_entries.end() ? nullptr : it->second;
}

EngineStream::~EngineStream()
{
    endQuietly();
}

void EngineStream::release()
{
    if (auto cleanup = std::exchange(m_cleanup, nullptr))
        cleanup();
}
