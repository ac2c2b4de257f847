/*
 * Drives the update dialog, the toast overlay, the notice page and the about page with simulated
 * clicks, keys, drags and wheel turns, and reads the result back from their widgets. The update
 * and notice tests that need answers from a service get them from a fake one through real client
 * and provider objects; the about page gets callbacks that record what it asks for. Delays are
 * shortened by a scale or replaced by a clock the test sets, so no test waits out real seconds.
 * The locale, the interval scale, the stored ignored version, the address opener and the
 * navigation hook are shared by the whole process, so a test that changes one has to put it back
 * for the tests after it. Data slots, named with the suffix _data, supply the rows that the slot
 * of the same name fetches column by column.
 */
#include "core/clock.h"
#include "core/window_manager_setting.h"
#include "db/notice_db.h"
#include "db/preference_store.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/notice/notice_page.h"
#include "pages/settings/about_page.h"
#include "pages/settings/settings_layout.h"
#include "providers/app_common_provider.h"
#include "providers/notice_provider.h"
#include "providers/tray_manager_setting.h"
#include "router/my_navigation_service.h"
#include "support/event_loop_turns.h"
#include "support/fake_window_control.h"
#include "support/fresh_box.h"
#include "support/json_test.h"
#include "support/manual_clock.h"
#include "support/screenshot.h"
#include "support/service_fixture.h"
#include "support/test_registry.h"
#include "theme/app_theme.h"
#include "widgets/page_window.h"
#include "widgets/toast_overlay.h"
#include "widgets/update_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

// What the program installs before its first page: the translation tables and the theme. Each
// class sets them up itself, since the classes of the executable run in no fixed order.
struct NoticeTestsUi
{
    // The theme member is set up before this body runs, so the theme is in place first and the
    // translation tables follow, with Chinese as the starting locale.
    NoticeTestsUi()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
    }
    // Needs the running QApplication, so the struct can be built only once that exists. The test
    // classes build it in initTestCase, when it does.
    AppTheme theme{*qApp};
};

// Switches the locale for the whole process. English is taken to be the second entry of
// supportedLocales(). The choice outlasts the calling test, so whoever asks for English has to
// call this again with false.
void useLocale(bool english)
{
    TranslationLookup::instance().setCurrentLocale(
            english ? TranslationLookup::supportedLocales().at(1)
                    : TranslationLookup::chineseLocale());
}

// A complete answer that offers an update. Passing std::nullopt leaves the version out, which is
// the case in which the dialog has nothing to remember as ignored.
CheckUpdateResponse update(bool forced, std::optional<QString> version = u"2.0.0"_s)
{
    CheckUpdateResponse response;
    response.hasUpdate = true;
    response.version = std::move(version);
    response.description = u"Faster start-up.\nA new notices page."_s;
    response.forceUpdate = forced;
    response.downloadUrl = u"https://tavolune.example/download"_s;
    return response;
}

// Opens the store anew on every call, so the tests compare what the dialog has stored and not a
// value it merely holds. The result is an empty optional when no version is ignored.
std::optional<QString> ignoredVersion()
{
    return PreferenceStore().string(PreferenceStore::kIgnoredUpdateVersion);
}

// The ignored version is kept in the preferences and so outlives the test that stored it. Without
// this a row that ticks the box would show up in the expectations of the next one.
void clearIgnored()
{
    PreferenceStore store;
    store.remove(PreferenceStore::kIgnoredUpdateVersion);
    store.sync();
}

// Records the addresses the dialog hands on.
struct OpenedUrls
{
    // The opener is one per process and captures this, so only one OpenedUrls may live at a time
    // and it must stay where it was built. Returning true tells the dialog that the address was
    // opened, though no browser starts.
    OpenedUrls()
    {
        UpdateDialog::setUrlOpenerForTesting([this](const QUrl &url) {
            urls.append(url);
            return true;
        });
    }
    // Replaces the opener with an empty function before the list it appends to is destroyed.
    ~OpenedUrls() { UpdateDialog::setUrlOpenerForTesting({}); }
    QList<QUrl> urls;
};

} // namespace

