#include "support/fake_service.h"

#include "services/encryption_service.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr QLatin1StringView kBasePath("/api");

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

FakeService::Reply refusal(int code, const char *message, int status = 200)
{
    return FakeService::Reply::json(Json{{"code", code}, {"msg", message}}, status);
}

// The parts of a "multipart/form-data" body by name; files and texts alike.
std::optional<QHash<QByteArray, QByteArray>> formParts(const QByteArray &contentType,
                                                       const QByteArray &body)
{
    const qsizetype at = contentType.indexOf("boundary=");
    if (!contentType.startsWith("multipart/form-data") || at < 0)
        return std::nullopt;
    QByteArray boundary = contentType.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    QHash<QByteArray, QByteArray> parts;
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        position += delimiter.size();
        if (body.mid(position, 2) == "--")
            return parts; // the closing delimiter
        const qsizetype headEnd = body.indexOf("\r\n\r\n", position);
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), position);
        if (headEnd < 0 || next < 0 || next < headEnd)
            return std::nullopt;
        const QByteArray head = body.mid(position, headEnd - position);
        const qsizetype name = head.indexOf("name=\"");
        if (name < 0)
            return std::nullopt;
        const qsizetype nameEnd = head.indexOf('"', name + 6);
        parts.insert(head.mid(name + 6, nameEnd - name - 6),
                     body.mid(headEnd + 4, next - headEnd - 4));
        position = next + 2;
    }
    return std::nullopt;
}

// "/icons/<name>.png": the icons of the engines and companies this service lists, drawn here (a
// rounded tile in the company's colour with a white mark) so that the try-out program shows
// engine icons without reaching out. Point by point, four samples a side for smooth edges: the
// program has no GUI application, which QPainter's text would need.
std::optional<FakeService::Reply> iconReply(const QString &path)
{
    if (!path.startsWith(u"/icons/"_s) || !path.endsWith(u".png"_s))
        return std::nullopt;
    using Mark = bool (*)(double x, double y); // x and y in [-1, 1]
    struct Look
    {
        QRgb tile;
        Mark mark;
    };
    static const QHash<QString, Look> looks{
            {u"openai"_s,
             {qRgb(0x10, 0xA3, 0x7F),
              [](double x, double y) {
                  const double r = std::hypot(x, y);
                  return r > 0.32 && r < 0.58;
              }}},
            {u"gpt"_s,
             {qRgb(0x34, 0x3A, 0x46),
              [](double x, double y) {
                  const double r = std::hypot(x, y);
                  return (r > 0.36 && r < 0.58) || r < 0.18;
              }}},
            {u"baidu"_s,
             {qRgb(0x29, 0x32, 0xE1),
              [](double x, double y) {
                  const auto dot = [x, y](double cx, double cy, double r) {
                      return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
                  };
                  return dot(0, 0.28, 0.32) || dot(-0.56, -0.12, 0.16) || dot(-0.22, -0.5, 0.16)
                          || dot(0.22, -0.5, 0.16) || dot(0.56, -0.12, 0.16);
              }}},
            {u"baiduai"_s,
             {qRgb(0x4E, 0x6E, 0xF2),
              [](double x, double y) {
                  const double d = std::abs(x) + std::abs(y);
                  return d > 0.24 && d < 0.6;
              }}},
            {u"closed"_s,
             {qRgb(0x8A, 0x8F, 0x98),
              [](double x, double y) {
                  return std::abs(y) < 0.14 && std::abs(x) < 0.56;
              }}},
    };
    const auto look = looks.constFind(path.mid(7).chopped(4));
    if (look == looks.cend())
        return FakeService::Reply::text("no such icon", 404);
    constexpr int kSide = 64;
    constexpr int kSamples = 4;
    // The tile: a square with rounded corners of this radius.
    const auto onTile = [](double x, double y) {
        constexpr double kCorner = 0.36;
        const double dx = std::max(std::abs(x) - (1 - kCorner), 0.0);
        const double dy = std::max(std::abs(y) - (1 - kCorner), 0.0);
        return dx * dx + dy * dy < kCorner * kCorner;
    };
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    for (int row = 0; row < kSide; ++row) {
        for (int column = 0; column < kSide; ++column) {
            int tile = 0;
            int mark = 0;
            for (int i = 0; i < kSamples * kSamples; ++i) {
                const double x = (column + (i % kSamples + 0.5) / kSamples) * 2 / kSide - 1;
                const double y = 1 - (row + (i / kSamples + 0.5) / kSamples) * 2 / kSide;
                if (onTile(x, y)) {
                    ++tile;
                    mark += look->mark(x, y);
                }
            }
            const double white = tile ? double(mark) / tile : 0;
            const auto channel = [white](int value) {
                return int(value + (255 - value) * white + 0.5);
            };
            image.setPixel(column, row,
                           qRgba(channel(qRed(look->tile)), channel(qGreen(look->tile)),
                                 channel(qBlue(look->tile)), tile * 255 / (kSamples * kSamples)));
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return FakeService::Reply::text(png, 200, "image/png");
}

} // namespace

FakeService::Reply FakeService::Reply::json(const Json &body, int status)
{
    Reply reply;
    reply.status = status;
    reply.chunks = {Chunk{json::dumpUtf8(body), 0}};
    return reply;
}

FakeService::Reply FakeService::Reply::envelope(const Json &data)
{
    return json(Json{{"code", 0}, {"msg", "ok"}, {"data", data}});
}

FakeService::Reply FakeService::Reply::text(const QByteArray &body, int status,
                                            const QByteArray &contentType)
{
    Reply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.chunks = {Chunk{body, 0}};
    return reply;
}

FakeService::Reply FakeService::Reply::stream(const QList<QByteArray> &pieces, int delayMs)
{
    Reply reply;
    reply.contentType = "text/event-stream";
    for (const QByteArray &piece : pieces)
        reply.chunks.append(Chunk{piece, delayMs});
    return reply;
}

FakeService::Reply FakeService::Reply::replay(const QByteArray &body, int delayMs)
{
    constexpr qsizetype kPiece = 61; // odd, so that the cuts wander through lines and characters
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < body.size(); at += kPiece)
        pieces.append(body.mid(at, kPiece));
    Reply reply = stream(pieces, delayMs);
    if (body.trimmed().startsWith('{'))
        reply.contentType = "application/json";
    return reply;
}

