// The fake service as a program, for trying the application out without the real service:
// prints its base URL on the first line of standard output and serves until it is stopped.
// The payload key comes from TAVOLUNE_PAYLOAD_KEY, the same one the application is given.
#include "support/fake_service.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("TAVOLUNE_PAYLOAD_KEY")) {
        std::fputs("fake_service: TAVOLUNE_PAYLOAD_KEY is not set\n", stderr);
        return 2;
    }
    FakeService service;
    service.applyEnvironmentVariants();
    if (!service.listen()) {
        std::fputs("fake_service: cannot listen on 127.0.0.1\n", stderr);
        return 1;
    }
    // Engines made in the engine form answer here as well, like the built-in ones.
    service.setEngineCompanies(service.engineCompaniesHere());
    std::printf("%s\n", service.baseUrl().toString().toUtf8().constData());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