// The dialog is checked on its own with callbacks that count, above a window with a button beneath
// it, and at the end of the whole chain from the scheduled check to the refused navigation.
class TestUpdateDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_ui = std::make_unique<NoticeTestsUi>(); }
    void cleanupTestCase() { m_ui.reset(); }
    void init() { clearIgnored(); }
    // Qt Test runs this after a failed test as well, so a check that returns early cannot leave a
    // scaled interval or a foreign locale to the next test.
    void cleanup()
    {
        clearIgnored();
        intervals::setScale(1.0);
        // forcedAnswerOpensDialogAfterStart installs a function that refers to a provider local to
        // that test; the empty function drops that reference.
        MyNavigationService::setForcedUpdatePending({});
        useLocale(false);
    }

    // The rows cross the two buttons with the box and then vary the address. The column "ignored"
    // is what the store holds afterwards, and "opened" is how many addresses reach the opener.
    void laterAndNow_data()
    {
        QTest::addColumn<bool>("now");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("download");
        QTest::addColumn<std::optional<QString>>("ignored");
        QTest::addColumn<int>("opened");
        QTest::newRow("later") << false << false << u"https://x.example/d"_s
                               << std::optional<QString>() << 0;
        // The tick takes effect through "later": version 2.0.0 is stored, and the same tick
        // followed by "now" stores nothing.
        QTest::newRow("later, box ticked") << false << true << u"https://x.example/d"_s
                                           << std::optional<QString>(u"2.0.0"_s) << 0;
        QTest::newRow("now") << true << false << u"https://x.example/d"_s
                             << std::optional<QString>() << 1;
        QTest::newRow("now, box ticked: not ignored")
                << true << true << u"https://x.example/d"_s << std::optional<QString>() << 1;
        // A file address is not handed on, but the click still counts as an update and still
        // closes the dialog, as the expectations in laterAndNow show.
        QTest::newRow("now, address not http")
                << true << false << u"file:///etc/passwd"_s << std::optional<QString>() << 0;
        QTest::newRow("now, empty address")
                << true << false << QString() << std::optional<QString>() << 0;
    }
    void laterAndNow()
    {
        QFETCH(bool, now);
        QFETCH(bool, tick);
        QFETCH(QString, download);
        QFETCH(std::optional<QString>, ignored);
        QFETCH(int, opened);
        OpenedUrls urls;
        CheckUpdateResponse response = update(false);
        response.downloadUrl = download;
        int laters = 0;
        int updates = 0;
        // Exactly one of the two counters has to go up. Counting, rather than setting a flag, also
        // catches a callback that runs twice.
        UpdateDialog dialog(
                response, [&] { ++laters; }, [&] { ++updates; });
        dialog.show();
        QVERIFY(dialog.laterButton() && dialog.ignoreBox());
        // Set for both values of tick, so a row does not depend on the state the box starts in.
        dialog.ignoreBox()->setChecked(tick);
        QTest::mouseClick(now ? dialog.nowButton() : dialog.laterButton(), Qt::LeftButton);
        // The close may come from a later turn of the event loop, hence the wait. The callbacks,
        // the store and the opener are looked at after it.
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(laters, now ? 0 : 1);
        QCOMPARE(updates, now ? 1 : 0);
        QCOMPARE(ignoredVersion(), ignored);
        QCOMPARE(urls.urls.size(), opened);
        // The list is empty in the rows that open nothing, and first() must not be called on an
        // empty list.
        if (opened)
            QCOMPARE(urls.urls.first(), QUrl(download));
    }

    // With no version there is nothing to store, so the box is absent while "later" still works.
    // The dialog is not shown here: Qt Test delivers the click to the button itself.
    void withoutVersionNoBox()
    {
        UpdateDialog dialog(update(false, std::nullopt));
        QVERIFY(!dialog.ignoreBox());
        QVERIFY(dialog.laterButton());
        QTest::mouseClick(dialog.laterButton(), Qt::LeftButton);
        QVERIFY(!ignoredVersion());
    }

    void escapeClosesOnlyANormalDialog_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("normal") << false;
        QTest::newRow("forced") << true;
    }
    // A normal dialog closes on Escape. A forced one stays, emits closeRefused once, and explains
    // itself with a notification of its own that goes away by itself.
    void escapeClosesOnlyANormalDialog()
    {
        QFETCH(bool, forced);
        // Stands in as the receiver of ordinary toasts. It has to stay empty, which shows that the
        // refusal is drawn by the dialog and not sent through the notifier.
        RecordingNotifier notifier;
        OpenedUrls urls;
        int updates = 0;
        UpdateDialog dialog(update(forced), {}, [&] { ++updates; });
        QSignalSpy refused(&dialog, &UpdateDialog::closeRefused);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Both comparisons read the same way: the widget is missing exactly when the dialog is
        // forced.
        QCOMPARE(dialog.laterButton() == nullptr, forced);
        QCOMPARE(dialog.ignoreBox() == nullptr, forced);
        // Has to come before the key press, since that press is what starts the notification and
        // its time.
        intervals::setScale(0.01); // the notification's two seconds become 20 ms
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.isVisible(), forced);
        QCOMPARE(refused.count(), forced ? 1 : 0);
        if (!forced)
            return;
        // The refusal is a notification at the dialog's top, with its title, for two seconds.
        QVERIFY(notifier.toasts.isEmpty());
        // From the key press to the last look at this label nothing turns the event loop, so the
        // 20 ms cannot run out in between. A waiting check here could find the label already gone.
        auto *title = dialog.findChild<QLabel *>(u"notificationTitle"_s);
        QVERIFY(title && title->isVisible());
        QCOMPARE(title->text(), localizedText(u"force_update"_s));
        QCOMPARE(dialog.findChild<QLabel *>(u"notificationMessage"_s)->text(),
                 localizedText(u"force_update_notice"_s));
        // Measured in the dialog's own coordinates, since the label sits inside a nested widget
        // and its own y() would be relative to that.
        QVERIFY(title->mapTo(&dialog, QPoint(0, 0)).y() < 60);
        // Waits until the label no longer exists, not just until it is hidden, so title must not
        // be used from here on. The limit is generous because a busy machine may run the 20 ms
        // timer late.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.findChild<QLabel *>(u"notificationTitle"_s),
                                 testsupport::kLoadedMachineWaitMs);
        // "Update now" opens the address and leaves the forced dialog open.
        QTest::mouseClick(dialog.nowButton(), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(updates, 1);
        QCOMPARE(urls.urls.size(), 1);
    }

    // Around the dialog lies a barrier: a click on the window beneath closes a normal dialog
    // (no callback runs) and does nothing to a forced one, whose window keeps its clicks away.
    void clickOutside_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("normal") << false;
        QTest::newRow("forced") << true;
    }
    // The button stands for anything in the window beneath. Its click counter shows whether a
    // click got through, the finished signal whether the dialog closed.
    void clickOutside()
    {
        QFETCH(bool, forced);
        QWidget window;
        window.resize(900, 700);
        auto *behind = new QPushButton(u"behind"_s, &window);
        behind->setGeometry(10, 10, 120, 40);
        int behindClicks = 0;
        connect(behind, &QPushButton::clicked, this, [&behindClicks] { ++behindClicks; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int laters = 0;
        int updates = 0;
        // The pointer becomes null when the dialog is deleted, which is how the normal case below
        // sees that closing also destroyed it.
        QPointer<UpdateDialog> dialog = new UpdateDialog(
                update(forced), [&] { ++laters; }, [&] { ++updates; }, &window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTest::mouseClick(behind, Qt::LeftButton);
        QCOMPARE(behindClicks, 0);
        if (forced) {
            // The check that follows expects nothing to happen, so it means something only after
            // the loop has had the chance to deliver a close.
            QVERIFY(testsupport::turnEventLoop()); // a normal dialog's close comes from the loop
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(finished.count(), 0);
            // The forced dialog has not closed, so the close attribute has not deleted it. It has
            // to go by hand before the window can be clicked again.
            delete dialog.data();
        } else {
            QTRY_COMPARE(finished.count(), 1);
            QTRY_VERIFY(!dialog);
        }
        // Holds for both rows: closing by a click outside counts neither as "later" nor as "now".
        QCOMPARE(laters + updates, 0);
        // Without the dialog the window takes its clicks again.
        QTest::mouseClick(behind, Qt::LeftButton);
        // One and not two: the click made while the dialog was open reached nobody, and it was not
        // kept back to be delivered later.
        QCOMPARE(behindClicks, 1);
    }

    // Versions are compared as text and not by number: after ignoring "1.2" the version "1.2.0"
    // still counts as new.
    void ignoredVersionStore()
    {
        QCoro::waitFor(UpdateDialog::ignoreVersion(u"1.2"_s));
        QVERIFY(QCoro::waitFor(UpdateDialog::shouldIgnoreVersion(u"1.2"_s)));
        QVERIFY(!QCoro::waitFor(UpdateDialog::shouldIgnoreVersion(u"1.2.0"_s)));
        QCoro::waitFor(UpdateDialog::clearIgnoredVersion());
        QVERIFY(!QCoro::waitFor(UpdateDialog::shouldIgnoreVersion(u"1.2"_s)));
    }

    // The automatic check against the fake service: a forced answer, ignored earlier, opens the
    // forced dialog once the (scaled) start delay has passed, and navigation is refused.
    void forcedAnswerOpensDialogAfterStart()
    {
        ServiceFixture f;
        QVERIFY(f.ready());
        // The same version is marked as ignored a few lines below, so the dialog can open only if
        // forceUpdate outweighs the ignored version.
        f.service.setUpdateAnswer(Json{{"hasUpdate", true},
                                       {"version", "9.9.9"},
                                       {"forceUpdate", true},
                                       {"downloadUrl", "https://tavolune.example/download"}});
        QCoro::waitFor(UpdateDialog::ignoreVersion(u"9.9.9"_s));
        QWidget host;
        host.show();
        // Gives the opener an active window to work with. Where the dialog ends up in the widget
        // tree is left open by the search below.
        QApplication::setActiveWindow(&host);
        // Declared after the fixture, whose client its check uses, so it is destroyed before that
        // client.
        AppCommonProvider provider(AppCommonProvider::versionServiceCheck(f.client));
        provider.setDialogOpener(UpdateDialog::opener());
        // Navigation asks the provider itself on each call, so the answer changes as soon as the
        // forced dialog is up, with nothing to update by hand.
        MyNavigationService::setForcedUpdatePending(
                [&provider] { return provider.forcedUpdatePending(); });
        intervals::setScale(0.01); // 3 s become 30 ms
        intervals::setLimitScale(1.0); // the check's request keeps its limits
        // The counterpart to the refusal further down: the same address is allowed while no forced
        // update is pending.
        QVERIFY(MyNavigationService::canNavigateTo(u"/home"_s));
        provider.scheduleAutoCheck();
        // Scheduling alone sends nothing. No event loop has turned since the call, so the
        // shortened delay cannot have run out yet.
        QCOMPARE(f.service.hits(u"/app-version/check-update"_s), 0);
        UpdateDialog *dialog = nullptr;
        // The condition assigns as it tests and is repeated until the dialog appears. It looks
        // first among the children of host and then at the active modal widget, so it finds the
        // dialog with or without host as its parent.
        QTRY_VERIFY((dialog = host.findChild<UpdateDialog *>()) != nullptr
                    || (dialog = qobject_cast<UpdateDialog *>(QApplication::activeModalWidget())));
        QVERIFY(dialog->isForced());
        QCOMPARE(dialog->property("routeName").toString(), u"update_dialog"_s);
        QVERIFY(provider.isUpdateDialogShowing());
        QVERIFY(!MyNavigationService::canNavigateTo(u"/home"_s));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        // Escape has left the dialog open, so the test removes it itself.
        dialog->deleteLater();
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("forced");
        QTest::newRow("zh") << false << false;
        QTest::newRow("en") << true << false;
        QTest::newRow("zh forced") << false << true;
        QTest::newRow("en forced") << true << true;
    }
    // The locale is set before the dialog is built, so its texts are made in that language. The
    // cleanup slot goes back to Chinese.
    void screenshots()
    {
        QFETCH(bool, english);
        QFETCH(bool, forced);
        useLocale(english);
        UpdateDialog dialog(update(forced));
        // An empty result means that no picture was saved, so the test fails on that and leaves
        // the look of the dialog to whoever views the pictures.
        QVERIFY(!testsupport::saveScreenshot(
                         dialog, forced ? u"update-dialog-forced"_s : u"update-dialog"_s)
                         .isEmpty());
        if (!forced)
            return;
        QTest::keyClick(&dialog, Qt::Key_Escape); // refused, with its notification
        QVERIFY(!testsupport::saveScreenshot(dialog, u"update-dialog-forced-refused"_s).isEmpty());
    }

private:
    // Lives from initTestCase to cleanupTestCase, so all rows and tests of the class share one
    // theme and one set of tables.
    std::unique_ptr<NoticeTestsUi> m_ui;
};
TAVOLUNE_TEST(TestUpdateDialog)

// Toasts and top notifications over a window.
class TestToastOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_ui = std::make_unique<NoticeTestsUi>(); }
    void cleanupTestCase() { m_ui.reset(); }

    // A message longer than the window is wide wraps, and every line of it shows: the label is
    // as high as its wrapped text, also after the window gets narrower.
    void longMessagesWrapWhole()
    {
        QWidget window;
        window.resize(420, 500);
        auto *overlay = new ToastOverlay(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString text = u"The translation service did not answer in time; check the network "
                             u"connection and the engine settings, then try again."_s;
        // Thirty seconds keep both messages up through all the checks and the resize; they end
        // with clearToasts() and not by time.
        overlay->showToast(text, std::chrono::seconds(30));
        overlay->showNotification(u"Force Update"_s, text, std::chrono::seconds(30));
        QCOMPARE(overlay->texts(), QStringList{text});
        // A notification is listed as its title and its message joined by a line break, while
        // texts() lists toasts alone.
        QCOMPARE(overlay->notifications(), QStringList{u"Force Update\n"_s + text});
        // Works out the height the text needs when wrapped to the label's own width, with 10000 as
        // a height no text here reaches. The label must offer that height, be at least two lines
        // high, so that the text really wrapped, and end inside the window on the right.
        const auto fits = [&](QLabel *label) {
            const QRect room = label->contentsRect();
            const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                                   Qt::TextWordWrap, label->text());
            return needed.height() <= room.height()
                    && room.height() >= 2 * label->fontMetrics().height()
                    && QRect(label->mapTo(&window, QPoint()), label->size()).right()
                    < window.width();
        };
        QLabel *toast = nullptr;
        // Two labels carry this same text, the toast and the notification's message. The toast is
        // the one that is a direct child of the overlay.
        for (QLabel *label : overlay->findChildren<QLabel *>()) {
            if (label->text() == text && label->parentWidget() == overlay)
                toast = label;
        }
        QVERIFY(toast);
        auto *message = overlay->findChild<QLabel *>(u"notificationMessage"_s);
        // The sizes settle when the layouts run, so the check is repeated until they have.
        QTRY_VERIFY(fits(toast) && fits(message));
        // The notification lies at the top, the toast at the bottom.
        QVERIFY(message->mapTo(&window, QPoint()).y() < window.height() / 2);
        QVERIFY(toast->mapTo(&window, QPoint()).y() > window.height() / 2);
        // At 300 instead of 420 the same text needs more lines, so a height kept from the first
        // layout would be too small and fail the next check.
        window.resize(300, 500);
        QTRY_VERIFY(fits(toast) && fits(message));
        // Despite its name this takes the notification away along with the toast.
        overlay->clearToasts();
        QVERIFY(overlay->texts().isEmpty() && overlay->notifications().isEmpty());
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("zh") << false;
        QTest::newRow("en") << true;
    }
    void screenshots()
    {
        QFETCH(bool, english);
        useLocale(english);
        QWidget window;
        window.resize(480, 360);
        window.setStyleSheet(u"background: white;"_s);
        // The window has no overlay yet, so this first call has to provide one; the second call
        // must give back the same object.
        auto *overlay = ToastOverlay::of(&window);
        QCOMPARE(ToastOverlay::of(&window), overlay); // one per window
        overlay->showNotification(localizedText(u"force_update"_s),
                                  localizedText(u"force_update_notice"_s),
                                  std::chrono::seconds(30));
        overlay->showToast(
                english ? u"Copied to clipboard. A longer message, to check that a toast "
                          u"wraps within the window and every line of it shows."_s
                        : u"已复制到剪贴板。这是一条较长的提示，用来检查提示在窗口宽度内"
                          u"换行时每一行都能完整显示，不会被截断。"_s,
                std::chrono::seconds(30));
        QVERIFY(!testsupport::saveScreenshot(window, u"toasts"_s, QSize(480, 360)).isEmpty());
        // This class has no cleanup slot, so the test itself returns to Chinese.
        useLocale(false);
    }

private:
    std::unique_ptr<NoticeTestsUi> m_ui;
};
TAVOLUNE_TEST(TestToastOverlay)

