#pragma once

#include "models/check_update_response.h"
#include "providers/app_common_provider.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <qcorotask.h>

#include <chrono>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

// The new-version dialog: the new version and its notes, the installed version, "update now"
// (opens the download address) and, unless the update is forced, "update later" with a box that
// stops reminders for this version. While it is shown, a barrier dims the window beneath and takes
// every click and key meant for the application's other windows: a click there closes a normal
// dialog and does nothing to a forced one. A forced dialog cannot be closed: Escape is refused
// with a notification at its top. UI thread only.
class UpdateDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 480;
    static constexpr int kMaximumHeight = 600;
    static constexpr std::chrono::milliseconds kForcedNotice{2000};

    // Opens an address outside; true when it was handed on. Tests replace it.
    using UrlOpener = std::function<bool(const QUrl &url)>;

    UpdateDialog(CheckUpdateResponse response, std::function<void()> onLater = {},
                 std::function<void()> onUpdate = {}, QWidget *parent = nullptr);
    ~UpdateDialog() override;

    bool isForced() const { return m_response.isForced(); }
    QPushButton *laterButton() const { return m_later; }
    QPushButton *nowButton() const { return m_now; }
    QCheckBox *ignoreBox() const { return m_ignore; }

    using QDialog::show;
    // Opens a dialog without callbacks over `parent` and returns once it is closed.
    static QCoro::Task<> show(CheckUpdateResponse response, QWidget *parent = nullptr);
    // The opener of the automatic update check: a dialog over the active window.
    static AppCommonProvider::DialogOpener opener();

    // The ignored version in the preference store; failures are printed, never passed on.
    static QCoro::Task<> ignoreVersion(QString version);
    static QCoro::Task<bool> shouldIgnoreVersion(QString version);
    static QCoro::Task<> clearIgnoredVersion();

    // Only http and https addresses are opened.
    static bool isOpenableDownload(const QUrl &url);
    static void setUrlOpenerForTesting(UrlOpener opener);

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    // A refused close of a forced dialog.
    void closeRefused();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void raiseBarrier();
    void lowerBarrier();
    // Whether input for `target` lies outside the dialog, on the barrier.
    bool isBehindBarrier(QObject *target) const;

    QCoro::Task<> handleLater();
    void handleNow();
    void openDownloadUrl();

    CheckUpdateResponse m_response;
    std::function<void()> m_onLater;
    std::function<void()> m_onUpdate;
    QPushButton *m_later = nullptr;
    QPushButton *m_now = nullptr;
    QCheckBox *m_ignore = nullptr;
    QPointer<QWidget> m_dimmer;
    bool m_barrierUp = false;
};
