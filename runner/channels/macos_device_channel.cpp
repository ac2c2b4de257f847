#include "channels/macos_device_channel.h"

#include "host_api/method_channel.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QtConcurrent>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <string_view>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Where each answer key comes from on Linux (paths under the sampler's root):
//   cpu_*_percent             proc/stat "cpu" line, deltas since the previous sample: user+nice,
//                             system+irq+softirq, idle+iowait (steal and guest are not counted)
//   mem_total_bytes           proc/meminfo MemTotal (the sum of the pools when it is missing)
//   free/active/inactive      MemFree, Active, Inactive
//   wired                     what cannot be paged out: Unevictable+KernelStack+PageTables+SUnreclaim
//   compressed                Zswap (0 without zswap)
//   speculative               no counterpart: 0
//   mem_app_bytes             proc/<own>/status RssAnon+VmSwap (what the process alone is charged for)
//   mem_app_rss_bytes         proc/<own>/status VmRSS
//   apps_footprint_bytes      RssAnon+VmSwap summed over proc/<pid>/status of the user's processes
//   disk_*                    statvfs of the first readable volume (home, then "/"), free = f_bavail
//   battery_percent           sys/class/power_supply/BAT*: Σ energy_now ÷ Σ energy_full (charge_*
//                             when a battery has no energy_*, "capacity" when neither)
//   power_source              "status" of the first charging or discharging battery, else the first
//   battery_cycle_count       first battery's cycle_count
//   battery_max/design        first battery's charge_full/_design (µAh → mAh), else energy_* (→ mWh)
//   battery_temperature_c     first battery's "temp", tenths of a degree
//   local_ip                  IPv4 address of the default route's interface (proc/net/route)
//   net_in/out_bytes          proc/net/dev receive/transmit bytes of that interface
// A source that cannot be read gives the key's "not available" value.

namespace {

constexpr double kNoTemperature = -1000.0;

// A whole small file, read without Qt's overhead: the process walk reads hundreds of them.
std::optional<std::string> readSmallFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    return text;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::optional<qint64> parseInteger(std::string_view text)
{
    text = trim(text);
    if (text.empty())
        return std::nullopt;
    const std::string copy(text);
    char *end = nullptr;
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), &end, 10);
    if (errno != 0 || end == copy.c_str())
        return std::nullopt;
    return value;
}

// "Key:   1234 kB" lines (meminfo, status): the figures in bytes, by key.
QHash<QByteArray, quint64> kilobyteFields(std::string_view text)
{
    QHash<QByteArray, quint64> fields;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view rest = trim(line.substr(colon + 1));
        if (!rest.ends_with("kB"))
            continue;
        const std::optional<qint64> value = parseInteger(rest.substr(0, rest.size() - 2));
        if (value && *value >= 0)
            fields.insert(QByteArray(line.data(), qsizetype(colon)), quint64(*value) * 1024);
    }
    return fields;
}

struct ProcessStatus
{
    std::string_view name;
    std::optional<unsigned long> uid;
    quint64 footprint = 0; // RssAnon + VmSwap
    quint64 resident = 0; // VmRSS
};

quint64 kilobytes(std::string_view rest)
{
    rest = trim(rest);
    if (rest.ends_with("kB"))
        rest.remove_suffix(2);
    const std::optional<qint64> value = parseInteger(rest);
    return value && *value > 0 ? quint64(*value) * 1024 : 0;
}

// The few lines of /proc/<pid>/status the figures need; views point into `text`.
ProcessStatus parseStatus(std::string_view text)
{
    ProcessStatus status;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("Name:")) {
            status.name = trim(line.substr(5));
        } else if (line.starts_with("Uid:")) {
            const std::string_view rest = trim(line.substr(4));
            const std::optional<qint64> real = parseInteger(rest.substr(0, rest.find('\t')));
            if (real && *real >= 0)
                status.uid = static_cast<unsigned long>(*real);
        } else if (line.starts_with("VmRSS:")) {
            status.resident = kilobytes(line.substr(6));
        } else if (line.starts_with("RssAnon:")) {
            status.footprint += kilobytes(line.substr(8));
        } else if (line.starts_with("VmSwap:")) {
            status.footprint += kilobytes(line.substr(7));
            break; // the last line the figures need
        }
    }
    return status;
}

