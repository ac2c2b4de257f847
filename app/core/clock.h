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
// shrink every wait at once instead of sleeping for seconds.
namespace intervals {

std::chrono::milliseconds scaled(std::chrono::milliseconds interval);
void setScale(double factor); // tests only

} // namespace intervals
