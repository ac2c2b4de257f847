#pragma once

#include "models/page_window_config.h"

#include <QObject>

#include <optional>

class FeatureManager;
class SettingProvider;

// Reacts to every route change: clears the welcome state after the first change and gives the
// window the page's remembered placement (or its default, centred, the first time). Records the
// placement again whenever the window is moved or resized. One instance, alive until exit.
class RouteController final : public QObject
{
    Q_OBJECT

public:
    RouteController(FeatureManager &features, SettingProvider &settings, QObject *parent = nullptr);
    ~RouteController() override;

    static RouteController &instance();

    // The route last handled; none before the first change.
    const std::optional<QString> &currentRoute() const { return m_currentRoute; }

    void onRouteChanged();
    void saveCurrentWindowConfig();

    // The built-in windows: a feature page without its own configuration, and the welcome page.
    static PageWindowConfig defaultFeatureWindow();
    static PageWindowConfig welcomeWindow();

Q_SIGNALS:
    void changed();

private:
    void setupWindowForCurrentRoute();

    FeatureManager &m_features;
    SettingProvider &m_settings;
    std::optional<QString> m_currentRoute;
    static inline RouteController *s_instance = nullptr;
};
