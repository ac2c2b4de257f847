#include "channels/launch_at_startup_channel.h"

#include "support/test_registry.h"

#include "host_api/method_channel.h"
#include "host_api/plugin_registry.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtConcurrent>
#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {
MethodResult call(BinaryMessenger &messenger, const QString &channel, const QString &method,
                  const QVariant &arguments = {})
{
    return QCoro::waitFor(messenger.invoke(channel, method, arguments));
}

struct Answer
{
    MethodResult result;
    QThread *thread = nullptr; // where the caller resumed
};

QCoro::Task<Answer> callNotingThread(BinaryMessenger &messenger, QString channel, QString method,
                                     QVariant arguments)
{
    auto invoking = messenger.invoke(channel, method, arguments);
    MethodResult result = co_await std::move(invoking);
    co_return Answer{std::move(result), QThread::currentThread()};
}
} // namespace

class TestChannels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QFile::remove(launch_at_startup::autostartEntryPath()); }

    void replyFromWorkerThreadArrivesOnMainThread()
    {
        BinaryMessenger messenger;
        QThread *handlerThread = nullptr;
        MethodChannel(messenger, u"work"_s).setMethodCallHandler([&](const MethodCall &call, MethodReply reply) {
            (void)QtConcurrent::run([reply, call, &handlerThread] {
                handlerThread = QThread::currentThread();
                reply.success(call.arguments.toMap().value(u"x"_s).toInt() * 2);
                reply.success(0); // a second answer is ignored
            });
        });
        const Answer answer = QCoro::waitFor(
                callNotingThread(messenger, u"work"_s, u"double"_s, QVariantMap{{u"x"_s, 21}}));
        QVERIFY(answer.result.isSuccess());
        QCOMPARE(answer.result.value().toInt(), 42);
        QVERIFY(handlerThread && handlerThread != QThread::currentThread());
        QCOMPARE(answer.thread, QThread::currentThread());
    }

    void unknownChannelAndDroppedReply()
    {
        BinaryMessenger messenger;
        QVERIFY(call(messenger, u"nobody"_s, u"x"_s).isNotImplemented());

        MethodChannel(messenger, u"drop"_s).setMethodCallHandler([](const MethodCall &, MethodReply) {});
        const MethodResult dropped = call(messenger, u"drop"_s, u"x"_s);
        QVERIFY(dropped.isError());
        QCOMPARE(dropped.errorCode(), u"NO_REPLY"_s);
    }

    void launchAtStartup_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<bool>("enabledAfter");
        QTest::addColumn<int>("kind");
        const int value = int(MethodResult::Kind::Value);
        QTest::newRow("enable") << u"launchAtStartupSetEnabled"_s
                                << QVariant(QVariantMap{{u"setEnabledValue"_s, true}}) << true << value;
        QTest::newRow("null argument") << u"launchAtStartupSetEnabled"_s << QVariant() << false << value;
        QTest::newRow("not a map") << u"launchAtStartupSetEnabled"_s << QVariant(true) << false << value;
        QTest::newRow("not a boolean") << u"launchAtStartupSetEnabled"_s
                                       << QVariant(QVariantMap{{u"setEnabledValue"_s, u"true"_s}})
                                       << false << value;
        QTest::newRow("unknown method") << u"launchAtStartupToggle"_s << QVariant() << false
                                        << int(MethodResult::Kind::NotImplemented);
    }
    void launchAtStartup()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        QFETCH(bool, enabledAfter);
        QFETCH(int, kind);
        BinaryMessenger messenger;
        launch_at_startup::registerChannel(messenger);
        const MethodResult result = call(messenger, u"launch_at_startup"_s, method, arguments);
        QCOMPARE(int(result.kind()), kind);
        if (result.isSuccess())
            QVERIFY(result.value().isNull());
        const MethodResult state = call(messenger, u"launch_at_startup"_s, u"launchAtStartupIsEnabled"_s);
        QCOMPARE(state.value().typeId(), QMetaType::Bool);
        QCOMPARE(state.value().toBool(), enabledAfter);
    }

    void launchAtStartupEntryRoundTrip()
    {
        BinaryMessenger messenger;
        launch_at_startup::registerChannel(messenger);
        const auto set = [&](bool on) {
            return call(messenger, u"launch_at_startup"_s, u"launchAtStartupSetEnabled"_s,
                        QVariantMap{{u"setEnabledValue"_s, on}});
        };
        QVERIFY(set(true).isSuccess());
        QFile entry(launch_at_startup::autostartEntryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("\nExec="));
        entry.close();

        QVERIFY(set(false).isSuccess());
        QVERIFY(!QFile::exists(launch_at_startup::autostartEntryPath()));
        QCOMPARE(call(messenger, u"launch_at_startup"_s, u"launchAtStartupIsEnabled"_s).value().toBool(), false);
    }

    void entrySwitchedOffByTheDesktopCountsAsDisabled()
    {
        launch_at_startup::setEnabled(true, u"/opt/my app/tavolune"_s);
        QVERIFY(launch_at_startup::isEnabled());
        QFile entry(launch_at_startup::autostartEntryPath());
        QVERIFY(entry.open(QIODevice::Append));
        entry.write("Hidden=true\n");
        entry.close();
        QVERIFY(!launch_at_startup::isEnabled());
    }
};
TAVOLUNE_TEST(TestChannels)

#include "tst_host_channels.moc"
