/*
 * Drives the sign-in page, the user page, the e-mail dialogs and the feedback page against a fake
 * service, and checks the requests they make, the toasts they raise and the state they show. A
 * test builds its own fixture, which has to report ready, then a page on top of it, acts through
 * clicks and keys, and waits on the event loop for the answers. The time scale, the interface
 * language and the window control are process-wide, so a test that changes one relies on its
 * class's cleanup to put it back. Data rows hold either finished texts or translation keys that
 * the test looks up itself.
 */
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/window_manager_setting.h"
#include "db/db.h"
#include "db/key_value_box.h"
#include "db/setting_db.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/account/code_countdown.h"
#include "pages/account/email_dialog.h"
#include "pages/account/login_page.h"
#include "pages/account/user_info_page.h"
#include "pages/settings/feedback_page.h"
#include "providers/user_info_provider.h"
#include "support/event_loop_turns.h"
#include "support/fake_secret_store.h"
#include "support/fake_window_control.h"
#include "support/json_test.h"
#include "support/screenshot.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "theme/app_theme.h"
#include "widgets/custom_button.h"
#include "widgets/custom_text_field.h"
#include "widgets/page_window.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using Reply = FakeService::Reply;

namespace {

// A fake service and its client, a settings store on a fresh box, and the account state.
struct AccountScreens : ServiceFixture
{
    // The members are already wired together when this body runs, but nothing is stored yet. The
    // box left open by an earlier test is closed first, then the whole documents directory is
    // deleted, then a new box is opened there. Files a test wants in that directory must therefore
    // be written after the fixture is built.
    AccountScreens()
        : settings(secrets)
    {
        BaseDb::closeBoxForTesting();
        QDir(app_paths::documentsDirectory()).removeRecursively();
        // The second step is skipped when the first fails, since the settings have no box to work
        // on then. Both are run to their end here, so a test can use the account at once.
        boxOpen = bool(QCoro::waitFor(Db::instance().init()))
                && bool(QCoro::waitFor(settings.init()));
    }

    // Hides the base's check and adds the box to it. A constructor cannot fail a test by itself,
    // so each test asks this first and stops there if the set-up did not work.
    bool ready() const { return ServiceFixture::ready() && boxOpen; }
    // Waits until the automatic sign-in has ended and then judges by the account's state, so a
    // sign-in that ends without a session gives false. Tests compare later tokens with the one
    // obtained here.
    bool signIn()
    {
        QCoro::waitFor(account.autoLogin());
        return account.isLoggedIn();
    }
    QString text(const char *key) const { return localizedText(QString::fromLatin1(key)); }