// The fake service with its sample notices and images, a fresh box, the holder over both.
struct NoticePageFixture : ServiceFixture
{
    // A constructor cannot report failure to its caller, so tests check ready() and boxOpen before
    // they go on. The box is opened ahead of the provider, which is handed the database, and the
    // first load is waited for so that it cannot be mistaken for the page's own fetch.
    NoticePageFixture()
    {
        boxOpen = openFreshBox();
        notices = std::make_unique<NoticeProvider>(client, NoticeDb::instance());
        QTRY_VERIFY(!notices->isLoading());
    }
    // Shows a page and returns once the page's own fetch is over, so that callers see the list
    // from that fetch and not the one loaded by the constructor.
    std::unique_ptr<NoticePage> open()
    {
        auto page = std::make_unique<NoticePage>(*notices);
        page->resize(1200, 900);
        page->show();
        // The page fetches again after its first frame.
        const int before = service.hits(u"/notices"_s);
        // On failure QTRY_VERIFY leaves the enclosing function with a plain return, which does not
        // compile where a page has to be returned; the lambda gives it a void function to leave.
        // Both conditions are needed, because before the fetch begins the provider is not loading
        // either.
        [&] {
            QTRY_VERIFY(service.hits(u"/notices"_s) > before && !notices->isLoading());
        }();
        return page;
    }
    // Tiles come in the order in which they lie in the card's tree of children. The tests index
    // them as the images of the notice, from 0.
    static QList<QPushButton *> tiles(QWidget *card)
    {
        return card->findChildren<QPushButton *>(u"imageTile"_s);
    }