FakeService::FakeService(QObject *parent)
    : QObject(parent)
    , m_userRecord(Json{{"uid", "u-1001"},
                        {"phone", "13800000000"},
                        {"isAdmin", false},
                        {"status", 0},
                        {"email", nullptr},
                        {"emailVerified", false}})
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeService::accept);
}

FakeService::~FakeService()
{
    for (QTcpSocket *socket : m_sockets.keys()) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

bool FakeService::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeService::baseUrl() const
{
    return QUrl(u"http://127.0.0.1:"_s + QString::number(m_server.serverPort()) + kBasePath + u'/');
}

void FakeService::script(const QString &path, const Reply &reply)
{
    m_scripts.insert(path, reply);
}

std::optional<FakeService::Request> FakeService::lastRequest(const QString &path) const
{
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (it->path == path)
            return *it;
    }
    return std::nullopt;
}

void FakeService::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_sockets.insert(socket, Connection());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_sockets.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeService::readFrom(QTcpSocket *socket)
{
    auto it = m_sockets.find(socket);
    if (it == m_sockets.end())
        return;
    it->buffer += socket->readAll();
    if (it->busy || it->hung)
        return;
    Request request;
    if (!takeRequest(*it, request))
        return;

    decodeSecrets(request);
    m_requests.append(request);
    ++m_hits[request.path];

    const Reply reply = answer(request);
    if (reply.hang) {
        m_sockets[socket].hung = true;
        return;
    }
    m_sockets[socket].busy = true;
    write(socket, reply, request.headers.value("connection").toLower() != "close");
}

bool FakeService::takeRequest(Connection &connection, Request &request)
{
    const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QList<QByteArray> lines = connection.buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (connection.buffer.size() < headEnd + 4 + length)
        return false;
    request.body = connection.buffer.mid(headEnd + 4, length);
    connection.buffer.remove(0, headEnd + 4 + length);

    request.method = requestLine.value(0);
    const QUrl target(QString::fromLatin1(requestLine.value(1)));
    request.path = target.path();
    if (request.path.startsWith(kBasePath))
        request.path.remove(0, kBasePath.size());
    request.query = target.query();
    return true;
}

void FakeService::decodeSecrets(Request &request) const
{
    const QByteArray header = request.headers.value("xxx-d-d");
    if (!header.isEmpty()) {
        const Result<Json> device = EncryptionService::decryptUserInfo(
                QString::fromUtf8(QByteArray::fromPercentEncoding(header)));
        if (device && device->is_object()) {
            if (const std::optional<QString> reversed = json::string(*device, "o")) {
                const QList<uint> characters = reversed->toUcs4();
                request.deviceId = QString::fromStdU32String(
                        std::u32string(characters.crbegin(), characters.crend()));
            }
        }
    }
    if (request.path == u"/users/tempToken"_s) {
        const std::optional<Json> body = json::parse(request.body);
        if (body && body->is_object()) {
            if (const std::optional<QString> keys = json::string(*body, "keys")) {
                if (Result<Json> payload = EncryptionService::decryptUserInfo(*keys))
                    request.signInPayload = std::move(payload).value();
            }
        }
    }
}