    // The order of these members matters: the settings take the secret store and the account takes
    // the settings, so each must be declared after what it uses. Destruction then runs the other
    // way round.
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    SettingDb settings;
    bool boxOpen = false;
    // Uses the client of the base class, which is built before any member of this struct.
    UserInfoProvider account{client, settings};
};

// Replaces the content of an editor by typing, so the text passes through the widget's own key
// handling with its filters and limits, which a plain setText would partly go round. An empty text
// just clears the field. An editor that is neither of the two types keeps its old content and gets
// the new text added.
void typeInto(QWidget *editor, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->clear();
    else if (auto *multi = qobject_cast<QPlainTextEdit *>(editor))
        multi->clear();
    // Goes through UTF-16 units: for "a", U+3000, "b" the two letters are sent as key clicks and
    // the space as an unknown key carrying its text. A character outside the basic plane would
    // arrive as two separate halves.
    for (const QChar c : text) {
        // QTest knows keys for ASCII only; other characters come as the text of a key.
        if (c.unicode() < 0x80)
            QTest::keyClick(editor, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The press and release are delivered before this returns, so a second call right after it meets
// the button in the state the first one left.
void click(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Every label the send-code button shows, in order, from now on, marked while disabled.
QStringList *recordLabels(const CodeCountdown &countdown, const CustomButton *button,
                          QObject *context)
{
    // The list belongs to the context object and is freed when that is destroyed. Callers must not
    // delete it, nor read it once the page or dialog they passed is gone.
    auto *labels = new QStringList;
    QObject::connect(&countdown, &CodeCountdown::changed, context, [labels, button] {
        // The entry is read from the button, not from the countdown, so the button must already be
        // up to date when this slot runs. Slots run in the order they were connected; a page that
        // updates its button on the same signal has to be connected before the recorder is.
        labels->append(button->label() + (button->isEnabled() ? u""_s : u" (disabled)"_s));
    });
    QObject::connect(context, &QObject::destroyed, [labels] { delete labels; });
    return labels;
}

// Builds the full sequence expected from one countdown: one disabled label for each second from
// kSeconds down to "1s (disabled)", then the idle label without the mark, as the button is enabled
// again. No "0s" appears, and the list has kSeconds + 1 entries, the number the tests wait for.
QStringList countdownLabels(const QString &idle)
{
    QStringList labels;
    for (int second = CodeCountdown::kSeconds; second > 0; --second)
        labels.append(QString::number(second) + u"s (disabled)"_s);
    labels.append(idle);
    return labels;
}

} // namespace

// Covers signing in by phone, the user page and the two kinds of e-mail dialog. The theme is
// shared by the whole class, while the service, the box and the account are new for each test and
// each data row.
class TestUiAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before any data function, which matters because some rows already look up translated
    // texts while they are being built.
    void initTestCase()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    // Releases the theme while the test run, and with it the application it was built on, is still
    // going.
    void cleanupTestCase() { m_theme.reset(); }
    // Runs after each test function and each data row, also when a check failed and left the
    // function early. Without it a countdown test would leave its seconds at 2 ms, and a language
    // test its language, to whatever runs next.
    void cleanup()
    {
        intervals::setScale(1.0);
        WindowManagerSetting::setWindowControl(nullptr);
        TranslationLookup::instance().setCurrentLocale(TranslationLookup::chineseLocale());
    }

    // Each refused number that is not empty breaks one condition of the valid 13812345678: the
    // second digit is 1 or 2, the last digit is missing, or the first digit is 2. The request
    // count also tells the test how many toasts to expect.
    void phoneIsCheckedBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("toastKey");
        QTest::addColumn<int>("requests");
        QTest::newRow("empty") << QString() << u"please_enter_phone_number"_s << 0;
        QTest::newRow("second digit 1")
                << u"11812345678"_s << u"please_enter_valid_phone_number"_s << 0;
        QTest::newRow("second digit 2")
                << u"12812345678"_s << u"please_enter_valid_phone_number"_s << 0;
        QTest::newRow("ten digits") << u"1381234567"_s << u"please_enter_valid_phone_number"_s << 0;
        QTest::newRow("first digit 2")
                << u"23812345678"_s << u"please_enter_valid_phone_number"_s << 0;
        QTest::newRow("valid") << u"13812345678"_s << u"verification_code_sent"_s << 1;
    }
    void phoneIsCheckedBeforeAnyRequest()
    {
        QFETCH(QString, phone);
        QFETCH(QString, toastKey);
        QFETCH(int, requests);
        AccountScreens f;
        QVERIFY(f.ready());
        // The third argument is the callback the page calls when it wants to be left. It stays
        // empty here because this test does not get as far as signing in.
        LoginPage page(f.client, f.account, {});
        page.show();
        typeInto(page.phoneField(), phone);
        // A double click sends at most once: the button is disabled while the first runs.
        click(page.sendCodeButton());
        click(page.sendCodeButton());
        // A refused number starts no request, so the wait ends at once; for the valid one it lasts
        // until the answer has been handled.
        QTRY_VERIFY(!page.isSendingCode());
        QCOMPARE(f.service.hits(u"/auth/send-sms"_s), requests);
        // A refusal is shown at each press; a request is made once.
        const QStringList toast{localizedText(toastKey)};
        // For the empty field this is the "please enter" toast twice, for the valid number the
        // "sent" toast once. A toast from the second click on the disabled button would make the
        // lists differ.
        QCOMPARE(f.notifier.toasts, requests > 0 ? toast : toast + toast);
        if (requests > 0)
            QCOMPARE(json::string(*json::parse(f.service.lastRequest(u"/auth/send-sms"_s)->body),
                                  "phone"),
                     std::optional<QString>(phone));
    }

    void fieldsTakeDigitsOnly()
    {
        AccountScreens f;
        QVERIFY(f.ready());
        LoginPage page(f.client, f.account, {});
        page.show();
        // The a, the dash and the blank are dropped one by one without stopping the rest. That
        // leaves 13 digits, 1381234567899, of which the first eleven are kept and the last two 9s
        // refused.
        QTest::keyClicks(page.phoneField(), u"1a3-8 1234567899"_s);
        QCOMPARE(page.phoneField()->text(), u"13812345678"_s); // no twelfth digit
        // Without the x there are eight digits; 7 and 8 find the field full.
        QTest::keyClicks(page.codeField(), u"12x345678"_s);
        QCOMPARE(page.codeField()->text(), u"123456"_s); // no seventh digit
    }

    void countdownLabelsAfterACodeWasSent()
    {
        AccountScreens f;
        QVERIFY(f.ready());
        LoginPage page(f.client, f.account, {});
        page.show();
        const QString idle = localizedText(u"get_verification_code"_s);
        QCOMPARE(page.sendCodeButton()->label(), idle);
        // Attached before the click, so that the very first label of the countdown is in the list
        // too.
        QStringList *labels = recordLabels(page.countdown(), page.sendCodeButton(), &page);
        typeInto(page.phoneField(), u"13912345678"_s);
        click(page.sendCodeButton());
        // The countdown starts when the request is answered; the request keeps its limits.
        intervals::setScale(0.002); // one second is 2 ms
        // Both scales are set between the click and the wait. The answer is handled while the wait
        // runs the event loop, so the countdown starts with the short seconds already in force.
        intervals::setLimitScale(1.0);
        // Waits for the exact number of labels. Should the button report a change too often, the
        // list grows past that number and the wait or the comparison below fails.
        QTRY_VERIFY_WITH_TIMEOUT(labels->size() == CodeCountdown::kSeconds + 1,
                                 testsupport::kLoadedMachineWaitMs);
        QVERIFY(!page.countdown().isRunning());
        // Comparing the whole list means that a skipped second, a repeated one or a label shown
        // while the button was enabled too early is found.
        QCOMPARE(*labels, countdownLabels(idle));
        QVERIFY(page.sendCodeButton()->isEnabled());
        QCOMPARE(f.service.hits(u"/auth/send-sms"_s), 1);
    }

    void failedCodeRequestLeavesTheButtonEnabled()
    {
        AccountScreens f;
        QVERIFY(f.ready());
        f.service.failPath(u"/auth/send-sms"_s, u"短信通道繁忙"_s);
        LoginPage page(f.client, f.account, {});
        page.show();
        typeInto(page.phoneField(), u"13912345678"_s);
        click(page.sendCodeButton());
        QTRY_VERIFY(!page.isSendingCode());
        QVERIFY(!page.countdown().isRunning());
        QVERIFY(page.sendCodeButton()->isEnabled());
        // Two toasts come from one failure: first the bare message of the service, then the page's
        // own text with that message after a colon. Their order is part of the check.
        QCOMPARE(f.notifier.toasts,
                 (QStringList{u"短信通道繁忙"_s,
                              localizedText(u"send_verification_code_failed"_s)
                                      + u": 短信通道繁忙"_s}));
    }

    void phoneSignInReplacesTheDeviceSession()
    {
        AccountScreens f;
        QVERIFY(f.ready());
        QVERIFY(f.signIn());
        // A copy, because the token in the account is replaced further down and the old one is
        // needed for comparison.
        const QString deviceToken = *f.account.token();
        int wentBack = 0;
        // The page keeps a callback that refers to the counter, so the counter is declared first
        // and outlives the page.
        LoginPage page(f.client, f.account, [&wentBack] { ++wentBack; });
        page.show();

        // Empty fields are refused before any request.
        click(page.loginButton());
        typeInto(page.phoneField(), u"13812345678"_s);
        click(page.loginButton());
        // One toast for each press: the phone field is checked first, and with it empty the
        // missing code is not mentioned. Only when the phone is filled in does the second press
        // reach the check of the code.
        QCOMPARE(f.notifier.toasts,
                 (QStringList{f.text("please_enter_phone_number"),
                              f.text("please_enter_verification_code")}));
        QCOMPARE(f.service.hits(u"/auth/login"_s), 0);

        // A wrong code leaves the page open with its fields, the device session untouched.
        typeInto(page.codeField(), u"1234"_s);
        click(page.loginButton());
        QTRY_VERIFY(!page.isLoading());
        QCOMPARE(json::string(*json::parse(f.service.lastRequest(u"/auth/login"_s)->body), "code"),
                 std::optional<QString>(u"1234"_s)); // short codes go as typed
        QCOMPARE(wentBack, 0);
        QCOMPARE(f.account.token(), std::optional<QString>(deviceToken));
        QCOMPARE(page.phoneField()->text(), u"13812345678"_s);

        // Drops what the refused attempt reported, so the last check of this test sees just the
        // toasts of the successful one.
        f.notifier.toasts.clear();
        typeInto(page.codeField(), QString(FakeService::kSmsCode));
        click(page.loginButton());
        // Checked without a wait: the page must be marked as loading and its button disabled as
        // soon as the click returns, or a second click could start another sign-in.
        QVERIFY(page.isLoading());
        QVERIFY(!page.loginButton()->isEnabled());
        // Leaving the page is the last step of a sign-in. The checks that follow do not wait, so
        // the token, the stored secret and the toast must all be in place by the time the callback
        // is seen.
        QTRY_COMPARE(wentBack, 1);
        QVERIFY(!page.isLoading());
        // One token from the device sign-in and one from the phone sign-in; the attempt with the
        // wrong code was given none.
        QCOMPARE(f.service.issuedTokens().size(), 2);
        QCOMPARE(f.account.token(), std::optional<QString>(f.service.issuedTokens().last()));
        QVERIFY(*f.account.token() != deviceToken);
        // The new token must also have reached the secret store, not just the account's memory,
        // where the device token would otherwise still be kept for the next start.
        QCOMPARE(f.secrets->items().value(u"token"_s), f.service.issuedTokens().last());
        QCOMPARE(f.notifier.toasts, QStringList{f.text("login_successful")});
    }

    // The two pages answer the close button differently. The sign-in page hides the window and
    // leaves the task switcher entry alone; the user page leaves the window visible and takes it
    // out of the task switcher.
    void windowSetUpAndClose_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QSizeF>("minimum");
        QTest::addColumn<QSizeF>("maximum");
        QTest::addColumn<bool>("hiddenOnClose");
        QTest::addColumn<bool>("skipTaskbarOnClose");
        QTest::newRow("/login") << u"/login"_s << QSizeF(500, 700) << QSizeF(500, 700)
                                << QSizeF(1500, 1700) << true << false;
        QTest::newRow("/user-info") << u"/user-info"_s << QSizeF(800, 900) << QSizeF(600, 700)
                                    << QSizeF(1200, 1200) << false << true;
    }
    void windowSetUpAndClose()
    {
        QFETCH(QString, route);
        QFETCH(QSizeF, size);
        QFETCH(QSizeF, minimum);
        QFETCH(QSizeF, maximum);
        QFETCH(bool, hiddenOnClose);
        QFETCH(bool, skipTaskbarOnClose);
        AccountScreens f;
        QVERIFY(f.ready());
        auto window = std::make_shared<FakeWindowControl>();
        // Starts with the value the page has to change, so that finding it false later proves the
        // page set it.
        window->skipTaskbar = true;
        // Must be in place before a page is built, so that the page's window set-up reaches the
        // fake. It is process-wide and is taken out again in cleanup.
        WindowManagerSetting::setWindowControl(window);
        int left = 0;
        const auto leave = [&left] {
            ++left;
        };
        std::unique_ptr<QWidget> page;
        if (route == u"/login"_s)
            page = std::make_unique<LoginPage>(f.client, f.account, leave);
        else
            page = std::make_unique<UserInfoPage>(f.client, f.account, leave);
        CurrentPageWindow shown; // the page's route is the one shown
        shown.setPage(page.get());
        // The window is set up in steps that finish later. Once it is visible, the sizes, the
        // focus and the rest are expected to be set as well.
        QTRY_VERIFY(window->visible);
        QVERIFY(window->focused);
        QCOMPARE(window->currentSize, size);
        QCOMPARE(window->minimumSize, minimum);
        QCOMPARE(window->maximumSize, maximum);
        QVERIFY(window->calls.contains(u"center"_s));
        QVERIFY(!window->skipTaskbar); // shown in the task switcher
        // The sign-in page holds back the window's own closing to deal with it itself; the user
        // page does not ask for that.
        QCOMPARE(window->preventClose, route == u"/login"_s);

        window->pressClose();
        QCOMPARE(left, 1);
        // Traced for the two rows: after the press "/login" has visible false and skipTaskbar
        // still false, "/user-info" has visible still true and skipTaskbar true. In both the leave
        // callback ran once.
        QCOMPARE(!window->visible, hiddenOnClose);
        QCOMPARE(window->skipTaskbar, skipTaskbarOnClose);
        // The page must stop listening to the window when it is destroyed. The callback count
        // staying at 1 after another press shows that it did.
        page.reset();
        window->pressClose(); // the page gone, nobody listens
        QCOMPARE(left, 1);
    }

    void userPageFollowsTheAccount()
    {
        AccountScreens f;
        QVERIFY(f.ready());
        // Built before anybody is signed in, so the page has to follow the account's changes;
        // reading the state once on construction would not pass.
        UserInfoPage page(f.client, f.account, {});
        page.show();
        QVERIFY(!page.showsSignedIn());
        QVERIFY(f.signIn());
        // No wait is needed: the page has taken over the new account state by the time the sign-in
        // has run to its end.
        QVERIFY(page.showsSignedIn());
        QCOMPARE(page.uidLabel()->text(), u"u-1001"_s);
        QVERIFY(page.bindEmailButton()->isVisible()); // the record has no e-mail
        // Copying the uid says so in the interface's language.
        TranslationLookup::instance().setCurrentLocale(TranslationLookup::supportedLocales().at(1));
        QTest::mouseClick(page.copyButton(), Qt::LeftButton);
        // Reading with value(0) gives an empty string when there is no toast, so a missing one
        // fails the comparison without an invalid access to the list.
        QCOMPARE(f.notifier.toasts.value(0), u"Copied to clipboard"_s);

        // A sign-out while the page is open (here a 401 on another call) shows the signed-out card.
        f.service.script(u"/notices"_s, Reply::json(Json{{"code", 401}}, 401));
        (void)QCoro::waitFor(f.client.post(u"/notices"_s));
        // The failed call is not made by the page. The 401 has to end the session in the account,
        // and that change has to reach the open page.
        QTRY_VERIFY(!page.showsSignedIn());
    }

    // Both dialogs follow the same address rules, so each case is made once for binding and once
    // for recovery. Blanks around the address are cut off before it is checked, which is why three
    // blanks count as an empty field, while a blank inside makes the format wrong.
    void emailIsCheckedBeforeAnyRequest_data()
    {
        QTest::addColumn<bool>("binding");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<QString>("sent"); // empty: no request
        // This message is compared as a fixed text, whereas the others in these rows are looked up
        // by key in the language current when the rows are built.
        const QString format = u"邮箱格式不正确"_s;
        for (const bool binding : {true, false}) {
            const QByteArray dialog = binding ? "binding: " : "recovery: ";
            QTest::newRow(QByteArray(dialog + "empty").constData())
                    << binding << u"   "_s << QStringList{localizedText(u"please_enter_email"_s)}
                    << QString();
            QTest::newRow(QByteArray(dialog + "blank inside").constData())
                    << binding << u"a b@c.de"_s << QStringList{format} << QString();
            QTest::newRow(QByteArray(dialog + "no @").constData())
                    << binding << u"ab.cd"_s << QStringList{format} << QString();
            QTest::newRow(QByteArray(dialog + "no dot after @").constData())
                    << binding << u"a.b@cd"_s << QStringList{format} << QString();
            QTest::newRow(QByteArray(dialog + "two @").constData())
                    << binding << u"a@b@c.d"_s << QStringList{format} << QString();
            // Every Unicode space counts as a blank, as the rule's "\s" means.
            QTest::newRow(QByteArray(dialog + "full-width space inside").constData())
                    << binding << u"a\u3000b@c.de"_s << QStringList{format} << QString();
            QTest::newRow(QByteArray(dialog + "no-break space inside").constData())
                    << binding << u"ab@c\u00A0d.de"_s << QStringList{format} << QString();
            // A sent code gives a toast for binding but none for recovery, so the two dialogs
            // expect different lists here for the same address.
            QTest::newRow(QByteArray(dialog + "trimmed").constData())
                    << binding << u"  me@mail.example "_s
                    << (binding ? QStringList{localizedText(u"email_code_sent"_s)} : QStringList())
                    << u"me@mail.example"_s;
        }
    }
    void emailIsCheckedBeforeAnyRequest()
    {
        QFETCH(bool, binding);
        QFETCH(QString, typed);
        QFETCH(QStringList, toasts);
        QFETCH(QString, sent);
        AccountScreens f;
        QVERIFY(f.ready());
        // The two dialogs ask for their codes at different paths; counting hits on the wrong one
        // would give 0 and hide a request.
        const QString path =
                binding ? u"/users/send-email-code"_s : u"/users/recover-account/send-code"_s;
        EmailDialog dialog(binding ? EmailDialog::emailBinding(f.client, f.account)
                                   : EmailDialog::accountRecovery(f.client, f.account));
        dialog.show();
        // The dialog's field is a wrapper, so the keys go to the editor inside it.
        typeInto(dialog.emailField()->editor(), typed);
        click(dialog.sendCodeButton());
        click(dialog.sendCodeButton());
        QTRY_VERIFY(!dialog.isSendingCode());
        // A refusal is shown at each press; a request is made once.
        QCOMPARE(f.notifier.toasts, sent.isEmpty() ? toasts + toasts : toasts);
        QCOMPARE(f.service.hits(path), sent.isEmpty() ? 0 : 1);
        // The countdown starts only after an accepted request. For recovery, which shows no toast
        // on success, this and the hit count are what tell success from silence.
        QCOMPARE(dialog.countdown().isRunning(), !sent.isEmpty());
        if (!sent.isEmpty())
            QCOMPARE(json::string(*json::parse(f.service.lastRequest(path)->body), "email"),
                     std::optional<QString>(sent));
    }

    void failedEmailCodeRequest_data()
    {
        QTest::addColumn<bool>("binding");
        QTest::newRow("binding adds its toast") << true;
        QTest::newRow("recovery adds nothing") << false;
    }
    void failedEmailCodeRequest()
    {
        QFETCH(bool, binding);
        AccountScreens f;
        QVERIFY(f.ready());
        // Both paths are made to fail, so the same set-up serves either row.
        f.service.failPath(u"/users/send-email-code"_s, u"发送太频繁"_s);
        f.service.failPath(u"/users/recover-account/send-code"_s, u"发送太频繁"_s);
        EmailDialog dialog(binding ? EmailDialog::emailBinding(f.client, f.account)
                                   : EmailDialog::accountRecovery(f.client, f.account));
        dialog.show();
        typeInto(dialog.emailField()->editor(), u"me@mail.example"_s);
        click(dialog.sendCodeButton());
        QTRY_VERIFY(!dialog.isSendingCode());
        // The service's message comes first in both dialogs. Binding then adds a text of its own,
        // without repeating the message as the sign-in page does.
        QStringList expected{u"发送太频繁"_s};
        if (binding)
            expected.append(localizedText(u"email_code_send_failed"_s));
        QCOMPARE(f.notifier.toasts, expected);
        QVERIFY(!dialog.countdown().isRunning());
        QVERIFY(dialog.sendCodeButton()->isEnabled());
    }

    void emailCountdownLabels()
    {
        AccountScreens f;
        QVERIFY(f.ready());
        EmailDialog dialog(EmailDialog::accountRecovery(f.client, f.account));
        dialog.show();
        QStringList *labels = recordLabels(dialog.countdown(), dialog.sendCodeButton(), &dialog);
        typeInto(dialog.emailField()->editor(), u"me@mail.example"_s);
        click(dialog.sendCodeButton());
        // As on the sign-in page, the scale is shortened after the click and before the event loop
        // runs, so only the countdown is hurried and the request keeps its normal limits.
        intervals::setScale(0.002);
        intervals::setLimitScale(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(labels->size() == CodeCountdown::kSeconds + 1,
                                 testsupport::kLoadedMachineWaitMs);
        QVERIFY(!dialog.countdown().isRunning());
        // The idle label has a different key from the one on the sign-in page; the sequence of
        // seconds is the same.
        QCOMPARE(*labels, countdownLabels(localizedText(u"send_verification_code"_s)));
        QVERIFY(dialog.sendCodeButton()->isEnabled());
    }

    void submitChecksOnlyForEmptyFields()
    {
        AccountScreens f;
        QVERIFY(f.ready());
        QVERIFY(f.signIn());
        EmailDialog dialog(EmailDialog::emailBinding(f.client, f.account));
        dialog.show();
        // Pressed with both fields empty, this reports the e-mail alone, as the checks stop at the
        // first missing field.
        click(dialog.submitButton());
        typeInto(dialog.emailField()->editor(), u" not an address "_s);
        // Blanks count as an empty code, while the text typed above passes as an e-mail, because
        // submitting does not look at its format.
        typeInto(dialog.codeField()->editor(), u"   "_s);
        click(dialog.submitButton());
        QCOMPARE(f.notifier.toasts,
                 (QStringList{localizedText(u"please_enter_email"_s),
                              localizedText(u"please_enter_email_code"_s)}));
        QCOMPARE(f.service.hits(u"/users/bind-email"_s), 0);

        // The format is the service's business here; both fields go trimmed.
        typeInto(dialog.codeField()->editor(), u" 4321 "_s);
        click(dialog.submitButton());
        // The dialog closes itself once the binding has gone through, so its being hidden is the
        // sign that the request is finished and can be counted.
        QTRY_VERIFY(!dialog.isVisible()); // bound and refreshed
        QCOMPARE(f.service.hits(u"/users/bind-email"_s), 1);
        const Json body = *json::parse(f.service.lastRequest(u"/users/bind-email"_s)->body);
        QCOMPARE(json::string(body, "email"), std::optional<QString>(u"not an address"_s));
        QCOMPARE(json::string(body, "code"), std::optional<QString>(u"4321"_s));
    }

    void escapeIsIgnoredWhileSubmitting()
    {
        AccountScreens f;
        QVERIFY(f.ready());
        QVERIFY(f.signIn());
        // A successful answer whose first piece is held back. The submission then stays under way
        // for as long as the test needs, without depending on timing.
        Reply slow = Reply::envelope(nullptr);
        slow.chunks.first().held = true; // until Escape has been tried
        f.service.script(u"/users/bind-email"_s, slow);
        EmailDialog dialog(EmailDialog::emailBinding(f.client, f.account));
        dialog.show();
        typeInto(dialog.emailField()->editor(), u"me@mail.example"_s);
        typeInto(dialog.codeField()->editor(), u"123456"_s);
        click(dialog.submitButton());
        QVERIFY(dialog.isSubmitting());
        QVERIFY(!dialog.cancelButton()->isEnabled());
        QVERIFY(!dialog.submitButton()->isEnabled());
        // Three ways of closing are tried in turn: the key, the call to reject and the closing of
        // the window. Each must leave the dialog open, or the user would lose sight of a request
        // that is still running.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.reject();
        dialog.close();
        QVERIFY(dialog.isVisible());
        // Waits until the service really holds the answer. Releasing before that would find
        // nothing to let go.
        QTRY_COMPARE(f.service.heldAnswers(), 1);
        f.service.releaseHeld();
        QTRY_VERIFY(!dialog.isVisible()); // closed by the finished binding
        // The refused attempts to close must not have left a rejected result behind.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // The counterpart: a dialog that is not submitting closes on Escape, so the block above
        // lasts no longer than the submission.
        EmailDialog idle(EmailDialog::emailBinding(f.client, f.account));
        idle.show();
        QTest::keyClick(&idle, Qt::Key_Escape);
        QVERIFY(!idle.isVisible());
        QCOMPARE(idle.result(), int(QDialog::Rejected));
    }

    void bindingShowsTheAddressAfterTheRefresh()
    {
        AccountScreens f;
        QVERIFY(f.ready());
        QVERIFY(f.signIn());
        UserInfoPage page(f.client, f.account, {});
        page.show();
        QVERIFY(page.bindEmailButton()->isVisible());

        // A refused binding leaves the dialog open without a message of its own.
        f.service.failPath(u"/users/bind-email"_s, u"验证码错误"_s);
        click(page.bindEmailButton());
        // The pointer turns null when the dialog is deleted, which the end of this test waits for.
        // The click returns with the dialog open, so it does not block in a loop of its own.
        QPointer<EmailDialog> dialog = page.openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->descriptor().primaryKey, u"bind_email"_s);
        typeInto(dialog->emailField()->editor(), u"me@mail.example"_s);
        typeInto(dialog->codeField()->editor(), u"123456"_s);
        click(dialog->submitButton());
        // Ends when the refusal has been handled; the dialog is then still there with both fields
        // filled.
        QTRY_VERIFY(!dialog->isSubmitting());
        QVERIFY(dialog->isVisible());
        QCOMPARE(f.notifier.toasts, QStringList{u"验证码错误"_s});

        // With the failure removed, the next press sends the same address and code again without
        // any new typing.
        f.service.clearFailure(u"/users/bind-email"_s);
        // Taken as a starting value because the sign-in may already have asked for the record;
        // only the difference counts.
        const int refreshes = f.service.hits(u"/users/info"_s);
        click(dialog->submitButton());
        // Stronger than being hidden: the page must also delete the dialog it opened.
        QTRY_VERIFY(!dialog);
        // Exactly one refresh follows the binding. The address then found in the account is the
        // sign that the record was renewed, and the page drops its bind button because of it.
        QCOMPARE(f.service.hits(u"/users/info"_s), refreshes + 1);
        QCOMPARE(f.account.userInfo()->email, std::optional<QString>(u"me@mail.example"_s));
        QVERIFY(!page.bindEmailButton()->isVisible());
        QCOMPARE(f.notifier.toasts.last(), localizedText(u"email_binding_success"_s));
    }

    void recoverySignsThisDeviceIn()
    {
        AccountScreens f;
        QVERIFY(f.ready());
        QVERIFY(f.signIn());
        UserInfoPage page(f.client, f.account, {});
        page.show();
        // Kept as a copy, so that the token after recovery can be shown to be a new one.
        const QString before = *f.account.token();
        f.service.failPath(u"/users/recover-account"_s, u"邮箱未绑定"_s);
        click(page.recoveryButton());
        QPointer<EmailDialog> dialog = page.openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->descriptor().primaryKey, u"recover_account"_s);
        typeInto(dialog->emailField()->editor(), u"bound@mail.example"_s);
        typeInto(dialog->codeField()->editor(), u"654321"_s);
        click(dialog->submitButton());
        QTRY_VERIFY(!dialog->isSubmitting());
        QVERIFY(dialog->isVisible());
        // The single hit comes from the sign-in at the start; a refused recovery must not ask for
        // another session.
        QCOMPARE(f.service.hits(u"/users/tempToken"_s), 1); // no new sign-in

        f.service.clearFailure(u"/users/recover-account"_s);
        click(dialog->submitButton());
        QTRY_VERIFY(!dialog);
        // After a successful recovery the device signs in again by itself, which brings the count
        // from 1 to 2 and replaces the token. The page stays on its signed-in card.
        QCOMPARE(f.service.hits(u"/users/tempToken"_s), 2);
        QVERIFY(f.account.isLoggedIn());
        QCOMPARE(f.account.token(), std::optional<QString>(f.service.issuedTokens().last()));
        QVERIFY(*f.account.token() != before);
        QVERIFY(page.showsSignedIn());
        QCOMPARE(f.notifier.toasts.last(), localizedText(u"account_recovery_success"_s));
    }

