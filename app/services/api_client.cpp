/*
 * Sends plain and streamed calls to one service and turns each answer into data or an Error.
 * post() and get() run through send(), which builds the request in makeRequest, awaits the reply,
 * has readAnswer and unwrapEnvelope judge it and passes a failed answer to handleError.
 * postStream() hands back its stream at once; startStream sends the request later, and
 * watchStreamAnswer decides by status between streaming the body and reporting a failure. Both
 * paths share the base address, token and device header. init() must succeed first, because
 * makeRequest refuses to work without a network manager.
 */
#include "services/api_client.h"

#include "core/clock.h"
#include "core/detach.h"
#include "core/notifier.h"
#include "services/device_service.h"
#include "services/encryption_service.h"
#include "services/service_settings.h"
#include "services/service_stream.h"

#include <QDebug>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <qcoronetworkreply.h>
#include <qcorotimer.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Deletion waits for the event loop because send() can resume inside the reply's own finished
// signal, where a direct delete would destroy the object still emitting it.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

// Set on a reply before armSendTimer aborts it, so that transportError can tell a timeout without
// relying on the error code the abort leaves.
constexpr const char *kTimedOutProperty = "tavoluneTimedOut";
// What is kept of a refused stream's body: enough for the service's error record.
constexpr qint64 kMaxFailureBody = 64 * 1024;

// Without noquote() the text would appear in quotes, with the line breaks of logAnswer's header
// list escaped.
void printLine(const QString &text)
{
    qDebug().noquote() << text;
}

// Qt has one inactivity limit per transfer; connecting and sending get their own 30 s here.
void armSendTimer(QNetworkReply *reply)
{
    // The reply owns the timer, so a reply deleted early takes its pending timeout with it.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        reply->setProperty(kTimedOutProperty, true);
        reply->abort();
    });
    // Each progress report starts the limit afresh. With 30 s, an upload that advances at seconds
    // 20, 45 and 70 goes on, while one that stalls for 30 s is aborted.
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer,
                     [timer] { timer->start(intervals::limit(ApiClient::kSendTimeout)); });
    // Once the request is out, waiting for the answer is bounded by the transfer timeout from
    // makeRequest; a timer left running would cut off slow answers.
    QObject::connect(reply, &QNetworkReply::requestSent, timer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, &QTimer::stop);
    timer->start(intervals::limit(ApiClient::kConnectTimeout));
}

// The loading indicator for the length of one call.
class LoadingScope
{
public:
    // Kept as a local of a coroutine, it lives across the co_await, so the indicator stays up
    // until the answer is in. m_shown pairs the hide with a show that really happened.
    explicit LoadingScope(bool wanted)
    {
        if (!wanted)
            return;
        if (Notifier *notifier = Notifier::current()) {
            notifier->showLoading();
            m_shown = true;
        } else {
            printLine(u"⚠️ 无法显示加载指示器：提示层尚未安装"_s);
        }
    }
    ~LoadingScope()
    {
        // The notifier is looked up again because it may have gone away while the call was
        // waiting.
        if (m_shown && Notifier::current())
            Notifier::current()->hideLoading();
    }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;

private:
    bool m_shown = false;
};

// Short names for log lines; the wording for users comes from apiErrorMessage.
QString kindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Timeout:
        return u"timeout"_s;
    case ErrorKind::Canceled:
        return u"cancel"_s;
    case ErrorKind::Network:
        return u"connectionError"_s;
    case ErrorKind::HttpStatus:
    case ErrorKind::Service:
        return u"badResponse"_s;
    default:
        return u"unknown"_s;
    }
}

// The result has no parent. Qt reads the parts from it during the upload, so the caller must keep
// it alive as long as the reply, as send() does by making the reply its parent.
QHttpMultiPart *makeMultiPart(const MultipartForm &form)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const MultipartForm::Field &field : form.fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=\"" + field.name + '"');
        if (field.isFile)
            part.setRawHeader("Content-Type", "application/octet-stream");
        part.setBody(field.value);
        multiPart->append(part);
    }
    return multiPart;
}

