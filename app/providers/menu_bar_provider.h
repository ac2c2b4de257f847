#pragma once

#include "core/json.h"
#include "models/feature_key.h"
#include "providers/hotkey_provider.h"

#include <QList>
#include <QObject>
#include <qcorotask.h>

#include <optional>

class TrayManagerSetting;

// One feature's place in the menu bar; never stored.
struct MenuBarItem
{
    FeatureKey action = FeatureKey::zephora;
    bool enabled = true;

    // {"action": the key's index, "enabled": …}
    Json toJson() const;

    bool operator==(const MenuBarItem &) const = default;
};

// Follows the feature registry's enabled features and rebuilds the menu-bar menu when they
// change. The item list starts empty. One instance, alive until exit (so `this` outlives every
// await); UI thread only.
class MenuBarProvider final : public QObject
{
    Q_OBJECT

public:
    // `features` gives the registry's working list.
    MenuBarProvider(FeatureList features, TrayManagerSetting &tray, QObject *parent = nullptr);
    ~MenuBarProvider() override;

    static MenuBarProvider &instance(); // glue code only

    const QList<MenuBarItem> &items() const { return m_items; }

    // Adds the enabled features that have no item, drops the disabled ones, rebuilds the menu.
    QCoro::Task<> syncWithFeatureManager();
    // The item of an enabled feature; for a disabled one drops its items and gives none.
    std::optional<MenuBarItem> getMenuBarItem(FeatureKey key, bool enabled);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> rebuildAndNotify();

    FeatureList m_features;
    TrayManagerSetting &m_tray;
    QList<MenuBarItem> m_items;
    static inline MenuBarProvider *s_instance = nullptr;
};
