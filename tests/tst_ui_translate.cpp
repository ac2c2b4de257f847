/*
 * Drives the translate page and its widgets (result cards, input field, language pickers, folds,
 * word-study sections) as one Qt Test class on fake services. TranslatePageFixture holds the
 * shared state; a test asks it for a whole page() or a single card(), acts on the widget, then
 * reads the manager, the fakes or child widgets found by object name. init() gives each data row a
 * fresh store and the zh_CN locale, so rows do not build on one another. Where timing matters,
 * tests steer it: the throttle through the fake clock, folds by pausing their animation, layouts
 * through settleLayouts().
 */
#include "core/clock.h"
#include "core/host.h"
#include "core/json.h"
#include "core/window_manager_setting.h"
#include "db/favorite_db.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "i18n/translation_lookup.h"
#include "models/language_data.h"
#include "pages/translate/translate_input_field.h"
#include "pages/translate/translate_page.h"
#include "polish_workspace_fixture.h"
#include "providers/favorite_provider.h"
#include "providers/translate_manager_provider.h"
#include "support/fake_speech.h"
#include "support/fake_window_control.h"
#include "support/fresh_box.h"
#include "support/posted_probe.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "support/widget_queries.h"
#include "theme/app_theme.h"
#include "theme/theme_tokens.h"
#include "widgets/action_button.h"
#include "widgets/collapsible_text.h"
#include "widgets/fold_animation.h"
#include "widgets/fold_box.h"
#include "widgets/language_selector.h"
#include "widgets/loading_dots_widget.h"
#include "widgets/long_text_view.h"
#include "widgets/optimized_translation_result.h"
#include "widgets/other_language_section.h"
#include "widgets/page_window.h"
#include "widgets/qt_speech.h"
#include "widgets/speech.h"
#include "widgets/word_details_section.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The source side is a fixed word, since the tests look only at the translated text.
TransResultItem item(const QString &dst)
{
    return TransResultItem{u"source"_s, dst};
}

// Builds a result without an error code, with one item per text in the given order. An empty list
// gives a result that has no items, which is not the same input as no result at all. partial marks
// an answer that is still streaming, for which a card shows no status icon.
TranslationResult finished(const QStringList &dsts, bool partial = false)
{
    TranslationResult result;
    result.from = u"en"_s;
    result.to = u"zh"_s;
    for (const QString &dst : dsts)
        result.transResults.append(item(dst));
    result.isPartial = partial;
    return result;
}

// A null message is a case of its own: the card then falls back to the localized
// "translation_error" text. The error code 500 only has to be present; tests of answers that were
// cut off put -1 in its place.
TranslationResult failedResult(std::optional<QString> message)
{
    TranslationResult result;
    result.errorCode = 500;
    result.errorMsg = std::move(message);
    return result;
}

// Returns a new value on each call, so a test can change one field without touching the others:
// one row resets wordDetails, the favorites test replaces basicTranslation, and the word-study
// test clears the word forms.
LearningTranslationResult wordStudy()
{
    LearningTranslationResult study;
    study.from = u"en"_s;
    study.to = u"zh"_s;
    study.inputText = u"apple"_s;
    study.basicTranslation = u"苹果"_s;
    study.phoneticUs = u"/ˈæpəl/"_s;
    study.phoneticUk = u"/ˈæp.əl/"_s;
    WordDetail details;
    details.word = u"apple"_s;
    // The example keeps the " - " between the sentence and its translation, the separator at which
    // WordDetailCard::exampleLines() splits it into two lines. Two definitions make the meaning
    // line join them.
    details.meanings = {WordMeaning{
            u"n."_s, {u"苹果"_s, u"苹果树"_s}, {u"She ate an apple. - 她吃了一个苹果。"_s}}};
    details.wordForms.plural = u"apples"_s;
    study.wordDetails = details;
    study.contextSummary = u"A common fruit; also the name of a company."_s;
    return study;
}

// Three engines a, b and c on the fake service, the settings and engines holders, the translate
// manager, favorites, a fake window and a fake speech engine.
struct TranslatePageFixture
{
    // The engines are listed before the manager is built, so it starts with a, b and c in place.
    // The manager and the favorites get the clock of f, which is the one passThrottle() moves.
    TranslatePageFixture()
    {
        f.setDirectMode(true);
        f.listEngines(
                Json::array({f.engineJson(u"a"_s), f.engineJson(u"b"_s), f.engineJson(u"c"_s)}));
        // The window control is set through a static function and so outlives this object unless
        // it is taken back; the destructor does that.
        WindowManagerSetting::setWindowControl(window);
        // The history sink and the image recognizer are passed empty. A test that translates an
        // image first puts in its own recognizer with setImageRecognizer().
        manager = std::make_unique<TranslateManagerProvider>(
                f.services, f.engines, f.settings, f.settingDb, f.prompts, TranslationHistorySink(),
                ImageTextRecognizer(), f.clock);
        favorites = std::make_unique<FavoriteProvider>(FavoriteDb::instance(), f.clock);
        // Turns the event loop once, so that work queued while the objects above were built is
        // handled before the test takes its first reading.
        QTest::qWait(0);
    }
    // The manager goes first, while the window control is still installed; then the static setting
    // is cleared so that the next test cannot reach this fixture's window. A page or card has to
    // be gone before this runs, as it was given references to the manager and callbacks that
    // capture this fixture. Tests get that order by declaring the page after the fixture.
    ~TranslatePageFixture()
    {
        manager.reset();
        WindowManagerSetting::setWindowControl(nullptr);
    }

    // The caller owns the page and must drop it before the fixture. The callbacks read route and
    // screenHeight when they are called, not when the page is made, so a test may change either
    // one while the page is open.
    std::unique_ptr<TranslatePage> page()
    {
        // Nothing is really opened: a pushed route is noted by its path and its argument dropped,
        // while a replaced route is noted with "go " in front. Pressing the close button therefore
        // leaves "go /home" in pushes, and the favorites button "/favorites".
        TranslatePage::Navigation navigation{
                [this] { return route; },
                [this](QString pushed, QVariant) { pushes.append(pushed); },
                [this](QString went) {
                    pushes.append(u"go "_s + went);
                }};
        auto made = std::make_unique<TranslatePage>(*manager, f.engines, f.settings, *favorites,
                                                    nullptr, &speech, std::move(navigation));
        // Stands in for the real screen, so the limit of 0.8 of its height can be checked with
        // chosen numbers: the default 1000 allows a window of 800.
        made->setScreenHeightSource([this] { return screenHeight; });
        shown.setPage(made.get()); // as the router shows it
        return made;
    }

    // Makes one card without a page. The hooks play the page's part: the fold state lives in the
    // expanded map and the text to translate in input, so a test sets input before it clicks
    // something that translates.
    std::unique_ptr<OptimizedTranslationResult> card(const QString &id)
    {
        OptimizedTranslationResult::PageHooks hooks{
                [this](const QString &engineId) { return expanded.value(engineId, true); },
                [this](const QString &engineId, std::optional<bool> status) {
                    // A given status is stored as it is; without one the state flips. An engine
                    // missing from the map counts as open, so the first flip for "a" stores false
                    // and the second stores true.
                    expanded.insert(engineId, status ? *status : !expanded.value(engineId, true));
                },
                [this] { return input; },
                {},
                {}};
        return std::make_unique<OptimizedTranslationResult>(f.engines.getEngine(id).value(),
                                                            *manager, f.engines, *favorites,
                                                            &speech, std::move(hooks));
    }

    // Lets the next translation through the holder's 1.5 s guard.
    void passThrottle() { f.clock.advance(2000); }

    // Declared first and so destroyed last: the manager and the favorites below are built from its
    // services, engines, settings and clock.
    PolishWorkspaceFixture f;
    std::shared_ptr<FakeWindowControl> window = std::make_shared<FakeWindowControl>();
    CurrentPageWindow shown;
    std::unique_ptr<TranslateManagerProvider> manager;
    std::unique_ptr<FavoriteProvider> favorites;
    FakeSpeech speech;
    // What the page is told is the current route. Whether a page that becomes invisible was left
    // or merely hidden is decided by this value.
    QString route = u"/translate"_s;
    QStringList pushes;
    double screenHeight = 1000;
    // Read and written only through the hooks of card(); a page made by page() keeps its own fold
    // states.
    QMap<QString, bool> expanded;
    QString input;
};

// Runs the posted events (new children shown, layout requests level by level) without letting
// time pass: no timer, so no animation, moves meanwhile.
void settleLayouts()
{
    // Repeated because handling one layout request can make a parent widget post another. The
    // number of passes is a fixed bound: the loop does not check whether anything is still
    // pending, so deeper nesting may need more.
    for (int level = 0; level < 12; ++level)
        QCoreApplication::sendPostedEvents();
}

// A finished answer of a few lines, so that a card's body has a height worth folding.
CardValues answered(int run, int items = 3)
{
    // Callers pass the manager's current translateVersion() as run, so the values belong to the
    // run the page is on. The item count sets the height of the body: going from one item to four
    // makes a card grow in the middle of a fold.
    CardValues values;
    values.currentTranslationId = run;
    QStringList dsts;
    for (int i = 0; i < items; ++i)
        dsts.append(u"第%1行译文"_s.arg(i + 1));
    values.result = finished(dsts);
    return values;
}

// How many pixels of a button's icon square are inked: clearly darker than the button's ground.
int inkCoverage(QWidget &button)
{
    const QImage image = button.grab().toImage();
    // grab() gives device pixels while the icon square is in logical ones, so coordinates are
    // divided by the ratio before the test. At a ratio of 2, pixel 16 maps to 8, the first column
    // of the icon. The count grows with the ratio, so it only means something beside another count
    // of the same button.
    const qreal ratio = image.devicePixelRatio();
    // The 16 px icon after 8 px of padding, centred in height.
    const QRectF icon(8, (button.height() - 16) / 2, 16, 16);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (icon.contains(QPointF(x / ratio, y / ratio)) && qGray(image.pixel(x, y)) < 200)
                ++inked;
        }
    }
    return inked;
}

// How many pixels along a control's edge carry the accent colour of a focus ring.
int ringPixels(QWidget &control)
{
    const QImage image = control.grab().toImage();
    const QColor ring = theme::color(theme::colors::primary);
    // Two logical pixels, rounded up to whole device pixels: 2 at a ratio of 1, 3 at 1.25 or 1.5,
    // 4 at 2.
    const int edge = qCeil(2 * image.devicePixelRatio());
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool onEdge =
                    x < edge || y < edge || x >= image.width() - edge || y >= image.height() - edge;
            const QColor pixel = image.pixelColor(x, y);
            // Adds 1 when all three conditions hold. The hue is compared instead of the exact
            // colour, so lighter and darker shades of the accent count as well; the saturation
            // limit comes first because the hue of a near-grey pixel says nothing.
            count += onEdge && pixel.hslSaturation() > 100
                    && qAbs(pixel.hslHue() - ring.hslHue()) < 15;
        }
    }
    return count;
}

} // namespace

// Makes the type known to Qt's meta-type system, which addColumn<CardValues>() and QFETCH go
// through to carry a whole card state in a data row.
Q_DECLARE_METATYPE(CardValues)