FakeService::Reply FakeService::answer(const Request &request)
{
    if (const auto scripted = m_scripts.constFind(request.path); scripted != m_scripts.cend())
        return *scripted;
    if (std::optional<Reply> engine = answerEngine(request))
        return *engine;
    if (std::optional<Reply> notices = answerNotices(request))
        return *notices;
    if (std::optional<Reply> icon = iconReply(request.path))
        return *icon;
    if (!request.deviceId || request.deviceId->isEmpty())
        return refusal(400, "设备标识无效", 400);
    if (std::optional<Reply> account = answerAccountAndFeedback(request))
        return *account;

    const std::optional<Json> body = json::parse(request.body);
    const auto field = [&body](const char *key) {
        return body && body->is_object() ? json::string(*body, key).value_or(QString()) : QString();
    };
    const auto signedIn = [this, &request] {
        const QByteArray authorization = request.headers.value("authorization");
        return authorization.startsWith("Bearer ")
                && m_issuedTokens.contains(QString::fromUtf8(authorization.mid(7)));
    };
    const auto issueToken = [this] {
        m_issuedTokens.append(u"token-"_s + QUuid::createUuid().toString(QUuid::Id128));
        return m_issuedTokens.last();
    };
    const QString &path = request.path;

    if (path == u"/users/tempToken"_s) {
        const std::optional<QString> deviceId = request.signInPayload
                ? json::string(*request.signInPayload, "deviceId")
                : std::nullopt;
        if (!deviceId || *deviceId != *request.deviceId)
            return refusal(1001, "设备校验失败");
        return Reply::envelope(Json{{"token", issueToken().toStdString()}});
    }
    if (path == u"/auth/send-sms"_s)
        return field("phone").isEmpty() ? refusal(1002, "手机号无效") : Reply::envelope(nullptr);
    if (path == u"/auth/login"_s) {
        if (field("phone").isEmpty() || field("code") != kSmsCode)
            return refusal(1003, "验证码错误");
        return Reply::envelope(issueToken().toStdString());
    }
    if (path == u"/users/app-info"_s)
        return Reply::envelope(
                Json{{"websiteUrl", "https://tavolune.example/"}, {"useClientDirectMode", true}});
    if (path == u"/users/info"_s) {
        if (!signedIn())
            return refusal(401, "未登录", 401);
        const Result<QString> record = EncryptionService::encryptUserInfo(m_userRecord);
        return record ? Reply::envelope(Json{{"data", record->toStdString()}})
                      : refusal(500, "加密失败", 500);
    }
    if (path == u"/users/send-email-code"_s || path == u"/users/recover-account/send-code"_s)
        return field("email").isEmpty() ? refusal(1004, "邮箱无效") : Reply::envelope(nullptr);
    if (path == u"/users/bind-email"_s) {
        if (!signedIn())
            return refusal(401, "未登录", 401);
        return field("email").isEmpty() || field("code").isEmpty() ? refusal(1005, "验证码错误")
                                                                   : Reply::envelope(nullptr);
    }
    if (path == u"/users/recover-account"_s) {
        return field("email").isEmpty() || field("code").isEmpty() ? refusal(1005, "验证码错误")
                                                                   : Reply::envelope(nullptr);
    }
    if (path == u"/translate/prompts"_s)
        return Reply::envelope(promptSet());
    if (path == u"/engines/list"_s) {
        Json engines = m_engines.value_or(builtInEngines());
        for (Json &engine : engines) {
            for (const char *key : {"appId", "apiKey", "secretKey"}) {
                if (!engine.is_object() || !engine.contains(key) || !engine[key].is_string()
                    || engine[key].get_ref<const std::string &>().empty())
                    continue;
                const Result<QString> cipher = EncryptionService::encryptUserInfo(engine[key]);
                if (!cipher)
                    return refusal(500, "加密失败", 500);
                engine[key] = cipher->toStdString();
            }
        }
        return Reply::envelope(engines);
    }
    if (path == u"/translate/img-translate"_s)
        return answerUpload(request);
    if (path == u"/translate/img-translate-result"_s) {
        const QString key = field("key");
        if (!m_uploads.contains(key))
            return Reply::json(Json{{"error", "图片不存在或已过期"}}, 404);
    }
    if (std::optional<Reply> stream = answerStream(request))
        return *stream;
    // The update check.
    if (path == u"/app-version/check-update"_s) {
        if (field("currentVersion").isEmpty() || field("platform").isEmpty())
            return refusal(1006, "版本参数无效");
        return Reply::envelope(m_updateAnswer);
    }
    // The companies and models of the engine form.
    if (path == u"/engines-company/client/available"_s)
        return Reply::envelope(m_companies);
    if (path == u"/engines-model"_s) {
        const QString companyId =
                QUrlQuery(request.query).queryItemValue(u"companyId"_s, QUrl::FullyDecoded);
        const auto models = m_companyModels.constFind(companyId);
        if (companyId.isEmpty() || models == m_companyModels.cend())
            return refusal(1007, "厂商不存在");
        return Reply::envelope(Json{{"list", *models}, {"total", models->size()}});
    }
    return refusal(404, "not found", 404);
}

