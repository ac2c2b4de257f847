/*
 * Runs the account record, the account state, the overlays, start-up sign-in and the feedback
 * calls against a fake HTTP service living in the test process. Account tests build an
 * AccountFixture, check ready(), script answers by path, wait for the coroutine and then compare
 * three places: the provider in memory, the secret store that holds the token, and the box that
 * holds the user record. Where work may outlast the awaited call, the QTRY macros keep the event
 * loop turning until the state is reached. The box, the current notifier, the interval scale and
 * the environment belong to the whole process, so the order of set-up and cleanup matters.
 */
#include "core/app_paths.h"
#include "core/clock.h"
#include "db/db.h"
#include "db/key_value_box.h"
#include "db/setting_db.h"
#include "host_api/host_context.h"
#include "i18n/translation_lookup.h"
#include "main/start_up.h"
#include "models/user_info.h"
#include "providers/user_info_provider.h"
#include "services/api_client.h"
#include "services/encryption_service.h"
#include "services/feedback_service.h"
#include "services/prompt_service.h"
#include "services/user_service.h"
#include "support/fake_plugin_registry.h"
#include "support/fake_secret_store.h"
#include "support/json_test.h"
#include "support/message_capture.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "widgets/overlay_notifier.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

using Reply = FakeService::Reply;

// Pins down both directions of the record format: which JSON is accepted by fromJson(), and the
// exact text toJson() leads to.
class TestUserInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before readsRecords() and then runs that test once for each row. A status
    // of 3 or -1 lies outside the accepted range; 1 here and 2 in writesExactlySixKeys() are read.
    void readsRecords_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("readable");
        QTest::newRow("full") << QByteArray(R"({"uid":"u1","phone":"138","isAdmin":true,)"
                                            R"("status":1,"email":"a@b.c","emailVerified":true})")
                              << true;
        // No key is required: what is missing keeps the default that writesExactlySixKeys() spells
        // out.
        QTest::newRow("empty object") << QByteArray("{}") << true;
        // Unknown keys are passed over, and a null email counts as no email rather than as a wrong
        // type.
        QTest::newRow("extra keys and null email")
                << QByteArray(R"({"uid":"u1","email":null,"password":"x","other":[1]})") << true;
        QTest::newRow("status 3") << QByteArray(R"({"status":3})") << false;
        QTest::newRow("status -1") << QByteArray(R"({"status":-1})") << false;
        // Types are not converted: 0 would be a good status, but the text "0" is refused, as are
        // the number for uid and the text for isAdmin below.
        QTest::newRow("status as text") << QByteArray(R"({"status":"0"})") << false;
        QTest::newRow("uid as a number") << QByteArray(R"({"uid":5})") << false;
        QTest::newRow("isAdmin as text") << QByteArray(R"({"isAdmin":"true"})") << false;
        // This is valid JSON, so the refusal has to come from fromJson() and not from the parser.
        QTest::newRow("not an object") << QByteArray("[]") << false;
    }
    void readsRecords()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, readable);
        // The parse result is dereferenced unchecked, so a new row must hold well-formed JSON even
        // when its record is meant to be refused.
        QCOMPARE(bool(UserInfo::fromJson(*json::parse(record))), readable);
    }

    // Compares the dumped text as a whole, so an added, missing, renamed or reordered key fails
    // the test.
    void writesExactlySixKeys()
    {
        const Result<UserInfo> full = UserInfo::fromJson(*json::parse(QByteArray(
                R"({"uid":"u1","phone":"138","isAdmin":true,"status":2,"email":"a@b.c","emailVerified":true})")));
        QVERIFY(full);
        QCOMPARE(full->status, UserStatus::Deleted);
        QCOMPARE(
                json::dump(full->toJson()),
                uR"({"uid":"u1","phone":"138","isAdmin":true,"status":2,"email":"a@b.c","emailVerified":true})"_s);
        // Reading back what was written gives an equal record, which the stored copy relies on
        // between runs.
        QCOMPARE(*UserInfo::fromJson(full->toJson()), *full);
        // In an empty record only email is null; uid and phone are written as empty strings.
        QCOMPARE(
                json::dump(UserInfo().toJson()),
                uR"({"uid":"","phone":"","isAdmin":false,"status":0,"email":null,"emailVerified":false})"_s);
    }
};
TAVOLUNE_TEST(TestUserInfo)