    // The code field shows its whole hint beside the send button, in both languages.
    void codeHintIsWhole()
    {
        for (const AppLocale &locale : TranslationLookup::supportedLocales()) {
            // Set before the dialog is built, so its hint and labels are made in the language
            // under test.
            TranslationLookup::instance().setCurrentLocale(locale);
            AccountScreens f;
            QVERIFY(f.ready());
            EmailDialog binding(EmailDialog::emailBinding(f.client, f.account));
            binding.show();
            // Widths mean nothing until the window has been laid out on screen, so nothing is
            // measured before this.
            QVERIFY(QTest::qWaitForWindowExposed(&binding));
            auto *line = qobject_cast<QLineEdit *>(binding.codeField()->editor());
            QVERIFY(line);
            // The room for text inside the 12 px padding, the 1 px border and the line edit's own
            // 2 px margin on each side, and its cursor.
            const int room = line->width() - 2 * 13 - 2 * 2 - 2;
            QVERIFY2(line->fontMetrics().horizontalAdvance(line->placeholderText()) <= room,
                     qPrintable(line->placeholderText() + u' ' + QString::number(room)));
            // And the button beside it keeps its whole label.
            CustomButton *send = binding.sendCodeButton();
            // The label needs 16 px of padding on either side, so a label 80 px wide asks for a
            // button of at least 112 px.
            QVERIFY2(send->fontMetrics().horizontalAdvance(send->label()) + 2 * 16 <= send->width(),
                     qPrintable(send->label() + u' ' + QString::number(send->width())));
            // Side by side inside the dialog, neither over the other.
            const QRect sendArea(send->mapTo(&binding, QPoint()), send->size());
            // Both places are mapped into the dialog's coordinates, as the two widgets may have
            // different parents. The field's right edge may touch the button's left edge but not
            // pass it.
            QVERIFY(binding.rect().contains(sendArea));
            QVERIFY(binding.codeField()
                            ->mapTo(&binding, QPoint(binding.codeField()->width(), 0))
                            .x()
                    <= sendArea.left());
        }
    }