// An answer outside 200–299.
Error statusError(int status)
{
    // The status goes into the text and also into httpStatus, where handleError looks for 401.
    return Error{ErrorKind::HttpStatus, u"服务器响应错误: "_s + QString::number(status), status};
}

bool isHttpSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

// A Service error is worded by its HTTP status, not by the service's own message: a refusal inside
// a 200 answer reads "服务器响应错误: 200". handleError puts the service's "msg" into the toast instead.
QString apiErrorMessage(const Error &error)
{
    switch (error.kind) {
    case ErrorKind::Timeout:
        return u"连接超时"_s;
    case ErrorKind::HttpStatus:
    case ErrorKind::Service:
        return u"服务器响应错误: "_s
                + (error.httpStatus > 0 ? QString::number(error.httpStatus) : u"null"_s);
    case ErrorKind::Canceled:
        return u"请求已取消"_s;
    case ErrorKind::Network:
        return u"连接错误，请检查网络"_s;
    default:
        return u"请求出错: "_s + error.message;
    }
}

ApiClient::ApiClient(QObject *parent)
    : QObject(parent)
{}

ApiClient::~ApiClient() = default;

QCoro::Task<Result<void>> ApiClient::init()
{
    const Result<QUrl> base = service_settings::baseUrl();
    if (!base)
        co_return base.error();
    // Assigned after the settings were read successfully, so a failed init() leaves an earlier
    // address in place.
    m_baseUrl = *base;
    // A repeated init() keeps the existing manager, since replacing it would destroy the replies
    // still running on it.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    co_return co_await setDeviceId();
}

// A failure leaves m_deviceHeader empty, so the next makeRequest tries again.
QCoro::Task<Result<void>> ApiClient::setDeviceId()
{
    if (m_deviceHeader)
        co_return Result<void>();
    // The identity is reversed by whole code points: "ab1" becomes "1ba". Reversing the UTF-16
    // units directly would tear surrogate pairs apart.
    const QList<uint> characters = DeviceService::getDeviceId().toUcs4();
    std::u32string reversed(characters.crbegin(), characters.crend());
    const Json payload{{"o", QString::fromStdU32String(reversed).toStdString()}};
    Result<QString> value = EncryptionService::encryptUserInfo(payload);
    if (!value)
        co_return value.error();
    m_deviceHeader = std::move(value).value();
    co_return Result<void>();
}

// Takes effect with the next request built; requests already sent keep the header they had. An
// empty optional drops the Authorization header.
void ApiClient::setToken(std::optional<QString> token)
{
    m_token = std::move(token);
}

// Path and base are joined as text, so one of them must bring the slash. "/api/" and "/translate"
// give "/api/translate", with the doubled slash removed; "/api" and "translate" would give
// "/apitranslate".
QUrl ApiClient::resolve(const QString &path, const QUrlQuery &query) const
{
    QUrl url = m_baseUrl;
    QString basePath = url.path();
    if (basePath.endsWith(u'/') && path.startsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    url.setQuery(query);
    return url;
}

QCoro::Task<Result<QNetworkRequest>> ApiClient::makeRequest(QString path, QUrlQuery query,
                                                            std::chrono::milliseconds receiveLimit)
{
    if (!m_network)
        co_return fail(ErrorKind::Failed, u"服务客户端尚未初始化"_s);
    QNetworkRequest request(resolve(path, query));
    request.setRawHeader("accept", "application/json");
    request.setRawHeader("content-type", "application/json");
    // This limits silence, not the total duration: the count restarts whenever bytes move, so a
    // long answer may run past it.
    request.setTransferTimeout(static_cast<int>(intervals::limit(receiveLimit).count()));
    if (m_token)
        request.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());
    // Normally init() has filled this in; here the computation is made up for, and its failure
    // ends the request before anything is sent.
    if (!m_deviceHeader) {
        const Result<void> device = co_await setDeviceId();
        if (!device)
            co_return device.error();
    }
    // Percent-encoding keeps the header value within ASCII.
    request.setRawHeader("xxx-d-d", QUrl::toPercentEncoding(*m_deviceHeader));
    co_return request;
}