Json FakeService::engineCompanies()
{
    return Json::array({
            Json{{"id", "c-openai"},
                 {"companyCode", "openai"},
                 {"companyName", "OpenAI"},
                 {"companyType", "ai"},
                 {"allowUserCreate", true},
                 {"appidApplyUrl", "https://platform.example/api-keys"},
                 {"baseUrl", "https://api.example/v1"}},
            Json{{"id", "c-baidu"},
                 {"companyCode", "baidu"},
                 {"companyName", "百度翻译"},
                 {"companyType", "baidu"},
                 {"appidApplyUrl", "https://fanyi.example/apply"}},
            Json{{"id", "c-baiduai"},
                 {"companyCode", "baiduai"},
                 {"companyName", "百度AI"},
                 {"companyType", "baiduai"}},
            Json{{"id", "c-closed"},
                 {"companyCode", "closed"},
                 {"companyName", "Closed Co"},
                 {"allowUserCreate", false}},
    });
}

std::string FakeService::iconAddress(const QString &name) const
{
    return baseUrl().resolved(QUrl(u"icons/"_s + name + u".png"_s)).toString().toStdString();
}

Json FakeService::engineCompaniesHere() const
{
    const QHash<QString, QString> paths{{u"ai"_s, u"chat/completions"_s},
                                        {u"baidu"_s, u"baidu/general"_s},
                                        {u"baiduai"_s, u"baidu/ai"_s}};
    Json companies = engineCompanies();
    for (Json &company : companies) {
        const QString type = json::string(company, "companyType").value_or(QString());
        if (paths.contains(type))
            company["baseUrl"] =
                    baseUrl().resolved(QUrl(paths.value(type))).toString().toStdString();
        company["icon"] = iconAddress(json::string(company, "companyCode").value_or(QString()));
    }
    return companies;
}

QHash<QString, Json> FakeService::engineCompanyModels()
{
    const auto model = [](const char *id, const char *code, bool polishing, bool image,
                          bool recommended) {
        return Json{{"id", id},
                    {"modelCode", code},
                    {"modelName", code},
                    {"supportPolishing", polishing},
                    {"supportImageRecognition", image},
                    {"isRecommended", recommended}};
    };
    // Baidu's interfaces take no model: their companies list none. "c-ai" is the company of the
    // built-in GPT, whose form lists its model.
    return {{u"c-ai"_s, Json::array({builtInModel()})},
            {u"c-openai"_s,
             Json::array({model("m-gpt4o", "gpt-4o", true, true, true),
                          model("m-mini", "gpt-4o-mini", true, false, false),
                          model("m-tts", "tts-only", false, false, false)})},
            {u"c-baidu"_s, Json::array()},
            {u"c-baiduai"_s, Json::array()},
            {u"c-closed"_s, Json::array({model("m-closed", "closed-1", true, false, false)})}};
}

FakeService::Reply FakeService::answerUpload(const Request &request)
{
    const std::optional<QHash<QByteArray, QByteArray>> parts =
            formParts(request.headers.value("content-type"), request.body);
    if (!parts || !parts->contains("file") || !parts->contains("key"))
        return refusal(400, "上传格式错误", 400);
    const QString key = QString::fromUtf8(parts->value("key"));
    const Json data = m_uploadAnswer.value_or(Json{{"success", true}, {"key", key.toStdString()}});
    const std::optional<QString> kept = data.is_object() ? json::string(data, "key") : std::nullopt;
    m_uploads.insert(kept.value_or(key), parts->value("file"));
    return Reply::envelope(data);
}

namespace {

// Server-sent chat-completion chunks, one per piece of content.
FakeService::Reply chatEvents(const QStringList &pieces, int delayMs)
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

// A document sent as its text in small pieces, as a model writes it.
FakeService::Reply chatDocument(const Json &document)
{
    const QString text = QString::fromUtf8(json::dumpUtf8(document));
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += 12)
        pieces.append(text.mid(at, 12));
    return chatEvents(pieces, 15);
}

// The text of a chat message: its content, or the text parts of a list of parts.
QString messageText(const Json &message)
{
    const Json *content = json::nonNull(message, "content");
    if (!content)
        return QString();
    if (content->is_string())
        return json::toQString(*content);
    QString text;
    if (content->is_array()) {
        for (const Json &part : *content)
            text += json::string(part, "text").value_or(QString());
    }
    return text;
}

