/*
 * Puts static calls with a common gate in front of the RouteStack. goNamed and pushNamed first ask
 * canNavigateTo, which has side effects when it refuses, and then call the stack; pop skips the
 * gate. A missing stack or a failed stack call is logged, and goNamed and pop tell their caller
 * nothing about it.
 */
#include "router/my_navigation_service.h"

#include "core/window_manager_setting.h"
#include "core/zephora_execution.h"
#include "router/route_stack.h"

#include <QDebug>

using namespace Qt::StringLiterals;

QString MyNavigationService::currentRouteName()
{
    const RouteStack *stack = RouteStack::instance();
    if (!stack)
        return u"unknown"_s;
    const QString route = stack->currentRoute();
    const qsizetype query = route.indexOf(u'?');
    // "/content-compare?text=a" gives "/content-compare"; a route without a question mark is
    // returned whole.
    return query < 0 ? route : route.left(query);
}

bool MyNavigationService::canNavigateTo(const QString &routeName)
{
    // Asked before the routes are compared, so the run is ended even when the target is the page
    // already shown. Until a callback is set, the empty function counts as nothing pending.
    if (s_forcedUpdatePending && s_forcedUpdatePending()) {
        // The one-key action's run ends here: its chooser never opens, so nothing else clears it.
        ZephoraExecution::setExecuting(false);
        WindowManagerSetting::windowShowAndFocus();
        return false;
    }
    // The shown route has lost its query here, so going to the same page with other parameters is
    // refused as well.
    if (routeName == currentRouteName()) {
        qDebug().noquote() << u"🚫 禁止跳转到相同页面: "_s + routeName;
        WindowManagerSetting::windowShowAndFocus();
        return false;
    }
    return true;
}

void MyNavigationService::goNamed(const QString &routeName,
                                  const QMap<QString, QString> &parameters)
{
    if (!canNavigateTo(routeName))
        return; // the refusal has brought the window to the front
    RouteStack *stack = RouteStack::instance();
    const Result<void> done = stack ? stack->replace(routeName, parameters)
                                    : Result<void>(fail(ErrorKind::Failed, u"no router"_s));
    if (!done)
        qDebug().noquote() << u"导航失败: "_s + done.error().message;
}

QCoro::Task<std::optional<QVariant>> MyNavigationService::pushNamed(QString routeName,
                                                                    QVariant arguments)
{
    if (!canNavigateTo(routeName))
        co_return std::nullopt;
    RouteStack *stack = RouteStack::instance();
    if (!stack) {
        qDebug().noquote() << u"导航失败: no router"_s;
        co_return std::nullopt;
    }
    const Result<int> pushed = stack->push(routeName, std::move(arguments));
    if (!pushed) {
        qDebug().noquote() << u"导航失败: "_s + pushed.error().message;
        co_return std::nullopt;
    }
    // The route stack lives until exit.
    auto waiting = stack->result(*pushed);
    // Suspends until the pushed route has its result, so an awaiting caller resumes after the page
    // is left.
    co_return co_await std::move(waiting);
}

void MyNavigationService::pop()
{
    RouteStack *stack = RouteStack::instance();
    const Result<void> done =
            stack ? stack->pop() : Result<void>(fail(ErrorKind::Failed, u"no router"_s));
    if (!done)
        qDebug().noquote() << u"返回失败: "_s + done.error().message;
}

void MyNavigationService::setForcedUpdatePending(std::function<bool()> pending)
{
    s_forcedUpdatePending = std::move(pending);
}
