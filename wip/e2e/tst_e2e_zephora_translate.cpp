// The real program on the test desktop: the Zephora hotkey on a selection of another application,
// and the translate page streaming from the service's engines into its history.
#include "support/app_process.h"
#include "support/fake_service.h"
#include "support/test_registry.h"
#include "support/x_client.h"

#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::AppProcess;
using testsupport::runTool;
using testsupport::XClient;

namespace {

constexpr int kStartTimeout = 60000;
constexpr int kEventTimeout = 30000;
constexpr const char *kPayloadKey =
        "3f2a1b0c9d8e7f60514233241506f7e8d9cabbacddeeff00112233445566778a";

// Three engines of the service, all answered by its own translation stream.
Json threeEngines()
{
    Json engines = Json::array();
    const QList<std::pair<const char *, const char *>> rows{
            {"builtin-gpt", "GPT"}, {"builtin-claude", "Claude"}, {"builtin-qwen", "Qwen"}};
    for (const auto &[id, name] : rows) {
        engines.push_back(Json{
                {"id", id},
                {"name", name},
                {"isBuiltIn", true},
                {"isActive", true},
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
        m_service.setEngines(threeEngines());
        QVERIFY(m_service.listen());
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
        const xcb_window_t window = start();
        QVERIFY(window);
        const int translations = m_service.hits(u"/translate"_s);
        QVERIFY(selectAndRunZephora(window, selected));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: "_s + route), kEventTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_x.isViewable(window), kEventTimeout);
        if (route == u"/translate"_s) {
            // The page translates the selected text.
            QTRY_VERIFY_WITH_TIMEOUT(m_service.hits(u"/translate"_s) > translations, kEventTimeout);
            const auto request = m_service.lastRequest(u"/translate"_s);
            QVERIFY(request);
            QVERIFY2(request->body.contains(selected.toUtf8()), request->body.constData());
        } else {
            QCOMPARE(m_service.hits(u"/translate"_s), translations);
        }
    }

    void translateStreamsEveryEngineIntoOneHistoryGroup()
    {
        const xcb_window_t window = start();
        QVERIFY(window);
        const QString text = u"Streaming reaches every card"_s;
        const int before = m_service.hits(u"/translate"_s);
        QVERIFY(selectAndRunZephora(window, text));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->hasLine(u"路由变化: /translate"_s), kEventTimeout);

        // One streamed request per engine, each with the text.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.hits(u"/translate"_s) - before, 3, kEventTimeout);
        QStringList engines;
        for (const FakeService::Request &request : m_service.requests()) {
            if (request.path != u"/translate"_s || !request.body.contains(text.toUtf8()))
                continue;
            const std::optional<Json> body = json::parse(request.body);
            QVERIFY(body && body->is_object());
            engines.append(QString::fromUtf8(request.body));
        }
        QCOMPARE(engines.size(), 3);

        // The finished streams become one group of the translation history.
        const QString store = m_app->dataDirectory() + u"/translation_history.db"_s;
        QTRY_COMPARE_WITH_TIMEOUT(historyGroups(store).size(), 1, kEventTimeout);
        const auto group = historyGroups(store).first();
        QCOMPARE(group.first, text);
        for (const char *id : {"builtin-gpt", "builtin-claude", "builtin-qwen"})
            QVERIFY2(group.second.contains(QString::fromLatin1(id)), qPrintable(group.second));
        QVERIFY2(group.second.contains(u"[译] "_s + text), qPrintable(group.second));
    }

private:
    xcb_window_t start()
    {
        m_app = std::make_unique<AppProcess>();
        if (!m_app->start(m_service.baseUrl()))
            return 0;
        xcb_window_t window = 0;
        const bool shown = QTest::qWaitFor(
                [&] {
                    window = m_x.windowOfProcess(m_app->pid());
                    return window != 0 && m_x.isViewable(window);
                },
                kStartTimeout);
        return shown ? window : 0;
    }

    // Hides the program's window, selects the text in an editor of this process that has the
    // focus, and presses the Zephora hotkey; the program copies the selection through XTest.
    bool selectAndRunZephora(xcb_window_t window, const QString &selected)
    {
        m_x.sendDeleteWindow(window);
        if (!QTest::qWaitFor([&] { return !m_x.isViewable(window); }, kEventTimeout))
            return false;
        m_editor = std::make_unique<QLineEdit>();
        m_editor->setWindowTitle(u"editor"_s);
        m_editor->setText(selected);
        m_editor->resize(400, 40);
        m_editor->show();
        m_editor->activateWindow();
        if (!QTest::qWaitForWindowActive(m_editor.get()))
            return false;
        m_editor->selectAll();
        runTool(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, u"ctrl+alt+space"_s});
        return true;
    }

    FakeService m_service;
    XClient m_x;
    std::unique_ptr<AppProcess> m_app;
    std::unique_ptr<QLineEdit> m_editor;
};
TAVOLUNE_TEST(TestE2eZephoraTranslate)

#include "tst_e2e_zephora_translate.moc"
