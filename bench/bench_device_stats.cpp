/*
 * Measures what one DeviceStatsSampler::systemStats() call costs, first over a made-up /proc and
 * /sys tree and then over the running machine's own. FakeProc writes the tree into a temporary
 * directory and fills a Sources that points at it, which is handed to the sampler in place of its
 * defaults. Each benchmark builds its sampler before the timed loop and reuses it for every
 * iteration, so setup stays out of the figures.
 */
#include "channels/macos_device_channel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Makes the parent directories first, since opening a QFile for writing does not create them. A
// file that cannot be opened is left out without a message.
void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// A status file of the size and shape the kernel writes (about 1.4 KB).
QByteArray statusFile(int pid, unsigned uid)
{
    const QByteArray u = QByteArray::number(uid);
    // The pid and uid are the only parts that vary: statusFile(3, 1000) gives "Pid:\t3" and a Uid
    // line with 1000 four times (real, effective, saved, filesystem). The memory figures agree
    // with each other: VmRSS 12000 is RssAnon 4000 plus RssFile 8000 plus RssShmem 0.
    QByteArray text = "Name:\tprocess" + QByteArray::number(pid)
            + "\nUmask:\t0022\nState:\tS (sleeping)\n"
              "Tgid:\t"
            + QByteArray::number(pid) + "\nNgid:\t0\nPid:\t" + QByteArray::number(pid)
            + "\nPPid:\t1\nTracerPid:\t0\nUid:\t" + u + "\t" + u + "\t" + u + "\t" + u + "\nGid:\t"
            + u + "\t" + u + "\t" + u + "\t" + u + "\nFDSize:\t64\nGroups:\t4 24 27 30 46 100 " + u
            + "\nNStgid:\t1\nNSpid:\t1\nNSpgid:\t1\nNSsid:\t1\nVmPeak:\t  168000 kB\n"
              "VmSize:\t  167000 kB\nVmLck:\t       0 kB\nVmPin:\t       0 kB\nVmHWM:\t   13000 "
              "kB\n"
              "VmRSS:\t   12000 kB\nRssAnon:\t    4000 kB\nRssFile:\t    8000 kB\n"
              "RssShmem:\t       0 kB\nVmData:\t   20000 kB\nVmStk:\t     132 kB\n"
              "VmExe:\t     880 kB\nVmLib:\t   10000 kB\nVmPTE:\t     100 kB\nVmSwap:\t     120 "
              "kB\n"
              "HugetlbPages:\t       0 kB\nCoreDumping:\t0\nTHP_enabled:\t1\nThreads:\t1\n"
              "SigQ:\t0/63000\nSigPnd:\t0000000000000000\nShdPnd:\t0000000000000000\n"
              "SigBlk:\t7be3c0fe28014a03\nSigIgn:\t0000000000001000\nSigCgt:\t00000001800004ec\n"
              "CapInh:\t0000000000000000\nCapPrm:\t000001ffffffffff\nCapEff:\t000001ffffffffff\n"
              "CapBnd:\t000001ffffffffff\nCapAmb:\t0000000000000000\nNoNewPrivs:\t0\nSeccomp:\t0\n"
              "Seccomp_filters:\t0\nSpeculation_Store_Bypass:\tthread vulnerable\n"
              "SpeculationIndirectBranch:\tconditional enabled\nCpus_allowed:\tff\n"
              "Cpus_allowed_list:\t0-7\nMems_allowed:\t00000000,00000001\nMems_allowed_list:\t0\n"
              "voluntary_ctxt_switches:\t1000\nnonvoluntary_ctxt_switches:\t10\n";
    return text;
}

// A machine with 500 processes (half of them the user's), a battery, a default route.
struct FakeProc
{
    FakeProc()
    {
        const QString root = dir.path() + u'/';
        const unsigned uid = ::getuid();
        // Pids 2 to 501 make 500 directories; the 250 odd ones get the user's uid and the 250 even
        // ones get uid + 1.
        for (int pid = 2; pid < 502; ++pid)
            write(root + u"proc/"_s + QString::number(pid) + u"/status"_s,
                  statusFile(pid, pid % 2 ? uid : uid + 1));
        write(root + u"proc/self/status"_s, statusFile(9999, uid));
        // One core, so the total line equals cpu0. The counters stay fixed, so two samples see no
        // difference between them.
        write(root + u"proc/stat"_s,
              "cpu  100 0 50 1000 5 1 1 0 0 0\ncpu0 100 0 50 1000 5 1 1 0 0 0\n");
        write(root + u"proc/meminfo"_s,
              "MemTotal:       16000000 kB\nMemFree:         4000000 kB\nActive:          6000000 "
              "kB\n"
              "Inactive:        3000000 kB\nUnevictable:        1000 kB\nSUnreclaim:       90000 "
              "kB\n"
              "KernelStack:      20000 kB\nPageTables:       60000 kB\n");
        // Addresses are in little-endian hex: 0101A8C0 is 192.168.1.1. Destination and mask of
        // zero mark the default route, and its eth0 is the interface given counters in net/dev
        // below.
        write(root + u"proc/net/route"_s,
              "Iface\tDestination\tGateway "
              "\tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
              "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
        write(root + u"proc/net/dev"_s,
              "Inter-|   Receive\n face |bytes\n  eth0: 123456 100 0 0 0 0 0 0 654321 90 0 0 0 0 0 "
              "0\n");
        const QString battery = root + u"sys/class/power_supply/BAT0/"_s;
        write(battery + u"status"_s, "Discharging\n");
        // Charge now over full is 3000000 / 4500000, about 67%; full over design is 4500000 /
        // 5000000, 90%.
        write(battery + u"charge_now"_s, "3000000\n");
        write(battery + u"charge_full"_s, "4500000\n");
        write(battery + u"charge_full_design"_s, "5000000\n");
        write(battery + u"cycle_count"_s, "120\n");
        write(battery + u"temp"_s, "305\n");
        sources.root = dir.path();
        sources.volumes = {dir.path()};
        sources.uid = uid;
        // Answers the same address for any interface name, so the result does not depend on the
        // host's network.
        sources.addressOf = [](const QString &) {
            return std::optional<QString>(u"192.168.1.5"_s);
        };
    }

    // Owns the tree and deletes it on destruction, so a FakeProc must outlive any sampler that
    // reads from its root.
    QTemporaryDir dir;
    DeviceStatsSampler::Sources sources;
};

// One "getSystemStats" sample over the fake tree: the page asks for one a second, so the time
// per sample over 1 s is the share of one core it costs.
void BM_SystemStats500Processes(benchmark::State &state)
{
    FakeProc machine;
    DeviceStatsSampler sampler(machine.sources);
    for (auto _ : state)
        benchmark::DoNotOptimize(sampler.systemStats());
}
// At one sample a second, 10 ms per sample would mean 1% of a core.
BENCHMARK(BM_SystemStats500Processes)->Unit(benchmark::kMillisecond);

// The same on this machine's own /proc and /sys, for comparison.
void BM_SystemStatsThisMachine(benchmark::State &state)
{
    DeviceStatsSampler sampler;
    for (auto _ : state)
        benchmark::DoNotOptimize(sampler.systemStats());
}
BENCHMARK(BM_SystemStatsThisMachine)->Unit(benchmark::kMillisecond);

} // namespace

// Stays outside the unnamed namespace because it defines main.
BENCHMARK_MAIN();
