#include "core/window_manager_setting.h"
#include "db/setting_db.h"
#include "features/feature_manager.h"
#include "providers/setting_provider.h"
#include "router/my_navigation_service.h"
#include "router/route_controller.h"
#include "router/route_stack.h"
#include "support/event_loop_turns.h"
#include "support/fake_window_control.h"
#include "support/fresh_box.h"
#include "support/message_capture.h"
#include "support/recording_notifier.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "widgets/page_lifecycle_mixin.h"
#include "widgets/page_window.h"
#include "window_rules/window_rules.h"

#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The real route names and window rules, over empty pages: the pages themselves need the
// application's holders, which these tests do not make.
QList<RoutePage> emptyPages()
{
    QList<RoutePage> pages = MyRouter::getPages();
    for (RoutePage &page : pages)
        page.build = nullptr;
    return pages;
}

// Gives `route` a page builder.
void setBuilder(QList<RoutePage> &pages, const QString &route,
                std::function<QWidget *(const RouteArgs &)> build)
{
    for (RoutePage &page : pages) {
        if (page.name == route)
            page.build = build;
    }
}

// Everything a route change touches, over a fake window.
struct Fixture
{
    explicit Fixture(QList<RoutePage> pages = emptyPages())
        : routes(std::move(pages), nullptr)
    {
        WindowManagerSetting::setWindowControl(window);
        QCoro::waitFor(features.initFeatures());
        QObject::connect(&routes, &RouteStack::routeChanged, &controller,
                         &RouteController::onRouteChanged);
    }
    ~Fixture()
    {
        WindowManagerSetting::setWindowControl(nullptr);
        MyNavigationService::setForcedUpdatePending({});
    }

    std::shared_ptr<FakeWindowControl> window = std::make_shared<FakeWindowControl>();
    SettingProvider settings{settingDb(), nullptr};
    FeatureManager features{settingDb(), testsupport::identity};
    RouteController controller{features, settings};
    RouteStack routes;
};

// A page that declares what the window's close and a lost focus do, as the history pages and the
// feature chooser do; a close takes it back one route when it `goesBack`.
class ListeningPage final : public QWidget
{
public:
    ListeningPage(QStringList &heard, QString name, bool goesBack)
    {
        PageWindow &window = PageWindow::of(this);
        window.preventClose = true;
        window.onClose = [&heard, name, goesBack] {
            heard.append(name + u":close"_s);
            if (goesBack)
                MyNavigationService::pop();
        };
        window.onBlur = [&heard, name] {
            heard.append(name + u":blur"_s);
        };
    }
};

class LifecyclePage final : public QWidget, public PageLifecycleMixin
{
    Q_OBJECT

public:
    // `filled`: the body is painted over by an opaque child of its own, as a styled card is.
    explicit LifecyclePage(bool filled = false)
        : PageLifecycleMixin(this)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *body = new QWidget;
        if (filled) {
            auto *column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            auto *card = new QWidget;
            card->setAutoFillBackground(true);
            column->addWidget(card);
        }
        layout->addWidget(wrapWithLifecycleDetector(body));
    }
    int activated = 0;
    int deactivated = 0;

protected:
    void onPageActivated() override { ++activated; }
    void onPageDeactivated() override { ++deactivated; }
};

} // namespace

class TestNavigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(openFreshBox()); }

    void routeChangeClearsToasts()
    {
        Fixture f;
        RecordingNotifier notifier;
        QVERIFY(f.routes.start(u"/home"_s));
        notifier.showToast(u"old page"_s);
        MyNavigationService::goNamed(u"/url-encode-decode"_s);
        QCOMPARE(MyNavigationService::currentRouteName(), u"/url-encode-decode"_s);
        QVERIFY(notifier.toasts.isEmpty());
    }

    void refusals()
    {
        Fixture f;
        QVERIFY(f.routes.start(u"/home"_s));
        f.window->calls.clear();
        MessageCapture capture;
        MyNavigationService::goNamed(u"/home"_s);
        QCOMPARE(f.routes.depth(), 1);
        QVERIFY(capture.lines().contains(u"🚫 禁止跳转到相同页面: /home"_s));
        QCOMPARE(f.window->calls, (QStringList{u"show"_s, u"focus"_s}));

        MyNavigationService::goNamed(u"/url-encode-decode"_s, {{u"text"_s, u"a b?c"_s}});
        QCOMPARE(MyNavigationService::currentRouteName(), u"/url-encode-decode"_s);
        QCOMPARE(f.routes.currentParameters().value(u"text"_s), u"a b?c"_s);

        MyNavigationService::goNamed(u"/nowhere"_s);
        QCOMPARE(capture.startingWith(u"导航失败: "_s).size(), 1);
        MyNavigationService::pop();
        QCOMPARE(capture.startingWith(u"返回失败: "_s).size(), 1);

        // While a forced update is pending every navigation is refused.
        MyNavigationService::setForcedUpdatePending([] { return true; });
        f.window->calls.clear();
        MyNavigationService::goNamed(u"/translate"_s);
        QVERIFY(!QCoro::waitFor(MyNavigationService::pushNamed(u"/settings"_s)));
        QCOMPARE(MyNavigationService::currentRouteName(), u"/url-encode-decode"_s);
        QCOMPARE(f.window->calls.count(u"focus"_s), 2);

        // A pushed route gives back what it is popped with.
        MyNavigationService::setForcedUpdatePending({});
        auto pushed = MyNavigationService::pushNamed(u"/settings"_s, 5);
        QCOMPARE(MyNavigationService::currentRouteName(), u"/settings"_s);
        QVERIFY(f.routes.pop(u"done"_s));
        QCOMPARE(QCoro::waitFor(std::move(pushed)), std::optional<QVariant>(u"done"_s));
    }

    // The program ends with the settings route still pushed: the wait for its value ends too,
    // with an empty value, instead of staying suspended (a leak at exit).
    void pushedRouteWaitEndsWithTheStack()
    {
        QObject context;
        int ended = 0;
        QVariant value = u"unset"_s;
        {
            RouteStack routes{emptyPages(), nullptr};
            QVERIFY(routes.start(u"/home"_s));
            const Result<int> settings = routes.push(u"/settings"_s);
            const Result<int> qr = routes.push(u"/qr-code"_s);
            QVERIFY(settings && qr);
            QCoro::connect(routes.result(*qr), &context, [&](const QVariant &popped) {
                ++ended;
                value = popped;
            });
            QCoro::connect(routes.result(*settings), &context, [&](const QVariant &) { ++ended; });
            QVERIFY(routes.pop(u"done"_s));
            QCOMPARE(ended, 1);
            QCOMPARE(value, QVariant(u"done"_s));
        }
        QCOMPARE(ended, 2);
        QVERIFY(!RouteStack::instance());
    }

    void firstVisitPlacement_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QSizeF>("minimum");
        QTest::addColumn<QPointF>("position");
        QTest::newRow("top edge") << u"/translate"_s << QSizeF(420, 600) << QSizeF(420, 400)
                                  << QPointF(750, 0);
        QTest::newRow("centred") << u"/qr-code"_s << QSizeF(1400, 800) << QSizeF(760, 460)
                                 << QPointF(260, 140);
        QTest::newRow("feature without window") << u"/image-compress"_s << QSizeF(1200, 600)
                                                << QSizeF(400, 600) << QPointF(360, 240);
    }
    void firstVisitPlacement()
    {
        QFETCH(QString, route);
        QFETCH(QSizeF, size);
        QFETCH(QSizeF, minimum);
        QFETCH(QPointF, position);
        Fixture f;
        QVERIFY(f.routes.start(route));
        QCOMPARE(f.window->currentSize, size);
        QCOMPARE(f.window->minimumSize, minimum);
        QCOMPARE(f.window->maximumSize, QSizeF(2000, 2000));
        QCOMPARE(f.window->currentPosition, position);
        QVERIFY(f.window->calls.contains(u"center"_s));
        QVERIFY(!f.window->calls.contains(u"show"_s)); // a hidden window stays hidden
        QVERIFY(f.settings.pageWindowOptions().contains(route));
        const WindowManagerPostion placement = f.settings.pageWindowOptions().value(route);
        QCOMPARE(placement.position, position);
        QCOMPARE(placement.windowOptions.size, size);
        QCOMPARE(placement.windowOptions.minimumSize, minimum);
        QCOMPARE(placement.windowOptions.maximumSize, QSizeF(2000, 2000));
    }

    void storedPlacementIsRestoredAndFollowsMoves()
    {
        Fixture f;
        f.window->visible = true;
        WindowManagerPostion remembered;
        remembered.windowOptions.size = QSizeF(1000, 700);
        remembered.windowOptions.minimumSize = QSizeF(1, 1);
        remembered.windowOptions.maximumSize = QSizeF(2000, 2000);
        remembered.position = QPointF(10, 20);
        f.settings.setPageWindowOptions(u"/qr-code"_s, remembered);
        QVERIFY(f.routes.start(u"/home"_s));
        QVERIFY(!f.settings.welcomeDismissed());
        f.window->calls.clear();

        MyNavigationService::goNamed(u"/qr-code"_s);
        QVERIFY(f.settings.welcomeDismissed()); // any route change after the first
        QCOMPARE(f.window->currentSize, QSizeF(1000, 700));
        QCOMPARE(f.window->minimumSize, QSizeF(760, 460)); // the page's own limit
        QCOMPARE(f.window->currentPosition, QPointF(10, 20));
        QVERIFY(!f.window->calls.contains(u"center"_s));
        QCOMPARE(f.window->calls.mid(f.window->calls.size() - 2),
                 (QStringList{u"show"_s, u"focus"_s}));

        // A move or resize replaces the size and place and keeps the limits.
        f.window->currentPosition = QPointF(5, 6);
        f.window->currentSize = QSizeF(900, 650);
        f.controller.saveCurrentWindowConfig();
        const WindowManagerPostion saved = f.settings.pageWindowOptions().value(u"/qr-code"_s);
        QCOMPARE(saved.position, QPointF(5, 6));
        QCOMPARE(saved.windowOptions.size, QSizeF(900, 650));
        QCOMPARE(saved.windowOptions.minimumSize, QSizeF(1, 1));

        // A page without a stored placement or without a feature saves nothing.
        MyNavigationService::goNamed(u"/settings"_s);
        QCOMPARE(f.window->currentSize, QSizeF(900, 650));
        f.controller.saveCurrentWindowConfig();
        QCOMPARE(f.settings.pageWindowOptions().size(), 1);
    }

    // What a page declares holds while its route is the one shown, and again each time it is.
    void pageDeclarationFollowsTheShownRoute()
    {
        int closes = 0;
        QList<RoutePage> pages = emptyPages();
        setBuilder(pages, u"/settings"_s, [&](const RouteArgs &) -> QWidget * {
            auto *page = new QWidget;
            PageWindow &window = PageWindow::of(page);
            window.placement = PageWindow::Placement{{1200, 900}, {}, {}};
            window.skipTaskbar = true;
            window.showOnFirstActivation = true;
            window.preventClose = true;
            window.onClose = [&closes] {
                ++closes;
            };
            return page;
        });
        Fixture f(pages);
        QVERIFY(f.routes.start(u"/translate"_s));
        QVERIFY(!f.window->preventClose);
        f.window->calls.clear();

        // Set up once the route is shown, the hidden window shown at its first opening.
        QVERIFY(f.routes.push(u"/settings"_s));
        QCOMPARE(f.window->currentSize, QSizeF(1200, 900));
        QCOMPARE(f.window->currentPosition, QPointF(360, 90));
        QVERIFY(f.window->skipTaskbar);
        QVERIFY(f.window->preventClose);
        QVERIFY(f.window->visible && f.window->focused);
        f.window->userClose();
        QCOMPARE(closes, 1);
        QVERIFY(f.window->visible); // refused: the page decides

        // Covered by a page that declares nothing: the close button hides the window.
        QVERIFY(f.routes.push(u"/notice"_s));
        QVERIFY(!f.window->preventClose);
        f.window->userClose();
        QCOMPARE(closes, 1);
        QVERIFY(!f.window->visible);

        // Shown again after another page resized the window: set up again, not shown again.
        f.window->setSize(QSizeF(640, 480));
        f.window->calls.clear();
        QVERIFY(f.routes.pop());
        QCOMPARE(f.window->currentSize, QSizeF(1200, 900));
        QVERIFY(f.window->calls.contains(u"center"_s));
        QVERIFY(!f.window->calls.contains(u"show"_s));
        QVERIFY(f.window->preventClose);

        QVERIFY(f.routes.pop());
        QVERIFY(!f.window->preventClose);
        f.window->show();
        f.window->userClose();
        QCOMPARE(closes, 1);
        QVERIFY(!f.window->visible);
    }

    // A page under another route hears nothing of the window, also not the close that goes
    // back to it.
    void onlyTheShownPageHearsTheWindow()
    {
        QStringList heard;
        QList<RoutePage> pages = emptyPages();
        setBuilder(pages, u"/favorites"_s, [&heard](const RouteArgs &) -> QWidget * {
            return new ListeningPage(heard, u"favorites"_s, true);
        });
        setBuilder(pages, u"/notice"_s, [&heard](const RouteArgs &) -> QWidget * {
            return new ListeningPage(heard, u"notice"_s, true);
        });
        Fixture f(pages);
        QVERIFY(f.routes.start(u"/translate"_s));
        QVERIFY(f.routes.push(u"/favorites"_s));
        QVERIFY(f.routes.push(u"/notice"_s));
        QVERIFY(f.routes.push(u"/settings"_s));
        f.window->pressClose();
        f.window->notifyBlur();
        QVERIFY2(heard.isEmpty(), qPrintable(heard.join(u' ')));
        QCOMPARE(MyNavigationService::currentRouteName(), u"/settings"_s);

        QVERIFY(f.routes.pop());
        f.window->pressClose();
        QCOMPARE(heard, QStringList{u"notice:close"_s});
        QCOMPARE(MyNavigationService::currentRouteName(), u"/favorites"_s);
        f.window->notifyBlur();
        QCOMPARE(heard, (QStringList{u"notice:close"_s, u"favorites:blur"_s}));
    }

    // Whether the window shows in the taskbar goes with the page, as its other looks do.
    void taskbarEntryGoesWithThePage()
    {
        QList<RoutePage> pages = emptyPages();
        setBuilder(pages, u"/translate-settings"_s, [](const RouteArgs &) -> QWidget * {
            auto *page = new QWidget;
            PageWindow::of(page).skipTaskbar = false;
            return page;
        });
        Fixture f(pages);
        QVERIFY(f.routes.start(u"/translate"_s));
        QVERIFY(f.window->skipTaskbar);
        QVERIFY(f.routes.push(u"/translate-settings"_s));
        QVERIFY(!f.window->skipTaskbar);
        QVERIFY(f.routes.pop());
        QCOMPARE(MyNavigationService::currentRouteName(), u"/translate"_s);
        QVERIFY(f.window->skipTaskbar);
    }

    void pageLifecycleHooks()
    {
        LifecyclePage page;
        MessageCapture capture;
        const QList<double> fractions = {0.6, 0.5, 0.4, 1.0, 0.51, 0.0};
        for (const double fraction : fractions)
            page.handleVisibilityChanged(fraction);
        QCOMPARE(page.activated, 2);
        QCOMPARE(page.deactivated, 2);
        QVERIFY(page.isOpened());
        QVERIFY(!page.isActive());
        QCOMPARE(capture.lines().count(u"📱 LifecyclePage: 页面首次打开"_s), 1);
        QCOMPARE(capture.lines().count(u"📱 LifecyclePage: 页面已失活"_s), 2);
    }

    void pageLifecycleFollowsTheStack()
    {
        QStackedWidget stack;
        auto *page = new LifecyclePage;
        stack.addWidget(page);
        stack.addWidget(new QWidget);
        stack.resize(300, 200);
        stack.show();
        QTRY_COMPARE(page->activated, 1);
        stack.setCurrentIndex(1);
        QTRY_COMPARE(page->deactivated, 1);
        stack.setCurrentIndex(0);
        QTRY_COMPARE(page->activated, 2);
    }

    // Seen is where the body lies in its window, not what paints over it: a body its own opaque
    // children fill, and an overlay raised over the page, leave the page seen.
    void pageSeenWhateverPaintsOverIt()
    {
        QStackedWidget stack;
        auto *page = new LifecyclePage(true);
        stack.addWidget(page);
        stack.resize(300, 200);
        stack.show();
        QTRY_COMPARE(page->activated, 1);

        auto *overlay = new QWidget(page);
        overlay->setAutoFillBackground(true);
        overlay->setGeometry(page->rect());
        overlay->show();
        overlay->raise();
        stack.resize(320, 220); // a change that makes the page look again
        QTRY_COMPARE(page->size(), QSize(320, 220));
        QVERIFY(testsupport::turnEventLoop(2)); // the look the change asked for has been taken
        QVERIFY(page->isActive());
        QCOMPARE(page->deactivated, 0);
    }
};
TAVOLUNE_TEST(TestNavigation)

class TestWindowRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(openFreshBox()); }
    void cleanup() { allowAutoHide = true; }

    // The toggle and the hide on blur each have their own welcome-page condition.
    void welcomePageAndAutoHide_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("welcomeOff");
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<bool>("allowHide");
        QTest::addColumn<bool>("toggles");
        QTest::addColumn<bool>("hidesOnBlur");

        QTest::newRow("welcome page at first start")
                << u"/home"_s << false << false << true << true << false;
        QTest::newRow("welcome page dismissed")
                << u"/home"_s << false << true << true << false << true;
        QTest::newRow("welcome page turned off")
                << u"/home"_s << true << false << true << false << true;
        QTest::newRow("page that hides")
                << u"/translate"_s << false << false << true << true << true;
        QTest::newRow("page that stays")
                << u"/qr-code"_s << false << false << true << true << false;
        QTest::newRow("page of no feature")
                << u"/settings"_s << false << false << true << true << true;
        QTest::newRow("accessibility check running")
                << u"/translate"_s << false << false << false << true << false;
    }
    void welcomePageAndAutoHide()
    {
        QFETCH(QString, route);
        QFETCH(bool, welcomeOff);
        QFETCH(bool, dismissed);
        QFETCH(bool, allowHide);
        QFETCH(bool, toggles);
        QFETCH(bool, hidesOnBlur);

        Fixture f;
        QVERIFY(f.routes.start(route));
        if (welcomeOff)
            f.settings.setDontShowWelcomePage();
        if (dismissed)
            f.settings.setWelcomeDismissed();
        allowAutoHide = allowHide;
        QCOMPARE(WindowRules::hidesOnBlur(f.settings, f.features), hidesOnBlur);

        // A focused window is hidden by the toggle, a hidden one shown and focused.
        f.window->show();
        f.window->focus();
        f.window->calls.clear();
        WindowRules::switchWindowShowAndFocus(f.settings);
        QCOMPARE(f.window->calls, toggles ? QStringList{u"hide"_s} : QStringList());
        WindowRules::switchWindowShowAndFocus(f.settings);
        QCOMPARE(f.window->calls,
                 toggles ? (QStringList{u"hide"_s, u"show"_s, u"focus"_s}) : QStringList());
    }

    // A window the window manager has just closed is hidden while the news that it lost the
    // keyboard may still be on its way: the toggle shows it and gives it the keyboard.
    void toggleShowsAClosedWindowThatStillSeemsFocused()
    {
        Fixture f;
        QVERIFY(f.routes.start(u"/translate"_s));
        f.window->visible = false;
        f.window->focused = true;
        f.window->calls.clear();
        WindowRules::switchWindowShowAndFocus(f.settings);
        QCOMPARE(f.window->calls, (QStringList{u"show"_s, u"focus"_s}));
    }
};
TAVOLUNE_TEST(TestWindowRules)

#include "tst_settings_navigation.moc"
