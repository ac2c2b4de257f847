#pragma once

class ApiClient;
class TranslationService;

// The registry of the services shared by the state holders: the one service client and the
// services over it. One instance, alive until exit. UI thread only.
class ServiceProvider
{
public:
    static ServiceProvider &instance();

    ApiClient &apiClient();
    // The shared service-stream client of the translate and polish managers, made on first use.
    TranslationService &translationService();
};