bool holdsImage(const Json &message)
{
    const Json *content = json::nonNull(message, "content");
    return content && content->is_array() && std::ranges::any_of(*content, [](const Json &part) {
               return json::string(part, "type") == u"image_url"_s;
           });
}

// A word study in the shape the learning-mode prompts ask for; the explanations are in the
// target language.
Json learningDocument(const QString &text, const QString &from, const QString &to, bool english)
{
    const bool chinese = to.startsWith(u"zh"_s);
    const auto say = [chinese](const char *zh, const char *en) -> std::string {
        return chinese ? zh : en;
    };
    const std::string word = text.toStdString();
    const std::string sample = say("示例", "sample");
    if (english) {
        const Json meaning{
                {"part_of_speech", "n."},
                {"usages",
                 Json::array({sample + say("释义一", " sense one"),
                              sample + say("释义二", " sense two")})},
                {"examples",
                 Json::array({"This is " + word + ". - " + say("这是示例。", "A sample.")})}};
        return Json{
                {"from", from.toStdString()},
                {"to", to.toStdString()},
                {"input_text", word},
                {"basic_translation", say("「", "\"") + word + say("」的示例释义", "\" (sample)")},
                {"phonetic_us", "/ˈsæmpəl/"},
                {"phonetic_uk", "/ˈsɑːmpəl/"},
                {"word_details",
                 Json{{"word", word},
                      {"meanings", Json::array({meaning})},
                      {"word_forms", Json{{"plural", word + "s"}}}}},
                {"context_summary",
                 say("本地示例服务生成的学习内容，用于演示学习模式。",
                     "Sample study notes from the local stand-in service.")}};
    }
    return Json{{"from", from.toStdString()},
                {"to", to.toStdString()},
                {"input_text", word},
                {"phonetic", "shì lì"},
                {"corresponding_words", Json::array({sample, say("例子", "example")})},
                {"example_sentences",
                 Json::array({Json{{"source", word},
                                   {"translation", say("示例句子。", "A sample sentence.")}}})},
                {"usage_context",
                 say("本地示例服务生成的用法说明，用于演示学习模式。",
                     "Sample usage notes from the local stand-in service.")}};
}

Json explanationDocument(const QString &text)
{
    return Json{{"explanation", "「" + text.toStdString() + "」：本地示例服务的解析。"},
                {"detailed_analysis", "这段文字由本地示例服务解析，用于演示解析功能。"},
                {"key_points", Json::array({"示例要点一", "示例要点二"})},
                {"context", "用于试用应用，没有连接真实的引擎。"}};
}

} // namespace

FakeService::Reply FakeService::chatAnswer(const Json &body)
{
    const Json *messages = json::nonNull(body, "messages");
    if (!messages || !messages->is_array() || messages->empty())
        return Reply::json(Json{{"error", "no messages"}}, 400);
    const Json &last = messages->back();
    const QString text = messageText(last);
    QString system;
    for (const Json &message : *messages) {
        if (json::string(message, "role") == u"system"_s)
            system = messageText(message);
    }
    const Json *format = json::nonNull(body, "response_format");
    const std::optional<QString> formatType = format ? json::string(*format, "type") : std::nullopt;
    const double temperature = json::number(body, "temperature").value_or(0.3);

    if (holdsImage(last))
        return chatEvents({u"识别的"_s, u"文字"_s}, 20);
    // An explanation asks for a JSON object.
    if (formatType == u"json_object"_s)
        return chatDocument(explanationDocument(text));
    // A word study runs warmer than a translation; its prompt names the two languages.
    if (temperature > 0.5) {
        static const QRegularExpression languages(uR"(\(([\w-]+) to ([\w-]+)\))"_s);
        const QRegularExpressionMatch match = languages.match(system);
        const QString from = match.hasMatch() ? match.captured(1) : u"en"_s;
        const QString to = match.hasMatch() ? match.captured(2) : u"zh"_s;
        return chatDocument(learningDocument(text, from, to, system.contains(u"English"_s)));
    }
    QStringList pieces;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
        pieces.append(word + u' ');
    // A polish prompt names a style; the answer is marked so that it differs from the input.
    const Json polish = promptSet()["polish"];
    for (const char *style : {"correct", "concise", "enrich"}) {
        if (system == json::string(polish, style))
            pieces.prepend(u"[润色] "_s);
    }
    // A translation streams the text back word by word, each with a blank after it.
    return chatEvents(pieces, 20);
}

