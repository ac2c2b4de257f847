#include "channels/launch_at_startup_channel.h"
#include "core/detach.h"
#include "db/db.h"
#include "db/setting_db.h"
#include "host_api/method_channel.h"
#include "support/message_capture.h"
#include "support/test_registry.h"
#include "utils/launch_at_startup.h"

#include <QFile>
#include <QTest>
#include <qcorotask.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> forward(BinaryMessenger *host, MethodCall call, MethodReply reply)
{
    MethodResult answer =
            co_await host->invoke(u"launch_at_startup"_s, call.method, call.arguments);
    reply.send(std::move(answer));
}

// The app's side of the channel, recording every call before the real host handler answers it.
struct RecordingChannel
{
    RecordingChannel()
    {
        launch_at_startup::registerChannel(host);
        app.setHandler(u"launch_at_startup"_s, [this](const MethodCall &call, MethodReply reply) {
            calls.append(call.method);
            core::detach(forward(&host, call, std::move(reply)));
        });
    }

    BinaryMessenger host;
    BinaryMessenger app;
    QStringList calls;
};

// One Exec= argument as a desktop reads it: string escapes first (an unknown one is refused, as
// GLib does), then the double quotes and their backslashes, then "%%".
QString execArgumentAsRead(const QString &value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\') {
            unescaped += value[i];
            continue;
        }
        const QChar next = ++i < value.size() ? value[i] : QChar();
        const qsizetype known = QStringView(u"s\\ntr").indexOf(next);
        if (known < 0)
            return {};
        unescaped += QStringView(u" \\\n\t\r")[known];
    }
    const bool quoted =
            unescaped.size() >= 2 && unescaped.startsWith(u'"') && unescaped.endsWith(u'"');
    const QStringView body = quoted ? QStringView(unescaped).sliced(1, unescaped.size() - 2)
                                    : QStringView(unescaped);
    QString argument;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (quoted && body[i] == u'\\' && i + 1 < body.size())
            ++i;
        argument += body[i];
    }
    return argument.replace(u"%%"_s, u"%"_s);
}

const QString kIs = u"launchAtStartupIsEnabled"_s;
const QString kSet = u"launchAtStartupSetEnabled"_s;

} // namespace

class TestLaunchAtStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QFile::remove(launch_at_startup::autostartEntryPath()); }

    void changesTheHostOnlyWhenItDiffers_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("enable, already on") << true << true << QStringList{kIs};
        QTest::newRow("enable, off") << false << true << QStringList{kIs, kSet};
        QTest::newRow("disable, on") << true << false << QStringList{kIs, kSet};
        QTest::newRow("disable, already off") << false << false << QStringList{kIs};
    }
    void changesTheHostOnlyWhenItDiffers()
    {
        QFETCH(bool, registered);
        QFETCH(bool, enable);
        QFETCH(QStringList, calls);
        launch_at_startup::setEnabled(registered, u"/opt/tavolune/tavolune"_s);
        RecordingChannel channel;
        LaunchAtStartup launch(channel.app);
        const Result<void> done = QCoro::waitFor(enable ? launch.enable() : launch.disable());
        QVERIFY(done);
        QCOMPARE(channel.calls, calls);
        QCOMPARE(launch_at_startup::isEnabled(), enable);
    }

    void execLineRoundTrips_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QByteArray>("exec"); // as written after "Exec="
        QTest::newRow("plain") << u"/opt/tavolune/tavolune"_s
                               << QByteArray("/opt/tavolune/tavolune");
        QTest::newRow("blank") << u"/opt/my app/tavolune"_s
                               << QByteArray("\"/opt/my app/tavolune\"");
        QTest::newRow("dollar, quote, backslash")
                << u"/opt/a$b\"c\\d/tavolune"_s
                << QByteArray("\"/opt/a\\\\$b\\\\\"c\\\\\\\\d/tavolune\"");
        QTest::newRow("backtick") << u"/opt/`x`/tavolune"_s
                                  << QByteArray("\"/opt/\\\\`x\\\\`/tavolune\"");
        QTest::newRow("percent") << u"/opt/100%/tavolune"_s << QByteArray("/opt/100%%/tavolune");
        QTest::newRow("tab and newline")
                << u"/opt/a\tb\nc/tavolune"_s << QByteArray("\"/opt/a\\tb\\nc/tavolune\"");
        QTest::newRow("carriage return")
                << u"/opt/a\rb/tavolune"_s << QByteArray("/opt/a\\rb/tavolune");
    }
    void execLineRoundTrips()
    {
        QFETCH(QString, executable);
        QFETCH(QByteArray, exec);
        launch_at_startup::setEnabled(true, executable);
        QVERIFY(launch_at_startup::isEnabled());
        QFile entry(launch_at_startup::autostartEntryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = entry.readAll().split('\n');
        const auto line = std::find_if(lines.cbegin(), lines.cend(),
                                       [](const QByteArray &l) { return l.startsWith("Exec="); });
        QVERIFY(line != lines.cend());
        QCOMPARE(line->mid(5), exec);
        QCOMPARE(execArgumentAsRead(QString::fromUtf8(line->mid(5))), executable);
    }

    void hostFailures_data()
    {
        QTest::addColumn<int>("answer"); // 0 empty, 1 error, 2 no handler
        QTest::addColumn<QString>("error");
        QTest::newRow("empty answer") << 0 << u"launchAtStartupIsEnabled gave no answer"_s;
        QTest::newRow("error") << 1 << u"PlatformException(E, broken)"_s;
        QTest::newRow("no handler") << 2 << u"MissingPluginException"_s;
    }
    void hostFailures()
    {
        QFETCH(int, answer);
        QFETCH(QString, error);
        BinaryMessenger app;
        QStringList calls;
        if (answer != 2) {
            app.setHandler(u"launch_at_startup"_s, [&](const MethodCall &call, MethodReply reply) {
                calls.append(call.method);
                if (answer == 0)
                    reply.success();
                else
                    reply.error(u"E"_s, u"broken"_s);
            });
        }
        const Result<void> done = QCoro::waitFor(LaunchAtStartup(app).enable());
        QVERIFY(!done);
        QVERIFY2(done.error().message.startsWith(error), qPrintable(done.error().message));
        QCOMPARE(calls, answer == 2 ? QStringList() : QStringList{kIs}); // never a blind change
    }

    void startUpAppliesTheStoredSwitch_data()
    {
        QTest::addColumn<QByteArray>("stored"); // box value as JSON, empty for absent
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent counts as on") << QByteArray() << false << true;
        QTest::newRow("text counts as absent") << QByteArray("\"false\"") << false << true;
        QTest::newRow("off") << QByteArray("false") << true << false;
    }
    void startUpAppliesTheStoredSwitch()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, registered);
        QFETCH(bool, expected);
        QVERIFY(QCoro::waitFor(Db::instance().init()));
        SettingDb &settings = settingDb();
        QVERIFY(QCoro::waitFor(settings.remove(u"auto-launch-enabled"_s)));
        if (!stored.isEmpty())
            QVERIFY(QCoro::waitFor(settings.put(u"auto-launch-enabled"_s, *json::parse(stored))));
        launch_at_startup::setEnabled(registered, u"/opt/tavolune/tavolune"_s);
        RecordingChannel channel;
        MessageCapture capture;
        QCoro::waitFor(utils::initAutoLaunch(settings, channel.app));
        QVERIFY(capture.startingWith(u"初始化开机自启动状态失败: "_s).isEmpty());
        QCOMPARE(launch_at_startup::isEnabled(), expected);
    }

    void startUpPrintsAFailure()
    {
        BinaryMessenger nobody;
        MessageCapture capture;
        QCoro::waitFor(utils::initAutoLaunch(settingDb(), nobody));
        QCOMPARE(capture.startingWith(u"初始化开机自启动状态失败: MissingPluginException"_s).size(),
                 1);
    }
};
TAVOLUNE_TEST(TestLaunchAtStartup)

#include "tst_host_launch_at_startup.moc"
