#include "core/clock.h"
#include "services/api_client.h"
#include "services/auth_service.h"
#include "services/device_service.h"
#include "services/encryption_service.h"
#include "services/prompt_service.h"
#include "services/service_settings.h"
#include "services/service_stream.h"
#include "services/user_service.h"
#include "support/json_test.h"
#include "support/message_capture.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using Reply = FakeService::Reply;

class TestApiClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { intervals::setScale(1.0); }

    void baseUrlRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << u"https://service.example/api/"_s << true;
        QTest::newRow("http loopback v4") << u"http://127.0.0.1:8080/api/"_s << true;
        QTest::newRow("http localhost") << u"http://localhost:8080/api/"_s << true;
        QTest::newRow("http loopback v6") << u"http://[::1]:8080/api/"_s << true;
        QTest::newRow("http elsewhere") << u"http://service.example/api/"_s << false;
        QTest::newRow("http private address") << u"http://192.168.1.2/api/"_s << false;
        QTest::newRow("other scheme") << u"ftp://service.example/api/"_s << false;
        QTest::newRow("credentials inside") << u"https://user:pw@service.example/api/"_s << false;
        QTest::newRow("no host") << u"https:///api/"_s << false;
    }
    void baseUrlRules()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        qputenv("TAVOLUNE_SERVICE_URL", url.toUtf8());
        QCOMPARE(bool(service_settings::baseUrl()), accepted);
        ApiClient client;
        QCOMPARE(bool(QCoro::waitFor(client.init())), accepted);
        qunsetenv("TAVOLUNE_SERVICE_URL");
    }

    void pathIsAppendedToTheBasePath()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        QCOMPARE(f.client.resolve(u"/translate"_s).path(), u"/api/translate"_s);
    }

    void envelope_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<Json>("data");
        QTest::addColumn<QString>("message"); // of the failure
        QTest::addColumn<QString>("toast");
        QTest::newRow("data list") << QByteArray(R"({"code":0,"data":[1,2]})") << true << Json{1, 2}
                                   << QString() << QString();
        QTest::newRow("no data") << QByteArray(R"({"code":0})") << true << Json() << QString()
                                 << QString();
        QTest::newRow("plain list")
                << QByteArray("[1,2]") << true << Json{1, 2} << QString() << QString();
        QTest::newRow("object without code")
                << QByteArray(R"({"a":1})") << true << Json{{"a", 1}} << QString() << QString();
        QTest::newRow("plain text")
                << QByteArray("hello") << true << Json("hello") << QString() << QString();
        QTest::newRow("code as text") << QByteArray(R"({"code":"0","msg":"停用"})") << false
                                      << Json() << u"停用"_s << u"停用"_s;
        QTest::newRow("code 5 without msg") << QByteArray(R"({"code":5})") << false << Json()
                                            << u"未知错误"_s << u"服务器响应错误: 200"_s;
        QTest::newRow("code 5 with msg") << QByteArray(R"({"code":5,"msg":"余额不足"})") << false
                                         << Json() << u"余额不足"_s << u"余额不足"_s;
    }
    void envelope()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, succeeds);
        QFETCH(Json, data);
        QFETCH(QString, message);
        QFETCH(QString, toast);
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/t"_s, Reply::text(body, 200, "application/json"));

        MessageCapture capture;
        const Result<Json> answer = QCoro::waitFor(f.client.post(u"/t"_s));
        QCOMPARE(bool(answer), succeeds);
        if (succeeds) {
            QCOMPARE(*answer, data);
            QVERIFY(f.notifier.toasts.isEmpty());
            return;
        }
        QCOMPARE(answer.error().message, message);
        QCOMPARE(f.notifier.toasts, QStringList{toast});
        // Once with the service's text, once with the mapped one.
        QCOMPARE(capture.count(u"API Error: "_s + message), 1);
        QCOMPARE(capture.count(u"API Error: 服务器响应错误: 200"_s), 1);
    }

    void quietPostShowsNoToast()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/t"_s, Reply::json(Json{{"code", 7}, {"msg", "x"}}));
        ApiClient::PostOptions quiet;
        quiet.showToast = false;
        QVERIFY(!QCoro::waitFor(f.client.post(u"/t"_s, nullptr, quiet)));
        QVERIFY(f.notifier.toasts.isEmpty());
    }

    void getWithServerErrorGivesNull()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/t"_s, Reply::text("<html>boom</html>", 500));
        MessageCapture capture;
        ApiClient::GetOptions options;
        options.queryParameters = {{u"page"_s, 2}, {u"q"_s, u"a b"_s}};
        const Json data = QCoro::waitFor(f.client.get(u"/t"_s, options));
        QVERIFY(data.is_null());
        QCOMPARE(capture.count(u"API Error: 服务器响应错误: 500"_s), 1);
        QCOMPARE(f.notifier.toasts, QStringList{u"服务器响应错误: 500"_s});
        const auto request = f.service.lastRequest(u"/t"_s);
        QVERIFY(request);
        QCOMPARE(request->method, QByteArray("GET"));
        QCOMPARE(QUrlQuery(request->query).queryItemValue(u"page"_s), u"2"_s);
        QCOMPARE(QUrlQuery(request->query).queryItemValue(u"q"_s), u"a b"_s);
    }

    void toastPrefersTheBodysMsg()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/t"_s, Reply::json(Json{{"msg", "维护中"}}, 503));
        QVERIFY(!QCoro::waitFor(f.client.post(u"/t"_s)));
        QCOMPARE(f.notifier.toasts, QStringList{u"维护中"_s});
    }

    void tokenRefresh_data()
    {
        QTest::addColumn<Json>("envelope");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("asked and given")
                << Json{{"code", 0}, {"needRefreshToken", true}, {"newToken", "new"}} << true;
        QTest::newRow("asked, nothing given")
                << Json{{"code", 0}, {"needRefreshToken", true}} << false;
        QTest::newRow("given, not asked") << Json{{"code", 0}, {"newToken", "new"}} << false;
        QTest::newRow("asked as text")
                << Json{{"code", 0}, {"needRefreshToken", "true"}, {"newToken", "new"}} << false;
        QTest::newRow("failed envelope")
                << Json{{"code", 1}, {"needRefreshToken", true}, {"newToken", "new"}} << false;
    }
    void tokenRefresh()
    {
        QFETCH(Json, envelope);
        QFETCH(bool, replaced);
        ServiceFixture f;
        QVERIFY(f.ready());
        f.client.setToken(u"old"_s);
        f.service.script(u"/refresh"_s, Reply::json(envelope));
        f.service.script(u"/next"_s, Reply::envelope(nullptr));
        QSignalSpy refreshed(&f.client, &ApiClient::tokenRefreshed);

        (void)QCoro::waitFor(f.client.post(u"/refresh"_s));
        QVERIFY(QCoro::waitFor(f.client.post(u"/next"_s)));
        QCOMPARE(f.service.lastRequest(u"/next"_s)->headers.value("authorization"),
                 replaced ? QByteArray("Bearer new") : QByteArray("Bearer old"));
        QCOMPARE(refreshed.count(), replaced ? 1 : 0);
        if (replaced)
            QCOMPARE(refreshed.first().first().toString(), u"new"_s);
    }

    void requestHeaders()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/t"_s, Reply::envelope(nullptr));
        QVERIFY(QCoro::waitFor(f.client.post(u"/t"_s, Json{{"a", 1}})));
        auto request = *f.service.lastRequest(u"/t"_s);
        QVERIFY(!request.headers.contains("authorization"));
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.body, QByteArray(R"({"a":1})"));
        QCOMPARE(request.deviceId, std::optional<QString>(DeviceService::getDeviceId()));

        f.client.setToken(u"abc"_s);
        QVERIFY(QCoro::waitFor(f.client.post(u"/t"_s)));
        QCOMPARE(f.service.lastRequest(u"/t"_s)->headers.value("authorization"),
                 QByteArray("Bearer abc"));
        f.client.setToken(std::nullopt);
        QVERIFY(QCoro::waitFor(f.client.post(u"/t"_s)));
        QVERIFY(!f.service.lastRequest(u"/t"_s)->headers.contains("authorization"));
    }

    void deviceHeaderHoldsTheReversedIdentity()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/t"_s, Reply::envelope(nullptr));
        QVERIFY(QCoro::waitFor(f.client.post(u"/t"_s)));
        const QByteArray header = f.service.lastRequest(u"/t"_s)->headers.value("xxx-d-d");
        QVERIFY(header.contains("%3A")); // encoded as a URI component
        const Result<Json> plain = EncryptionService::decryptUserInfo(
                QString::fromLatin1(QByteArray::fromPercentEncoding(header)));
        QVERIFY(plain);
        QString reversed = DeviceService::getDeviceId();
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(*plain, (Json{{"o", reversed.toStdString()}}));
    }

    void unauthorizedSignsOutSilently()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/t"_s, Reply::json(Json{{"code", 401}, {"msg", "未登录"}}, 401));
        QSignalSpy unauthorized(&f.client, &ApiClient::unauthorized);
        MessageCapture capture;

        const Result<Json> posted = QCoro::waitFor(f.client.post(u"/t"_s));
        QVERIFY2(!posted, posted ? json::dump(*posted).toUtf8().constData() : "");
        QCOMPARE(posted.error().httpStatus, 401);
        QVERIFY(QCoro::waitFor(f.client.get(u"/t"_s)).is_null());
        std::unique_ptr<ServiceStream> stream = f.client.postStream(u"/t"_s, Json::object(), true);
        QSignalSpy failed(stream.get(), &ServiceStream::failed);
        QSignalSpy finished(stream.get(), &ServiceStream::finished);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().value<Error>().httpStatus, 401);

        QCOMPARE(unauthorized.count(), 3);
        QVERIFY(f.notifier.toasts.isEmpty());
        QVERIFY(!capture.contains(u"API Error"_s));
    }

    void refusedConnection()
    {
        qputenv("TAVOLUNE_PAYLOAD_KEY", ServiceFixture::kPayloadKey);
        qputenv("TAVOLUNE_SERVICE_URL", QByteArray(kRefusingBaseUrl) + "api/");
        ApiClient client;
        QVERIFY(QCoro::waitFor(client.init()));
        RecordingNotifier notifier;
        MessageCapture capture;

        const Result<Json> posted = QCoro::waitFor(client.post(u"/t"_s));
        QVERIFY(!posted);
        QCOMPARE(posted.error().message, u"连接错误，请检查网络"_s);
        QCOMPARE(posted.error().kind, ErrorKind::Network);

        std::unique_ptr<ServiceStream> quiet = client.postStream(u"/t"_s, Json::object(), false);
        QSignalSpy quietFailed(quiet.get(), &ServiceStream::failed);
        QTRY_COMPARE(quietFailed.count(), 1);
        QCOMPARE(quietFailed.first().first().value<Error>().message, u"连接错误，请检查网络"_s);
        QCOMPARE(notifier.toasts, QStringList{u"连接错误，请检查网络"_s}); // the post's only

        std::unique_ptr<ServiceStream> loud = client.postStream(u"/t"_s, Json::object(), true);
        QSignalSpy loudFinished(loud.get(), &ServiceStream::finished);
        QTRY_COMPARE(loudFinished.count(), 1);
        QCOMPARE(notifier.toasts.size(), 2);
        QCOMPARE(capture.count(u"API Error: 连接错误，请检查网络"_s), 3);
        qunsetenv("TAVOLUNE_SERVICE_URL");
    }

    void unansweredRequestTimesOut()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        Reply hang;
        hang.hang = true;
        f.service.script(u"/t"_s, hang);
        intervals::setScale(0.005); // 120 s → 0.6 s
        const Result<Json> posted = QCoro::waitFor(f.client.post(u"/t"_s));
        QVERIFY2(!posted, posted ? json::dump(*posted).toUtf8().constData() : "");
        QCOMPARE(posted.error().message, u"连接超时"_s);
        QCOMPARE(f.notifier.toasts, QStringList{u"连接超时"_s});
    }

    void brokenBodyFailsAnOrdinaryCall()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        Reply broken = Reply::stream({R"({"code":0,)"});
        broken.closeMidBody = true;
        f.service.script(u"/t"_s, broken);
        const Result<Json> posted = QCoro::waitFor(f.client.post(u"/t"_s));
        // Qt 6.4 sometimes ends a chunked body cut by the peer without an error; the cut text
        // then passes through as text, never as a decoded envelope.
        if (posted)
            QVERIFY(!posted->is_object());
        else
            QCOMPARE(posted.error().message, u"连接错误，请检查网络"_s);
    }

    void loadingIndicatorSpansTheCall()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/ok"_s, Reply::envelope(1));
        f.service.script(u"/bad"_s, Reply::text("x", 500));
        ApiClient::PostOptions loading;
        loading.showLoading = true;
        QVERIFY(QCoro::waitFor(f.client.post(u"/ok"_s, nullptr, loading)));
        QVERIFY(!QCoro::waitFor(f.client.post(u"/bad"_s, nullptr, loading)));
        ApiClient::GetOptions getLoading;
        getLoading.showLoading = true;
        (void)QCoro::waitFor(f.client.get(u"/bad"_s, getLoading));
        QCOMPARE(f.notifier.loadingShows, 3);
        QCOMPARE(f.notifier.loadingDepth, 0);
    }

    void secretsStayOutOfTheLog()
    {
        MessageCapture capture;
        {
            ServiceFixture f;
            QVERIFY(f.ready());
            f.client.setToken(u"secret-token-value"_s);
            f.service.script(u"/t"_s, Reply::json(Json{{"code", 3}, {"msg", "no"}}));
            (void)QCoro::waitFor(f.client.post(u"/t"_s));
            const QByteArray header = f.service.lastRequest(u"/t"_s)->headers.value("xxx-d-d");
            const QString port = QString::number(f.service.baseUrl().port());
            for (const QString &line : capture.lines()) {
                QVERIFY2(!line.contains(u"secret-token-value"_s), qPrintable(line));
                QVERIFY2(!line.contains(QString::fromLatin1(header.left(20))), qPrintable(line));
                QVERIFY2(!line.contains(QString::fromLatin1(ServiceFixture::kPayloadKey)),
                         qPrintable(line));
                QVERIFY2(!line.contains(u"127.0.0.1:"_s + port), qPrintable(line));
                QVERIFY2(!line.contains(DeviceService::getDeviceId()), qPrintable(line));
            }
        }
        QVERIFY(capture.contains(u"/t"_s)); // the call itself is logged
    }
};
TAVOLUNE_TEST(TestApiClient)

