#pragma once

#include <memory>

class ApiClient;
class EngineService;
class TranslationService;

// The registry of what the state holders share of the service: the one service client and the
// services over it, each service made on its first read and kept. The state holders reach the
// client and the services only through it. One instance, made by start-up and alive until exit;
// UI thread only.
class ServiceProvider
{
public:
    ServiceProvider();
    ~ServiceProvider();
    ServiceProvider(const ServiceProvider &) = delete;
    ServiceProvider &operator=(const ServiceProvider &) = delete;

    static ServiceProvider &instance(); // glue code only

    ApiClient &apiClient() { return *m_apiClient; }
    EngineService &engineService();
    // The shared service-stream client of the translate and polish managers.
    TranslationService &translationService();

private:
    std::unique_ptr<ApiClient> m_apiClient;
    std::unique_ptr<EngineService> m_engineService;
    std::unique_ptr<TranslationService> m_translationService;
    static inline ServiceProvider *s_instance = nullptr;
};
