// The real program on the test desktop: the Zephora hotkey on a selection of another application,
// and the translate page streaming from the service's engines into its history.
#include "db/favorite_db.h"
#include "db/key_value_box.h"
#include "support/e2e_fixture.h"
#include "support/e2e_values.h"
#include "support/recorded_answers.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <initializer_list>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testsupport::AccessibleKind;
using testsupport::AccessibleSearch;
using testsupport::findAccessible;
using testsupport::lastTrayMenu;
using testsupport::openTrayMenu;
using testsupport::trayIconOf;

namespace {

constexpr int kEventTimeout = 30000;
// One search of the accessibility tree; a search that runs out is tried again.
constexpr auto kSearchLimit = 10s;

// The service hands out direct use of the engines ("useClientDirectMode"): the program asks each
// AI engine itself, here the service's own chat endpoint, as three built-in engines.
constexpr QLatin1StringView kChat("/chat/completions");

Json threeEngines(const QUrl &service)
{
    const std::string chat = QString(service.toString() + u"chat/completions"_s).toStdString();
    Json engines = Json::array();
    const QList<std::pair<const char *, const char *>> rows{
            {"builtin-gpt", "GPT"}, {"builtin-claude", "Claude"}, {"builtin-qwen", "Qwen"}};
    for (const auto &[id, name] : rows) {
        engines.push_back(Json{
                {"id", id},
                {"name", name},
                {"isBuiltIn", true},
                {"isActive", true},
                {"apiKey", std::string("sk-") + id},
                {"baseUrl", chat},
                {"company",
                 Json{{"id", std::string("c-") + id},
                      {"companyCode", "openai"},
                      {"companyName", name},
                      {"companyType", "ai"}}},
                {"model",
                 Json{{"id", std::string("m-") + id}, {"modelCode", id}, {"modelName", name}}}});
    }
    return engines;
}

// The groups of the program's translation history: original text and its entries as JSON.
QList<std::pair<QString, QString>> historyGroups(const QString &file)
{
    QList<std::pair<QString, QString>> groups;
    if (!QFile::exists(file))
        return groups;
    const QString name = u"e2e-history"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(file);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"_s);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(u"SELECT original_text, translation_results_json "
                           "FROM translation_history_groups"_s)) {
                while (query.next())
                    groups.append({query.value(0).toString(), query.value(1).toString()});
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return groups;
}

// The favorites in the program's key-value box, read beside the running program.
QList<Json> storedFavorites(const QString &boxDirectory)
{
    QList<Json> favorites;
    if (!QFile::exists(boxDirectory))
        return favorites;
    auto box = KeyValueBox::open(boxDirectory, KeyValueBox::kDefaultMapSize);
    if (!box)
        return favorites;
    const Result<QStringList> keys = (*box)->keys();
    if (!keys)
        return favorites;
    for (const QString &key : *keys) {
        if (!key.startsWith(FavoriteDb::kKeyPrefix))
            continue;
        const Result<std::optional<Json>> stored = (*box)->get(key);
        if (!stored || !stored->has_value() || !(**stored).is_string())
            continue;
        // Each favorite is stored as the text of its JSON.
        if (std::optional<Json> favorite = json::parse(json::toQString(**stored)))
            favorites.append(std::move(*favorite));
    }
    return favorites;
}

// One stored setting of the program's key-value box as its text, empty when not stored.
QString storedSetting(const QString &boxDirectory, const QString &key)
{
    if (!QFile::exists(boxDirectory))
        return {};
    auto box = KeyValueBox::open(boxDirectory, KeyValueBox::kDefaultMapSize);
    if (!box)
        return {};
    const Result<std::optional<Json>> stored = (*box)->get(key);
    if (!stored || !stored->has_value())
        return {};
    return (**stored).is_string() ? json::toQString(**stored) : json::dump(**stored);
}

QString toText(const QRect &r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The window that has the desktop's focus, as the window manager tells it.
using testsupport::activeWindow;

} // namespace

