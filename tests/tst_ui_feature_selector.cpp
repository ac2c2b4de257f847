/*
 * Drives the feature chooser page with key presses, clicks, focus loss, locale changes and route
 * changes, and checks which feature it runs, when it goes back and what it asks of the window. A
 * test builds a fixture that installs a fake window control and gives the page hooks recording
 * runs and go-backs, then opens the page from an argument map. Highlight changes can be compared
 * right after the input, while runs and go-backs are queued, so tests turn the event loop before
 * comparing them. The window control, locale, interval scale and executing flag are shared beyond
 * a single page, so they are set or reset around each test.
 */
#include "core/clock.h"
#include "core/window_manager_setting.h"
#include "features/default_features.h"
#include "features/zephora_manager.h"
#include "i18n/translation_lookup.h"
#include "pages/feature_selector/feature_chip.h"
#include "pages/feature_selector/feature_selector_page.h"
#include "support/event_loop_turns.h"
#include "support/fake_window_control.h"
#include "support/message_capture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "theme/app_theme.h"
#include "widgets/page_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One call of the runCandidate hook. The two item lists stay optional so that a test can tell "not
// passed" from "passed but empty".
struct Run
{
    FeatureKey key;
    std::optional<ClipboardItems> screenTexts;
    std::optional<ClipboardItems> clipboard;
    qint64 version = 0;
};

// Searches the default features for the key and gives a default-constructed Feature when it is not
// there, so a missing key shows up later as a wrong feature rather than as an error here. Names
// are looked up during this call, so a test that compares them sets the locale before opening the
// page.
Feature builtIn(FeatureKey key)
{
    // Named in the current interface language, as the registry names them.
    const QList<Feature> all =
            features::defaultFeatures([](const QString &name) { return localizedText(name); });
    for (const Feature &feature : all) {
        if (feature.key == key)
            return feature;
    }
    return {};
}

// Without a label the chip falls back to the feature's own name, which screenshots() checks on the
// third candidate.
CandidatesResult candidate(FeatureKey key, std::optional<QString> label = std::nullopt)
{
    return {builtIn(key), std::move(label)};
}

// The candidates of a chooser with `count` chips (up to four).
QList<CandidatesResult> candidates(int count)
{
    // The order matters: tests expect qrCodeTool at index 0, screenshotTranslate at index 1 and
    // the first unlabelled candidate at index 2. Labels are translation keys, not display text,
    // which is what lets the chips follow a locale change.
    const QList<CandidatesResult> all{
            candidate(FeatureKey::qrCodeTool, u"recognize_qr_code"_s),
            candidate(FeatureKey::screenshotTranslate, u"image_translate"_s),
            candidate(FeatureKey::imageTextRecognition),
            candidate(FeatureKey::imageCompress),
    };
    // mid() clamps, so 0 gives an empty list and a count above four gives all four.
    return all.mid(0, count);
}

ClipboardItems textItems(const QString &text)
{
    auto item = std::make_shared<ClipboardContentType>();
    item->text = text;
    item->time = QDateTime::currentDateTime();
    return {item};
}

// The chooser's world: the window, the route shown, the runs it starts and its go-backs.
struct FeatureSelectorFixture
{
    // The fake is installed before a page can be opened and removed with the fixture. Tests
    // declare the page after the fixture, so the page is destroyed first and its cleanup, such as
    // restoring the title bar, still reaches the fake.
    FeatureSelectorFixture() { WindowManagerSetting::setWindowControl(window); }
    ~FeatureSelectorFixture() { WindowManagerSetting::setWindowControl(nullptr); }

