#pragma once

class ApiClient;

// The registry of the services shared by the state holders: the one service client and the
// services over it. One instance, alive until exit. UI thread only.
class ServiceProvider
{
public:
    static ServiceProvider &instance();

    ApiClient &apiClient();
};