std::optional<DeviceStatsSampler::CpuTicks> readTicks(const QByteArray &path)
{
    const std::optional<std::string> text = readSmallFile(path);
    if (!text || !text->starts_with("cpu "))
        return std::nullopt;
    const std::string_view line = std::string_view(*text).substr(0, text->find('\n')).substr(4);
    // user nice system idle iowait irq softirq ...
    quint64 fields[7] = {};
    size_t count = 0;
    const char *p = line.data();
    const char *end = line.data() + line.size();
    while (count < 7 && p < end) {
        while (p < end && *p == ' ')
            ++p;
        if (p >= end)
            break;
        char *next = nullptr;
        fields[count++] = std::strtoull(p, &next, 10);
        if (next == p)
            return std::nullopt;
        p = next;
    }
    if (count < 4)
        return std::nullopt;
    // Counters are taken modulo 2^32: deltas stay right across a wrap of either width.
    DeviceStatsSampler::CpuTicks ticks;
    ticks.user = quint32(fields[0]);
    ticks.nice = quint32(fields[1]);
    ticks.sys = quint32(fields[2] + fields[5] + fields[6]);
    ticks.idle = quint32(fields[3] + fields[4]);
    return ticks;
}

std::optional<qint64> readInteger(const QString &path)
{
    const std::optional<std::string> text = readSmallFile(QFile::encodeName(path));
    return text ? parseInteger(*text) : std::nullopt;
}

std::optional<QString> readText(const QString &path)
{
    const std::optional<std::string> text = readSmallFile(QFile::encodeName(path));
    if (!text)
        return std::nullopt;
    const std::string_view value = trim(*text);
    if (value.empty())
        return std::nullopt;
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

std::optional<QString> interfaceAddress(const QString &interfaceName)
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<QString> address;
    const QByteArray wanted = interfaceName.toLocal8Bit();
    for (ifaddrs *entry = list; entry && !address; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name
            || wanted != entry->ifa_name)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *inet = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &inet->sin_addr, text, sizeof text))
            address = QString::fromLatin1(text);
    }
    ::freeifaddrs(list);
    return address;
}

} // namespace

DeviceStatsSampler::Sources DeviceStatsSampler::systemSources()
{
    Sources sources;
    sources.volumes = {QDir::homePath(), u"/"_s};
    sources.uid = ::getuid();
    sources.addressOf = &interfaceAddress;
    return sources;
}

DeviceStatsSampler::DeviceStatsSampler(Sources sources)
    : m_sources(std::move(sources))
{
    if (!m_sources.root.endsWith(u'/'))
        m_sources.root += u'/';
}

QString DeviceStatsSampler::path(const char *relative) const
{
    return m_sources.root + QLatin1StringView(relative);
}

DeviceStatsSampler::CpuLoad DeviceStatsSampler::readCpuLoad()
{
    const std::optional<CpuTicks> now = readTicks(QFile::encodeName(path("proc/stat")));
    if (!now)
        return {};
    if (!m_lastTicks) {
        m_lastTicks = now; // the first call has nothing to compare with
        return {};
    }
    const CpuTicks before = *std::exchange(m_lastTicks, now);
    const quint32 user = now->user - before.user;
    const quint32 sys = now->sys - before.sys;
    const quint32 idle = now->idle - before.idle;
    const quint32 nice = now->nice - before.nice;
    const double total = double(user) + double(sys) + double(idle) + double(nice);
    if (total <= 0)
        return {};
    return {(double(user) + double(nice)) / total * 100.0, double(sys) / total * 100.0,
            double(idle) / total * 100.0};
}

