#include "services/engine_service.h"

#include "services/api_client.h"
#include "services/encryption_service.h"
#include "services/service_endpoints.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

// Replaces a credential that holds a text by its decryption; none and "" stay as they are.
Result<void> decryptCredential(std::optional<QString> &field)
{
    if (!field || field->isEmpty())
        return {};
    const Result<Json> plain = EncryptionService::decryptUserInfo(*field);
    if (!plain)
        return plain.error();
    if (plain->is_null()) {
        field.reset();
        return {};
    }
    if (!plain->is_string())
        return fail(ErrorKind::Parse, u"decrypted credential is not a text"_s);
    field = json::toQString(*plain);
    return {};
}

Result<QList<Engine>> enginesFrom(const Json &data)
{
    QList<Engine> engines;
    if (!data.is_array())
        return engines;
    for (const Json &element : data) {
        Result<Engine> engine = Engine::fromJson(element);
        if (!engine)
            return engine.error();
        for (std::optional<QString> Engine::*field :
             {&Engine::appId, &Engine::secretKey, &Engine::apiKey}) {
            const Result<void> decrypted = decryptCredential(engine.value().*field);
            if (!decrypted)
                return decrypted.error();
        }
        engines.append(std::move(engine).value());
    }
    return engines;
}

} // namespace

EngineService::EngineService(ApiClient &client)
    : m_client(client)
{}

QCoro::Task<QList<Engine>> EngineService::getEngines()
{
    auto posting = m_client.post(QString(endpoints::kEngineList), nullptr,
                                 ApiClient::PostOptions{.showToast = false});
    const Result<Json> data = co_await std::move(posting);
    Result<QList<Engine>> engines = data ? enginesFrom(*data) : Result<QList<Engine>>(data.error());
    if (!engines) {
        qDebug().noquote() << u"Error getting engines: "_s + engines.error().message;
        co_return QList<Engine>();
    }
    co_return std::move(engines).value();
}
