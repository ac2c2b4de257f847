// The real program on the test desktop: the Zephora hotkey on a selection of another application,
// and the translate page streaming from the service's engines into its history.
#include "support/app_process.h"
#include "support/desktop_driver.h"
#include "support/fake_service.h"
#include "support/test_registry.h"
#include "support/x_client.h"

#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <initializer_list>

using namespace Qt::StringLiterals;
using testsupport::AppProcess;
using testsupport::XClient;

namespace {

constexpr int kStartTimeout = 60000;
constexpr int kEventTimeout = 30000;
constexpr const char *kPayloadKey =
        "3f2a1b0c9d8e7f60514233241506f7e8d9cabbacddeeff00112233445566778a";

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

} // namespace

class TestE2eZephoraTranslate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        qputenv("TAVOLUNE_PAYLOAD_KEY", kPayloadKey);
        QVERIFY(m_service.listen());
        m_service.setEngines(threeEngines(m_service.baseUrl()));
        QVERIFY(m_x.ok());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && m_app)
            qWarning().noquote() << u"program output:\n"_s + m_app->tail(80);
        m_app.reset();
        m_editor.reset();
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
    }

private:
    // Starts the program and waits for its window on screen.
    bool start()
    {
        m_app = std::make_unique<AppProcess>();
        if (!m_app->start(m_service.baseUrl()))
            return false;
        return QTest::qWaitFor([this] { return m_x.shownWindowOf(m_app->pid()) != 0; },
                               kStartTimeout);
    }

    // Hides the program's window, selects the text in an editor of this process that has the
    // focus, and presses the Zephora hotkey; the program copies the selection through XTest.
    bool selectAndRunZephora(const QString &selected)
    {
        // A page that is still setting itself up shows the window once more after a close that
        // came first, and takes the focus: the copy would then go to the program itself. Close
        // it and focus the editor again until both hold for a while.
        const auto shown = [this] {
            return m_x.shownWindowOf(m_app->pid()) != 0;
        };
        m_editor = std::make_unique<QLineEdit>();
        m_editor->setWindowTitle(u"editor"_s);
        m_editor->setText(selected);
        m_editor->resize(400, 40);
        // Closes whatever window of the program is on screen, again while one comes back.
        const auto closeProgram = [&] {
            for (int round = 0; round < 10; ++round) {
                const xcb_window_t open = m_x.shownWindowOf(m_app->pid());
                if (open == 0)
                    return true;
                m_x.sendDeleteWindow(open);
                if (QTest::qWaitFor([&] { return !shown(); }, 3000))
                    return true;
            }
            return false;
        };
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!closeProgram()) {
                qWarning("the program's window stays on screen");
                return false;
            }
            m_editor->show();
            m_editor->activateWindow();
            if (!QTest::qWaitForWindowActive(m_editor.get()))
                continue;
            QTest::qWait(500);
            if (shown() || QGuiApplication::focusWindow() != m_editor->windowHandle())
                continue;
            m_editor->selectAll();
            // The program's copy reaches the editor before xdotool has ended.
            return testsupport::pressKeysServingEvents(u"ctrl+alt+space"_s);
        }
        qWarning("the editor never kept the focus");
        return false;
    }

    FakeService m_service;
    XClient m_x;
    std::unique_ptr<AppProcess> m_app;
    std::unique_ptr<QLineEdit> m_editor;
};
TAVOLUNE_TEST(TestE2eZephoraTranslate)

#include "tst_e2e_zephora_translate.moc"