quint64 DeviceStatsSampler::sumAllProcessesFootprints() const
{
    const QByteArray procDir = QFile::encodeName(path("proc"));
    DIR *dir = ::opendir(procDir.constData());
    if (!dir)
        return 0;
    quint64 sum = 0;
    QByteArray statusPath = procDir;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        char *end = nullptr;
        const long pid = std::strtol(name, &end, 10);
        if (end == name || *end != '\0' || pid <= 1)
            continue;
        statusPath.truncate(procDir.size());
        statusPath.append('/').append(name).append("/status");
        // One read of the head of the file: every line the sum needs comes before 4 KiB.
        const int fd = ::open(statusPath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char head[4096];
        const ssize_t n = ::read(fd, head, sizeof head);
        ::close(fd);
        if (n <= 0)
            continue;
        const ProcessStatus status = parseStatus(std::string_view(head, size_t(n)));
        if (status.name.empty() || !status.uid || *status.uid != m_sources.uid)
            continue;
        sum += status.footprint;
    }
    ::closedir(dir);
    return sum;
}

std::optional<QString> DeviceStatsSampler::defaultRouteInterface() const
{
    const std::optional<std::string> text =
            readSmallFile(QFile::encodeName(path("proc/net/route")));
    if (!text)
        return std::nullopt;
    std::optional<QString> best;
    qint64 bestMetric = 0;
    const QList<QByteArray> lines = QByteArray::fromStdString(*text).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (f.size() < 8 || f[1] != "00000000" || f[7] != "00000000")
            continue;
        bool ok = false;
        const uint flags = f[3].toUInt(&ok, 16);
        if (!ok || !(flags & 0x1)) // RTF_UP
            continue;
        const qint64 metric = f[6].toLongLong();
        if (!best || metric < bestMetric) {
            best = QString::fromLocal8Bit(f[0]);
            bestMetric = metric;
        }
    }
    return best;
}

std::optional<QString> DeviceStatsSampler::primaryIPv4() const
{
    const std::optional<QString> interfaceName = defaultRouteInterface();
    if (!interfaceName || !m_sources.addressOf)
        return std::nullopt;
    return m_sources.addressOf(*interfaceName);
}

std::pair<quint64, quint64> DeviceStatsSampler::interfaceBytes() const
{
    const std::optional<QString> interfaceName = defaultRouteInterface();
    if (!interfaceName)
        return {0, 0};
    const std::optional<std::string> text = readSmallFile(QFile::encodeName(path("proc/net/dev")));
    if (!text)
        return {0, 0};
    const QByteArray wanted = interfaceName->toLocal8Bit();
    for (const QByteArray &line : QByteArray::fromStdString(*text).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != wanted)
            continue;
        // receive: bytes packets errs drop fifo frame compressed multicast; transmit: bytes ...
        const QList<QByteArray> f = line.mid(colon + 1).simplified().split(' ');
        if (f.size() < 9)
            return {0, 0};
        return {f[0].toULongLong(), f[8].toULongLong()};
    }
    return {0, 0};
}

std::optional<std::pair<quint64, quint64>> DeviceStatsSampler::fsStats(const QString &volume) const
{
    struct statvfs info = {};
    if (::statvfs(QFile::encodeName(volume).constData(), &info) != 0)
        return std::nullopt;
    const quint64 size = quint64(info.f_blocks) * info.f_frsize;
    const quint64 free = quint64(info.f_bavail) * info.f_frsize;
    return std::pair<quint64, quint64>{size, size > free ? size - free : 0};
}

