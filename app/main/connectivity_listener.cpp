/*
 * Waits out an offline start: start() subscribes only when the first answer is offline, and
 * onChanged() drops the subscription at the first online change and runs the given work.
 */
#include "main/connectivity_listener.h"

#include "main/connectivity.h"

#include <QDebug>

using namespace Qt::StringLiterals;

ConnectivityListener::ConnectivityListener(Connectivity &connectivity,
                                           std::function<void()> reinitialize, QObject *parent)
    : QObject(parent)
    , m_connectivity(connectivity)
    , m_reinitialize(std::move(reinitialize))
{}

void ConnectivityListener::start()
{
    const Result<bool> offline = m_connectivity.isOffline();
    // An error is not taken for offline: nothing is watched and the work does not run.
    if (!offline) {
        qDebug().noquote() << u"初始化网络监听失败: "_s + offline.error().message;
        return;
    }
    // An existing subscription is kept, so a second start() while waiting adds no second
    // connection.
    if (!*offline || m_subscription)
        return;
    qDebug().noquote() << u"无网络连接，监听网络状态变化..."_s;
    m_subscription = connect(&m_connectivity, &Connectivity::changed, this,
                             &ConnectivityListener::onChanged);
}

void ConnectivityListener::onChanged(bool offline)
{
    if (offline || !m_subscription)
        return;
    // Dropped before the work starts, so that a change signalled during it cannot run it again.
    disconnect(m_subscription);
    m_subscription = {};
    qDebug().noquote() << u"网络已连接，重新初始化服务..."_s;
    m_reinitialize();
}
