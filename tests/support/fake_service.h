#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <memory>
#include <optional>

class QTcpSocket;

// A stand-in for the application's service: HTTP/1.1 on 127.0.0.1 (port 0) on the thread that
// made it, with byte-level control over each answer. Every path answers from its script when it
// has one, otherwise from the built-in endpoints (the envelope, the sign-in calls, the account
// calls and the prompt set). The device header and the sign-in payload are decrypted with the
// payload key of the environment and checked; every request is logged and counted.
class FakeService final : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1StringView kSmsCode{"246810"};
    // The signing secret that "/baidu/general" checks its "sign" against.
    static constexpr QLatin1StringView kBaiduSecret{"baidu-secret"};

    struct Chunk
    {
        QByteArray bytes;
        int delayMs = 0; // before this piece is written
        // Written only once the test calls releaseHeld(), and the rest of the answer after it:
        // an answer that comes after the test's own steps, whatever their speed.
        bool held = false;
    };

    // One scripted answer.
    struct Reply
    {
        int status = 200;
        QByteArray contentType = "application/json";
        QList<Chunk> chunks; // the body, written piece by piece (chunked transfer encoding)
        bool closeMidBody = false; // drop the connection after the pieces, before the body ends
        bool hang = false; // read the request, never answer
        QList<QByteArray> headerLines; // extra answer headers, such as "Set-Cookie: a=1"

        static Reply json(const Json &body, int status = 200);
        static Reply envelope(const Json &data); // {"code": 0, "msg": "ok", "data": data}
        static Reply text(const QByteArray &body, int status = 200,
                          const QByteArray &contentType = "text/html");
        static Reply stream(const QList<QByteArray> &pieces, int delayMs = 0);
        // A recorded answer written again in small pieces that follow neither its lines nor its
        // characters; a body that opens with "{" goes out as JSON, any other as an event stream.
        static Reply replay(const QByteArray &body, int delayMs = 10);
    };

    struct Request
    {
        QByteArray method;
        QString path; // without the base path: "/users/info"
        QString query;
        QHash<QByteArray, QByteArray> headers; // lower-cased names
        QByteArray body;
        std::optional<QString> deviceId; // the identity inside "xxx-d-d", when it decrypts
        std::optional<Json> signInPayload; // the decrypted "keys" of "/users/tempToken"
    };

    explicit FakeService(QObject *parent = nullptr);
    ~FakeService() override;

    bool listen();
    QUrl baseUrl() const; // "http://127.0.0.1:<port>/api/"

    void script(const QString &path, const Reply &reply);
    // The path answers from the built-in endpoints again.
    void unscript(const QString &path) { m_scripts.remove(path); }

    const QList<Request> &requests() const { return m_requests; }
    std::optional<Request> lastRequest(const QString &path) const;
    int hits(const QString &path) const { return m_hits.value(path); }
    // The answers waiting at a held piece (Chunk::held); releaseHeld() writes them on.
    int heldAnswers() const { return static_cast<int>(m_held.size()); }
    void releaseHeld();
    int openConnections() const { return static_cast<int>(m_sockets.size()); }
    const QStringList &issuedTokens() const { return m_issuedTokens; }

    // The images "/translate/img-translate" received, by key.
    const QHash<QString, QByteArray> &uploadedImages() const { return m_uploads; }
    // The data "/translate/img-translate" answers with; by default {"success": true, "key": the
    // key it received}. The image is kept under the answered key, else the received one.
    void setUploadAnswer(const Json &data) { m_uploadAnswer = data; }

    // The engine list "/engines/list" hands out; plain "appId", "apiKey" and "secretKey" texts
    // are sent encrypted with the payload cipher, as the service does. By default the built-in
    // engines: "GPT" at this service's chat endpoint and "百度翻译" at its Baidu interface.
    void setEngines(const Json &engines) { m_engines = engines; }
    Json builtInEngines() const;
    // The model of the built-in GPT, also listed for its company.
    static Json builtInModel();
    // The prompt set "/translate/prompts" hands out.
    static Json promptSet();

    // The update check "/app-version/check-update": answers this data (by default no update)
    // to a body with a text "currentVersion" and "platform"; anything else is refused.
    void setUpdateAnswer(const Json &data) { m_updateAnswer = data; }

    // The companies "/engines-company/client/available" offers and the model lists
    // "/engines-model" answers per "companyId" (an unknown company is refused).
    void setEngineCompanies(const Json &companies) { m_companies = companies; }
    void setEngineCompanyModels(const QHash<QString, Json> &models) { m_companyModels = models; }
    static Json engineCompanies();
    static QHash<QString, Json> engineCompanyModels();
    // engineCompanies() with every company's address and icon at this service, so that an
    // engine made from one answers too (the program uses these).
    Json engineCompaniesHere() const;
    // "/icons/<name>.png" of this service: "openai", "gpt", "baidu", "baiduai" and "closed".
    std::string iconAddress(const QString &name) const;

    // The account screens and feedback: a path listed here ("/auth/send-sms", "/auth/login",
    // "/users/send-email-code", "/users/bind-email", "/users/recover-account/send-code",
    // "/users/recover-account", "/feedback/my", "/feedback/submit", ...) answers with the service's
    // refusal {"code": 1099, "msg": message} until it is cleared. "/feedback/submit" keeps each
    // accepted body as a new pending record at the head of what "/feedback/my" hands out.
    void failPath(const QString &path, const QString &message = QStringLiteral("服务暂不可用"))
    {
        m_failingPaths.insert(path, message);
    }
    void clearFailure(const QString &path) { m_failingPaths.remove(path); }
    void setFeedbacks(const Json &feedbacks) { m_feedbacks = feedbacks; }
    const Json &feedbacks() const { return m_feedbacks; }
    // The account record "/users/info" hands out; "/users/bind-email" sets its "email".
    const Json &userRecord() const { return m_userRecord; }
    // Notices: GET "/notices" answers the list set here (by default sampleNotices(), whose images
    // point at this service); "/images/<name>.png" serves a small PNG named in its colour, and
    // "/images/missing.png" is refused. FAKE_SERVICE_NOTICES ("object", "bad-element", "fail")
    // and FAKE_SERVICE_FORCE_UPDATE ("1") pick other answers when the program starts;
    // FAKE_SERVICE_CHAT_REPLAY names a file of a recorded answer that "/chat/completions" replays.
    void setNotices(const Json &notices) { m_notices = notices; }
    Json sampleNotices() const;
    void applyEnvironmentVariants();

