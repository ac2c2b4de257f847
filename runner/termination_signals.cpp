#include "termination_signals.h"

#include "host_api/host_context.h"
#include "host_api/method_channel.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <qcorotask.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int s_pipe[2] = {-1, -1};
volatile std::sig_atomic_t s_received = 0;

extern "C" void onTerminationSignal(int signal)
{
    if (s_received) {
        // Asked twice: end now, as the default action does.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    s_received = 1;
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(BinaryMessenger &messenger, QObject *parent)
    : QObject(parent)
    , m_messenger(messenger)
{
    // The handler only writes a byte; the event loop reads it and does the rest.
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [] {
        char byte = 0;
        while (::read(s_pipe[0], &byte, 1) > 0) {}
    });
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::requestQuit);
    struct sigaction action = {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (const int signal : kSignals)
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void TerminationSignals::requestQuit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    // App may be stuck or gone: the answer is waited for a bounded time only.
    QTimer::singleShot(kFinishLimit, this, [] { QCoreApplication::exit(0); });
    QCoro::connect(m_messenger.invoke(QString::fromLatin1(kAppLifecycleChannel),
                                      u"applicationShouldTerminate"_s),
                   this, [](const MethodResult &) { QCoreApplication::exit(0); });
}