std::optional<FakeService::Reply> FakeService::answerEngine(const Request &request) const
{
    const QUrlQuery query(request.query);
    const auto parameter = [&query](const char *key) {
        return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    const auto translated = [&parameter](const QString &text) {
        return Reply::json(Json{{"from", parameter("from").toStdString()},
                                {"to", parameter("to").toStdString()},
                                {"trans_result",
                                 Json::array({{{"src", parameter("q").toStdString()},
                                               {"dst", text.toStdString()}}})}});
    };
    if (request.path == u"/baidu/general"_s) {
        const QByteArray signedText =
                (parameter("appid") + parameter("q") + parameter("salt") + kBaiduSecret).toUtf8();
        const QString sign = QString::fromLatin1(
                QCryptographicHash::hash(signedText, QCryptographicHash::Md5).toHex());
        if (parameter("sign") != sign)
            return Reply::json(Json{{"error_code", "54001"}, {"error_msg", "Invalid Sign"}});
        return translated(u"[baidu] "_s + parameter("q"));
    }
    if (request.path == u"/baidu/ai"_s) {
        if (!request.headers.value("authorization").startsWith("Bearer "))
            return Reply::json(Json{{"error_code", 52003}, {"error_msg", "UNAUTHORIZED USER"}});
        return translated(u"[baidu ai] "_s + parameter("q"));
    }
    if (request.path == u"/chat/completions"_s) {
        if (!request.headers.value("authorization").startsWith("Bearer "))
            return Reply::json(Json{{"error", "missing key"}}, 401);
        const std::optional<Json> body = json::parse(request.body);
        if (!body || !body->is_object())
            return Reply::json(Json{{"error", "not JSON"}}, 400);
        return chatAnswer(*body);
    }
    return std::nullopt;
}

std::optional<FakeService::Reply> FakeService::answerStream(const Request &request) const
{
    const std::optional<Json> body = json::parse(request.body);
    const QString text = body && body->is_object()
            ? json::string(*body, "text").value_or(json::string(*body, "key").value_or(QString()))
            : QString();
    const auto line = [](const Json &record) -> QByteArray {
        return json::dumpUtf8(record) + '\n';
    };
    if (request.path == u"/translate"_s) {
        // Newline-delimited records, written in pieces that do not follow the lines.
        const QByteArray answer = line(Json{{"reasoning_content", "…"}})
                + line(Json{{"content", "[译] "}}) + line(Json{{"content", text.toStdString()}});
        return Reply::stream({answer.left(10), answer.mid(10, 25), answer.mid(35)}, 20);
    }
    if (request.path == u"/translate/learning-mode"_s || request.path == u"/translate/explain"_s) {
        const bool learning = request.path == u"/translate/learning-mode"_s;
        const Json whole{{learning ? "basic_translation" : "explanation",
                          QString(u"[释] "_s + text).toStdString()}};
        const std::string raw = json::dumpUtf8(whole).toStdString();
        const QByteArray first = json::dumpUtf8(Json{{"content", raw.substr(0, raw.size() / 2)}});
        const QByteArray second = json::dumpUtf8(Json{{"content", raw}});
        // Learning mode sends one JSON document per write, the explanation one line per record.
        return learning
                ? Reply::stream({first, second}, 20)
                : Reply::stream({line(*json::parse(first)), line(*json::parse(second))}, 20);
    }
    if (request.path == u"/translate/polish"_s)
        return Reply::stream(
                {line(Json{{"text", "[润色] "}}), line(Json{{"text", text.toStdString()}})}, 20);
    if (request.path == u"/translate/img-translate-result"_s)
        return Reply::stream({"识别的", "文字"}, 20);
    return std::nullopt;
}

Json FakeService::builtInModel()
{
    return Json{{"id", "m-gpt"},
                {"modelCode", "gpt-4o"},
                {"modelName", "GPT-4o"},
                {"supportLearningMode", true},
                {"supportPolishing", true},
                {"supportImageRecognition", true}};
}

Json FakeService::builtInEngines() const
{
    // Both answer here: the chat endpoint and Baidu's general interface of this service.
    const auto at = [this](const QString &path) {
        return baseUrl().resolved(QUrl(path)).toString().toStdString();
    };
    const Json company{{"id", "c-ai"},
                       {"companyCode", "openai"},
                       {"companyName", "OpenAI"},
                       {"baseUrl", at(u"chat/completions"_s)},
                       {"icon", iconAddress(u"openai"_s)},
                       {"companyType", "ai"}};
    const Json model = builtInModel();
    // GPT shows an icon of its own, Baidu its company's.
    return Json::array({
            Json{{"id", "builtin-gpt"},
                 {"name", "GPT"},
                 {"icon", iconAddress(u"gpt"_s)},
                 {"isBuiltIn", true},
                 {"isActive", true},
                 {"company", company},
                 {"model", model},
                 {"apiKey", "sk-fake-gpt"},
                 {"baseUrl", at(u"chat/completions"_s)}},
            Json{{"id", "builtin-baidu"},
                 {"name", "百度翻译"},
                 {"isBuiltIn", true},
                 {"isActive", true},
                 {"company",
                  Json{{"id", "c-baidu"},
                       {"companyCode", "baidu"},
                       {"companyName", "百度翻译"},
                       {"icon", iconAddress(u"baidu"_s)},
                       {"companyType", "baidu"}}},
                 {"appId", "2024-app"},
                 {"secretKey", std::string(kBaiduSecret.data(), kBaiduSecret.size())},
                 {"baseUrl", at(u"baidu/general"_s)}},
    });
}

void FakeService::write(QTcpSocket *socket, const Reply &reply, bool keepAlive)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
            + reasonPhrase(reply.status) + "\r\nContent-Type: " + reply.contentType
            + "; charset=utf-8\r\nTransfer-Encoding: chunked\r\n";
    if (!keepAlive)
        head += "Connection: close\r\n";
    for (const QByteArray &line : reply.headerLines)
        head += line + "\r\n";
    socket->write(head + "\r\n");
    writePiece(QPointer<QTcpSocket>(socket), std::make_shared<const Reply>(reply), 0, keepAlive);
}