class TestE2eZephoraTranslate : public QObject, protected testsupport::E2eFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(setUpDesktop());
        m_service.setEngines(threeEngines(m_service.baseUrl()));
        // The program tells the accessibility bus what it shows: the test finds the star by name.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    void cleanupTestCase() { qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"); }

    void cleanup()
    {
        endProgram(80);
        m_editor.reset();
        m_service.unscript(kChat);
    }

    void zephoraOnASelection_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("route");
        // Foreign-language text: only the translation fits.
        QTest::newRow("one fitting feature")
                << u"The quick brown fox jumps over the lazy dog"_s << u"/translate"_s;
        // A link: the QR tool and the URL tool rate it the same.
        QTest::newRow("equal ratings")
                << u"https://example.org/some/page"_s << u"/feature-selector"_s;
    }

    void zephoraOnASelection()
    {
        QFETCH(QString, selected);
        QFETCH(QString, route);
        QVERIFY(start());
        const int translations = m_service.hits(kChat);
        QVERIFY(selectAndRunZephora(selected));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: "_s + route), kEventTimeout);
        // Shown again; new window flags may have given it a new X id.
        QTRY_VERIFY_WITH_TIMEOUT(m_x.shownWindowOf(m_app->pid()) != 0, kEventTimeout);
        if (route == u"/translate"_s) {
            // The page translates the selected text.
            QTRY_VERIFY_WITH_TIMEOUT(m_service.hits(kChat) > translations, kEventTimeout);
            const auto request = m_service.lastRequest(kChat);
            QVERIFY(request);
            QVERIFY2(request->body.contains(selected.toUtf8()), request->body.constData());
        } else {
            QCOMPARE(m_service.hits(kChat), translations);
            // The chooser: a window just large enough for its line of instructions and its row
            // of chips, whatever limit the page before left, and without a title bar.
            QRect client;
            QRect frame;
            const auto fitted = [&] {
                const xcb_window_t window = m_x.shownWindowOf(m_app->pid());
                if (window == 0)
                    return false;
                client = m_x.geometry(window);
                frame = m_x.geometry(m_x.parentOf(window));
                return client.width() >= 400 && client.height() < 200
                        && frame.height() - client.height() < 8;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(fitted(),
                                      qPrintable(toText(client) + u" in "_s + toText(frame) + u'\n'
                                                 + m_x.describeWindowsOf(m_app->pid())),
                                      kEventTimeout);
        }
    }

    void translateStreamsEveryEngineIntoOneHistoryGroup()
    {
        QVERIFY(start());
        const QString text = u"Streaming reaches every card"_s;
        const int before = m_service.hits(kChat);
        QVERIFY(selectAndRunZephora(text));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /translate"_s), kEventTimeout);

        // One streamed request per engine, each with the text and the engine's own key.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.hits(kChat) - before, 3, kEventTimeout);
        QStringList keys;
        for (const FakeService::Request &request : m_service.requests()) {
            if (request.path != kChat || !request.body.contains(text.toUtf8()))
                continue;
            const std::optional<Json> body = json::parse(request.body);
            QVERIFY(body && body->is_object());
            keys.append(QString::fromUtf8(request.headers.value("authorization")));
        }
        keys.sort();
        QCOMPARE(keys,
                 (QStringList{u"Bearer sk-builtin-claude"_s, u"Bearer sk-builtin-gpt"_s,
                              u"Bearer sk-builtin-qwen"_s}));

        // Each finished stream joins the one group of the translation history.
        const QString store = m_app->dataDirectory() + u"/translation_history.db"_s;
        const auto holdsEveryEngine = [&store] {
            const auto groups = historyGroups(store);
            return groups.size() == 1
                    && std::ranges::all_of(
                            std::initializer_list<const char *>{"builtin-gpt", "builtin-claude",
                                                                "builtin-qwen"},
                            [&groups](const char *id) {
                                return groups.first().second.contains(
                                        u"\"engineId\":\""_s + QString::fromLatin1(id) + u'"');
                            });
        };
        QTRY_VERIFY2_WITH_TIMEOUT(holdsEveryEngine(),
                                  qPrintable(historyGroups(store).value(0).second), kEventTimeout);
        const auto groups = historyGroups(store);
        QCOMPARE(groups.size(), 1);
        const auto group = groups.first();
        QCOMPARE(group.first, text);
        // The chat endpoint streams the text back word by word, each with a blank after it.
        QVERIFY2(group.second.contains(text + u" \""_s), qPrintable(group.second));

        // Starring one finished card writes its favorite into the box.
        const QString boxDirectory = m_app->dataDirectory() + u"/box"_s;
        QCOMPARE(storedFavorites(boxDirectory).size(), 0);
        // The first card's star; a search that finds nothing says what it saw. Not QTRY: it counts
        // its pauses rather than the time, and a search takes seconds under load.
        AccessibleSearch star;
        const bool found = QTest::qWaitFor(
                [&] {
                    star = findAccessible(m_app->pid(), u"收藏 GPT"_s, AccessibleKind::Button,
                                          kSearchLimit);
                    return !star.area.isEmpty();
                },
                kEventTimeout);
        QVERIFY2(found, qPrintable(star.trace + u'\n' + m_x.describeWindowsOf(m_app->pid())));
        const QRect window = m_x.geometry(m_x.shownWindowOf(m_app->pid()));
        QVERIFY2(window.contains(star.area.center()),
                 qPrintable(
                         u"%1 not inside the window %2"_s.arg(toText(star.area), toText(window))));
        testsupport::clickAt(star.area.center());
        QTRY_COMPARE_WITH_TIMEOUT(storedFavorites(boxDirectory).size(), 1, kEventTimeout);
        const Json favorite = storedFavorites(boxDirectory).first();
        const QString dumped = json::dump(favorite);
        QCOMPARE(json::string(favorite, "originalText").value_or(QString()), text);
        QVERIFY2(json::string(favorite, "engineId") == u"builtin-gpt"_s, qPrintable(dumped));
        QVERIFY2(json::string(favorite, "translatedText").value_or(QString()).startsWith(text),
                 qPrintable(dumped));
    }

    // The tray's "输入翻译" row, then typing at once, as a user does: the keys land in the input
    // (Enter translates them) and learning mode stays as it was, Space included.
    void trayInputTranslateTakesTheTypingAtOnce()
    {
        testsupport::TrayHost tray;
        QVERIFY(tray.start(m_x, kEventTimeout));
        QVERIFY(start());
        xcb_window_t icon = 0;
        QTRY_VERIFY_WITH_TIMEOUT((icon = testsupport::trayIconOf(m_x, m_app->pid())) != 0,
                                 e2e::kStartTimeout);
        // The menu as it stays: the hotkeys in place and the sign-in done (its row, disabled
        // while signing in, is passed over by the keys).
        QTRY_VERIFY_WITH_TIMEOUT(
                testsupport::lastTrayMenu(*m_app).join(u'|').contains(u"(⌃⌥S)"_s)
                        && !testsupport::lastTrayMenu(*m_app).value(0).startsWith(u"登录中"_s),
                kEventTimeout);
        const QStringList rows = testsupport::lastTrayMenu(*m_app);
        const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                      [](const QString &r) { return r.startsWith(u"输入翻译"_s); });
        QVERIFY2(row != rows.cend(), qPrintable(rows.join(u'|')));
        const qsizetype above =
                std::count_if(rows.cbegin(), row, [](const QString &r) { return r != u"-"_s; });
        // The welcome page closed: the program waits in the background.
        QVERIFY(closeWindow());

        const int before = m_service.hits(kChat);
        QVERIFY(testsupport::openTrayMenu(m_x, icon, kEventTimeout));
        for (qsizetype i = 0; i <= above; ++i)
            testsupport::pressKeys(u"Down"_s);
        testsupport::pressKeys(u"Return"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /translate"_s), kEventTimeout);
        // Typed as soon as the window has the desktop's focus.
        QTRY_VERIFY_WITH_TIMEOUT(
                m_x.shownWindowOf(m_app->pid()) != 0
                        && testsupport::runTool(u"xdotool"_s, {u"getactivewindow"_s})
                                        .trimmed()
                                        .toULongLong()
                                == m_x.shownWindowOf(m_app->pid()),
                kEventTimeout);
        const QString box = m_app->dataDirectory() + u"/box"_s;
        const QString learning = storedSetting(box, u"learning-mode-settings"_s);
        const QString text = u"Typed straight into the page"_s;
        // A quick typist's Enter, often within a second and a half of the opening.
        testsupport::runTool(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"30"_s, text});
        testsupport::pressKeys(u"Return"_s);

        QTRY_VERIFY_WITH_TIMEOUT(m_service.hits(kChat) > before, kEventTimeout);
        const auto request = m_service.lastRequest(kChat);
        QVERIFY(request);
        QVERIFY2(request->body.contains(text.toUtf8()), request->body.constData());
        // Learning mode was never switched.
        QCOMPARE(storedSetting(box, u"learning-mode-settings"_s), learning);
    }

    // The first web tool of a run, opened with the pointer where the tool appears: it stays on
    // screen, where it was placed, focused, with its title bar, in the same X window, while its
    // web view comes up.
    void firstWebToolStaysOnScreen()
    {
        newProgram().opensWebTools();
        QVERIFY(startProgram());
        QVERIFY(openFirstWebTool(u"{\"a\": [1, 2, 3]}"_s));
        xcb_window_t window = 0;
        QRect placed;
        // Placed: shown, focused and no longer moved by the program.
        QTRY_VERIFY2_WITH_TIMEOUT(toolPlaced(window, placed),
                                  qPrintable(m_x.describeWindowsOf(m_app->pid())), kEventTimeout);
        QVERIFY2(placed.contains(screenCentre()),
                 qPrintable(u"the tool at %1,%2 %3x%4"_s.arg(placed.x())
                                    .arg(placed.y())
                                    .arg(placed.width())
                                    .arg(placed.height())));
        const QPoint first = placed.topLeft();
        const xcb_window_t firstWindow = window;
        // The web engine's first start, as slow as a loaded machine makes it.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"Page started loading: "_s),
                                 e2e::kWebEngineStartTimeout);
        // It does not close itself as its web view comes up (it did within about a second): once
        // the program has handled what the coming up brought, it is still on screen.
        QVERIFY(roundTrip());
        QVERIFY2(m_x.shownWindowOf(m_app->pid()) != 0, qPrintable(m_app->tail()));
        QTRY_VERIFY2_WITH_TIMEOUT(toolPlaced(window, placed),
                                  qPrintable(m_x.describeWindowsOf(m_app->pid())), kEventTimeout);
        QCOMPARE(placed.topLeft(), first);
        // The web view needs no other native window: the window manager never sees this one go.
        QCOMPARE(window, firstWindow);
        QVERIFY2(m_x.geometry(window).top() - m_x.geometry(m_x.parentOf(window)).top() >= 8,
                 qPrintable(m_x.describeWindowsOf(m_app->pid())));
    }

    // The first web tool of a run, opened with the pointer where the tool appears and left for
    // another program within the start: every key typed goes there, the tool does not take the
    // keyboard back, and a tool that hides on blur hides.
    void firstWebToolLetsTheUserLeave_data()
    {
        QTest::addColumn<int>("leaveAfterMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("after a quarter second") << 250;
        QTest::newRow("after half a second") << 500;
    }
    void firstWebToolLetsTheUserLeave()
    {
        QFETCH(int, leaveAfterMs);
        testsupport::OtherProgram other;
        QVERIFY(other.start(m_x, kEventTimeout));
        newProgram().opensWebTools();
        QVERIFY(startProgram());
        QVERIFY(openFirstWebTool(u"{\"b\": [4, 5]}"_s));
        QTest::qWait(leaveAfterMs); // the user's moment

        testsupport::clickAt(other.field());
        testsupport::runTool(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"30"_s, u"left at once"_s});
        QTRY_COMPARE_WITH_TIMEOUT(other.typed(), u"left at once"_s, kEventTimeout);
        QCOMPARE(activeWindow(), other.window());
        // The JSON tool hides on blur; content comparison stays, as its feature's flag says.
        const bool hides = m_app->hasLine(u"路由变化: /json-formatter"_s);
        if (hides) {
            QTRY_VERIFY2_WITH_TIMEOUT(m_x.shownWindowOf(m_app->pid()) == 0,
                                      qPrintable(m_x.describeWindowsOf(m_app->pid())),
                                      kEventTimeout);
        }
        // Nothing brings the hidden tool back or takes the keyboard back while the web view comes
        // up: once it has and the program has handled what that brought, all is as the user
        // left it.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"Page started loading: "_s),
                                 e2e::kWebEngineStartTimeout);
        QVERIFY(roundTrip());
        if (hides)
            QVERIFY2(m_x.shownWindowOf(m_app->pid()) == 0,
                     qPrintable(m_x.describeWindowsOf(m_app->pid()) + u'\n' + m_app->tail()));
        QVERIFY2(activeWindow() == other.window(), qPrintable(m_app->tail()));
        QCOMPARE(other.typed(), u"left at once"_s);
    }

    // Answers of real servers replayed by the chat endpoint, written in small pieces. Errors
    // (an error frame, an "error:" field, an "error" event, each then [DONE]) show the server's
    // message on every card and the history keeps nothing for the text; an answer cut at the
    // length limit shows its text with the reason and is not kept either. Thinking inside the
    // content is shown apart in the thinking box; the card and the history hold only the
    // answer. "data:" lines without their blank: the translation shows and lands in the history.
    void answersOfRealServers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown"); // texts shown on screen, each a label's whole text
        QTest::addColumn<QString>("saved"); // the translation kept for each engine; empty: none
        QTest::newRow("vLLM error frame, then [DONE]")
                << recorded::vllmErrorThenDone() << u"zh_CN"_s << u"Errors reach the card"_s
                << QStringList{QString::fromUtf8(recorded::kVllmMessage)} << QString();
        QTest::newRow("llama.cpp error field, then [DONE]")
                << recorded::llamaCppErrorField() << u"en_US"_s << u"服务器的错误"_s
                << QStringList{QString::fromUtf8(recorded::kLlamaCppMessage)} << QString();
        QTest::newRow("error event, then [DONE]")
                << recorded::gatewayErrorEvent() << u"zh_CN"_s << u"Gateways fail too"_s
                << QStringList{QString::fromUtf8(recorded::kGatewayMessage)} << QString();
        QTest::newRow("cut at the length limit")
                << recorded::finishReasonLength() << u"en_US"_s << u"被截断的回答"_s
                << QStringList{u"Bonjour le"_s, u"The answer was cut off at the length limit"_s}
                << QString();
        QTest::newRow("Qwen3 thinking in the content")
                << recorded::qwen3ThinkInContent() << u"zh_CN"_s
                << u"Say hello to the whole world"_s // no learning mode
                << QStringList{u"Bonjour le monde"_s, u"思考"_s} << u"Bonjour le monde"_s;
        // In English the text to translate must not be English.
        QTest::newRow("data: without its blank")
                << recorded::dataWithoutBlank() << u"en_US"_s << u"没有空格的数据行"_s
                << QStringList{u"你好，世界"_s} << u"你好，世界"_s;
        // Complete only when the server ends the answer; thinking whose opening tag was in the
        // prompt moves to the thinking box.
        QTest::newRow("R1 distill: only the closing tag")
                << recorded::r1ClosingTagOnly() << u"zh_CN"_s << u"Only the closing tag came"_s
                << QStringList{u"Bonjour"_s, u"思考"_s} << u"Bonjour"_s;
        QTest::newRow("closed without any end")
                << recorded::closedWithoutEnd() << u"en_US"_s << u"没有结束的回答"_s
                << QStringList{u"Bonjour"_s, u"The connection closed before the answer ended"_s}
                << QString();
        QTest::newRow("DeepSeek: insufficient_system_resource")
                << recorded::deepSeekInsufficientResource() << u"zh_CN"_s
                << u"The inference was interrupted"_s
                << QStringList{u"Bonjour"_s, u"回答未正常结束（insufficient_system_resource）"_s}
                << QString();
        QTest::newRow("Azure: filter block without a delta")
                << recorded::azureAsynchronousFilter(true) << u"en_US"_s << u"过滤器的迟到信号"_s
                << QStringList{u"Bonjour le"_s, u"The answer was cut off by a content filter"_s}
                << QString();
    }
    void answersOfRealServers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        QFETCH(QString, saved);
        m_service.script(kChat, FakeService::Reply::replay(answer));
        QVERIFY(start(locale));
        const int before = m_service.hits(kChat);
        QVERIFY(selectAndRunZephora(text));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /translate"_s), kEventTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_service.hits(kChat) - before, 3, kEventTimeout);

        // The cards show the server's own words, or the answer and what came with it.
        for (const QString &label : shown) {
            AccessibleSearch search;
            const bool found = QTest::qWaitFor(
                    [&] {
                        search = findAccessible(m_app->pid(), label, AccessibleKind::Any,
                                                kSearchLimit);
                        return !search.area.isEmpty();
                    },
                    kEventTimeout);
            QVERIFY2(found, qPrintable(label + u"\n"_s + search.trace));
        }
        const QString store = m_app->dataDirectory() + u"/translation_history.db"_s;
        if (!saved.isEmpty()) {
            const auto holdsAll = [&] {
                const auto groups = historyGroups(store);
                return groups.size() == 1 && groups.first().first == text
                        && groups.first().second.count(saved) == 3
                        && !groups.first().second.contains(u"<think>"_s);
            };
            QTRY_VERIFY2_WITH_TIMEOUT(holdsAll(), qPrintable(historyGroups(store).value(0).second),
                                      kEventTimeout);
        } else {
            // Every card has its end: a history write would have been asked for by now.
            QVERIFY(roundTrip());
            QVERIFY2(historyGroups(store).isEmpty(),
                     qPrintable(historyGroups(store).value(0).second));
        }
        // For review, beside the screens' screenshots.
        const QDir shots(QCoreApplication::applicationDirPath() + u"/../screenshots"_s);
        QVERIFY(shots.mkpath(u"."_s));
        QString name = QString::fromUtf8(QTest::currentDataTag()).toLower();
        name.replace(QRegularExpression(u"[^a-z0-9]+"_s), u"-"_s);
        QVERIFY(QGuiApplication::primaryScreen()
                        ->grabWindow(m_x.shownWindowOf(m_app->pid()))
                        .save(shots.filePath(u"translate-%1-%2.png"_s.arg(name, locale))));
    }

    // The selection hotkey, once recorded on the hotkey page, translates what is selected in
    // another program, not the page's last input.
    void selectionHotkeyTranslatesTheSelection()
    {
        QVERIFY(startTray());
        QVERIFY(start());
        QTRY_VERIFY_WITH_TIMEOUT(lastTrayMenu(*m_app).join(u'|').contains(u"(⌃⌥S)"_s),
                                 kEventTimeout);
        // The menu's settings row (above the separator and the exit row) opens the hotkey page.
        xcb_window_t icon = 0;
        QTRY_VERIFY_WITH_TIMEOUT((icon = trayIconOf(m_x, m_app->pid())) != 0, kEventTimeout);
        QVERIFY(openTrayMenu(m_x, icon, kEventTimeout));
        testsupport::pressKeys(u"Up"_s);
        testsupport::pressKeys(u"Up"_s);
        testsupport::pressKeys(u"Return"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /settings"_s), kEventTimeout);
        const QString hotkey = u"ctrl+alt+g"_s;
        QVERIFY2(recordHotkey(u"选中文字翻译"_s, u"FeatureKey.screenText"_s, hotkey),
                 qPrintable(m_app->tail()));

        const QString text = u"Selected elsewhere, translated here"_s;
        const int before = m_service.hits(kChat);
        QVERIFY(selectAndPress(text, hotkey));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /translate"_s), kEventTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_service.hits(kChat) - before, 3, kEventTimeout);
        const auto request = m_service.lastRequest(kChat);
        QVERIFY(request);
        QVERIFY2(request->body.contains(text.toUtf8()), request->body.constData());
    }

private:
    // Selected JSON through Zephora, then the chooser's first choice: a web tool.
    bool openFirstWebTool(const QString &json)
    {
        if (!selectAndRunZephora(json)
            || !QTest::qWaitFor([this] { return m_app->hasLine(u"路由变化: /feature-selector"_s); },
                                kEventTimeout)
            || !QTest::qWaitFor([this] { return programFocused(); }, kEventTimeout))
            return false;
        // The pointer where the tool will appear, centred on the screen.
        testsupport::runTool(u"xdotool"_s,
                             {u"mousemove"_s, u"--sync"_s, QString::number(screenCentre().x()),
                              QString::number(screenCentre().y())});
        testsupport::pressKeys(u"Return"_s);
        return QTest::qWaitFor(
                [this] {
                    return m_app->hasLine(u"路由变化: /json-formatter"_s)
                            || m_app->hasLine(u"路由变化: /content-compare"_s);
                },
                kEventTimeout);
    }

    static QPoint screenCentre() { return QGuiApplication::primaryScreen()->geometry().center(); }

    // The tool's window is shown, focused, and where it was when last asked (`placed`, taken
    // anew while it still moves).
    bool toolPlaced(xcb_window_t &window, QRect &placed)
    {
        window = m_x.shownWindowOf(m_app->pid());
        if (window == 0 || activeWindow() != window)
            return false;
        // The tool's size comes first, then its place in the middle (the program says when it
        // centres it); a loaded window manager answers the two apart.
        const QRect now = m_x.geometry(window);
        return std::exchange(placed, now) == now && now.width() >= 1000
                && m_app->hasLine(u"居中显示"_s)
                && (now.center() - screenCentre()).manhattanLength() <= 60;
    }

    // The program's window is shown and the one the window manager counts active.
    bool programFocused()
    {
        const xcb_window_t window = m_x.shownWindowOf(m_app->pid());
        return window != 0 && activeWindow() == window;
    }

    // Starts the program and waits for its window on screen; a locale ("en_US") is chosen as if
    // the user had switched to it before.
    bool start(const QString &locale = QString())
    {
        newProgram();
        if (!locale.isEmpty())
            chooseLanguage(locale.section(u'_', 0, 0), locale.section(u'_', 1, 1));
        return startProgram();
    }

    // Hides the program's window, selects the text in an editor of this process that has the
    // focus, and presses the Zephora hotkey; the program copies the selection through XTest.
    bool selectAndRunZephora(const QString &selected)
    {
        return selectAndPress(selected, u"ctrl+alt+space"_s);
    }

    // The same with another hotkey that reads the selection. The program's window is closed
    // once; once the program has handled what the close and the editor's focus brought, its
    // window stays hidden and the editor keeps the keyboard.
    bool selectAndPress(const QString &selected, const QString &hotkey)
    {
        m_editor = std::make_unique<QLineEdit>();
        m_editor->setWindowTitle(u"editor"_s);
        m_editor->setText(selected);
        m_editor->resize(400, 40);
        if (shown() && !closeWindow()) {
            qWarning().noquote() << u"the program's window does not close\n"_s
                            + m_x.describeWindowsOf(m_app->pid());
            return false;
        }
        m_editor->show();
        m_editor->activateWindow();
        if (!QTest::qWaitForWindowActive(m_editor.get(), kEventTimeout)) {
            qWarning().noquote() << u"the editor never has the keyboard; active window"_s << Qt::hex
                                 << activeWindow();
            return false;
        }
        if (!roundTrip())
            return false;
        if (shown() || QGuiApplication::focusWindow() != m_editor->windowHandle()) {
            qWarning().noquote() << u"the program shows its window again or takes the keyboard "
                                    "back; active window"_s
                                 << Qt::hex << activeWindow()
                                 << u"\n"_s + m_x.describeWindowsOf(m_app->pid());
            return false;
        }
        m_editor->selectAll();
        if (!testsupport::waitForHotkey(*m_app, hotkey, kEventTimeout))
            return false;
        // The program's copy reaches the editor before xdotool has ended.
        return testsupport::pressKeysServingEvents(hotkey);
    }

    std::unique_ptr<QLineEdit> m_editor;
};
TAVOLUNE_TEST(TestE2eZephoraTranslate)

#include "tst_e2e_zephora_translate.moc"
