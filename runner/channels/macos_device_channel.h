#pragma once

#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class BinaryMessenger;

// Reads the machine's statistics from Linux's /proc and /sys trees under a root ("/" normally,
// a fake tree in tests) and turns them into the keys of the statistics channel. Keeps the
// previous processor-tick sample between calls, so one sampler serves one caller at a time:
// the channel runs it on a single worker thread.
class DeviceStatsSampler
{
public:
    struct Sources
    {
        QString root = QStringLiteral("/"); // holds proc/ and sys/
        // Volumes for the disk figures, the first readable one wins.
        QStringList volumes;
        // The process whose own memory is reported ("self" is the sampler's own process).
        QString ownProcess = QStringLiteral("self");
        unsigned int uid = 0; // whose processes are summed
        // IPv4 address of an interface, none when it has none.
        std::function<std::optional<QString>(const QString &interfaceName)> addressOf;
    };

    // Tick totals, modulo 2^32 like the counters the page's figures were designed around.
    struct CpuTicks
    {
        quint32 user = 0;
        quint32 sys = 0;
        quint32 idle = 0;
        quint32 nice = 0;
    };
    struct CpuLoad
    {
        double user = 0.0;
        double sys = 0.0;
        double idle = 0.0;
    };

    // The real machine: "/", the home volume then "/", this process, this user, getifaddrs.
    static Sources systemSources();

    explicit DeviceStatsSampler(Sources sources = systemSources());

    QVariantMap systemStats();
    QVariantMap memoryStats();

    CpuLoad readCpuLoad();
    quint64 sumAllProcessesFootprints() const;
    std::optional<QString> primaryIPv4() const;
    std::optional<QString> defaultRouteInterface() const;
    std::pair<quint64, quint64> interfaceBytes() const;
    std::optional<std::pair<quint64, quint64>> fsStats(const QString &path) const;

private:
    QString path(const char *relative) const;

    Sources m_sources;
    std::optional<CpuTicks> m_lastTicks;
};

// "tavolune/macos_device": "getMemoryStats" and "getSystemStats". Each call is sampled on one
// worker thread, so calls queue instead of overlapping and the tick sample has one writer; the
// answer comes from that thread. Owned by MainWindow; its destructor drops queued calls and
// waits for the running one.
class MacosDeviceChannel final
{
public:
    static constexpr auto kChannel = "tavolune/macos_device";

    explicit MacosDeviceChannel(
            DeviceStatsSampler::Sources sources = DeviceStatsSampler::systemSources());
    ~MacosDeviceChannel();
    MacosDeviceChannel(const MacosDeviceChannel &) = delete;
    MacosDeviceChannel &operator=(const MacosDeviceChannel &) = delete;

    // The handler holds the channel weakly.
    static void registerChannel(BinaryMessenger &messenger,
                                const std::shared_ptr<MacosDeviceChannel> &device);

private:
    std::shared_ptr<DeviceStatsSampler> m_sampler; // used on the worker thread only
    QThreadPool m_worker;
};
