#pragma once

#include <QObject>

#include <functional>
#include <memory>

// One executable per area runs several test classes; each file registers its own.
namespace testsupport {

using TestFactory = std::function<std::unique_ptr<QObject>()>;
bool registerTest(const char *name, TestFactory factory);

} // namespace testsupport

#define TAVOLUNE_TEST(Class)                                                   \
    static const bool tavoluneRegistered##Class = ::testsupport::registerTest( \
            #Class, [] { return std::unique_ptr<QObject>(std::make_unique<Class>()); });
