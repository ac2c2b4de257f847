#include "services/service_provider.h"

#include "services/api_client.h"
#include "services/translation_service.h"

ServiceProvider &ServiceProvider::instance()
{
    static ServiceProvider provider;
    return provider;
}

ApiClient &ServiceProvider::apiClient()
{
    return ApiClient::instance();
}

TranslationService &ServiceProvider::translationService()
{
    // Lives until exit, like the client it streams through.
    static TranslationService *service = new TranslationService(apiClient());
    return *service;
}
