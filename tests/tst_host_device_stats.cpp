#include "channels/macos_device_channel.h"
#include "host_api/method_channel.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A fake machine: proc/ and sys/ under a temporary root.
struct FakeMachine
{
    FakeMachine() { QVERIFY(root.isValid()); }

    void write(const QString &relative, const QByteArray &content) const
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    void remove(const QString &relative) const { QFile::remove(root.filePath(relative)); }

    DeviceStatsSampler::Sources sources() const
    {
        DeviceStatsSampler::Sources sources;
        sources.root = root.path();
        sources.volumes = {root.filePath(u"no-such-volume"_s)};
        sources.uid = 1000;
        sources.addressOf = [](const QString &name) -> std::optional<QString> {
            if (name == u"eth0"_s)
                return u"192.168.1.5"_s;
            return std::nullopt;
        };
        return sources;
    }

    QTemporaryDir root;
};

QByteArray statLine(const QByteArray &fields)
{
    return "cpu  " + fields + "\ncpu0 " + fields + "\nintr 1 2 3\n";
}

} // namespace

// The device channel over a fake machine whose counters all stand at 0, registered on a
// messenger of its own.
struct DeviceChannelOnMessenger
{
    DeviceChannelOnMessenger()
    {
        machine.write(u"proc/stat"_s, statLine("0 0 0 0 0 0 0"));
        device = std::make_shared<MacosDeviceChannel>(machine.sources());
        MacosDeviceChannel::registerChannel(messenger, device);
    }

    FakeMachine machine;
    BinaryMessenger messenger;
    std::shared_ptr<MacosDeviceChannel> device;
    const QString channel = QString::fromLatin1(MacosDeviceChannel::kChannel);
};

