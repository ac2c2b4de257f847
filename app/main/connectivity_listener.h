#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

class Connectivity;

// After an offline start, waits for the first change that brings a connection and then runs the
// re-initialisation once; an online start subscribes to nothing. Lives as long as the root; the
// connectivity facility outlives it. UI thread only.
class ConnectivityListener final : public QObject
{
    Q_OBJECT

public:
    ConnectivityListener(Connectivity &connectivity, std::function<void()> reinitialize,
                         QObject *parent = nullptr);

    void start();
    bool isSubscribed() const { return bool(m_subscription); }

private:
    void onChanged(bool offline);

    Connectivity &m_connectivity;
    std::function<void()> m_reinitialize;
    QMetaObject::Connection m_subscription;
};
