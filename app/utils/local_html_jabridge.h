#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

// The events an open local web tool page listens to.
enum class JabridgeEventType {
    pageUpdate, // new content: a string, or none
    filesDropped, // a list of file records
};

// "JabridgeEventType.<name>", as the diagnostic lines print it.
QString jabridgeEventTypeText(JabridgeEventType type);

// One subscriber: a function with an identity. Two callbacks made by `of` from the same method of
// the same object compare equal, so a subscriber can unsubscribe with a freshly made one. A
// callback made from a QObject's method does nothing once that object is gone: a delivery queued
// before it went is dropped.
class JabridgeCallback
{
public:
    using Function = std::function<void(const QVariant &)>;

    // A callback with an identity of its own (equal only to its copies).
    explicit JabridgeCallback(Function function);

    template <typename Object>
    static JabridgeCallback of(Object *object, void (Object::*method)(const QVariant &))
    {
        Function call;
        if constexpr (std::is_base_of_v<QObject, Object>) {
            call = [guard = QPointer<Object>(object), method](const QVariant &payload) {
                if (guard)
                    (guard.data()->*method)(payload);
            };
        } else {
            call = [object, method](const QVariant &payload) {
                (object->*method)(payload);
            };
        }
        JabridgeCallback callback(std::move(call));
        callback.m_owner = object;
        callback.m_method.fill(0);
        static_assert(sizeof(method) <= sizeof(callback.m_method));
        std::memcpy(callback.m_method.data(), &method, sizeof(method));
        return callback;
    }

    void operator()(const QVariant &payload) const { m_function(payload); }
    bool operator==(const JabridgeCallback &other) const;

private:
    Function m_function;
    const void *m_owner = nullptr;
    std::array<char, 2 * sizeof(void *)> m_method{};
    std::shared_ptr<int> m_identity; // for callbacks not made from a method
};

// The in-process bus between application code and the open local web tool page. Every
// subscriber of an event is called in a queued call of its own, after the publishing code has
// returned; a payload published while nobody listens is lost. One instance for the process
// (localHtmlJabridge()); UI thread only.
class LocalHtmlJabridge
{
public:
    LocalHtmlJabridge() = default;

    void subscribe(JabridgeEventType type, JabridgeCallback callback);
    void unsubscribe(JabridgeEventType type, const JabridgeCallback &callback);
    void publish(JabridgeEventType type, const QVariant &payload);

    // The number of subscribers of `type` (0 when nobody ever subscribed).
    qsizetype subscriberCount(JabridgeEventType type) const;

private:
    QHash<JabridgeEventType, QList<JabridgeCallback>> m_subscribers;
};

// The process's bus, made on first use and never released.
LocalHtmlJabridge &localHtmlJabridge();