    // The hooks capture the fixture by pointer, so it must outlive the page and stay where it is.
    // They read route and runError when called, which lets a test change either one after the page
    // is open.
    FeatureSelectorHooks hooks()
    {
        FeatureSelectorHooks h;
        h.runCandidate =
                [this](const CandidatesResult &chosen, std::optional<ClipboardItems> screenTexts,
                       std::optional<ClipboardItems> clipboard, qint64 version) -> Result<void> {
            // Recorded before the error is considered, so a failed run counts too:
            // failedRunClosesTheChooser expects one run and one go-back.
            runs.append(
                    {chosen.feature.key, std::move(screenTexts), std::move(clipboard), version});
            if (runError)
                return fail(ErrorKind::Failed, *runError);
            return {};
        };
        h.currentRouteName = [this] {
            return route;
        };
        h.goBack = [this] {
            ++backs;
        };
        return h;
    }

    // A chooser opened the way the route table opens it: from the pushed argument map.
    std::unique_ptr<FeatureSelectorPage> open(int count)
    {
        FeatureSelectorArguments arguments;
        arguments.features = candidates(count);
        arguments.screenTexts = screenTexts;
        arguments.clipboard = std::nullopt;
        // Differs from the default 0 in Run, so finding 7 in a recorded run proves that the number
        // survived the trip through the argument map.
        arguments.version = 7;
        return openWith(arguments.toVariantMap());
    }
    // Takes any variant, not just a map, so that malformed route arguments can be tried as well.
    std::unique_ptr<FeatureSelectorPage> openWith(const QVariant &routeArguments)
    {
        auto page = std::make_unique<FeatureSelectorPage>(
                FeatureSelectorArguments::fromVariant(routeArguments), hooks());
        shown.setPage(page.get()); // as the route stack shows it
        return page;
    }

    std::shared_ptr<FakeWindowControl> window = std::make_shared<FakeWindowControl>();
    CurrentPageWindow shown;
    QString route = FeatureSelectorPage::kRoute;
    ClipboardItems screenTexts = textItems(u"selected"_s);
    // While unset, runs succeed; when set, each run fails with this text.
    std::optional<QString> runError;
    QList<Run> runs;
    int backs = 0;
};

// Tests index this list as the chips' order on screen, which relies on findChildren returning them
// in the order of the candidates.
QList<FeatureChip *> chips(const QWidget &page)
{
    return page.findChildren<FeatureChip *>();
}

// Sends one key press; gives whether the page handled it.
bool press(QWidget &page, int key, bool autoRepeat = false)
{
    // A new event starts out accepted. Clearing the flag first means that a true result comes from
    // a handler accepting the key, not from the default. sendEvent is synchronous, so the
    // highlight has already moved when this returns.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    event.setAccepted(false);
    QApplication::sendEvent(&page, &event);
    return event.isAccepted();
}

// Lets the page's queued steps take place: a run or a go-back is posted by the event that asks
// for it, and a failed run's go-back by the run.
bool letQueuedStepsRun()
{
    return testsupport::turnEventLoop(2);
}

} // namespace

