#pragma once

#include "core/json.h"

#include <QTest>
#include <qfloat16.h> // QCOMPARE's overloads probe Json against it; it must be complete

// QCOMPARE on JSON values prints them when they differ.
namespace QTest {
template <>
inline char *toString(const Json &value)
{
    return qstrdup(json::dumpUtf8(value).constData());
}
} // namespace QTest
