#pragma once

#include "core/clock.h"

#include <QElapsedTimer>
#include <qcorotask.h>
#include <qcorotimer.h>

#include <chrono>

namespace core {

// Long work on the interface thread done in steps: once a step has used its budget, the next
// await of pause() lets the event loop run (input, painting, timers) before the work goes on.
// Lives in the coroutine that does the work.
class TurnBudget
{
public:
    static constexpr std::chrono::milliseconds kStep{8};

    explicit TurnBudget(std::chrono::milliseconds step = kStep)
        : m_step(intervals::scaled(step))
    {
        m_sinceTurn.start();
    }

    // Ends at once while the step lasts; otherwise on a later turn of the loop, with a new step.
    QCoro::Task<> pause()
    {
        if (m_sinceTurn.elapsed() < m_step.count())
            co_return;
        auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(turn);
        m_sinceTurn.restart();
    }

private:
    std::chrono::milliseconds m_step;
    QElapsedTimer m_sinceTurn;
};

} // namespace core
