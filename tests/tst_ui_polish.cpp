/*
 * Drives the polish page, its result cards and the two history pages as real widgets, while the
 * engines' answers, the window, the speech and the clipboard come from fakes. A typical test
 * builds a PolishPageFixture, scripts an answer for a path, creates the page, types and submits,
 * then waits with QTRY checks, since answers reach the holder through the event loop and the cards
 * repaint a little after it. The card rule tests skip the network and hand finished values to a
 * card's apply(). The fixture sets process-wide pointers (host context, window control) and clears
 * them again, so a page has to be destroyed before its fixture, which declaring it later ensures.
 */
#include "core/clock.h"
#include "core/host.h"
#include "core/json.h"
#include "core/window_manager_setting.h"
#include "db/favorite_db.h"
#include "db/polish_history_database.h"
#include "desktop/helper.h"
#include "host_api/host_context.h"
#include "host_api/method_channel.h"
#include "i18n/app_translations.h"
#include "i18n/translation_lookup.h"
#include "pages/history/favorites_page.h"
#include "pages/history/polish_history_page.h"
#include "pages/polish/polish_page.h"
#include "polish_workspace_fixture.h"
#include "providers/favorite_provider.h"
#include "providers/polish_history_provider.h"
#include "providers/polish_manager_provider.h"
#include "support/fake_desktop.h"
#include "support/fake_speech.h"
#include "support/fake_window_control.h"
#include "support/fresh_box.h"
#include "support/manual_clock.h"
#include "support/posted_probe.h"
#include "support/recorded_answers.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/test_values.h"
#include "support/widget_queries.h"
#include "theme/app_theme.h"
#include "theme/theme_tokens.h"
#include "widgets/action_button.h"
#include "widgets/collapsible_text.h"
#include "widgets/explain_result_card.h"
#include "widgets/fold_animation.h"
#include "widgets/fold_box.h"
#include "widgets/loading_dots_widget.h"
#include "widgets/long_text_view.h"
#include "widgets/page_window.h"
#include "widgets/polish_result_card.h"
#include "widgets/rotating_icon.h"
#include "widgets/speech.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

#include <optional>

using namespace Qt::StringLiterals;
using Reply = FakeService::Reply;

namespace {

// A complete explanation in one JSON object. Tests read its texts back from the cards, and the
// screenshots split it in the middle of the explanation string, so a change to its beginning moves
// that split.
QString explanationJson()
{
    return uR"({"explanation":"A friendly greeting.","phonetic":"/həˈləʊ/",)"
           uR"("key_points":["informal","common"],"detailed_analysis":"An interjection.",)"
           uR"("context":"Used when meeting someone."})"_s;
}

// No error code or message is set, so a card takes the result as an answer and not as a failure.
// The reasoning stays unset unless given, which differs from an empty answer text.
PolishResult polishText(const QString &text, bool partial = false,
                        std::optional<QString> reasoning = std::nullopt)
{
    return PolishResult{
            .text = text, .reasoningContent = std::move(reasoning), .isPartial = partial};
}

// Engines a, b and c answering at the fake's "/chat" in direct mode, the polish holder, a fake
// window, a fake speech engine and a fake clipboard.
struct PolishPageFixture
{
    // The engines are listed before the holder is built, and the settings are awaited after it, so
    // a page created next finds its engines and display modes in place.
    explicit PolishPageFixture(const QStringList &ids = {u"a"_s, u"b"_s, u"c"_s})
    {
        // Direct mode has the page talk to the engines' own addresses, which here all lead to the
        // fake service.
        f.setDirectMode(true);
        Json list = Json::array();
        // Passing an empty list of ids leaves an empty array, the case noEngine needs; leaving the
        // argument out gives a, b and c.
        for (const QString &id : ids)
            list.push_back(f.engineJson(id));
        f.listEngines(list);
        // The window control and the host context are process-wide, not the fixture's own, so two
        // fixtures at a time would replace each other's.
        WindowManagerSetting::setWindowControl(window);
        // The context holds pointers to this fixture's messenger and plugin registry, and the host
        // is given the address of the member. The destructor therefore has to take it back before
        // the members go.
        context = HostContext{nullptr, &messenger, &desktop.registry};
        host::setContext(&context);
        // The holder works on the services and databases inside f, so f has to outlive it.
        manager = std::make_unique<PolishManagerProvider>(f.services, f.engines, f.settings,
                                                          f.settingDb, f.prompts);
        // Runs the event loop until the load has finished, so no test starts with half-loaded
        // settings.
        QCoro::waitFor(manager->loadLocalSettings());
    }
    // The holder goes first, while the host context and the window control it may still use are
    // set. After that both process-wide pointers are cleared, as the context would otherwise point
    // into a destroyed fixture.
    ~PolishPageFixture()
    {
        manager.reset();
        host::setContext(nullptr);
        WindowManagerSetting::setWindowControl(nullptr);
    }

    // The page refers to the holder and the speech fake, and its callbacks capture this fixture,
    // so it must not outlive the fixture. Pushed routes are recorded bare and the second
    // callback's with "go " in front, so one list shows both kinds in order.
    std::unique_ptr<PolishPage> page()
    {
        PolishPage::Navigation navigation{[this](QString route, QVariant arguments) {
                                              pushes.append(route);
                                              pushArguments.append(arguments);
                                          },
                                          [this](QString route) {
                                              pushes.append(u"go "_s + route);
                                          }};
        return std::make_unique<PolishPage>(*manager, &speech, std::move(navigation));
    }
    // Copies the engine's record. The lookup is dereferenced unchecked, so the id has to be one
    // that was listed.
    Engine engine(const QString &id) const { return *f.engines.getEngine(id); }
    // Asks the holder, not the cards. An id without an entry counts as not completed, and an empty
    // list of ids is completed at once. A card may still show older values when this turns true,
    // so tests wait for the card's text separately.
    bool allCompleted(const QStringList &ids) const
    {
        for (const QString &id : ids) {
            if (!manager->completedStates().value(id))
                return false;
        }
        return true;
    }
    // Points one engine at a path of its own.
    void moveEngine(const QString &id, const QString &path)
    {
        // The list is rebuilt with a and b alone, so engine c is gone afterwards; tests that call
        // this wait for those two ids.
        Json list = Json::array();
        for (const QString &each : {u"a"_s, u"b"_s}) {
            Json engine = f.engineJson(each);
            // The path is appended to the service's base address without a slash of its own:
            // "quick" here is the "/quick" the tests script.
            if (each == id)
                engine["baseUrl"] = QString(f.service.baseUrl().toString() + path).toStdString();
            list.push_back(engine);
        }
        // The holder reloads its settings for the new list, so call this before creating the page.
        f.listEngines(list);
        QCoro::waitFor(manager->loadLocalSettings());
    }

    // Declared first and so destroyed last, because the holder below keeps using its services and
    // databases.
    PolishWorkspaceFixture f;
    std::shared_ptr<FakeWindowControl> window = std::make_shared<FakeWindowControl>();
    // Its registry is what the host context finds plugins in; copy() swaps in an empty registry to
    // take the clipboard away.
    FakeDesktop desktop;
    BinaryMessenger messenger;
    HostContext context;
    // Held by pointer so that the destructor can end it ahead of the process-wide pointers.
    std::unique_ptr<PolishManagerProvider> manager;
    FakeSpeech speech;
    QStringList pushes;
    // Filled by pushes alone and not by "go" routes, so its indexes match those of pushes just
    // until the first "go" entry.
    QVariantList pushArguments;
};

// Both mode buttons share one object name and are told apart by their "mode" property, which does
// not change with the language as the text does. An unknown mode gives nullptr, and callers use
// the result unchecked, so pass "polish" or "explain".
QPushButton *modeButton(const QWidget &page, const QString &mode)
{
    for (QPushButton *button : page.findChildren<QPushButton *>(u"modeButton"_s)) {
        if (button->property("mode").toString() == mode)
            return button;
    }
    return nullptr;
}

// Finds a chip by its translation key, so the lookup works in either language. An unknown key
// gives nullptr, which the callers do not test for.
QPushButton *styleChip(const QWidget &page, const QString &key)
{
    for (QPushButton *button : page.findChildren<QPushButton *>(u"styleChip"_s)) {
        if (button->property("styleKey").toString() == key)
            return button;
    }
    return nullptr;
}

// Replaces the whole text at once, as opposed to typing it. setPlainText also puts the cursor at
// the start and drops the undo history, so a test that types afterwards moves the cursor to the
// end first.
void typeInput(const QWidget &page, const QString &text)
{
    testsupport::child<QPlainTextEdit>(page, u"polishInput"_s)->setPlainText(text);
}

QString inputText(const QWidget &page)
{
    return testsupport::child<QPlainTextEdit>(page, u"polishInput"_s)->toPlainText();
}

// Takes the same way as a user's click on the button. It is used on pages that were never shown as
// well, as in explainCounter.
void pressAction(const QWidget &page)
{
    QTest::mouseClick(testsupport::child<ActionButton>(page, u"actionButton"_s), Qt::LeftButton);
}

} // namespace

// QTest's data tables store their cells as metatypes, so addColumn and QFETCH can carry whole card
// values. The declarations have to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(PolishCardValues)
Q_DECLARE_METATYPE(ExplainCardValues)

