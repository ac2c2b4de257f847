#include "providers/user_info_provider.h"

#include "core/detach.h"
#include "db/setting_db.h"
#include "i18n/translation_lookup.h"
#include "providers/engines_provider.h"
#include "services/api_client.h"
#include "services/device_service.h"
#include "services/encryption_service.h"

#include <QDebug>

using namespace Qt::StringLiterals;

UserInfoProvider::UserInfoProvider(ApiClient &client, SettingDb &settings, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_settings(settings)
    , m_auth(client)
    , m_users(client)
{
    s_instance = this;
    // Both live until exit in the application; tests keep them for the provider's lifetime.
    connect(&m_client, &ApiClient::unauthorized, this, [this] { core::detach(logout()); });
    connect(&m_client, &ApiClient::tokenRefreshed, this,
            [this](const QString &token) { core::detach(m_settings.saveToken(token)); });
}

UserInfoProvider::~UserInfoProvider()
{
    if (s_instance == this)
        s_instance = nullptr;
}

UserInfoProvider &UserInfoProvider::instance()
{
    Q_ASSERT_X(s_instance, "UserInfoProvider", "created by start-up");
    return *s_instance;
}

void UserInfoProvider::init()
{
    core::detach(autoLogin()); // this object lives until exit
}

QCoro::Task<> UserInfoProvider::autoLogin()
{
    m_loggingIn = true;
    Q_EMIT changed();
    auto signingIn = signIn();
    const Result<void> signedIn = co_await std::move(signingIn);
    if (!signedIn)
        qDebug().noquote() << u"自动登录失败: "_s + signedIn.error().message;
    m_loggingIn = false;
    Q_EMIT changed();
}

QCoro::Task<Result<void>> UserInfoProvider::signIn()
{
    const Json device{{"deviceId", DeviceService::getDeviceId().toStdString()}};
    const Result<QString> payload = EncryptionService::encryptUserInfo(device);
    if (!payload)
        co_return payload.error(); // nothing was sent: stay signed out quietly

    auto requesting = m_auth.requestTempToken(*payload);
    const Result<QString> token = co_await std::move(requesting);
    if (!token) {
        core::detach(logout());
        co_return token.error();
    }
    const quint64 adoptedSession = m_session + 1; // adoptToken begins a new session
    auto adopting = adoptToken(*token);
    const Result<void> adopted = co_await std::move(adopting);
    // A sign-in overtaken by a sign-out or a newer sign-in leaves that one's state alone.
    if (!adopted && m_session == adoptedSession)
        core::detach(logout());
    co_return adopted;
}

QCoro::Task<Result<void>> UserInfoProvider::login(QString phone, QString code)
{
    auto requesting = m_auth.loginWithSms(phone, code);
    const Result<QString> token = co_await std::move(requesting);
    if (!token)
        co_return token.error();
    auto adopting = adoptToken(*token);
    co_return co_await std::move(adopting);
}

QCoro::Task<Result<void>> UserInfoProvider::adoptToken(QString token)
{
    ++m_session;
    m_token = token;
    m_auth.setToken(token);
    m_loggedIn = true;
    if (m_engines)
        core::detach(m_engines->fetchEngines()); // the engine holder lives until exit

    // A failed refresh stops here: the token stays in memory and is not stored.
    auto refreshing = refreshUserInfo();
    const Result<void> refreshed = co_await std::move(refreshing);
    if (!refreshed)
        co_return refreshed;
    auto saving = m_settings.saveToken(token);
    co_await std::move(saving);
    Q_EMIT changed();
    co_return Result<void>();
}

QCoro::Task<Result<void>> UserInfoProvider::refreshUserInfo()
{
    if (!m_loggedIn || !m_token)
        co_return Result<void>();

    const quint64 session = m_session;
    auto fetching = m_auth.getUserInfo();
    const Result<Json> record = co_await std::move(fetching);
    // Signed out (a 401 elsewhere) or signed in anew meanwhile: the answer is for a session gone.
    if (session != m_session || !m_loggedIn)
        co_return fail(ErrorKind::Canceled, u"the session ended while the user record loaded"_s);
    Result<UserInfo> info = record ? UserInfo::fromJson(*record) : Result<UserInfo>(record.error());
    if (!info) {
        qDebug().noquote() << localizedText(u"refresh_user_info_failed"_s) + u": "_s
                        + info.error().message;
        co_return info.error();
    }
    m_userInfo = *info;
    if (m_engines)
        core::detach(m_engines->fetchEngines()); // the engine holder lives until exit
    auto saving = m_settings.saveUserInfo(*info);
    co_await std::move(saving);
    Q_EMIT changed();
    co_return Result<void>();
}

QCoro::Task<> UserInfoProvider::logout()
{
    ++m_session;
    m_userInfo.reset();
    m_token.reset();
    m_loggedIn = false;
    m_auth.clearToken();
    // The store reports its own failures and never fails towards us.
    auto clearingRecord = m_settings.clearUserInfo();
    co_await std::move(clearingRecord);
    auto clearingToken = m_settings.clearToken();
    co_await std::move(clearingToken);
    Q_EMIT changed();
}

QCoro::Task<Result<void>> UserInfoProvider::recoverAccount(QString email, QString code)
{
    auto recovering = m_users.recoverAccount(email, code);
    const Result<void> recovered = co_await std::move(recovering);
    if (!recovered)
        co_return recovered;
    auto signingIn = autoLogin();
    co_await std::move(signingIn);
    co_return Result<void>();
}