class TestAuthCalls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenAnswerShapes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Json>("data");
        QTest::addColumn<QString>("token"); // empty: the call fails
        QTest::newRow("login: text") << u"/auth/login"_s << Json("t1") << u"t1"_s;
        QTest::newRow("login: object with data")
                << u"/auth/login"_s << Json{{"data", "t2"}} << u"t2"_s;
        QTest::newRow("login: object with token only")
                << u"/auth/login"_s << Json{{"token", "t3"}} << QString();
        QTest::newRow("login: number") << u"/auth/login"_s << Json(5) << QString();
        QTest::newRow("device: text") << u"/users/tempToken"_s << Json("t4") << u"t4"_s;
        QTest::newRow("device: object with token")
                << u"/users/tempToken"_s << Json{{"token", "t5"}} << u"t5"_s;
        QTest::newRow("device: object with data only")
                << u"/users/tempToken"_s << Json{{"data", "t6"}} << QString();
    }
    void tokenAnswerShapes()
    {
        QFETCH(QString, path);
        QFETCH(Json, data);
        QFETCH(QString, token);
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(path, Reply::envelope(data));
        AuthService auth(f.client);
        const Result<QString> answer = path == u"/auth/login"_s
                ? QCoro::waitFor(auth.loginWithSms(u"13800000000"_s, u"1234"_s))
                : QCoro::waitFor(auth.requestTempToken(u"payload"_s));
        if (token.isEmpty()) {
            QVERIFY(!answer);
            QVERIFY(answer.error().message.startsWith(u"登录失败: "_s));
            QVERIFY(answer.error().message.contains(u"登录响应格式错误"_s));
        } else {
            QVERIFY(answer);
            QCOMPARE(*answer, token);
        }
    }

    void failedSignInCallIsWrapped()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        AuthService auth(f.client);
        const Result<QString> answer =
                QCoro::waitFor(auth.loginWithSms(u"13800000000"_s, u"wrong"_s));
        QVERIFY(!answer);
        QCOMPARE(answer.error().message, u"登录失败: 验证码错误"_s);
        QCOMPARE(f.notifier.toasts, QStringList{u"验证码错误"_s});
        QCOMPARE(f.service.lastRequest(u"/auth/login"_s)->body,
                 QByteArray(R"({"phone":"13800000000","code":"wrong"})"));
        QVERIFY(QCoro::waitFor(auth.sendSms(u"13800000000"_s)));
    }

    void deviceSignInAndUserRecord()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        AuthService auth(f.client);
        const Result<QString> payload = EncryptionService::encryptUserInfo(
                Json{{"deviceId", DeviceService::getDeviceId().toStdString()}});
        QVERIFY(payload);
        const Result<QString> token = QCoro::waitFor(auth.requestTempToken(*payload));
        QVERIFY(token);
        QCOMPARE(f.service.issuedTokens(), QStringList{*token});
        const auto request = f.service.lastRequest(u"/users/tempToken"_s);
        QCOMPARE(json::string(*request->signInPayload, "deviceId"), request->deviceId);

        // The record needs the token.
        QVERIFY(!QCoro::waitFor(auth.getUserInfo()));
        auth.setToken(*token);
        const Result<Json> record = QCoro::waitFor(auth.getUserInfo());
        QVERIFY(record);
        QCOMPARE(json::string(*record, "uid"), std::optional<QString>(u"u-1001"_s));
        auth.clearToken();
        QVERIFY(!f.client.hasToken());
    }

    void userRecordAnswerShapes_data()
    {
        QTest::addColumn<Json>("data");
        QTest::newRow("no data key") << Json{{"record", "x"}};
        QTest::newRow("data not text") << Json{{"data", 5}};
        QTest::newRow("a list") << Json::array();
    }
    void userRecordAnswerShapes()
    {
        QFETCH(Json, data);
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/users/info"_s, Reply::envelope(data));
        const Result<Json> record = QCoro::waitFor(UserService(f.client).getUserInfo());
        QVERIFY(!record);
        QCOMPARE(record.error().message, u"获取用户信息失败: 用户信息响应格式错误"_s);
    }

    void promptSetFetch()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        PromptService prompts;
        QCOMPARE(QCoro::waitFor(prompts.fetchPrompts(f.client)), FakeService::promptSet());
        QCOMPARE(*prompts.prompts(), FakeService::promptSet());

        // A later failure puts the built-in set back, after the client's toast.
        f.service.script(u"/translate/prompts"_s, Reply::text("down", 500));
        QCOMPARE(QCoro::waitFor(prompts.fetchPrompts(f.client)), PromptSet::builtIn().json());
        QCOMPARE(f.notifier.toasts, QStringList{u"服务器响应错误: 500"_s});
        QCOMPARE(f.service.hits(u"/translate/prompts"_s), 2);
    }

    void undecryptableUserRecord()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        f.service.script(u"/users/info"_s, Reply::envelope(Json{{"data", "00:11"}}));
        const Result<Json> record = QCoro::waitFor(UserService(f.client).getUserInfo());
        QVERIFY(!record);
        QVERIFY(record.error().message.startsWith(
                u"获取用户信息失败: 解密失败（已重试 3 次）: "_s));
    }
};
TAVOLUNE_TEST(TestAuthCalls)

#include "tst_service_client.moc"
