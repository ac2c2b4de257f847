#pragma once

#include "widgets/page_lifecycle_mixin.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <qcorotask.h>

#include <functional>
#include <optional>
#include <variant>

class QLabel;
class QStackedWidget;
class QVBoxLayout;
class SideNavigationItem;

// Entries of the settings window's side navigation; titles are translated when the list is made.
struct SettingItemBase
{
    QString title;
};

// A group heading.
struct SettingHeader : SettingItemBase
{};

// A row that opens a nested page; only the engine rows carry arguments ("settingType").
struct SettingItem : SettingItemBase
{
    QString icon; // Material icon name
    QString route;
    std::optional<QVariantMap> arguments;
};

using SettingEntry = std::variant<SettingHeader, SettingItem>;

// Builds the page of one nested route from the arguments it was opened with.
using NestedPageBuilder = std::function<QWidget *(const QVariant &arguments)>;

// One route of the settings window's own navigator.
struct NestedRoute
{
    QString name;
    NestedPageBuilder build; // empty while the page is not part of the application: empty page
};

// The pages the settings window shows, filled by the route table. An empty builder shows an
// empty page.
struct SettingsPages
{
    NestedPageBuilder hotKey;
    NestedPageBuilder menuBar;
    NestedPageBuilder featureManager;
    NestedPageBuilder zephora;
    NestedPageBuilder general;
    NestedPageBuilder language;
    NestedPageBuilder feedback;
    NestedPageBuilder about;
    // The engine management page for a "settingType" (0 translation, 1 polish, 2 recognition),
    // shown inside this window: it must run neither its own window set-up nor its own close
    // handling, which belong to this layout.
    std::function<QWidget *(int settingType)> translateSettings;
};

// What the layout needs from outside, wired by the route table.
struct SettingsLayoutHooks
{
    // The application's version ("1.2.0").
    std::function<QCoro::Task<QString>()> currentVersion;
    // Leaves "/settings" for the route below it.
    std::function<void()> goBack;
};

// The page of the application route "/settings": turns the one window into the settings window
// (1200 x 900, centred under the pointer, out of the taskbar, close button reported to this
// layout) with a side navigation on the left and one nested settings page on the right. The
// window is declared for the route, so that it is set up each time the route becomes the current
// one and the close button is this layout's only while it is shown. Closing the window goes back
// one route and hides the window. Owned by the route stack; UI thread only.
class SettingsLayout final : public QWidget, public PageLifecycleMixin
{
    Q_OBJECT

public:
    static constexpr QSize kWindowSize{1200, 900};
    static constexpr int kNavigationWidth = 220;
    static constexpr int kEntryCount = 14;

    SettingsLayout(SettingsPages pages, SettingsLayoutHooks hooks, QWidget *parent = nullptr);
    ~SettingsLayout() override;

    // The side navigation's entries, in display order, titles in the current language.
    static QList<SettingEntry> settingEntries();
    // Whether `item` shows as selected for this route and these arguments.
    static bool isItemSelected(const SettingItem &item, const QString &selectedRoute,
                               const std::optional<QVariantMap> &selectedArguments);
    // The engine page's "settingType" in route arguments; 0 when missing or not a map.
    static int settingTypeOf(const QVariant &arguments);
    // The nested routes in matching order; the last entry is the fallback for any other name.
    static QList<NestedRoute> nestedRoutes(const SettingsPages &pages);
    // The route of the table that shows `name`: itself when listed, else the fallback.
    static QString resolveNestedRoute(const QString &name);

    const QString &selectedRoute() const { return m_selectedRoute; }
    const std::optional<QVariantMap> &selectedArguments() const { return m_selectedArguments; }
    // The nested route shown and its page.
    const QString &shownRoute() const { return m_shownRoute; }
    QWidget *shownPage() const { return m_page; }
    QList<SideNavigationItem *> navigationItems() const { return m_items; }
    QLabel *versionLabel() const { return m_version; }

    // A row of the side navigation was chosen.
    void handleMenuItemSelected(const SettingItem &item);

    // The window's close button, while the settings window is shown.
    void onWindowClose();

protected:
    void onPageActivated() override;
    void onPageDeactivated() override;

private:
    QWidget *buildNavigation();
    void buildEntries();
    void renderSelection();
    // Replaces the nested page by a fresh one of `name`.
    void showNested(const QString &name, const QVariant &arguments);
    void readVersion();

    SettingsPages m_pages;
    SettingsLayoutHooks m_hooks;
    QString m_selectedRoute;
    std::optional<QVariantMap> m_selectedArguments;
    QString m_shownRoute;
    std::optional<QString> m_versionText;

    QVBoxLayout *m_entryColumn = nullptr;
    QList<SideNavigationItem *> m_items;
    QList<SettingItem> m_itemEntries;
    QStackedWidget *m_navigator = nullptr;
    QPointer<QWidget> m_page;
    QLabel *m_version = nullptr;
};
