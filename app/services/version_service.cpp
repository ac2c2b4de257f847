/*
 * Sends the installed version and the platform name to the update endpoint and turns the answer
 * into an optional response, with a default-constructed response standing in for a failed call or
 * an unreadable answer.
 */
#include "services/version_service.h"

#include "core/package_info.h"
#include "services/api_client.h"

VersionService::VersionService(ApiClient &client)
    : m_client(client)
{}

QCoro::Task<QString> VersionService::getCurrentVersion()
{
    co_return PackageInfo::current().version;
}

QCoro::Task<std::optional<CheckUpdateResponse>> VersionService::checkUpdate()
{
    auto reading = getCurrentVersion();
    const QString version = co_await std::move(reading);
    Json body{{"currentVersion", version.toStdString()},
              {"platform", QString(kPlatform).toStdString()}};
    auto call = m_client.post(QString(kCheckUpdatePath), std::move(body));
    const Result<Json> data = co_await std::move(call);
    if (!data)
        co_return CheckUpdateResponse{};
    // Tested before parsing, so that a null answer stays an empty optional and is not mixed up
    // with the default response that failures give.
    if (data->is_null())
        co_return std::nullopt;
    Result<CheckUpdateResponse> response = CheckUpdateResponse::fromJson(*data);
    if (!response)
        co_return CheckUpdateResponse{};
    co_return std::move(response).value();
}