private:
    std::optional<Reply> answerNotices(const Request &request) const;
    std::optional<Json> m_notices;

    struct Connection
    {
        QByteArray buffer;
        bool hung = false;
        bool busy = false; // an answer is being written
    };

    void accept();
    void readFrom(QTcpSocket *socket);
    bool takeRequest(Connection &connection, Request &request);
    void decodeSecrets(Request &request) const;
    Reply answer(const Request &request);
    // The engine endpoints called directly (no device header): chat completion and Baidu.
    std::optional<Reply> answerEngine(const Request &request) const;
    // A chat completion in the shape its request asks for: a recognised text for an image, a
    // JSON explanation or word study, a marked polish, else the text back (a translation).
    static Reply chatAnswer(const Json &body);
    // The image upload: a multipart form with "file" and "key".
    Reply answerUpload(const Request &request);
    // The streamed translation endpoints of the service.
    std::optional<Reply> answerStream(const Request &request) const;
    void write(QTcpSocket *socket, const Reply &reply, bool keepAlive);
    void writePiece(QPointer<QTcpSocket> socket, std::shared_ptr<const Reply> reply, int index,
                    bool keepAlive);
    static void writeChunk(QTcpSocket *socket, const QByteArray &bytes);

    struct HeldAnswer
    {
        QPointer<QTcpSocket> socket;
        std::shared_ptr<const Reply> reply;
        int index = 0; // the held piece
        bool keepAlive = true;
    };
    QList<HeldAnswer> m_held;

    QTcpServer m_server;
    QHash<QTcpSocket *, Connection> m_sockets;
    QHash<QString, Reply> m_scripts;
    QList<Request> m_requests;
    QHash<QString, int> m_hits;
    QStringList m_issuedTokens;
    QHash<QString, QByteArray> m_uploads;
    std::optional<Json> m_uploadAnswer;
    Json m_userRecord;
    std::optional<Json> m_engines;
    Json m_updateAnswer = Json{{"hasUpdate", false}};
    Json m_companies = engineCompanies();
    QHash<QString, Json> m_companyModels = engineCompanyModels();
    // The account screens and feedback.
    std::optional<Reply> answerAccountAndFeedback(const Request &request);
    QHash<QString, QString> m_failingPaths;
    Json m_feedbacks = Json::array();
};