void FakeService::writePiece(QPointer<QTcpSocket> socket, std::shared_ptr<const Reply> reply,
                             int index, bool keepAlive)
{
    // Pieces without a delay go out back to back, so the network merges them.
    for (; socket && index < reply->chunks.size(); ++index) {
        const Chunk &chunk = reply->chunks.at(index);
        if (chunk.held) {
            socket->flush(); // what came before goes out now
            m_held.append({socket, reply, index, keepAlive});
            return;
        }
        if (chunk.delayMs > 0) {
            QTimer::singleShot(chunk.delayMs, this, [this, socket, reply, index, keepAlive] {
                if (!socket)
                    return;
                writeChunk(socket, reply->chunks.at(index).bytes);
                writePiece(socket, reply, index + 1, keepAlive);
            });
            return;
        }
        writeChunk(socket, chunk.bytes);
    }
    if (!socket)
        return;
    if (reply->closeMidBody) {
        // Let the client take in what was sent before the connection drops.
        socket->flush();
        QTimer::singleShot(20, this, [socket] {
            if (socket)
                socket->abort();
        });
        return;
    }
    socket->write("0\r\n\r\n");
    // The peer may have gone while the pieces were timed: never bring its entry back.
    const auto connection = m_sockets.find(socket.data());
    if (connection == m_sockets.end())
        return;
    connection->busy = false;
    if (!keepAlive)
        socket->disconnectFromHost();
    else if (!connection->buffer.isEmpty())
        QTimer::singleShot(0, this, [this, socket] {
            if (socket)
                readFrom(socket);
        });
}

void FakeService::releaseHeld()
{
    const QList<HeldAnswer> held = std::exchange(m_held, {});
    for (const HeldAnswer &answer : held) {
        if (!answer.socket)
            continue;
        writeChunk(answer.socket, answer.reply->chunks.at(answer.index).bytes);
        writePiece(answer.socket, answer.reply, answer.index + 1, answer.keepAlive);
    }
}

void FakeService::writeChunk(QTcpSocket *socket, const QByteArray &bytes)
{
    if (!bytes.isEmpty())
        socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    socket->flush();
}

Json FakeService::promptSet()
{
    const auto pair = [](const char *system, const char *user) {
        return Json{{"system", system}, {"userTemplate", user}};
    };
    return Json{{"translation", pair("Translate from {from} to {to}.", "{text}")},
                {"learningMode",
                 Json{{"en", pair("Study the English word ({from} to {to}).", "{text}")},
                      {"other", pair("Study the word ({from} to {to}).", "{text}")}}},
                {"polish",
                 Json{{"correct", "Correct the text."},
                      {"concise", "Make the text concise."},
                      {"enrich", "Enrich the text."},
                      {"userTemplate", "{text}"}}},
                {"explain", pair("Explain the text.", "{text}")},
                {"imageRecognition", pair("Read the text in the image.", "Recognise the text.")}};
}

