/*
 * Drives the welcome page, and the shell that hosts it on the home route, against scripted
 * permissions and a fake window. HomePageFixture plugs the fakes into global slots and owns the
 * settings holder. A test then builds a HomePage on that holder and reads widgets, recorded calls
 * or flags back. The page shows and hides the window by itself from timers and queued work, so
 * most checks on the window retry until they hold. Timers run on a shortened scale that init()
 * sets and cleanup() takes back, and the store is emptied before each row.
 */
#include "core/clock.h"
#include "core/host.h"
#include "core/window_manager_setting.h"
#include "db/preference_store.h"
#include "db/setting_db.h"
#include "host_api/host_context.h"
#include "i18n/translation_lookup.h"
#include "pages/home/home_layout.h"
#include "pages/home/home_page.h"
#include "providers/setting_provider.h"
#include "router/my_router.h"
#include "router/route_stack.h"
#include "support/dark_desktop.h"
#include "support/event_loop_turns.h"
#include "support/fake_desktop.h"
#include "support/fake_window_control.h"
#include "support/fresh_box.h"
#include "support/screenshot.h"
#include "support/scripted_permission_facility.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "support/widget_queries.h"
#include "theme/app_theme.h"
#include "widgets/custom_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Gives the page a website address of its own, which the tutorial link must then prefer over the
// built-in one. It has no suspension point, so the answer is there as soon as it is awaited.
QCoro::Task<Result<AppInfo>> siteInfo()
{
    AppInfo info;
    info.websiteUrl = u"https://example.org/tutorial"_s;
    co_return info;
}

// Succeeds but leaves the address unset. The tutorial test expects the page to fall back to
// HomePage::builtInWebsiteUrl() in this case, just as if the service had nothing to offer.
QCoro::Task<Result<AppInfo>> noSite()
{
    co_return AppInfo{};
}

// Installs the fakes for one page under test and removes them again. Build it before the HomePage
// and let it outlive the page, as the tests do by declaring it first: the page works on the
// settings holder, and the global slots point into this object.
struct HomePageFixture
{
    // The empty default suits tests that never ask for the application info; the tutorial test
    // passes a source of its own.
    explicit HomePageFixture(SettingProvider::AppInfoSource appInfo = {})
        : settings(settingDb(), facility, std::move(appInfo))
    {
        // Both global slots are filled before the constructor ends, so a page built afterwards
        // finds the fake window and the fake registry.
        WindowManagerSetting::setWindowControl(window);
        context.registry = &desktop.registry;
        // The slot receives the address of a member, so a fixture must stay where it was built and
        // must not be copied or moved.
        host::setContext(&context);
    }
    ~HomePageFixture()
    {
        // The destructor body runs before the members are destroyed, so the slot stops pointing at
        // `context` while that object still exists.
        host::setContext(nullptr);
        WindowManagerSetting::setWindowControl(nullptr);
    }

    // Sets the two permission flags through the holder's own checks.
    void setPermissions(bool accessibility, bool screenRecording)
    {
        // First scripts what the system will answer, then lets the holder ask. The flags therefore
        // change along the same path as in use, with their notifications, which a direct setter
        // would skip.
        facility->accessibility.standing = PermissionResult::success(accessibility);
        facility->screenRecording.standing = PermissionResult::success(screenRecording);
        // waitFor() runs the event loop until the check has ended, so the flags are up to date
        // when this helper returns and callers need no retry.
        QCoro::waitFor(settings.checkAccessAllowed());
        (void)QCoro::waitFor(settings.checkScreenRecordingAllowed());
        // A mismatch marks the running test as failed but leaves just this helper, so the caller
        // still goes on to its next statement.
        QCOMPARE_EQ(settings.isAccessAllowed(), accessibility);
    }

    // Declared before `settings`, because members are built in declaration order and the holder
    // takes this pointer in its constructor. The fixture keeps its own reference, so a test can
    // change answers and read the recorded calls at any time.
    std::shared_ptr<ScriptedPermissionFacility> facility =
            std::make_shared<ScriptedPermissionFacility>();
    std::shared_ptr<FakeWindowControl> window = std::make_shared<FakeWindowControl>();
    FakeDesktop desktop;
    HostContext context;
    // Last in the list, so it is destroyed first, while the facility, the window and the context
    // are all still alive.
    SettingProvider settings;
};

} // namespace

