#pragma once

#include "models/check_update_response.h"

#include <QObject>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class ApiClient;

// State of the automatic update check: whether a check runs, whether the dialog it opened is
// shown, and the last answer, which navigation reads to refuse everything while an update is
// forced. One instance, made by the root and alive until exit; tests make their own. UI thread only.
class AppCommonProvider final : public QObject
{
    Q_OBJECT

public:
    // The automatic check runs this long after the menu-bar menu is built.
    static constexpr std::chrono::milliseconds kAutoCheckDelay = std::chrono::seconds(3);

    using UpdateCheck = std::function<QCoro::Task<std::optional<CheckUpdateResponse>>()>;

    // The version the user chose not to be reminded of again.
    struct IgnoredVersion
    {
        std::function<QCoro::Task<bool>(QString version)> shouldIgnore;
        std::function<QCoro::Task<>()> clear;

        // Over the preference store's "ignored_update_version".
        static IgnoredVersion preferenceStore();
    };

    // How the dialog reports back; each may be called at most once per dialog.
    struct DialogCallbacks
    {
        std::function<void()> onLater;
        std::function<void()> onUpdate;
        std::function<void()> onClosed; // in whatever way it closed
    };
    // Opens the modal update dialog ("update_dialog", {"forceUpdate": forced}); a click outside
    // closes it only when it is not forced.
    using DialogOpener =
            std::function<void(const CheckUpdateResponse &response, bool forced, DialogCallbacks)>;

    AppCommonProvider(UpdateCheck check, IgnoredVersion ignored = IgnoredVersion::preferenceStore(),
                      QObject *parent = nullptr);
    ~AppCommonProvider() override;

    // The checks of the application over the shared client.
    static UpdateCheck versionServiceCheck(ApiClient &client);
    static AppCommonProvider *instance(); // glue code only; null before the root made it

    bool isCheckingUpdate() const { return m_checking; }
    bool isUpdateDialogShowing() const { return m_dialogShowing; }
    const std::optional<CheckUpdateResponse> &updateResponse() const { return m_response; }
    // The last answer says that an update is available and forced: no navigation is allowed.
    bool forcedUpdatePending() const { return m_response && m_response->demandsForcedUpdate(); }

    void setDialogOpener(DialogOpener opener) { m_openDialog = std::move(opener); }

    QCoro::Task<> autoCheckUpdate();
    // Runs autoCheckUpdate once kAutoCheckDelay (scaled) has passed.
    void scheduleAutoCheck();

Q_SIGNALS:
    void changed();

private:
    void showUpdateDialog(const CheckUpdateResponse &response);
    void dialogDone(bool forced);

    UpdateCheck m_check;
    IgnoredVersion m_ignored;
    DialogOpener m_openDialog;
    std::optional<CheckUpdateResponse> m_response;
    bool m_checking = false;
    bool m_dialogShowing = false;
    static inline AppCommonProvider *s_instance = nullptr;
};