// A fake service, a client, a settings store on a fresh box with a fake secure store, and the
// account state over them.
struct AccountFixture : ServiceFixture
{
    // The base class and all members, the account provider included, are built before this body
    // runs, so the provider exists before the box is opened.
    AccountFixture()
        : settings(secrets)
    {
        // The box is closed before its directory is deleted, so that init() opens a new one on an
        // empty directory and nothing stored by an earlier test is seen.
        BaseDb::closeBoxForTesting();
        QDir(app_paths::documentsDirectory()).removeRecursively();
        // The settings are initialised only after the database has opened; a failure of either
        // leaves boxOpen false, which ready() reports to the test.
        boxOpen = bool(QCoro::waitFor(Db::instance().init()))
                && bool(QCoro::waitFor(settings.init()));
    }

    bool ready() const { return ServiceFixture::ready() && boxOpen; }
    std::optional<Json> stored(const char *key) const
    {
        // A failed read and a key that is not there both come back as nullopt.
        const Result<std::optional<Json>> value = settings.readJsonText(QString::fromLatin1(key));
        return value ? *value : std::nullopt;
    }
    // Both persistent keys hold something, as after an earlier sign-in.
    void storeOldSignIn()
    {
        // Written through the settings and not through the provider, so the stores are filled
        // while the provider itself has signed nobody in.
        QCoro::waitFor(settings.saveToken(u"old-token"_s));
        UserInfo old;
        old.uid = u"old"_s;
        QCoro::waitFor(settings.saveUserInfo(old));
    }

    // Declaration order counts here: settings is built from secrets, and account from settings, so
    // account is also destroyed first. The shared pointer lets a test look into the same store the
    // settings write to.
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    SettingDb settings;
    bool boxOpen = false;
    UserInfoProvider account{client, settings};
};

class TestAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { intervals::setScale(1.0); }

    void autoLoginSignsInAndStores()
    {
        AccountFixture f;
        QVERIFY(f.ready());
        QSignalSpy changed(&f.account, &UserInfoProvider::changed);
        bool loggingInSeen = false;
        // isLoggingIn() is already false again when autoLogin() returns, so it is sampled at each
        // notice; the |= keeps a true once seen.
        connect(&f.account, &UserInfoProvider::changed, this,
                [&] { loggingInSeen |= f.account.isLoggingIn(); });

        // waitFor() runs an event loop until the task ends, which also lets the notices and
        // network answers be handled meanwhile.
        QCoro::waitFor(f.account.autoLogin());
        QVERIFY(f.account.isLoggedIn());
        QVERIFY(!f.account.isLoggingIn());
        QVERIFY(loggingInSeen);
        QCOMPARE(f.service.issuedTokens().size(), 1);
        const QString token = f.service.issuedTokens().first();
        QCOMPARE(f.account.token(), std::optional<QString>(token));
        QCOMPARE(f.secrets->items().value(u"token"_s), token);
        QVERIFY(!f.stored("token")); // never in the box
        QCOMPARE(f.account.userInfo()->uid, u"u-1001"_s);
        const std::optional<Json> record = f.stored("user-info");
        QVERIFY(record);
        QCOMPARE(*record, f.account.userInfo()->toJson());
        QVERIFY(!record->contains("password"));
        // A lower bound only: further notices during the sign-in are allowed.
        QVERIFY(changed.count() >= 3);
        // The record was fetched with the new token, and the sign-in payload matched the device.
        QCOMPARE(f.service.lastRequest(u"/users/info"_s)->headers.value("authorization"),
                 "Bearer " + token.toUtf8());
        QVERIFY(f.service.lastRequest(u"/users/tempToken"_s)->signInPayload);
    }

    // Each row breaks the sign-in at a different step: the token request, a record answer lacking
    // its inner "data", and a record that opens but does not pass UserInfo::fromJson().
    void failedAutoLoginSignsOut_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Json>("data");
        QTest::addColumn<QString>("toast");
        // The refusal's own message is what the user gets to see; the two rows about a bad record
        // expect no toast.
        QTest::newRow("token refused")
                << u"/users/tempToken"_s << Json{{"code", 1001}, {"msg", "设备校验失败"}}
                << u"设备校验失败"_s;
        QTest::newRow("record without data")
                << u"/users/info"_s << Json{{"code", 0}, {"data", {{"record", "x"}}}} << QString();
        QTest::newRow("record with a bad status")
                << u"/users/info"_s << Json() << QString(); // scripted below
    }
    void failedAutoLoginSignsOut()
    {
        QFETCH(QString, path);
        QFETCH(Json, data);
        QFETCH(QString, toast);
        AccountFixture f;
        QVERIFY(f.ready());
        f.storeOldSignIn();
        // A null Json marks the row whose answer is built here, once the fixture is up. The record
        // is properly encrypted, so it is the status of 3 that gets it refused.
        if (data.is_null()) {
            const Result<QString> record =
                    EncryptionService::encryptUserInfo(Json{{"uid", "u"}, {"status", 3}});
            data = Json{{"code", 0}, {"data", {{"data", record->toStdString()}}}};
        }
        f.service.script(path, Reply::json(data));
        QCoro::waitFor(f.account.autoLogin());
        // Polled, so the test does not depend on the stores being cleared by the time autoLogin()
        // returns.
        QTRY_VERIFY(!f.secrets->items().contains(u"token"_s));
        QVERIFY(!f.account.isLoggedIn());
        QVERIFY(!f.account.isLoggingIn());
        QVERIFY(!f.account.token());
        QVERIFY(!f.client.hasToken());
        QVERIFY(!f.stored("user-info"));
        QCOMPARE(f.notifier.toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
    }

    void offlineStartSignsOutWithTheConnectionToast()
    {
        AccountFixture f;
        QVERIFY(f.ready());
        f.storeOldSignIn();
        // Port 0 lets the system pick a free port. The number is read while the server still
        // listens, since serverPort() gives 0 after close(); then nothing answers there and the
        // connection fails.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        qputenv("TAVOLUNE_SERVICE_URL",
                "http://127.0.0.1:" + QByteArray::number(closed.serverPort()) + "/api/");
        closed.close();
        ApiClient offline;
        QVERIFY(QCoro::waitFor(offline.init()));
        // A second provider over the fixture's settings: it has its own client without a service,
        // yet clears the same stores that storeOldSignIn() filled.
        UserInfoProvider account(offline, f.settings);

        QCoro::waitFor(account.autoLogin());
        QTRY_VERIFY(!f.secrets->items().contains(u"token"_s));
        QVERIFY(!account.isLoggedIn());
        QVERIFY(!f.stored("user-info"));
        QCOMPARE(f.notifier.toasts, QStringList{u"连接错误，请检查网络"_s});
    }

    // Having nobody to refresh counts as success, and no request is sent.
    void refreshWhileSignedOutDoesNothing()
    {
        AccountFixture f;
        QVERIFY(f.ready());
        QVERIFY(QCoro::waitFor(f.account.refreshUserInfo()));
        QCOMPARE(f.service.hits(u"/users/info"_s), 0);
    }

    // Clearing does not depend on the provider's state: leftovers of an earlier sign-in go too,
    // and listeners are told exactly once.
    void logoutWhileSignedOutStillClears()
    {
        AccountFixture f;
        QVERIFY(f.ready());
        f.storeOldSignIn();
        QSignalSpy changed(&f.account, &UserInfoProvider::changed);
        QCoro::waitFor(f.account.logout());
        QVERIFY(!f.secrets->items().contains(u"token"_s));
        QVERIFY(!f.stored("user-info"));
        QCOMPARE(changed.count(), 1);
    }

    // No account method is called for the sign-out: the 401 answer to an unrelated request sets it
    // off through the shared client, hence the polling. It happens without a toast.
    void unauthorizedCallSignsOut()
    {
        AccountFixture f;
        QVERIFY(f.ready());
        QCoro::waitFor(f.account.autoLogin());
        QVERIFY(f.account.isLoggedIn());
        f.service.script(u"/notices"_s, Reply::json(Json{{"code", 401}}, 401));
        (void)QCoro::waitFor(f.client.post(u"/notices"_s));
        QTRY_VERIFY(!f.account.isLoggedIn());
        QTRY_VERIFY(!f.secrets->items().contains(u"token"_s));
        QVERIFY(!f.client.hasToken());
        QVERIFY(f.notifier.toasts.isEmpty());
    }

    // A record that arrives after a sign-out (a 401 on another call) is dropped, not stored.
    void refreshOvertakenBySignOutIsDropped()
    {
        AccountFixture f;
        QVERIFY(f.ready());
        QCoro::waitFor(f.account.autoLogin());
        QVERIFY(f.account.isLoggedIn());
        // A valid record differing only in its uid, so nothing but the sign-out in between can be
        // the reason for dropping it.
        Json record = f.account.userInfo()->toJson();
        record["uid"] = "u-late";
        const Result<QString> sealed = EncryptionService::encryptUserInfo(record);
        QVERIFY(sealed);
        Reply late = Reply::envelope(Json{{"data", sealed->toStdString()}});
        late.chunks.first().held = true; // until the sign-out is done
        f.service.script(u"/users/info"_s, late);
        f.service.script(u"/notices"_s, Reply::json(Json{{"code", 401}}, 401));

        // A QCoro task starts running at once, up to its first suspension, so the request goes out
        // although nobody waits for the task yet.
        QCoro::Task<Result<void>> refreshing = f.account.refreshUserInfo();
        // The first hit came from autoLogin(), the second is this refresh. Waiting for it makes
        // sure the request is under way before the 401 arrives.
        QTRY_COMPARE(f.service.hits(u"/users/info"_s), 2);
        QCOMPARE(f.service.heldAnswers(), 1);
        // Set up before the 401 is provoked, so that the sign-out's notice cannot be missed.
        QSignalSpy signedOut(&f.account, &UserInfoProvider::changed);
        (void)QCoro::waitFor(f.client.post(u"/notices"_s));
        QTRY_VERIFY(!f.account.isLoggedIn());
        // The sign-out tells once both its stores are cleared; only later notices count.
        QTRY_COMPARE(signedOut.count(), 1);
        QVERIFY(!f.stored("user-info"));

        // A new spy starts from zero, leaving the sign-out's own notice out of the count checked
        // at the end.
        QSignalSpy changed(&f.account, &UserInfoProvider::changed);
        f.service.releaseHeld();
        const Result<void> refreshed = QCoro::waitFor(std::move(refreshing));
        QVERIFY(!refreshed);
        // The caller can tell an overtaken refresh from a failed one by this kind.
        QCOMPARE(refreshed.error().kind, ErrorKind::Canceled);
        QVERIFY(!f.account.userInfo());
        QVERIFY(!f.stored("user-info"));
        QCOMPARE(changed.count(), 0);
    }

    // An ordinary answer may carry a new token; it reaches the secret store without a call to the
    // provider, even with no sign-in before. Saving may end after the post, so the store is
    // polled.
    void refreshedTokenIsStored()
    {
        AccountFixture f;
        QVERIFY(f.ready());
        f.service.script(
                u"/t"_s,
                Reply::json(Json{{"code", 0}, {"needRefreshToken", true}, {"newToken", "fresh"}}));
        QVERIFY(QCoro::waitFor(f.client.post(u"/t"_s)));
        QTRY_COMPARE(f.secrets->items().value(u"token"_s), u"fresh"_s);
    }

    void phoneLogin()
    {
        AccountFixture f;
        QVERIFY(f.ready());
        const Result<void> refused = QCoro::waitFor(f.account.login(u"138"_s, u"000000"_s));
        QVERIFY(!refused);
        QVERIFY(!f.account.isLoggedIn());

        // The refused attempt leaves nothing behind that hinders a second one with the right code.
        QVERIFY(QCoro::waitFor(f.account.login(u"138"_s, QString(FakeService::kSmsCode))));
        QVERIFY(f.account.isLoggedIn());
        QCOMPARE(f.secrets->items().value(u"token"_s), f.service.issuedTokens().last());
        // The full number comes from the service's record and not from the "138" typed in, which
        // shows that the record was fetched after the login.
        QCOMPARE(f.account.userInfo()->phone, u"13800000000"_s);
    }

    // A login whose token is granted but whose record cannot be read reports an error, yet stays
    // signed in. With T1 from autoLogin() and T2 from login(), token() gives T2, while the secret
    // store still holds T1 and the user record is the earlier one.
    void phoneLoginWhoseRefreshFails()
    {
        AccountFixture f;
        QVERIFY(f.ready());
        QCoro::waitFor(f.account.autoLogin());
        const std::optional<UserInfo> before = f.account.userInfo();
        const QString firstToken = f.secrets->items().value(u"token"_s);
        // The envelope itself is good but its data is a list where an object is expected, which
        // leads to the format error looked for in the log below.
        f.service.script(u"/users/info"_s, Reply::envelope(Json::array()));

        MessageCapture capture;
        const Result<void> answer =
                QCoro::waitFor(f.account.login(u"138"_s, QString(FakeService::kSmsCode)));
        QVERIFY(!answer);
        QVERIFY(f.account.isLoggedIn());
        QCOMPARE(f.account.token(), std::optional<QString>(f.service.issuedTokens().last()));
        QCOMPARE(f.account.userInfo(), before);
        QCOMPARE(f.secrets->items().value(u"token"_s), firstToken); // the new one is not saved
        QVERIFY(capture.contains(localizedText(u"refresh_user_info_failed"_s)
                                 + u": 获取用户信息失败: 用户信息响应格式错误"_s));
    }

    void recoverAccount()
    {
        AccountFixture f;
        QVERIFY(f.ready());
        // An empty first argument is refused before anything is sent, as the zero hits show.
        QVERIFY(!QCoro::waitFor(f.account.recoverAccount(QString(), u"1"_s)));
        QCOMPARE(f.service.hits(u"/users/tempToken"_s), 0);
        QVERIFY(QCoro::waitFor(f.account.recoverAccount(u"a@b.c"_s, u"1"_s)));
        // A recovery that succeeds goes on to sign in by the temporary token, with one request.
        QCOMPARE(f.service.hits(u"/users/tempToken"_s), 1);
        QVERIFY(f.account.isLoggedIn());
    }

    void appInfo()
    {
        AccountFixture f;
        QVERIFY(f.ready());
        UserService users(f.client);
        const Result<AppInfo> info = QCoro::waitFor(users.getAppInfo());
        QVERIFY(info);
        QCOMPARE(info->useClientDirectMode, true);
        QCOMPARE(info->websiteUrl, u"https://tavolune.example/"_s);

        // A number where text belongs fails the whole answer instead of being converted or
        // skipped.
        f.service.script(u"/users/app-info"_s,
                         FakeService::Reply::envelope(Json{{"websiteUrl", 1}}));
        const Result<AppInfo> mistyped = QCoro::waitFor(users.getAppInfo());
        QVERIFY(!mistyped);
        QVERIFY(mistyped.error().message.startsWith(u"获取应用信息失败: "_s));
    }
};
TAVOLUNE_TEST(TestAccount)

class TestOverlayNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function, failed or not, so the shortened intervals of
    // toastsStackAndExpire() do not reach the next one.
    void cleanup() { intervals::setScale(1.0); }

    void toastsStackAndExpire()
    {
        QWidget window;
        window.resize(400, 300);
        auto *notifier = new OverlayNotifier(&window);
        window.show();
        QCOMPARE(Notifier::current(), notifier);
        QCOMPARE(notifier->toastOverlay()->geometry(), window.rect());
        // The overlay has to follow the window, here from 400x300 to 500x320.
        window.resize(500, 320);
        QCOMPARE(notifier->toastOverlay()->geometry(), window.rect());

        intervals::setScale(0.05); // 2 s → 100 ms
        notifier->showToast(u"<b>服务器响应错误: 500</b>"_s);
        notifier->showToast(u"second"_s);
        QCOMPARE(notifier->toastOverlay()->texts(),
                 (QStringList{u"<b>服务器响应错误: 500</b>"_s, u"second"_s}));
        // A QLabel left at its default guesses the format and would render the tags as bold text;
        // as plain text the message appears letter for letter.
        const auto labels = notifier->toastOverlay()->findChildren<QLabel *>();
        QVERIFY(std::all_of(labels.cbegin(), labels.cend(), [](const QLabel *label) {
            return label->textFormat() == Qt::PlainText;
        }));
        QTRY_VERIFY(notifier->toastOverlay()->texts().isEmpty());

        // Cleared right after being shown, so it is clearToasts() and not the expiry that empties
        // the list.
        notifier->showToast(u"third"_s);
        notifier->clearToasts();
        QVERIFY(notifier->toastOverlay()->texts().isEmpty());
    }

    // Each showLoading() needs its own hideLoading(): after two shows the first hide leaves one
    // open and the overlay visible, the second takes it away.
    void loadingNests()
    {
        QWidget window;
        auto *notifier = new OverlayNotifier(&window);
        window.show();
        notifier->showLoading();
        notifier->showLoading();
        QVERIFY(notifier->loadingOverlay()->isVisible());
        notifier->hideLoading();
        QVERIFY(notifier->loadingOverlay()->isVisible());
        notifier->hideLoading();
        QVERIFY(!notifier->loadingOverlay()->isVisible());
        notifier->hideLoading(); // one hide too many changes nothing
        // Were the surplus hide counted as -1, this show would only bring the count back to 0 and
        // the overlay would stay hidden.
        notifier->showLoading();
        QVERIFY(notifier->loadingOverlay()->isVisible());
    }

    void windowGoneUninstalls()
    {
        {
            // The notifier is never deleted by hand: it goes with its window at the end of this
            // block, and must then no longer be the current one.
            QWidget window;
            new OverlayNotifier(&window);
            QVERIFY(Notifier::current());
        }
        QVERIFY(!Notifier::current());
    }
};
TAVOLUNE_TEST(TestOverlayNotifier)

class TestStartUpSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Goes through the process-wide instances that startUp() uses, not through a fixture, so the
    // payload key, the service address and an empty box are all prepared by hand before the call.
    void startUpSignsInAndFetchesPrompts()
    {
        qputenv("TAVOLUNE_PAYLOAD_KEY", ServiceFixture::kPayloadKey);
        FakeService service;
        QVERIFY(service.listen());
        qputenv("TAVOLUNE_SERVICE_URL", service.baseUrl().toString().toUtf8());
        BaseDb::closeBoxForTesting();
        QDir(app_paths::documentsDirectory()).removeRecursively();

        FakePlugins plugins;
        QWidget host;
        HostContext context{&host, nullptr, &plugins.registry};
        QCoro::waitFor(startUp(context));

        // Sign-in, token saving and the prompts may still be under way when startUp() returns, so
        // each is polled.
        QTRY_VERIFY(UserInfoProvider::instance().isLoggedIn());
        QTRY_COMPARE(plugins.secretStore->items().value(u"token"_s),
                     service.issuedTokens().value(0));
        QTRY_VERIFY(PromptService::instance().prompts().has_value());
        QCOMPARE(*PromptService::instance().prompts(), FakeService::promptSet());
        QVERIFY(dynamic_cast<OverlayNotifier *>(Notifier::current()));
        // The service ends with this function, so its address is taken out of the environment
        // again.
        qunsetenv("TAVOLUNE_SERVICE_URL");
    }
};
TAVOLUNE_TEST(TestStartUpSignIn)

