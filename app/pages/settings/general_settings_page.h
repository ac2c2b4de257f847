#pragma once

#include "core/result.h"
#include "utils/cache_size.h"

#include <QPointer>
#include <QWidget>
#include <qcorotask.h>

#include <functional>

class BinaryMessenger;
class QLabel;
class QPushButton;
class QToolButton;
class SettingDb;
class UnifiedButton;
class UnifiedDialog;
class UnifiedPageTitle;
class UnifiedProgressRing;
class UnifiedSectionTitle;
class UnifiedSettingsItem;
class UnifiedSwitch;

// What the general page reaches outside its holders, wired by the route table.
struct GeneralSettingsHooks
{
    // The folders measured and cleared.
    utils::CacheFolders folders = utils::CacheFolders::ofApplication();
    // The host channel messenger, for launch at login; without it reading and switching fail.
    BinaryMessenger *messenger = nullptr;
    // Starts a new instance of the application and ends this one.
    std::function<QCoro::Task<Result<void>>()> restartApp;
};

// The settings page "/settings/general": the size of the application's own cache and its
// clearing, launch at login through the host, and the full reset followed by a restart. Measures
// and reads launch at login again each time it is made. Owned by the settings window; UI thread
// only; its work continues only while it exists, except the full reset and its restart, which
// run to their end once confirmed.
class GeneralSettingsPage final : public QWidget
{
    Q_OBJECT

public:
    // The wait between the reset's toast and the restart.
    static constexpr std::chrono::milliseconds kRestartDelay{300};

    GeneralSettingsPage(SettingDb &settings, GeneralSettingsHooks hooks, QWidget *parent = nullptr);
    ~GeneralSettingsPage() override;

    bool isBusy() const { return m_busy; }
    qint64 cacheSize() const { return m_cacheSize; }
    bool isCalculatingCache() const { return m_calculatingCache; }
    bool autoLaunchEnabled() const { return m_autoLaunchEnabled; }
    bool isAutoLaunchLoading() const { return m_autoLaunchLoading; }

    // Starts a size computation; nothing while one runs.
    void calculateCacheSize();
    // The confirmation dialogs of clearing and of the full reset (open while shown).
    void showClearCacheDialog();
    void showResetSettingsDialog();
    UnifiedDialog *openDialog() const;
    // The switch asked for `requested`.
    void changeAutoLaunch(bool requested);

    QLabel *sizeLabel() const { return m_sizeLabel; }
    QToolButton *refreshButton() const { return m_refresh; }
    UnifiedButton *clearButton() const { return m_clearButton; }
    UnifiedSwitch *autoLaunchSwitch() const { return m_autoLaunch; }
    QPushButton *resetButton() const { return m_resetButton; }
    QWidget *busyLayer() const { return m_busyLayer; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void retranslate();
    void render();
    void readAutoLaunch();
    void clearCache();
    void resetAllSettings();
    void setBusy(bool busy);
    // A dialog with `cancel` and a confirming action that runs `confirmed` once it is closed.
    void showConfirmDialog(const QString &titleKey, const QString &messageKey,
                           const QString &confirmKey, const char *confirmVariant,
                           void (GeneralSettingsPage::*confirmed)());

    SettingDb &m_settings;
    GeneralSettingsHooks m_hooks;
    bool m_busy = false;
    qint64 m_cacheSize = 0;
    bool m_calculatingCache = false;
    bool m_autoLaunchEnabled = false;
    bool m_autoLaunchLoading = false;

    UnifiedPageTitle *m_title = nullptr;
    UnifiedSectionTitle *m_storageSection = nullptr;
    UnifiedSettingsItem *m_cacheItem = nullptr;
    QLabel *m_sizeCaption = nullptr;
    QLabel *m_sizeLabel = nullptr;
    UnifiedProgressRing *m_sizeSpinner = nullptr;
    QToolButton *m_refresh = nullptr;
    UnifiedButton *m_clearButton = nullptr;
    QLabel *m_clearNotice = nullptr;
    UnifiedSectionTitle *m_systemSection = nullptr;
    UnifiedSettingsItem *m_autoLaunchItem = nullptr;
    UnifiedSwitch *m_autoLaunch = nullptr;
    UnifiedSectionTitle *m_advancedSection = nullptr;
    UnifiedSettingsItem *m_resetItem = nullptr;
    QPushButton *m_resetButton = nullptr;
    QLabel *m_resetWarning = nullptr;
    QWidget *m_busyLayer = nullptr;
    QPointer<UnifiedDialog> m_dialog;
    // A full reset runs on after its page has gone; a page made meanwhile starts no second one.
    static inline bool s_resetRunning = false;
};
