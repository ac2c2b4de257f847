#pragma once

#include <QVariant>

#include <functional>

class QWidget;

// Builds the engine page from the application's holders (glue code): "settingType" of the route's
// argument map, 0 when absent. `embedded` for the settings window, which owns the window;
// `goBack` leaves the page.
QWidget *buildTranslateSettingsPage(const QVariant &arguments, bool embedded,
                                    std::function<void()> goBack);
// The use a route's argument map asks for: its integer "settingType", else 0.
int translateSettingsType(const QVariant &arguments);
