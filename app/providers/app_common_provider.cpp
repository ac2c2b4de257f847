#include "providers/app_common_provider.h"

#include "core/clock.h"
#include "core/detach.h"
#include "db/preference_store.h"
#include "services/version_service.h"

#include <QDebug>
#include <QTimer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<bool> shouldIgnoreStoredVersion(QString version)
{
    const std::optional<QString> stored =
            PreferenceStore().string(PreferenceStore::kIgnoredUpdateVersion);
    co_return stored &&*stored == version;
}

QCoro::Task<> clearStoredVersion()
{
    PreferenceStore store;
    store.remove(PreferenceStore::kIgnoredUpdateVersion);
    if (!store.sync())
        qDebug().noquote() << u"Failed to clear ignored version: "_s + PreferenceStore::filePath()
                        + u" cannot be written"_s;
    co_return;
}

QCoro::Task<std::optional<CheckUpdateResponse>> checkWithVersionService(ApiClient &client)
{
    VersionService service(client);
    auto checking = service.checkUpdate();
    co_return co_await std::move(checking);
}

} // namespace

AppCommonProvider::IgnoredVersion AppCommonProvider::IgnoredVersion::preferenceStore()
{
    return {&shouldIgnoreStoredVersion, &clearStoredVersion};
}

AppCommonProvider::AppCommonProvider(UpdateCheck check, IgnoredVersion ignored, QObject *parent)
    : QObject(parent)
    , m_check(std::move(check))
    , m_ignored(std::move(ignored))
{
    s_instance = this;
}

AppCommonProvider::~AppCommonProvider()
{
    if (s_instance == this)
        s_instance = nullptr;
}

AppCommonProvider::UpdateCheck AppCommonProvider::versionServiceCheck(ApiClient &client)
{
    return [&client] {
        return checkWithVersionService(client);
    };
}

AppCommonProvider *AppCommonProvider::instance()
{
    return s_instance;
}

void AppCommonProvider::scheduleAutoCheck()
{
    // This object lives until exit; the check is not awaited by anyone.
    QTimer::singleShot(intervals::scaled(kAutoCheckDelay), this,
                       [this] { core::detach(autoCheckUpdate()); });
}

QCoro::Task<> AppCommonProvider::autoCheckUpdate()
{
    if (m_checking || m_dialogShowing)
        co_return;
    m_checking = true;
    Q_EMIT changed();

    // `this` outlives the awaits: the holder lives until exit. Nothing thrown below may end the
    // check without clearing its flag.
    try {
        auto checking = m_check();
        std::optional<CheckUpdateResponse> answer = co_await std::move(checking);
        m_response = std::move(answer);
        if (m_response && m_response->hasUpdate && m_response->version) {
            auto asking = m_ignored.shouldIgnore(*m_response->version);
            const bool ignored = co_await std::move(asking);
            if (!ignored || m_response->isForced())
                showUpdateDialog(*m_response);
        }
    } catch (...) {
        // Silent by design: a failed check looks like no update.
    }
    m_checking = false;
    Q_EMIT changed();
}

void AppCommonProvider::showUpdateDialog(const CheckUpdateResponse &response)
{
    if (m_dialogShowing || !m_openDialog)
        return; // no dialog can be shown, so none is counted as showing
    m_dialogShowing = true;
    Q_EMIT changed();

    const bool forced = response.isForced();
    DialogCallbacks callbacks;
    callbacks.onLater = [this, forced] {
        dialogDone(forced);
    };
    callbacks.onUpdate = [this, forced] {
        dialogDone(forced);
        core::detach(m_ignored.clear());
    };
    callbacks.onClosed = [this, forced] {
        dialogDone(forced);
    };
    m_openDialog(response, forced, std::move(callbacks));
}

void AppCommonProvider::dialogDone(bool forced)
{
    // A forced update keeps the dialog counted as shown until exit: no later check runs.
    if (forced || !m_dialogShowing)
        return;
    m_dialogShowing = false;
    Q_EMIT changed();
}
