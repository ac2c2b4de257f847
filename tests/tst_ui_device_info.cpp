/*
 * Checks the device info values and the page that shows them, from number formatting up to label
 * texts and the copy button. The value tests call DeviceInfoValues directly and pass in the sample
 * time, so rates can be worked out exactly. The page tests first build a FakeStats, which installs
 * a host context, then a DeviceInfoPage whose periodic getSystemStats calls it answers or holds
 * back. Replies and timers arrive through the event loop, so these tests wait for a condition
 * before they compare. Intervals are scaled to a hundredth during a test and set back afterwards.
 */
#include "core/clock.h"
#include "core/host.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/device_info/device_info_page.h"
#include "support/event_loop_turns.h"
#include "support/fake_desktop.h"
#include "support/manual_clock.h"
#include "support/recording_notifier.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A statistics channel answering from a script; holds its replies while `hold` is set.
struct FakeStats
{
    // The context points at sibling members and the host at the context, so declare this before
    // the page: locals are destroyed in reverse order, and the page then goes while the context is
    // still set.
    FakeStats()
    {
        context.messenger = &messenger;
        context.registry = &desktop.registry;
        host::setContext(&context);
        MethodChannel(messenger, u"tavolune/macos_device"_s)
                .setMethodCallHandler([this](const MethodCall &call, MethodReply reply) {
                    // Counted before the method name is looked at, so held and unimplemented calls
                    // count too.
                    ++calls;
                    if (call.method != u"getSystemStats"_s)
                        reply.notImplemented();
                    else if (hold)
                        held.append(reply);
                    else
                        reply.success(answer);
                });
    }
    ~FakeStats() { host::setContext(nullptr); }

    void releaseHeld()
    {
        // Held calls get `answer` as it is now, not as it was when they came in. `hold` is left
        // alone, so later calls are still held if it is set.
        for (const MethodReply &reply : std::as_const(held))
            reply.success(answer);
        held.clear();
    }

    BinaryMessenger messenger;
    FakeDesktop desktop;
    HostContext context;
    QVariantMap answer;
    bool hold = false;
    QList<MethodReply> held;
    int calls = 0;
};