QCoro::Task<Result<Json>> ApiClient::post(QString path, Json data, PostOptions options)
{
    const LoadingScope loading(options.showLoading);
    // Null data sends an empty body rather than the JSON text "null".
    Body body{data.is_null() ? QByteArray() : json::dumpUtf8(data), std::nullopt};
    auto call =
            send(QByteArrayLiteral("POST"), path, QUrlQuery(), std::move(body), options.showToast);
    co_return co_await std::move(call);
}

QCoro::Task<Result<Json>> ApiClient::post(QString path, MultipartForm form, PostOptions options)
{
    const LoadingScope loading(options.showLoading);
    Body body{QByteArray(), std::move(form)};
    auto call =
            send(QByteArrayLiteral("POST"), path, QUrlQuery(), std::move(body), options.showToast);
    co_return co_await std::move(call);
}

QCoro::Task<Json> ApiClient::get(QString path, GetOptions options)
{
    const LoadingScope loading(options.showLoading);
    QUrlQuery query;
    for (auto it = options.queryParameters.cbegin(); it != options.queryParameters.cend(); ++it)
        query.addQueryItem(it.key(), it.value().toString());
    auto call = send(QByteArrayLiteral("GET"), path, query, Body(), true);
    Result<Json> data = co_await std::move(call);
    // A caller can't tell a failure from a successful answer whose data is null; code that must
    // know has to use post().
    co_return data ? std::move(data).value() : Json();
}

// The reply is owned here and released on each way out. Failures of the exchange go through
// handleError once, after readAnswer has recorded the cause and body.
QCoro::Task<Result<Json>> ApiClient::send(QByteArray verb, QString path, QUrlQuery query, Body body,
                                          bool showToast)
{
    const QString method = QString::fromLatin1(verb);
    auto preparing = makeRequest(path, query, kReceiveTimeout);
    Result<QNetworkRequest> request = co_await std::move(preparing);
    if (!request) // not a failure of the HTTP client: passed on as it is
        co_return request.error();

    printLine(u"→ "_s + method + u' ' + path);
    ReplyPtr reply;
    if (body.form) {
        auto *multiPart = makeMultiPart(*body.form);
        // Replaces the JSON type set by makeRequest. The boundary must be the one the multipart
        // object uses, or the receiver can't find the parts.
        request->setRawHeader("content-type",
                              "multipart/form-data; boundary=" + multiPart->boundary());
        reply.reset(m_network->sendCustomRequest(*request, verb, multiPart));
        multiPart->setParent(reply.get());
    } else {
        reply.reset(m_network->sendCustomRequest(*request, verb, body.bytes));
    }
    armSendTimer(reply.get());
    // Resumes when the reply has finished, whether it succeeded or not; the outcome is then read
    // from the reply.
    co_await reply.get();

    Failure failure;
    Result<Json> data = readAnswer(*reply, method, path, failure);
    if (data)
        co_return data;
    printLine(u"✗ "_s + method + u' ' + path + u": "_s + kindName(failure.error.kind) + u' '
              + failure.error.message);
    co_return handleError(failure, showToast);
}

Result<Json> ApiClient::readAnswer(QNetworkReply &reply, const QString &method, const QString &path,
                                   Failure &failure)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No status means that no HTTP answer arrived, as when the connection or host lookup fails.
    if (status == 0) {
        failure.error = transportError(reply);
        return failure.error;
    }
    logAnswer(reply, method, path);
    // Read before the status is judged, because handleError looks for a "msg" in the body of a
    // refusal too.
    failure.body = reply.readAll();
    if (!isHttpSuccess(status)) {
        failure.error = statusError(status);
        return failure.error;
    }
    // A 200 whose body was cut short must not be parsed as complete. It is reported as a transport
    // failure that still carries the status.
    if (reply.error() != QNetworkReply::NoError) { // the body broke off
        failure.error = transportError(reply);
        failure.error.httpStatus = status;
        return failure.error;
    }
    return unwrapEnvelope(failure.body, failure);
}

