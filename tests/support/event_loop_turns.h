#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

// Waiting on the test thread's event loop for what it has pending, never for a time: proofs that
// nothing more happens, whatever the machine's speed.
namespace testsupport {

// What a wait for an outcome allows: a slow, loaded machine under the sanitizers.
inline constexpr int kLoadedMachineWaitMs = 60000;

// Runs the event loop until a call posted now and a timer of no delay started now have both
// been handled, `turns` times in a row: what was posted before them (queued calls and signals)
// and the timers of no delay started before them have been handled, and for each further turn
// what those started in turn. (Some event dispatchers run timers of no delay only once the posted
// events are done.) False when a turn did not come within the limit.
inline bool turnEventLoop(int turns = 1)
{
    for (int i = 0; i < turns; ++i) {
        // Shared: a turn that comes after a failed wait finds its flags still there.
        auto posted = std::make_shared<bool>(false);
        auto fired = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
                qApp, [posted] { *posted = true; }, Qt::QueuedConnection);
        auto *timer = new QTimer(qApp);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, fired] {
            *fired = true;
            timer->deleteLater();
        });
        timer->start(0);
        if (!QTest::qWaitFor([posted, fired] { return *posted && *fired; }, kLoadedMachineWaitMs))
            return false;
    }
    return true;
}

// Runs the event loop until a timer of twice `interval`, started now, has fired, and once more
// round: every timer of at most `interval` that runs now has fired meanwhile (due timers fire in
// the order they fall due), and what its firing posted has been handled.
inline bool waitPastTimersOf(std::chrono::milliseconds interval)
{
    auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(2 * interval, Qt::PreciseTimer, qApp, [fired] { *fired = true; });
    return QTest::qWaitFor([fired] { return *fired; }, kLoadedMachineWaitMs) && turnEventLoop();
}

} // namespace testsupport