    void screenshots()
    {
        // One set of pictures for each language. The fixture is rebuilt inside the loop, so the
        // second round starts signed out again. An empty result from saveScreenshot counts as a
        // failure.
        for (const AppLocale &locale : TranslationLookup::supportedLocales()) {
            TranslationLookup::instance().setCurrentLocale(locale);
            AccountScreens f;
            QVERIFY(f.ready());
            {
                // The inner block destroys the sign-in page before the user page is built.
                LoginPage login(f.client, f.account, {});
                login.phoneField()->setText(u"13812345678"_s);
                QVERIFY(!testsupport::saveScreenshot(login, u"login"_s, LoginPage::kWindowSize)
                                 .isEmpty());
            }
            // The same page serves for two pictures, first signed out and then, after the sign-in
            // below, with the account's card.
            UserInfoPage page(f.client, f.account, {});
            QVERIFY(!testsupport::saveScreenshot(page, u"user-info-signed-out"_s,
                                                 UserInfoPage::kWindowSize)
                             .isEmpty());
            QVERIFY(f.signIn());
            QVERIFY(!testsupport::saveScreenshot(page, u"user-info"_s, UserInfoPage::kWindowSize)
                             .isEmpty());
            EmailDialog binding(EmailDialog::emailBinding(f.client, f.account));
            binding.emailField()->setText(u"me@mail.example"_s);
            QVERIFY(!testsupport::saveScreenshot(binding, u"email-binding-dialog"_s).isEmpty());
            EmailDialog recovery(EmailDialog::accountRecovery(f.client, f.account));
            QVERIFY(!testsupport::saveScreenshot(recovery, u"account-recovery-dialog"_s).isEmpty());
        }
    }

private:
    // Filled in initTestCase rather than with the object itself, because the theme needs an
    // application that already exists.
    std::unique_ptr<AppTheme> m_theme;
};
TAVOLUNE_TEST(TestUiAccount)