    bool boxOpen = false;
    // Destroyed before the base class and so before the client it uses.
    std::unique_ptr<NoticeProvider> notices;
};

class TestNoticePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_ui = std::make_unique<NoticeTestsUi>(); }
    void cleanupTestCase() { m_ui.reset(); }
    void cleanup() { useLocale(false); }

    // The page takes over the main window through the window control: it shows, focuses, sizes and
    // centers it, holds back its closing, and on close hides it and calls back once.
    void ownsTheWindowUntilClosed()
    {
        NoticePageFixture f;
        QVERIFY(f.ready() && f.boxOpen);
        // Starts with the taskbar entry switched off, so the later check proves that the page
        // switched it on.
        auto window = std::make_shared<FakeWindowControl>();
        window->skipTaskbar = true;
        WindowManagerSetting::setWindowControl(window);
        int left = 0;
        auto page = std::make_unique<NoticePage>(*f.notices, [&left] { ++left; });
        CurrentPageWindow shown; // the page's route is the one shown
        shown.setPage(page.get());
        QTRY_VERIFY(window->visible);
        QVERIFY(window->focused);
        QCOMPARE(window->currentSize, QSizeF(NoticePage::kWindowSize));
        QVERIFY(window->calls.contains(u"center"_s));
        QVERIFY(!window->skipTaskbar); // shown in the task switcher
        QVERIFY(window->preventClose);

        window->pressClose();
        QCOMPARE(left, 1);
        QVERIFY(!window->visible);
        window->pressClose(); // no longer listening: one close goes back once
        QCOMPARE(left, 1);
        // The page's own fetch after its first frame ends before the fixture goes.
        QTRY_VERIFY(f.service.hits(u"/notices"_s) >= 2 && !f.notices->isLoading());
        // The page goes while the fake control is still installed, so whatever it asks of the
        // window on its way out still reaches the fake.
        page.reset();
        WindowManagerSetting::setWindowControl(nullptr);
    }

    void cardsImagesAndMarking()
    {
        NoticePageFixture f;
        QVERIFY(f.ready() && f.boxOpen);
        auto page = f.open();
        // The sample list holds four notices, all unread at first in the fresh box, hence the (4)
        // on the button.
        QCOMPARE(page->cards().size(), 4);
        QCOMPARE(page->cards()[0]->property("noticeId").toString(), u"n-release"_s);
        QVERIFY(page->markAllButton()->isVisible());
        QVERIFY(page->markAllButton()->text().endsWith(u" (4)"_s));
        QVERIFY(page->cards()[0]->findChild<QLabel *>(u"importantBadge"_s));
        QVERIFY(!page->cards()[1]->findChild<QLabel *>(u"importantBadge"_s));

        // Three images, one of them refused: that tile breaks, the others load.
        const QList<QPushButton *> tiles = NoticePageFixture::tiles(page->cards()[0]);
        QCOMPARE(tiles.size(), 3);
        // Images arrive one by one from the fake service, so each state is waited for separately.
        // The refused one in the middle must not stop the one after it.
        QTRY_COMPARE(tiles[0]->property("state").toString(), u"loaded"_s);
        QTRY_COMPARE(tiles[1]->property("state").toString(), u"failed"_s);
        QTRY_COMPARE(tiles[2]->property("state").toString(), u"loaded"_s);
        QCOMPARE(tiles[1]->text(), localizedText(u"image_load_failed"_s));
        QCOMPARE(tiles[2]->findChild<QLabel *>(u"positionBadge"_s)->text(), u"3/3"_s);
        // One image: a single tile without a position badge.
        const QList<QPushButton *> single = NoticePageFixture::tiles(page->cards()[1]);
        QCOMPARE(single.size(), 1);
        QVERIFY(!single[0]->findChild<QLabel *>(u"positionBadge"_s));

        // Tapping a card marks it read; the count follows.
        QTest::mouseClick(page->cards()[2], Qt::LeftButton, {}, QPoint(10, 10));
        // The cards are asked for again on each try, so the check also holds if marking rebuilds
        // the list and replaces the card that was clicked.
        QTRY_VERIFY(page->cards().size() == 4 && page->cards()[2]->property("read").toBool());
        // Four unread less the one tapped. The number is checked at the provider here and on the
        // button in the next line, so the two cannot drift apart.
        QCOMPARE(QCoro::waitFor(f.notices->getUnreadCount()), 3);
        QVERIFY(page->markAllButton()->text().endsWith(u" (3)"_s));

        // Set up ahead of the click so that it misses no signal the click causes.
        QSignalSpy changed(f.notices.get(), &NoticeProvider::changed);
        QTest::mouseClick(page->markAllButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->markAllButton()->isVisible());
        QVERIFY(changed.count() >= 1); // what the menu-bar row rebuilds on
        QCOMPARE(QCoro::waitFor(f.notices->getUnreadCount()), 0);
        for (QWidget *card : page->cards())
            QVERIFY(card->findChild<QLabel *>(u"readBadge"_s));
    }

    // Five images lie in two rows of three columns; every tile is whole and apart from the
    // others, and a click on a tile of the second row opens that image.
    void imageGridRowsDoNotOverlap()
    {
        NoticePageFixture f;
        QVERIFY(f.ready() && f.boxOpen);
        auto page = f.open();
        QWidget *card = page->cards().at(3);
        QCOMPARE(card->property("noticeId").toString(), u"n-gallery"_s);
        const QList<QPushButton *> tiles = NoticePageFixture::tiles(card);
        QCOMPARE(tiles.size(), 5);
        QWidget *grid = card->findChild<QWidget *>(u"imageGrid"_s);
        QTRY_VERIFY(tiles[4]->isVisible());
        for (int i = 0; i < tiles.size(); ++i) {
            // Mapped into the grid's coordinates, so that tiles can be compared with each other
            // and with the grid even if they sit in nested widgets.
            const QRect tile(tiles[i]->mapTo(grid, QPoint(0, 0)), tiles[i]->size());
            QCOMPARE(tile.height(), NoticePage::kTileHeight);
            QVERIFY2(grid->rect().contains(tile), qPrintable(QString::number(i)));
            // Starting at i + 1 looks at each pair once: five tiles make ten pairs.
            for (int j = i + 1; j < tiles.size(); ++j) {
                const QRect other(tiles[j]->mapTo(grid, QPoint(0, 0)), tiles[j]->size());
                QVERIFY2(!tile.intersects(other), qPrintable(u"%1 and %2"_s.arg(i).arg(j)));
            }
        }
        // With three columns the tile with index 3 is the first of the second row: one tile height
        // and one gap below tile 0, and at the same x.
        QCOMPARE(tiles[3]->y(), tiles[0]->y() + NoticePage::kTileHeight + NoticePage::kGridSpacing);
        QCOMPARE(tiles[3]->x(), tiles[0]->x());
        QCOMPARE(tiles[4]->findChild<QLabel *>(u"positionBadge"_s)->text(), u"5/5"_s);

        // The click goes to whatever lies under the middle of the fifth tile.
        QWidget *scroll = page->body()->currentWidget();
        const QPoint middle = tiles[4]->mapTo(scroll, tiles[4]->rect().center());
        // The lookup below goes by what shows in the window, so the tile's middle is scrolled into
        // view first.
        qobject_cast<QScrollArea *>(scroll)->ensureVisible(middle.x(), middle.y());
        QWidget *hit =
                page->window()->childAt(tiles[4]->mapTo(page->window(), tiles[4]->rect().center()));
        // childAt gives the widget on top at that point, so this fails if a badge, a label or a
        // tile of another row covers the middle and would take the click.
        QCOMPARE(hit, tiles[4]);
        QTest::mouseClick(hit, Qt::LeftButton);
        auto *dialog = page->findChild<NoticeImageDialog *>();
        QVERIFY(dialog);
        // The index counts from 0 and the label from 1, so the fifth image is 4 here and "5 / 5"
        // there.
        QCOMPARE(dialog->currentIndex(), 4);
        QCOMPARE(dialog->findChild<QLabel *>(u"imagePosition"_s)->text(), u"5 / 5"_s);
        dialog->close();
    }

    // The enlarged image zooms with the wheel around the pointer, a drag moves the zoomed image
    // within its edges, a double click goes back to the fitted size, and a sideways drag of the
    // fitted image turns the page.
    void imageDialogZoomsAndDrags()
    {
        NoticePageFixture f;
        QVERIFY(f.ready() && f.boxOpen);
        auto page = f.open();
        // Returns with the dialog open and does not wait for it to close, so the test can go on to
        // steer it. The first of the gallery's images leaves a next one to turn to at the end.
        NoticeImageDialog *dialog = page->openImage(f.notices->notices()[3].imageUrls(), 0);
        dialog->resize(800, 600);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        NoticeImageView *view = dialog->imageView();
        QTRY_VERIFY(view->hasImage());
        // The image takes the dialog's room between its header and its dots.
        QVERIFY(view->height() > dialog->height() * 3 / 4);
        const QRectF fitted = view->imageRect();
        // The rectangle is shrunk by one on every side, so rounding at the edge does not count as
        // sticking out.
        QVERIFY(QRectF(view->rect()).contains(fitted.adjusted(1, 1, -1, -1)));

        // Two notches a little off the middle: the point of the image under the pointer stays.
        const QPointF at = fitted.center() + QPointF(fitted.width() / 8, fitted.height() / 8);
        for (int notch = 0; notch < 2; ++notch) {
            // An angle of 120 is one notch of an ordinary wheel in Qt's units. The event is built
            // by hand and carries the pointer's position, which is the point the zoom has to hold.
            QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
        }
        // Two notches multiply: the zoom is the step squared, and the image's width grows by the
        // same factor.
        QCOMPARE(view->zoom(), NoticeImageView::kWheelStep * NoticeImageView::kWheelStep);
        const QRectF zoomed = view->imageRect();
        QCOMPARE(zoomed.width(), fitted.width() * view->zoom());
        // The pointer is an eighth of the width right of the middle, so it lies at 1/2 + 1/8 = 5/8
        // of the image. After the zoom the same 5/8 must still be under it, to within a pixel; the
        // next line says the same for the height.
        QVERIFY(qAbs(zoomed.left() + zoomed.width() * 5 / 8 - at.x()) < 1);
        QVERIFY(qAbs(zoomed.top() + zoomed.height() * 5 / 8 - at.y()) < 1);

        // A drag to the right moves the image along, until its left edge meets the view's.
        const QPoint from = view->rect().center();
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, from + QPoint(30, 0));
        QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(30, 0));
        // The left edge may not come inside the view. With the edge at -100 a drag of 30 leaves it
        // at -70; with the edge at -20 it stops at 0 and not at 10.
        QCOMPARE(view->imageRect().left(), std::min(0.0, zoomed.left() + 30));
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        // Much farther than the image can move, so the edge has to stop at exactly 0.
        QTest::mouseMove(view, from + QPoint(2000, 0));
        QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(2000, 0));
        QCOMPARE(view->imageRect().left(), 0.0);
        QCOMPARE(dialog->currentIndex(), 0); // a zoomed image moves, the page stays

        // Far in: never past the largest zoom.
        for (int notch = 0; notch < 20; ++notch) {
            QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
        }
        // Reached exactly, so notches beyond the limit are cut to it and not simply ignored some
        // way below.
        QCOMPARE(view->zoom(), NoticeImageView::kMaxZoom);
        QTest::mouseDClick(view, Qt::LeftButton, {}, from);
        QCOMPARE(view->zoom(), 1.0);
        // The drags have shifted the image, so the equal rectangle shows that the double click
        // undoes the shift as well as the zoom.
        QCOMPARE(view->imageRect(), fitted);

        // Fitted, a sideways drag turns to the next image, which starts fitted.
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        // A drag to the left brings the next image. The same gesture on a zoomed image would move
        // it and leave the page, as checked above.
        QTest::mouseMove(view, from - QPoint(120, 0));
        QTest::mouseRelease(view, Qt::LeftButton, {}, from - QPoint(120, 0));
        QCOMPARE(dialog->currentIndex(), 1);
        QCOMPARE(view->zoom(), 1.0);
        dialog->close();
    }

    void imageDialogPages()
    {
        NoticePageFixture f;
        QVERIFY(f.ready() && f.boxOpen);
        auto page = f.open();
        const QStringList urls = f.notices->notices()[0].imageUrls();
        // Opened at the second image, the one the service refuses, so the dialog shows the failure
        // text where the picture would be.
        NoticeImageDialog *dialog = page->openImage(urls, 1);
        auto *position = dialog->findChild<QLabel *>(u"imagePosition"_s);
        QCOMPARE(position->text(), u"2 / 3"_s);
        QVERIFY(dialog->findChild<QLabel *>(u"imageDots"_s));
        NoticeImageView *image = dialog->imageView();
        QTRY_COMPARE(image->message(), localizedText(u"image_load_failed"_s));
        QVERIFY(!image->hasImage());
        QTest::keyClick(dialog, Qt::Key_Right);
        QCOMPARE(position->text(), u"3 / 3"_s);
        // The failure before it must not stick: the next image loads and shows as usual.
        QTRY_VERIFY(image->hasImage());
        QTest::keyClick(dialog, Qt::Key_Right); // the last stays
        QCOMPARE(dialog->currentIndex(), 2);
        dialog->close();

        // One image: no dots.
        NoticeImageDialog *one = page->openImage(f.notices->notices()[1].imageUrls(), 0);
        QVERIFY(!one->findChild<QLabel *>(u"imageDots"_s));
        one->close();
    }

    void states_data()
    {
        // What the service answers to the page's fetch. The sample list has already been loaded by
        // then, so each row tests the change from a filled list.
        QTest::addColumn<FakeService::Reply>("reply");
        QTest::addColumn<int>("state"); // the body's page: 1 error, 2 empty
        QTest::addColumn<bool>("markAll");
        // The previous list stays behind the error, unread.
        QTest::newRow("bad element")
                << FakeService::Reply::envelope(Json::array({"x"})) << 1 << true;
        QTest::newRow("empty") << FakeService::Reply::envelope(Json::array()) << 2 << false;
        // An object where a list belongs counts as an empty list and not as an error, unlike a
        // list with an element of the wrong kind.
        QTest::newRow("object") << FakeService::Reply::envelope(Json::object()) << 2 << false;
    }
    void states()
    {
        QFETCH(FakeService::Reply, reply);
        QFETCH(int, state);
        QFETCH(bool, markAll);
        NoticePageFixture f;
        QVERIFY(f.ready() && f.boxOpen);
        // Scripted after the fixture has had its normal first answer and before the page is shown,
        // so it meets the page's own fetch.
        f.service.script(u"/notices"_s, reply);
        auto page = f.open();
        QCOMPARE(page->body()->currentIndex(), state);
        QCOMPARE(page->markAllButton()->isVisible(), markAll);
    }

    // The expected text is worked out in the machine's own time zone, so the test passes in any.
    // Its 16 characters are ten for the date, one blank and five for the time.
    void createdAtPattern()
    {
        QCOMPARE(NoticePage::formatCreatedAt(0),
                 QDateTime::fromMSecsSinceEpoch(0).toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s));
        QCOMPARE(NoticePage::formatCreatedAt(0).size(), 16);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("zh") << false;
        QTest::newRow("en") << true;
    }
    void screenshots()
    {
        QFETCH(bool, english);
        useLocale(english);
        NoticePageFixture f;
        QVERIFY(f.ready() && f.boxOpen);
        // Marked as read before the page opens, so that the picture shows a read card among unread
        // ones.
        QCoro::waitFor(NoticeDb::instance().addReadNoticeId(u"n-welcome"_s));
        auto page = f.open();
        // Waits for the end of loading and not for success, since one of these images is refused
        // and would not get to "loaded".
        for (QPushButton *tile : NoticePageFixture::tiles(page->cards()[0]))
            QTRY_VERIFY(tile->property("state").toString() != u"loading"_s);
        QVERIFY(!testsupport::saveScreenshot(*page, u"notice"_s, QSize(1200, 900)).isEmpty());
        NoticeImageDialog *dialog = page->openImage(f.notices->notices()[0].imageUrls(), 0);
        dialog->resize(960, 720);
        QTRY_VERIFY(dialog->imageView()->hasImage());
        QVERIFY(!testsupport::saveScreenshot(*dialog, u"notice-image"_s, QSize(960, 720))
                         .isEmpty());
        // Zooms straight to 2.5 around the middle of the view, without wheel events.
        dialog->imageView()->setZoom(2.5, dialog->imageView()->rect().center());
        QVERIFY(!testsupport::saveScreenshot(*dialog, u"notice-image-zoomed"_s, QSize(960, 720))
                         .isEmpty());
        dialog->close();
        // The notice with five images, scrolled into view.
        for (QPushButton *tile : NoticePageFixture::tiles(page->cards()[3]))
            QTRY_VERIFY(tile->property("state").toString() != u"loading"_s);
        auto *scroll = qobject_cast<QScrollArea *>(page->body()->currentWidget());
        scroll->ensureWidgetVisible(page->cards()[3]);
        QVERIFY(!testsupport::saveScreenshot(*page, u"notice-gallery"_s, QSize(1200, 900))
                         .isEmpty());
    }

