#pragma once

#include "core/json.h"
#include "core/result.h"

#include <QString>
#include <qcorotask.h>

class ApiClient;

// The sign-in calls (text-message code, phone login, device login token) and the hand-over of
// the token to the service client. Lives as long as the client it is given. UI thread only.
class AuthService
{
public:
    explicit AuthService(ApiClient &client);

    QCoro::Task<Result<void>> sendSms(QString phone);
    // The login token; failures read "登录失败: " and the cause.
    QCoro::Task<Result<QString>> loginWithSms(QString phone, QString code);
    // The login token for the device-login payload (a payload cipher text).
    QCoro::Task<Result<QString>> requestTempToken(QString payload);
    void setToken(const QString &token);
    void clearToken();
    // The signed-in user's record as a JSON object.
    QCoro::Task<Result<Json>> getUserInfo();

private:
    QCoro::Task<Result<QString>> requestToken(QString path, Json body, const char *objectKey);

    ApiClient &m_client;
};