namespace {

struct Pools
{
    quint64 free = 0;
    quint64 active = 0;
    quint64 inactive = 0;
    quint64 speculative = 0; // no Linux counterpart
    quint64 wired = 0;
    quint64 compressed = 0;
    quint64 total = 0;
    quint64 used() const { return total > free ? total - free : 0; }
};

Pools readPools(const QString &meminfoPath)
{
    Pools pools;
    const std::optional<std::string> text = readSmallFile(QFile::encodeName(meminfoPath));
    if (!text)
        return pools;
    const QHash<QByteArray, quint64> f = kilobyteFields(*text);
    pools.free = f.value("MemFree");
    pools.active = f.value("Active");
    pools.inactive = f.value("Inactive");
    pools.wired = f.value("Unevictable") + f.value("KernelStack") + f.value("PageTables")
            + f.value("SUnreclaim");
    pools.compressed = f.value("Zswap");
    pools.total = f.value("MemTotal",
                          pools.free + pools.active + pools.inactive + pools.speculative
                                  + pools.wired + pools.compressed);
    return pools;
}

double percent(quint64 part, quint64 total)
{
    return total == 0 ? 0.0 : double(part) / double(total) * 100.0;
}

} // namespace

QVariantMap DeviceStatsSampler::memoryStats()
{
    const Pools pools = readPools(path("proc/meminfo"));
    const ProcessStatus own = [&] {
        const std::optional<std::string> text = readSmallFile(QFile::encodeName(
                m_sources.root + u"proc/"_s + m_sources.ownProcess + u"/status"_s));
        ProcessStatus status = text ? parseStatus(*text) : ProcessStatus{};
        status.name = {}; // the view would outlive the text
        return status;
    }();
    const double used = percent(pools.used(), pools.total);
    return {{u"total_bytes"_s, pools.total},
            {u"used_bytes"_s, pools.used()},
            {u"free_bytes"_s, pools.free},
            {u"wired_bytes"_s, pools.wired},
            {u"compressed_bytes"_s, pools.compressed},
            {u"active_bytes"_s, pools.active},
            {u"inactive_bytes"_s, pools.inactive},
            {u"speculative_bytes"_s, pools.speculative},
            {u"mem_app_bytes"_s, own.footprint},
            {u"mem_app_rss_bytes"_s, own.resident},
            {u"apps_footprint_bytes"_s, sumAllProcessesFootprints()},
            {u"used_percent"_s, used},
            {u"pressure_percent"_s, used}};
}

