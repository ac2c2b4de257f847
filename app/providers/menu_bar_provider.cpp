/*
 * Keeps a list of menu-bar items in step with the features a callback hands out, and has the tray
 * object rebuild its menu. A sync merges the callback's list into the items and then awaits a
 * rebuild; changed() follows once the tray call has finished. The single-item lookup works on the
 * same list and can shrink it too.
 */
#include "providers/menu_bar_provider.h"

#include "core/detach.h"
#include "providers/tray_manager_setting.h"

Json MenuBarItem::toJson() const
{
    Json json = Json::object();
    json["action"] = feature_key::index(action);
    json["enabled"] = enabled;
    return json;
}

MenuBarProvider::MenuBarProvider(FeatureList features, TrayManagerSetting &tray, QObject *parent)
    : QObject(parent)
    , m_features(std::move(features))
    , m_tray(tray)
{
    s_instance = this;
}

MenuBarProvider::~MenuBarProvider()
{
    if (s_instance == this)
        s_instance = nullptr;
}

MenuBarProvider &MenuBarProvider::instance()
{
    Q_ASSERT_X(s_instance, "MenuBarProvider", "created by the root");
    return *s_instance;
}

QCoro::Task<> MenuBarProvider::rebuildAndNotify()
{
    co_await m_tray.setItem();
    Q_EMIT changed();
}

QCoro::Task<> MenuBarProvider::syncWithFeatureManager()
{
    // An unset callback counts as an empty list: the items stay as they are, yet the menu is still
    // rebuilt below.
    const QList<Feature> features = m_features ? m_features() : QList<Feature>();
    for (const Feature &feature : features) {
        const FeatureKey key = feature.key;
        const auto hasKey = [key](const MenuBarItem &item) {
            return item.action == key;
        };
        if (feature.isEnabled) {
            // New items go to the end, so enabling B when the list holds A and C gives A, C, B,
            // whatever the registry's order.
            if (std::none_of(m_items.cbegin(), m_items.cend(), hasKey))
                m_items.append(MenuBarItem{key, true});
        } else {
            if (m_items.removeIf(hasKey) > 0)
                core::detach(rebuildAndNotify()); // the provider lives until exit
        }
    }
    co_await rebuildAndNotify();
}

std::optional<MenuBarItem> MenuBarProvider::getMenuBarItem(FeatureKey key, bool enabled)
{
    const auto hasKey = [key](const MenuBarItem &item) {
        return item.action == key;
    };
    if (!enabled) {
        // This removal by itself neither rebuilds the menu nor emits changed().
        m_items.removeIf(hasKey);
        return std::nullopt;
    }
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(), hasKey);
    return it == m_items.cend() ? std::nullopt : std::optional<MenuBarItem>(*it);
}