private:
    std::unique_ptr<NoticeTestsUi> m_ui;
};
TAVOLUNE_TEST(TestNoticePage)

// The about page over recorded hooks and a manual clock.
struct AboutFixture
{
    // The callbacks capture this, so the fixture must stay in place and outlive any page built
    // from its hooks. They answer without waiting for anything and count or record their calls in
    // the members below.
    AboutFixture()
    {
        hooks.currentVersion = []() -> QCoro::Task<QString> {
            co_return u"3.1.4"_s;
        };
        hooks.checkUpdate = [this]() -> QCoro::Task<std::optional<CheckUpdateResponse>> {
            ++checks;
            co_return answer;
        };
        hooks.showUpdateDialog = [this](CheckUpdateResponse response) -> QCoro::Task<> {
            shown.append(response);
            co_return;
        };
        // Flips the state and returns the new one, which tells the page whether logging is now on
        // or off.
        hooks.toggleLogToFile = [this]() -> QCoro::Task<bool> {
            logOn = !logOn;
            ++toggles;
            co_return logOn;
        };
        hooks.logFilePath = []() -> QCoro::Task<std::optional<QString>> {
            co_return u"/logs/today.log"_s;
        };
        hooks.logDirectoryPath = []() -> QCoro::Task<std::optional<QString>> {
            co_return u"/logs"_s;
        };
        // Asked through a function, so the page gets whatever address the test has put into
        // website.
        hooks.websiteUrl = [this] {
            return website;
        };
        hooks.openUrl = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        hooks.supportEmail = u"help@tavolune.example"_s;
    }
    // Kept out of the constructor so that a test can set answer and website first. The page goes
    // by the same clock object that the test moves afterwards.
    AboutPage &make()
    {
        page = std::make_unique<AboutPage>(hooks, clock);
        return *page;
    }

