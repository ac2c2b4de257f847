#pragma once

#include "core/json.h"
#include "models/engine.h"
#include "models/language.h"
#include "models/polish_result.h"
#include "services/engine_stream.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class PromptService;
class QNetworkAccessManager;
class QNetworkReply;

// The client of engines called directly at their chat-completion endpoint (streamed answers as
// server-sent events). Its streams carry JSON events ({"isPartial", "text", "reasoningContent"},
// {"completed"}, {"error", "errorCode"}), as objects: an answer of megabytes is not written out
// and read again on the way; polish carries PolishResult records. A long line of the answer is
// decoded on a worker thread (ChatAnswerDecoding), its events in their order. Each engine has at
// most one running request per instance: a new one closes the old one, and a request that is no
// longer current (superseded or cancelled) delivers nothing more. Owned by its manager (or one
// image recognition run); UI thread only.
class AiTranslateService final : public QObject
{
    Q_OBJECT

public:
    template <typename T>
    using Stream = std::unique_ptr<ResultStream<T>>;

    explicit AiTranslateService(PromptService &prompts, QObject *parent = nullptr);
    ~AiTranslateService() override;

    Stream<Json> translateText(Engine engine, Language from, bool isLearningMode, QString text,
                               Language to);
    // mode: "correct", "concise" or "enrich".
    Stream<PolishResult> polish(Engine engine, QString mode, QString text);
    Stream<Json> explain(Engine engine, QString text);
    Stream<Json> recognizeImageText(Engine engine, QString imageBase64);

    // Ends every running request of this instance; none delivers anything further.
    void cancelCurrentRequest();

private:
    using EventSink = std::function<void(const Json &event)>;

    // `userText` is the text the user gave (none for a picture): the answer's reader takes the
    // markers it holds as text.
    void sendStreamRequest(EngineStream *out, Engine engine, QString userText, Json messages,
                           std::optional<Json> extraParams, EventSink sink);
    bool isCurrent(const QString &engineId, quint64 number, quint64 globalVersion) const;
    Stream<Json> eventStream(std::function<void(ResultStream<Json> *)> start);

    PromptService &m_prompts;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QHash<QString, QPointer<QNetworkReply>> m_activeClients;
    QHash<QString, quint64> m_engineVersions;
    quint64 m_globalVersion = 0;
};
