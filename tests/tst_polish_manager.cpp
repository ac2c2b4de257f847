/*
 * Drives the polish manager through whole requests against a scripted fake service and checks what
 * its cards show and what it hands to the history. A typical test lists engines, loads the local
 * settings, scripts an answer and starts a polish or an explanation, then waits until the engines
 * count as completed. That flag is the meeting point of the tests: it comes with the end of the
 * stream, when the hand-over has been made, so results and recorded hand-overs can be compared
 * from there on. Further tests cover the text checks, the stored switches and modes, and the
 * conversion of single stream events.
 */
#include "i18n/translation_lookup.h"
#include "polish_workspace_fixture.h"
#include "providers/polish_manager_provider.h"
#include "support/event_loop_turns.h"
#include "support/message_capture.h"
#include "support/recorded_answers.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Reply = FakeService::Reply;

namespace {

// Filled by position from the hand-over callback, and most fields are strings. The order here must
// match the braces in append(), since a swapped pair would still compile.
struct HandedPolish
{
    QString engineId, engineName;
    int mode = 0;
    QString modelName, originalText, polishedText;
};
// Also filled by position. It keeps five of the nine values the callback receives; the others stay
// unnamed there.
struct HandedExplain
{
    QString engineId, explanation, modelName, originalText;
    std::optional<QString> phonetic;
};

// The polish manager over the workspace fixture, with its hand-overs recorded.
struct PolishFixture : PolishWorkspaceFixture
{
    PolishFixture()
        : manager(services, engines, settings, settingDb, prompts)
    {
        // Set in the constructor body, when the two recording lists already exist. The callbacks
        // capture this, so the fixture must stay where it was built.
        manager.setHistoryHandOver(PolishHistoryHandOver{
                .addPolishResult = [this](QString engineId, QString engineName, int mode,
                                          QString modelName, QString originalText,
                                          QString polishedText) -> QCoro::Task<> {
                    // The record is made during the call itself and not when the returned task is
                    // awaited, so a test sees it as soon as the manager has called.
                    polished.append(
                            {engineId, engineName, mode, modelName, originalText, polishedText});
                    return done();
                },
                .addExplainResult = [this](std::optional<QString>, std::optional<QString>,
                                           QString engineId, QString, QString explanation,
                                           std::optional<QStringList>, QString modelName,
                                           QString originalText,
                                           std::optional<QString> phonetic) -> QCoro::Task<> {
                    explained.append({engineId, explanation, modelName, originalText, phonetic});
                    return done();
                }});
    }
    // The co_return makes this a coroutine. It has nothing to wait for, so the task it returns is
    // already finished and the manager's wait on a hand-over ends at once.
    static QCoro::Task<> done() { co_return; }

    // The list comes before the settings, because the switches are worked out for the engines
    // known at that moment.
    void twoEngines()
    {
        listEngines(Json::array({engineJson(u"a"_s), engineJson(u"b"_s)}));
        QCoro::waitFor(manager.loadLocalSettings());
    }
    // An id without an entry gives the default false, so an engine that has not started counts as
    // not completed. The flag says that the request ended, not that it succeeded: an engine that
    // failed passes as well.
    bool allCompleted(const QStringList &ids) const
    {
        for (const QString &id : ids) {
            if (!manager.completedStates().value(id))
                return false;
        }
        return true;
    }
    // The lookup is dereferenced without a check, so the id must belong to an engine listed
    // before.
    Engine engine(const QString &id) const { return *engines.getEngine(id); }
    // One engine "a" polishes or explains "some text" with the chat endpoint answering `body`,
    // to the end of its request; false when it never ends.
    bool answerOnce(bool explain, const QByteArray &body)
    {
        listEngines(Json::array({engineJson(u"a"_s)}));
        QCoro::waitFor(manager.loadLocalSettings());
        service.script(u"/chat"_s, Reply::replay(body));
        if (explain)
            manager.handleExplain(u"some text"_s);
        else
            manager.handlePolish(u"some text"_s);
        // qWaitFor runs the event loop and returns a bool. The caller puts it into QVERIFY, so a
        // timeout ends the test itself and not just this helper.
        return QTest::qWaitFor([this] { return allCompleted({u"a"_s}); },
                               testsupport::kLoadedMachineWaitMs);
    }

    PolishManagerProvider manager;
    QList<HandedPolish> polished;
    QList<HandedExplain> explained;
};

} // namespace

class TestPolishManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The last rows count c Chinese characters plus e English letters. 好a gives 1 + 1 = 2 and is
    // refused, 你好abc gives 2 + 3 = 5 and passes. The sum does not decide for plain English:
    // "hello" has five letters but is a single word and is refused, while two words pass. For
    // plain Chinese two characters are too few and three are enough.
    void checkPolishText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << u"   "_s << false;
        QTest::newRow("number") << u" 12.5 "_s << false;
        QTest::newRow("punctuation only") << u"?!"_s << false;
        QTest::newRow("one English word") << u"hello"_s << false;
        QTest::newRow("two words") << u"hello world"_s << true;
        QTest::newRow("one Chinese character") << u"好"_s << false;
        QTest::newRow("two Chinese characters") << u"你好"_s << false;
        QTest::newRow("three Chinese characters") << u"你好吗"_s << true;
        QTest::newRow("c + e = 2") << u"好a"_s << false;
        QTest::newRow("c + e = 5") << u"你好abc"_s << true;
    }
    void checkPolishText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(PolishManagerProvider::checkPolishTextIsValid(text), valid);
    }

    // A looser rule than for polishing: one letter is enough, in whatever script these rows try,
    // while blanks and digits alone are refused.
    void checkExplainText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("spaces") << u" \t "_s << false;
        QTest::newRow("digits") << u"42 17"_s << false;
        QTest::newRow("one letter") << u"a"_s << true;
        QTest::newRow("Greek") << u"λ"_s << true;
        QTest::newRow("Hangul") << u"한"_s << true;
    }
    void checkExplainText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(PolishManagerProvider::checkExplainTextIsValid(text), valid);
    }

    // Spaces or digits start nothing; two letters are polished although the check rejects them.
    void polishNeedsALetter()
    {
        PolishFixture f;
        QVERIFY(f.ready);
        f.twoEngines();
        f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({u"ok"_s}));
        f.manager.handlePolish(u"   "_s);
        f.manager.handlePolish(u"123 456"_s);
        // handlePolish() sets the text and the loading flags before it returns, as the checks
        // after "ab" show by reading them without a wait. Empty states at this point therefore
        // mean that neither input started anything.
        QVERIFY(f.manager.loadingStates().isEmpty());
        QVERIFY(f.manager.inputText().isEmpty());

        f.manager.handlePolish(u"ab"_s);
        QCOMPARE(f.manager.inputText(), u"ab"_s);
        QCOMPARE(f.manager.loadingStates().value(u"a"_s), true);
        QTRY_VERIFY(f.allCompleted({u"a"_s, u"b"_s}));
        // One request for each of the two engines, both from "ab". A request from the two refused
        // inputs would raise the number.
        QCOMPARE(f.service.hits(u"/chat"_s), 2);
    }

    // The concise style: its prompt key directly, its number through the service.
    void conciseStyle_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::newRow("direct") << true;
        QTest::newRow("through the service") << false;
    }
    void conciseStyle()
    {
        QFETCH(bool, direct);
        PolishFixture f;
        QVERIFY(f.ready);
        f.listEngines(Json::array({f.engineJson(u"a"_s)}));
        QCoro::waitFor(f.manager.loadLocalSettings());
        f.setDirectMode(direct);
        f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({u"short"_s}));
        f.manager.setPolishMode(PolishMode::Concise);
        // Capturing starts before the request, since the line that names the road taken is logged
        // while the request is being made.
        MessageCapture lines;
        f.manager.handlePolish(u"a rather long text"_s);
        QTRY_VERIFY(f.allCompleted({u"a"_s}));
        if (direct) {
            QVERIFY(lines.contains(u"🚀 使用客户端直连模式 - 润色"_s));
            const Json sent = *json::parse(f.service.lastRequest(u"/chat"_s)->body);
            // On the direct road the client builds the prompt itself, so the style shows up as the
            // instruction text in the first message.
            QCOMPARE(json::toQString(sent["messages"][0]["content"]), u"Make the text concise."_s);
            QCOMPARE(f.manager.polishResults().value(u"a"_s)->text, u"short"_s);
        } else {
            QVERIFY(lines.contains(u"🌐 使用服务器端润色"_s));
            const Json sent = *json::parse(f.service.lastRequest(u"/translate/polish"_s)->body);
            // On the service road the style travels as a number. The dumped value has no quotation
            // marks, which tells the number 2 from the string "2".
            QCOMPARE(json::dump(sent["mode"]), u"2"_s);
            QCOMPARE(f.service.hits(u"/chat"_s), 0);
        }
        // Handed over once, in the style in force and with the text that was polished.
        QCOMPARE(f.polished.size(), 1);
        QCOMPARE(f.polished[0].mode, 2);
        QCOMPARE(f.polished[0].engineId, u"a"_s);
        QCOMPARE(f.polished[0].engineName, u"Engine a"_s);
        QCOMPARE(f.polished[0].modelName, u"Model a"_s);
        QCOMPARE(f.polished[0].originalText, u"a rather long text"_s);
        // The service road has no scripted answer in this test, so the text handed over is
        // compared with the one on the card instead of a fixed string.
        QCOMPARE(f.polished[0].polishedText, f.manager.polishResults().value(u"a"_s)->text);
    }

    // Every finished engine is handed over once; a failed one is not, and shows its error.
    void handOverOncePerFinishedEngine()
    {
        PolishFixture f;
        QVERIFY(f.ready);
        Json list = Json::array({f.engineJson(u"a"_s), f.engineJson(u"b"_s)});
        // Engine b points to a path of its own on the same fake service, so the two engines can
        // get different answers in one run.
        list[1]["baseUrl"] = QString(f.service.baseUrl().toString() + u"denied"_s).toStdString();
        f.listEngines(list);
        QCoro::waitFor(f.manager.loadLocalSettings());
        f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({u"fine "_s, u"text"_s}));
        f.service.script(u"/denied"_s, Reply::text("no", 401, "text/plain"));
        QSignalSpy perEngine(&f.manager, &PolishManagerProvider::resultChanged);

        f.manager.handlePolish(u"some text"_s);
        // An engine completes with its stream's last word (a failure is followed by the end at
        // once): nothing more arrives after this.
        QTRY_VERIFY(f.allCompleted({u"a"_s, u"b"_s}));
        QCOMPARE(f.polished.size(), 1);
        QCOMPARE(f.polished[0].engineId, u"a"_s);
        QCOMPARE(f.polished[0].polishedText, u"fine text"_s);
        const std::optional<PolishResult> failed = f.manager.polishResults().value(u"b"_s);
        QVERIFY(failed);
        // A refused request is reported with the general code -1, not with the HTTP status 401
        // that the service sent.
        QCOMPARE(failed->errorCode, std::optional<int>(-1));
        QVERIFY(!f.manager.loadingStates().value(u"a"_s));
        QVERIFY(!f.manager.loadingStates().value(u"b"_s));
        QSet<QString> touched;
        // How many signals an engine sends depends on how its stream arrives, so the ids are
        // gathered in a set: the test asks which engines were reported, not how often.
        for (const QList<QVariant> &call : perEngine)
            touched.insert(call.at(0).toString());
        QCOMPARE(touched, (QSet<QString>{u"a"_s, u"b"_s}));
    }

    // A real server's error inside the stream, after part of the answer: the card shows the
    // server's message and nothing reaches the history.
    void errorInsideTheStream_data()
    {
        QTest::addColumn<bool>("explain");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("polish, OpenRouter") << false << recorded::openRouterErrorAfterText()
                                            << QString::fromUtf8(recorded::kOpenRouterMessage);
        QTest::newRow("polish, Responses") << false << recorded::responsesFailed()
                                           << QString::fromUtf8(recorded::kResponsesMessage);
        // Half an explanation already reads as one.
        QTest::newRow("explanation, OpenAI")
                << true
                << QByteArray("data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":"
                              "\"{\\\"explanation\\\":\\\"half\"}}]}\n\n")
                        + recorded::openAiErrorAfterText()
                << QString::fromUtf8(recorded::kOpenAiMessage);
    }
    void errorInsideTheStream()
    {
        QFETCH(bool, explain);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        PolishFixture f;
        QVERIFY(f.ready);
        // The end, where a hand-over is made, has come: completed is the stream's last word.
        QVERIFY(f.answerOnce(explain, body));
        if (explain) {
            // The map holds optionals, and value() gives an empty one for an id it lacks. The
            // QVERIFY that follows guards the dereference in both cases.
            const std::optional<ExplainResult> result = f.manager.explainResults().value(u"a"_s);
            QVERIFY(result);
            QCOMPARE(result->errorMsg, std::optional<QString>(message));
        } else {
            const std::optional<PolishResult> result = f.manager.polishResults().value(u"a"_s);
            QVERIFY(result);
            QCOMPARE(result->errorMsg, std::optional<QString>(message));
        }
        QVERIFY(f.polished.isEmpty());
        QVERIFY(f.explained.isEmpty());
    }

    // Thinking inside the content is not the answer; an error outside "data:" and a cut-off
    // answer end the card with the reason, the polished text so far kept, and reach no history.
    void thinkingAndEndsOfRealServers_data()
    {
        // An empty error column stands for an answer that ended properly and is saved once. With
        // an error the text column still tells what stays on the card, which may be nothing.
        QTest::addColumn<bool>("explain");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text"); // the polished text or the explanation
        QTest::addColumn<QString>("error"); // empty: a complete answer, saved
        const QString llamaCpp = QString::fromUtf8(recorded::kLlamaCppMessage);
        const QString gateway = QString::fromUtf8(recorded::kGatewayMessage);
        QTest::newRow("polish, Qwen3 thinking")
                << false << recorded::qwen3ThinkInContent() << u"Bonjour le monde"_s << QString();
        // The text that came before the error stays on the card next to the server's message, but
        // the answer does not count as complete and is not saved.
        QTest::newRow("polish, llama.cpp error field")
                << false << recorded::llamaCppErrorField() << u"Bon"_s << llamaCpp;
        QTest::newRow("polish, gateway error event")
                << false << recorded::gatewayErrorEvent() << QString() << gateway;
        QTest::newRow("polish, finish_reason length")
                << false << recorded::finishReasonLength() << u"Bonjour le"_s
                << localizedText(u"answer_ended_length"_s);
        QTest::newRow("polish, nothing readable")
                << false << recorded::messagesStream() << QString()
                << localizedText(u"answer_ended_unreadable"_s);
        // Without an opening tag the early text looks like the answer. The closing tag shows that
        // it was thinking, so what came before it has to be dropped again.
        QTest::newRow("polish, only the closing tag")
                << false << recorded::r1ClosingTagOnly() << u"Bonjour"_s << QString();
        QTest::newRow("polish, closed without any end")
                << false << recorded::closedWithoutEnd() << u"Bonjour"_s
                << localizedText(u"answer_ended_cut"_s);
        // The server's own word for the ending is placed into the localized message, so the card
        // names the reason "sensitive".
        QTest::newRow("polish, Zhipu sensitive")
                << false << recorded::zhipuFinish("sensitive") << u"Bonjour"_s
                << localizedTextWith(u"answer_ended_finish_reason"_s,
                                     {{u"reason"_s, u"sensitive"_s}});
        QTest::newRow("polish, Azure block without a delta")
                << false << recorded::azureAsynchronousFilter(true) << u"Bonjour le"_s
                << localizedText(u"answer_ended_content_filter"_s);
        // The thinking contains an object, {"x":1}, that could pass for the start of the answer.
        // Once the closing tag arrives, parsing has to begin anew after it, so the explanation
        // comes from the second object.
        QTest::newRow("explanation, only the closing tag")
                << true
                << QByteArray(
                           "data: {\"choices\":[{\"delta\":{\"content\":\"A greeting? "
                           "{\\\"x\\\":1}\"}}]}\n\n"
                           "data: {\"choices\":[{\"delta\":{\"content\":\"</think>\\n\\n\"}}]}\n\n"
                           "data: {\"choices\":[{\"delta\":{\"content\":\"{\\\"explanation\\\":"
                           "\\\"A greeting\\\"}\"},\"finish_reason\":\"stop\"}]}\n\n")
                << u"A greeting"_s << QString();
        // The object is complete, yet the stream has neither a finish_reason nor [DONE]. The
        // explanation is shown, but the card says that the answer was cut and the history does not
        // get it.
        QTest::newRow("explanation, closed without any end")
                << true
                << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":"
                              "\"{\\\"explanation\\\":\\\"A greeting\\\"}\"}}]}\n\n")
                << u"A greeting"_s << localizedText(u"answer_ended_cut"_s);
        // The same thinking with both tags, each in a piece of its own. There is no finish_reason
        // here: [DONE] alone is enough for the answer to count as complete.
        const QByteArray thinkingExplanation =
                "data: {\"choices\":[{\"delta\":{\"content\":\"<think>\"}}]}\n\n"
                "data: {\"choices\":[{\"delta\":{\"content\":\"A greeting? {\\\"x\\\":1}\"}}]}\n\n"
                "data: {\"choices\":[{\"delta\":{\"content\":\"</think>\\n\\n\"}}]}\n\n"
                "data: {\"choices\":[{\"delta\":{\"content\":\"{\\\"explanation\\\":"
                "\\\"A greeting\\\"}\"}}]}\n\n"
                "data: [DONE]\n\n";
        QTest::newRow("explanation, thinking")
                << true << thinkingExplanation << u"A greeting"_s << QString();
        // The object breaks off inside its string, and "A gree" is still read from it. The length
        // reason arrives in a later event with an empty delta, and the [DONE] after it does not
        // turn the cut answer into a complete one.
        QTest::newRow("explanation, cut at the length limit")
                << true
                << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":"
                              "\"{\\\"explanation\\\":\\\"A gree\"}}]}\n\n"
                              "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"length\"}]}"
                              "\n\ndata: [DONE]\n\n")
                << u"A gree"_s << localizedText(u"answer_ended_length"_s);
        // The body is the one that leaves "Bon" on the card in the polish row. As an explanation
        // that text is no object, so the field stays empty and the message alone is shown.
        QTest::newRow("explanation, llama.cpp error field")
                << true << recorded::llamaCppErrorField() << QString() << llamaCpp;
        QTest::newRow("explanation, gateway error event")
                << true << recorded::gatewayErrorEvent() << QString() << gateway;
    }
    void thinkingAndEndsOfRealServers()
    {
        QFETCH(bool, explain);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(QString, error);
        PolishFixture f;
        QVERIFY(f.ready);
        QVERIFY(f.answerOnce(explain, body));
        // Both kinds of result report their error in the same form, so the message is gathered
        // here and compared once after the branch.
        std::optional<QString> message;
        if (explain) {
            const std::optional<ExplainResult> result = f.manager.explainResults().value(u"a"_s);
            QVERIFY(result);
            QCOMPARE(result->explanation, text);
            message = result->errorMsg;
        } else {
            const std::optional<PolishResult> result = f.manager.polishResults().value(u"a"_s);
            QVERIFY(result);
            QCOMPARE(result->text, text);
            message = result->errorMsg;
        }
        QCOMPARE(message.value_or(QString()), error);
        // The hand-over is made at the end, which has come.
        QCOMPARE(f.polished.size(), !explain && error.isEmpty() ? 1 : 0);
        QCOMPARE(f.explained.size(), explain && error.isEmpty() ? 1 : 0);
        if (!f.polished.isEmpty())
            QCOMPARE(f.polished.first().polishedText, text);
        if (!f.explained.isEmpty())
            QCOMPARE(f.explained.first().explanation, text);
    }

    // Re-running one engine keeps the others' results and requests.
    void rerunOneEngine()
    {
        PolishFixture f;
        QVERIFY(f.ready);
        f.twoEngines();
        f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({u"first"_s}));
        f.manager.handlePolish(u"some text"_s);
        QTRY_VERIFY(f.allCompleted({u"a"_s, u"b"_s}));

        f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({u"second"_s}, 100));
        f.manager.handlePolish(u"some text"_s, f.engine(u"a"_s));
        // The rerun empties a's result before handlePolish() returns, so this holds without a
        // wait. Passing an engine limits the reset to that engine: b keeps its text and its
        // completed flag.
        QVERIFY(!f.manager.polishResults().value(u"a"_s));
        QCOMPARE(f.manager.polishResults().value(u"b"_s)->text, u"first"_s);
        QVERIFY(f.manager.completedStates().value(u"b"_s));
        QTRY_VERIFY(f.allCompleted({u"a"_s}));
        QCOMPARE(f.manager.polishResults().value(u"a"_s)->text, u"second"_s);
        QCOMPARE(f.manager.polishResults().value(u"b"_s)->text, u"first"_s);
        // Two hand-overs from the first round and one from the rerun of a. A repeated request for
        // b would make four.
        QCOMPARE(f.polished.size(), 3);
    }

    // Hidden page: later results are dropped, the end still sets the flags and hands over.
    void resultsAfterThePageWasHidden()
    {
        PolishFixture f;
        QVERIFY(f.ready);
        f.listEngines(Json::array({f.engineJson(u"a"_s)}));
        QCoro::waitFor(f.manager.loadLocalSettings());
        Reply slow = PolishWorkspaceFixture::chatStream({u"early "_s, u"late"_s}, 0);
        // The second piece waits until releaseHeld(), so the page can be hidden between the two
        // pieces, whatever the speed of the machine.
        slow.chunks[1].held = true;
        f.service.script(u"/chat"_s, slow);
        f.manager.handlePolish(u"some text"_s);
        // The first piece must be on the card before the reset. Otherwise the test could not show
        // that the earlier text is kept.
        QTRY_VERIFY(f.manager.polishResults().value(u"a"_s).has_value());
        QCOMPARE(f.manager.polishResults().value(u"a"_s)->text, u"early "_s);

        // Clears the loading flags and marks the page as inactive, but does not stop the stream:
        // the completed flag awaited below is set by its end.
        f.manager.cancelAndReset();
        QVERIFY(!f.manager.isPageActive());
        QVERIFY(f.manager.loadingStates().isEmpty());
        f.service.releaseHeld(); // the late piece and the end
        // Completed at the stream's end, after the late piece.
        QTRY_VERIFY(f.allCompleted({u"a"_s}));
        QCOMPARE(f.manager.polishResults().value(u"a"_s)->text, u"early "_s);
        QCOMPARE(f.polished.size(), 1);
        // The history gets the text the card holds, so the late piece is missing there too.
        QCOMPARE(f.polished[0].polishedText, u"early "_s);
    }

    // The two rows sit on both sides of the limit: 200 characters are accepted and 201 are
    // refused.
    void explainLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("explained");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("201") << 201 << false;
    }
    void explainLimit()
    {
        QFETCH(int, length);
        QFETCH(bool, explained);
        PolishFixture f;
        QVERIFY(f.ready);
        f.listEngines(Json::array({f.engineJson(u"a"_s)}));
        QCoro::waitFor(f.manager.loadLocalSettings());
        f.service.script(u"/chat"_s,
                         PolishWorkspaceFixture::chatStream({u"{\"explanation\":\"x\"}"_s}));
        // The four blanks around the text do not count towards the limit: the 200 row has 204
        // characters and passes, and the toast of the other row speaks of 201 and not 205. The
        // history gets the text with its blanks, as entered.
        const QString text = u"  "_s + QString(length, u'x') + u"  "_s;
        QSignalSpy changed(&f.manager, &PolishManagerProvider::changed);
        f.manager.handleExplain(text);
        if (explained) {
            QCOMPARE(f.manager.mainMode(), MainMode::Explain);
            QTRY_VERIFY(f.allCompleted({u"a"_s}));
            QCOMPARE(f.manager.explainResults().value(u"a"_s)->explanation, u"x"_s);
            QCOMPARE(f.explained.size(), 1);
            QCOMPARE(f.explained[0].originalText, text);
            QVERIFY(f.notifier.toasts.isEmpty());
        } else {
            QCOMPARE(f.notifier.toasts,
                     QStringList{u"解释的文本不能超过 200 个字符，当前 201 个字符"_s});
            // The refusal comes before any state is touched: no signal, the main mode still Polish
            // and no input text taken over. A check placed after the mode switch would break this.
            QCOMPARE(changed.size(), 0);
            QCOMPARE(f.manager.mainMode(), MainMode::Polish);
            QVERIFY(f.manager.inputText().isEmpty());
        }
    }

    // An answer that is no explanation ends in the card's error state with what the engine said,
    // on either road.
    void answerThatIsNoExplanation_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::newRow("direct") << true;
        QTest::newRow("through the service") << false;
    }
    void answerThatIsNoExplanation()
    {
        QFETCH(bool, direct);
        PolishFixture f;
        QVERIFY(f.ready);
        f.setDirectMode(direct);
        f.listEngines(Json::array({f.engineJson(u"a"_s)}));
        QCoro::waitFor(f.manager.loadLocalSettings());
        const QString said = u"I cannot explain that."_s;
        // The two roads stream differently. The pieces of the chat endpoint are joined by the
        // client, while each line of the service carries the whole text so far. Both end in the
        // same sentence, so the checks below are shared.
        if (direct) {
            f.service.script(
                    u"/chat"_s,
                    PolishWorkspaceFixture::chatStream({u"I cannot "_s, u"explain that."_s}));
        } else {
            const auto line = [](const QString &content) -> QByteArray {
                // One JSON object to a line; the line break marks the end of an event.
                return json::dumpUtf8(Json{{"content", content.toStdString()}}) + '\n';
            };
            f.service.script(u"/translate/explain"_s,
                             Reply::stream({line(u"I cannot"_s), line(said)}, 20));
        }
        f.manager.handleExplain(u"hello there"_s);
        QTRY_VERIFY(f.allCompleted({u"a"_s}));
        const std::optional<ExplainResult> result = f.manager.explainResults().value(u"a"_s);
        QVERIFY(result && result->errorCode);
        // The message quotes the whole sentence, so the error has to be made from the full answer
        // at the end and not from the first piece.
        QCOMPARE(result->errorMsg.value_or(QString()), u"解析响应失败: "_s + said);
        QVERIFY(!f.manager.loadingStates().value(u"a"_s));
        QVERIFY(f.explained.isEmpty());
    }

    // The history keeps the model the engine answered with: the user's own model where the
    // engine has one, not "unknown".
    void historyNamesTheUsersModel()
    {
        PolishFixture f;
        QVERIFY(f.ready);
        f.setDirectMode(true);
        // The fixture's engine comes with a model object. It is removed and customModel put in its
        // place, which leaves the user's own name as the one source for the history's model name.
        Json engine = f.engineJson(u"a"_s);
        engine.erase("model");
        engine["customModel"] = "my-model";
        f.listEngines(Json::array({engine}));
        QCoro::waitFor(f.manager.loadLocalSettings());
        f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({u"Better."_s}));
        f.manager.handlePolish(u"a text to polish"_s);
        QTRY_VERIFY(f.allCompleted({u"a"_s}));
        QCOMPARE(f.polished.size(), 1);
        QCOMPARE(f.polished[0].modelName, u"my-model"_s);
    }

    void noEnabledEngine_data()
    {
        QTest::addColumn<bool>("explain");
        QTest::addColumn<QString>("toast");
        QTest::newRow("polish") << false << u"没有启用的润色引擎"_s;
        QTest::newRow("explain") << true << u"没有启用的引擎"_s;
    }
    void noEnabledEngine()
    {
        QFETCH(bool, explain);
        QFETCH(QString, toast);
        PolishFixture f;
        QVERIFY(f.ready);
        f.listEngines(Json::array({f.engineJson(u"a"_s)}));
        QCoro::waitFor(f.manager.loadLocalSettings());
        // Switches off the single engine that is listed. The same switch counts for both ways in,
        // since an explanation then finds no engine either.
        f.manager.updateLocalPolishEngineState(f.engine(u"a"_s), false);
        if (explain)
            f.manager.handleExplain(u"word"_s);
        else
            f.manager.handlePolish(u"some text"_s);
        QCOMPARE(f.notifier.toasts, QStringList{toast});
        // The input and the main mode are taken over although no engine can answer, unlike for a
        // text above the length limit, which leaves both as they were.
        QCOMPARE(f.manager.inputText(), explain ? u"word"_s : u"some text"_s);
        QCOMPARE(f.manager.mainMode(), explain ? MainMode::Explain : MainMode::Polish);
    }

    // Switches and display modes: what takes part, what is stored, what notifies.
    void switchesAndDisplayModes()
    {
        PolishFixture f;
        QVERIFY(f.ready);
        Json list = Json::array({f.engineJson(u"a"_s), f.engineJson(u"b"_s), f.engineJson(u"c"_s)});
        // Takes c out of the offer altogether: it is missing from the enabled engines here and
        // from the stored switches further down.
        list[2]["model"]["supportPolishing"] = false; // never offered for polishing
        f.listEngines(list);
        QCoro::waitFor(f.manager.loadLocalSettings());
        const auto ids = [](const QList<Engine> &engines) {
            QStringList list;
            for (const Engine &engine : engines)
                list << engine.id;
            return list;
        };
        QCOMPARE(ids(f.manager.enabledPolishEngines()), (QStringList{u"a"_s, u"b"_s}));

        QSignalSpy changed(&f.manager, &PolishManagerProvider::changed);
        // The display mode and the switch are separate. With "2" engine a stays enabled but drops
        // out of the list that also looks at the display modes.
        f.manager.updateLocalPolishEngineCollapsedState(f.engine(u"a"_s), u"2"_s);
        QCOMPARE(ids(f.manager.enabledPolishEngines()), (QStringList{u"a"_s, u"b"_s}));
        QCOMPARE(ids(f.manager.enabledPolishEnginesWithCollapsedStates()), QStringList{u"b"_s});
        f.manager.updateLocalPolishEngineState(f.engine(u"b"_s), false);
        QCOMPARE(ids(f.manager.enabledPolishEngines()), QStringList{u"a"_s});
        // One signal for the display mode and one for the switch.
        QCOMPARE(changed.size(), 2);
        // Wrapped in an optional because the getters return one and QTRY_COMPARE needs the same
        // type on both sides.
        const std::optional<QMap<QString, bool>> switches =
                QMap<QString, bool>{{u"a"_s, true}, {u"b"_s, false}};
        const std::optional<QMap<QString, QString>> modes =
                QMap<QString, QString>{{u"a"_s, u"2"_s}};
        // The two updates return before their saves are done, so the store is read again and again
        // until it holds the expected map.
        QTRY_COMPARE(QCoro::waitFor(f.settingDb.getPolishEngineStates()), switches);
        QTRY_COMPARE(QCoro::waitFor(f.settingDb.getPolishEngineCollapsedStates()), modes);
        f.manager.updateLocalPolishEngineCollapsedState(f.engine(u"a"_s), u"1"_s);

        // Modes switch only when they differ; a switch of the main mode clears the results.
        f.service.script(u"/chat"_s, PolishWorkspaceFixture::chatStream({u"x"_s}));
        f.manager.handlePolish(u"some text"_s);
        QTRY_VERIFY(f.allCompleted({u"a"_s}));
        QVERIFY(!f.manager.polishResults().isEmpty());
        // Drops the signals counted so far, so the next checks start from zero.
        changed.clear();
        // Polish and Correct are already in force, so setting them again must stay silent. The
        // input text does change, yet it sends no signal either.
        f.manager.setMainMode(MainMode::Polish);
        f.manager.setPolishMode(PolishMode::Correct);
        f.manager.setInputText(u"edited"_s);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(f.manager.inputText(), u"edited"_s);
        f.manager.setMainMode(MainMode::Explain);
        QVERIFY(f.manager.polishResults().isEmpty());
        QVERIFY(f.manager.completedStates().isEmpty());
        f.manager.setPolishMode(PolishMode::Enrich);
        // One signal for the change to Explain and one for the new style Enrich, which is stored
        // as 3.
        QCOMPARE(changed.size(), 2);
        // The save is not awaited.
        QTRY_COMPARE(QCoro::waitFor(f.settingDb.getLastPolishMode()), std::optional<int>(3));
    }

    // No stored switches: built-in engines and overrides on, others off, nothing stored, and the
    // display modes not read; stored switches bring the display modes in.
    void defaultSwitches()
    {
        PolishFixture f;
        QVERIFY(f.ready);
        // Stored before the first load, so that the empty display modes checked below show that
        // this load skipped them and not that none existed.
        QCoro::waitFor(f.settingDb.savePolishEngineCollapsedStates({{u"a"_s, u"2"_s}}));
        f.listEngines(Json::array({f.engineJson(u"a"_s)}));
        NewLocalEngine own;
        own.name = u"Own"_s;
        own.customModel = u"m"_s;
        const std::optional<QString> ownId = QCoro::waitFor(f.engines.createLocalEngine(own));
        QVERIFY(ownId);
        QCoro::waitFor(f.manager.loadLocalSettings());
        QCOMPARE(f.manager.engineStates(), (QMap<QString, bool>{{u"a"_s, true}, {*ownId, false}}));
        QVERIFY(f.manager.collapsedStates().isEmpty());
        // The defaults live in memory only; a load that finds no stored switches does not write
        // them back.
        QVERIFY(!QCoro::waitFor(f.settingDb.getPolishEngineStates()));

        // A stored map that does not fit the engine list: it lacks a and names an engine that does
        // not exist. The load fills in a with its default, drops "gone" and keeps the user's
        // choice for the own engine.
        QCoro::waitFor(f.settingDb.savePolishEngineStates({{*ownId, true}, {u"gone"_s, true}}));
        QCoro::waitFor(f.manager.loadLocalSettings());
        QCOMPARE(f.manager.engineStates(), (QMap<QString, bool>{{u"a"_s, true}, {*ownId, true}}));
        const std::optional<QMap<QString, bool>> stored =
                QCoro::waitFor(f.settingDb.getPolishEngineStates());
        // This time the corrected map has been written back, so the store and the manager hold the
        // same two entries.
        QCOMPARE(stored, std::optional(f.manager.engineStates()));
        QCOMPARE(f.manager.collapsedStates(), (QMap<QString, QString>{{u"a"_s, u"2"_s}}));
    }

    void storedPolishMode_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<PolishMode>("mode");
        QTest::newRow("0") << 0 << PolishMode::Correct;
        QTest::newRow("2") << 2 << PolishMode::Concise;
        QTest::newRow("3") << 3 << PolishMode::Enrich;
        // 4 lies outside the styles used here and falls back to Correct, the style that 0 stands
        // for as well.
        QTest::newRow("4") << 4 << PolishMode::Correct;
    }
    void storedPolishMode()
    {
        QFETCH(int, stored);
        QFETCH(PolishMode, mode);
        PolishFixture f;
        QVERIFY(f.ready);
        QCoro::waitFor(f.settingDb.saveLastPolishMode(stored));
        QCoro::waitFor(f.manager.loadLocalSettings());
        QCOMPARE(f.manager.polishMode(), mode);
    }

    // A new engine list brings the switches of its engines in.
    void engineFetchReloadsTheSwitches()
    {
        PolishFixture f;
        QVERIFY(f.ready);
        // Without engines there is nothing to switch, so this load ends with an empty map. The
        // later entry can then come just from the new list.
        QCoro::waitFor(f.manager.loadLocalSettings());
        QVERIFY(f.manager.engineStates().isEmpty());
        f.listEngines(Json::array({f.engineJson(u"a"_s)}));
        // No second loadLocalSettings() is called. The arrival of the list sets off the reload,
        // which ends some time later, hence the retry.
        QTRY_COMPARE(f.manager.engineStates(), (QMap<QString, bool>{{u"a"_s, true}}));
    }

    // Each row feeds raw events to the static converter. The delivered column holds what a card
    // would get, written as a text with " (partial)" or "error: " around it, so one string
    // comparison covers the kind and the content.
    void explainConversion_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("delivered"); // explanation, or "error: " and message
        QTest::addColumn<bool>("ends");
        // The first event leaves {"explanation":"ab unclosed, which is read as the partial "ab".
        // The second adds c"} and completes the object, which gives the final "abc".
        QTest::newRow("pieces of one object")
                << QStringList{u"{\"text\":\"{\\\"explanation\\\":\\\"ab\",\"isPartial\":true}"_s,
                               u"{\"text\":\"c\\\"}\",\"isPartial\":false}"_s}
                << QStringList{u"ab (partial)"_s, u"abc"_s} << false;
        // The text so far does not begin an object, so the converter delivers nothing and waits
        // for more.
        QTest::newRow("not an object yet")
                << QStringList{u"{\"text\":\"[1,\",\"isPartial\":true}"_s} << QStringList{}
                << false;
        // The object is complete but its explanation is a number. The card gets the placeholder
        // for an answer still being read, marked as partial although the event has no isPartial.
        QTest::newRow("wrong type") << QStringList{u"{\"text\":\"{\\\"explanation\\\":5}\"}"_s}
                                    << QStringList{u"正在解析中... (partial)"_s} << false;
        // A malformed event is reported but does not end the stream; the error event in the next
        // row does.
        QTest::newRow("not an object")
                << QStringList{u"\"oops\""_s}
                << QStringList{u"error: 解析响应失败: the event is not an object"_s} << false;
        QTest::newRow("error event") << QStringList{u"{\"error\":\"boom\",\"errorCode\":\"-1\"}"_s}
                                     << QStringList{u"error: boom"_s} << true;
    }
    void explainConversion()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, delivered);
        QFETCH(bool, ends);
        // Belongs outside the loop: the converter adds the text of each event to it and parses the
        // whole. A fresh string per event would leave the second piece, c"}, without its
        // beginning.
        QString text;
        QStringList got;
        bool ended = false;
        for (const QString &event : events) {
            // Starts as false for each event, while ended keeps a true once it was seen, so the
            // row learns whether some event asked for the end.
            bool endStream = false;
            const std::optional<ExplainResult> result =
                    PolishManagerProvider::convertAiStreamToExplainResult(*json::parse(event), text,
                                                                          endStream);
            ended = ended || endStream;
            // No result means that the event gives the card nothing to show. It adds no entry, but
            // its end flag has been taken into account above.
            if (!result)
                continue;
            if (result->errorCode)
                got << u"error: "_s + result->errorMsg.value_or(QString());
            else
                got << result->explanation + (result->isPartial ? u" (partial)"_s : QString());
        }
        QCOMPARE(got, delivered);
        QCOMPARE(ended, ends);
    }
};

TAVOLUNE_TEST(TestPolishManager)
#include "tst_polish_manager.moc"
