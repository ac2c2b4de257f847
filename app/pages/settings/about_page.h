#pragma once

#include "models/check_update_response.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <qcorotask.h>

#include <functional>
#include <optional>

class ApiClient;
class Clock;
class QBoxLayout;
class QLabel;
class QPushButton;
class SettingProvider;

// What the about page reads and starts; forApplication wires the application's own.
struct AboutPageHooks
{
    std::function<QCoro::Task<QString>()> currentVersion;
    std::function<QCoro::Task<std::optional<CheckUpdateResponse>>()> checkUpdate;
    // Shows the update dialog and returns once it is closed.
    std::function<QCoro::Task<>(CheckUpdateResponse)> showUpdateDialog;
    // Flips file logging; gives whether it is now on.
    std::function<QCoro::Task<bool>()> toggleLogToFile;
    std::function<QCoro::Task<std::optional<QString>>()> logFilePath;
    std::function<QCoro::Task<std::optional<QString>>()> logDirectoryPath;
    // The website of the application information; empty while none is known.
    std::function<QString()> websiteUrl;
    // Opens an address outside; true when it was handed on.
    std::function<bool(const QUrl &)> openUrl;
    QString supportEmail;

    // Over the settings holder, the shared client and the build's support mailbox.
    static AboutPageHooks forApplication(SettingProvider &settings, ApiClient &client);
};

// "/settings/about": logo, title, version, the update check, quick links and a preview card.
// Twenty taps on the logo within 30 whole seconds of the first flip file logging. UI thread only.
class AboutPage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kNarrowMaxWidth = 800; // up to this width the column layout
    // The least width the wide layout keeps for its two columns and the gap between them.
    static constexpr int kWideMinimumContent = 560;
    static constexpr int kTapsToToggle = 20;
    static constexpr qint64 kSeriesSeconds = 30;
    static constexpr int kMessageMs = 2000;
    static constexpr int kLogMessageMs = 5000;

    AboutPage(AboutPageHooks hooks, const Clock &clock, QWidget *parent = nullptr);
    ~AboutPage() override;

    bool isWideLayout() const { return m_wide; }
    bool isChecking() const { return m_checking; }
    int tapCount() const { return m_tapCount; }
    QPushButton *logoTile() const { return m_logo; }
    QPushButton *updateButton() const { return m_update; }
    QLabel *versionLabel() const { return m_version; }
    QLabel *messageBar() const { return m_message; }
    QList<QPushButton *> linkChips() const { return m_links; }

    // Only http and https for the web links, only mailto for the contact link.
    static bool isOpenable(const QUrl &url, bool mail);

    void handleLogoClick();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildMainContent();
    QWidget *buildAppPreview();
    void applyLayout();
    QCoro::Task<> loadCurrentVersion();
    QCoro::Task<> checkForUpdates();
    QCoro::Task<> toggleLogSwitch();
    void openUrl(const QString &address, bool mail);
    void showMessage(const QString &text, int ms);

    AboutPageHooks m_hooks;
    const Clock &m_clock;
    bool m_checking = false;
    bool m_wide = false;
    int m_tapCount = 0;
    std::optional<QDateTime> m_firstTap;
    QBoxLayout *m_row = nullptr;
    QWidget *m_content = nullptr;
    QPushButton *m_logo = nullptr;
    QPushButton *m_update = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_message = nullptr;
    QList<QPushButton *> m_links;
    QTimer m_messageTimer;
    QPointer<QWidget> m_watchedWindow;
};
