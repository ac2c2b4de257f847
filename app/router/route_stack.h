#pragma once

#include "core/result.h"
#include "router/my_router.h"

#include <QObject>
#include <QPointer>
#include <qcorotask.h>

#include <coroutine>
#include <optional>

class QStackedWidget;

// The route facility: a stack of named routes whose top page is shown in a stacked widget.
// routeChanged() follows every change, the initial route included. One instance, installed by
// the root and alive until exit; main thread only.
class RouteStack final : public QObject
{
    Q_OBJECT

public:
    RouteStack(QList<RoutePage> pages, QStackedWidget *host, QObject *parent = nullptr);
    ~RouteStack() override;

    // The installed instance, or null before the root has made one.
    static RouteStack *instance();

    // Opens the first route; emits routeChanged().
    Result<void> start(const QString &name);
    // The shown route as a location: its name, then "?" and the encoded parameters if any.
    QString currentRoute() const;
    QMap<QString, QString> currentParameters() const;
    QVariant currentArguments() const;
    int depth() const { return int(m_stack.size()); }
    // The widget of the route shown; null before the first route.
    QWidget *currentPage() const;
    // Whether `object` belongs to the page of a route that another route covers.
    bool isCovered(const QObject *object) const;

    // Replaces the shown route.
    Result<void> replace(const QString &name, QMap<QString, QString> parameters = {});
    // Pushes a route on top and waits until it is popped; gives the value it was popped with.
    Result<int> push(const QString &name, QVariant arguments = {});
    // The value route `id` is popped with; an empty value when the stack ends first (at exit).
    QCoro::Task<QVariant> result(int id);
    // Goes back one route; the last route cannot be popped.
    Result<void> pop(QVariant result = {});

Q_SIGNALS:
    void routeChanged();
    void popped(int id, const QVariant &result);

private:
    struct Entry
    {
        int id = 0;
        QString name;
        RouteArgs args;
        QPointer<QWidget> page;
    };
    // A coroutine waiting in result() for route `id`.
    struct Waiter
    {
        int id = 0;
        std::coroutine_handle<> handle;
        QVariant *value = nullptr;
    };
    struct PopAwaiter;
    std::optional<Entry> makeEntry(const QString &name, RouteArgs args);
    void showTop();
    // Hands `value` to the waiters of route `id`, or of every route when `id` is 0.
    void resumeWaiters(int id, const QVariant &value);

    QList<RoutePage> m_pages;
    QPointer<QStackedWidget> m_host;
    QList<Entry> m_stack;
    QList<Waiter> m_waiters;
    int m_nextId = 1;
    static inline RouteStack *s_instance = nullptr;
};
