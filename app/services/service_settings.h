#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QUrl>

// Where the service is and the key of its payload cipher. Both are build-time settings that the
// environment variables TAVOLUNE_SERVICE_URL and TAVOLUNE_PAYLOAD_KEY override (a local service
// for try-outs and tests). Neither value may ever reach a diagnostic line.
namespace service_settings {

// The service base URL. Plain http is accepted for loopback hosts only; anything else fails.
Result<QUrl> baseUrl();

// The payload key as configured: 64 hex characters when it is well formed.
QByteArray payloadKeyHex();

// Whether a base URL may be used: https with a host, or http to a loopback host.
bool isAcceptableBaseUrl(const QUrl &url);

} // namespace service_settings