class TestFeedbackService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The list call returns a plain list and no error: whatever is not a list gives no entries,
    // and only a refusal by the service shows a toast.
    void listAnswers_data()
    {
        QTest::addColumn<std::optional<Json>>("answer"); // none: the service refuses
        QTest::addColumn<int>("entries");
        QTest::addColumn<QStringList>("toasts");
        // Of the four entries the number 5 and the text "x" are dropped, which leaves 2.
        QTest::newRow("list, objects kept") << std::optional<Json>(
                Json::array({Json{{"content", "a"}}, 5, "x", Json{{"status", "replied"}}}))
                                            << 2 << QStringList();
        QTest::newRow("object") << std::optional<Json>(Json{{"list", Json::array()}}) << 0
                                << QStringList();
        QTest::newRow("no data") << std::optional<Json>(Json()) << 0 << QStringList();
        QTest::newRow("refused") << std::optional<Json>() << 0 << QStringList{u"列表不可用"_s};
    }
    void listAnswers()
    {
        QFETCH(std::optional<Json>, answer);
        QFETCH(int, entries);
        QFETCH(QStringList, toasts);
        ServiceFixture f;
        QVERIFY(f.ready());
        if (answer)
            f.service.script(u"/feedback/my"_s, Reply::envelope(*answer));
        else
            f.service.failPath(u"/feedback/my"_s, u"列表不可用"_s);
        const QList<Json> feedbacks = QCoro::waitFor(FeedbackService::getMyFeedbacks(f.client));
        QCOMPARE(feedbacks.size(), entries);
        QVERIFY(std::all_of(feedbacks.cbegin(), feedbacks.cend(),
                            [](const Json &entry) { return entry.is_object(); }));
        QCOMPARE(f.notifier.toasts, toasts);
        // The loading display is opened once and closed again in every row, the refused one
        // included.
        QCOMPARE(f.notifier.loadingShows, 1);
        QCOMPARE(f.notifier.loadingDepth, 0);
        QCOMPARE(f.service.lastRequest(u"/feedback/my"_s)->method, QByteArray("GET"));
    }

    // Submitting is stricter than listing: an answer that is not an object is an error here, even
    // though the service accepted the request.
    void submitAnswers_data()
    {
        QTest::addColumn<std::optional<Json>>("answer"); // none: the service refuses
        QTest::addColumn<QString>("error"); // empty: success
        QTest::newRow("object") << std::optional<Json>(Json{{"id", 7}}) << QString();
        QTest::newRow("list") << std::optional<Json>(Json::array()) << u"提交反馈失败: "_s;
        QTest::newRow("no data") << std::optional<Json>(Json()) << u"提交反馈失败: "_s;
        QTest::newRow("refused") << std::optional<Json>() << u"提交反馈失败: 太频繁"_s;
    }
    void submitAnswers()
    {
        QFETCH(std::optional<Json>, answer);
        QFETCH(QString, error);
        ServiceFixture f;
        QVERIFY(f.ready());
        if (answer)
            f.service.script(u"/feedback/submit"_s, Reply::envelope(*answer));
        else
            f.service.failPath(u"/feedback/submit"_s, u"太频繁"_s);
        const Result<Json> sent = QCoro::waitFor(
                FeedbackService::submitFeedback(f.client, std::nullopt, u"content text"_s));
        // An empty error column stands for success; otherwise it holds only the beginning of the
        // message, as details may follow.
        QCOMPARE(bool(sent), error.isEmpty());
        if (sent)
            QCOMPARE(*sent, *answer);
        else
            QVERIFY2(sent.error().message.startsWith(error), qPrintable(sent.error().message));
        // A malformed answer shows up in the returned error alone; the toast is kept for a refusal
        // and carries the service's words without the prefix.
        QCOMPARE(f.notifier.toasts, answer ? QStringList() : QStringList{u"太频繁"_s});
        QCOMPARE(f.notifier.loadingShows, 1);
        // Without a contact the key is left out of the body altogether, not sent as null.
        QCOMPARE(*json::parse(f.service.lastRequest(u"/feedback/submit"_s)->body),
                 (Json{{"content", "content text"}}));
    }

    // What is sent reaches the list the service hands out, newest first.
    void submittedFeedbackIsListed()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        QVERIFY(QCoro::waitFor(
                FeedbackService::submitFeedback(f.client, u"qq 10001"_s, u"first feedback"_s)));
        QVERIFY(QCoro::waitFor(
                FeedbackService::submitFeedback(f.client, std::nullopt, u"second one"_s)));
        const QList<Json> feedbacks = QCoro::waitFor(FeedbackService::getMyFeedbacks(f.client));
        QCOMPARE(feedbacks.size(), 2);
        QCOMPARE(json::string(feedbacks[0], "content"), std::optional<QString>(u"second one"_s));
        // The second entry was sent without a contact, and the key is still absent when it comes
        // back.
        QVERIFY(!feedbacks[0].contains("contact"));
        QCOMPARE(json::string(feedbacks[1], "contact"), std::optional<QString>(u"qq 10001"_s));
    }
};
TAVOLUNE_TEST(TestFeedbackService)

#include "tst_account.moc"
