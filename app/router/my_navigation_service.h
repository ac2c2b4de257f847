#pragma once

#include <QMap>
#include <QString>
#include <QVariant>
#include <qcorotask.h>

#include <functional>
#include <optional>

// The navigation every screen uses. A navigation to the route already shown, or any navigation
// while a forced update is pending, is refused and brings the window to the front instead; the
// latter also ends the one-key action's busy state.
// Static; main thread only.
class MyNavigationService
{
public:
    // The shown route without its query; "unknown" when there is no route facility.
    static QString currentRouteName();
    static bool canNavigateTo(const QString &routeName);

    static void goNamed(const QString &routeName, const QMap<QString, QString> &parameters = {});
    // Gives the value the pushed route is popped with; none when refused or failed.
    static QCoro::Task<std::optional<QVariant>> pushNamed(QString routeName,
                                                          QVariant arguments = {});
    static void pop();

    // Whether the last update check demands a forced update; set by whoever holds that answer.
    static void setForcedUpdatePending(std::function<bool()> pending);

private:
    static inline std::function<bool()> s_forcedUpdatePending;
};
