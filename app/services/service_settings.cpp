#include "services/service_settings.h"

#include <QHostAddress>

using namespace Qt::StringLiterals;

namespace service_settings {

Result<QUrl> baseUrl()
{
    const QByteArray configured = qEnvironmentVariableIsEmpty("TAVOLUNE_SERVICE_URL")
            ? QByteArrayLiteral(TAVOLUNE_DEFAULT_SERVICE_URL)
            : qgetenv("TAVOLUNE_SERVICE_URL");
    const QUrl url(QString::fromUtf8(configured), QUrl::StrictMode);
    if (!isAcceptableBaseUrl(url))
        return fail(ErrorKind::Failed, u"服务地址无效：只接受 https 地址或回环地址上的 http"_s);
    return url;
}

QByteArray payloadKeyHex()
{
    if (!qEnvironmentVariableIsEmpty("TAVOLUNE_PAYLOAD_KEY"))
        return qgetenv("TAVOLUNE_PAYLOAD_KEY").trimmed();
    return QByteArrayLiteral(TAVOLUNE_DEFAULT_PAYLOAD_KEY);
}

bool isAcceptableBaseUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == u"https"_s)
        return true;
    if (url.scheme() != u"http"_s)
        return false;
    // Plain http would expose the token and the device header; only this machine may see them.
    if (url.host() == u"localhost"_s)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace service_settings