// A full sample for the page tests. Their expected texts derive from it: CPU 12.5 + 4.25 = 16.75,
// shown as 16.8%, and storage 123.45 of 500 GB, shown as 24.69%.
QVariantMap laptopAnswer()
{
    return {{u"cpu_user_percent"_s, 12.5},
            {u"cpu_sys_percent"_s, 4.25},
            {u"cpu_idle_percent"_s, 83.25},
            {u"mem_used_percent"_s, 61.3},
            {u"mem_wired_bytes"_s, quint64(1'250'000'000)},
            {u"mem_compressed_bytes"_s, quint64(0)},
            {u"mem_app_bytes"_s, quint64(180'000'000)},
            {u"disk_total_bytes"_s, quint64(500'000'000'000)},
            {u"disk_used_bytes"_s, quint64(123'450'000'000)},
            {u"battery_percent"_s, 76.0},
            {u"power_source"_s, u"Discharging"_s},
            {u"battery_cycle_count"_s, qint64(312)},
            {u"battery_max_capacity"_s, qint64(4500)},
            {u"battery_health_percent"_s, 87.456},
            {u"battery_temperature_c"_s, 30.56},
            {u"local_ip"_s, u"10.0.0.2"_s},
            {u"net_in_bytes"_s, quint64(1'000'000)},
            {u"net_out_bytes"_s, quint64(2'000'000)}};
}

// Lets a data row name the field it checks. Numbers are formatted here, storage with two decimals
// and the others with one, while texts pass through as they are. An unknown name gives a text that
// no row expects, so a typo in a row fails the comparison.
QString shownValue(const DeviceInfoValues &v, const QString &field)
{
    const QHash<QString, QString> fields{
            {u"cpuTotal"_s, QString::number(v.cpuTotal, 'f', 1)},
            {u"cpuUser"_s, QString::number(v.cpuUser, 'f', 1)},
            {u"cpuSystem"_s, QString::number(v.cpuSystem, 'f', 1)},
            {u"memoryUsage"_s, QString::number(v.memoryUsage, 'f', 1)},
            {u"appMemory"_s, v.appMemory},
            {u"wiredMemory"_s, v.wiredMemory},
            {u"storageUsage"_s, QString::number(v.storageUsage, 'f', 2)},
            {u"storageDetail"_s, v.storageDetail},
            {u"powerSource"_s, v.powerSource},
            {u"maxCapacity"_s, v.maxCapacity},
            {u"cycleCount"_s, v.cycleCount},
            {u"temperature"_s, v.temperature},
            {u"localIp"_s, v.localIp}};
    return fields.value(field, u"<no such field>"_s);
}

} // namespace

// QtTest runs the private slots as tests; a slot ending in _data supplies the rows for the slot of
// the same name without that ending.
class TestUiDeviceInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    void cleanupTestCase() { m_theme.reset(); }
    // Runs before every test function and data row, so the locale that screenshots() sets does not
    // carry over into the next one.
    void init()
    {
        intervals::setScale(0.01);
        testsupport::setLocale(u"zh_CN"_s);
    }
    void cleanup() { intervals::setScale(1.0); }

    void formatters_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // The unit is chosen before rounding: 1048575 / 1024 is 1023.999, which stays in KB and
        // rounds to 1024.0. One byte more switches to MB.
        QTest::newRow("rate just under a MiB") << u"rate"_s << 1048575.0 << u"1024.0 KB/s"_s;
        QTest::newRow("rate of a MiB") << u"rate"_s << 1048576.0 << u"1.0 MB/s"_s;
        QTest::newRow("rate zero") << u"rate"_s << 0.0 << u"0.0 KB/s"_s;
        QTest::newRow("rate negative") << u"rate"_s << -1.0 << u"-"_s;
        QTest::newRow("rate not a number") << u"rate"_s << nan << u"-"_s;
        QTest::newRow("rate infinite") << u"rate"_s << inf << u"-"_s;
        // Sizes divide by 10^9 while rates use steps of 1024, which is why 1073741824 bytes read
        // 1.07 GB and not 1.00.
        QTest::newRow("decimal gigabytes") << u"gb"_s << 123'450'000'000.0 << u"123.45 GB"_s;
        QTest::newRow("zero gigabytes") << u"gb"_s << 0.0 << u"0.00 GB"_s;
        QTest::newRow("a GiB in GB") << u"gb"_s << 1073741824.0 << u"1.07 GB"_s;
    }
    void formatters()
    {
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(kind == u"rate"_s ? DeviceInfoValues::formatRate(value)
                                   : DeviceInfoValues::bytesToGB(value),
                 text);
    }

    // Each row sends just the keys it is about, so the rows also show that absent keys are no
    // error.
    void sampleMapping_data()
    {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // 70 + 40 = 110 is capped at 100 for the total, while the next row shows that the user
        // part is not capped. The 70 is an int on purpose: whole numbers must be accepted where a
        // double is usual.
        QTest::newRow("CPU total clamped, parts as sent")
                << QVariantMap{{u"cpu_user_percent"_s, 70}, {u"cpu_sys_percent"_s, 40.0}}
                << u"cpuTotal"_s << u"100.0"_s;
        QTest::newRow("CPU user unclamped")
                << QVariantMap{{u"cpu_user_percent"_s, 170.0}} << u"cpuUser"_s << u"170.0"_s;
        QTest::newRow("memory clamped")
                << QVariantMap{{u"mem_used_percent"_s, -3.0}} << u"memoryUsage"_s << u"0.0"_s;
        QTest::newRow("health with one decimal")
                << QVariantMap{{u"battery_health_percent"_s, 87.456}} << u"maxCapacity"_s
                << u"87.5%"_s;
        // A negative health means there is none, and the raw capacity is then shown without a
        // percent sign.
        QTest::newRow("no health: the raw capacity")
                << QVariantMap{{u"battery_health_percent"_s, -1.0},
                               {u"battery_max_capacity"_s, 4500}}
                << u"maxCapacity"_s << u"4500"_s;
        QTest::newRow("storage usage")
                << QVariantMap{{u"disk_total_bytes"_s, quint64(500'000'000'000)},
                               {u"disk_used_bytes"_s, quint64(123'450'000'000)}}
                << u"storageUsage"_s << u"24.69"_s;
        QTest::newRow("storage detail")
                << QVariantMap{{u"disk_total_bytes"_s, quint64(500'000'000'000)},
                               {u"disk_used_bytes"_s, quint64(123'450'000'000)}}
                << u"storageDetail"_s << u"123.45 GB / 500.00 GB"_s;
        // With a total of zero there is nothing to divide by, so the initial "-" stays.
        QTest::newRow("no disk keeps the text")
                << QVariantMap{{u"disk_total_bytes"_s, 0}} << u"storageDetail"_s << u"-"_s;
        QTest::newRow("app memory falls back to all apps")
                << QVariantMap{{u"mem_app_bytes"_s, 0},
                               {u"apps_footprint_bytes"_s, quint64(2'000'000'000)}}
                << u"appMemory"_s << u"2.00 GB"_s;
        QTest::newRow("no app memory keeps the text")
                << QVariantMap{{u"mem_app_bytes"_s, 0}, {u"apps_footprint_bytes"_s, 0}}
                << u"appMemory"_s << u"-"_s;
        // An absent wired size reads as zero and is shown as such, unlike app memory, which keeps
        // "-" when both of its sources are zero.
        QTest::newRow("absent wired memory") << QVariantMap{} << u"wiredMemory"_s << u"0.00 GB"_s;
        QTest::newRow("temperature") << QVariantMap{{u"battery_temperature_c"_s, 30.56}}
                                     << u"temperature"_s << u"30.6 °C"_s;
        QTest::newRow("no battery: temperature")
                << QVariantMap{{u"battery_temperature_c"_s, -1000.0}} << u"temperature"_s << u"-"_s;
        QTest::newRow("no battery: cycles")
                << QVariantMap{{u"battery_cycle_count"_s, -1}} << u"cycleCount"_s << u"-"_s;
        QTest::newRow("no power source") << QVariantMap{} << u"powerSource"_s << u"-"_s;
        QTest::newRow("local IP") << QVariantMap{{u"local_ip"_s, u"10.0.0.2"_s}} << u"localIp"_s
                                  << u"10.0.0.2"_s;
    }
    void sampleMapping()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(QString, field);
        QFETCH(QString, text);
        DeviceInfoValues values;
        // apply() returns an empty result on success and a filled one on error. The values are new
        // for each row, so a "-" is the untouched initial text.
        QVERIFY(!values.apply(answer, QDateTime::currentDateTime()));
        QCOMPARE(shownValue(values, field), text);
    }

    void ratesNeedTwoSamples()
    {
        ManualClock clock;
        DeviceInfoValues values;
        QVariantMap answer{{u"net_in_bytes"_s, 0}, {u"net_out_bytes"_s, 1000}};
        // The first sample has nothing to be compared with, so it sets the base for the rates and
        // leaves "-".
        values.apply(answer, clock.now());
        QCOMPARE(values.download, u"-"_s);
        clock.advance(2000);
        answer = {{u"net_in_bytes"_s, quint64(2 * 1048576)}, {u"net_out_bytes"_s, 1000 + 2048}};
        // 2 MiB more in 2000 ms is 1048576 bytes a second, or 1.0 MB/s; 2048 bytes more going out
        // is 1024 a second, or 1.0 KB/s.
        values.apply(answer, clock.now());
        QCOMPARE(values.download, u"1.0 MB/s"_s);
        QCOMPARE(values.upload, u"1.0 KB/s"_s);
        // Counters that went back (a wrap) show "-" once, then rates resume from them.
        clock.advance(1000);
        values.apply(QVariantMap{{u"net_in_bytes"_s, 10}, {u"net_out_bytes"_s, 10}}, clock.now());
        QCOMPARE(values.download, u"-"_s);
        clock.advance(1000);
        // Measured from the 10 of the sample before: 1024 more in one second. The unchanged out
        // counter gives a true zero rate, not "-".
        values.apply(QVariantMap{{u"net_in_bytes"_s, 10 + 1024}, {u"net_out_bytes"_s, 10}},
                     clock.now());
        QCOMPARE(values.download, u"1.0 KB/s"_s);
        QCOMPARE(values.upload, u"0.0 KB/s"_s);
    }

    void aValueOfTheWrongTypeStopsTheSample()
    {
        DeviceInfoValues values;
        // QVariantMap sorts by key, which puts local_ip ahead of power_source. That the address is
        // still not applied shows that apply() reads the keys in an order of its own.
        const QVariantMap answer{{u"cpu_user_percent"_s, 10.0},
                                 {u"power_source"_s, 3},
                                 {u"local_ip"_s, u"10.0.0.2"_s}};
        QVERIFY(values.apply(answer, QDateTime::currentDateTime()).has_value());
        QCOMPARE(values.cpuUser, 10.0); // applied before the faulty value
        QCOMPARE(values.localIp, u"-"_s); // after it: not applied
        QVERIFY(values.apply(u"not a map"_s, QDateTime::currentDateTime()).has_value());
    }

    void pageShowsTheSampleAndCopiesTheAddress()
    {
        FakeStats stats;
        RecordingNotifier notifier;
        stats.answer = laptopAnswer();
        ManualClock clock;
        DeviceInfoPage page(clock);
        // The label exists from construction, but its text arrives with the first reply, so this
        // waits for it. The other labels can then be read at once.
        QTRY_COMPARE(page.findChild<QLabel *>(u"network.local_ip"_s)->text(), u"10.0.0.2"_s);
        const auto text = [&](const char *name) {
            return page.findChild<QLabel *>(QString::fromLatin1(name))->text();
        };
        QCOMPARE(text("cpu.cpu"), u"16.8%"_s);
        QCOMPARE(text("storage.storage_usage"), u"24.69%"_s);
        QCOMPARE(text("battery.max_capacity"), u"87.5%"_s);
        // The label uses U+2011, the non-breaking hyphen; a plain "-" would not compare equal.
        QCOMPARE(text("network.network"), u"Wi\u2011Fi"_s);
        QTest::mouseClick(page.findChild<QToolButton *>(u"copyLocalIp"_s), Qt::LeftButton);
        QCOMPARE(stats.desktop.clipboard->entries().value(0).text, u"10.0.0.2"_s);
        // Comparing the whole list also proves that one click gives exactly one toast.
        QCOMPARE(notifier.toasts, QStringList{localizedText(u"copied_to_clipboard"_s)});
    }

    void ticksWhileACallIsOutAreDropped()
    {
        FakeStats stats;
        stats.hold = true;
        DeviceInfoPage page;
        QTRY_COMPARE(stats.calls, 1);
        // Waits beyond a scaled sample period, so that a tick falls due while the first call is
        // still unanswered.
        QVERIFY(testsupport::waitPastTimersOf(intervals::scaled(DeviceInfoPage::kSamplePeriod)));
        QCOMPARE(stats.calls, 1);
        stats.releaseHeld();
        // `hold` is still set, so the second call is held as well; that it was made at all shows
        // that the reply let sampling go on.
        QTRY_VERIFY(stats.calls >= 2);
    }

    void samplingStopsWithThePage()
    {
        FakeStats stats;
        auto page = std::make_unique<DeviceInfoPage>();
        QTRY_VERIFY(stats.calls >= 3);
        stats.hold = true;
        // Stays at one, since ticks are dropped while a call is out.
        QTRY_COMPARE(stats.held.size(), 1);
        page.reset(); // with a call still out
        // Read after the page is gone, so that any later increase would come from a timer or reply
        // that outlived it.
        const int calls = stats.calls;
        stats.releaseHeld(); // the late answer reaches no page
        QVERIFY(testsupport::waitPastTimersOf(intervals::scaled(DeviceInfoPage::kSamplePeriod)));
        QCOMPARE(stats.calls, calls);
    }

    void twoColumnsFrom720()
    {
        FakeStats stats;
        DeviceInfoPage page;
        // Shown first because Qt puts off the resize event of a hidden widget until it is shown,
        // and the column count is checked right after each resize.
        page.show();
        page.resize(720, 600);
        QCOMPARE(page.columns(), 2);
        page.resize(719, 600);
        QCOMPARE(page.columns(), 1);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    void screenshots()
    {
        QFETCH(QString, locale);
        // Replaces the locale from init() before the page is built, so its labels start out in the
        // row's language.
        testsupport::setLocale(locale);
        FakeStats stats;
        stats.answer = laptopAnswer();
        DeviceInfoPage page;
        // Without this wait the picture could be taken before the first sample is shown.
        QTRY_COMPARE(page.values().localIp, u"10.0.0.2"_s);
        QVERIFY(!testsupport::saveScreenshot(page, u"device-info"_s, QSize(900, 760)).isEmpty());
        // English has no texts for the two usage rows: the Chinese ones show.
        QCOMPARE(page.findChild<QLabel *>(u"memory.memory_usage.label"_s)->text(), u"内存使用率"_s);
        QCOMPARE(page.findChild<QLabel *>(u"memory.pressure.label"_s)->text(),
                 locale == u"en_US"_s ? u"Pressure"_s : u"内存压力"_s);
    }

private:
    std::unique_ptr<AppTheme> m_theme;
};

// Q_OBJECT is used in a .cpp here, so the moc output has to be included below the class it
// describes.
TAVOLUNE_TEST(TestUiDeviceInfo)
#include "tst_ui_device_info.moc"
