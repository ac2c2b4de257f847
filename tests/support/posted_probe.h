#pragma once

#include <QObject>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace testsupport {

// Posts an event to the interface thread's loop now and waits, as long as a loaded machine needs,
// until it is handled; gives what `probe` said then (none when it never was). A piece of work that
// is still going on by then let the loop turn in its middle, whatever the machine's speed.
inline std::optional<bool> probeWhenHandled(QObject *context, std::function<bool()> probe)
{
    auto seen = std::make_shared<std::optional<bool>>();
    QMetaObject::invokeMethod(
            context, [seen, probe = std::move(probe)] { *seen = probe(); }, Qt::QueuedConnection);
    if (!QTest::qWaitFor([seen] { return seen->has_value(); }, 30000))
        return std::nullopt;
    return *seen;
}

} // namespace testsupport
