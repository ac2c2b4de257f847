#pragma once

#include "services/api_client.h"
#include "support/fake_service.h"
#include "support/recording_notifier.h"

#include <QCoreApplication>
#include <qcorotask.h>

// An address where nothing listens: port 1 is privileged and never handed out to a test's server,
// so a connection is refused there.
inline constexpr const char *kRefusingBaseUrl = "http://127.0.0.1:1/";

// A fake service and a service client pointed at it, with a recording notifier installed.
// The payload key of the environment serves both sides.
struct ServiceFixture
{
    static constexpr const char *kPayloadKey =
            "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

    ServiceFixture()
    {
        qputenv("TAVOLUNE_PAYLOAD_KEY", kPayloadKey);
        listening = service.listen();
        qputenv("TAVOLUNE_SERVICE_URL", service.baseUrl().toString().toUtf8());
        initialised = bool(QCoro::waitFor(client.init()));
    }
    ~ServiceFixture()
    {
        // Streams abort their replies from the event loop: let that run while the client lives.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        qunsetenv("TAVOLUNE_SERVICE_URL");
    }

    bool ready() const { return listening && initialised; }

    FakeService service;
    ApiClient client;
    RecordingNotifier notifier;
    bool listening = false;
    bool initialised = false;
};