// QtTest calls init() and cleanup() around each data row, not just each test function, so no row
// inherits the locale, interval scale or executing flag of the one before it.
class TestUiFeatureSelector : public QObject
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
    void init()
    {
        intervals::setScale(0.01);
        testsupport::setLocale(u"zh_CN"_s);
        ZephoraManager::setExecuting(false);
    }
    void cleanup()
    {
        intervals::setScale(1.0);
        ZephoraManager::setExecuting(false);
    }

    void keysMoveTheHighlight_data()
    {
        // The highlight starts at 0. With three chips, Left goes from 0 to 2, and three Rights go
        // 0, 1, 2 and back to 0.
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("selected");
        QTest::newRow("left wraps to the last") << 3 << QList<int>{Qt::Key_Left} << 2;
        QTest::newRow("right after the wrap is the first again")
                << 3 << QList<int>{Qt::Key_Left, Qt::Key_Right} << 0;
        QTest::newRow("right steps") << 3 << QList<int>{Qt::Key_Right} << 1;
        QTest::newRow("right wraps from the last")
                << 3 << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << 0;
        QTest::newRow("Q steps") << 3 << QList<int>{Qt::Key_Q} << 1;
        QTest::newRow("Q on the last selects the first")
                << 3 << QList<int>{Qt::Key_Left, Qt::Key_Q} << 0;
        // With no chips there is no index to wrap to, yet the keys must still be handled and the
        // index must stay 0.
        QTest::newRow("no candidates stay at 0")
                << 0 << QList<int>{Qt::Key_Left, Qt::Key_Right, Qt::Key_Q} << 0;
    }
    void keysMoveTheHighlight()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, keys);
        QFETCH(int, selected);
        FeatureSelectorFixture f;
        auto page = f.open(count);
        for (int key : keys)
            QVERIFY(press(*page, key));
        QCOMPARE(page->selectedIndex(), selected);
        const QList<FeatureChip *> shown = chips(*page);
        // Checked before the loop because QCOMPARE leaves the test on a mismatch, which keeps
        // at(i) within range.
        QCOMPARE(shown.size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(shown.at(i)->isSelected(), i == selected);
        // Runs are queued, so an empty list means something only after the queue has had its
        // turns.
        QVERIFY(letQueuedStepsRun());
        QVERIFY(f.runs.isEmpty());
    }

    void repeatsAndOtherKeysPassOn()
    {
        FeatureSelectorFixture f;
        auto page = f.open(3);
        // Moves from 0 to 1; the index must still be 1 after the repeats and the unrelated key
        // below.
        QVERIFY(press(*page, Qt::Key_Right));
        // Holding the key down: the repeats are not handled and do not move.
        QVERIFY(!press(*page, Qt::Key_Right, true));
        QVERIFY(!press(*page, Qt::Key_Right, true));
        QVERIFY(!press(*page, Qt::Key_Return, true));
        QVERIFY(!press(*page, Qt::Key_A));
        QCOMPARE(page->selectedIndex(), 1);
        QVERIFY(letQueuedStepsRun());
        QVERIFY(f.runs.isEmpty());
        QCOMPARE(f.backs, 0);
    }

    void confirmKeysRunTheHighlighted_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("numpad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void confirmKeysRunTheHighlighted()
    {
        QFETCH(int, key);
        FeatureSelectorFixture f;
        auto page = f.open(3);
        // Raised first so that finding it false later proves the chooser cleared it. Other tests
        // use the same set-up.
        ZephoraManager::setExecuting(true);
        QVERIFY(press(*page, Qt::Key_Right));
        QVERIFY(press(*page, key));
        QTRY_COMPARE(f.runs.size(), 1);
        // A reference into the list, valid only while runs does not grow; it is last used before
        // the second key press below.
        const Run &run = f.runs.first();
        QCOMPARE(run.key, FeatureKey::screenshotTranslate);
        // The run's content and number travel to the feature.
        QCOMPARE(run.version, 7);
        QVERIFY(run.screenTexts);
        // Compares addresses, not contents: the very same item must reach the feature, not a copy
        // of it.
        QCOMPARE(run.screenTexts->first().get(), f.screenTexts.first().get());
        QVERIFY(!run.clipboard);
        QVERIFY(!ZephoraManager::isExecuting());
        // The feature's own page replaces the chooser: it neither hides nor goes back itself.
        QVERIFY(letQueuedStepsRun());
        QCOMPARE(f.backs, 0);
        QVERIFY(!f.window->calls.contains(u"hide"_s));
        // A second Enter before that happens does not start the feature again.
        QVERIFY(press(*page, key));
        QVERIFY(letQueuedStepsRun());
        QCOMPARE(f.runs.size(), 1);
    }

    void escapeDismisses()
    {
        FeatureSelectorFixture f;
        f.window->visible = true;
        auto page = f.open(3);
        page->show();
        ZephoraManager::setExecuting(true);
        QVERIFY(press(*page, Qt::Key_Escape));
        // Checked without turning the event loop: hiding and clearing the flag happen inside the
        // key event, whereas the go-back is queued and has to be waited for.
        QVERIFY(!f.window->visible);
        QVERIFY(!ZephoraManager::isExecuting());
        QTRY_COMPARE(f.backs, 1);
        // The window fitting that was still pending does not bring the window back, and losing
        // the focus to the hidden window does not go back a second time.
        QTRY_COMPARE(page->fitAttempts(), 1);
        page->onWindowBlur();
        QVERIFY(letQueuedStepsRun());
        QVERIFY(!f.window->visible);
        QVERIFY(!f.window->calls.contains(u"size"_s));
        QCOMPARE(f.backs, 1);
        QVERIFY(f.runs.isEmpty());
    }

    void emptyChooserOnlyGoesBack_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void emptyChooserOnlyGoesBack()
    {
        QFETCH(int, key);
        FeatureSelectorFixture f;
        // Route arguments that are not a map.
        auto page = f.openWith(QVariant(u"features"_s));
        // A string decodes to no candidates instead of failing. With nothing to run, Enter and
        // Space then act like Escape: hide, clear the flag and go back.
        QVERIFY(page->features().isEmpty());
        ZephoraManager::setExecuting(true);
        QVERIFY(press(*page, key));
        QVERIFY(f.window->calls.contains(u"hide"_s));
        QVERIFY(!f.window->visible);
        QTRY_COMPARE(f.backs, 1);
        QVERIFY(!ZephoraManager::isExecuting());
        QVERIFY(f.runs.isEmpty());
    }

    void clickRunsTheClickedChip()
    {
        FeatureSelectorFixture f;
        auto page = f.open(3);
        QCOMPARE(page->selectedIndex(), 0);
        // Chip 1 is clicked while chip 0 is highlighted, so the recorded key shows that the click
        // decides what runs, not the earlier highlight.
        FeatureChip *second = chips(*page).at(1);
        QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
        QCOMPARE(page->selectedIndex(), 1);
        QVERIFY(second->isSelected());
        QTRY_COMPARE(f.runs.size(), 1);
        QCOMPARE(f.runs.first().key, FeatureKey::screenshotTranslate);
    }

    void singleCandidateIsConfirmedOnce()
    {
        FeatureSelectorFixture f;
        ZephoraManager::setExecuting(true);
        // Opening is enough to confirm a lone candidate, with no key press, so the executing flag
        // has to be raised before this.
        auto page = f.open(1);
        QTRY_COMPARE(f.runs.size(), 1);
        QCOMPARE(f.runs.first().key, FeatureKey::qrCodeTool);
        QVERIFY(!ZephoraManager::isExecuting());
        // Redraws (a locale change, showing, resizing) and further confirmations start nothing.
        testsupport::setLocale(u"en_US"_s);
        page->resize(500, 200);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QVERIFY(press(*page, Qt::Key_Return));
        FeatureChip *chip = chips(*page).at(0);
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        QVERIFY(letQueuedStepsRun());
        QCOMPARE(f.runs.size(), 1);
        QCOMPARE(f.backs, 0);
    }

    void failedRunClosesTheChooser()
    {
        FeatureSelectorFixture f;
        f.runError = u"no engine"_s;
        f.window->visible = true;
        auto page = f.open(2);
        ZephoraManager::setExecuting(true);
        // Must exist before the key press so that it catches the message logged by the queued run.
        MessageCapture messages;
        QVERIFY(press(*page, Qt::Key_Return));
        QTRY_COMPARE(f.backs, 1);
        QCOMPARE(f.runs.size(), 1);
        QCOMPARE(messages.count(u"执行功能失败: no engine"_s), 1);
        QVERIFY(!f.window->visible);
        QVERIFY(!ZephoraManager::isExecuting());
    }

    void losingFocusClosesOnlyOnItsRoute_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("closes");
        QTest::newRow("chooser shown") << FeatureSelectorPage::kRoute << true;
        QTest::newRow("feature page shown") << u"/translate"_s << false;
    }
    void losingFocusClosesOnlyOnItsRoute()
    {
        QFETCH(QString, route);
        QFETCH(bool, closes);
        FeatureSelectorFixture f;
        auto page = f.open(2);
        // Lets the steps queued by opening finish before the calls are cleared, so a "hide" found
        // later comes from the blur.
        QVERIFY(letQueuedStepsRun());
        f.route = route;
        f.window->calls.clear();
        ZephoraManager::setExecuting(true);
        page->onWindowBlur();
        QVERIFY(letQueuedStepsRun());
        QCOMPARE(f.backs, closes ? 1 : 0);
        QCOMPARE(f.window->calls.contains(u"hide"_s), closes);
        // On another route the flag must stay raised: the chooser may not end the work of the
        // feature page that replaced it.
        QCOMPARE(ZephoraManager::isExecuting(), !closes);
    }

    void windowSizeForContent_data()
    {
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QSize>("window");
        // The rows expect 30 added to the width, with a floor of 400, and 15 added to the height.
        // 200 + 30 is raised to 400, 370 + 30 is exactly 400, 371 + 30 gives 401, and 60 + 15
        // gives 75.
        QTest::newRow("narrow") << QSize(200, 60) << QSize(400, 75);
        QTest::newRow("exactly 370") << QSize(370, 60) << QSize(400, 75);
        QTest::newRow("just wider") << QSize(371, 60) << QSize(401, 75);
        QTest::newRow("wide and tall") << QSize(600, 90) << QSize(630, 105);
    }
    void windowSizeForContent()
    {
        QFETCH(QSize, content);
        QFETCH(QSize, window);
        QCOMPARE(FeatureSelectorPage::windowSizeFor(content), window);
    }

    void windowIsFittedToTheContent()
    {
        FeatureSelectorFixture f;
        // A page before the chooser left its limit on the window.
        f.window->minimumSize = QSizeF(420, 400);
        auto page = f.open(4);
        // Opened: the window is unseen until it is fitted.
        QCOMPARE(f.window->opacity, 0.0);
        page->show();
        QTRY_VERIFY(f.window->focused);
        const QSize expected = FeatureSelectorPage::windowSizeFor(page->content()->sizeHint());
        QCOMPARE(f.window->currentSize, QSizeF(expected));
        // Well under the old limit of 400, so the next check passes only if the chooser lowered
        // that limit.
        QVERIFY(expected.height() < 200);
        QVERIFY(f.window->minimumSize.height() <= expected.height());
        QVERIFY(f.window->minimumSize.width() <= expected.width());
        QVERIFY(f.window->calls.indexOf(u"minimumSize"_s) < f.window->calls.indexOf(u"size"_s));
        // No title bar while the chooser is shown; the pages after it have theirs again.
        QVERIFY(f.window->titleBarHidden);
        // Four chips are wider than the minimum, so the width tested here comes from the content
        // and not from the floor.
        QVERIFY(expected.width() > FeatureSelectorPage::kMinimumWindowWidth);
        QVERIFY(f.window->skipTaskbar);
        QCOMPARE(f.window->opacity, 1.0);
        // Centred at the fitted size.
        const qsizetype sized = f.window->calls.indexOf(u"size"_s);
        // The search starts at the resize, so a centring done earlier at the old size does not
        // count.
        QVERIFY(f.window->calls.indexOf(u"center"_s, sized) > sized);
        QCOMPARE(f.window->currentPosition,
                 QPointF((FakeWindowControl::kScreen.width() - expected.width()) / 2.0,
                         (FakeWindowControl::kScreen.height() - expected.height()) / 2.0));
        QCOMPARE(page->fitAttempts(), 1);
        // Destroying the page is what brings the title bar back.
        page.reset();
        QVERIFY(!f.window->titleBarHidden);
    }

    void fitRetriesAreCapped()
    {
        FeatureSelectorFixture f;
        // Never placed in a window: nothing to measure.
        auto page = f.open(2);
        // Focus arrives although nothing could be measured: after the last attempt the chooser
        // gives up on fitting but still takes the focus.
        QTRY_VERIFY(f.window->focused);
        QCOMPARE(page->fitAttempts(), FeatureSelectorPage::kMaxFitAttempts);
        QVERIFY(!f.window->calls.contains(u"size"_s));
        QVERIFY(letQueuedStepsRun());
        QCOMPARE(page->fitAttempts(), FeatureSelectorPage::kMaxFitAttempts);
    }

    void fittingStopsOnceTheRouteChanged()
    {
        FeatureSelectorFixture f;
        // Set before opening, so the first attempt already finds another route and no retry
        // follows.
        f.route = u"/translate"_s;
        auto page = f.open(2);
        page->show();
        QTRY_COMPARE(page->fitAttempts(), 1);
        QVERIFY(letQueuedStepsRun());
        QCOMPARE(page->fitAttempts(), 1);
        QVERIFY(!f.window->visible);
        QVERIFY(!f.window->calls.contains(u"size"_s));
    }

    void labelsFollowTheLocale()
    {
        FeatureSelectorFixture f;
        auto page = f.open(2);
        QCOMPARE(chips(*page).at(0)->text(), u"识别二维码"_s);
        testsupport::setLocale(u"en_US"_s);
        // The chips are looked up again, so the check holds whether they were relabelled or
        // rebuilt. No event loop turn is needed.
        QCOMPARE(chips(*page).at(0)->text(), u"Recognize QR Code"_s);
        QCOMPARE(chips(*page).at(1)->text(), u"Image Translate"_s);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("firstChip");
        QTest::newRow("two, zh") << 2 << u"zh_CN"_s << u"识别二维码"_s;
        QTest::newRow("two, en") << 2 << u"en_US"_s << u"Recognize QR Code"_s;
        QTest::newRow("four, zh") << 4 << u"zh_CN"_s << u"识别二维码"_s;
        QTest::newRow("four, en") << 4 << u"en_US"_s << u"Recognize QR Code"_s;
    }
    void screenshots()
    {
        QFETCH(int, count);
        QFETCH(QString, locale);
        QFETCH(QString, firstChip);
        FeatureSelectorFixture f;
        // Comes before open() because the feature names are resolved while the candidates are
        // built.
        testsupport::setLocale(locale);
        auto page = f.open(count);
        QCOMPARE(chips(*page).at(0)->text(), firstChip);
        if (count > 2) // a chip without a label shows the feature's name
            QCOMPARE(chips(*page).at(2)->text(), localizedText(u"image_text_recognition"_s));
        // Compared with one constant in both languages: this text does not follow the locale.
        QCOMPARE(page->findChild<QLabel *>(u"instructionText"_s)->text(),
                 FeatureSelectorPage::kInstructions);
        page->show();
        QTRY_VERIFY(f.window->focused);
        QVERIFY(press(*page, Qt::Key_Right));
        // The size the page asked of the fake window, available because the wait for focus above
        // lets the fitting finish.
        const QSize size = f.window->currentSize.toSize();
        const QString path = testsupport::saveScreenshot(
                *page, u"feature-selector-"_s + QString::number(count), size);
        QVERIFY(!path.isEmpty());
        // Everything fits: no chip is cut by the window.
        for (const FeatureChip *chip : chips(*page))
            QVERIFY(page->rect().contains(QRect(chip->mapTo(page.get(), QPoint()), chip->size())));
    }

private:
    std::unique_ptr<AppTheme> m_theme;
};

TAVOLUNE_TEST(TestUiFeatureSelector)
#include "tst_ui_feature_selector.moc"