class TestUiPolish : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once for the whole run, since the lookup is a single instance; the tests then
        // just switch the locale.
        TranslationLookup::instance().install(AppTranslations().keys(),
                                              TranslationLookup::chineseLocale());
        // The theme is applied to the application and kept for the run, because some tests compare
        // painted pixels with the theme's colours.
        m_theme = std::make_unique<AppTheme>(*qApp);
    }
    // Ends the theme while the application it was built on still exists.
    void cleanupTestCase() { m_theme.reset(); }
    // QTest calls this before each data row too, not just once per test function. Setting the
    // locale again keeps a row that returned early in English from affecting the next one; if the
    // box cannot be opened, the row is not run.
    void init()
    {
        QVERIFY(openFreshBox());
        testsupport::setLocale(u"zh_CN"_s);
    }

    // The counter counts UTF-16 units of the trimmed text; an emoji counts two.
    void explainCounter_data()
    {
        // The rows sit on both sides of the limit. Two letters and 99 emoji make 2 + 99 * 2 = 200,
        // still allowed; a third letter makes 201. The spaces around the 200 letters show that the
        // trimmed length counts.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("over");
        const QString emoji = u"😀"_s;
        QTest::newRow("200 letters, spaces around")
                << u"  "_s + QString(200, u'x') + u"\n "_s << u"200/200"_s << false;
        QTest::newRow("201 letters") << QString(201, u'x') << u"201/200"_s << true;
        QTest::newRow("2 letters and 99 emoji")
                << u"ab"_s + emoji.repeated(99) << u"200/200"_s << false;
        QTest::newRow("3 letters and 99 emoji")
                << u"abc"_s + emoji.repeated(99) << u"201/200"_s << true;
        // Zero is within the limit, so the counter is not marked, yet submitting still fails for
        // want of a text.
        QTest::newRow("spaces only") << u"   "_s << u"0/200"_s << false;
    }
    void explainCounter()
    {
        QFETCH(QString, text);
        QFETCH(QString, counter);
        QFETCH(bool, over);
        PolishPageFixture p;
        // Set before the page is created, so the page starts out in explain mode with its counter
        // shown.
        p.manager->setMainMode(MainMode::Explain);
        auto page = p.page();
        typeInput(*page, text);
        // The holder receives the raw text, spaces included, while the counter below shows the
        // trimmed length.
        QCOMPARE(p.manager->inputText(), text);
        QCOMPARE(testsupport::child<QLabel>(*page, u"counterText"_s)->text(), counter);
        QCOMPARE(testsupport::child<QWidget>(*page, u"explainCounter"_s)->property("over").toBool(),
                 over);
        QVERIFY(testsupport::shown(testsupport::child<QWidget>(*page, u"explainCounter"_s), *page));

        // The limit itself is the holder's: over it, its toast and nothing runs.
        p.f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({explanationJson()}));
        pressAction(*page);
        // The three outcomes exclude each other, and the empty text is tested first, as it is not
        // over the limit and would otherwise be expected to run.
        if (Helper::trimmed(text).isEmpty()) {
            QCOMPARE(p.f.notifier.toasts, QStringList{localizedText(u"please_enter_text"_s)});
        } else if (over) {
            // Both rows over the limit have exactly 201 units, so one literal message fits them.
            QCOMPARE(p.f.notifier.toasts,
                     QStringList{u"解释的文本不能超过 200 个字符，当前 201 个字符"_s});
            QCOMPARE(p.f.notifier.durations, QList<qint64>{3000});
            // No engine is marked as loading right after the click, so the refusal came before any
            // run began.
            QVERIFY(p.manager->loadingStates().isEmpty());
        } else {
            QVERIFY(p.f.notifier.toasts.isEmpty());
            // Loading is set during the click itself, so this needs no waiting.
            QVERIFY(p.manager->loadingStates().value(u"a"_s));
            // The field holds the text that runs: the trimmed one.
            QCOMPARE(inputText(*page), Helper::trimmed(text));
            // Lets the runs end before the fixture goes, so no answer is still under way.
            QTRY_VERIFY(p.allCompleted({u"a"_s, u"b"_s, u"c"_s}));
        }
    }

    // What each main mode shows, and what pressing a mode button does.
    void modeSwitching_data()
    {
        // Pressing the mode already shown has to keep the results and cards; pressing the other
        // one clears the results and swaps the cards.
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<bool>("explainAfter");
        QTest::newRow("the shown mode again") << u"polish"_s << false << false;
        QTest::newRow("the other mode") << u"explain"_s << true << true;
    }
    void modeSwitching()
    {
        QFETCH(QString, pressed);
        QFETCH(bool, cleared);
        QFETCH(bool, explainAfter);
        PolishPageFixture p;
        auto page = p.page();
        page->resize(560, 800);
        page->show();
        // One script serves the three engines, since they share the path "/chat", and it goes on
        // answering later requests to that path.
        p.f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({u"Polished."_s}));
        typeInput(*page, u"some long text"_s);
        pressAction(*page);
        QTRY_VERIFY(p.allCompleted({u"a"_s, u"b"_s, u"c"_s}));
        // The holder has completed by now, but the card copies the values a little later, so its
        // text gets its own wait.
        QTRY_COMPARE(testsupport::child<QLabel>(*page->polishCard(u"a"_s), u"answerText"_s)->text(),
                     u"Polished."_s);
        QVERIFY(testsupport::shown(testsupport::child<QWidget>(*page, u"modeSelector"_s), *page));
        QVERIFY(!testsupport::shown(testsupport::child<QWidget>(*page, u"explainCounter"_s),
                                    *page));
        QCOMPARE(modeButton(*page, u"polish"_s)->property("current").toBool(), true);

        QTest::mouseClick(modeButton(*page, pressed), Qt::LeftButton);
        // The results are cleared or kept by the time the click returns. That matters because the
        // cards below are compared without waiting.
        QCOMPARE(p.manager->polishResults().isEmpty(), cleared);
        // Cards exist for the current mode alone: three of one kind and none of the other, one for
        // each listed engine.
        QCOMPARE(page->explainCards().size(), explainAfter ? 3 : 0);
        QCOMPARE(page->polishCards().size(), explainAfter ? 0 : 3);
        QCOMPARE(testsupport::shown(testsupport::child<QWidget>(*page, u"modeSelector"_s), *page),
                 !explainAfter);
        QCOMPARE(testsupport::shown(testsupport::child<QWidget>(*page, u"explainCounter"_s), *page),
                 explainAfter);
        QCOMPARE(modeButton(*page, u"explain"_s)->property("current").toBool(), explainAfter);
        // The action button's icon changes with the mode, so the user can see what pressing it
        // will do.
        QCOMPARE(testsupport::child<ActionButton>(*page, u"actionButton"_s)->iconName(),
                 explainAfter ? u"lightbulb_outline"_s : u"auto_fix_high"_s);
        if (!explainAfter) {
            QCOMPARE(testsupport::child<QLabel>(*page->polishCard(u"a"_s), u"answerText"_s)->text(),
                     u"Polished."_s);
        }
        // The input is shared by both modes.
        QCOMPARE(inputText(*page), u"some long text"_s);
    }

    // A style chip stores the style and highlights itself; nothing runs again.
    void styleChips()
    {
        PolishPageFixture p;
        auto page = p.page();
        // With nothing stored in the fresh database, the page starts on this style.
        QCOMPARE(styleChip(*page, u"correct_polish"_s)->property("current").toBool(), true);
        QTest::mouseClick(styleChip(*page, u"concise_expression"_s), Qt::LeftButton);
        QCOMPARE(p.manager->polishMode(), PolishMode::Concise);
        QCOMPARE(styleChip(*page, u"concise_expression"_s)->property("current").toBool(), true);
        QCOMPARE(styleChip(*page, u"correct_polish"_s)->property("current").toBool(), false);
        // Reads the stored value back from the database and not from the holder, so the choice
        // would survive a restart. The concise style is stored as 2, the number the history test
        // finds as well.
        QCOMPARE(QCoro::waitFor(p.f.settingDb.getLastPolishMode()), std::optional<int>(2));
        QCOMPARE(p.f.service.hits(u"/chat"_s), 0);
    }

    // Each row is one state of a run: what the holder would hand over, and which parts of the card
    // must show for it. The rows follow a run from its start through reasoning and answer to
    // success or failure.
    void polishCardRules_data()
    {
        QTest::addColumn<PolishCardValues>("values");
        QTest::addColumn<int>("body");
        QTest::addColumn<bool>("dots");
        QTest::addColumn<QString>("status"); // "", "failed" or "done"
        QTest::addColumn<QString>("text"); // the error or the answer shown
        QTest::addColumn<int>("reasoning"); // 0 none, 1 shown, 2 shown thinking

        using B = PolishResultCard::Body;
        // The last value of the card stays empty, as no row depends on it.
        const auto with = [](std::optional<PolishResult> result, bool loading, bool done) {
            return PolishCardValues{std::move(result), loading, done, QString()};
        };
        // One failure carries a message and the other just a code, to tell the engine's own
        // message from the general text.
        const PolishResult failedWith{.errorCode = -1, .errorMsg = u"润色出错: quota"_s};
        const PolishResult failedBare{.errorCode = 500};
        QTest::newRow("nothing yet") << with(std::nullopt, true, false) << int(B::empty) << true
                                     << u""_s << QString() << 0;
        QTest::newRow("streaming") << with(polishText(u"Half"_s, true), true, false)
                                   << int(B::answer) << true << u""_s << u"Half"_s << 0;
        // While there is reasoning and no answer yet, the waiting dots sit in the thinking section
        // and the header's are off, so two sets never run side by side.
        QTest::newRow("thinking: reasoning, no answer")
                << with(polishText(QString(), true, u"hmm"_s), true, false) << int(B::answer)
                << false << u""_s << QString() << 2;
        // With the first answer text the header's dots come back, although the result is still
        // partial; the reasoning stays visible without dots.
        QTest::newRow("answer after reasoning")
                << with(polishText(u"Done"_s, true, u"hmm"_s), true, false) << int(B::answer)
                << true << u""_s << u"Done"_s << 1;
        QTest::newRow("finished") << with(polishText(u"Done."_s), false, true) << int(B::answer)
                                  << false << u"done"_s << u"Done."_s << 0;
        QTest::newRow("failed with message") << with(failedWith, false, true) << int(B::error)
                                             << false << u"failed"_s << u"润色出错: quota"_s << 0;
        // A missing message falls back to the translated general error, so a failed card does not
        // show an empty error.
        QTest::newRow("failed without message")
                << with(failedBare, false, true) << int(B::error) << false << u"failed"_s
                << localizedText(u"polish_error"_s) << 0;
    }
    // Applies the values straight to a card that is never put on screen and checks visibility
    // relative to that card. The card gets empty hooks, so it has to manage without the page.
    void polishCardRules()
    {
        QFETCH(PolishCardValues, values);
        QFETCH(int, body);
        QFETCH(bool, dots);
        QFETCH(QString, status);
        QFETCH(QString, text);
        QFETCH(int, reasoning);
        PolishPageFixture p;
        PolishResultCard card(p.engine(u"a"_s), *p.manager, PolishCardHooks{});
        card.apply(values);
        QCOMPARE(int(card.shownBody()), body);
        QCOMPARE(testsupport::shown(testsupport::child<LoadingDotsWidget>(card, u"engineDots"_s),
                                    card),
                 dots);
        const auto *icon = testsupport::child<QLabel>(card, u"statusIcon"_s);
        QCOMPARE(testsupport::shown(icon, card), !status.isEmpty());
        // The icon's state is read just when an icon is expected; while hidden its old state does
        // not matter.
        if (!status.isEmpty())
            QCOMPARE(icon->property("state").toString(), status);
        // Retry is offered after a failure and not after a success or during a run.
        QCOMPARE(testsupport::shown(testsupport::child<QWidget>(card, u"retryButton"_s), card),
                 status == u"failed"_s);
        // An empty body is checked through the answer label too, which then has to hold no text.
        const QString shownText = body == int(PolishResultCard::Body::error)
                ? testsupport::child<QLabel>(card, u"errorText"_s)->text()
                : testsupport::child<QLabel>(card, u"answerText"_s)->text();
        QCOMPARE(shownText, text);
        auto *thinking = card.findChild<CollapsibleText *>();
        // The column packs two facts into one number: above 0 the thinking section shows, and
        // exactly 2 means its dots show as well.
        QCOMPARE(testsupport::shown(thinking, card), reasoning > 0);
        QCOMPARE(testsupport::shown(thinking->findChild<LoadingDotsWidget *>(), card),
                 reasoning == 2);
        QCOMPARE(testsupport::child<QLabel>(card, u"modelLine"_s)->text(), u"Model a"_s);
    }

    // The status icon and the fold arrow share one column, as they appear together once a run has
    // ended, whether it succeeded or failed.
    void explainCardRules_data()
    {
        QTest::addColumn<ExplainCardValues>("values");
        QTest::addColumn<bool>("dots");
        QTest::addColumn<bool>("statusAndArrow");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QStringList>("blocks"); // the content blocks shown

        // Has something for each of the four content blocks, so the finished row must show the
        // lot.
        ExplainResult full{.explanation = u"A greeting."_s,
                           .phonetic = u"/həˈləʊ/"_s,
                           .detailedAnalysis = u"An interjection."_s,
                           .keyPoints = QStringList{u"informal"_s},
                           .context = u"Meeting someone."_s};
        // Just the beginning of the explanation has arrived; the blocks that have nothing yet must
        // stay hidden and not show empty titles.
        ExplainResult partial{.explanation = u"A gre"_s, .isPartial = true};
        const QStringList all{u"explanationBlock"_s, u"keyPointsBlock"_s, u"analysisBlock"_s,
                              u"contextBlock"_s};
        QTest::newRow("streaming") << ExplainCardValues{partial, true} << true << false << false
                                   << QStringList{u"explanationBlock"_s};
        QTest::newRow("finished") << ExplainCardValues{full, false} << false << true << false
                                  << all;
        // A failure without a message or any text: the error box alone, with its general message,
        // and no content block.
        QTest::newRow("failed") << ExplainCardValues{ExplainResult{.errorCode = -1}, false} << false
                                << true << true << QStringList{};
        // A "2" engine after a run: only the header.
        QTest::newRow("no result") << ExplainCardValues{std::nullopt, false} << false << false
                                   << false << QStringList{};
    }
    void explainCardRules()
    {
        QFETCH(ExplainCardValues, values);
        QFETCH(bool, dots);
        QFETCH(bool, statusAndArrow);
        QFETCH(bool, failed);
        QFETCH(QStringList, blocks);
        PolishPageFixture p;
        ExplainResultCard card(p.engine(u"a"_s), *p.manager, &p.speech, PolishCardHooks{});
        card.apply(values);
        QCOMPARE(testsupport::shown(testsupport::child<LoadingDotsWidget>(card, u"engineDots"_s),
                                    card),
                 dots);
        QCOMPARE(testsupport::shown(testsupport::child<QWidget>(card, u"statusIcon"_s), card),
                 statusAndArrow);
        QCOMPARE(testsupport::shown(testsupport::child<QWidget>(card, u"expandArrow"_s), card),
                 statusAndArrow);
        // The failed state is exposed as a property as well, and other tests wait on it.
        QCOMPARE(card.property("failed").toBool(), failed);
        QCOMPARE(testsupport::shown(testsupport::child<QWidget>(card, u"errorBox"_s), card),
                 failed);
        // The failed row gives no message of its own, so the card's fallback text is expected.
        if (failed)
            QCOMPARE(testsupport::child<QLabel>(card, u"errorText"_s)->text(),
                     localizedText(u"parse_failed"_s));
        QStringList shownBlocks;
        // Shown blocks are collected in this fixed order, so it must match the order of the lists
        // in the data rows for the comparison to hold.
        for (const QString &name :
             {u"explanationBlock"_s, u"keyPointsBlock"_s, u"analysisBlock"_s, u"contextBlock"_s}) {
            if (testsupport::shown(testsupport::child<QWidget>(card, name), card))
                shownBlocks.append(name);
        }
        QCOMPARE(shownBlocks, blocks);
        // Four blocks occur in the finished row alone. There the text formatting is checked too:
        // the single key point "informal" becomes "• informal".
        if (blocks.size() == 4) {
            QCOMPARE(testsupport::child<QLabel>(card, u"keyPointsText"_s)->text(), u"• informal"_s);
            QCOMPARE(testsupport::child<QLabel>(card, u"phoneticText"_s)->text(), u"/həˈləʊ/"_s);
        }
    }

    // Both kinds of card fold and fade their body over the fold's time when the arrow is pressed;
    // the polish card's arrow turns with it.
    void cardsFoldAndFade_data()
    {
        // The two card types share the folding code path under test, and the angle checks apply to
        // the polish card alone.
        QTest::addColumn<bool>("explain");
        QTest::newRow("polish card") << false;
        QTest::newRow("explanation card") << true;
    }
    void cardsFoldAndFade()
    {
        QFETCH(bool, explain);
        PolishPageFixture p;
        // Stands in for the page's record of open cards. An engine without an entry counts as
        // expanded, so the first press of the arrow stores false.
        QMap<QString, bool> expanded;
        const PolishCardHooks hooks{
                [&expanded](const QString &id) { return expanded.value(id, true); },
                [&expanded](const QString &id) { expanded.insert(id, !expanded.value(id, true)); },
                [&expanded](const QString &id, bool open) {
                    expanded.insert(id, open);
                }};
        // Declared after the map and the fixture, so the window and the card it owns are destroyed
        // while what the hooks refer to still exists.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        PolishResultCard *polish = nullptr;
        ExplainResultCard *explanation = nullptr;
        if (explain) {
            explanation = new ExplainResultCard(p.engine(u"a"_s), *p.manager, &p.speech, hooks);
            layout->addWidget(explanation);
        } else {
            polish = new PolishResultCard(p.engine(u"a"_s), *p.manager, hooks);
            layout->addWidget(polish);
        }
        // The stretch takes the free height of the window, which leaves the card at its natural
        // height; otherwise the layout could spread it and the fold's height would mean nothing.
        layout->addStretch();
        window.resize(480, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A card shown re-reads the holder a frame later; the answer goes in after that.
        QTest::qWait(3 * PolishResultCard::kFrameMs);
        if (explain) {
            explanation->apply(ExplainCardValues{
                    ExplainResult::fromJson(*json::parse(explanationJson())).value(), false});
        } else {
            polish->apply(PolishCardValues{polishText(u"A first line.\nA second line."_s), false,
                                           true, QString()});
        }
        // One branch is cast so that the two pointer types have QWidget as their common type.
        QWidget *card = explain ? static_cast<QWidget *>(explanation) : polish;
        auto *fold = card->findChild<FoldBox *>();
        QVERIFY(fold);
        // Posted layout requests, level by level, without letting time pass.
        const auto settle = [] {
            // Handling one layout request may post another for the widget above it, so a single
            // pass is not enough for nested layouts. Twelve passes bound the work.
            for (int level = 0; level < 12; ++level)
                QCoreApplication::sendPostedEvents();
        };
        settle();
        // The natural height of the content at the present width is the yardstick for the half-way
        // check.
        const int full = fold->content()->heightForWidth(fold->width());
        // Guards against an empty body, with which the half-way and end checks would pass without
        // showing anything.
        QVERIFY(full > 20);
        QCOMPARE(fold->height(), full);
        // The polish card's arrow is drawn turned; the explanation card's swaps its icon.
        const auto arrowAngle = [card] {
            // Answers -1 for a card without a turning arrow, an angle none of the checks expects.
            const auto *arrow = card->findChild<RotatingIcon *>();
            return arrow ? arrow->angle() : -1.0;
        };
        if (polish)
            QCOMPARE(arrowAngle(), 90.0);

        QTest::mouseClick(testsupport::child<QToolButton>(*card, u"expandArrow"_s), Qt::LeftButton);
        QVERIFY(fold->isFolding());
        FoldAnimation &animation = fold->animation();
        // The duration is compared through the same scaling the program uses, so the check holds
        // when the intervals are shortened.
        QCOMPARE(animation.duration(), int(intervals::scaled(FoldAnimation::kDuration).count()));
        // This curve is symmetric: at half of the time its value is 0.5. The expected height,
        // opacity and angle below follow from that, so another curve needs other numbers.
        QCOMPARE(animation.easingCurve().type(), QEasingCurve::InOutQuad);
        // Pausing and setting the time by hand gives the exact middle, however slow the machine
        // is.
        animation.pause();
        animation.setCurrentTime(animation.duration() / 2);
        settle();
        // The height is a whole number of pixels: with a full height of 61, half is 30.5, while
        // full / 2 gives 30. One pixel of tolerance absorbs that.
        QVERIFY2(qAbs(fold->height() - full / 2) <= 1,
                 qPrintable(u"%1 of %2"_s.arg(fold->height()).arg(full)));
        const auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(fold->graphicsEffect());
        QVERIFY(opacity && qAbs(opacity->opacity() - 0.5) < 0.01);
        // Half-way between 90 degrees when open and 180 when folded: 90 + 90 / 2 = 135.
        if (polish)
            QCOMPARE(arrowAngle(), 135.0);
        animation.resume();
        QTRY_VERIFY(!fold->isFolding());
        // The height follows through the layout after the animation has ended, so it is waited
        // for.
        QTRY_COMPARE(fold->height(), 0);
        // At height 0 the body is hidden as well, not just squeezed.
        QVERIFY(!testsupport::shown(testsupport::child<QWidget>(*card, u"cardBody"_s), window));
        if (polish)
            QCOMPARE(arrowAngle(), 180.0);
    }

    // Display modes: "2" waits folded and polishes on its first unfolding; "3" never runs.
    void displayModesAfterARun()
    {
        PolishPageFixture p;
        // The display modes are stored before the page is created, because a page takes its
        // starting expansion from them.
        p.manager->updateLocalPolishEngineCollapsedState(p.engine(u"b"_s), u"2"_s);
        p.manager->updateLocalPolishEngineCollapsedState(p.engine(u"c"_s), u"3"_s);
        auto page = p.page();
        page->resize(560, 900);
        page->show();
        p.f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({u"Fine."_s}));
        typeInput(*page, u"some long text"_s);
        pressAction(*page);
        QTRY_VERIFY(p.allCompleted({u"a"_s}));
        // Three engines are listed, yet just the one in the normal mode sent a request.
        QCOMPARE(p.f.service.hits(u"/chat"_s), 1);
        QCOMPARE(page->expandedStates().value(u"a"_s), true);
        QCOMPARE(page->expandedStates().value(u"b"_s), false);
        QCOMPARE(page->expandedStates().value(u"c"_s), false);
        QVERIFY(!testsupport::shown(
                testsupport::child<QWidget>(*page->polishCard(u"b"_s), u"cardBody"_s), *page));

        // Unfolding the empty "2" card polishes with it alone.
        page->polishCard(u"b"_s)->pressArrow();
        // The card is open at once, before its answer has come.
        QVERIFY(page->expandedStates().value(u"b"_s));
        QTRY_VERIFY(p.allCompleted({u"b"_s}));
        // One more than before: engine b alone, with a not asked a second time.
        QCOMPARE(p.f.service.hits(u"/chat"_s), 2);
        QTRY_COMPARE(testsupport::child<QLabel>(*page->polishCard(u"b"_s), u"answerText"_s)->text(),
                     u"Fine."_s);
        QCOMPARE(page->expandedStates().value(u"a"_s), true);
        // Folding and unfolding it again with a result does not.
        page->polishCard(u"b"_s)->pressArrow();
        page->polishCard(u"b"_s)->pressArrow();
        // The "3" card unfolds empty and starts nothing.
        page->polishCard(u"c"_s)->pressArrow();
        QVERIFY(page->expandedStates().value(u"c"_s));
        // Nothing signals a request that was not sent, so a short wait gives an unwanted one time
        // to arrive before the count is read.
        QTest::qWait(50);
        // This single count covers both cases above: the refolded card b, which already has a
        // result, and card c, which unfolded empty.
        QCOMPARE(p.f.service.hits(u"/chat"_s), 2);
        QCOMPARE(page->polishCard(u"c"_s)->shownBody(), PolishResultCard::Body::empty);

        // A new page starts with the expansion of the display modes.
        page.reset();
        auto again = p.page();
        QCOMPARE(again->expandedStates().value(u"a"_s), true);
        QCOMPARE(again->expandedStates().value(u"b"_s), false);
        // The results live in the holder and not in the page, so the new page's folded card has
        // the answer again without another request.
        QCOMPARE(again->polishCard(u"b"_s)->values().answer(), u"Fine."_s);
    }

    // The menu: "2" and "3" fold the card, "1" only moves the check mark; nothing starts.
    void chooseDisplayMode_data()
    {
        // Choosing a mode can fold a card but does not unfold one: a collapsed card given "1"
        // stays collapsed.
        QTest::addColumn<bool>("expandedBefore");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("expandedAfter");
        QTest::newRow("2 on an expanded card") << true << u"2"_s << false;
        QTest::newRow("3 on an expanded card") << true << u"3"_s << false;
        QTest::newRow("2 on a collapsed card") << false << u"2"_s << false;
        QTest::newRow("1 on a collapsed card") << false << u"1"_s << false;
        QTest::newRow("1 on an expanded card") << true << u"1"_s << true;
    }
    void chooseDisplayMode()
    {
        QFETCH(bool, expandedBefore);
        QFETCH(QString, mode);
        QFETCH(bool, expandedAfter);
        PolishPageFixture p;
        auto page = p.page();
        // Sets the starting state directly on the page, so the row does not depend on the stored
        // display mode.
        page->setExpanded(u"a"_s, expandedBefore);
        PolishResultCard *card = page->polishCard(u"a"_s);
        QAction *item = nullptr;
        // The items are matched by their data, as their texts are translated.
        for (QAction *action : card->modeMenu()->actions()) {
            if (action->data().toString() == mode)
                item = action;
        }
        QVERIFY(item);
        item->trigger();
        QCOMPARE(p.manager->collapsedStates().value(u"a"_s), mode);
        QCOMPARE(page->expandedStates().value(u"a"_s), expandedAfter);
        // The check marks are brought up to date when the menu is about to show. Sending that
        // signal by hand tests this without opening a popup.
        Q_EMIT card->modeMenu()->aboutToShow();
        for (QAction *action : card->modeMenu()->actions()) {
            if (!action->isSeparator())
                QCOMPARE(action->isChecked(), action == item);
        }
        QCOMPARE(card->modeMenu()->actions().size(), 4); // three items and a divider
        // A short grace period, so a request started by the menu would be counted.
        QTest::qWait(30);
        QCOMPARE(p.f.service.hits(u"/chat"_s), 0);
    }

    // A chunk repaints its own card only.
    void streamingRepaintsOneCard()
    {
        PolishPageFixture p;
        // With its own path engine b can finish while engine a is still streaming from "/chat".
        p.moveEngine(u"b"_s, u"quick"_s);
        auto page = p.page();
        page->resize(560, 800);
        page->show();
        // Four spaced chunks keep engine a busy long enough for the render counts to be taken in
        // between.
        p.f.service.script(u"/chat"_s,
                           PolishWorkspaceFixture::chatStream(
                                   {u"One "_s, u"two "_s, u"three "_s, u"four."_s}, 60));
        p.f.service.script(u"/quick"_s, PolishWorkspaceFixture::chatStream({u"Quick."_s}, 0));
        typeInput(*page, u"some long text"_s);
        pressAction(*page);
        QTRY_VERIFY(p.allCompleted({u"b"_s}));
        QTRY_COMPARE(page->polishCard(u"b"_s)->values().answer(), u"Quick."_s);
        // Card b has to be entirely settled before its count is read: the answer, then the done
        // mark, then two more frames for a repaint that is still due.
        QTRY_VERIFY(page->polishCard(u"b"_s)->values().isDone);
        QTest::qWait(2 * PolishResultCard::kFrameMs);
        // If engine a had finished already, the comparison below would show nothing, so the test
        // fails here instead.
        QVERIFY(!p.allCompleted({u"a"_s}));
        // Both counts are taken between b's last repaint and a's end. Card a's has to grow after
        // that and card b's must not.
        const int quiet = page->polishCard(u"b"_s)->renderCount();
        const int before = page->polishCard(u"a"_s)->renderCount();
        QTRY_VERIFY(p.allCompleted({u"a"_s}));
        QTRY_COMPARE(testsupport::child<QLabel>(*page->polishCard(u"a"_s), u"answerText"_s)->text(),
                     u"One two three four."_s);
        QVERIFY(page->polishCard(u"a"_s)->renderCount() > before);
        QCOMPARE(page->polishCard(u"b"_s)->renderCount(), quiet);
    }

    // Retrying a failed engine leaves the other card alone.
    void retryFailedEngine()
    {
        PolishPageFixture p;
        p.moveEngine(u"b"_s, u"denied"_s);
        auto page = p.page();
        page->show();
        p.f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({u"Fine."_s}, 0));
        // Engine b alone gets status 401, so one card succeeds and the other fails in the same
        // run.
        p.f.service.script(u"/denied"_s, Reply::text("no", 401, "text/plain"));
        typeInput(*page, u"some long text"_s);
        pressAction(*page);
        QTRY_VERIFY(p.allCompleted({u"a"_s, u"b"_s}));
        PolishResultCard *failed = page->polishCard(u"b"_s);
        QTRY_VERIFY(failed->values().failed());
        QVERIFY(testsupport::shown(testsupport::child<QWidget>(*failed, u"retryButton"_s), *page));
        // The card shows the engine's message if there is one and the general text otherwise; the
        // expected value is put together by the same rule.
        QCOMPARE(testsupport::child<QLabel>(*failed, u"errorText"_s)->text(),
                 failed->values().result->errorMsg.value_or(localizedText(u"polish_error"_s)));
        QVERIFY(testsupport::shown(testsupport::child<QLabel>(*failed, u"errorText"_s), *page));
        // Card a is folded by hand so that a retry of b that reset the expansions would be
        // noticed.
        page->setExpanded(u"a"_s, false);
        // A retry belongs to the run that failed. The counter is remembered here to show that no
        // new run is started.
        const int run = p.manager->runCounter();

        // Scripting the path again replaces its earlier answer, so the same address succeeds now.
        p.f.service.script(u"/denied"_s, PolishWorkspaceFixture::chatStream({u"Now fine."_s}, 0));
        QTest::mouseClick(testsupport::child<QToolButton>(*failed, u"retryButton"_s),
                          Qt::LeftButton);
        QTRY_COMPARE(failed->values().answer(), u"Now fine."_s);
        QVERIFY(!failed->values().failed());
        QCOMPARE(p.manager->runCounter(), run);
        QCOMPARE(page->polishCard(u"a"_s)->values().answer(), u"Fine."_s);
        QCOMPARE(page->expandedStates().value(u"a"_s), false);
        // Still the one request of the first run: engine a was not asked again.
        QCOMPARE(p.f.service.hits(u"/chat"_s), 1);
    }

    // Ctrl+Enter in the input submits, as the action button does, in both modes; a plain or
    // shifted Enter stays a line break. The input's hint says so.
    void controlEnterSubmits_data()
    {
        // Keys and modifiers travel as plain integers and are turned back into Qt's types at the
        // key click.
        QTest::addColumn<bool>("explain");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("submits");
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("polish, Ctrl+Return") << false << int(Qt::Key_Return) << ctrl << true;
        QTest::newRow("explain, Ctrl+Return") << true << int(Qt::Key_Return) << ctrl << true;
        // The keypad's Enter carries the keypad modifier besides Ctrl, so comparing the modifiers
        // with Ctrl alone would miss it.
        QTest::newRow("keypad Ctrl+Enter") << false << int(Qt::Key_Enter)
                                           << int(Qt::ControlModifier | Qt::KeypadModifier) << true;
        QTest::newRow("Return") << false << int(Qt::Key_Return) << 0 << false;
        QTest::newRow("Shift+Return")
                << true << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
    }
    void controlEnterSubmits()
    {
        QFETCH(bool, explain);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, submits);
        PolishPageFixture p;
        if (explain)
            p.manager->setMainMode(MainMode::Explain);
        auto page = p.page();
        auto *input = testsupport::child<QPlainTextEdit>(*page, u"polishInput"_s);
        p.f.service.script(
                u"/chat"_s,
                PolishWorkspaceFixture::chatStream({explain ? explanationJson() : u"Fine."_s}));
        input->setFocus();
        // The first press meets an empty field, which tells a submit from a line break by the
        // toast. A line break it leaves behind is gone with typeInput, which replaces the text.
        QTest::keyClick(input, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // An empty input: submitting asks for a text.
        QCOMPARE(p.f.notifier.toasts.size(), submits ? 1 : 0);
        typeInput(*page, u"hello"_s);
        // The cursor stands at the start after setPlainText; without this the line break would
        // land before "hello".
        input->moveCursor(QTextCursor::End);
        QTest::keyClick(input, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // An engine without an entry reads as false, so this also covers the keys that submit
        // nothing.
        QCOMPARE(p.manager->loadingStates().value(u"a"_s), submits);
        // Shift+Return puts in a line separator, not a new paragraph, but toPlainText gives both
        // as "\n", so the two rows expect the same text.
        QCOMPARE(inputText(*page), submits ? u"hello"_s : u"hello\n"_s);
        if (submits)
            QTRY_VERIFY(p.allCompleted({u"a"_s, u"b"_s, u"c"_s}));
    }

    // The input's hint names what the mode does; the submit key stays in sight below the field
    // while it holds text, which hides the hint, and when the mode or the language changes.
    void inputHintsFollowTheMode_data()
    {
        // The expected texts are written out and not looked up, so a wrong or missing translation
        // shows too.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("explain");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("submit");
        QTest::newRow("polish") << u"zh_CN"_s << false << u"输入要润色的文本"_s
                                << u"Ctrl+Enter 提交"_s;
        QTest::newRow("explain") << u"zh_CN"_s << true << u"输入要解析的文本"_s
                                 << u"Ctrl+Enter 提交"_s;
        QTest::newRow("polish, en")
                << u"en_US"_s << false << u"Enter text to polish"_s << u"Ctrl+Enter to submit"_s;
        QTest::newRow("explain, en")
                << u"en_US"_s << true << u"Enter text to explain"_s << u"Ctrl+Enter to submit"_s;
    }
    void inputHintsFollowTheMode()
    {
        QFETCH(QString, locale);
        QFETCH(bool, explain);
        QFETCH(QString, hint);
        QFETCH(QString, submit);
        // Switched before the page is built, so its first texts are already in the row's language.
        testsupport::setLocale(locale);
        PolishPageFixture p;
        p.manager->setMainMode(explain ? MainMode::Explain : MainMode::Polish);
        auto page = p.page();
        page->resize(420, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *input = testsupport::child<QPlainTextEdit>(*page, u"polishInput"_s);
        QCOMPARE(input->placeholderText(), hint);
        // Text in the field hides the placeholder, which is why the submit key needs a label of
        // its own.
        typeInput(*page, u"The meeting have been moved to Friday."_s);
        auto *submitHint = testsupport::child<QLabel>(*page, u"submitHint"_s);
        QVERIFY(testsupport::shown(submitHint, *page));
        QCOMPARE(submitHint->text(), submit);
        // Whole, inside the input's box.
        const QWidget *box = testsupport::child(*page, u"inputBox"_s);
        // The label's rectangle is carried over into the box's coordinates, so a label pushed out
        // by a narrow layout is caught.
        QVERIFY(box->rect().contains(QRect(submitHint->mapTo(box, QPoint()), submitHint->size())));
        // The text's own width has to fit the label, otherwise it would be cut off even with the
        // label in the right place.
        QVERIFY(QFontMetrics(submitHint->font()).horizontalAdvance(submit)
                <= submitHint->contentsRect().width());
        // The picture waits for the counter's new number (layouts settle level by level).
        auto *counter = testsupport::child<QLabel>(*page, u"counterText"_s);
        // Polish mode has no counter on show, so there the wait passes at once.
        QTRY_VERIFY(!explain || counter->width() >= counter->sizeHint().width());
        // An empty result means that no picture was saved.
        QVERIFY(!testsupport::saveScreenshot(
                         *page, explain ? u"polish-explain-typed"_s : u"polish-typed"_s)
                         .isEmpty());

        // The mode goes to the other one and back on the open page, so the hint has to follow both
        // changes and not merely be right at the start.
        p.manager->setMainMode(explain ? MainMode::Polish : MainMode::Explain);
        const QString otherMode = input->placeholderText();
        QVERIFY2(otherMode != hint && !otherMode.isEmpty(), qPrintable(otherMode));
        p.manager->setMainMode(explain ? MainMode::Explain : MainMode::Polish);
        QCOMPARE(input->placeholderText(), hint);
        // Switches to whichever language the row did not start with; hint and submit text both
        // have to change and not keep their first translation.
        testsupport::setLocale(locale == u"zh_CN"_s ? u"en_US"_s : u"zh_CN"_s);
        QVERIFY(input->placeholderText() != hint);
        QVERIFY(submitHint->text() != submit);
        testsupport::setLocale(locale);
        QCOMPARE(input->placeholderText(), hint);
    }

    // The style chips are pills: the chosen one's blue stops short of its corners.
    void styleChipsArePills()
    {
        PolishPageFixture p;
        auto page = p.page();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        const QList<QPushButton *> chips = page->findChildren<QPushButton *>(u"styleChip"_s);
        QVERIFY(!chips.isEmpty());
        // The first chip is the style a fresh page starts with, hence the check that it is the
        // current one.
        QPushButton *chosen = chips.first();
        QVERIFY(chosen->property("current").toBool());
        // As it shows on the page (a grab of the chip alone fills its corners).
        const QImage shot =
                page->grab(QRect(chosen->mapTo(page.get(), QPoint()), chosen->size())).toImage();
        // Half-way along the top edge, one pixel in: above the text and clear of the rounded ends,
        // so the plain fill is sampled.
        const QColor fill = shot.pixelColor(shot.width() / 2, 1);
        QCOMPARE(fill, theme::color(theme::colors::primary));
        // Two opposite corners, one pixel in. A square chip would show the fill there; a rounded
        // one shows the page behind it.
        for (const QPoint corner : {QPoint(1, 1), QPoint(shot.width() - 2, shot.height() - 2)})
            QVERIFY(shot.pixelColor(corner) != fill);
    }

    // A style chip or mode button with the keyboard's focus shows it by its own edge alone: inside
    // that edge it looks as it does without the focus, with no box of the style's, which the
    // rounding would leave square.
    void focusedChipsDrawNoBoxInside()
    {
        PolishPageFixture p;
        auto page = p.page();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // Neither button is the current choice of its group on a fresh page, so these are chips in
        // their plain look.
        for (QPushButton *button :
             {modeButton(*page, u"explain"_s), styleChip(*page, u"concise_expression"_s)}) {
            // Cuts the middle out of a picture of the button taken from the page, leaving out the
            // edge that is meant to change with the focus.
            const auto inside = [&page, button] {
                const QImage shot =
                        page->grab(QRect(button->mapTo(page.get(), QPoint()), button->size()))
                                .toImage();
                // Within the 2 px edge and between the rounded ends.
                const int inset = qCeil(3 * shot.devicePixelRatio());
                // The picture is measured in device pixels and the button in logical ones, hence
                // the ratio. A button 32 px high at ratio 1 loses 16 px at either end and, with
                // the inset of 3, keeps 26 rows.
                const int end = qCeil(button->height() / 2.0 * shot.devicePixelRatio());
                return shot.copy(end, inset, shot.width() - 2 * end, shot.height() - 2 * inset);
            };
            // Reached with Tab, as the keyboard's focus is shown only then.
            testsupport::child(*page, u"polishInput"_s)->setFocus();
            // Wait until some widget has the focus, since the key clicks below are sent to
            // whichever one has it.
            QTRY_VERIFY(QApplication::focusWidget());
            // Starts from the input again for each button. The bound of 40 ends the loop if the
            // button cannot be reached, and the next check then fails.
            for (int tabs = 0; tabs < 40 && QApplication::focusWidget() != button; ++tabs)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), button);
            const QImage focused = inside();
            // Another Tab takes the focus away, and the same area is compared with the picture
            // taken before.
            QTest::keyClick(button, Qt::Key_Tab);
            QVERIFY(!button->hasFocus());
            QVERIFY2(inside() == focused, qPrintable(button->text()));
        }
    }

    // The stops that Tab and Shift+Tab reach from the input, up to the result cards, show that
    // they have the focus: each looks otherwise while it has it than once the focus moved on.
    void focusStopsShowTheFocus_data()
    {
        // The counts depend on the page's tab order: three styles and the action going forwards,
        // and going backwards the three tool buttons and the two mode buttons. A new control
        // between them changes these numbers.
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<int>("stops");
        QTest::newRow("Tab: three styles, the action") << false << 4;
        QTest::newRow("Shift+Tab: the top bar, both modes") << true << 5;
    }
    void focusStopsShowTheFocus()
    {
        QFETCH(bool, backwards);
        QFETCH(int, stops);
        PolishPageFixture p;
        auto page = p.page();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *input = testsupport::child<QPlainTextEdit>(*page, u"polishInput"_s);
        // Given the focus as Tab would give it, so that the page treats it as the keyboard's.
        input->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(input->hasFocus());
        const auto step = [backwards] {
            // Shift+Tab reaches a widget as the Backtab key with Shift held, so that is what gets
            // sent.
            if (backwards)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        };
        for (int i = 0; i < stops; ++i) {
            step();
            QWidget *stop = QApplication::focusWidget();
            // A null stop or the input again would mean that the focus chain is shorter than the
            // row says.
            QVERIFY(stop && stop != input);
            const QImage focused = stop->grab().toImage();
            // One picture per direction is enough, taken at the first stop.
            if (i == 0) {
                // At the narrowest window the page has.
                QVERIFY(!testsupport::saveScreenshot(*page,
                                                     backwards ? u"polish-focus-top-bar"_s
                                                               : u"polish-focus-style"_s,
                                                     QSize(420, 600))
                                 .isEmpty());
            }
            step();
            // The stop's picture with the focus is compared with one taken now that the focus has
            // moved on. The message names the class and the object, as several stops share a
            // class.
            QVERIFY2(testsupport::visiblyChanged(focused, stop->grab().toImage()),
                     qPrintable(QString::fromLatin1(stop->metaObject()->className()) + u' '
                                + stop->objectName()));
            // Back to the stop's successor, so the next round takes the next stop.
            QApplication::focusWidget()->setFocus(Qt::TabFocusReason);
            // One step in the opposite direction, to undo the step made for the comparison.
            if (backwards)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            // The loop relies on this: with the focus on the stop again, the next round's step
            // takes the following one and leaves none out.
            QCOMPARE(QApplication::focusWidget(), stop);
        }
    }

    // The field and the holder hold one text, whatever order the holder notifies in.
    void fieldAndHolderHoldOneText()
    {
        PolishPageFixture p;
        auto page = p.page();
        auto *input = testsupport::child<QPlainTextEdit>(*page, u"polishInput"_s);
        // The text comes in through the holder and the field follows without the user typing.
        p.manager->handlePolish(u"hello there"_s);
        QCOMPARE(input->toPlainText(), u"hello there"_s);
        input->moveCursor(QTextCursor::End);
        // Now the other way round: typed characters reach the holder at once, without a submit.
        QTest::keyClicks(input, u" world"_s);
        QCOMPARE(p.manager->inputText(), u"hello there world"_s);
        // The same text as handed over before. The field has been edited since, so it has to be
        // replaced although the holder was given this very text once already.
        p.manager->handlePolish(u"hello there"_s);
        QCOMPARE(input->toPlainText(), u"hello there"_s);

        input->moveCursor(QTextCursor::End);
        QTest::keyClicks(input, u" again"_s);
        // The typed text survives the page, because the next page fills its field from the holder.
        page.reset();
        auto again = p.page();
        QCOMPARE(inputText(*again), u"hello there again"_s);
    }

    // A handed-over text with characters the document shows otherwise stays in the field while
    // an answer streams in: the cursor, the selection and the undo history stay, and what is
    // typed reaches the holder with those characters kept.
    void handedTextSurvivesAStreamedAnswer_data()
    {
        // The document turns these characters into spaces or line breaks in its plain text. The
        // field therefore never reads back as the handed text, and a plain comparison of the two
        // would call for a refill at each change.
        QTest::addColumn<QString>("handed");
        QTest::newRow("no-break space") << u"web\u00A0page text"_s;
        QTest::newRow("carriage returns") << u"web\r\npage\rtext"_s;
        QTest::newRow("line and paragraph separators") << u"web\u2028page\u2029text"_s;
    }
    void handedTextSurvivesAStreamedAnswer()
    {
        QFETCH(QString, handed);
        // A single engine, so its completion marks the end of the streaming.
        PolishPageFixture p({u"a"_s});
        auto page = p.page();
        page->show();
        auto *input = testsupport::child<QPlainTextEdit>(*page, u"polishInput"_s);
        // The spaced chunks give the checks time to select and type between two parts of the
        // answer.
        p.f.service.script(u"/chat"_s,
                           PolishWorkspaceFixture::chatStream(
                                   {u"One "_s, u"two "_s, u"three "_s, u"four."_s}, 40));
        p.manager->handlePolish(handed);
        // The holder keeps the original characters, not the document's reading of them.
        QCOMPARE(p.manager->inputText(), handed);
        // The answer streams in while the user selects and types.
        checkFieldKeepsHandedText(
                input, handed, [&] { return p.manager->inputText(); },
                [&](int step) {
                    // Called between the checker's own steps: the first time it waits until half
                    // of the answer is in, after that until the engine has finished. A failed wait
                    // leaves just this lambda, not the test.
                    if (step == 0)
                        QTRY_VERIFY(page->polishCard(u"a"_s)->values().answer().startsWith(
                                u"One two"_s));
                    else
                        QTRY_VERIFY(p.allCompleted({u"a"_s}));
                });
    }

    // A kept card follows its engine's record: a new model, key or address shows on the card and
    // goes with its next single-engine request.
    void keptCardsFollowTheirEngine_data()
    {
        QTest::addColumn<bool>("explain");
        QTest::newRow("polish card") << false;
        QTest::newRow("explanation card") << true;
    }
    void keptCardsFollowTheirEngine()
    {
        QFETCH(bool, explain);
        PolishPageFixture p;
        p.manager->setMainMode(explain ? MainMode::Explain : MainMode::Polish);
        auto page = p.page();
        // The pointer is kept over the change of the record below, so the checks show that this
        // card is updated and not replaced by a new one.
        QWidget *card = explain ? static_cast<QWidget *>(page->explainCard(u"a"_s))
                                : static_cast<QWidget *>(page->polishCard(u"a"_s));
        QVERIFY(card);
        QCOMPARE(testsupport::child<QLabel>(*card, u"modelLine"_s)->text(), u"Model a"_s);

        // The id stays a, which is how the changed record finds its existing card.
        Json edited = p.f.engineJson(u"a"_s);
        edited["name"] = "Engine a2";
        edited["model"] = Json{{"id", "m-a"}, {"modelCode", "code-2"}, {"modelName", "Model a2"}};
        edited["apiKey"] = "sk-new";
        edited["baseUrl"] = QString(p.f.service.baseUrl().toString() + u"chat2"_s).toStdString();
        // The other two engines are listed again unchanged, since the new list replaces the old
        // one.
        p.f.listEngines(Json::array({edited, p.f.engineJson(u"b"_s), p.f.engineJson(u"c"_s)}));
        QTRY_COMPARE(testsupport::child<QLabel>(*card, u"modelLine"_s)->text(), u"Model a2"_s);
        QCOMPARE(testsupport::child<QLabel>(*card, u"engineName"_s)->text(), u"Engine a2"_s);
        if (explain)
            return; // explanation cards start nothing themselves

        // Nothing has been submitted yet, so the retry needs a text in the holder to send.
        p.manager->setInputText(u"some long text"_s);
        page->polishCard(u"a"_s)->retry();
        // The request arrives at the new address, which shows that the card did not keep its old
        // copy of the record.
        QTRY_COMPARE(p.f.service.hits(u"/chat2"_s), 1);
        const auto request = p.f.service.lastRequest(u"/chat2"_s);
        QCOMPARE(request->headers.value("authorization"), QByteArray("Bearer sk-new"));
        // The model's code goes to the engine, while the card shows the model's name, "Model a2".
        QCOMPARE(json::string(json::parse(QString::fromUtf8(request->body)).value(), "model")
                         .value_or(QString()),
                 u"code-2"_s);
    }

    // A page that is open while the interface language changes shows the new language, its
    // cards too.
    void pageFollowsTheInterfaceLanguage()
    {
        PolishPageFixture p;
        auto page = p.page();
        // The page already exists, so the checks cover the renewal of its texts and not their
        // first setting.
        testsupport::setLocale(u"en_US"_s);
        // Written out in English once, to pin the language itself. The lookups used elsewhere read
        // the current locale, so they have to come after the switch.
        QCOMPARE(modeButton(*page, u"polish"_s)->text(), u"Sentence Polish"_s);
        QCOMPARE(styleChip(*page, u"concise_expression"_s)->text(),
                 localizedText(u"concise_expression"_s));
        QCOMPARE(page->polishCard(u"a"_s)->modeMenu()->actions().value(0)->text(),
                 localizedText(u"normal_mode_translate_every_time"_s));
        p.manager->setMainMode(MainMode::Explain);
        testsupport::setLocale(u"zh_CN"_s);
        QCOMPARE(modeButton(*page, u"polish"_s)->text(), localizedText(u"sentence_polish"_s));
        auto *card = page->explainCard(u"a"_s);
        // The card needs content before the switch, so that its block titles and copy chip are in
        // use when the language changes.
        card->apply(ExplainCardValues{
                ExplainResult::fromJson(*json::parse(explanationJson())).value(), false});
        testsupport::setLocale(u"en_US"_s);
        QCOMPARE(testsupport::child<QLabel>(*card, u"blockTitle"_s)->text(),
                 localizedText(u"explain"_s));
        QCOMPARE(testsupport::child<QToolButton>(*card, u"copyChip"_s)->text(),
                 localizedText(u"copy"_s));
        testsupport::setLocale(u"zh_CN"_s);
    }

    // Three cases: something to copy, nothing to copy, which stays silent, and a host without a
    // clipboard, which reports the failure.
    void copy_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("clipboard");
        QTest::addColumn<QString>("toast"); // a key; empty: none
        QTest::addColumn<QString>("copied");
        QTest::newRow("an answer") << u"Fine."_s << true << u"copied_to_clipboard"_s << u"Fine."_s;
        QTest::newRow("no answer") << QString() << true << QString() << QString();
        QTest::newRow("no clipboard") << u"Fine."_s << false << u"copy_failed"_s << QString();
    }
    void copy()
    {
        QFETCH(QString, answer);
        QFETCH(bool, clipboard);
        QFETCH(QString, toast);
        QFETCH(QString, copied);
        PolishPageFixture p;
        PluginRegistry empty;
        // The same messenger with an empty registry, so that no clipboard plugin can be found.
        HostContext bare{nullptr, &p.messenger, &empty};
        if (!clipboard)
            host::setContext(&bare);
        PolishResultCard card(p.engine(u"a"_s), *p.manager, PolishCardHooks{});
        card.apply(PolishCardValues{polishText(answer), false, true, QString()});
        QTest::mouseClick(testsupport::child<QToolButton>(card, u"copyButton"_s), Qt::LeftButton);
        QCOMPARE(p.f.notifier.toasts,
                 toast.isEmpty() ? QStringList() : QStringList{localizedText(toast)});
        const QList<FakeClipboard::Entry> &entries = p.desktop.clipboard->entries();
        // No entry at all is read as an empty text, which serves both rows where nothing may be
        // copied.
        QCOMPARE(entries.isEmpty() ? QString() : entries.first().text.value_or(QString()), copied);

        // The explanation's copy chip behaves the same way.
        p.f.notifier.toasts.clear();
        // Cleared before this card acts, so the toast compared below is its own and not the polish
        // card's.
        ExplainResultCard explain(p.engine(u"a"_s), *p.manager, &p.speech, PolishCardHooks{});
        explain.apply(ExplainCardValues{ExplainResult{.explanation = answer}, false});
        explain.copyExplanation();
        QCOMPARE(p.f.notifier.toasts,
                 toast.isEmpty() ? QStringList() : QStringList{localizedText(toast)});
    }

    // One ideograph within the range is enough for Chinese, even among Latin letters; anything
    // else, kana included, gives English. The last two rows sit on either side of the range's end,
    // U+9FA5.
    void speechLanguage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::newRow("ideographs and Latin") << u"hello 世界"_s << u"zh-CN"_s;
        QTest::newRow("kana only") << u"こんにちは"_s << u"en-US"_s;
        QTest::newRow("Latin") << u"hello"_s << u"en-US"_s;
        QTest::newRow("last ideograph of the range") << u"\u9FA5"_s << u"zh-CN"_s;
        QTest::newRow("just past the range") << u"\u9FA6"_s << u"en-US"_s;
    }
    void speechLanguage()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        // A static function of the text alone, so it needs neither a card nor a fixture.
        QCOMPARE(ExplainResultCard::detectLanguage(text), language);
    }

    // The speaker speaks the trimmed input; nothing to say gives a toast.
    void speakInput()
    {
        PolishPageFixture p;
        ExplainResultCard card(p.engine(u"a"_s), *p.manager, &p.speech, PolishCardHooks{});
        card.apply(ExplainCardValues{
                ExplainResult{.explanation = u"x"_s, .phonetic = u"/nǐ hǎo/"_s}, false});
        // Spaces at both ends and mixed scripts: the spoken text has to lose the spaces, and the
        // ideographs decide the language.
        p.manager->setInputText(u"  你好 there "_s);
        QTest::mouseClick(testsupport::child<QToolButton>(card, u"speakButton"_s), Qt::LeftButton);
        // The language is set before the text is spoken; the other way round the words would start
        // in the old voice.
        QCOMPARE(p.speech.calls, (QStringList{u"language zh-CN"_s, u"speak 你好 there"_s}));
        p.manager->setInputText(u"   "_s);
        card.speakInput();
        QCOMPARE(p.f.notifier.toasts, QStringList{localizedText(u"no_text_to_speak"_s)});
        // Still the two calls from before: with blank input not even the language is set.
        QCOMPARE(p.speech.calls.size(), 2);
    }

    // A history page that spoke before an explanation did stops nothing when it goes: the
    // words are the explanation's now.
    void explanationSpeechOutlivesAHistoryPage()
    {
        PolishPageFixture p;
        // The favourites' database is a shared instance and starts empty here because init() opens
        // a fresh box.
        FavoriteProvider favorites(FavoriteDb::instance(), p.f.clock);
        OrdinaryFavorite favorite;
        favorite.engineId = u"a"_s;
        favorite.engineName = u"A"_s;
        favorite.originalText = u"apple"_s;
        favorite.sourceLanguage = u"英语"_s;
        favorite.targetLanguage = u"中文(简体)"_s;
        favorite.translatedText = u"苹果"_s;
        QCoro::waitFor(favorites.addFavorite(favorite));
        ExplainResultCard card(p.engine(u"a"_s), *p.manager, &p.speech, PolishCardHooks{});
        card.apply(ExplainCardValues{
                ExplainResult{.explanation = u"x"_s, .phonetic = u"/həˈləʊ/"_s}, false});
        p.manager->setInputText(u"hello"_s);
        {
            // The block bounds the page's life, so its destructor has run when the stops are
            // counted below. It gets the same speech fake as the explanation card.
            FavoritesPage page(favorites, p.f.clock, HistoryPageHooks{[] {}, &p.speech});
            page.resize(1200, 800);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            auto *rows = testsupport::child<QListWidget>(page, u"groupList"_s);
            // The list fills asynchronously, so the row is waited for before it is clicked.
            QTRY_COMPARE(rows->count(), 1);
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                              rows->visualItemRect(rows->item(0)).center());
            QWidget *original = testsupport::child(page, u"originalSection"_s);
            QVERIFY(original);
            // The chip is searched within the original's section, so that the favourite's source
            // text, "apple", is the one spoken.
            QTest::mouseClick(testsupport::child<QAbstractButton>(*original, u"speakChip"_s),
                              Qt::LeftButton);
            // The card speaks second and thereby takes over the speech from the page.
            QTest::mouseClick(testsupport::child<QToolButton>(card, u"speakButton"_s),
                              Qt::LeftButton);
            // The filter keeps the spoken texts and leaves out the entries for setting the
            // language; their order shows who spoke last.
            QCOMPARE(p.speech.calls.filter(u"speak "_s),
                     (QStringList{u"speak apple"_s, u"speak hello"_s}));
        }
        // The page has been destroyed by now. Had it stopped the speech on its way out, the
        // explanation would have been cut off.
        QCOMPARE(p.speech.stops, 0);
    }

    // The top bar's buttons and the empty engine list.
    // Tab goes along the tool bar as it reads, the close button last.
    void topBarTabOrder()
    {
        PolishPageFixture p;
        auto page = p.page();
        // The two mode buttons appear under the same object name, hence the repeated entry.
        QCOMPARE(testsupport::tabOrder(*testsupport::child(*page, u"topBar"_s)),
                 (QStringList{u"modeButton"_s, u"modeButton"_s, u"settingsButton"_s,
                              u"historyButton"_s, u"closeButton"_s}));
    }

    // In the 420 px window both mode buttons show their whole texts beside the tool buttons,
    // in either language.
    void modeSwitchFitsTheNarrowWindow_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    void modeSwitchFitsTheNarrowWindow()
    {
        QFETCH(QString, locale);
        testsupport::setLocale(locale);
        PolishPageFixture p;
        auto page = p.page();
        const QSize narrow(420, 600);
        // Taking the picture at this size also lays the page out at it, and the width checks below
        // rely on that.
        QVERIFY(!testsupport::saveScreenshot(*page, u"polish-narrow"_s, narrow).isEmpty());
        for (QPushButton *mode : page->findChildren<QPushButton *>(u"modeButton"_s)) {
            // Narrower than its hint, a button's style sheet elides its text.
            QVERIFY2(mode->width() >= mode->sizeHint().width(), qPrintable(mode->text()));
        }
        auto *close = testsupport::child<QWidget>(*page, u"closeButton"_s);
        // The close button is the last one in the bar, so its right edge shows whether the whole
        // bar fits: it may not lie beyond 420.
        QVERIFY(close->mapTo(page.get(), QPoint(close->width(), 0)).x() <= narrow.width());
    }

    void focusKeysLeaveTheInput()
    {
        PolishPageFixture p;
        auto page = p.page();
        page->resize(420, 600);
        page->show();
        // Waits for an active window, not merely an exposed one, because keyboard focus needs the
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        auto *input = testsupport::child<QPlainTextEdit>(*page, u"polishInput"_s);
        input->setPlainText(u"hello"_s);
        testsupport::checkFocusKeysLeave(*input);
    }

    void buttons()
    {
        PolishPageFixture p;
        auto page = p.page();
        QTest::mouseClick(testsupport::child<ActionButton>(*page, u"settingsButton"_s),
                          Qt::LeftButton);
        QTest::mouseClick(testsupport::child<ActionButton>(*page, u"historyButton"_s),
                          Qt::LeftButton);
        // The fake window is made visible first, so that the close button's hiding it can be seen.
        p.window->show();
        QTest::mouseClick(testsupport::child<ActionButton>(*page, u"closeButton"_s),
                          Qt::LeftButton);
        // The three clicks in order. Closing uses the second callback, which replaces the route,
        // and so has the "go " prefix.
        QCOMPARE(p.pushes,
                 (QStringList{u"/translate-settings"_s, u"/polish-history"_s, u"go /home"_s}));
        // The first arguments belong to the settings route, the first one pushed.
        QCOMPARE(p.pushArguments.first().toMap().value(u"settingType"_s), QVariant(1));
        QVERIFY(!p.window->visible);
        // With engines listed, the button for adding one stays hidden; noEngine covers the
        // opposite.
        QVERIFY(!testsupport::shown(testsupport::child<QWidget>(*page, u"addEngineButton"_s),
                                    *page));
    }

    void noEngine_data()
    {
        QTest::addColumn<bool>("explain");
        QTest::newRow("polish") << false;
        QTest::newRow("explain") << true;
    }
    void noEngine()
    {
        QFETCH(bool, explain);
        // The empty list has to be given explicitly, since the default argument lists three
        // engines.
        PolishPageFixture p(QStringList{});
        if (explain)
            p.manager->setMainMode(MainMode::Explain);
        auto page = p.page();
        QVERIFY(testsupport::shown(testsupport::child<QWidget>(*page, u"addEngineButton"_s),
                                   *page));
        QVERIFY(page->polishCards().isEmpty() && page->explainCards().isEmpty());
        QTest::mouseClick(testsupport::child<QPushButton>(*page, u"addEngineButton"_s),
                          Qt::LeftButton);
        // Leads to the same settings route with the same argument as the top bar's settings
        // button.
        QCOMPARE(p.pushes, QStringList{u"/translate-settings"_s});
        QCOMPARE(p.pushArguments.first().toMap().value(u"settingType"_s), QVariant(1));
    }

    // Going out of sight stops the requests; what arrived stays.
    void leavingThePageCancels()
    {
        PolishPageFixture p(QStringList{u"a"_s});
        auto page = p.page();
        // The visibility as the detector reports it inside the window.
        page->handleVisibilityChanged(1.0);
        Reply slow = PolishWorkspaceFixture::chatStream({u"early "_s, u"late"_s}, 0);
        // The second chunk is held back, so the page can leave while exactly "early " has arrived.
        slow.chunks[1].delayMs = 300;
        p.f.service.script(u"/chat"_s, slow);
        typeInput(*page, u"some long text"_s);
        pressAction(*page);
        QTRY_COMPARE(page->polishCard(u"a"_s)->values().answer(), u"early "_s);
        page->handleVisibilityChanged(0.5); // half or less: out of sight
        QVERIFY(!page->isActive());
        // The page passes the change on to the holder, which has then already cancelled its
        // requests: the loading states are empty without any waiting.
        QVERIFY(!p.manager->isPageActive());
        QVERIFY(p.manager->loadingStates().isEmpty());
        // Longer than the 300 ms of the second chunk, so "late" would be in the result by now if
        // the request had gone on.
        QTest::qWait(400);
        QCOMPARE(p.manager->polishResults().value(u"a"_s)->text, u"early "_s);
        page->handleVisibilityChanged(1.0);
        QTRY_COMPARE(page->polishCard(u"a"_s)->values().answer(), u"early "_s);
        // Coming back into sight does not start the request again; the card shows the kept part as
        // it is.
        QVERIFY(!page->polishCard(u"a"_s)->values().isLoading);
    }

    // While a history page is shown the close button takes the user back; the window stays.
    void historyClosePrevention_data()
    {
        QTest::addColumn<bool>("favorites");
        QTest::newRow("polish history") << false;
        QTest::newRow("favorites") << true;
    }
    void historyClosePrevention()
    {
        QFETCH(bool, favorites);
        // This test does without the polish fixture and sets its own window control, which it has
        // to take away again at the end.
        auto window = std::make_shared<FakeWindowControl>();
        WindowManagerSetting::setWindowControl(window);
        QTemporaryDir dir;
        ManualClock clock;
        PolishHistoryDatabase db(dir.filePath(u"p.db"_s), clock);
        PolishHistoryProvider history(db, clock);
        FavoriteProvider favoriteHolder(FavoriteDb::instance(), clock);
        int backs = 0;
        // Declared before the page, and told of its removal in the hook below, so it does not keep
        // pointing at a destroyed page.
        CurrentPageWindow shown;
        std::unique_ptr<QWidget> page;
        // Called from inside the close handling, and it destroys the very page that is asking.
        // Whatever runs after the hook may not touch that page any more.
        HistoryPageHooks hooks{[&] {
                                   ++backs;
                                   // The route below declares nothing; the route stack then
                                   // drops the page, and this hook with it.
                                   shown.setPage(nullptr);
                                   // Comes after the page has been withdrawn from the window, so
                                   // the window is never left with a dangling page.
                                   page.reset();
                               },
                               {}};
        if (favorites)
            page = std::make_unique<FavoritesPage>(favoriteHolder, clock, hooks);
        else
            page = std::make_unique<PolishHistoryPage>(history, hooks);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        shown.setPage(page.get());
        // Announcing the page brings up the window and turns on the refusal to close.
        QTRY_VERIFY(window->visible);
        QVERIFY(window->preventClose);

        // The first close is spent on going back: the hook runs once and the window stays.
        window->userClose();
        QCOMPARE(backs, 1);
        QVERIFY(window->visible); // refused although the page is already gone
        QVERIFY(!window->preventClose); // and the page below lets the next one through
        // With no page declared, the second close does what it says, and the hook is not called
        // again.
        window->userClose();
        QCOMPARE(backs, 1);
        QVERIFY(!window->visible);
        WindowManagerSetting::setWindowControl(nullptr);
    }

    // One text polished "concise", then explained: one history group with both, listed by the
    // polish history page.
    void polishThenExplainReachesTheHistory()
    {
        PolishPageFixture p(QStringList{u"a"_s});
        QTemporaryDir dir;
        // The database and the provider share the fixture's clock, so both see the same time as
        // the holder.
        PolishHistoryDatabase db(dir.filePath(u"p.db"_s), p.f.clock);
        PolishHistoryProvider history(db, p.f.clock);
        // The holder has no history of its own and hands finished results to these callbacks,
        // which pass them to the real provider.
        p.manager->setHistoryHandOver(PolishHistoryHandOver{
                .addPolishResult =
                        [&history](QString engineId, QString engineName, int mode,
                                   QString modelName, QString originalText, QString polishedText) {
                            // The mode arrives as a number and is turned into the enum. The result
                            // is dereferenced unchecked, so the number has to be a known mode.
                            return history.addPolishResult(engineId, engineName,
                                                           *models::polishModeFromValue(mode),
                                                           modelName, originalText, polishedText);
                        },
                .addExplainResult =
                        [&history](auto... arguments) {
                            return history.addExplainResult(std::move(arguments)...);
                        }});
        auto page = p.page();
        page->show();
        QTest::mouseClick(styleChip(*page, u"concise_expression"_s), Qt::LeftButton);
        p.f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({u"Short."_s}));
        typeInput(*page, u"  a rather long text  "_s);
        pressAction(*page);
        QTRY_VERIFY(p.allCompleted({u"a"_s}));
        // The entry is written after the engine has completed, so the group is waited for.
        QTRY_COMPARE(history.groups().size(), 1);

        // Changing the mode keeps the input, so the same text is explained without being typed
        // again.
        QTest::mouseClick(modeButton(*page, u"explain"_s), Qt::LeftButton);
        p.f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({explanationJson()}));
        pressAction(*page);
        QTRY_VERIFY(p.allCompleted({u"a"_s}));
        QTRY_COMPARE(testsupport::child<QLabel>(*page->explainCard(u"a"_s), u"explanationText"_s)
                             ->text(),
                     u"A friendly greeting."_s);
        // The explanation is stored among the group's polish results, which is why two of them are
        // expected.
        QTRY_COMPARE(history.groups().value(0).polishResults.size(), 2);
        const PolishHistoryGroup group = history.groups().first();
        QCOMPARE(history.groups().size(), 1);
        // The text was typed with spaces around it and both runs used the trimmed form; that is
        // how they came to share a group.
        QCOMPARE(group.originalText, u"a rather long text"_s);
        QList<int> modes;
        for (const PolishHistory &result : group.polishResults)
            modes.append(result.mode);
        // The order of the results within a group is not part of the check.
        std::ranges::sort(modes);
        // 2 is the concise style, as stored in styleChips, which leaves 0 for the explanation.
        QCOMPARE(modes, (QList<int>{0, 2}));

        HistoryPageHooks hooks{[] {}, {}};
        PolishHistoryPage historyPage(history, hooks);
        historyPage.resize(1200, 800);
        historyPage.show();
        QTRY_COMPARE(testsupport::child<QListWidget>(historyPage, u"groupList"_s)->count(), 1);
        // Each list row carries its group's id as user data, so this ties the visible row to the
        // stored group.
        QCOMPARE(testsupport::child<QListWidget>(historyPage, u"groupList"_s)
                         ->item(0)
                         ->data(Qt::UserRole),
                 QVariant(group.id));
    }

    // An answer of 1 MB, streamed in twenty growing pieces or given at once, is shown whole in a
    // view of the card, and the interface goes on handling events while it goes in (how long that
    // takes is measured by bench_translate_page); a short answer after it is a label again.
    void megabyteAnswerShowsWithoutFreezing_data()
    {
        QTest::addColumn<bool>("explain");
        QTest::newRow("polish card") << false;
        QTest::newRow("explanation card") << true;
    }
    void megabyteAnswerShowsWithoutFreezing()
    {
        QFETCH(bool, explain);
        PolishPageFixture p;
        p.manager->setMainMode(explain ? MainMode::Explain : MainMode::Polish);
        auto page = p.page();
        page->resize(560, 900);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        PolishResultCard *polish = explain ? nullptr : page->polishCard(u"a"_s);
        ExplainResultCard *explanation = explain ? page->explainCard(u"a"_s) : nullptr;
        QWidget *card = explain ? static_cast<QWidget *>(explanation) : polish;
        QVERIFY(card);
        // Gives both kinds of card the same state: a partial text is still loading and not done, a
        // whole one is done and not loading.
        const auto show = [&](const QString &text, bool partial) {
            if (explain)
                explanation->apply(ExplainCardValues{
                        ExplainResult{.explanation = text, .isPartial = partial}, partial});
            else
                polish->apply(
                        PolishCardValues{polishText(text, partial), partial, !partial, QString()});
        };
        // Paragraphs of a kilobyte, as a long answer comes.
        const QString answer = QString(u"A rather long answer, "_s.repeated(46) + u'\n')
                                       .repeated(1024 * 1024 / 1013);
        // A paragraph is 46 times 22 characters and a line break, 1013 in all; 1048576 / 1013
        // gives 1035 of them, so the answer has 1048455 characters. The first piece has 52422, and
        // the twentieth is the whole text without a rounding loss.
        for (int piece = 1; piece <= 20; ++piece) {
            show(answer.first(answer.size() * piece / 20), piece < 20);
            // Each piece is laid out and painted as the next frame would.
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
        // Both cards name their widgets alike, so the prefix picks the long view and the short
        // label of either one.
        const QString name = explain ? u"explanation"_s : u"answer"_s;
        auto *view = testsupport::child<LongTextView>(*card, name + u"LongText"_s);
        QVERIFY(testsupport::shown(view, *card));
        // The view takes a long text in over several turns of the event loop, so it is shown well
        // before it is complete.
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 60000);
        card->grab();
        view->selectAll();
        view->copy();
        // Copying everything compares what the view really holds. It goes through the
        // application's own clipboard, not the fake one.
        QCOMPARE(QApplication::clipboard()->text(), answer);
        // The label and the view take turns; both at once would show the answer twice.
        QVERIFY(!testsupport::shown(testsupport::child<QLabel>(*card, name + u"Text"_s), *card));
        // Not blank: the text's first lines are painted.
        const QImage painted = view->grab().toImage();
        // A blank picture has one colour, so a second one among the first 40 rows proves that some
        // text was drawn.
        QSet<QRgb> colors;
        for (int y = 0; y < std::min(painted.height(), 40); ++y) {
            for (int x = 0; x < painted.width(); ++x)
                colors.insert(painted.pixel(x, y));
        }
        QVERIFY2(colors.size() > 1, "the view painted nothing");
        // Within what a window can show.
        QVERIFY(card->height() < 2000);

        // Another answer of the same size at once: an event posted meanwhile is handled while
        // it goes in.
        const QString other = QString(answer).replace(u"rather"_s, u"really"_s);
        // "rather" and "really" both have six letters, so the size is unchanged and just the
        // content differs.
        show(other, false);
        // The probe asks for the view's state when a posted event is handled. The expected false
        // means that the event got its turn before the text was completely in.
        QCOMPARE(testsupport::probeWhenHandled(card, [&] { return view->isComplete(); }),
                 std::optional<bool>(false));
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 60000);

        // A short answer of the next run reads in the label again.
        show(u"Short."_s, false);
        QVERIFY(!testsupport::shown(view, *card));
        const auto *label = testsupport::child<QLabel>(*card, name + u"Text"_s);
        QVERIFY(testsupport::shown(label, *card));
        QCOMPARE(label->text(), u"Short."_s);
        // One token of a few kilobytes reads in the view as well.
        show(QString(4096, u'x'), false);
        // A text without a single place to break a line. It is far below a megabyte, so the choice
        // of the view does not depend on a huge size alone.
        QVERIFY(testsupport::shown(view, *card));
        QVERIFY(!testsupport::shown(label, *card));
    }

    // An answer cut off at the length limit: the polish card and the explanation card have failed
    // and show the reason with what came of the answer below it.
    void cutAnswersShowTheirText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    void cutAnswersShowTheirText()
    {
        QFETCH(QString, locale);
        testsupport::setLocale(locale);
        PolishPageFixture p;
        p.moveEngine(u"b"_s, u"quick"_s);
        auto page = p.page();
        // Looked up after the locale was set, since the text depends on it.
        const QString reason = localizedText(u"answer_ended_length"_s);
        // Engine a replays a recorded stream that ends for reasons of length, while engine b
        // answers normally.
        p.f.service.script(u"/chat"_s, Reply::replay(recorded::finishReasonLength()));
        p.f.service.script(
                u"/quick"_s,
                PolishWorkspaceFixture::chatStream({u"They're going to the park tomorrow."_s}, 0));
        typeInput(*page, u"Their going to the park tomorow."_s);
        page->submit();
        QTRY_VERIFY(p.allCompleted({u"a"_s, u"b"_s}));
        PolishResultCard *polish = page->polishCard(u"a"_s);
        // A cut answer counts as an error, even though part of the text is there.
        QTRY_COMPARE(int(polish->shownBody()), int(PolishResultCard::Body::error));
        const auto *error = testsupport::child<QLabel>(*polish, u"errorText"_s);
        QVERIFY(testsupport::shown(error, *polish));
        QCOMPARE(error->text(), reason);
        const auto *answer = testsupport::child<QLabel>(*polish, u"answerText"_s);
        QVERIFY(testsupport::shown(answer, *polish));
        // The part that came before the cut stays readable below the reason.
        QCOMPARE(answer->text(), u"Bonjour le"_s);
        QVERIFY(!testsupport::saveScreenshot(*page, u"polish-cut"_s, QSize(560, 600)).isEmpty());

        // The explanation is JSON inside the stream's own JSON, hence the double escaping. The
        // content stops at {"explanation":"A greeting that, with neither the quote nor the brace
        // closed, and the second event names the length as the reason for ending.
        const QByteArray cutExplanation =
                "data: {\"choices\":[{\"delta\":{\"content\":\"{\\\"explanation\\\":"
                "\\\"A greeting that\"}}]}\n\n"
                "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"length\"}]}\n\n"
                "data: [DONE]\n\n";
        p.f.service.script(u"/chat"_s, Reply::replay(cutExplanation));
        p.f.service.script(u"/quick"_s, Reply::replay(recorded::messagesStream()));
        QTest::mouseClick(modeButton(*page, u"explain"_s), Qt::LeftButton);
        typeInput(*page, u"Hello there"_s);
        page->submit();
        QTRY_VERIFY(p.allCompleted({u"a"_s, u"b"_s}));
        ExplainResultCard *explain = page->explainCard(u"a"_s);
        // The unfinished JSON still yields the beginning of the explanation, so its block shows
        // below the reason.
        QTRY_VERIFY(explain->property("failed").toBool());
        QVERIFY(testsupport::shown(testsupport::child<QWidget>(*explain, u"errorBox"_s), *explain));
        QCOMPARE(testsupport::child<QLabel>(*explain, u"errorText"_s)->text(), reason);
        QVERIFY(testsupport::shown(testsupport::child<QWidget>(*explain, u"explanationBlock"_s),
                                   *explain));
        // Nothing readable: the reason alone.
        ExplainResultCard *unreadable = page->explainCard(u"b"_s);
        QTRY_VERIFY(unreadable->property("failed").toBool());
        QCOMPARE(testsupport::child<QLabel>(*unreadable, u"errorText"_s)->text(),
                 localizedText(u"answer_ended_unreadable"_s));
        QVERIFY(!testsupport::shown(testsupport::child<QWidget>(*unreadable, u"explanationBlock"_s),
                                    *unreadable));
        // On screen, both reasons come into view once the folds have settled.
        page->resize(560, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // A card could be marked as failed while its box is still folded away or outside the
        // window. The visible region is empty in both cases, so it has to fill once the folding
        // has ended.
        for (ExplainResultCard *card : {explain, unreadable}) {
            const auto *box = testsupport::child<QWidget>(*card, u"errorBox"_s);
            QTRY_VERIFY(!card->fold().isFolding() && !box->visibleRegion().isEmpty());
        }
        QVERIFY(!testsupport::saveScreenshot(*page, u"polish-explain-cut"_s, QSize(560, 600))
                         .isEmpty());
        testsupport::setLocale(u"zh_CN"_s);
    }

    void screenshots_data()
    {
        // The pictures are the outcome of this test; the waits between them just make sure that
        // each state is really on the page when it is taken.
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << u"zh_CN"_s;
        QTest::newRow("en") << u"en_US"_s;
    }
    void screenshots()
    {
        QFETCH(QString, locale);
        testsupport::setLocale(locale);
        PolishPageFixture p;
        p.moveEngine(u"b"_s, u"quick"_s);
        auto page = p.page();
        // Polish: engine a thinks aloud and streams, engine b has finished.
        const auto event = [](const char *key, const QString &piece) {
            // Builds one event of a chat stream with a single delta. The key chooses between
            // reasoning and answer text, and the blank line at the end closes the event.
            const Json chunk{{"choices", Json::array({{{"delta", {{key, piece.toStdString()}}}}})}};
            return QByteArray("data: " + json::dumpUtf8(chunk) + "\n\n");
        };
        Reply polishing = Reply::stream(
                {event("reasoning_content", u"\"Their\" should be \"They're\"."_s),
                 event("content", u"They're going to the"_s),
                 event("content", u" park tomorrow, weather permitting."_s), "data: [DONE]\n\n"},
                0);
        // The index counts from 0, so this holds back the second part of the answer, after the
        // reasoning and "They're going to the".
        polishing.chunks[2].delayMs = 10000; // still streaming when the picture is taken
        p.f.service.script(u"/chat"_s, polishing);
        p.f.service.script(
                u"/quick"_s,
                PolishWorkspaceFixture::chatStream({u"They're going to the park tomorrow, weather "
                                                    u"permitting."_s},
                                                   0));
        typeInput(*page, u"Their going to the park tomorow, weather permitting."_s);
        page->submit();
        QTRY_VERIFY(p.allCompleted({u"b"_s}));
        // Exactly the first part: the held-back piece must not be in the picture.
        QTRY_COMPARE(page->polishCard(u"a"_s)->values().answer(), u"They're going to the"_s);
        QTRY_VERIFY(page->polishCard(u"b"_s)->values().isDone);
        QVERIFY(!testsupport::saveScreenshot(*page, u"polish"_s, QSize(560, 720)).isEmpty());
        // The thinking state: reasoning so far, no answer yet.
        page->polishCard(u"a"_s)->apply(
                PolishCardValues{polishText(QString(), true,
                                            u"\"Their\" should be \"They're\"; \"tomorow\" is "
                                            u"misspelt."_s),
                                 true, false, QString()});
        QVERIFY(!testsupport::saveScreenshot(*page, u"polish-thinking"_s, QSize(560, 720))
                         .isEmpty());

        // Explain: engine a streams its explanation, engine b has finished.
        const QString json = explanationJson();
        // Cut after 30 characters, inside the explanation string: {"explanation":"A friendly gre.
        // That is enough for the card to show text from an unfinished object.
        Reply explaining = PolishWorkspaceFixture::chatStream({json.left(30), json.mid(30)}, 0);
        explaining.chunks[1].delayMs = 10000;
        p.f.service.script(u"/chat"_s, explaining);
        p.f.service.script(u"/quick"_s, PolishWorkspaceFixture::chatStream({json}, 0));
        // Switching the mode clears the polish results, so the stream still held back for engine a
        // no longer matters.
        QTest::mouseClick(modeButton(*page, u"explain"_s), Qt::LeftButton);
        typeInput(*page, u"Hello there"_s);
        page->submit();
        QTRY_VERIFY(p.allCompleted({u"b"_s}));
        QTRY_VERIFY(!page->explainCard(u"a"_s)->values().explanation().isEmpty());
        QTRY_VERIFY(page->explainCard(u"b"_s)->values().finished());
        QVERIFY(!testsupport::saveScreenshot(*page, u"polish-explain"_s, QSize(560, 900))
                         .isEmpty());

        // A failed explanation beside the streaming one.
        p.f.service.script(u"/chat"_s, explaining);
        // Status 503 with a plain text body makes engine b fail, while a gets the delayed stream
        // once more.
        p.f.service.script(u"/quick"_s, Reply::text("busy", 503, "text/plain"));
        page->submit();
        QTRY_VERIFY(page->explainCard(u"b"_s)->values().failed());
        QTRY_VERIFY(!page->explainCard(u"a"_s)->values().explanation().isEmpty());
        QTest::qWait(50); // the card's nested layouts settle, as in the running application
        QVERIFY(!testsupport::saveScreenshot(*page, u"polish-explain-failed"_s, QSize(560, 900))
                         .isEmpty());

        // An answer that is no explanation: the failure with what the engine said.
        p.f.service.script(u"/quick"_s,
                           PolishWorkspaceFixture::chatStream(
                                   {u"Sorry, I cannot explain this sentence."_s}, 0));
        page->submit();
        // Card b has failed since the submit before, so failed() alone could be true too early.
        // Waiting for "Sorry" in the message makes sure that it is the new failure.
        QTRY_VERIFY(page->explainCard(u"b"_s)->values().failed()
                    && page->explainCard(u"b"_s)->values().result->errorMsg->contains(u"Sorry"_s));
        QTest::qWait(50); // the card's nested layouts settle, as in the running application
        QVERIFY(!testsupport::saveScreenshot(*page, u"polish-explain-unreadable"_s, QSize(560, 900))
                         .isEmpty());
    }

private:
    // Kept over all the tests and ended in cleanupTestCase.
    std::unique_ptr<AppTheme> m_theme;
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included here,
// after the definition.
TAVOLUNE_TEST(TestUiPolish)
#include "tst_ui_polish.moc"
