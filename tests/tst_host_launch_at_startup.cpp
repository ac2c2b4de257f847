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
