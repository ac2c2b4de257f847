#include "core/clock.h"

#include <atomic>
#include <cmath>

Clock::~Clock() = default;

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

Clock &Clock::system()
{
    static Clock clock;
    return clock;
}

namespace intervals {

namespace {
std::atomic<double> s_scale = 1.0;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds interval)
{
    const double factor = s_scale.load();
    if (factor == 1.0)
        return interval;
    return std::chrono::milliseconds(std::max<qint64>(1, std::llround(interval.count() * factor)));
}

void setScale(double factor)
{
    s_scale.store(factor);
}

} // namespace intervals
