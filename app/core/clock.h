#pragma once

#include <QDateTime>

#include <chrono>

// Where "now" comes from. The system clock in the application; tests inject a manual one.
class Clock
{
public:
    virtual ~Clock();
    virtual QDateTime now() const;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    static Clock &system();
};

// Named intervals are written at their real length and pass through scaled(), so that tests can
// shrink every wait at once instead of sleeping for seconds. A limit on real work (a store's
// thread, a request, a read from another program) passes through limit() instead: a test that
// shortens the waits may keep the limits whole, so that work on a loaded machine still fits.
namespace intervals {

std::chrono::milliseconds scaled(std::chrono::milliseconds interval);
std::chrono::milliseconds limit(std::chrono::milliseconds interval);
void setScale(double factor); // tests only: waits and limits alike
void setLimitScale(double factor); // tests only, after setScale: the limits alone

} // namespace intervals
