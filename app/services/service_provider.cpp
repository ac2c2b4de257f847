#include "services/service_provider.h"

#include "services/api_client.h"
#include "services/engine_service.h"
#include "services/translation_service.h"

ServiceProvider::ServiceProvider()
    : m_apiClient(std::make_unique<ApiClient>())
{
    s_instance = this;
}

ServiceProvider::~ServiceProvider()
{
    // The services go before the client they call.
    m_translationService.reset();
    m_engineService.reset();
    if (s_instance == this)
        s_instance = nullptr;
}

ServiceProvider &ServiceProvider::instance()
{
    Q_ASSERT_X(s_instance, "ServiceProvider", "created by start-up");
    return *s_instance;
}

EngineService &ServiceProvider::engineService()
{
    if (!m_engineService)
        m_engineService = std::make_unique<EngineService>(*m_apiClient);
    return *m_engineService;
}

TranslationService &ServiceProvider::translationService()
{
    if (!m_translationService)
        m_translationService = std::make_unique<TranslationService>(*m_apiClient);
    return *m_translationService;
}
