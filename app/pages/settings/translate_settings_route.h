#pragma once

#include <QVariant>

class QWidget;

// Builds the engine page from the application's holders (glue code): "settingType" of the route's
// argument map, 0 when absent. `embedded` for the settings window, which owns the window.
QWidget *buildTranslateSettingsPage(const QVariant &arguments, bool embedded);
// The use a route's argument map asks for: its integer "settingType", else 0.
int translateSettingsType(const QVariant &arguments);
