#pragma once

#include "core/result.h"
#include "models/user_info.h"
#include "services/auth_service.h"
#include "services/user_service.h"

#include <QObject>
#include <QString>
#include <qcorotask.h>

#include <optional>

class ApiClient;
class EnginesProvider;
class SettingDb;

// The account state: who is signed in, whether a sign-in runs, the login token and the user's
// record. Signs in with the device identity at every start, or with a phone code; signs out on
// request and whenever the service client reports HTTP 401. Every change emits changed().
// One instance for the process, made by start-up and alive until exit; tests build their own on
// their own client and store. UI thread only.
class UserInfoProvider final : public QObject
{
    Q_OBJECT

public:
    UserInfoProvider(ApiClient &client, SettingDb &settings, QObject *parent = nullptr);
    ~UserInfoProvider() override;

    static UserInfoProvider &instance(); // glue code only

    bool isLoggedIn() const { return m_loggedIn; }
    bool isLoggingIn() const { return m_loggingIn; }
    const std::optional<QString> &token() const { return m_token; }
    const std::optional<UserInfo> &userInfo() const { return m_userInfo; }

    // The engine list to reload after each sign-in and record refresh (it lives until exit).
    void setEnginesProvider(EnginesProvider *engines) { m_engines = engines; }

    // Starts the automatic sign-in without waiting for it.
    void init();
    // Signs in with the device identity; never fails towards its caller.
    QCoro::Task<> autoLogin();
    // Signs in with a phone number and its text-message code; failures reach the caller.
    QCoro::Task<Result<void>> login(QString phone, QString code);
    // Reloads the user's record; does nothing while signed out.
    QCoro::Task<Result<void>> refreshUserInfo();
    // Signs out and deletes the stored record and token.
    QCoro::Task<> logout();
    // Recovers the account bound to an e-mail address, then signs in again.
    QCoro::Task<Result<void>> recoverAccount(QString email, QString code);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<Result<void>> signIn();
    // Holds the new token, hands it to the client, loads the record, then stores the token.
    QCoro::Task<Result<void>> adoptToken(QString token);

    ApiClient &m_client;
    SettingDb &m_settings;
    AuthService m_auth;
    UserService m_users;
    std::optional<QString> m_token;
    std::optional<UserInfo> m_userInfo;
    bool m_loggedIn = false;
    quint64 m_session = 0; // counts sign-ins and sign-outs, so a late answer can tell it is stale
    bool m_loggingIn = false;
    EnginesProvider *m_engines = nullptr;
    static inline UserInfoProvider *s_instance = nullptr;
};
