#pragma once

#include "core/json.h"
#include "core/result.h"
#include "models/app_info.h"

#include <QString>
#include <qcorotask.h>

class ApiClient;

// The account's service calls. Each failure has been reported by the client (a toast unless
// stated otherwise, sign-out on HTTP 401) before it reaches the caller. Lives as long as its
// client. UI thread only.
class UserService
{
public:
    explicit UserService(ApiClient &client);

    // The decrypted user record; failures read "获取用户信息失败: " and the cause.
    QCoro::Task<Result<Json>> getUserInfo();
    // Quiet (no toast, no loading); failures read "获取应用信息失败: " and the cause.
    QCoro::Task<Result<AppInfo>> getAppInfo();
    QCoro::Task<Result<void>> sendEmailCode(QString email);
    QCoro::Task<Result<void>> bindEmail(QString email, QString code);
    QCoro::Task<Result<void>> sendRecoverAccountCode(QString email);
    QCoro::Task<Result<void>> recoverAccount(QString email, QString code);

private:
    QCoro::Task<Result<void>> postForNothing(QString path, Json body);

    ApiClient &m_client;
};