class TestUiHome : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once for all rows; the tests change the current language through setLocale()
        // without loading the texts again.
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    // Drops the theme while the application object it was built on still exists, instead of
    // leaving that to the destruction of the test object.
    void cleanupTestCase() { m_theme.reset(); }
    void init()
    {
        // init() runs before each data row, so what one row stores, such as the "don't show again"
        // choice, does not reach the next.
        QVERIFY(openFreshBox());
        PreferenceStore().clear();
        // The scale shortens the page's show timers to a hundredth, so that 1000 ms would take 10
        // ms. Tests that wait for a timer to pass must scale their wait too.
        intervals::setScale(0.01);
        intervals::setLimitScale(1.0); // the settings' reads and saves take what they take
        testsupport::setLocale(u"zh_CN"_s);
    }
    // The scale is shared state that outlives a test function, so it goes back to normal after
    // each row.
    void cleanup() { intervals::setScale(1.0); }

    void formFollowsPermissions_data()
    {
        QTest::addColumn<bool>("accessibility");
        QTest::addColumn<bool>("screenRecording");
        QTest::newRow("none granted") << false << false;
        QTest::newRow("accessibility only") << true << false;
        QTest::newRow("screen recording only") << false << true;
        QTest::newRow("both granted") << true << true;
    }
    // Sets the permissions before the page exists, so this covers the state a page is built in;
    // changes on an open page have their own test below.
    void formFollowsPermissions()
    {
        QFETCH(bool, accessibility);
        QFETCH(bool, screenRecording);
        HomePageFixture f;
        f.setPermissions(accessibility, screenRecording);
        HomePage page(f.settings);
        // The form has two looks, and a single missing permission selects the asking one. With
        // accessibility only, `both` is false: the accessibility row shows its badge, the screen
        // recording row shows its button, and the guide box stays hidden.
        const bool both = accessibility && screenRecording;
        QCOMPARE(page.bothGranted(), both);
        QCOMPARE(testsupport::child<QLabel>(page, u"title"_s)->text(),
                 localizedText(both ? u"welcome_to_use"_s : u"welcome_to_tavolune"_s));
        QCOMPARE(testsupport::child<QLabel>(page, u"description"_s)->text(),
                 localizedText(both ? u"welcome_completed_description"_s
                                    : u"welcome_description"_s));
        // The page is not shown in this test, so visibility is asked relative to the page and not
        // to the screen.
        QCOMPARE(testsupport::shown(testsupport::child(page, u"guideBox"_s), page), both);
        QCOMPARE(testsupport::shown(testsupport::child(page, u"websiteLink"_s), page), both);
        const QList<std::pair<QString, bool>> rows{{u"accessibilityRow"_s, accessibility},
                                                   {u"screenRecordingRow"_s, screenRecording}};
        for (const auto &[name, granted] : rows) {
            const QWidget *row = testsupport::child(page, name);
            QCOMPARE(testsupport::shown(row, page), !both);
            // The tint is checked in the completed look too, although the rows are hidden then: it
            // follows the permission alone.
            QCOMPARE(row->property("tint").toString(), granted ? u"success"_s : u"warning"_s);
            // Looked up inside the row, because both rows have a badge and a button with the same
            // object names.
            QCOMPARE(testsupport::shown(testsupport::child(*row, u"grantedBadge"_s), page),
                     !both && granted);
            QCOMPARE(testsupport::shown(testsupport::child(*row, u"grantButton"_s), page),
                     !both && !granted);
        }
        QCOMPARE(testsupport::shown(testsupport::child(page, u"dontShowAgain"_s), page), true);
        QCOMPARE(testsupport::child<CustomButton>(page, u"startButton"_s)->label(),
                 localizedText(u"start_using"_s));
    }

    void grantingWhileOpenCompletesThePage()
    {
        // Nothing touches the page between the two permission changes, so it can pass from one
        // look to the other solely by listening to the holder. The checks afterwards do not retry:
        // the page must have followed by the time the holder's checks are done.
        HomePageFixture f;
        f.setPermissions(false, false);
        HomePage page(f.settings);
        QVERIFY(testsupport::shown(testsupport::child(page, u"accessibilityRow"_s), page));
        f.setPermissions(true, true); // the holder notifies
        QCOMPARE(testsupport::child<QLabel>(page, u"title"_s)->text(),
                 localizedText(u"welcome_to_use"_s));
        QVERIFY(testsupport::shown(testsupport::child(page, u"guideBox"_s), page));
        QVERIFY(!testsupport::shown(testsupport::child(page, u"accessibilityRow"_s), page));
    }

    void grantButtonsRequest_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("accessibility")
                << u"accessibilityRow"_s
                << QStringList{u"isAccessibilityGranted"_s, u"isAccessibilityGranted"_s,
                               u"triggerAccessibilityPrompt"_s, u"isAccessibilityGranted"_s};
        QTest::newRow("screen recording")
                << u"screenRecordingRow"_s
                << QStringList{u"isScreenRecordingGranted"_s, u"isScreenRecordingGranted"_s,
                               u"triggerScreenRecordingPrompt"_s, u"isScreenRecordingGranted"_s};
    }
    void grantButtonsRequest()
    {
        // Compares just the leading calls, as many as the row lists. Further polling may add more
        // of them later without failing the test.
        QFETCH(QString, row);
        QFETCH(QStringList, calls);
        HomePageFixture f;
        HomePage page(f.settings);
        page.resize(800, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Forgets the checks made while the page was opening, so that the list starts with the
        // click.
        f.facility->calls.clear();
        auto *grant =
                testsupport::child<QPushButton>(*testsupport::child(page, row), u"grantButton"_s);
        QTest::mouseClick(grant, Qt::LeftButton);
        // The page's own check, then the holder's request: its check and the first prompt; then,
        // once the prompt is marked as made and the request has ended, the holder checks again
        // (the accessibility poll, the screen recording's last look). The holder can go then
        // (in the application it never does).
        QTRY_COMPARE_WITH_TIMEOUT(f.facility->calls.mid(0, calls.size()), calls,
                                  testsupport::kLoadedMachineWaitMs);
    }

    void startDismisses_data()
    {
        QTest::addColumn<bool>("dontShowAgain");
        QTest::newRow("unchecked") << false;
        QTest::newRow("checked") << true;
    }
    void startDismisses()
    {
        QFETCH(bool, dontShowAgain);
        {
            // The inner scope ends the first run: its page and holder are gone before a second
            // holder is built on the same store.
            HomePageFixture f;
            HomePage page(f.settings);
            // Waits for the page's own show, so the later check that the window is hidden proves a
            // change made by the start button.
            QTRY_VERIFY(f.window->visible);
            if (dontShowAgain) {
                // QTest clicks the centre by default. In a stretched check box that can lie
                // outside the indicator and its text, the part QCheckBox reacts to, so the click
                // goes near the corner.
                QTest::mouseClick(testsupport::child<QCheckBox>(page, u"dontShowAgain"_s),
                                  Qt::LeftButton, {}, QPoint(5, 5));
            }
            QCOMPARE(page.dontShowAgain(), dontShowAgain);
            page.show();
            QTest::mouseClick(testsupport::child<CustomButton>(page, u"startButton"_s),
                              Qt::LeftButton);
            // Read straight after the click without retrying: dismissing, storing the choice and
            // hiding the window must all happen within the click's handling.
            QVERIFY(f.settings.welcomeDismissed());
            QCOMPARE(f.settings.dontShowWelcomePage(), dontShowAgain);
            QVERIFY(!f.window->visible);
            QVERIFY(f.window->skipTaskbar);
        }
        if (dontShowAgain)
            return;
        // The next start without "don't show again" shows the page again.
        HomePageFixture next;
        // init() has not run in between, so the store still holds what the first run left. The
        // dismissal must therefore last for one run, while the check box decides about later ones.
        HomePage again(next.settings);
        QTRY_VERIFY(next.window->visible);
    }

    void firstStartShowsTwice()
    {
        HomePageFixture f;
        // Starts off the taskbar, so that the flag turning false at the end can be traced to the
        // page.
        f.window->skipTaskbar = true;
        HomePage page(f.settings);
        // mid(0, 2) gives a shorter list while fewer calls are recorded, so this retries until the
        // first show and focus are in.
        QTRY_COMPARE(f.window->calls.mid(0, 2), (QStringList{u"show"_s, u"focus"_s}));
        QVERIFY(f.window->skipTaskbar); // the taskbar entry comes with the second show
        // Compares the whole list, so an extra call fails as well. The entry "skipTaskbar" tells
        // that the call was made but not its value, hence the flag check after it.
        QTRY_COMPARE(f.window->calls,
                     (QStringList{u"show"_s, u"focus"_s, u"show"_s, u"focus"_s, u"skipTaskbar"_s}));
        QVERIFY(!f.window->skipTaskbar);
    }

    void closedBeforeTheSecondShowStaysClosed()
    {
        HomePageFixture f;
        HomePage page(f.settings);
        QTRY_COMPARE(f.window->calls.mid(0, 2), (QStringList{u"show"_s, u"focus"_s}));
        // The user closes the window right away: the root dismisses the welcome page.
        f.settings.setWelcomeDismissed();
        f.window->hide();
        // That something does not happen can be checked only after its time has passed, so this
        // waits beyond the second show's delay, scaled like the page's timer.
        QVERIFY(testsupport::waitPastTimersOf(intervals::scaled(HomePage::kSecondShowDelay)));
        QVERIFY(!f.window->visible);
        QCOMPARE(f.window->calls.count(u"show"_s), 1);
    }

    void dismissedPageHidesAtOnce()
    {
        HomePageFixture f;
        // Dismissed before the page is built, as when the choice is already made at start. The
        // window is set visible so that hiding it has an effect.
        f.settings.setWelcomeDismissed();
        f.window->visible = true;
        HomePage page(f.settings);
        // The exact list shows that the page takes the window off the taskbar, hides it, and never
        // shows it on the way.
        QTRY_COMPARE(f.window->calls, (QStringList{u"skipTaskbar"_s, u"hide"_s}));
        QVERIFY(f.window->skipTaskbar);
    }

    void tutorialLinkOpensWebsite_data()
    {
        QTest::addColumn<bool>("withSite");
        QTest::addColumn<bool>("launchable");
        QTest::newRow("service's address") << true << true;
        QTest::newRow("built-in address") << false << true;
        QTest::newRow("cannot be opened") << true << false;
    }
    void tutorialLinkOpensWebsite()
    {
        QFETCH(bool, withSite);
        QFETCH(bool, launchable);
        // The info is fetched here, before the page is built, so the page can read the address at
        // once and need not wait for the source.
        HomePageFixture f(withSite ? SettingProvider::AppInfoSource(siteInfo)
                                   : SettingProvider::AppInfoSource(noSite));
        (void)QCoro::waitFor(f.settings.getAppInfo());
        f.desktop.launcher->launchable = launchable;
        // The link appears only in the completed look, so both permissions must be granted before
        // it can be clicked.
        f.setPermissions(true, true);
        HomePage page(f.settings);
        page.resize(800, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QString expected =
                withSite ? u"https://example.org/tutorial"_s : HomePage::builtInWebsiteUrl();
        // Guards the comparison below: if both addresses were empty, it would pass without proving
        // anything.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(page.websiteUrl(), expected);
        QWidget *link = testsupport::child(page, u"websiteLink"_s);
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(20, 10));
        // The link must work from the keyboard too. The click and the Return key open the address
        // once each, which is why two equal entries are expected.
        link->setFocus();
        QTest::keyClick(link, Qt::Key_Return);
        if (launchable) {
            QTRY_COMPARE(f.desktop.launcher->launched,
                         (QList<QUrl>{QUrl(expected), QUrl(expected)}));
        } else {
            // Gives a queued launch one turn to happen; without it the empty list might just mean
            // that the check came too early.
            QVERIFY(testsupport::turnEventLoop());
            QVERIFY(f.desktop.launcher->launched.isEmpty());
        }
    }

    void shellOnHomeKeepsWindowOffTaskbar_data()
    {
        QTest::addColumn<bool>("dismissed");
        QTest::newRow("welcome still due") << false;
        QTest::newRow("welcome dismissed") << true;
    }
    void shellOnHomeKeepsWindowOffTaskbar()
    {
        // Uses the real route table to check the shell and the page together. With the welcome
        // dismissed, the window ends off the taskbar. With it still due, the taskbar entry comes
        // last, so that branch also waits for two shows: a flag that is false merely because
        // nobody has set it yet must not pass.
        QFETCH(bool, dismissed);
        HomePageFixture f;
        if (dismissed)
            f.settings.setWelcomeDismissed();
        QStackedWidget host;
        host.resize(800, 700);
        RouteStack routes(MyRouter::getPages(), &host);
        QVERIFY(routes.start(u"/home"_s));
        // The cast gives null for any other widget, so the check after it tells whether the route
        // really led to the shell.
        auto *shell = qobject_cast<HomeLayout *>(host.currentWidget());
        QVERIFY(shell);
        QVERIFY(qobject_cast<HomePage *>(shell->child()));
        host.show();
        // More than half of the shell became visible.
        shell->handleVisibilityChanged(1.0);
        QVERIFY(shell->isActive());
        QCOMPARE(shell->lastRouteName(), u"/home"_s);
        // The welcome page itself asks for the taskbar entry only after its second show.
        if (dismissed)
            QTRY_VERIFY(f.window->skipTaskbar);
        else
            QTRY_VERIFY(f.window->calls.count(u"show"_s) == 2 && !f.window->skipTaskbar);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("granted");
        QTest::newRow("permissions, zh") << u"zh_CN"_s << false;
        QTest::newRow("permissions, en") << u"en_US"_s << false;
        QTest::newRow("completed, zh") << u"zh_CN"_s << true;
        QTest::newRow("completed, en") << u"en_US"_s << true;
    }
    void screenshots()
    {
        QFETCH(QString, locale);
        QFETCH(bool, granted);
        HomePageFixture f;
        // Reaches the final state in two steps. A granted row goes from accessibility alone to
        // both, the other from neither to accessibility alone.
        f.setPermissions(granted, false);
        if (granted)
            f.setPermissions(true, true);
        else
            f.setPermissions(true, false); // one granted row, one to grant
        // Set before the page is built, so its texts are made in the row's language; init() puts
        // Chinese back for the next row.
        testsupport::setLocale(locale);
        HomePage page(f.settings);
        const QString name = granted ? u"home-completed"_s : u"home"_s;
        QVERIFY(!testsupport::saveScreenshot(page, name, QSize(1200, 1000)).isEmpty());
        // Nothing of the column is cut off at the welcome window's size.
        const QWidget *column = testsupport::child(page, u"welcomeColumn"_s);
        QCOMPARE(column->width(), HomePage::kColumnWidth);
        // The page is 1000 high, so a lower column fits into it. The next check shows the column
        // was not squeezed to get there: its layout needs no more height than it has.
        QVERIFY(column->height() < 1000);
        QVERIFY(column->minimumSizeHint().height() <= column->height());
    }

    // On a dark desktop the welcome page keeps the light look, its check box included.
    void keepsTheLightLookOnADarkDesktop()
    {
        HomePageFixture f;
        f.setPermissions(true, true);
        HomePage page(f.settings);
        page.resize(1200, 1000);
        // The check box must be on show, or the picture comparison below would not cover it.
        QVERIFY(testsupport::shown(page.findChild<QCheckBox *>(), page));
        // Taken before the desktop turns dark, so the same page object has to live through the
        // change.
        const QImage light = page.grab().toImage();

        testsupport::DarkDesktop dark;
        QVERIFY(!testsupport::saveScreenshot(page, u"home-completed-dark-desktop"_s).isEmpty());
        QCOMPARE(testsupport::differingPixels(light, page.grab().toImage()), 0);
    }

private:
    // Held by pointer because building it needs the application object; it lives from
    // initTestCase() to cleanupTestCase().
    std::unique_ptr<AppTheme> m_theme;
};

// The include that follows is needed because the Q_OBJECT class is defined in a source file:
// without the generated code the class would lack its meta-object and fail to link.
TAVOLUNE_TEST(TestUiHome)
#include "tst_ui_home.moc"
