#pragma once

#include "models/notice.h"

#include <QList>
#include <QObject>
#include <qcorotask.h>

#include <optional>

class ApiClient;
class NoticeDb;

// The service's notices with their read state on this machine. Creating it starts a fetch.
// One instance for the process, made by the root and alive until exit (so `this` outlives every
// await); tests make their own and wait for its fetches. UI thread only.
class NoticeProvider final : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1StringView kNoticesPath{"/notices"};

    NoticeProvider(ApiClient &client, NoticeDb &store, QObject *parent = nullptr);
    ~NoticeProvider() override;

    static NoticeProvider *instance(); // glue code only; null before the root made it

    const QList<Notice> &notices() const { return m_notices; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }

    // Reloads the list; never fails towards the caller (a failed call was reported by the client).
    QCoro::Task<> fetchNotices();
    QCoro::Task<> refresh();
    // Unread notices against the stored read ids, read afresh; 0 on failure.
    QCoro::Task<int> getUnreadCount();
    // Unread notices by their flags.
    int getCurrentUnreadCount() const;
    // An unknown or already read id neither writes nor notifies.
    QCoro::Task<> markAsRead(QString id);
    QCoro::Task<> markAllAsRead();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> applyReadState();

    ApiClient &m_client;
    NoticeDb &m_store;
    QList<Notice> m_notices;
    bool m_loading = false;
    std::optional<QString> m_error;
    static inline NoticeProvider *s_instance = nullptr;
};