class TestUiFeedback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Installs the translations and the theme again, so this class can run without the account
    // tests having run before it.
    void initTestCase()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    void cleanupTestCase() { m_theme.reset(); }
    // Undoes the shared state after each row. The window control is left out, as no test of this
    // class replaces it.
    void cleanup()
    {
        intervals::setScale(1.0);
        TranslationLookup::instance().setCurrentLocale(TranslationLookup::chineseLocale());
    }

    // The counter (and a message) sit right under the box they count, whatever room the page
    // has left over.
    void counterSitsUnderItsBox()
    {
        AccountScreens f;
        QVERIFY(f.ready());
        FeedbackPage page(f.client);
        // The page loads its list without being shown; the wait lets that finish before the form
        // is touched.
        QTRY_VERIFY(!page.isLoading());
        page.contentField()->setText(u"1234"_s);
        // Four characters are too few, so the page puts a message next to the counter, and the
        // position is measured with both present.
        page.submitFeedback(); // a message beside the counter
        // Taken before any measuring: the test does not show the page itself, and the positions
        // below are read from the layout made for this size.
        QVERIFY(!testsupport::saveScreenshot(page, u"settings-feedback-counter"_s, QSize(980, 820))
                         .isEmpty());
        QWidget *box = page.contentField()->editor();
        QLabel *counter = page.contentField()->findChild<QLabel *>(u"fieldCounter"_s);
        QVERIFY(counter && counter->isVisible());
        // The distance from the bottom of the box to the top of the counter, both in the page's
        // coordinates. With a box from 100 to 250 and a counter at 254 the gap is 4; a negative
        // gap would mean that they overlap.
        const int gap = counter->mapTo(&page, QPoint()).y()
                - box->mapTo(&page, QPoint(0, box->height())).y();
        // Its text stands at its top: the label is no taller than its text.
        QVERIFY2(gap >= 0 && gap <= 12, qPrintable(QString::number(gap)));
        // A label stretched by spare room could start right under the box and still draw its text
        // much lower, so its height is held to what the text needs, with 2 px of tolerance.
        QVERIFY2(counter->height() <= counter->sizeHint().height() + 2,
                 qPrintable(QString::number(counter->height())));
    }

    // Rows with an error key have a null body, which is not compared because nothing is sent.
    void submission_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("errorKey"); // empty: sent
        QTest::addColumn<Json>("body");
        QTest::newRow("empty") << QString() << QString() << u"please_enter_feedback_content"_s
                               << Json();
        QTest::newRow("only blanks")
                << u"      "_s << QString() << u"please_enter_feedback_content"_s << Json();
        // Fifteen characters are set, but only the nine left after trimming count, one short of
        // the ten that the next row shows to be enough.
        QTest::newRow("nine characters inside blanks")
                << u"   123456789   "_s << u"me@mail.example"_s << u"feedback_content_min_length"_s
                << Json();
        // A contact of blanks is left out of the body altogether rather than sent as an empty
        // text.
        QTest::newRow("ten characters, blank contact")
                << u"  1234567890 "_s << u"    "_s << QString() << Json{{"content", "1234567890"}};
        QTest::newRow("contact trimmed")
                << u"界面的字太小了，看不清楚"_s << u" me@mail.example "_s << QString()
                << Json{{"content", "界面的字太小了，看不清楚"}, {"contact", "me@mail.example"}};
    }
    void submission()
    {
        QFETCH(QString, content);
        QFETCH(QString, contact);
        QFETCH(QString, errorKey);
        QFETCH(Json, body);
        // The plain service fixture is enough here, since the feedback page takes just the client
        // and needs no account or settings.
        ServiceFixture f;
        QVERIFY(f.ready());
        FeedbackPage page(f.client);
        page.show();
        // The first load must be over, or its hit and its list could be mixed up with those made
        // by the submission.
        QTRY_VERIFY(!page.isLoading());
        QCOMPARE(page.listState(), page.emptyState());
        page.contentField()->setText(content);
        page.contactField()->setText(contact);
        // A double click sends once: the button is disabled while the submission runs.
        click(page.submitButton());
        click(page.submitButton());
        QTRY_VERIFY(!page.isSubmitting());
        if (!errorKey.isEmpty()) {
            QCOMPARE(page.contentField()->errorText(),
                     std::optional<QString>(localizedText(errorKey)));
            QCOMPARE(f.service.hits(u"/feedback/submit"_s), 0);
            QCOMPARE(page.currentTab(), FeedbackPage::SubmitTab);
            // A refused form ends here, still on the submit tab with the error at the content
            // field.
            return;
        }
        QCOMPARE(f.service.hits(u"/feedback/submit"_s), 1);
        // The whole body is compared, so an unexpected extra field fails as well as a missing one.
        QCOMPARE(*json::parse(f.service.lastRequest(u"/feedback/submit"_s)->body), body);
        QCOMPARE(page.contentField()->text(), QString());
        QCOMPARE(page.contactField()->text(), QString());
        QCOMPARE(page.currentTab(), FeedbackPage::ListTab);
        QVERIFY(page.tabButton(FeedbackPage::ListTab)->isChecked());
        QVERIFY(page.successBanner()->isVisible());
        QCOMPARE(page.feedbacks().size(), 1);
        QCOMPARE(page.listState(), page.cardList());
        // The first load and one reload after the submission. The reload belongs to the
        // submission, because the new entry is checked above without a further wait.
        QCOMPARE(f.service.hits(u"/feedback/my"_s), 2);
    }

    // Two ways to fail: the service refuses with a message, or it answers with success but with an
    // array where an object is expected. The second raises no toast, yet it must not pass as sent.
    void failedSubmissionKeepsTheForm_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused by the service") << true;
        QTest::newRow("answer not an object") << false;
    }
    void failedSubmissionKeepsTheForm()
    {
        QFETCH(bool, refused);
        ServiceFixture f;
        QVERIFY(f.ready());
        if (refused)
            f.service.failPath(u"/feedback/submit"_s, u"提交太频繁"_s);
        else
            f.service.script(u"/feedback/submit"_s, Reply::envelope(Json::array()));
        FeedbackPage page(f.client);
        page.show();
        typeInto(page.contentField()->editor(), u"1234567890 abc"_s);
        click(page.submitButton());
        QTRY_VERIFY(!page.isSubmitting());
        // The typed text must survive either failure, so the user can press the button again,
        // which is why the button has to be enabled too.
        QCOMPARE(page.contentField()->text(), u"1234567890 abc"_s);
        QCOMPARE(page.currentTab(), FeedbackPage::SubmitTab);
        QVERIFY(!page.successBanner()->isVisible());
        QCOMPARE(f.notifier.toasts, refused ? QStringList{u"提交太频繁"_s} : QStringList());
        QVERIFY(page.submitButton()->isEnabled());
    }

    // Covers how a record becomes a card: the title's length, the status text and whether the
    // details start open. Records lack fields or hold wrong types on purpose.
    void cardRules_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("statusKey");
        QTest::addColumn<bool>("expanded");
        const QString fifty(50, u'字');
        QTest::newRow("fifty characters whole")
                << Json{{"content", fifty.toStdString()}, {"status", "pending"}} << fifty
                << u"pending"_s << false;
        // The first fifty characters are kept and "..." is added, so the title is 53 characters
        // long. This record has no status at all and is shown as pending.
        QTest::newRow("fifty-one cut") << Json{{"content", QString(fifty + u'尾').toStdString()}}
                                       << fifty + u"..."_s << u"pending"_s << false;
        // An update time of 0 is a real date, the start of the epoch, and must be shown like any
        // other, not taken for a missing one.
        QTest::newRow("replied opens") << Json{{"content", "c"},
                                               {"status", "replied"},
                                               {"reply", "已修复"},
                                               {"updatedAt", 0}}
                                       << u"c"_s << u"replied"_s << true;
        // A status that is present but not known, or not a text as in the next row, gives
        // "unknown", unlike a missing one, which gives "pending".
        QTest::newRow("other status")
                << Json{{"content", "c"}, {"status", "closed"}} << u"c"_s << u"unknown"_s << false;
        QTest::newRow("status not text")
                << Json{{"status", 2}} << QString() << u"unknown"_s << false;
    }
    void cardRules()
    {
        QFETCH(Json, record);
        QFETCH(QString, title);
        QFETCH(QString, statusKey);
        QFETCH(bool, expanded);
        ServiceFixture f;
        QVERIFY(f.ready());
        // Set before the page is built, because the page fetches the list on its own.
        f.service.setFeedbacks(Json::array({record}));
        FeedbackPage page(f.client);
        page.show();
        QTRY_COMPARE(page.listState(), page.cardList());
        // A widget counts as visible only when all its parents are, so the list tab has to be
        // current before the details are checked.
        page.setCurrentTab(FeedbackPage::ListTab);
        const auto *titleLabel = page.findChild<QLabel *>(u"feedbackTitle"_s);
        QVERIFY(titleLabel);
        QCOMPARE(titleLabel->text(), title);
        QCOMPARE(page.findChild<QLabel *>(u"feedbackStatus"_s)->text(), localizedText(statusKey));
        QCOMPARE(page.findChild<QWidget *>(u"feedbackDetails"_s)->isVisible(), expanded);
        if (record.contains("reply")) {
            QCOMPARE(page.findChild<QLabel *>(u"feedbackReply"_s)->text(), u"已修复"_s);
            // The expected time comes from the same formatter, so the check does not depend on the
            // time zone of the machine.
            QCOMPARE(page.findChild<QLabel *>(u"feedbackReplyTime"_s)->text(),
                     localizedText(u"reply_time"_s) + FeedbackPage::formatDate(0));
        }
    }

    // Only a number is taken as a date: digits in a text give nothing, like a missing value. A
    // number too large to be a date is shown as its plain digits.
    void dates_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << Json() << QString();
        QTest::newRow("text") << Json("1700000000000") << QString();
        QTest::newRow("in range")
                << Json(1700000000000)
                << QDateTime::fromMSecsSinceEpoch(1700000000000).toString(u"yyyy-MM-dd HH:mm"_s);
        QTest::newRow("out of range") << Json(9000000000000000000LL) << u"9000000000000000000"_s;
    }
    void dates()
    {
        QFETCH(Json, value);
        QFETCH(QString, shown);
        QCOMPARE(FeedbackPage::formatDate(value), shown);
    }

    void emptyStateLeadsToTheForm()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        // The list itself fails to load. The page reports that in a toast and then shows the same
        // empty state as for a list without entries.
        f.service.failPath(u"/feedback/my"_s, u"列表不可用"_s);
        FeedbackPage page(f.client);
        page.show();
        QTRY_VERIFY(!page.isLoading());
        QCOMPARE(f.notifier.toasts, QStringList{u"列表不可用"_s});
        QCOMPARE(f.notifier.loadingShows, 1);
        page.setCurrentTab(FeedbackPage::ListTab);
        QCOMPARE(page.listState(), page.emptyState());
        // The button in the empty state brings the user back to the form, even after a failed
        // load.
        click(page.emptyStateButton());
        QCOMPARE(page.currentTab(), FeedbackPage::SubmitTab);
    }

    void screenshots()
    {
        for (const AppLocale &locale : TranslationLookup::supportedLocales()) {
            TranslationLookup::instance().setCurrentLocale(locale);
            ServiceFixture f;
            QVERIFY(f.ready());
            // The two records show both kinds of card: one with a reply, dated 86,400,000 ms or
            // one day after its creation, and one pending without contact or reply.
            f.service.setFeedbacks(Json::array(
                    {Json{{"content",
                           "翻译结果偶尔会丢失最后一句，复制长段落时尤其明显，希望能修复。"},
                          {"contact", "me@mail.example"},
                          {"status", "replied"},
                          {"reply", "感谢反馈，已在下个版本修复。"},
                          {"createdAt", 1700000000000},
                          {"updatedAt", 1700086400000}},
                     Json{{"content", "Please add a dark theme to the clipboard history."},
                          {"status", "pending"},
                          {"createdAt", 1700100000000}}}));
            FeedbackPage page(f.client);
            // The list must be loaded before the pictures are taken, or the second one would lack
            // its cards.
            QTRY_VERIFY(!page.isLoading());
            page.contentField()->setText(u"1234"_s);
            page.submitFeedback(); // shows the validation message
            QVERIFY(!testsupport::saveScreenshot(page, u"settings-feedback-submit"_s,
                                                 QSize(980, 820))
                             .isEmpty());
            page.setCurrentTab(FeedbackPage::ListTab);
            QVERIFY(!testsupport::saveScreenshot(page, u"settings-feedback-list"_s, QSize(980, 820))
                             .isEmpty());
        }
    }

private:
    std::unique_ptr<AppTheme> m_theme;
};
TAVOLUNE_TEST(TestUiFeedback)

#include "tst_ui_account.moc"