// {"code":0,"data":{"a":1}} yields {"a":1}, and a missing "data" yields null. JSON without a
// "code" is handed over whole.
Result<Json> ApiClient::unwrapEnvelope(const QByteArray &body, Failure &failure)
{
    std::optional<Json> parsed = json::parse(body);
    if (!parsed) // not JSON: the caller gets the text as it came
        return body.isEmpty() ? Json() : json::str(QString::fromUtf8(body));
    if (!parsed->is_object() || !parsed->contains("code"))
        return std::move(*parsed);

    const Json &envelope = *parsed;
    const Json &code = envelope["code"];
    // The code must be a number: the string "0" counts as a failure.
    if (!code.is_number() || code != 0) {
        const auto msg = envelope.find("msg");
        const QString message = msg == envelope.end() || msg->is_null() ? u"未知错误"_s
                : msg->is_string()                                      ? json::toQString(*msg)
                                                                        : json::dump(*msg);
        printLine(u"API Error: "_s + message);
        failure.error = Error{ErrorKind::Service, message, 200};
        return failure.error;
    }
    if (json::boolean(envelope, "needRefreshToken").value_or(false)) {
        if (const std::optional<QString> token = json::string(envelope, "newToken")) {
            // The new token is held before the signal goes out, so a request started from a slot
            // already carries it.
            setToken(*token);
            Q_EMIT tokenRefreshed(*token);
        }
    }
    const auto data = envelope.find("data");
    return data == envelope.end() ? Json() : *data;
}

Error ApiClient::transportError(const QNetworkReply &reply) const
{
    // Checked first, so a connect or send timeout is named as such whatever code the aborted reply
    // shows.
    if (reply.property(kTimedOutProperty).toBool())
        return fail(ErrorKind::Timeout, u"连接超时"_s);
    switch (reply.error()) {
    case QNetworkReply::OperationCanceledError: // Qt's transfer limit aborts like this
    case QNetworkReply::TimeoutError:
        return fail(ErrorKind::Timeout, u"连接超时"_s);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return fail(ErrorKind::Network, u"连接错误，请检查网络"_s);
    default:
        return fail(ErrorKind::Failed, redact(reply.errorString()));
    }
}

Error ApiClient::handleError(const Failure &failure, bool showToast)
{
    const Error &error = failure.error;
    const QString message = apiErrorMessage(error);
    Error reported = error;
    // Callers get the fixed text for other kinds, but a Service error keeps the service's own
    // message.
    if (error.kind != ErrorKind::Service)
        reported.message = message;
    // A 401 shows no toast and prints no "API Error: " line; the signal takes their place.
    if (error.httpStatus == 401) {
        Q_EMIT unauthorized();
        return reported;
    }
    printLine(u"API Error: "_s + message);
    if (showToast) {
        QString toast = message;
        // The service's "msg" wins over the fixed text in the toast alone. A 500 with
        // {"msg":"busy"} shows "busy", while the caller receives "服务器响应错误: 500".
        if (const std::optional<Json> body = json::parse(failure.body); body && body->is_object()) {
            if (const std::optional<QString> msg = json::string(*body, "msg"))
                toast = *msg;
        }
        if (Notifier *notifier = Notifier::current())
            notifier->showToast(toast);
        else
            printLine(u"⚠️ 无法显示提示：提示层尚未安装: "_s + toast);
    }
    return reported;
}

