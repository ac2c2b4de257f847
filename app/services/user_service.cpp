/*
 * Wraps the account endpoints as coroutines over the shared client. The two reads unpack the
 * answer and put their own prefix before the message of any error, while the email and recovery
 * calls build a small JSON body and pass it to postForNothing, which keeps only success or
 * failure. Nothing is cached between calls.
 */
#include "services/user_service.h"

#include "services/api_client.h"
#include "services/encryption_service.h"
#include "services/service_endpoints.h"

using namespace Qt::StringLiterals;

UserService::UserService(ApiClient &client)
    : m_client(client)
{}

QCoro::Task<Result<Json>> UserService::getUserInfo()
{
    auto call = m_client.post(endpoints::kUserInfo);
    const Result<Json> data = co_await std::move(call);
    // Starts as the format error, so an answer that is no object, lacks "data" or holds a
    // non-string there falls through with it. For example, {"data": null} ends as "获取用户信息失败:
    // 用户信息响应格式错误".
    Result<Json> record = fail(ErrorKind::Parse, u"用户信息响应格式错误"_s);
    if (!data) {
        record = data.error();
    } else if (data->is_object() && data->contains("data") && (*data)["data"].is_string()) {
        record = EncryptionService::decryptUserInfo(json::toQString((*data)["data"]));
        // Decryption can succeed and still yield an array or a plain value; turning that into an
        // error lets callers count on an object.
        if (record && !record->is_object())
            record = fail(ErrorKind::Parse, u"用户信息响应格式错误"_s);
    }
    if (record)
        co_return record;
    // Only the message changes, so the error keeps its kind for callers that branch on it.
    Error error = record.error();
    error.message = u"获取用户信息失败: "_s + error.message;
    co_return error;
}

QCoro::Task<Result<AppInfo>> UserService::getAppInfo()
{
    ApiClient::PostOptions quiet;
    quiet.showToast = false;
    auto call = m_client.post(endpoints::kAppInfo, nullptr, quiet);
    const Result<Json> data = co_await std::move(call);
    // A failed call and an unreadable answer end in the same Result, so both get the prefix below.
    Result<AppInfo> info = data ? AppInfo::fromJson(*data) : Result<AppInfo>(data.error());
    if (info)
        co_return info;
    Error error = info.error();
    error.message = u"获取应用信息失败: "_s + error.message;
    co_return error;
}

// Parameters are taken by value because the coroutine may still be suspended after the caller's
// own strings are gone.
QCoro::Task<Result<void>> UserService::sendEmailCode(QString email)
{
    Json body{{"email", email.toStdString()}};
    auto call = postForNothing(endpoints::kSendEmailCode, std::move(body));
    co_return co_await std::move(call);
}

QCoro::Task<Result<void>> UserService::bindEmail(QString email, QString code)
{
    Json body{{"email", email.toStdString()}, {"code", code.toStdString()}};
    auto call = postForNothing(endpoints::kBindEmail, std::move(body));
    co_return co_await std::move(call);
}

QCoro::Task<Result<void>> UserService::sendRecoverAccountCode(QString email)
{
    Json body{{"email", email.toStdString()}};
    auto call = postForNothing(endpoints::kSendRecoverAccountCode, std::move(body));
    co_return co_await std::move(call);
}

QCoro::Task<Result<void>> UserService::recoverAccount(QString email, QString code)
{
    Json body{{"email", email.toStdString()}, {"code", code.toStdString()}};
    auto call = postForNothing(endpoints::kRecoverAccount, std::move(body));
    co_return co_await std::move(call);
}

// The answer's content is dropped unread: whatever JSON a successful call returns counts as
// success, and a failure passes on unchanged, without a prefix.
QCoro::Task<Result<void>> UserService::postForNothing(QString path, Json body)
{
    auto call = m_client.post(path, std::move(body));
    const Result<Json> answer = co_await std::move(call);
    if (!answer)
        co_return answer.error();
    co_return Result<void>();
}
