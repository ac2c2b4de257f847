/*
 * Requests login codes and tokens through the shared ApiClient and sets or clears the token it
 * sends. Both token requests go through requestToken, which accepts two answer shapes. A token
 * obtained here is just returned; the caller must pass it to setToken before later requests carry
 * it.
 */
#include "services/auth_service.h"

#include "services/api_client.h"
#include "services/service_endpoints.h"
#include "services/user_service.h"

using namespace Qt::StringLiterals;

AuthService::AuthService(ApiClient &client)
    : m_client(client)
{}

QCoro::Task<Result<void>> AuthService::sendSms(QString phone)
{
    Json body{{"phone", phone.toStdString()}};
    auto call = m_client.post(endpoints::kSendSms, std::move(body));
    const Result<Json> answer = co_await std::move(call);
    // The data of a success is dropped. An error is passed on without the login prefix that
    // requestToken adds.
    if (!answer)
        co_return answer.error();
    co_return Result<void>();
}

QCoro::Task<Result<QString>> AuthService::loginWithSms(QString phone, QString code)
{
    Json body{{"phone", phone.toStdString()}, {"code", code.toStdString()}};
    auto call = requestToken(endpoints::kLogin, std::move(body), "data");
    co_return co_await std::move(call);
}

QCoro::Task<Result<QString>> AuthService::requestTempToken(QString payload)
{
    Json body{{"keys", payload.toStdString()}};
    auto call = requestToken(endpoints::kTempToken, std::move(body), "token");
    co_return co_await std::move(call);
}

// post() has already removed the envelope, so objectKey names a field inside its data. With
// "token", both "abc" and {"token":"abc"} yield "abc".
QCoro::Task<Result<QString>> AuthService::requestToken(QString path, Json body,
                                                       const char *objectKey)
{
    auto call = m_client.post(path, std::move(body));
    const Result<Json> data = co_await std::move(call);
    Error error;
    if (!data) {
        error = data.error();
    } else if (data->is_string()) {
        co_return json::toQString(*data);
    } else if (data->is_object() && data->contains(objectKey) && (*data)[objectKey].is_string()) {
        co_return json::toQString((*data)[objectKey]);
    } else {
        // The call itself succeeded here, so post() has shown no toast for this error.
        error = fail(ErrorKind::Parse, u"登录响应格式错误"_s);
    }
    error.message = u"登录失败: "_s + error.message;
    co_return error;
}

void AuthService::setToken(const QString &token)
{
    m_client.setToken(token);
}

void AuthService::clearToken()
{
    m_client.setToken(std::nullopt);
}

QCoro::Task<Result<Json>> AuthService::getUserInfo()
{
    // Lives in the coroutine frame and so outlasts the call awaited on it.
    UserService users(m_client);
    auto call = users.getUserInfo();
    co_return co_await std::move(call);
}
