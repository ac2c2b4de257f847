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
std::atomic<double> s_limitScale = 1.0;

std::chrono::milliseconds times(std::chrono::milliseconds interval, double factor)
{
    if (factor == 1.0)
        return interval;
    return std::chrono::milliseconds(std::max<qint64>(1, std::llround(interval.count() * factor)));
}

} // namespace

std::chrono::milliseconds scaled(std::chrono::milliseconds interval)
{
    return times(interval, s_scale.load());
}

std::chrono::milliseconds limit(std::chrono::milliseconds interval)
{
    return times(interval, s_limitScale.load());
}

void setScale(double factor)
{
    s_scale.store(factor);
    s_limitScale.store(factor);
}

void setLimitScale(double factor)
{
    s_limitScale.store(factor);
}

} // namespace intervals