class TestDeviceStats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cpuDeltas_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<double>("user");
        QTest::addColumn<double>("sys");
        QTest::addColumn<double>("idle");
        // user nice system idle iowait irq softirq
        QTest::newRow("user and nice together")
                << QByteArray("0 0 0 0 0 0 0") << QByteArray("30 10 20 40 0 0 0") << 40.0 << 20.0
                << 40.0;
        QTest::newRow("irq into system, iowait into idle")
                << QByteArray("0 0 0 0 0 0 0") << QByteArray("10 0 10 40 20 10 10") << 10.0 << 30.0
                << 60.0;
        QTest::newRow("a counter passing 2^32")
                << QByteArray("4294967286 0 0 0 0 0 0") << QByteArray("4294967306 0 20 60 0 0 0")
                << 20.0 << 20.0 << 60.0;
        QTest::newRow("a counter passing 2^64")
                << QByteArray("18446744073709551606 0 0 0 0 0 0") << QByteArray("10 0 20 60 0 0 0")
                << 20.0 << 20.0 << 60.0;
        QTest::newRow("counters above 2^31 read as unsigned")
                << QByteArray("3000000000 0 0 0 0 0 0") << QByteArray("3000000050 0 0 50 0 0 0")
                << 50.0 << 0.0 << 50.0;
        QTest::newRow("no ticks between samples")
                << QByteArray("5 5 5 5 0 0 0") << QByteArray("5 5 5 5 0 0 0") << 0.0 << 0.0 << 0.0;
    }
    void cpuDeltas()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(double, user);
        QFETCH(double, sys);
        QFETCH(double, idle);
        FakeMachine machine;
        machine.write(u"proc/stat"_s, statLine(first));
        DeviceStatsSampler sampler(machine.sources());
        const QVariantMap initial = sampler.systemStats();
        // The first sample has nothing to compare with.
        QCOMPARE(initial.value(u"cpu_user_percent"_s).toDouble(), 0.0);
        QCOMPARE(initial.value(u"cpu_idle_percent"_s).toDouble(), 0.0);
        machine.write(u"proc/stat"_s, statLine(second));
        const QVariantMap stats = sampler.systemStats();
        QCOMPARE(stats.value(u"cpu_user_percent"_s).toDouble(), user);
        QCOMPARE(stats.value(u"cpu_sys_percent"_s).toDouble(), sys);
        QCOMPARE(stats.value(u"cpu_idle_percent"_s).toDouble(), idle);
    }

    void unreadableTicksKeepThePreviousSample()
    {
        FakeMachine machine;
        machine.write(u"proc/stat"_s, statLine("0 0 0 0 0 0 0"));
        DeviceStatsSampler sampler(machine.sources());
        sampler.readCpuLoad();
        machine.remove(u"proc/stat"_s);
        const DeviceStatsSampler::CpuLoad missing = sampler.readCpuLoad();
        QCOMPARE(missing.user + missing.sys + missing.idle, 0.0);
        machine.write(u"proc/stat"_s, statLine("25 0 25 50 0 0 0"));
        const DeviceStatsSampler::CpuLoad load = sampler.readCpuLoad();
        QCOMPARE(load.user, 25.0);
        QCOMPARE(load.sys, 25.0);
        QCOMPARE(load.idle, 50.0);
    }

    void memoryMapping()
    {
        FakeMachine machine;
        machine.write(u"proc/meminfo"_s,
                      "MemTotal:       1000 kB\n"
                      "MemFree:         200 kB\n"
                      "MemAvailable:    500 kB\n"
                      "Active:          300 kB\n"
                      "Inactive:        250 kB\n"
                      "Unevictable:      10 kB\n"
                      "SUnreclaim:       20 kB\n"
                      "KernelStack:       5 kB\n"
                      "PageTables:       15 kB\n"
                      "Zswap:            50 kB\n"
                      "HugePages_Total:   0\n");
        DeviceStatsSampler sampler(machine.sources());
        const QVariantMap system = sampler.systemStats();
        constexpr quint64 k = 1024;
        QCOMPARE(system.value(u"mem_total_bytes"_s).toULongLong(), 1000 * k);
        QCOMPARE(system.value(u"mem_free_bytes"_s).toULongLong(), 200 * k);
        QCOMPARE(system.value(u"mem_used_bytes"_s).toULongLong(), 800 * k);
        QCOMPARE(system.value(u"mem_wired_bytes"_s).toULongLong(), 50 * k);
        QCOMPARE(system.value(u"mem_compressed_bytes"_s).toULongLong(), 50 * k);
        // (active + wired + compressed) ÷ total
        QCOMPARE(system.value(u"mem_used_percent"_s).toDouble(), 40.0);

        const QVariantMap memory = sampler.memoryStats();
        QCOMPARE(memory.size(), 13);
        QCOMPARE(memory.value(u"active_bytes"_s).toULongLong(), 300 * k);
        QCOMPARE(memory.value(u"inactive_bytes"_s).toULongLong(), 250 * k);
        QCOMPARE(memory.value(u"speculative_bytes"_s).toULongLong(), 0u);
        // everything but the free pool
        QCOMPARE(memory.value(u"used_percent"_s).toDouble(), 80.0);
        QCOMPARE(memory.value(u"pressure_percent"_s).toDouble(), 80.0);
    }

    void processFootprints()
    {
        FakeMachine machine;
        const auto status = [](const char *name, int uid, int anon, int swap) {
            QByteArray text("Name:\t");
            text.append(name).append("\nUmask:\t0022\nUid:\t").append(QByteArray::number(uid));
            text.append('\t').append(QByteArray::number(uid)).append("\t0\t0\n");
            text.append("VmRSS:\t    999 kB\nRssAnon:\t ").append(QByteArray::number(anon));
            text.append(" kB\nVmSwap:\t ").append(QByteArray::number(swap)).append(" kB\n");
            return text;
        };
        machine.write(u"proc/1/status"_s, status("init", 1000, 100, 0)); // never counted
        machine.write(u"proc/200/status"_s, status("editor", 1000, 300, 20));
        machine.write(u"proc/201/status"_s, status("shell", 1000, 10, 0));
        machine.write(u"proc/300/status"_s, status("daemon", 0, 5000, 0)); // another user
        machine.write(u"proc/2/status"_s, "Name:\tkthreadd\nUid:\t1000\t1000\t0\t0\n");
        machine.write(u"proc/self/status"_s, status("tavolune", 1000, 40, 2));
        DeviceStatsSampler sampler(machine.sources());
        const QVariantMap stats = sampler.systemStats();
        QCOMPARE(stats.value(u"apps_footprint_bytes"_s).toULongLong(), quint64(330 * 1024));
        QCOMPARE(stats.value(u"mem_app_bytes"_s).toULongLong(), quint64(42 * 1024));
        QCOMPARE(stats.value(u"mem_app_rss_bytes"_s).toULongLong(), quint64(999 * 1024));
    }

    void batteries_data()
    {
        QTest::addColumn<QList<QPair<QString, QByteArray>>>("files");
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("cycles");
        QTest::addColumn<qint64>("maxCapacity");
        QTest::addColumn<qint64>("design");
        QTest::addColumn<double>("health");
        QTest::addColumn<double>("temperature");
        using Files = QList<QPair<QString, QByteArray>>;
        const Files ac{{u"AC/type"_s, "Mains"}, {u"AC/online"_s, "1"}};
        QTest::newRow("none") << ac << 0.0 << u"-"_s << qint64(-1) << qint64(-1) << qint64(-1)
                              << -1.0 << -1000.0;
        Files one = ac;
        one << QPair{u"BAT0/status"_s, QByteArray("Discharging\n")}
            << QPair{u"BAT0/charge_now"_s, QByteArray("2250000\n")}
            << QPair{u"BAT0/charge_full"_s, QByteArray("4500000\n")}
            << QPair{u"BAT0/charge_full_design"_s, QByteArray("5000000\n")}
            << QPair{u"BAT0/cycle_count"_s, QByteArray("123\n")}
            << QPair{u"BAT0/temp"_s, QByteArray("305\n")};
        QTest::newRow("one") << one << 50.0 << u"Discharging"_s << qint64(123) << qint64(4500)
                             << qint64(5000) << 90.0 << 30.5;
        Files two{{u"BAT0/status"_s, "Full"},
                  {u"BAT0/energy_now"_s, "40000000"},
                  {u"BAT0/energy_full"_s, "40000000"},
                  {u"BAT0/energy_full_design"_s, "50000000"},
                  {u"BAT0/temp"_s, "-52"},
                  {u"BAT1/status"_s, "Charging"},
                  {u"BAT1/energy_now"_s, "0"},
                  {u"BAT1/energy_full"_s, "10000000"},
                  {u"BAT1/energy_full_design"_s, "10000000"},
                  {u"BAT1/cycle_count"_s, "7"},
                  {u"BAT1/temp"_s, "400"}};
        QTest::newRow("two") << two << 80.0 << u"Charging"_s << qint64(-1) << qint64(40000)
                             << qint64(50000) << 80.0 << -5.2;
        QTest::newRow("capacity only, no temperature")
                << Files{{u"BAT0/capacity"_s, "67"}, {u"BAT0/status"_s, "Not charging"}} << 67.0
                << u"Not charging"_s << qint64(-1) << qint64(-1) << qint64(-1) << -1.0 << -1000.0;
        QTest::newRow("a design capacity of 0")
                << Files{{u"BAT0/charge_now"_s, "1000"},
                         {u"BAT0/charge_full"_s, "4000"},
                         {u"BAT0/charge_full_design"_s, "0"}}
                << 25.0 << u"-"_s << qint64(-1) << qint64(4) << qint64(0) << -1.0 << -1000.0;
    }
    void batteries()
    {
        using Files = QList<QPair<QString, QByteArray>>;
        QFETCH(Files, files);
        QFETCH(double, percent);
        QFETCH(QString, source);
        QFETCH(qint64, cycles);
        QFETCH(qint64, maxCapacity);
        QFETCH(qint64, design);
        QFETCH(double, health);
        QFETCH(double, temperature);
        FakeMachine machine;
        for (const auto &[name, content] : files)
            machine.write(u"sys/class/power_supply/"_s + name, content);
        const QVariantMap stats = DeviceStatsSampler(machine.sources()).systemStats();
        QCOMPARE(stats.value(u"battery_percent"_s).toDouble(), percent);
        QCOMPARE(stats.value(u"power_source"_s).toString(), source);
        QCOMPARE(stats.value(u"battery_cycle_count"_s).toLongLong(), cycles);
        QCOMPARE(stats.value(u"battery_max_capacity"_s).toLongLong(), maxCapacity);
        QCOMPARE(stats.value(u"battery_design_capacity"_s).toLongLong(), design);
        QCOMPARE(stats.value(u"battery_health_percent"_s).toDouble(), health);
        QCOMPARE(stats.value(u"battery_temperature_c"_s).toDouble(), temperature);
    }

    void network()
    {
        FakeMachine machine;
        machine.write(u"proc/net/route"_s,
                      "Iface\tDestination\tGateway "
                      "\tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                      "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                      "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                      "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
        machine.write(
                u"proc/net/dev"_s,
                "Inter-|   Receive                            |  Transmit\n"
                " face |bytes    packets errs drop fifo frame compressed multicast|bytes ...\n"
                "    lo: 5000 10 0 0 0 0 0 0 5000 10 0 0 0 0 0 0\n"
                "  eth0: 123456 100 0 0 0 0 0 0 654321 90 0 0 0 0 0 0\n"
                " wlan0: 7 1 0 0 0 0 0 0 8 1 0 0 0 0 0 0\n");
        const QVariantMap stats = DeviceStatsSampler(machine.sources()).systemStats();
        // The default route with the lowest metric decides the interface.
        QCOMPARE(stats.value(u"local_ip"_s).toString(), u"192.168.1.5"_s);
        QCOMPARE(stats.value(u"net_in_bytes"_s).toULongLong(), 123456u);
        QCOMPARE(stats.value(u"net_out_bytes"_s).toULongLong(), 654321u);
    }

    void diskTakesTheFirstReadableVolume()
    {
        FakeMachine machine;
        DeviceStatsSampler::Sources sources = machine.sources();
        sources.volumes.append(machine.root.path());
        DeviceStatsSampler sampler(sources);
        const auto expected = sampler.fsStats(machine.root.path());
        QVERIFY(expected && expected->first > 0);
        const QVariantMap stats = sampler.systemStats();
        QCOMPARE(stats.value(u"disk_total_bytes"_s).toULongLong(), expected->first);
        QVERIFY(stats.value(u"disk_used_bytes"_s).toULongLong() <= expected->first);
    }

    // An empty tree: every key is there with its "not available" value.
    void missingSourcesGiveTheDefaults()
    {
        FakeMachine machine;
        const QVariantMap stats = DeviceStatsSampler(machine.sources()).systemStats();
        QCOMPARE(stats.size(), 24);
        const QVariantMap expected{{u"cpu_user_percent"_s, 0.0},
                                   {u"cpu_sys_percent"_s, 0.0},
                                   {u"cpu_idle_percent"_s, 0.0},
                                   {u"mem_used_percent"_s, 0.0},
                                   {u"mem_total_bytes"_s, 0},
                                   {u"mem_used_bytes"_s, 0},
                                   {u"mem_free_bytes"_s, 0},
                                   {u"mem_wired_bytes"_s, 0},
                                   {u"mem_compressed_bytes"_s, 0},
                                   {u"mem_app_bytes"_s, 0},
                                   {u"mem_app_rss_bytes"_s, 0},
                                   {u"apps_footprint_bytes"_s, 0},
                                   {u"disk_total_bytes"_s, 0},
                                   {u"disk_used_bytes"_s, 0},
                                   {u"battery_percent"_s, 0.0},
                                   {u"power_source"_s, u"-"_s},
                                   {u"battery_cycle_count"_s, -1},
                                   {u"battery_max_capacity"_s, -1},
                                   {u"battery_design_capacity"_s, -1},
                                   {u"battery_health_percent"_s, -1.0},
                                   {u"battery_temperature_c"_s, -1000.0},
                                   {u"local_ip"_s, u"-"_s},
                                   {u"net_in_bytes"_s, 0},
                                   {u"net_out_bytes"_s, 0}};
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QVERIFY2(stats.contains(it.key()), qPrintable(it.key()));
            if (it.value().typeId() == QMetaType::QString)
                QCOMPARE(stats.value(it.key()).toString(), it.value().toString());
            else
                QVERIFY2(stats.value(it.key()).toDouble() == it.value().toDouble(),
                         qPrintable(it.key()));
        }
    }

    void channelAnswersOffTheMainThread()
    {
        DeviceChannelOnMessenger f;
        FakeMachine &machine = f.machine;
        BinaryMessenger &messenger = f.messenger;
        const QString &channel = f.channel;

        const MethodResult system = QCoro::waitFor(messenger.invoke(channel, u"getSystemStats"_s));
        QVERIFY(system.isSuccess());
        QCOMPARE(system.value().toMap().size(), 24);
        const MethodResult memory =
                QCoro::waitFor(messenger.invoke(channel, u"getMemoryStats"_s, u"ignored"_s));
        QVERIFY(memory.isSuccess());
        QCOMPARE(memory.value().toMap().size(), 13);
        QVERIFY(QCoro::waitFor(messenger.invoke(channel, u"getsystemstats"_s)).isNotImplemented());

        // The tick sample lives in the channel: the second call compares with the first.
        machine.write(u"proc/stat"_s, statLine("50 0 0 50 0 0 0"));
        const MethodResult second = QCoro::waitFor(messenger.invoke(channel, u"getSystemStats"_s));
        QCOMPARE(second.value().toMap().value(u"cpu_user_percent"_s).toDouble(), 50.0);
    }

    // The channel goes (the program ends) while its worker samples: the sample running is
    // answered, one still queued is answered "NO_REPLY", and nothing of the channel is touched.
    void channelGoneWhileItsWorkerSamples()
    {
        DeviceChannelOnMessenger f;
        QCoro::Task<MethodResult> running = f.messenger.invoke(f.channel, u"getSystemStats"_s);
        QCoro::Task<MethodResult> queued = f.messenger.invoke(f.channel, u"getMemoryStats"_s);
        f.device.reset();
        const MethodResult first = QCoro::waitFor(std::move(running));
        QVERIFY(first.isSuccess());
        const MethodResult second = QCoro::waitFor(std::move(queued));
        QVERIFY(second.isSuccess() || second.errorCode() == u"NO_REPLY"_s);
    }
};
TAVOLUNE_TEST(TestDeviceStats)

#include "tst_host_device_stats.moc"
