#pragma once

#include "core/result.h"

#include <QTest>

#include <optional>

namespace testsupport {

// The value of a result, or nothing when it failed. A test checks this instead of taking value()
// of a result it has not checked: a failed result then fails that test, not the whole run.
template <typename T>
std::optional<T> valueOf(Result<T> result)
{
    if (!result)
        return std::nullopt;
    return std::move(result).value();
}

} // namespace testsupport

namespace testsupport {

// The value of a result, after checking it: a failed result fails the test with its message and
// gives a default value, so that the test goes on to its end instead of throwing out of value().
// Use CHECKED(result).
template <typename T>
T checkedValue(Result<T> result, const char *expression, const char *file, int line)
{
    if (result)
        return std::move(result).value();
    QTest::qFail(qPrintable(QString::fromUtf8(expression) + QStringLiteral(" failed: ")
                            + result.error().message),
                 file, line);
    return T();
}

} // namespace testsupport

#define CHECKED(result) testsupport::checkedValue((result), #result, __FILE__, __LINE__)
