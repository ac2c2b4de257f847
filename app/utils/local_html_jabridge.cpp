#include "utils/local_html_jabridge.h"

#include "core/detach.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

#include <exception>

using namespace Qt::StringLiterals;

QString jabridgeEventTypeText(JabridgeEventType type)
{
    switch (type) {
    case JabridgeEventType::pageUpdate:
        return u"JabridgeEventType.pageUpdate"_s;
    case JabridgeEventType::filesDropped:
        return u"JabridgeEventType.filesDropped"_s;
    }
    return u"JabridgeEventType.unknown"_s;
}

JabridgeCallback::JabridgeCallback(Function function)
    : m_function(std::move(function))
    , m_identity(std::make_shared<int>(0))
{}

bool JabridgeCallback::operator==(const JabridgeCallback &other) const
{
    if (m_owner || other.m_owner)
        return m_owner == other.m_owner && m_method == other.m_method;
    return m_identity == other.m_identity;
}

void LocalHtmlJabridge::subscribe(JabridgeEventType type, JabridgeCallback callback)
{
    QList<JabridgeCallback> &list = m_subscribers[type];
    list.append(std::move(callback));
    qDebug().noquote() << u"已订阅事件: "_s + jabridgeEventTypeText(type) + u", 当前订阅者数量: "_s
                    + QString::number(list.size());
}

void LocalHtmlJabridge::unsubscribe(JabridgeEventType type, const JabridgeCallback &callback)
{
    const auto found = m_subscribers.find(type);
    if (found == m_subscribers.end())
        return;
    QList<JabridgeCallback> &list = found.value();
    const qsizetype index = list.indexOf(callback);
    if (index >= 0)
        list.removeAt(index);
    qDebug().noquote() << u"已取消订阅事件: "_s + jabridgeEventTypeText(type)
                    + u", 当前订阅者数量: "_s + QString::number(list.size());
}

void LocalHtmlJabridge::publish(JabridgeEventType type, const QVariant &payload)
{
    // Only the payload's type: the payload itself is the user's text.
    const QString typeName =
            payload.isValid() ? QString::fromLatin1(payload.typeName()) : u"Null"_s;
    qDebug().noquote() << u"发布事件: "_s + jabridgeEventTypeText(type) + u", 数据类型: "_s
                    + typeName;
    const auto found = m_subscribers.constFind(type);
    if (found == m_subscribers.constEnd())
        return;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // The list as it is now: later (un)subscriptions do not change this publish.
    for (const JabridgeCallback &callback : found.value()) {
        QMetaObject::invokeMethod(
                application,
                [callback, payload] {
                    try {
                        callback(payload);
                    } catch (const std::exception &error) {
                        core::printUncaughtAsyncError(error.what());
                    } catch (...) {
                        core::printUncaughtAsyncError("unknown error");
                    }
                },
                Qt::QueuedConnection);
    }
}

qsizetype LocalHtmlJabridge::subscriberCount(JabridgeEventType type) const
{
    return m_subscribers.value(type).size();
}

LocalHtmlJabridge &localHtmlJabridge()
{
    static LocalHtmlJabridge *bus = new LocalHtmlJabridge;
    return *bus;
}
