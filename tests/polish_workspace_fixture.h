#pragma once

#include "core/app_paths.h"
#include "core/clock.h"
#include "db/base_db.h"
#include "db/db.h"
#include "db/private_engines_database.h"
#include "db/setting_db.h"
#include "models/app_info.h"
#include "providers/engines_provider.h"
#include "providers/setting_provider.h"
#include "services/api_client.h"
#include "services/prompt_service.h"
#include "services/service_provider.h"
#include "support/fake_secret_store.h"
#include "support/fake_service.h"
#include "support/manual_clock.h"
#include "support/recording_notifier.h"
#include "support/scripted_permission_facility.h"

#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>

#include <functional>

// The fake service, the service registry pointed at it, a settings store on a fresh box, the
// engines holder over a fresh private store, and the settings holder whose direct mode a test
// switches. Engines answer at the fake's "/chat".
struct PolishWorkspaceFixture
{
    static constexpr const char *kPayloadKey =
            "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

    PolishWorkspaceFixture()
        : listening(prepareService(service))
        , settingDb(secrets)
        , store(storeSecrets, dir.filePath(QStringLiteral("private_engines.db")), clock)
        , engines(services.engineService(), store, settingDb, clock)
        , settings(settingDb, permissions)
    {
        BaseDb::closeBoxForTesting();
        QDir(app_paths::documentsDirectory()).removeRecursively();
        ready = listening && bool(QCoro::waitFor(services.apiClient().init()))
                && bool(QCoro::waitFor(Db::instance().init()))
                && bool(QCoro::waitFor(settingDb.init()));
        prompts.applyFetchedPrompts(Result<Json>(FakeService::promptSet()));
    }
    ~PolishWorkspaceFixture()
    {
        // Streams abort their replies from the event loop: let that run while the client lives.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        BaseDb::closeBoxForTesting();
        qunsetenv("TAVOLUNE_SERVICE_URL");
    }

    // Server-sent chat-completion events carrying the pieces.
    static FakeService::Reply chatStream(const QStringList &pieces, int delayMs = 20)
    {
        QList<QByteArray> events;
        for (const QString &piece : pieces) {
            const Json chunk{
                    {"choices", Json::array({{{"delta", {{"content", piece.toStdString()}}}}})}};
            events.append("data: " + json::dumpUtf8(chunk) + "\n\n");
        }
        events.append("data: [DONE]\n\n");
        return FakeService::Reply::stream(events, delayMs);
    }

    static bool prepareService(FakeService &service)
    {
        qputenv("TAVOLUNE_PAYLOAD_KEY", kPayloadKey);
        const bool listening = service.listen();
        qputenv("TAVOLUNE_SERVICE_URL", service.baseUrl().toString().toUtf8());
        return listening;
    }

    // An engine the service lists as built in, answering at the fake's "/chat".
    Json engineJson(const QString &id, bool imageRecognition = false) const
    {
        return Json{{"id", id.toStdString()},
                    {"name", QString(QStringLiteral("Engine ") + id).toStdString()},
                    {"isBuiltIn", true},
                    {"isActive", true},
                    {"supportImageRecognition", imageRecognition},
                    {"model",
                     Json{{"id", QString(QStringLiteral("m-") + id).toStdString()},
                          {"modelCode", "code"},
                          {"modelName", QString(QStringLiteral("Model ") + id).toStdString()}}},
                    {"apiKey", "sk-test"},
                    {"baseUrl",
                     QString(service.baseUrl().toString() + QStringLiteral("chat")).toStdString()}};
    }
    void listEngines(const Json &list)
    {
        service.setEngines(list);
        QCoro::waitFor(engines.fetchEngines());
    }
    void setDirectMode(bool direct)
    {
        settings.setAppInfoSource([direct]() -> QCoro::Task<Result<AppInfo>> {
            co_return AppInfo{QStringLiteral("https://example.test"), direct};
        });
        QCoro::waitFor(settings.getAppInfo());
    }

    FakeService service;
    bool listening = false;
    RecordingNotifier notifier;
    ServiceProvider services;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    FakeSecretStore storeSecrets;
    QTemporaryDir dir;
    ManualClock clock;
    SettingDb settingDb;
    PrivateEnginesDatabase store;
    EnginesProvider engines;
    std::shared_ptr<ScriptedPermissionFacility> permissions =
            std::make_shared<ScriptedPermissionFacility>();
    SettingProvider settings;
    PromptService prompts;
    bool ready = false;
};

// A text handed to a workspace page's input field, as the user goes on: a selection stays through
// the holder's `notices` (step 0), a letter typed at 1 reaches `holderText()` with the text's
// other characters kept and stays through more notices (step 1), and Ctrl+Z takes it back.
inline void checkFieldKeepsHandedText(QPlainTextEdit *input, const QString &handed,
                                      const std::function<QString()> &holderText,
                                      const std::function<void(int step)> &notices)
{
    QSignalSpy rewritten(input->document(), &QTextDocument::contentsChange);
    QTextCursor cursor = input->textCursor();
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    input->setTextCursor(cursor);
    notices(0);
    QCOMPARE(rewritten.size(), 0);
    QCOMPARE(input->textCursor().selectionStart(), 2);
    QCOMPARE(input->textCursor().selectionEnd(), 4);

    cursor.setPosition(1);
    input->setTextCursor(cursor);
    QTest::keyClicks(input, QStringLiteral("x"));
    QString typed = handed;
    typed.insert(1, u'x');
    QCOMPARE(holderText(), typed);
    rewritten.clear();
    notices(1);
    QCOMPARE(rewritten.size(), 0);
    QCOMPARE(input->textCursor().position(), 2);
    QVERIFY(input->document()->isUndoAvailable());
    QCOMPARE(holderText(), typed);

    QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(holderText(), handed);
}