// The account screens and feedback: failures on demand, the e-mail binding kept in the record,
// the feedback list and submissions.
std::optional<FakeService::Reply> FakeService::answerAccountAndFeedback(const Request &request)
{
    if (const auto failing = m_failingPaths.constFind(request.path);
        failing != m_failingPaths.cend())
        return Reply::json(Json{{"code", 1099}, {"msg", failing->toStdString()}});
    const std::optional<Json> body = json::parse(request.body);
    const auto field = [&body](const char *key) {
        return body && body->is_object() ? json::string(*body, key) : std::nullopt;
    };
    if (request.path == u"/users/bind-email"_s) {
        const QByteArray authorization = request.headers.value("authorization");
        const bool signedIn = authorization.startsWith("Bearer ")
                && m_issuedTokens.contains(QString::fromUtf8(authorization.mid(7)));
        const std::optional<QString> email = field("email");
        if (signedIn && email && !email->isEmpty() && !field("code").value_or(QString()).isEmpty())
            m_userRecord["email"] = email->toStdString();
        return std::nullopt; // answered as before
    }
    if (request.path == u"/feedback/my"_s) {
        if (request.method != "GET")
            return refusal(405, "method not allowed", 405);
        return Reply::envelope(m_feedbacks);
    }
    if (request.path == u"/feedback/submit"_s) {
        const std::optional<QString> content = field("content");
        if (request.method != "POST" || !content || content->trimmed().isEmpty())
            return refusal(1008, "反馈内容不能为空");
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        Json record{{"id", m_feedbacks.size() + 1},
                    {"content", content->toStdString()},
                    {"status", "pending"},
                    {"createdAt", now},
                    {"updatedAt", now}};
        if (const std::optional<QString> contact = field("contact"))
            record["contact"] = contact->toStdString();
        m_feedbacks.insert(m_feedbacks.begin(), record);
        return Reply::envelope(record);
    }
    return std::nullopt;
}

// Notices and their images.

Json FakeService::sampleNotices() const
{
    const QString images = baseUrl().resolved(QUrl(u"images/"_s)).toString();
    const auto image = [&images](const char *name) -> QString {
        return images + QLatin1StringView(name);
    };
    return Json::array({
            Json{{"id", "n-release"},
                 {"title", "Version 2.0 is out"},
                 {"content", "Faster translation, a new history page and many fixes."},
                 {"createdAt", 1765800000000},
                 {"isImportant", true},
                 {"imageUrl",
                  QString(image("blue.png") + u" , "_s + image("missing.png") + u","_s
                          + image("green.png"))
                          .toStdString()}},
            Json{{"id", "n-maintenance"},
                 {"title", "Planned maintenance"},
                 {"content", "The service pauses for ten minutes on Sunday at 03:00."},
                 {"createdAt", 1765700000000},
                 {"imageUrl", image("orange.png").toStdString()}},
            Json{{"id", "n-welcome"},
                 {"title", "Welcome"},
                 {"content", "Thanks for trying the application."},
                 {"createdAt", 1765600000000}},
            // Five images: two rows of tiles.
            Json{{"id", "n-gallery"},
                 {"title", "New themes"},
                 {"content", "Five new colour themes for the translate page."},
                 {"createdAt", 1765500000000},
                 {"imageUrl",
                  QStringList{image("red.png"), image("purple.png"), image("teal.png"),
                              image("gold.png"), image("navy.png")}
                          .join(u',')
                          .toStdString()}},
    });
}

void FakeService::applyEnvironmentVariants()
{
    const QByteArray notices = qgetenv("FAKE_SERVICE_NOTICES");
    if (notices == "object")
        setNotices(Json{{"list", sampleNotices()}});
    else if (notices == "bad-element")
        setNotices(Json::array({sampleNotices()[0], "not a notice"}));
    else if (notices == "fail")
        script(u"/notices"_s, refusal(500, "通知服务不可用", 500));
    // A recorded answer of a real chat endpoint, replayed to every chat completion.
    if (const QString replay = qEnvironmentVariable("FAKE_SERVICE_CHAT_REPLAY");
        !replay.isEmpty()) {
        QFile file(replay);
        if (file.open(QIODevice::ReadOnly))
            script(u"/chat/completions"_s, Reply::replay(file.readAll(), 20));
        else
            qWarning().noquote() << u"fake_service: cannot read "_s + replay;
    }
    if (qgetenv("FAKE_SERVICE_FORCE_UPDATE") == "1")
        setUpdateAnswer(Json{{"hasUpdate", true},
                             {"version", "9.9.9"},
                             {"description", "A required security update."},
                             {"forceUpdate", true},
                             {"downloadUrl", "https://tavolune.example/download"}});
}

std::optional<FakeService::Reply> FakeService::answerNotices(const Request &request) const
{
    if (request.path == u"/notices"_s)
        return Reply::envelope(m_notices.value_or(sampleNotices()));
    if (!request.path.startsWith(u"/images/"_s))
        return std::nullopt;
    const QString name = request.path.mid(8).chopped(4);
    const QColor colour(name);
    if (!request.path.endsWith(u".png"_s) || !colour.isValid())
        return Reply::text("no such image", 404);
    QImage image(240, 200, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Reply::text(png, 200, "image/png");
}
