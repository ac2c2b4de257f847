#include "services/service_provider.h"

#include "services/api_client.h"

ServiceProvider &ServiceProvider::instance()
{
    static ServiceProvider provider;
    return provider;
}

ApiClient &ServiceProvider::apiClient()
{
    return ApiClient::instance();
}