class TestUiTranslate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first data function. That order matters because a _data function is
    // called before init() of its first row: cardShowsItsState_data() already asks for
    // localizedText(), so the texts and the Chinese locale have to be installed here.
    void initTestCase()
    {
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    // The theme was built on qApp, so it is dropped here, while the application still exists, and
    // not left to the destructor of the test object.
    void cleanupTestCase() { m_theme.reset(); }
    void init()
    {
        // Called before each data row, not just once per test function. A failure here keeps the
        // row from running. Stored engine modes and favorites start empty, which the test that
        // expects exactly one favorite relies on, and a row that switched to en_US does not pass
        // that on to the next.
        QVERIFY(openFreshBox());
        testsupport::setLocale(u"zh_CN"_s);
    }

    // The rows fix how a card picks its body: a learning result wins over an ordinary one, an
    // error code gives an error body, and a missing result or one without items gives the empty
    // body. The stored mode decides the first fold state: no mode and mode 1 start open, 2 and 3
    // start folded.
    void cardShowsItsState_data()
    {
        QTest::addColumn<CardValues>("values");
        QTest::addColumn<int>("body");
        QTest::addColumn<QString>("status"); // "", "failed" or "succeeded"
        QTest::addColumn<bool>("expanded"); // after the first build
        QTest::addColumn<QString>("text"); // the error or the first translated text shown

        // Builds the values of one row. Leaving out the study gives an ordinary card; a null
        // result stands for an engine that has not answered.
        const auto with = [](std::optional<TranslationResult> result, bool loading,
                             const QString &mode,
                             std::optional<LearningTranslationResult> study = std::nullopt) {
            CardValues values;
            values.currentTranslationId = 1;
            values.result = std::move(result);
            values.isLoading = loading;
            values.storedMode = mode;
            values.learningResult = std::move(study);
            return values;
        };
        using B = OptimizedTranslationResult::Body;
        LearningTranslationResult collapseError;
        // A study that failed with this code folds its card even in mode 1, where a card otherwise
        // starts open. The last row checks that.
        collapseError.errorCode = OptimizedTranslationResult::kCollapseErrorCode;
        // A copy of the study that lacks only the word details, so the row shows that a card
        // without them is still a succeeded study and merely leaves out the details section.
        LearningTranslationResult noDetails = wordStudy();
        noDetails.wordDetails.reset();

        // Partial and still loading: the text so far is on the card, but the status is empty
        // because the run has not ended either way.
        QTest::newRow("streaming, mode 1") << with(finished({u"Bonjour le"_s}, true), true, u"1"_s)
                                           << int(B::normal) << u""_s << true << u"Bonjour le"_s;
        QTest::newRow("finished, no stored mode")
                << with(finished({u"你好"_s, u"世界"_s}), false, QString()) << int(B::normal)
                << u"succeeded"_s << true << u"你好"_s;
        QTest::newRow("failed with message")
                << with(failedResult(u"quota exceeded"_s), false, u"1"_s) << int(B::error)
                << u"failed"_s << true << u"quota exceeded"_s;
        QTest::newRow("failed without message")
                << with(failedResult(std::nullopt), false, u"1"_s) << int(B::error) << u"failed"_s
                << true << localizedText(u"translation_error"_s);
        // A result without items and, in the next row, no result at all both lead to the empty
        // body. The next row is folded because of its stored mode 2, not because it is empty.
        QTest::newRow("no items yet")
                << with(finished({}), true, u"1"_s) << int(B::empty) << u""_s << true << QString();
        QTest::newRow("mode 2 without result") << with(std::nullopt, false, u"2"_s) << int(B::empty)
                                               << u""_s << false << QString();
        // A folded card is still filled in: the row expects the normal body and the text "x"
        // together with expanded being false. What is missing while it is folded is the row of
        // result actions.
        QTest::newRow("mode 3 finished") << with(finished({u"x"_s}), false, u"3"_s)
                                         << int(B::normal) << u"succeeded"_s << false << u"x"_s;
        QTest::newRow("learning beside an ordinary result")
                << with(finished({u"x"_s}), false, u"1"_s, wordStudy()) << int(B::learning)
                << u"succeeded"_s << true << QString();
        QTest::newRow("learning, en without details")
                << with(std::nullopt, false, u"1"_s, noDetails) << int(B::learning)
                << u"succeeded"_s << true << QString();
        QTest::newRow("learning error -99 collapses in mode 1")
                << with(std::nullopt, false, u"1"_s, collapseError) << int(B::learningError)
                << u"failed"_s << false << localizedText(u"learning_mode_translation_error"_s);
    }
    void cardShowsItsState()
    {
        QFETCH(CardValues, values);
        QFETCH(int, body);
        QFETCH(QString, status);
        QFETCH(bool, expanded);
        QFETCH(QString, text);
        TranslatePageFixture p;
        auto card = p.card(u"a"_s);
        // Puts the values straight on the card without starting a translation, so the row sees
        // exactly the state it describes.
        card->apply(values);
        QCOMPARE(int(card->shownBody()), body);
        QCOMPARE(card->isExpanded(), expanded);
        const auto *icon = testsupport::child<QLabel>(*card, u"statusIcon"_s);
        QCOMPARE(testsupport::shown(icon, *card), !status.isEmpty());
        if (!status.isEmpty())
            QCOMPARE(icon->property("state").toString(), status);
        QCOMPARE(testsupport::shown(testsupport::child(*card, u"retryButton"_s), *card),
                 status == u"failed"_s);
        // The actions need both an open card and an ordinary finished or streaming body. A failed
        // answer and a word study do not show this row, even when the card is open.
        QCOMPARE(testsupport::shown(testsupport::child(*card, u"resultActions"_s), *card),
                 expanded && body == int(OptimizedTranslationResult::Body::normal));
        const auto *error = testsupport::child<QLabel>(*card, u"errorText"_s);
        const auto *first = testsupport::child<QLabel>(*card, u"translatedText"_s);
        // Both error bodies put their message into the one label errorText. The other rows with a
        // text compare the first translated item; rows with an empty text, such as the studies,
        // have no single line to compare.
        const bool isError = body == int(OptimizedTranslationResult::Body::error)
                || body == int(OptimizedTranslationResult::Body::learningError);
        if (isError)
            QCOMPARE(error->text(), text);
        else if (!text.isEmpty())
            QCOMPARE(first->text(), text);
        // An "en" study without word details shows only its two buttons.
        if (values.learningResult && !values.learningResult->errorCode)
            QCOMPARE(card->findChild<WordDetailsSection *>() != nullptr,
                     values.learningResult->wordDetails.has_value());
    }

    void cardShowsEveryItemButActsOnTheFirst()
    {
        TranslatePageFixture p;
        auto card = p.card(u"a"_s);
        CardValues values;
        values.result = finished({u"第一"_s, u"第二"_s});
        card->apply(values);
        // The check takes the labels in the order in which the search returns them, which has to
        // match the order of the items in the result.
        const QList<QLabel *> items = card->findChildren<QLabel *>(u"translatedText"_s);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[1]->text(), u"第二"_s);
        card->speakTranslation();
        // The language is set before the text is spoken, and the calls list shows that order. The
        // second item, though visible, is not read out.
        QCOMPARE(p.speech.calls, (QStringList{u"language zh-CN"_s, u"speak 第一"_s}));
    }

    void streamedChunksRepaintTheCardOncePerFrame()
    {
        TranslatePageFixture p;
        auto card = p.card(u"a"_s);
        auto other = p.card(u"b"_s);
        // The counts are taken after both cards are built, so repaints from their construction do
        // not enter the comparison.
        const int before = card->renderCount();
        const int otherBefore = other->renderCount();
        for (int chunk = 0; chunk < 20; ++chunk)
            Q_EMIT p.manager->outputChanged(u"a"_s);
        QCOMPARE(card->renderCount(), before); // nothing yet: the frame has not ended
        QTRY_COMPARE(card->renderCount(), before + 1);
        // Waits three frames more to show that the twenty signals made a single repaint and that
        // no second one was still on its way.
        QTest::qWait(3 * OptimizedTranslationResult::kFrameMs);
        QCOMPARE(card->renderCount(), before + 1);
        QCOMPARE(other->renderCount(), otherBefore); // another engine's chunk is not ours
    }

    void headerClickTranslatesOnlyCollapsedModeTwoCards()
    {
        // Stored mode 2 makes the card start folded although the fixture's map treats an unknown
        // engine as open. The card has no answer yet, so opening it is the moment at which its
        // engine is asked.
        TranslatePageFixture p;
        p.f.engines.updateLocalEngineCollapsedStates(p.f.engines.getEngine(u"b"_s).value(), u"2"_s);
        p.input = u"hello"_s;
        auto card = p.card(u"b"_s);
        QVERIFY(!card->isExpanded());
        QSignalSpy outputs(p.manager.get(), &TranslateManagerProvider::outputChanged);
        // The run number goes up with a full run over the engines. A translation with b alone must
        // leave it as it is, and this is how the test tells the two apart.
        const int run = p.manager->translateVersion();
        card->clickHeader(); // expands and translates with b alone
        QVERIFY(card->isExpanded());
        QVERIFY(outputs.contains(QVariantList{u"b"_s}));
        QCOMPARE(p.manager->translateVersion(), run); // not a full run
        // Forgets the signals of the first click, so that the last check speaks about the second
        // click alone. The throttle is passed as well; otherwise a translation held back by it
        // would look the same as one that was not asked for.
        outputs.clear();
        p.passThrottle();
        card->clickHeader(); // collapses without translating
        QVERIFY(!card->isExpanded());
        QVERIFY(!outputs.contains(QVariantList{u"b"_s}));
    }

    // Choosing mode 1 translates only when it is a change, and coming from no stored mode counts
    // as one; choosing 1 again does not ask the engine twice. Mode 2 folds the card and keeps the
    // engine. Mode 3 folds it too and takes the engine out of the available ones.
    void choosingModesStoresAndExpands_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("translates");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("stillAvailable");
        QTest::newRow("2 to 1") << u"2"_s << u"1"_s << true << true << true;
        QTest::newRow("none to 1") << QString() << u"1"_s << true << true << true;
        QTest::newRow("1 to 1") << u"1"_s << u"1"_s << false << true << true;
        QTest::newRow("1 to 2") << u"1"_s << u"2"_s << false << false << true;
        QTest::newRow("1 to 3 switches off") << u"1"_s << u"3"_s << false << false << false;
    }
    void choosingModesStoresAndExpands()
    {
        QFETCH(QString, stored);
        QFETCH(QString, chosen);
        QFETCH(bool, translates);
        QFETCH(bool, expanded);
        QFETCH(bool, stillAvailable);
        TranslatePageFixture p;
        const Engine engine = p.f.engines.getEngine(u"a"_s).value();
        if (!stored.isEmpty())
            p.f.engines.updateLocalEngineCollapsedStates(engine, stored);
        p.input = u"hello"_s;
        auto card = p.card(u"a"_s);
        // Watched only from here on, after the card is built and the old mode is stored, so that
        // the signals seen come from chooseMode().
        QSignalSpy outputs(p.manager.get(), &TranslateManagerProvider::outputChanged);
        card->chooseMode(chosen);
        QCOMPARE(outputs.contains(QVariantList{u"a"_s}), translates);
        QCOMPARE(p.f.engines.localEngineCollapsedStates().value(u"a"_s), chosen);
        QCOMPARE(card->isExpanded(), expanded);
        const QList<Engine> available = p.f.engines.availableEngines();
        QCOMPARE(std::ranges::any_of(available, [](const Engine &e) { return e.id == u"a"_s; }),
                 stillAvailable);
    }

    // A missing translation and a blank original each end in a toast and store nothing. In the
    // rows that do store, no language has been detected, so one column serves as the expected name
    // of both the source and the target.
    void favoriteToggleFallbacks_data()
    {
        QTest::addColumn<bool>("learning");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("toast"); // empty: the favorite is stored
        QTest::addColumn<QString>("language"); // the stored source and target when stored
        QTest::newRow("no translation")
                << false << QString() << u"hi"_s
                << localizedText(u"no_translation_result_to_favorite"_s) << QString();
        QTest::newRow("blank input")
                << false << u"你好"_s << u"   "_s
                << localizedText(u"original_text_cannot_be_empty"_s) << QString();
        QTest::newRow("stored, nothing detected")
                << false << u"你好"_s << u" hi "_s << QString() << u"未知"_s;
        QTest::newRow("study without translation")
                << true << QString() << u"apple"_s << localizedText(u"no_translation_to_favorite"_s)
                << QString();
        QTest::newRow("study stored, nothing detected")
                << true << u"苹果"_s << u"apple"_s << QString() << localizedText(u"unknown"_s);
    }
    void favoriteToggleFallbacks()
    {
        QFETCH(bool, learning);
        QFETCH(QString, translation);
        QFETCH(QString, input);
        QFETCH(QString, toast);
        QFETCH(QString, language);
        TranslatePageFixture p;
        p.input = input;
        auto card = p.card(u"a"_s);
        CardValues values;
        if (learning) {
            LearningTranslationResult study = wordStudy();
            // Only the translation of the study changes from row to row. When it is empty the
            // study cannot become a favorite, though its word details are complete.
            study.basicTranslation = translation;
            values.learningResult = study;
        } else {
            values.result =
                    finished(translation.isEmpty() ? QStringList{} : QStringList{translation});
        }
        card->apply(values);
        // Drops toasts from the set-up, so the list compared below holds what the toggle itself
        // said.
        p.f.notifier.toasts.clear();
        if (learning)
            card->toggleLearningFavorite();
        else
            card->toggleFavorite();
        if (!toast.isEmpty()) {
            QCOMPARE(p.f.notifier.toasts, QStringList{toast});
            // Storing may finish after the toggle has returned. The short wait gives a wrongly
            // stored favorite time to appear before the list is checked for being empty.
            QTest::qWait(20);
            QVERIFY(p.favorites->favorites().isEmpty());
            return;
        }
        QTRY_COMPARE(p.favorites->favorites().size(), 1);
        const FavoriteTranslation &stored = p.favorites->favorites().first();
        // The original text is stored trimmed: " hi " in the row becomes "hi". A text of nothing
        // but spaces is thus empty, which is why that row gets a toast.
        QCOMPARE(stored.originalText, input.trimmed());
        QCOMPARE(stored.sourceLanguage, language);
        QCOMPARE(stored.targetLanguage, language);
        // Favorites are looked up by the id of the result or study, so the second toggle has to
        // meet the same id to remove the entry. The card was given a copy of values and the id is
        // read from here.
        const QString id = learning ? values.learningResult->id : values.result->id;
        QTRY_VERIFY(p.favorites->isFavorited(id));
        // Starred: a second press removes it.
        if (learning)
            card->toggleLearningFavorite();
        else
            card->toggleFavorite();
        QTRY_VERIFY(!p.favorites->isFavorited(id));
    }

    // Return alone sends the trimmed text and leaves the field as typed. With Shift, and with the
    // Enter key of the keypad, the key breaks the line instead. A blank text is neither sent nor
    // given a new line, so Return is swallowed there.
    void enterSendsAndShiftEnterBreaksTheLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("recognizing");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("fieldAfter");
        QTest::newRow("enter sends the trimmed text")
                << u"  hello "_s << int(Qt::Key_Return) << int(Qt::NoModifier) << false
                << QStringList{u"hello"_s} << u"  hello "_s;
        QTest::newRow("enter on blank sends nothing, no new line")
                << u"   "_s << int(Qt::Key_Return) << int(Qt::NoModifier) << false << QStringList{}
                << u"   "_s;
        QTest::newRow("shift enter inserts a line")
                << u"hello"_s << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false
                << QStringList{} << u"hello\n"_s;
        QTest::newRow("keypad enter inserts a line")
                << u"hello"_s << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false
                << QStringList{} << u"hello\n"_s;
        QTest::newRow("enter while recognising sends nothing")
                << u"hello"_s << int(Qt::Key_Return) << int(Qt::NoModifier) << true << QStringList{}
                << u"hello"_s;
    }
    void enterSendsAndShiftEnterBreaksTheLine()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, recognizing);
        QFETCH(QStringList, sent);
        QFETCH(QString, fieldAfter);
        QStringList submitted;
        TranslateInputField field([&submitted](QString trimmed) { submitted.append(trimmed); });
        field.setPlainText(text);
        // Puts the cursor behind the text, so that a line break lands at the end and "hello"
        // becomes "hello\n", as the rows expect.
        field.moveCursor(QTextCursor::End);
        field.setRecognizing(recognizing);
        // While an image is being read the field is disabled, and that is what keeps Return from
        // sending in the last row.
        QCOMPARE(field.isEnabled(), !recognizing);
        QCOMPARE(field.placeholderText(),
                 localizedText(recognizing ? u"recognizing_image_text"_s
                                           : u"please_enter_text_to_translate"_s));
        // The event is built by hand with the text "\r" and sent straight to the field, which is
        // not shown and has no focus. Key_Return and Key_Enter are different keys here, and the
        // field treats them differently.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers),
                        key == Qt::Key_Return || key == Qt::Key_Enter ? u"\r"_s : QString());
        QApplication::sendEvent(&field, &press);
        QCOMPARE(submitted, sent);
        QCOMPARE(field.toPlainText(), fieldAfter);
    }

    // Goes through the whole path, from the key in the field to the manager: the run number rises
    // by exactly one for a full run, and the text stays in the field afterwards.
    void enterOnThePageStartsAFullRun()
    {
        TranslatePageFixture p;
        auto page = p.page();
        auto *input = testsupport::child<TranslateInputField>(*page, u"translateInput"_s);
        const int run = p.manager->translateVersion();
        input->setPlainText(u"hello world"_s);
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(p.manager->translateVersion(), run + 1);
        QCOMPARE(input->toPlainText(), u"hello world"_s);
    }

    // The label names the language of the text beside it: a detection that the one-key action
    // makes for its own run (a Chinese selection it goes on to polish) leaves it alone.
    void detectedLabelStaysWithItsText()
    {
        TranslatePageFixture p;
        BinaryMessenger messenger;
        HostContext context{nullptr, &messenger, nullptr};
        // The host keeps a pointer to a local object. The guard is declared after the context and
        // so runs before it is destroyed, also when a failed check leaves the test early.
        host::setContext(&context);
        const auto unset = qScopeGuard([] { host::setContext(nullptr); });
        MethodChannel(messenger, u"tavolune/macos_language"_s)
                .setMethodCallHandler([](const MethodCall &call, MethodReply reply) {
                    const QString text = call.arguments.toMap().value(u"text"_s).toString();
                    // The fake detector calls a text Chinese as soon as it holds one character
                    // from U+4E00 to U+9FFF and English otherwise. "apple" thus becomes en and the
                    // selection below zh-Hans, both with a probability of 0.9.
                    const bool han = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
                        return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
                    });
                    reply.success(QVariantMap{{u"lang"_s, han ? u"zh-Hans"_s : u"en"_s},
                                              {u"prob"_s, 0.9}});
                });
        // Gives the text of the label only while its chip is shown, and an empty string otherwise,
        // so a hidden chip with an old text in it does not pass for a label.
        const auto detectedLabel = [](QWidget &page) {
            return testsupport::shown(testsupport::child(page, u"detectedChip"_s), page)
                    ? testsupport::child<QLabel>(page, u"detectedName"_s)->text()
                    : QString();
        };
        {
            // This page lives only inside the braces: it is closed before the second detection
            // runs, and what the next page shows must come from the manager.
            auto page = p.page();
            auto *input = testsupport::child<TranslateInputField>(*page, u"translateInput"_s);
            QTest::keyClicks(input, u"apple"_s);
            QTest::keyClick(input, Qt::Key_Return);
            QTRY_COMPARE(detectedLabel(*page), u"检测为：英语"_s);
        }

        // The one-key action rates the features of a Chinese selection under its run number and
        // reads the detection back.
        QCoro::waitFor(p.manager->detectLanguageMacOS(u"这段话需要润色一下"_s, 7));
        // The detection is kept with the run number it was made for, here 7, so whoever asked can
        // tell it from another run's. This checks that it really took place; otherwise the label
        // below would stay right for no reason.
        QVERIFY(p.manager->languageDetectingVersion());
        QCOMPARE(p.manager->languageDetectingVersion()->version, 7);
        QCOMPARE(p.manager->languageDetectingVersion()->sourceLanguage->isoCode(), u"zh"_s);

        // Input translation from the tray opens the page again on the text it kept.
        auto page = p.page();
        QCOMPARE(testsupport::child<TranslateInputField>(*page, u"translateInput"_s)->toPlainText(),
                 u"apple"_s);
        QCOMPARE(detectedLabel(*page), u"检测为：英语"_s);
        QCOMPARE(p.manager->detectedTargetLanguage()->isoCode(), u"zh"_s);
    }

    // The source picker and the target picker differ on purpose in these rows: a new source hands
    // on whatever text is there, and the manager answers "123" with its input error; a new target
    // looks at the text first and leaves "123" and blanks alone. The swap needs a chosen source,
    // as there is nothing to put on the other side without one.
    void languageRowRules_data()
    {
        QTest::addColumn<QString>("action"); // "source", "target", "swap"
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("sourceChosen"); // before the action
        QTest::addColumn<bool>("fullRun");
        QTest::addColumn<bool>("invalidRun"); // the holder filled the cards with its input error
        QTest::newRow("source re-translates")
                << u"source"_s << u"hello"_s << false << true << false;
        QTest::newRow("source passes invalid text on")
                << u"source"_s << u"123"_s << false << false << true;
        QTest::newRow("target translates valid text")
                << u"target"_s << u" hello "_s << false << true << false;
        QTest::newRow("target skips text without letters")
                << u"target"_s << u"123"_s << false << false << false;
        QTest::newRow("target skips blank text")
                << u"target"_s << u"  "_s << false << false << false;
        QTest::newRow("swap without source does nothing")
                << u"swap"_s << u"hello"_s << false << false << false;
        QTest::newRow("swap with source re-translates")
                << u"swap"_s << u"hello"_s << true << true << false;
    }
    void languageRowRules()
    {
        QFETCH(QString, action);
        QFETCH(QString, input);
        QFETCH(bool, sourceChosen);
        QFETCH(bool, fullRun);
        QFETCH(bool, invalidRun);
        TranslatePageFixture p;
        const Language english = LanguageData::getLanguagesByISOCode(u"en").value();
        const Language chinese = LanguageData::getLanguagesByISOCode(u"zh").value();
        if (sourceChosen)
            p.manager->setSourceLanguage(english);
        p.manager->setTargetLanguage(chinese);
        auto page = p.page();
        testsupport::child<TranslateInputField>(*page, u"translateInput"_s)->setPlainText(input);
        const int run = p.manager->translateVersion();
        if (action == u"source"_s) {
            auto *source = testsupport::child<LanguageSelector>(*page, u"sourceSelector"_s);
            // Emits the signal that a user's choice would send. The entry is searched by the end
            // of its text, so anything shown before the language name does not disturb the search.
            Q_EMIT source->activated(
                    source->findText(english.name().toString(), Qt::MatchEndsWith));
            QCOMPARE(p.manager->sourceLanguage(), std::optional(english));
        } else if (action == u"target"_s) {
            auto *target = testsupport::child<LanguageSelector>(*page, u"targetSelector"_s);
            const Language japanese = LanguageData::getLanguagesByISOCode(u"ja").value();
            Q_EMIT target->activated(
                    target->findText(japanese.name().toString(), Qt::MatchEndsWith));
            QCOMPARE(p.manager->targetLanguage(), std::optional(japanese));
        } else {
            QTest::mouseClick(testsupport::child(*page, u"swapButton"_s), Qt::LeftButton);
            // With English to Chinese chosen, the swap gives Chinese to English. Without a source
            // both sides keep their values: the source stays unset and the target Chinese.
            if (sourceChosen) {
                QCOMPARE(p.manager->sourceLanguage(), std::optional(chinese));
                QCOMPARE(p.manager->targetLanguage(), std::optional(english));
            } else {
                QCOMPARE(p.manager->sourceLanguage(), std::nullopt);
                QCOMPARE(p.manager->targetLanguage(), std::optional(chinese));
            }
        }
        QCOMPARE(p.manager->translateVersion(), run + (fullRun ? 1 : 0));
        const auto &results = p.manager->translationResults();
        // The manager reports unusable text through the cards: it fills in an error result without
        // starting a full run. Looking at engine a is enough to see it, and both the list of
        // results and the entry may be absent.
        const bool invalid = results && results->value(u"a"_s)
                && results->value(u"a"_s)->errorMsg == u"翻译出错: 输入不合法"_s;
        QCOMPARE(invalid, invalidRun);
    }

    // The field and the holder hold one text: typing reaches the holder, a text handed over
    // reaches the field, and a new page shows what was typed on the last one.
    void fieldAndHolderHoldOneText()
    {
        // The first part hands a text to the manager and finds it in the field, then types "
        // world" and finds "hello world" in the manager. Both directions have to hold before the
        // later steps mean anything.
        TranslatePageFixture p;
        auto page = p.page();
        auto *input = testsupport::child<TranslateInputField>(*page, u"translateInput"_s);
        QCoro::waitFor(p.manager->handleTranslate(u"hello"_s));
        QCOMPARE(input->toPlainText(), u"hello"_s);
        input->moveCursor(QTextCursor::End);
        QTest::keyClicks(input, u" world"_s);
        QCOMPARE(p.manager->inputText(), u"hello world"_s);

        // The same text handed over again (a hotkey) replaces what was typed.
        p.passThrottle();
        QCoro::waitFor(p.manager->handleTranslate(u"hello"_s));
        QCOMPARE(input->toPlainText(), u"hello"_s);

        input->moveCursor(QTextCursor::End);
        QTest::keyClicks(input, u" again"_s);
        // The first page is destroyed before the second is made, so the text typed last can only
        // come back through the manager.
        page.reset();
        auto again = p.page();
        QCOMPARE(
                testsupport::child<TranslateInputField>(*again, u"translateInput"_s)->toPlainText(),
                u"hello again"_s);
    }

    // A handed-over text with characters the document shows otherwise stays in the field as it
    // is: the holder's notifications leave the cursor, the selection and the undo history alone,
    // and what is typed reaches the holder with those characters kept.
    void handedTextSurvivesTheHoldersNotices_data()
    {
        // A Qt text document gives these characters back changed: toPlainText() turns a no-break
        // space into a plain one and the line and paragraph separators into newlines. Comparing
        // that text with the manager's would find a difference on each notice, and writing the
        // text again would lose the cursor and the undo history.
        QTest::addColumn<QString>("handed");
        QTest::newRow("no-break space") << u"web\u00A0page text"_s;
        QTest::newRow("carriage returns") << u"web\r\npage\rtext"_s;
        QTest::newRow("line and paragraph separators") << u"web\u2028page\u2029text"_s;
    }
    void handedTextSurvivesTheHoldersNotices()
    {
        QFETCH(QString, handed);
        TranslatePageFixture p;
        auto page = p.page();
        auto *input = testsupport::child<TranslateInputField>(*page, u"translateInput"_s);
        QCoro::waitFor(p.manager->handleTranslate(handed));
        QCOMPARE(p.manager->inputText(), handed);
        const Language chinese = LanguageData::getLanguagesByISOCode(u"zh").value();
        const Language english = LanguageData::getLanguagesByISOCode(u"en").value();
        // Notices of the holder, as while an answer streams in.
        checkFieldKeepsHandedText(
                input, handed, [&] { return p.manager->inputText(); },
                [&](int) {
                    // Five changes of the target, English and Chinese in turn, so that no two
                    // calls in a row set the same value and the manager has something to announce.
                    for (int i = 0; i < 5; ++i)
                        p.manager->setTargetLanguage(i % 2 ? chinese : english);
                });
    }

    // A kept card follows its engine's record: a new model, key or address shows on the card and
    // goes with its next single-engine request.
    void keptCardsFollowTheirEngine()
    {
        TranslatePageFixture p;
        auto page = p.page();
        OptimizedTranslationResult *card = page->card(u"a"_s);
        QVERIFY(card);
        QCOMPARE(testsupport::child<QLabel>(*card, u"modelLine"_s)->text(), u"Model a"_s);
        // Makes a first run with the old record, so that the card has already worked with it
        // before the record changes.
        QCoro::waitFor(p.manager->handleTranslate(u"hello"_s));

        Json edited = p.f.engineJson(u"a"_s);
        edited["name"] = "Engine a2";
        // The two names serve different ends: modelName is what the card writes on its model line,
        // modelCode is what goes into the request. The test checks "Model a2" on the label and
        // "code-2" in the body.
        edited["model"] = Json{{"id", "m-a"}, {"modelCode", "code-2"}, {"modelName", "Model a2"}};
        edited["apiKey"] = "sk-new";
        // A path of its own on the same fake service, so that a request made with the new address
        // can be told from the ones sent to the old.
        edited["baseUrl"] = QString(p.f.service.baseUrl().toString() + u"chat2"_s).toStdString();
        p.f.listEngines(Json::array({edited, p.f.engineJson(u"b"_s), p.f.engineJson(u"c"_s)}));
        // The list of engines was replaced, yet the card must be the same object: its fold state
        // and answer would be lost if it were made anew.
        QCOMPARE(page->card(u"a"_s), card); // the card is kept
        QTRY_COMPARE(testsupport::child<QLabel>(*card, u"modelLine"_s)->text(), u"Model a2"_s);
        QCOMPARE(testsupport::child<QLabel>(*card, u"engineName"_s)->text(), u"Engine a2"_s);

        p.passThrottle();
        card->retry();
        // One hit shows that the retry went to the new address and asked this engine once. The
        // header and the body read below belong to that request.
        QTRY_COMPARE(p.f.service.hits(u"/chat2"_s), 1);
        const auto request = p.f.service.lastRequest(u"/chat2"_s);
        QCOMPARE(request->headers.value("authorization"), QByteArray("Bearer sk-new"));
        QCOMPARE(json::string(json::parse(QString::fromUtf8(request->body)).value(), "model")
                         .value_or(QString()),
                 u"code-2"_s);
    }

    // An engine added after a translation says it took no part in it and offers to translate;
    // the cards of the translation say nothing of the kind, before or after.
    void engineAddedAfterATranslationOffersItsRun()
    {
        TranslatePageFixture p;
        auto page = p.page();
        // Looks the card up on each call, since the list of cards changes when engine d is added.
        const auto hint = [&page](const QString &id) {
            OptimizedTranslationResult *card = page->card(id);
            return testsupport::shown(testsupport::child<QLabel>(*card, u"outsideRunHint"_s),
                                      *card);
        };
        const auto refresh = [&page](const QString &id) {
            OptimizedTranslationResult *card = page->card(id);
            return testsupport::shown(testsupport::child<QWidget>(*card, u"retryButton"_s), *card);
        };
        QVERIFY(!hint(u"a"_s)); // nothing translated yet
        p.f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({u"x"_s}));
        QCoro::waitFor(p.manager->handleTranslate(u"The quick brown fox jumps."_s));
        // The loading flag alone would not do: an engine without an entry also reads as false.
        // Together with an answer being there, it means that engine a has run and ended.
        QTRY_VERIFY(p.manager->loadingStates().value(u"a"_s) == false
                    && p.manager->translationResults()->value(u"a"_s).has_value());
        // The list is sent again with d at the end; a, b and c keep their records, and so their
        // part in the run that is over.
        p.f.listEngines(Json::array({p.f.engineJson(u"a"_s), p.f.engineJson(u"b"_s),
                                     p.f.engineJson(u"c"_s), p.f.engineJson(u"d"_s)}));
        QTRY_VERIFY(page->card(u"d"_s));
        QTRY_VERIFY(hint(u"d"_s));
        QVERIFY(refresh(u"d"_s));
        QCOMPARE(testsupport::child<QLabel>(*page->card(u"d"_s), u"outsideRunHint"_s)->text(),
                 localizedText(u"engine_outside_translation"_s));
        for (const QString &id : {u"a"_s, u"b"_s, u"c"_s}) {
            QVERIFY2(!hint(id), qPrintable(id));
            QVERIFY2(!refresh(id), qPrintable(id));
        }

        p.passThrottle();
        page->card(u"d"_s)->retry();
        // The default of true makes an engine without an entry count as loading, so the wait does
        // not end before the retry has registered d and finished.
        QTRY_VERIFY(!p.manager->loadingStates().value(u"d"_s, true));
        QTRY_VERIFY(!hint(u"d"_s));
    }

    // "Completely close" from a card's own menu takes the card off the page while its handler
    // still runs; the card goes once the handler is done.
    void completelyCloseFromTheCardsOwnMenu()
    {
        TranslatePageFixture p;
        auto page = p.page();
        page->show();
        // The pointer turns null when the card is destroyed, which lets the checks below ask about
        // a card that may or may not exist any more.
        QPointer<OptimizedTranslationResult> card = page->card(u"a"_s);
        QAction *close = nullptr;
        for (QAction *action :
             testsupport::child<QToolButton>(*card, u"modeMenu"_s)->menu()->actions()) {
            // The menu entries carry their mode in data(); "3" is the one that switches the engine
            // off. Searching by it does not depend on the language or order of the menu.
            if (action->data().toString() == u"3"_s)
                close = action;
        }
        QVERIFY(close);
        close->trigger();
        // The page has already let go of the card when trigger() returns, but the object may still
        // be alive, as its own menu started this. It must then be hidden; the event loop, turned
        // by the last check, deletes it.
        QCOMPARE(page->cards().size(), 2);
        QVERIFY(!page->card(u"a"_s));
        QVERIFY(!card || !card->isVisible());
        QTRY_VERIFY(!card);
    }

    // Removing a card stops the speech only when that card was speaking.
    void removingACardStopsOnlyItsOwnSpeech_data()
    {
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<int>("stops");
        QTest::newRow("another card speaks") << u"b"_s << 0;
        QTest::newRow("the removed card speaks") << u"a"_s << 1;
    }
    void removingACardStopsOnlyItsOwnSpeech()
    {
        QFETCH(QString, speaker);
        QFETCH(int, stops);
        TranslatePageFixture p;
        auto page = p.page();
        // Only the speaking card needs an answer, because there has to be a text to read out. The
        // check two lines further on makes sure that speech really began.
        page->card(speaker)->apply(answered(p.manager->translateVersion()));
        page->card(speaker)->speakTranslation();
        QCOMPARE(p.speech.calls.filter(u"speak "_s).size(), 1);
        QPointer<OptimizedTranslationResult> removed = page->card(u"a"_s);
        // Storing mode 3 switches engine a off from outside, so its card leaves the page without a
        // click on the card itself.
        p.f.engines.updateLocalEngineCollapsedStates(p.f.engines.getEngine(u"a"_s).value(), u"3"_s);
        // Waits for the destruction before counting, so that a stop made on the way out is
        // included. The expected count is 1 when a itself spoke and 0 when b did.
        QTRY_VERIFY(!removed);
        QCOMPARE(p.speech.stops, stops);
    }

    // The pin and the learning switch: filled when on, outlined when off; only the learning
    // switch takes the highlight colour, the pin never turns red.
    // The learning-mode toggle never takes the keyboard from a page opening or a mouse click:
    // what the user types lands in the input, and Space does not switch learning mode. Tab
    // reaches it, and only then is its focus ring drawn.
    void learningToggleLeavesTheKeyboardToTheInput()
    {
        TranslatePageFixture p;
        // With the accessibility permission granted, the toggle is the page's first control.
        p.f.permissions->accessibility.standing = PermissionResult::success(true);
        QVERIFY(QCoro::waitFor(p.f.settings.checkAccessAllowed()));
        auto page = p.page();
        page->resize(500, 600);
        page->show();
        // Keyboard focus needs an active window, so being exposed is not enough here.
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        // Keys are sent to the window, not to a widget, so that Qt passes them to whatever holds
        // the focus. A key sent to the input directly would prove nothing about where typing goes.
        QWindow *window = page->windowHandle();
        auto *toggle = testsupport::child<ActionButton>(*page, u"learningToggle"_s);
        auto *input = testsupport::child<TranslateInputField>(*page, u"translateInput"_s);
        const bool learning = p.manager->switchEnabled();
        QVERIFY(!toggle->hasFocus());
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(p.manager->switchEnabled(), learning);
        // The page opened with the keyboard in its input.
        QCOMPARE(input->toPlainText(), u" "_s);
        input->clear();

        // A text edit receives its mouse events on the viewport, so the click has to go there.
        QTest::mouseClick(input->viewport(), Qt::LeftButton);
        QTRY_VERIFY(input->hasFocus());
        // The click switches learning mode but must not move the focus. The text typed next holds
        // a space, which would switch the mode back if the toggle had taken the keyboard.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(p.manager->switchEnabled(), !learning);
        QVERIFY(input->hasFocus());
        QCOMPARE(ringPixels(*toggle), 0);
        for (const char key : "hello world"_ba)
            QTest::keyClick(window, key); // to the window: the key goes where the focus is
        QCOMPARE(input->toPlainText(), u"hello world"_s);
        QCOMPARE(p.manager->switchEnabled(), !learning);

        // With nothing focused, Tab goes to the first control.
        input->clearFocus();
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(toggle->hasFocus());
        // The ring is counted by its accent-coloured edge pixels: none after the click, well over
        // a handful after Tab. The margin of 20 keeps a stray coloured pixel from passing as a
        // ring.
        QVERIFY(ringPixels(*toggle) > 20);
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(p.manager->switchEnabled(), learning);
        // A click ends the keyboard's turn: no ring is left, and Space no longer switches.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(p.manager->switchEnabled(), !learning);
        QCOMPARE(ringPixels(*toggle), 0);
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(p.manager->switchEnabled(), !learning);
    }

    // A keyboard user leaves the input with Tab as from the polish input: no tab is typed.
    void focusKeysLeaveTheInput()
    {
        TranslatePageFixture p;
        auto page = p.page();
        page->resize(500, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        auto *input = testsupport::child<TranslateInputField>(*page, u"translateInput"_s);
        // Gives the field a known text, so the helper can tell whether a focus key was typed into
        // it.
        input->setExactText(u"hello"_s);
        testsupport::checkFocusKeysLeave(*input);
    }

    void twoStateButtonsFillWhenOn()
    {
        TranslatePageFixture p;
        auto page = p.page();
        auto *pin = testsupport::child<ActionButton>(*page, u"pinButton"_s);
        auto *learning = testsupport::child<ActionButton>(*page, u"learningToggle"_s);
        const QColor grey = theme::color(theme::colors::textSecondary);
        const QColor purple = theme::color(theme::colors::highlight);
        // Puts the switch into a known state first, since the counts taken next serve as the
        // outlined side of the comparison.
        p.manager->setLearningModeSwitchEnabled(false);
        const int pinOff = inkCoverage(*pin);
        const int learningOff = inkCoverage(*learning);
        QCOMPARE(pin->contentColor(), grey);
        QCOMPARE(learning->contentColor(), grey);

        QTest::mouseClick(pin, Qt::LeftButton);
        p.manager->setLearningModeSwitchEnabled(true);
        QVERIFY(page->isPinned());
        QCOMPARE(pin->contentColor(), grey);
        QCOMPARE(learning->contentColor(), purple);
        // An outline inks well under the filled glyph's area.
        QVERIFY2(pinOff * 10 < inkCoverage(*pin) * 8,
                 qPrintable(u"%1 %2"_s.arg(pinOff).arg(inkCoverage(*pin))));
        // Whole-number form of "less than 80 percent": if the filled glyph inks 100 pixels, the
        // outline has to stay below 80. The pin is checked the same way above.
        QVERIFY2(learningOff * 10 < inkCoverage(*learning) * 8,
                 qPrintable(u"%1 %2"_s.arg(learningOff).arg(inkCoverage(*learning))));
    }

    // A page that is open while the interface language changes shows the new language, its
    // cards' menus too.
    void pageFollowsTheInterfaceLanguage()
    {
        TranslatePageFixture p;
        auto page = p.page();
        // Separators have no text worth comparing and are skipped, so index 2 is the third real
        // entry, the one for closing the engine completely.
        const auto menuTexts = [&page] {
            QStringList texts;
            for (QAction *action :
                 testsupport::child<QToolButton>(*page->card(u"a"_s), u"modeMenu"_s)
                         ->menu()
                         ->actions()) {
                if (!action->isSeparator())
                    texts.append(action->text());
            }
            return texts;
        };
        // Switched while the page is open: the texts read below must have been replaced in place,
        // as no new page is made. Switching back at the end checks the other direction.
        testsupport::setLocale(u"en_US"_s);
        QCOMPARE(testsupport::child<QLabel>(*page, u"resultsTitle"_s)->text(),
                 u"Translation Results"_s);
        QCOMPARE(testsupport::child<TranslateInputField>(*page, u"translateInput"_s)
                         ->placeholderText(),
                 localizedText(u"please_enter_text_to_translate"_s));
        QCOMPARE(menuTexts().value(2), localizedText(u"completely_close"_s));
        QCOMPARE(testsupport::child<LanguageSelector>(*page, u"sourceSelector"_s)->shownText(),
                 localizedText(u"auto_detect"_s));
        testsupport::setLocale(u"zh_CN"_s);
        QCOMPARE(menuTexts().value(2), localizedText(u"completely_close"_s));
    }

    void expandAllFlipsEveryCardWithoutTranslating()
    {
        TranslatePageFixture p;
        // Engine c is the interesting one. A click on its folded header would ask the engine for a
        // translation, whereas opening it along with all the others must not.
        p.f.engines.updateLocalEngineCollapsedStates(p.f.engines.getEngine(u"c"_s).value(), u"2"_s);
        auto page = p.page();
        QCOMPARE(page->cards().size(), 3);
        QVERIFY(!page->card(u"c"_s)->isExpanded()); // mode 2 starts collapsed
        QVERIFY(!page->allExpanded());
        auto *button = testsupport::child<ActionButton>(*page, u"expandAllButton"_s);
        QCOMPARE(button->label(), std::optional(localizedText(u"expand_all"_s)));
        QSignalSpy outputs(p.manager.get(), &TranslateManagerProvider::outputChanged);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(page->allExpanded());
        for (OptimizedTranslationResult *card : page->cards())
            QVERIFY(card->isExpanded());
        QCOMPARE(button->label(), std::optional(localizedText(u"collapse_all"_s)));
        // No output signal at all: expanding through the page only changes fold states, for c as
        // well.
        QCOMPARE(outputs.count(), 0);
        // Folding a single card is enough for "all expanded" to become false, and the next toggle
        // of all therefore opens instead of closing.
        page->toggleEngineExpanded(u"a"_s);
        QVERIFY(!page->allExpanded());
        QVERIFY(!page->card(u"a"_s)->isExpanded());
        page->toggleAllExpanded(); // flips from "not all" to all expanded
        QVERIFY(page->allExpanded());
        QVERIFY(page->card(u"a"_s)->isExpanded());
        page->toggleAllExpanded();
        for (OptimizedTranslationResult *card : page->cards())
            QVERIFY(!card->isExpanded());
    }

    // The height is the smaller of the content and 0.8 of the screen: 600 on a screen of 1000 fits
    // under 800, 600 on 700 is cut to 560, and 800 on 1000 meets the limit exactly.
    void windowHeightArithmetic_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("screen");
        QTest::addColumn<double>("height");
        QTest::newRow("fits") << 600.0 << 1000.0 << 600.0;
        QTest::newRow("capped at 0.8 of the screen") << 600.0 << 700.0 << 560.0;
        QTest::newRow("exactly the cap") << 800.0 << 1000.0 << 800.0;
    }
    void windowHeightArithmetic()
    {
        QFETCH(double, total);
        QFETCH(double, screen);
        QFETCH(double, height);
        QCOMPARE(TranslatePage::targetWindowHeight(total, screen), height);
    }

    // The limits are 2400 on the tall screen and 400 on the short one. The expected value is
    // computed with the same minimum, so the rows hold whatever height the fonts give the content.
    void resizeFollowsTheContentOnAFakeScreen_data()
    {
        QTest::addColumn<double>("screen");
        QTest::newRow("tall screen") << 3000.0;
        QTest::newRow("short screen") << 500.0;
    }
    void resizeFollowsTheContentOnAFakeScreen()
    {
        QFETCH(double, screen);
        TranslatePageFixture p;
        p.screenHeight = screen;
        auto page = p.page();
        page->resize(560, 900);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        const QSizeF before = p.window->size();
        // Only starts the timer. The tick is then called by hand, so the test does not wait for it
        // and knows that exactly one measurement was made.
        page->windowResize();
        QVERIFY(page->isResizeTimerRunning());
        page->resizeTick();
        const double total = testsupport::child(*page, u"inputSection"_s)->height()
                + testsupport::child(*page, u"languageRow"_s)->height()
                + testsupport::child(*page, u"resultsBlock"_s)->height()
                + TranslatePage::kExtraHeight;
        // The page remembers the uncut height of its content, while the window gets the cut one
        // and keeps its width. Keeping the uncut value is what lets the next run notice that
        // nothing has changed.
        QCOMPARE(page->lastWindowHeight(), total);
        QCOMPARE(p.window->size(), QSizeF(before.width(), std::min(total, 0.8 * screen)));
        QVERIFY(!page->isResizeTimerRunning());
        // Unchanged content: the next run ends at its first tick without resizing.
        p.window->calls.clear();
        page->windowResize();
        page->resizeTick();
        QVERIFY(!page->isResizeTimerRunning());
        QVERIFY(!p.window->calls.contains(u"size"_s));
    }

    // A page that becomes invisible while the route is still its own was merely hidden with the
    // window, and its work goes on. On another route the user has left it, and the manager is told
    // to stop.
    void leavingTheRouteCancelsHidingDoesNot_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("pushed favorites") << u"/favorites"_s << true;
        QTest::newRow("pushed history") << u"/translation-history"_s << true;
        QTest::newRow("window hidden on the route") << u"/translate"_s << false;
    }
    void leavingTheRouteCancelsHidingDoesNot()
    {
        QFETCH(QString, route);
        QFETCH(bool, cancelled);
        TranslatePageFixture p;
        auto page = p.page();
        // Full visibility is reported by hand; this is what marks the page as active at the
        // manager, so that the later change has something to undo.
        page->handleVisibilityChanged(1.0);
        QVERIFY(p.manager->isPageActive());
        p.route = route;
        page->handleVisibilityChanged(0.0);
        QCOMPARE(p.manager->isPageActive(), !cancelled);
        QCOMPARE(page->isPageInactive(), cancelled);
        if (cancelled) {
            page->windowResize(); // an inactive page does not resize
            QVERIFY(!page->isResizeTimerRunning());
        }
        // Coming back makes the page active again from either state, so leaving it is not final.
        p.route = u"/translate"_s;
        page->handleVisibilityChanged(1.0);
        QVERIFY(p.manager->isPageActive());
        QVERIFY(!page->isPageInactive());
    }

    // Tab goes along each row as it reads: the tool bar with the close button last, the
    // languages with the swap button between its two pickers.
    void tabOrderFollowsTheRows_data()
    {
        // The names are those of the child widgets in the order in which Tab reaches them, each
        // row being read inside its own container.
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("tool bar") << u"topBar"_s
                                  << QStringList{u"learningToggle"_s, u"favoritesButton"_s,
                                                 u"historyButton"_s,  u"settingsButton"_s,
                                                 u"pinButton"_s,      u"closeButton"_s};
        QTest::newRow("languages")
                << u"languageRow"_s
                << QStringList{u"sourceSelector"_s, u"swapButton"_s, u"targetSelector"_s};
    }
    void tabOrderFollowsTheRows()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, order);
        TranslatePageFixture p;
        auto page = p.page();
        QCOMPARE(testsupport::tabOrder(*testsupport::child(*page, row)), order);
    }

    void topBarPinsAndNavigates()
    {
        TranslatePageFixture p;
        {
            // The inner scope closes the page while the fixture lives on, so the effects of
            // closing can be seen afterwards in the fake window and the fake speech.
            auto page = p.page();
            QTest::mouseClick(testsupport::child(*page, u"pinButton"_s), Qt::LeftButton);
            QVERIFY(page->isPinned());
            QVERIFY(p.window->alwaysOnTop);
            QTest::mouseClick(testsupport::child(*page, u"favoritesButton"_s), Qt::LeftButton);
            QTest::mouseClick(testsupport::child(*page, u"historyButton"_s), Qt::LeftButton);
            QTest::mouseClick(testsupport::child(*page, u"closeButton"_s), Qt::LeftButton);
            // One list holds all three clicks in order; closing replaces the route instead of
            // pushing, hence the "go " in front of the last entry.
            QCOMPARE(p.pushes,
                     (QStringList{u"/favorites"_s, u"/translation-history"_s, u"go /home"_s}));
            const bool learning = p.manager->switchEnabled();
            QTest::mouseClick(testsupport::child(*page, u"learningToggle"_s), Qt::LeftButton);
            QCOMPARE(p.manager->switchEnabled(), !learning);
        }
        QVERIFY(!p.window->alwaysOnTop); // closing the page unpins the window
        QVERIFY(p.speech.stops > 0);
    }

    void speakButtonNeedsADetectedLanguage()
    {
        TranslatePageFixture p;
        auto page = p.page();
        auto *speak = testsupport::child(*page, u"speakInputButton"_s);
        // The new page has no text and no detected language. The click is then ignored without a
        // word: no speech and no toast either.
        QTest::mouseClick(speak, Qt::LeftButton);
        QVERIFY(p.speech.calls.filter(u"speak"_s).isEmpty());
        QVERIFY(p.f.notifier.toasts.isEmpty());
    }

    // The language pickers show the keyboard's focus.
    void languagePickersShowTheFocus()
    {
        TranslatePageFixture p;
        auto page = p.page();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *source = testsupport::child<LanguageSelector>(*page, u"sourceSelector"_s);
        auto *target = testsupport::child<LanguageSelector>(*page, u"targetSelector"_s);
        // Runs both ways round, so that each picker is seen once with the focus and once after it
        // has moved to its neighbour. The two pictures of the same picker must differ visibly.
        for (auto [picker, other] : {std::pair{source, target}, std::pair{target, source}}) {
            picker->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(picker->hasFocus());
            const QImage focused = picker->grab().toImage();
            if (picker == source) {
                QVERIFY(!testsupport::saveScreenshot(*page, u"translate-focus-language"_s)
                                 .isEmpty());
            }
            other->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(other->hasFocus());
            QVERIFY2(testsupport::visiblyChanged(focused, picker->grab().toImage()),
                     qPrintable(picker->objectName()));
        }
    }

    void imageInputShowsRecognitionStates_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("engineLine");
        QTest::newRow("zh") << u"zh_CN"_s << u"图片识别引擎：内置OCR ✎"_s;
        QTest::newRow("en") << u"en_US"_s << u"Image recognition engine: Built-in OCR ✎"_s;
    }
    void imageInputShowsRecognitionStates()
    {
        QFETCH(QString, locale);
        QFETCH(QString, engineLine);
        testsupport::setLocale(locale);
        TranslatePageFixture p;
        std::function<void()> finish;
        std::function<void(QString)> recognised;
        // Keeps both callbacks instead of calling them, so the test itself decides when the text
        // arrives and when the recognition ends, and can look at the page in between.
        p.manager->setImageRecognizer(
                [&](QByteArray, std::function<void()> done, std::function<void(QString)> text) {
                    finish = std::move(done);
                    recognised = std::move(text);
                });
        auto page = p.page();
        auto *input = testsupport::child<TranslateInputField>(*page, u"translateInput"_s);
        p.manager->handleImageTranslate(QByteArray("image bytes"));
        QVERIFY(!input->isEnabled());
        QCOMPARE(input->placeholderText(), localizedText(u"recognizing_image_text"_s));
        QVERIFY(testsupport::shown(testsupport::child(*page, u"imageRecognizing"_s), *page));
        QVERIFY(!testsupport::shown(testsupport::child(*page, u"recognitionComplete"_s), *page));
        // The text comes before the end is reported, and it must already be in the field at that
        // point although the field is still disabled.
        recognised(u"hello from the image"_s);
        QCOMPARE(input->toPlainText(), u"hello from the image"_s);
        p.passThrottle();
        // Ends the recognition, which gives the field back to the user. The throttle is passed
        // first so that a translation started from here is not held back.
        finish();
        QVERIFY(input->isEnabled());
        QVERIFY(!testsupport::shown(testsupport::child(*page, u"imageRecognizing"_s), *page));
        // "Recognition complete" stands until the detected language takes its place.
        const bool detected = p.manager->detectedSourceLanguage().has_value();
        QCOMPARE(testsupport::shown(testsupport::child(*page, u"recognitionComplete"_s), *page),
                 !detected);
        // The two marks share one place: exactly one of them is shown, depending on whether a
        // source language has been detected by now.
        QCOMPARE(testsupport::shown(testsupport::child(*page, u"detectedChip"_s), *page), detected);
        auto *line = testsupport::child<QLabel>(*page, u"imageEngineLine"_s);
        QVERIFY(testsupport::shown(line, *page));
        // Without a chosen engine, the built-in one; the whole line in the interface language.
        QCOMPARE(line->text(), engineLine);
        // The window of a 1366 x 768 screen: at most 0.8 of its height.
        QVERIFY(!testsupport::saveScreenshot(*page, u"translate-image-recognised"_s,
                                             QSize(560, 614))
                         .isEmpty());
        // The line naming the engine is also a way to change it: a click opens the translation
        // settings.
        QTest::mouseClick(line, Qt::LeftButton);
        QCOMPARE(p.pushes, QStringList{u"/translate-settings"_s});
    }

    // An image translated after a word study: while the image is read no card shows the last
    // text's answer or says it missed a translation; an image without text says so on the page,
    // and the last answer does not come back. Pictures of that state at the window heights of a
    // 1600 x 1000 and a 1366 x 768 screen (the window is at most 0.8 of the screen).
    void imageAfterAStudyShowsOnlyTheImage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    void imageAfterAStudyShowsOnlyTheImage()
    {
        QFETCH(QString, locale);
        testsupport::setLocale(locale);
        TranslatePageFixture p;
        // Engine a studies words, b only translates; the fake's chat completion answers both.
        const QString chat = p.f.service.baseUrl().toString() + u"chat/completions"_s;
        Json studying = p.f.engineJson(u"a"_s);
        studying["model"]["supportLearningMode"] = true;
        Json plain = p.f.engineJson(u"b"_s);
        plain["model"]["supportLearningMode"] = false;
        // Both engines get the same address, so the difference between their answers comes from
        // supportLearningMode alone.
        for (Json *engine : {&studying, &plain})
            (*engine)["baseUrl"] = chat.toStdString();
        p.f.listEngines(Json::array({studying, plain}));
        auto page = p.page();
        page->resize(560, 800);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));

        QCoro::waitFor(p.manager->handleTranslate(u"hello"_s));
        // With learning mode on, the single word "hello" is studied by the engine that supports
        // it, while the other gives an ordinary translation. The page then holds both kinds of
        // answer that the image must clear away.
        QVERIFY(p.manager->isLearningMode());
        OptimizedTranslationResult *studyCard = page->card(u"a"_s);
        OptimizedTranslationResult *plainCard = page->card(u"b"_s);
        QTRY_VERIFY_WITH_TIMEOUT(
                studyCard->shownBody() == OptimizedTranslationResult::Body::learning
                        && plainCard->shownBody() == OptimizedTranslationResult::Body::normal
                        && !studyCard->values().isLoading && !plainCard->values().isLoading,
                30000);

        // The user went to another page meanwhile (its loading flags go, its answers stay) and
        // comes back with the screenshot hotkey.
        p.manager->cancelAndResetOnPageLeave();
        std::function<void()> finish;
        // The text callback is ignored and only the end is kept, which is how an image without any
        // text looks to the manager.
        p.manager->setImageRecognizer(
                [&](QByteArray, std::function<void()> done, std::function<void(QString)>) {
                    finish = std::move(done);
                });
        p.passThrottle();
        p.manager->handleImageTranslate(QByteArray("image bytes"));
        // Set only if the recognizer was really called, and called before handleImageTranslate()
        // returned.
        QVERIFY(finish);
        // What a card shows of an answer, or of missing one.
        const auto answerShown = [&page](OptimizedTranslationResult *card) {
            // Collects whatever a card still shows of an answer; the empty string means nothing at
            // all. On a failure the comparison names the parts that were left over, which a plain
            // yes or no would not.
            QStringList shown;
            if (card->shownBody() != OptimizedTranslationResult::Body::empty)
                shown << u"body %1"_s.arg(int(card->shownBody()));
            for (const QString &name : {u"statusIcon"_s, u"outsideRunHint"_s, u"retryButton"_s}) {
                if (testsupport::shown(testsupport::child(*card, name), *page))
                    shown << name;
            }
            return shown.join(u", "_s);
        };
        // Cards repaint once per frame, so the old answers may stand for a moment after the image
        // has been handed over.
        for (OptimizedTranslationResult *card : {studyCard, plainCard})
            QTRY_COMPARE(answerShown(card), QString());
        auto *noText = testsupport::child(*page, u"noTextFound"_s);
        QVERIFY(!testsupport::shown(noText, *page));

        // No text in the image: the page says so, the cards stay without an answer.
        finish();
        QVERIFY(testsupport::shown(noText, *page));
        QCOMPARE(testsupport::child<QLabel>(*page, u"noTextFoundText"_s)->text(),
                 localizedText(u"no_text_in_image"_s));
        QVERIFY(!testsupport::shown(testsupport::child(*page, u"imageRecognizing"_s), *page));
        QVERIFY(testsupport::child<TranslateInputField>(*page, u"translateInput"_s)
                        ->toPlainText()
                        .isEmpty());
        for (OptimizedTranslationResult *card : {studyCard, plainCard}) {
            QCOMPARE(answerShown(card), QString());
            // Nor would the card's next repaint show one.
            const CardValues next =
                    OptimizedTranslationResult::select(*p.manager, p.f.engines, card->engine().id);
            QCOMPARE(int(OptimizedTranslationResult::bodyKind(next)),
                     int(OptimizedTranslationResult::Body::empty));
            QVERIFY(!next.succeeded() && !next.failed() && !next.awaitsItsFirstRun());
        }
        // The picture heights are 0.8 of the screen's: 800 for 1000, and 614 for 768, where the
        // fraction of 614.4 is cut off.
        for (const int screenHeight : {1000, 768}) {
            const QString name = u"translate-image-without-text-%1"_s.arg(screenHeight);
            QVERIFY(!testsupport::saveScreenshot(*page, name, QSize(560, int(screenHeight * 0.8)))
                             .isEmpty());
        }

        // The next translation takes the message away.
        p.passThrottle();
        QCoro::waitFor(p.manager->handleTranslate(u"The quick brown fox jumps."_s));
        QVERIFY(!testsupport::shown(noText, *page));
    }

    void speechEngineWaitsForTheFirstSpeak()
    {
        QtSpeech speech;
        speech.setLanguage(u"en-US"_s);
        speech.setRate(0.0);
        speech.setVolume(1.0);
        speech.stop();
        QVERIFY(!speech.isEngineCreated()); // nothing but speaking starts the engine
    }

    void meaningAndExampleLines_data()
    {
        // The part of speech, if there is one, stands in front with a space, and the definitions
        // are joined by a full-width semicolon. With neither, the line is empty and does not hold
        // a lone separator.
        QTest::addColumn<QString>("partOfSpeech");
        QTest::addColumn<QStringList>("definitions");
        QTest::addColumn<QString>("line");
        QTest::newRow("with part of speech")
                << u"n."_s << QStringList{u"apple"_s, u"fruit"_s} << u"n. apple；fruit"_s;
        QTest::newRow("without part of speech")
                << QString() << QStringList{u"apple"_s, u"fruit"_s} << u"apple；fruit"_s;
        QTest::newRow("nothing") << QString() << QStringList{} << QString();
    }
    void meaningAndExampleLines()
    {
        QFETCH(QString, partOfSpeech);
        QFETCH(QStringList, definitions);
        QFETCH(QString, line);
        QCOMPARE(WordDetailCard::meaningLine(WordMeaning{partOfSpeech, definitions, {}}), line);
    }

    // The separator is a hyphen with a space on both sides, so "just-one line" stays whole. At
    // most two lines come out: of "A - B - C" the third part is left out.
    void exampleSplitsAtDashes_data()
    {
        QTest::addColumn<QString>("example");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("sentence and translation")
                << u"I eat. - 我吃。"_s << QStringList{u"I eat."_s, u"我吃。"_s};
        QTest::newRow("two separators") << u"A - B - C"_s << QStringList{u"A"_s, u"B"_s};
        QTest::newRow("no separator") << u"just-one line"_s << QStringList{u"just-one line"_s};
    }
    void exampleSplitsAtDashes()
    {
        QFETCH(QString, example);
        QFETCH(QStringList, lines);
        QCOMPARE(WordDetailCard::exampleLines(example), lines);
    }

    void wordStudyBlocksFollowTheirContent()
    {
        FakeSpeech speech;
        WordForms forms;
        // An empty form counts like a missing one: plural gets no chip, and the past tense is the
        // only one listed.
        forms.plural = u""_s;
        forms.pastTense = u"ran"_s;
        QCOMPARE(WordDetailCard::formChips(forms),
                 QStringList{localizedText(u"past_tense"_s) + u": ran"_s});
        QVERIFY(WordDetailCard::formChips(WordForms{}).isEmpty());

        // No phonetics: no phonetic row; without details no card, and a click speaks "".
        WordDetailsSection bare(std::nullopt, &speech, std::nullopt, u"en"_s, {}, {}, {});
        QVERIFY(!bare.findChild<QWidget *>(u"phoneticRow"_s));
        QVERIFY(!bare.findChild<WordDetailCard *>());
        WordDetailsSection section(std::nullopt, &speech, std::nullopt, u"xx"_s, {}, u"/ɒ/"_s, {});
        auto *phonetic = section.findChild<QWidget *>(u"phoneticItem"_s);
        QVERIFY(phonetic);
        QCOMPARE(section.findChild<QLabel *>(u"phoneticText"_s)->text(),
                 localizedText(u"uk_phonetic"_s) + u": /ɒ/"_s);
        QTest::mouseClick(phonetic, Qt::LeftButton);
        // The clicked phonetic is the British one and the language "xx" is unknown, yet the speech
        // language is en-US. The text is empty because the section was made without word details.
        QCOMPARE(speech.calls, (QStringList{u"language en-US"_s, u"speak "_s}));

        // An empty context summary leaves out its divider.
        WordDetail details = wordStudy().wordDetails.value();
        // Without the word forms and with an empty summary, no block is left that a divider would
        // have to set apart.
        details.wordForms = {};
        WordDetailCard card(details, u""_s);
        QVERIFY(card.findChildren<QFrame *>(u"studyDivider"_s).isEmpty());
        QVERIFY(!card.findChild<QLabel *>(u"contextSummary"_s));

        LearningTranslationResult other;
        other.from = u"ja"_s;
        other.inputText = u"りんご"_s;
        other.exampleSentences = QList<ExampleSentence>{
                {u"一"_s, u"one"_s}, {u"二"_s, u"two"_s}, {u"三"_s, u"three"_s}};
        // Present but empty, which must look like absent: the only label found below is the one of
        // the example sentences.
        other.usageContext = u""_s;
        OtherLanguageSection otherSection(other, &speech, u"ja"_s);
        QStringList numbers;
        for (const QLabel *number : otherSection.findChildren<QLabel *>(u"exampleNumber"_s))
            numbers.append(number->text());
        QCOMPARE(numbers, (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        QStringList labels;
        for (const QLabel *label : otherSection.findChildren<QLabel *>(u"studyLabel"_s))
            labels.append(label->text());
        QCOMPARE(labels, QStringList{localizedText(u"example_sentences"_s) + u":"_s});
        QVERIFY(!otherSection.findChild<QWidget *>(u"phoneticItem"_s)); // no phonetic
    }

    // The expected numbers fit 0.5 + 0.5 * sin(2π(t + 0.2 * dot)). At t = 0 the second dot gives
    // sin 72° = 0.95106 and so 0.97553, the third sin 144° = 0.58779 and so 0.79389; a quarter of
    // the way through, the first dot reaches 1.
    void loadingDotsPulseOutOfStep_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("dot");
        QTest::addColumn<double>("scale");
        QTest::newRow("first at t=0") << 0.0 << 0 << 0.5;
        QTest::newRow("second at t=0") << 0.0 << 1 << 0.97553;
        QTest::newRow("third at t=0") << 0.0 << 2 << 0.79389;
        QTest::newRow("first at a quarter") << 0.25 << 0 << 1.0;
    }
    void loadingDotsPulseOutOfStep()
    {
        QFETCH(double, t);
        QFETCH(int, dot);
        QFETCH(double, scale);
        // The expected values are rounded to five digits, so they are compared with a tolerance
        // and not for equality.
        QVERIFY(std::abs(LoadingDotsWidget::dotScale(t, dot) - scale) < 1e-4);
    }

    // The text starts folded even while the model is still thinking, and a click opens it during
    // that time. When the thinking ends only the label changes; the text the user opened stays
    // open.
    void collapsibleTextFoldsAlsoWhileThinking()
    {
        CollapsibleText text(u"reasoning"_s, true);
        QCOMPARE(text.findChild<QLabel *>(u"collapsibleLabel"_s)->text(),
                 localizedText(u"thinking"_s));
        QVERIFY(!text.findChild<QLabel *>(u"collapsibleBody"_s)->isVisibleTo(&text));
        QTest::mouseClick(text.findChild<QWidget *>(u"collapsibleHeader"_s), Qt::LeftButton);
        QVERIFY(text.isExpanded());
        QVERIFY(text.findChild<QLabel *>(u"collapsibleBody"_s)->isVisibleTo(&text));
        text.setThinking(false);
        QCOMPARE(text.findChild<QLabel *>(u"collapsibleLabel"_s)->text(),
                 localizedText(u"think"_s));
        QCOMPARE(text.findChild<QLabel *>(u"collapsibleHint"_s)->text(),
                 localizedText(u"collapse"_s));
    }

    // Thinking is read only unfolded, a long or unbroken one in the long view: unfolding it
    // lets the interface turn while it goes in, and folding it again lets go of it.
    void collapsibleTextReadsLongThinkingInTheLongView_data()
    {
        QTest::addColumn<QString>("thought");
        QTest::addColumn<bool>("inView");
        QTest::newRow("a few words") << u"First the subject, then the verb."_s << false;
        QTest::newRow("one unbroken token of 16 KiB") << QString(16 * 1024, u'x') << true;
        QTest::newRow("one paragraph of 1 MiB") << u"word "_s.repeated(200 * 1024) << true;
    }
    void collapsibleTextReadsLongThinkingInTheLongView()
    {
        QFETCH(QString, thought);
        QFETCH(bool, inView);
        // Starts empty and folded, and gets its text only once it is on screen, so that laying it
        // out could be noticed if it happened before the unfolding.
        CollapsibleText text(QString(), true);
        text.resize(500, 300);
        text.show();
        QVERIFY(QTest::qWaitForWindowExposed(&text));
        auto *label = text.findChild<QLabel *>(u"collapsibleBody"_s);
        text.setText(thought);
        // Looked up anew each time and allowed to be null, as the view need not exist before a
        // long text has been opened.
        const auto view = [&] {
            return text.findChild<LongTextView *>(u"collapsibleBodyView"_s);
        };
        QVERIFY(label->text().isEmpty()); // folded: nothing laid out
        QVERIFY(!view() || !view()->isVisibleTo(&text));

        text.toggle();
        // Exactly one of the two widgets carries the text. For a long one the label stays empty as
        // well as hidden, so the text is not laid out twice.
        QCOMPARE(label->isVisibleTo(&text), !inView);
        QCOMPARE(label->text(), inView ? QString() : thought);
        if (!inView) {
            QVERIFY(!view() || !view()->isVisibleTo(&text));
            return;
        }
        QVERIFY(view());
        QVERIFY(view()->isVisibleTo(&text));
        // Only a text above this size is put in over several turns of the event loop. The probe
        // reports whether the view was complete when a posted event was handled; false means that
        // the event got through halfway.
        if (thought.size() > LongTextView::kTurnChars) {
            QCOMPARE(testsupport::probeWhenHandled(&text, [&] { return view()->isComplete(); }),
                     std::optional<bool>(false));
        }
        QTRY_VERIFY_WITH_TIMEOUT(view()->isComplete(), 60000);
        QCOMPARE(view()->text(), thought);

        text.toggle();
        QVERIFY(!view()->isVisibleTo(&text));
        QVERIFY(view()->text().isEmpty());
    }

    // The body folds by height and opacity over the fold's duration and the arrow turns with it;
    // a second toggle mid-way turns round where the fold is.
    void cardFoldsAndTurnsRoundMidway_data()
    {
        QTest::addColumn<bool>("startExpanded");
        QTest::newRow("collapse, then expand again") << true;
        QTest::newRow("expand, then collapse again") << false;
    }
    void cardFoldsAndTurnsRoundMidway()
    {
        QFETCH(bool, startExpanded);
        TranslatePageFixture p;
        // A plain window with a stretch below the card, so the card can take its own height and
        // the fold's height shows without being pulled to fill the window.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Declared after the window and therefore destroyed before it. The layout makes the card a
        // child of the window; in the other order the window would delete the card and the unique
        // pointer would delete it again.
        auto card = p.card(u"a"_s);
        layout->addWidget(card.get());
        layout->addStretch();
        card->apply(answered(p.manager->translateVersion()));
        window.resize(480, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settleLayouts();
        FoldBox &fold = card->fold();
        // The height of the body when fully open at this width, the measure for all the checks
        // that follow. It has to be well above zero, or half of it could not be told from either
        // end.
        const int full = fold.content()->heightForWidth(fold.width());
        QVERIFY(full > 60);
        if (!startExpanded) { // folded while off screen: at once
            card->hide();
            card->clickHeader();
            card->show();
            settleLayouts();
            QCOMPARE(fold.height(), 0);
            QVERIFY(!testsupport::shown(testsupport::child(*card, u"resultActions"_s), *card));
        }
        // The arrow stands at 90 degrees for an open card and at 180 for a folded one, so halfway
        // between them is 135 in either direction.
        QCOMPARE(card->arrowAngle(), startExpanded ? 90.0 : 180.0);

        card->clickHeader();
        QCOMPARE(card->isExpanded(), !startExpanded);
        QVERIFY(fold.isFolding());
        QVERIFY(fold.graphicsEffect());
        FoldAnimation &animation = fold.animation();
        QCOMPARE(animation.duration(), int(intervals::scaled(FoldAnimation::kDuration).count()));
        QCOMPARE(animation.easingCurve().type(), QEasingCurve::InOutQuad);
        animation.pause();
        // The animation is paused and set by hand to half its time. The easing curve is symmetric,
        // so half the time is also half the way: half the height, 135 degrees and an opacity of
        // 0.5. One pixel is allowed for rounding.
        animation.setCurrentTime(animation.duration() / 2);
        settleLayouts();
        QVERIFY(qAbs(fold.height() - full / 2) <= 1);
        QCOMPARE(card->arrowAngle(), 135.0);
        QVERIFY(testsupport::shown(testsupport::child(*card, u"resultActions"_s),
                                   *card)); // clipped, not hidden
        const auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(fold.graphicsEffect());
        QVERIFY(opacity);
        QVERIFY(qAbs(opacity->opacity() - 0.5) < 0.01);
        const int midway = fold.height();

        card->clickHeader(); // back the way it came, from where it is
        QCOMPARE(card->isExpanded(), startExpanded);
        settleLayouts();
        // Turning round must not jump: with the animation still paused, the height and the angle
        // are the same as before the second click although the target is now the other end.
        QCOMPARE(fold.height(), midway);
        QCOMPARE(card->arrowAngle(), 135.0);
        animation.resume();
        QTRY_VERIFY(!fold.isFolding());
        settleLayouts();
        QCOMPARE(fold.height(), startExpanded ? full : 0);
        QCOMPARE(card->arrowAngle(), startExpanded ? 90.0 : 180.0);
        QVERIFY(!fold.graphicsEffect()); // a still card paints without the effect
        QCOMPARE(testsupport::shown(testsupport::child(*card, u"resultActions"_s), *card),
                 startExpanded);
    }

    // Chunks that arrive while the card unfolds move the height it unfolds to, not its time.
    void streamedChunksDoNotRestartAFold()
    {
        TranslatePageFixture p;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto card = p.card(u"a"_s);
        layout->addWidget(card.get());
        layout->addStretch();
        const int run = p.manager->translateVersion();
        card->apply(answered(run, 1));
        window.resize(480, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An answered card starts open, so it is folded completely first; the second click then
        // begins the unfolding that is to be disturbed.
        card->clickHeader();
        QTRY_VERIFY(!card->fold().isFolding());
        card->clickHeader(); // unfold
        FoldAnimation &animation = card->fold().animation();
        animation.pause();
        animation.setCurrentTime(animation.duration() / 4);
        settleLayouts();
        // The height the fold will end at, as opposed to the one it has at the moment. More lines
        // must raise this one.
        const int before = card->fold().settledHeight();
        card->apply(answered(run, 4));
        settleLayouts();
        // Time and state are unchanged after the new lines came in. A restart would show here as a
        // time of 0 or as a running animation.
        QCOMPARE(animation.currentTime(), animation.duration() / 4);
        QCOMPARE(animation.state(), QAbstractAnimation::Paused);
        QVERIFY(card->fold().isOpen());
        QVERIFY(card->fold().settledHeight() > before);
        // What is left to unfold is the difference between the final and the present height, and
        // it has to follow the new final height at once.
        QCOMPARE(card->foldRemaining(), card->fold().settledHeight() - card->fold().height());
        animation.resume();
        QTRY_VERIFY(!card->fold().isFolding());
        settleLayouts();
        QCOMPARE(card->fold().height(),
                 card->fold().content()->heightForWidth(card->fold().width()));
        QCOMPARE(card->findChildren<QLabel *>(u"translatedText"_s).size(), 4);
    }

    void expandAllFoldsEveryCardOnScreen()
    {
        TranslatePageFixture p;
        auto page = p.page();
        showAnswered(p, *page);
        auto *button = testsupport::child<ActionButton>(*page, u"expandAllButton"_s);
        // The page starts with all its cards open, so the first click closes them and the second
        // opens them again.
        for (const bool open : {false, true}) {
            QTest::mouseClick(button, Qt::LeftButton); // collapse all, then expand all
            QCOMPARE(page->allExpanded(), open);
            for (OptimizedTranslationResult *card : page->cards()) {
                QVERIFY(card->fold().isFolding());
                QCOMPARE(card->fold().isOpen(), open);
            }
            for (OptimizedTranslationResult *card : page->cards())
                QTRY_VERIFY(!card->fold().isFolding());
            settleLayouts();
            for (OptimizedTranslationResult *card : page->cards()) {
                // Measured again after the folds have ended, as the width of a card may change
                // when its neighbours grow or shrink.
                const int full = card->fold().content()->heightForWidth(card->fold().width());
                QCOMPARE(card->fold().height(), open ? full : 0);
                QCOMPARE(card->arrowAngle(), open ? 90.0 : 180.0);
            }
        }
    }

    // A tick of the window-height timer during a fold measures the height the fold ends at.
    void windowHeightSeesTheFoldsEnd()
    {
        TranslatePageFixture p;
        auto page = p.page();
        showAnswered(p, *page);
        OptimizedTranslationResult *card = page->card(u"b"_s);
        page->toggleEngineExpanded(u"b"_s, false);
        FoldAnimation &animation = card->fold().animation();
        // Stopped halfway, so the body still has some height when the page measures. A measurement
        // of the height at that moment would be too large by what is left to fold.
        animation.pause();
        animation.setCurrentTime(animation.duration() / 2);
        settleLayouts();
        QVERIFY(card->fold().height() > 0);
        page->resizeTick();
        // The input section takes up the room the results give back: compare the results' part.
        const double resultsMidway = page->lastWindowHeight() - TranslatePage::kExtraHeight
                - testsupport::child(*page, u"inputSection"_s)->height()
                - testsupport::child(*page, u"languageRow"_s)->height();

        animation.resume();
        QTRY_VERIFY(!card->fold().isFolding());
        settleLayouts();
        QCOMPARE(card->fold().height(), 0);
        // The results' share worked out in the middle of the fold equals the real height of the
        // block after it, so the window does not need a second change once the fold is over.
        QCOMPARE(resultsMidway, double(testsupport::child(*page, u"resultsBlock"_s)->height()));
    }

    void collapsibleTextTurnsItsArrowBackFromMidway()
    {
        CollapsibleText text(u"reasoning"_s, false);
        text.show();
        QVERIFY(QTest::qWaitForWindowExposed(&text));
        // This arrow turns from 0 to 180 degrees, unlike the one on a card, so halfway is 90.
        QCOMPARE(text.arrowAngle(), 0.0);
        auto *header = text.findChild<QWidget *>(u"collapsibleHeader"_s);
        QTest::mouseClick(header, Qt::LeftButton);
        QVERIFY(text.findChild<QLabel *>(u"collapsibleBody"_s)->isVisible()); // at once
        FoldAnimation &turn = text.arrowTurn();
        QVERIFY(turn.state() != QAbstractAnimation::Stopped);
        turn.pause();
        turn.setCurrentTime(turn.duration() / 2);
        QCOMPARE(text.arrowAngle(), 90.0);
        QTest::mouseClick(header, Qt::LeftButton);
        QVERIFY(!text.isExpanded());
        // The second click reverses the turn from where the arrow is. The text itself has no fold
        // here: it comes and goes at once, and only the arrow moves.
        QCOMPARE(text.arrowAngle(), 90.0);
        turn.resume();
        QTRY_COMPARE(text.arrowAngle(), 0.0);
        QTest::mouseClick(header, Qt::LeftButton);
        QTRY_COMPARE(text.arrowAngle(), 180.0);
    }

    // An answer cut off or broken off: the card has failed and shows the reason, the text so far
    // and the thinking below it; an answer with nothing readable says so.
    void cutAnswerShowsItsText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    void cutAnswerShowsItsText()
    {
        QFETCH(QString, locale);
        testsupport::setLocale(locale);
        TranslatePageFixture p;
        auto page = pageForPictures(p);
        const QString reason = localizedText(u"answer_ended_length"_s);
        CardValues cut;
        cut.currentTranslationId = p.manager->translateVersion();
        cut.result = failedResult(reason);
        cut.result->errorCode = -1;
        // An error and translated text in one result: the case in which the card must show both
        // and not let the error replace the text that had already come.
        cut.result->transResults = {item(u"敏捷的棕色狐狸跳过了"_s)};
        cut.result->reasoningContent = u"The sentence is a pangram."_s;
        OptimizedTranslationResult *card = page->card(u"a"_s);
        card->apply(cut);
        const auto *error = testsupport::child<QLabel>(*card, u"errorText"_s);
        QVERIFY(testsupport::shown(error, *card));
        QCOMPARE(error->text(), reason);
        const auto *kept = testsupport::child<QLabel>(*card, u"translatedText"_s);
        QVERIFY(testsupport::shown(kept, *card));
        QCOMPARE(kept->text(), u"敏捷的棕色狐狸跳过了"_s);
        QVERIFY(testsupport::shown(card->findChild<CollapsibleText *>(), *card));
        QCOMPARE(testsupport::child<QLabel>(*card, u"statusIcon"_s)->property("state"),
                 QVariant(u"failed"_s));
        QVERIFY(testsupport::shown(testsupport::child<QWidget>(*card, u"retryButton"_s), *card));
        // Not offered as a finished translation.
        QVERIFY(!testsupport::shown(testsupport::child<QWidget>(*card, u"resultActions"_s), *card));

        CardValues unreadable = cut;
        // This result has neither items nor thinking, so the block for the translated items is
        // left out instead of standing there empty.
        unreadable.result = failedResult(localizedText(u"answer_ended_unreadable"_s));
        unreadable.result->errorCode = -1;
        page->card(u"b"_s)->apply(unreadable);
        QVERIFY(!testsupport::shown(
                testsupport::child<QWidget>(*page->card(u"b"_s), u"translationItems"_s),
                *page->card(u"b"_s)));
        // Folds the third card, which has no answer, before the picture is taken.
        page->toggleEngineExpanded(u"c"_s, false);
        for (OptimizedTranslationResult *one : page->cards())
            QTRY_VERIFY(!one->fold().isFolding()); // the picture shows the folds' ends
        QVERIFY(!testsupport::saveScreenshot(*page, u"translate-cut"_s, QSize(560, 700)).isEmpty());
        // init() sets the locale again for the next row, but a _data function that runs before it
        // would otherwise build its texts in the language left over here.
        testsupport::setLocale(u"zh_CN"_s);
    }

    // Thinking cut off or broken off before any text: the reason, and the thinking that came, no
    // longer as thinking.
    void cutWhileThinkingShowsTheThinking()
    {
        TranslatePageFixture p;
        auto page = pageForPictures(p);
        CardValues cut;
        cut.currentTranslationId = p.manager->translateVersion();
        // No item is added, unlike in the test above: only the reason and the thinking exist, and
        // the items block has to stay hidden.
        cut.result = failedResult(localizedText(u"answer_ended_length"_s));
        cut.result->errorCode = -1;
        cut.result->reasoningContent = u"The user wants"_s;
        OptimizedTranslationResult *card = page->card(u"a"_s);
        card->apply(cut);
        QCOMPARE(testsupport::child<QLabel>(*card, u"errorText"_s)->text(),
                 localizedText(u"answer_ended_length"_s));
        auto *thinking = card->findChild<CollapsibleText *>();
        QVERIFY(testsupport::shown(thinking, *card));
        QCOMPARE(testsupport::child<QLabel>(*thinking, u"collapsibleLabel"_s)->text(),
                 localizedText(u"think"_s));
        QVERIFY(!testsupport::shown(testsupport::child<QWidget>(*card, u"translationItems"_s),
                                    *card));
    }

    // An answer of 1 MB shows whole, streamed or at once, and the interface goes on handling
    // events while it goes in (how long it takes is measured by bench_translate_page); a short one
    // reads in a label, a long token in the view.
    void megabyteAnswerShowsWithoutFreezing()
    {
        TranslatePageFixture p;
        auto page = pageForPictures(p);
        page->resize(560, 900);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        OptimizedTranslationResult *card = page->card(u"a"_s);
        // Paragraphs of a kilobyte, as a long translation comes.
        const QString answer =
                QString(u"Bonjour le monde, "_s.repeated(56) + u'\n').repeated(1024 * 1024 / 1009);
        // Applies one state of the answer as the page would, always under the current run number;
        // partial also serves as the loading flag.
        const auto show = [&](const QString &text, bool partial) {
            CardValues values;
            values.currentTranslationId = p.manager->translateVersion();
            values.isLoading = partial;
            values.result = finished({text}, partial);
            card->apply(values);
        };
        // Streamed in twenty growing pieces, each shown as the next frame would.
        for (int piece = 1; piece <= 20; ++piece) {
            // The text is 1039 paragraphs of 1009 characters, 1,048,351 in all, so a piece adds
            // about 52,400. The last piece is the whole text and is the only one that is neither
            // partial nor loading.
            show(answer.first(answer.size() * piece / 20), piece < 20);
            settleLayouts();
            QCoreApplication::processEvents();
        }
        auto *text = testsupport::child<LongTextView>(*card, u"translatedLongText"_s);
        QVERIFY(testsupport::shown(text, *card));
        QTRY_VERIFY_WITH_TIMEOUT(text->isComplete(), 60000);
        card->grab();
        // Reads the text the way a user would, through the selection and the clipboard, so nothing
        // that was left out on the way into the view can go unnoticed.
        text->selectAll();
        text->copy();
        QCOMPARE(QApplication::clipboard()->text(), answer);
        // Within what a window can show.
        QVERIFY(card->height() < 2000);

        // Another answer of the same size at once: an event posted meanwhile is handled while
        // it goes in.
        const QString other = QString(answer).replace(u"Bonjour"_s, u"Bonsoir"_s);
        // Handed over in one go. "Bonsoir" is as long as "Bonjour", so the size is the same and
        // every paragraph differs.
        show(other, false);
        QCOMPARE(testsupport::probeWhenHandled(card, [&] { return text->isComplete(); }),
                 std::optional<bool>(false));
        QTRY_VERIFY_WITH_TIMEOUT(text->isComplete(), 60000);
        text->selectAll();
        text->copy();
        QCOMPARE(QApplication::clipboard()->text(), other);

        // A short answer reads in a label; one token of a few kilobytes in the view again, as a
        // label lays such a token out at many times its cost.
        show(u"Court."_s, false);
        // Deletes right now what was marked for later deletion, so that the lookup in the next
        // line does not find the old long view.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!testsupport::child<LongTextView>(*card, u"translatedLongText"_s));
        show(QString(4096, u'x'), false);
        settleLayouts();
        // The pointer is fetched again, because the view it pointed to is gone and the long token
        // was given a new one.
        text = testsupport::child<LongTextView>(*card, u"translatedLongText"_s);
        QVERIFY(testsupport::shown(text, *card));
        QTRY_VERIFY(text->isComplete());
    }

    // A long reason without a place to break stays within the card's width.
    void longErrorStaysInTheCard()
    {
        TranslatePageFixture p;
        auto page = pageForPictures(p);
        page->resize(560, 900);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        CardValues failed;
        failed.currentTranslationId = p.manager->translateVersion();
        // Three hundred letters without a space: a label that breaks only between words would ask
        // for their full width and push the card beyond the window.
        failed.result = failedResult(u"API 错误 (502): "_s + QString(300, u'x'));
        OptimizedTranslationResult *card = page->card(u"a"_s);
        card->apply(failed);
        settleLayouts();
        const auto *error = testsupport::child<QLabel>(*card, u"errorText"_s);
        QVERIFY(testsupport::shown(error, *card));
        // The minimum width counts as well as the present one: a minimum above 560 would force the
        // window wider later, even if the card fits now.
        QVERIFY2(card->width() <= page->width() && card->minimumSizeHint().width() < 560,
                 qPrintable(QString::number(card->minimumSizeHint().width())));
        QVERIFY(error->geometry().right() <= card->width());
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    void screenshots()
    {
        QFETCH(QString, locale);
        testsupport::setLocale(locale);
        TranslatePageFixture p;
        auto page = pageForPictures(p);
        CardValues streaming;
        streaming.currentTranslationId = p.manager->translateVersion();
        streaming.isLoading = true;
        streaming.result = finished({u"敏捷的棕色狐狸跳过了"_s}, true);
        page->card(u"a"_s)->apply(streaming);
        // The further states are copies with a few fields replaced, so all three cards belong to
        // the same run.
        CardValues done = streaming;
        done.isLoading = false;
        done.result = finished({u"敏捷的棕色狐狸跳过了那只懒狗。"_s});
        done.result->reasoningContent = u"The sentence is a pangram."_s;
        page->card(u"b"_s)->apply(done);
        CardValues failed = streaming;
        failed.isLoading = false;
        failed.result = failedResult(u"请求超时，请稍后重试"_s);
        page->card(u"c"_s)->apply(failed);
        QVERIFY(!testsupport::saveScreenshot(*page, u"translate"_s, QSize(560, 900)).isEmpty());
        // The two-state buttons the other way round: pinned, learning mode off.
        page->togglePin();
        p.manager->setLearningModeSwitchEnabled(false);
        QVERIFY(!testsupport::saveScreenshot(*page, u"translate-pinned"_s, QSize(560, 200))
                         .isEmpty());
        // Both switches are put back, so that the next picture shows the page in its usual state
        // again.
        page->togglePin();
        p.manager->setLearningModeSwitchEnabled(true);

        CardValues study;
        study.currentTranslationId = p.manager->translateVersion();
        // The study is applied to a card that showed an ordinary answer before, so the picture
        // also covers the change from one body to the other.
        study.learningResult = wordStudy();
        page->card(u"a"_s)->apply(study);
        // An answer that is no study: the failure with what the engine said.
        CardValues unreadable = study;
        unreadable.learningResult = LearningTranslationResult{
                .inputText = u"apple"_s,
                .errorCode = -1,
                .errorMsg = u"解析响应失败: Sorry, I can only translate whole sentences."_s};
        page->card(u"b"_s)->apply(unreadable);
        page->toggleEngineExpanded(u"c"_s, false);
        for (OptimizedTranslationResult *card : page->cards())
            QTRY_VERIFY(!card->fold().isFolding()); // the picture shows the folds' ends
        QTest::qWait(50); // let the nested layouts settle, as the running application does
        QVERIFY(!testsupport::saveScreenshot(*page, u"translate-word-study"_s, QSize(560, 1000))
                         .isEmpty());
        testsupport::setLocale(u"zh_CN"_s);
    }

private:
    // The page as the pictures show it: a sentence to translate into Chinese.
    static std::unique_ptr<TranslatePage> pageForPictures(TranslatePageFixture &p)
    {
        // The target is set before the page is made, so the page starts with it. The sentence is
        // only put into the field; no translation is started, and the cards show what a test
        // applies to them. The returned page must be dropped before the fixture.
        p.manager->setTargetLanguage(LanguageData::getLanguagesByISOCode(u"zh").value());
        auto page = p.page();
        testsupport::child<TranslateInputField>(*page, u"translateInput"_s)
                ->setPlainText(u"The quick brown fox jumps over the lazy dog."_s);
        return page;
    }

    // The page on screen with every card holding a finished answer.
    static void showAnswered(TranslatePageFixture &p, TranslatePage &page)
    {
        // Callers rely on two things that hold when this returns: the cards are open and their
        // layouts have settled, so a fold started next has its full height to run over.
        page.resize(560, 1200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const int run = p.manager->translateVersion();
        for (OptimizedTranslationResult *card : page.cards())
            card->apply(answered(run));
        settleLayouts();
    }

    // Shared by all tests of the class: made in initTestCase() and dropped in cleanupTestCase().
    std::unique_ptr<AppTheme> m_theme;
};

// Registers the class with the common test runner. The moc file after it is needed because a class
// with Q_OBJECT is defined in this source file and not in a header.
TAVOLUNE_TEST(TestUiTranslate)
#include "tst_ui_translate.moc"