void ApiClient::logAnswer(const QNetworkReply &reply, const QString &verb,
                          const QString &path) const
{
    QString line = u"← "_s
            + QString::number(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
            + u' ' + verb + u' ' + path;
    for (const auto &[name, value] : reply.rawHeaderPairs()) {
        // Names are compared in lower case, so the spelling the server chose does not matter.
        const QByteArray lower = name.toLower();
        // Nothing that could carry a credential.
        if (lower == "set-cookie" || lower.contains("token") || lower.contains("auth"))
            continue;
        line += u"\n    "_s + QString::fromLatin1(lower) + u": "_s + QString::fromLatin1(value);
    }
    printLine(line);
}

QString ApiClient::redact(QString text) const
{
    // Qt's texts may name the address; the service address is not printed.
    const QString base = m_baseUrl.toString(QUrl::RemovePath | QUrl::RemoveQuery);
    // An empty search text would make replace() insert the placeholder around each character. The
    // full base goes first, since replacing the host first would break this match and leave scheme
    // and port standing.
    if (!base.isEmpty())
        text.replace(base, u"<service>"_s);
    if (!m_baseUrl.host().isEmpty())
        text.replace(m_baseUrl.host(), u"<service>"_s);
    return text;
}

// The caller owns the stream and may drop it at any time; the coroutine holds a QPointer, which
// turns null when that happens.
std::unique_ptr<ServiceStream> ApiClient::postStream(QString path, Json data, bool showToast)
{
    auto stream = std::make_unique<ServiceStream>();
    // This client lives until exit; the stream is re-checked after every wait.
    core::detach(
            startStream(QPointer<ServiceStream>(stream.get()), path, std::move(data), showToast));
    return stream;
}

QCoro::Task<> ApiClient::startStream(QPointer<ServiceStream> stream, QString path, Json data,
                                     bool showToast)
{
    auto turn = QCoro::sleepFor(0ms);
    co_await std::move(turn); // let the caller connect to the stream first
    if (!stream || stream->isFinished())
        co_return;
    auto preparing = makeRequest(path, QUrlQuery(), kStreamReceiveTimeout);
    Result<QNetworkRequest> request = co_await std::move(preparing);
    if (!stream || stream->isFinished())
        co_return;
    if (!request) {
        printLine(u"🔴 流式请求未预期异常: "_s + request.error().message);
        stream->failBeforeBody(request.error());
        co_return;
    }
    // Header names ignore case, so this replaces the JSON "accept" from makeRequest.
    request->setRawHeader("Accept", "text/event-stream");
    request->setRawHeader("Cache-Control", "no-cache");
    request->setRawHeader("Connection", "keep-alive");

    printLine(u"→ POST "_s + path);
    QNetworkReply *reply = m_network->post(*request, json::dumpUtf8(data));
    // Tied to the stream, so deleting the stream also deletes the reply.
    reply->setParent(stream);
    armSendTimer(reply);
    stream->setPendingReply(reply);
    watchStreamAnswer(stream, reply, path, showToast);
}

// Two signals compete to settle the answer. A success status starts the body as soon as the
// headers are in; finished handles refusals, transport failures and successes not yet started.
void ApiClient::watchStreamAnswer(ServiceStream *stream, QNetworkReply *reply, QString path,
                                  bool showToast)
{
    const auto beginBody = [stream, reply] {
        stream->readBody(std::make_unique<NetworkChunkSource>(reply));
    };
    const auto failBefore = [this, stream, showToast](const Failure &failure) {
        printLine(u"🔴 流式请求失败: "_s + kindName(failure.error.kind) + u' '
                  + failure.error.message);
        stream->failBeforeBody(handleError(failure, showToast), failure.body);
    };

    connect(reply, &QNetworkReply::metaDataChanged, stream, [=, this] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A refusal is read to its end first: its body says why.
        if (stream->isReadingBody() || stream->isFinished() || !isHttpSuccess(status))
            return;
        // Drops both connections, so the later finished signal can't settle the same answer twice.
        reply->disconnect(stream);
        logAnswer(*reply, u"POST"_s, path);
        beginBody();
    });
    connect(reply, &QNetworkReply::finished, stream, [=, this] {
        if (stream->isReadingBody() || stream->isFinished())
            return;
        reply->disconnect(stream);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status > 0)
            logAnswer(*reply, u"POST"_s, path);
        if (isHttpSuccess(status) && reply->error() == QNetworkReply::NoError) {
            beginBody();
            return;
        }
        if (status <= 0) {
            failBefore(Failure{transportError(*reply), {}});
            return;
        }
        // At most 65536 bytes are kept. JSON cut off there no longer parses, and the toast falls
        // back to the fixed text.
        failBefore(Failure{statusError(status), reply->read(kMaxFailureBody)});
    });
}
