#pragma once

#include "host_api/tray_icon.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

// The tray icon on QSystemTrayIcon with a QMenu. The primary click toggles the window (the
// listeners' toggle click); the secondary click opens the menu. Light or dark follows the
// application palette. Main thread only; lives until exit.
class QtTrayIcon final : public QObject, public TrayIcon
{
    Q_OBJECT

public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    void destroy() override;
    void setIcon(const QString &path) override;
    void setContextMenu(QList<TrayMenuItem> items) override;
    bool isDarkAppearance() const override;
    void setAppearanceChangedCallback(std::function<void()> callback) override;

    // For tests: the icon and the menu it shows.
    QSystemTrayIcon &systemTrayIcon() { return m_icon; }
    QMenu *contextMenu() const { return m_menu; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu(QList<TrayMenuItem> items);

    QSystemTrayIcon m_icon;
    QPointer<QMenu> m_menu;
    // Rows that came while the menu was open; they replace it once it closes.
    std::optional<QList<TrayMenuItem>> m_pendingItems;
    std::function<void()> m_appearanceChanged;
    bool m_dark = false;
    bool m_hidePending = false;
    // The icon waits for its first menu to dock: docked without one, a right click on it would
    // show nothing.
    bool m_showWithMenu = false;
};
