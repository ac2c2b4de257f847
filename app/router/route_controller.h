#pragma once

#include "models/page_window_config.h"
#include "widgets/page_window.h"

#include <QObject>

#include <optional>

class FeatureManager;
class SettingProvider;
class WindowListener;

// The one owner of the main window's set-up. Reacts to every route change: clears the welcome
// state after the first change, gives the window the feature page's remembered placement (or its
// default, centred, the first time) and applies what the new route's page declared (its own
// size, taskbar, first show, close button), whose declaration hears the window's events.
// Records the placement again whenever the window is moved or resized. One instance, alive until
// exit.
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
    // The declaration of the page shown, which the window's events are handed to.
    CurrentPageWindow &pageWindow() { return m_pageWindow; }
    void saveCurrentWindowConfig();

    // The window of a feature page without its own configuration.
    static PageWindowConfig defaultFeatureWindow();

Q_SIGNALS:
    void changed();

private:
    void setupWindowForCurrentRoute();

    FeatureManager &m_features;
    SettingProvider &m_settings;
    std::optional<QString> m_currentRoute;
    CurrentPageWindow m_pageWindow;
    static inline RouteController *s_instance = nullptr;
};