QVariantMap DeviceStatsSampler::systemStats()
{
    const CpuLoad cpu = readCpuLoad();
    const QVariantMap memory = memoryStats();
    const auto bytes = [&](const QString &key) {
        return memory.value(key).toULongLong();
    };
    const quint64 total = bytes(u"total_bytes"_s);

    std::pair<quint64, quint64> disk{0, 0};
    for (const QString &volume : m_sources.volumes) {
        if (const auto stats = fsStats(volume)) {
            disk = *stats;
            break;
        }
    }

    // Batteries in name order.
    const QString supplies = path("sys/class/power_supply");
    QStringList batteries =
            QDir(supplies).entryList({u"BAT*"_s}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    double batteryPercent = 0.0;
    QString powerSource = u"-"_s;
    qint64 cycles = -1;
    qint64 maxCapacity = -1;
    qint64 designCapacity = -1;
    double health = -1.0;
    double temperature = kNoTemperature;
    qint64 sumNow = 0;
    qint64 sumFull = 0;
    QList<qint64> capacities;
    std::optional<QString> firstStatus;
    std::optional<QString> activeStatus;
    for (qsizetype i = 0; i < batteries.size(); ++i) {
        const QString dir = supplies + u'/' + batteries[i] + u'/';
        const auto value = [&](const QString &name) {
            return readInteger(dir + name);
        };
        auto now = value(u"energy_now"_s);
        auto full = value(u"energy_full"_s);
        auto design = value(u"energy_full_design"_s);
        if (!now || !full) {
            now = value(u"charge_now"_s);
            full = value(u"charge_full"_s);
            design = value(u"charge_full_design"_s);
        }
        if (now && full && *full > 0) {
            sumNow += *now;
            sumFull += *full;
        } else if (const auto capacity = value(u"capacity"_s)) {
            capacities.append(*capacity);
        }
        if (const std::optional<QString> status = readText(dir + u"status"_s)) {
            if (!firstStatus)
                firstStatus = status;
            if (!activeStatus && (*status == u"Charging"_s || *status == u"Discharging"_s))
                activeStatus = status;
        }
        if (i != 0)
            continue;
        // The detail figures are those of the first battery.
        cycles = value(u"cycle_count"_s).value_or(-1);
        if (full)
            maxCapacity = *full / 1000; // µAh → mAh (µWh → mWh)
        if (design)
            designCapacity = *design / 1000;
        if (full && design && *full > 0 && *design > 0)
            health = double(*full) / double(*design) * 100.0;
        if (const auto temp = value(u"temp"_s))
            temperature = double(*temp) / 10.0;
    }
    if (sumFull > 0) {
        batteryPercent = double(sumNow) / double(sumFull) * 100.0;
    } else if (!capacities.isEmpty()) {
        qint64 sum = 0;
        for (const qint64 c : capacities)
            sum += c;
        batteryPercent = double(sum) / double(capacities.size());
    }
    if (activeStatus)
        powerSource = *activeStatus;
    else if (firstStatus)
        powerSource = *firstStatus;

    const std::pair<quint64, quint64> network = interfaceBytes();
    return {{u"cpu_user_percent"_s, cpu.user},
            {u"cpu_sys_percent"_s, cpu.sys},
            {u"cpu_idle_percent"_s, cpu.idle},
            {u"mem_used_percent"_s,
             percent(bytes(u"active_bytes"_s) + bytes(u"wired_bytes"_s)
                             + bytes(u"compressed_bytes"_s),
                     total)},
            {u"mem_total_bytes"_s, total},
            {u"mem_used_bytes"_s, bytes(u"used_bytes"_s)},
            {u"mem_free_bytes"_s, bytes(u"free_bytes"_s)},
            {u"mem_wired_bytes"_s, bytes(u"wired_bytes"_s)},
            {u"mem_compressed_bytes"_s, bytes(u"compressed_bytes"_s)},
            {u"mem_app_bytes"_s, memory.value(u"mem_app_bytes"_s)},
            {u"mem_app_rss_bytes"_s, memory.value(u"mem_app_rss_bytes"_s)},
            {u"apps_footprint_bytes"_s, memory.value(u"apps_footprint_bytes"_s)},
            {u"disk_total_bytes"_s, disk.first},
            {u"disk_used_bytes"_s, disk.second},
            {u"battery_percent"_s, batteryPercent},
            {u"power_source"_s, powerSource},
            {u"battery_cycle_count"_s, cycles},
            {u"battery_max_capacity"_s, maxCapacity},
            {u"battery_design_capacity"_s, designCapacity},
            {u"battery_health_percent"_s, health},
            {u"battery_temperature_c"_s, temperature},
            {u"local_ip"_s, primaryIPv4().value_or(u"-"_s)},
            {u"net_in_bytes"_s, network.first},
            {u"net_out_bytes"_s, network.second}};
}

MacosDeviceChannel::MacosDeviceChannel(DeviceStatsSampler::Sources sources)
    : m_sampler(std::make_shared<DeviceStatsSampler>(std::move(sources)))
{
    m_worker.setMaxThreadCount(1);
}

MacosDeviceChannel::~MacosDeviceChannel()
{
    m_worker.clear();
    m_worker.waitForDone();
}

void MacosDeviceChannel::registerChannel(BinaryMessenger &messenger,
                                         const std::shared_ptr<MacosDeviceChannel> &device)
{
    MethodChannel channel(messenger, QString::fromLatin1(kChannel));
    channel.setMethodCallHandler([weak = std::weak_ptr<MacosDeviceChannel>(device)](
                                         const MethodCall &call, MethodReply reply) {
        const std::shared_ptr<MacosDeviceChannel> self = weak.lock();
        const bool memory = call.method == u"getMemoryStats"_s;
        if (!self || (!memory && call.method != u"getSystemStats"_s)) {
            reply.notImplemented();
            return;
        }
        auto job = [sampler = self->m_sampler, memory, reply] {
            reply.success(memory ? sampler->memoryStats() : sampler->systemStats());
        };
        (void)QtConcurrent::run(&self->m_worker, std::move(job));
    });
}