    AboutPageHooks hooks;
    ManualClock clock;
    std::optional<CheckUpdateResponse> answer;
    QList<CheckUpdateResponse> shown;
    QList<QUrl> opened;
    QString website = u"https://tavolune.example"_s;
    bool logOn = false;
    int toggles = 0;
    int checks = 0;
    // Declared last and so destroyed first, while the hooks, the clock and the recorded lists
    // still exist.
    std::unique_ptr<AboutPage> page;
};

class TestAboutPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_ui = std::make_unique<NoticeTestsUi>(); }
    void cleanupTestCase() { m_ui.reset(); }
    void cleanup() { useLocale(false); }

    // Twenty taps on the logo toggle the logging to a file. The rows test the edges of the time
    // limit and what is left of the count afterwards.
    void tapSeries_data()
    {
        QTest::addColumn<QList<qint64>>("taps"); // ms after the first tap
        QTest::addColumn<int>("toggles");
        QTest::addColumn<int>("count"); // taps in the series afterwards
        // One tap a second from 0 to 19'000 ms, well within the limit. The other rows are made by
        // changing or lengthening this one.
        QList<qint64> twenty;
        for (int i = 0; i < 20; ++i)
            twenty.append(i * 1000);
        QTest::newRow("20 within 30 s") << twenty << 1 << 0;
        QList<qint64> lastAt309 = twenty;
        lastAt309.last() = 30'900;
        // Together with the next row this fixes the limit to whole seconds: 30.9 s still counts as
        // 30, while 31 s is over.
        QTest::newRow("20th at 30.9 s still counts") << lastAt309 << 1 << 0;
        QList<qint64> lastAt31 = twenty;
        lastAt31.last() = 31'000;
        // The late tap is not lost. It becomes the first of a new series, hence a count of 1 and
        // not 0.
        QTest::newRow("20th at 31 s starts anew") << lastAt31 << 0 << 1;
        QTest::newRow("19 taps") << twenty.mid(0, 19) << 0 << 19;
        QList<qint64> twentyOne = twenty;
        twentyOne.append(19'500);
        QTest::newRow("21st starts a new series") << twentyOne << 1 << 1;
        QList<qint64> forty = twenty;
        for (int i = 0; i < 20; ++i)
            forty.append(20'000 + i * 100);
        // The second twenty run from 20'000 to 21'900 ms. They toggle again only because the first
        // toggle set the count back to 0.
        QTest::newRow("two series") << forty << 2 << 0;
    }
    void tapSeries()
    {
        QFETCH(QList<qint64>, taps);
        QFETCH(int, toggles);
        QFETCH(int, count);
        AboutFixture f;
        AboutPage &page = f.make();
        const QDateTime start = f.clock.now();
        for (qint64 at : std::as_const(taps)) {
            // Moving the clock before each click gives the tap its time, so thirty seconds pass
            // without any waiting.
            f.clock.set(start.addMSecs(at));
            QTest::mouseClick(page.logoTile(), Qt::LeftButton);
        }
        QTRY_COMPARE(f.toggles, toggles);
        QCOMPARE(page.tapCount(), count);
        // One toggle switches the logging on, and the message names the file; two leave it off,
        // and the message has no path.
        if (toggles == 1)
            QTRY_COMPARE(page.messageBar()->text(), u"日志输出已开启\n日志文件: /logs/today.log"_s);
        if (toggles == 2)
            QTRY_COMPARE(page.messageBar()->text(), u"日志输出已关闭"_s);
    }

    // The boundary itself belongs to the narrow layout: 800 is narrow and 801 is wide.
    void layoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("800") << 800 << false;
        QTest::newRow("801") << 801 << true;
    }
    void layoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        AboutFixture f;
        AboutPage &page = f.make();
        page.resize(width, 700);
        page.show();
        QCOMPARE(page.isWideLayout(), wide);
    }

    // Both logos are ours and shipped: black for the dark appearance, white for the light one
    // and the about page's tile; each is its tile with the bubbles in the other colour.
    void logosForBothAppearances()
    {
        for (const char16_t *path :
             {TrayManagerSetting::kDarkIcon, TrayManagerSetting::kLightIcon}) {
            const QImage logo(QString::fromUtf16(path));
            QVERIFY2(!logo.isNull(), qPrintable(QString::fromUtf16(path)));
            QCOMPARE(logo.size(), QSize(200, 200));
            // Compares the addresses, not the characters. That works because path was taken from
            // these same constants.
            const bool dark = path == TrayManagerSetting::kDarkIcon;
            // The tile's edge, and the front bubble in the middle.
            QCOMPARE(logo.pixelColor(12, 100).lightness() < 50, dark);
            // Lightness runs from 0 to 255, and below 50 counts as dark here. The middle must be
            // the opposite of the edge, so a logo of one colour throughout fails one of the two
            // checks.
            QCOMPARE(logo.pixelColor(100, 100).lightness() < 50, !dark);
            // The corner lies outside the tile and must be fully transparent, so no square shows
            // behind the logo.
            QCOMPARE(logo.pixelColor(1, 1).alpha(), 0);
        }
        AboutFixture f;
        QVERIFY(!f.make().logoTile()->icon().isNull());
    }

    // Inside the settings window the page is narrower than the window by the navigation; the
    // window's width decides the layout.
    void layoutByTheSettingsWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("800") << 800 << false;
        QTest::newRow("801") << 801 << true;
        QTest::newRow("1020") << 1020 << true;
    }
    void layoutByTheSettingsWindow()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        AboutFixture f;
        SettingsPages pages;
        // Refers to the fixture, which is declared before the window and so is destroyed after it.
        pages.about = [&f](const QVariant &) -> QWidget * {
            return new AboutPage(f.hooks, f.clock);
        };
        SettingsLayout window(std::move(pages), {});
        for (const SettingEntry &entry : SettingsLayout::settingEntries()) {
            // The entries are of several kinds, and only a SettingItem has a route to choose.
            // Selecting it takes the same way as a click in the menu.
            if (const auto *item = std::get_if<SettingItem>(&entry);
                item && item->route == u"/settings/about"_s)
                window.handleMenuItemSelected(*item);
        }
        auto *page = qobject_cast<AboutPage *>(window.shownPage());
        QVERIFY(page);
        window.resize(width, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(page->isVisible());
        // Makes the rows count: at 801 the page itself is at most 800 wide and would be narrow by
        // its own width, yet the wide layout is expected.
        QVERIFY(page->width() < width);
        QCOMPARE(page->isWideLayout(), wide);
    }

    // The three chips are the website, its privacy page and the support mail. Without a web
    // address of the http kind the first two open nothing, while the mail still works.
    void links_data()
    {
        QTest::addColumn<QString>("website");
        QTest::addColumn<QStringList>("opened"); // after tapping the three chips
        QTest::newRow("https site")
                << u"https://t.example"_s
                << QStringList{u"https://t.example"_s, u"https://t.example/privacy"_s,
                               u"mailto:help@tavolune.example"_s};
        QTest::newRow("no site") << QString() << QStringList{u"mailto:help@tavolune.example"_s};
        QTest::newRow("javascript site")
                << u"javascript:alert(1)"_s << QStringList{u"mailto:help@tavolune.example"_s};
        QTest::newRow("file site")
                << u"file:///etc"_s << QStringList{u"mailto:help@tavolune.example"_s};
    }
    void links()
    {
        QFETCH(QString, website);
        QFETCH(QStringList, opened);
        AboutFixture f;
        f.website = website;
        AboutPage &page = f.make();
        QCOMPARE(page.linkChips().size(), 3);
        // Clicked in their order on the page, so the recorded addresses can be compared as a list,
        // order included.
        for (QPushButton *chip : page.linkChips())
            QTest::mouseClick(chip, Qt::LeftButton);
        QStringList got;
        for (const QUrl &url : std::as_const(f.opened))
            got.append(url.toString());
        QCOMPARE(got, opened);
    }

    void checkForUpdates_data()
    {
        QTest::addColumn<std::optional<CheckUpdateResponse>>("answer");
        QTest::addColumn<bool>("dialog");
        // No answer at all is reported to the user like "no update": the same message and no
        // dialog.
        QTest::newRow("none") << std::optional<CheckUpdateResponse>() << false;
        QTest::newRow("no update") << std::optional(CheckUpdateResponse()) << false;
        QTest::newRow("update") << std::optional(update(false)) << true;
    }
    void checkForUpdates()
    {
        QFETCH(std::optional<CheckUpdateResponse>, answer);
        QFETCH(bool, dialog);
        AboutFixture f;
        f.answer = answer;
        AboutPage &page = f.make();
        // The version comes from an asynchronous hook, so the label is waited for. The leading "v"
        // is added by the page.
        QTRY_COMPARE(page.versionLabel()->text(), u"v3.1.4"_s);
        QTest::mouseClick(page.updateButton(), Qt::LeftButton);
        QTRY_VERIFY(!page.isChecking());
        QCOMPARE(f.checks, 1);
        QCOMPARE(f.shown.size(), dialog ? 1 : 0);
        // The page is not shown in this test, so isVisible() would be false in every row.
        // isVisibleTo() tells whether the message would show along with the page.
        QCOMPARE(page.messageBar()->isVisibleTo(&page), !dialog);
        if (!dialog)
            QCOMPARE(page.messageBar()->text(), localizedText(u"already_latest_version"_s));
        // The button has to be usable again however the check ended.
        QVERIFY(page.updateButton()->isEnabled());
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("zh") << false;
        QTest::newRow("en") << true;
    }
    void screenshots()
    {
        QFETCH(bool, english);
        useLocale(english);
        AboutFixture f;
        AboutPage &page = f.make();
        QTRY_COMPARE(page.versionLabel()->text(), u"v3.1.4"_s);
        QVERIFY(!testsupport::saveScreenshot(page, u"about-wide"_s, QSize(1100, 760)).isEmpty());
        QVERIFY(!testsupport::saveScreenshot(page, u"about-narrow"_s, QSize(640, 900)).isEmpty());
        // In the settings window at 900: the wide layout beside the navigation.
        SettingsPages pages;
        pages.about = [&f](const QVariant &) -> QWidget * {
            return new AboutPage(f.hooks, f.clock);
        };
        SettingsLayout window(std::move(pages), {});
        for (const SettingEntry &entry : SettingsLayout::settingEntries()) {
            if (const auto *item = std::get_if<SettingItem>(&entry);
                item && item->route == u"/settings/about"_s)
                window.handleMenuItemSelected(*item);
        }
        // Saved at 900 wide, which is above the 800 limit, so the wide layout is expected although
        // the navigation leaves the page less room than that.
        QVERIFY(!testsupport::saveScreenshot(window, u"about-in-settings-900"_s, QSize(900, 700))
                         .isEmpty());
        QVERIFY(qobject_cast<AboutPage *>(window.shownPage())->isWideLayout());
    }

private:
    std::unique_ptr<NoticeTestsUi> m_ui;
};
TAVOLUNE_TEST(TestAboutPage)

#include "tst_ui_notice.moc"
