#include "providers/history_provider_base.h"

#include "core/clock.h"
#include "core/detach.h"
#include "core/notifier.h"
#include "i18n/translation_lookup.h"

HistoryProviderBase::HistoryProviderBase(HistoryMessages messages, QObject *parent)
    : QObject(parent)
    , m_messages(std::move(messages))
{
    m_cleanupTimer.setInterval(intervals::scaled(kCleanupInterval));
    // The holder lives until exit, so its clean-ups may run unawaited.
    connect(&m_cleanupTimer, &QTimer::timeout, this, [this] { core::detach(cleanupOldItems()); });
    m_cleanupTimer.start();
    // The first clean-up runs as soon as the event loop is back, once the object is complete.
    QTimer::singleShot(0, this, [this] { core::detach(cleanupOldItems()); });
}

HistoryProviderBase::~HistoryProviderBase() = default;

void HistoryProviderBase::setSaveError(const QString &error)
{
    if (error == m_saveError)
        return;
    const bool first = m_saveError.isEmpty();
    m_saveError = error;
    if (first)
        Notifier::toast(localizedTextWith(QStringLiteral("history_save_failed"),
                                          {{QStringLiteral("error"), error}}));
    Q_EMIT changed();
}
