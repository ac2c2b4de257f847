#include "utils/launch_at_startup.h"

#include "db/setting_db.h"
#include "host_api/method_channel.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

const QString kChannel = u"launch_at_startup"_s;

Error channelError(const MethodResult &result)
{
    if (result.isNotImplemented())
        return fail(ErrorKind::Failed,
                    u"MissingPluginException(No implementation found on channel "_s + kChannel
                            + u")"_s);
    return fail(ErrorKind::Failed,
                u"PlatformException(%1, %2)"_s.arg(result.errorCode(), result.errorMessage()));
}

} // namespace

LaunchAtStartup::LaunchAtStartup(BinaryMessenger &messenger)
    : m_messenger(messenger)
{}

QCoro::Task<Result<bool>> LaunchAtStartup::isEnabled()
{
    const MethodResult answer = co_await MethodChannel(m_messenger, kChannel)
                                        .invokeMethod(u"launchAtStartupIsEnabled"_s);
    if (!answer.isSuccess())
        co_return channelError(answer);
    if (answer.value().typeId() != QMetaType::Bool)
        co_return fail(ErrorKind::Failed, u"launchAtStartupIsEnabled gave no answer"_s);
    co_return answer.value().toBool();
}

QCoro::Task<Result<void>> LaunchAtStartup::enable()
{
    return setEnabled(true);
}

QCoro::Task<Result<void>> LaunchAtStartup::disable()
{
    return setEnabled(false);
}

QCoro::Task<Result<void>> LaunchAtStartup::setEnabled(bool enabled)
{
    const Result<bool> current = co_await isEnabled();
    if (!current)
        co_return current.error();
    if (*current == enabled)
        co_return Result<void>();
    QVariantMap arguments;
    arguments.insert(u"setEnabledValue"_s, enabled);
    const MethodResult answer = co_await MethodChannel(m_messenger, kChannel)
                                        .invokeMethod(u"launchAtStartupSetEnabled"_s, arguments);
    if (!answer.isSuccess())
        co_return channelError(answer);
    co_return Result<void>();
}

namespace utils {

QCoro::Task<> initAutoLaunch(SettingDb &settings, BinaryMessenger &messenger)
{
    const std::optional<bool> stored = co_await settings.getAutoLaunchEnabled();
    const bool enabled = stored.value_or(true);
    LaunchAtStartup launch(messenger);
    Result<void> applied;
    if (enabled)
        applied = co_await launch.enable();
    else
        applied = co_await launch.disable();
    if (!applied)
        qDebug().noquote() << u"初始化开机自启动状态失败: "_s + applied.error().message;
}

} // namespace utils
