#pragma once

#include "models/engine.h"

#include <QList>
#include <qcorotask.h>

class ApiClient;

// The service's built-in engines, with their credentials decrypted on arrival. One instance over
// the one service client, alive until exit. UI thread only; credentials are never printed.
class EngineService
{
public:
    explicit EngineService(ApiClient &client);

    // The engines in the service's order; an empty list after any failure (one bad engine
    // empties the whole list).
    QCoro::Task<QList<Engine>> getEngines();

private:
    ApiClient &m_client;
};
